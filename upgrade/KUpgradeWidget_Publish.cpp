/*
 * Publishes a version in two stages. The commit uploads the package, then the log, then a version
 * record in test mode; the release rewrites that record so that the tested version becomes the
 * released one. Log and record are first changed in their local copies and then uploaded, and a
 * copy is put back if its upload fails, so that later steps do not take an unpublished change for
 * a stored one. Each step reports its own failure and returns false, which ends the sequence.
 */
#include "KUpgradeWidget.h"
#include "ui_KUpgradeWidget.h"

#include "KModal.h"
#include "KOssFunc.h"
#include "KStorageProgress.h"
#include "KUpgradeContext.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KVersionRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextCodec>
#include <QUrl>

namespace {

const QString kVersionTitle = QStringLiteral("检查版本号");
const QString kRecordTitle = QStringLiteral("版本记录文件");
const QString kLogTitle = QStringLiteral("版本日志文件");

// The content of a local copy, to put back when publishing it failed.
struct LocalCopy
{
    explicit LocalCopy(const QString &path)
        : path(path)
    {
        QFile file(path);
        // Remembers whether the file could be opened, since empty bytes alone would not tell an
        // empty file from a missing one. With existed false, restore() removes the file that
        // publishing created.
        existed = file.open(QIODevice::ReadOnly);
        bytes = file.readAll();
    }
    void restore() const
    {
        if (!existed) {
            QFile::remove(path);
            return;
        }
        // QSaveFile replaces the target only on commit(), so a write that breaks off does not
        // leave half a file.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
            file.commit();
        }
    }

    QString path;
    QByteArray bytes;
    bool existed = false;
};

}

bool KUpgradeWidget::hasBrand()
{
    // Without a brand the keys would start with "DRAV_/" and belong to no brand's folder.
    if (!currentBrand().isEmpty())
        return true;
    KModal::information(this, QStringLiteral("客牌"), QStringLiteral("没有可选的客牌。"));
    return false;
}

bool KUpgradeWidget::storeFile(const QString &key, const QString &path, const QString &title)
{
    if (KOssFunc::getOssFunc()->put_object_from_file(key.toStdString(), path.toStdString()))
        return true;
    KModal::information(this, title, QStringLiteral("%1 上传失败：%2").arg(key, KOssFunc::getOssFunc()->lastError()));
    return false;
}

// Equal versions ask whether to overwrite; a smaller one is refused.
bool KUpgradeWidget::checkNewVersion()
{
    const QString current = ui->lineEdit_CurrentVersion->text();
    const QString next = ui->lineEdit_NewVersion->text();
    // The number test comes before the comparison, which works on numeric values and not on the
    // text.
    if (!KVersionNumber::isNumber(next)) {
        KModal::information(this, kVersionTitle, QStringLiteral("新的版本号“%1”不是数字。").arg(next));
        return false;
    }
    const double currentValue = KVersionNumber::value(current);
    const double nextValue = KVersionNumber::value(next);
    if (currentValue == nextValue)
        return KModal::question(this, kVersionTitle, QStringLiteral("版本号没有变化，是否覆盖?")) == QMessageBox::Yes;
    if (currentValue > nextValue) {
        KModal::information(this, kVersionTitle, QStringLiteral("新的版本号须大于当前版本号。"));
        return false;
    }
    return true;
}

bool KUpgradeWidget::publishLog(const QString &logPath, const QString &newVersion)
{
    // Must be taken before the rewrite, which reads and writes the same path and so destroys the
    // former content.
    const LocalCopy before(logPath);
    QString error;
    if (!KVersionLog::rewrite(logPath, logPath, newVersion, ui->textEdit_Log->toPlainText(), QTextCodec::codecForLocale(), &error)) {
        KModal::information(this, QStringLiteral("日志"), QStringLiteral("日志写入错误。\n%1").arg(error));
        return false;
    }
    if (!QFile::exists(logPath)) {
        KModal::information(this, kLogTitle, QStringLiteral("UpdateLog.txt文件未找到。"));
        return false;
    }
    // The upload comes after the local file is complete. If it fails, the old log returns, and the
    // next commit starts from it again.
    if (!storeFile(brandObjectKey(QStringLiteral("UpdateLog.txt")), logPath, kLogTitle)) {
        before.restore();
        return false;
    }
    return true;
}

bool KUpgradeWidget::publishRecord(const QString &recordPath, const std::function<bool(KVersionRecord &)> &change)
{
    const LocalCopy before(recordPath);
    KVersionRecord record;
    // change gets a new record that has read nothing. It must write the file at recordPath itself
    // and return false on failure, with the reason in the record's error().
    if (!change(record)) {
        KModal::information(this, kRecordTitle, QStringLiteral("Update.txt 写入错误：%1").arg(record.error()));
        return false;
    }
    if (!QFile::exists(recordPath)) {
        KModal::information(this, kRecordTitle, QStringLiteral("Update.txt文件未找到。"));
        return false;
    }
    if (!storeFile(brandObjectKey(QStringLiteral("Update.txt")), recordPath, kRecordTitle)) {
        before.restore();
        return false;
    }
    return true;
}

// The package goes first and the version record last, so that a stored
// record never names a package that is not there.
void KUpgradeWidget::on_pushButton_Commit_clicked()
{
    if (!hasBrand() || !checkNewVersion())
        return;
    const QString newVersion = ui->lineEdit_NewVersion->text();
    const QString packagePath = ui->lineEdit_UpgradeZipFile->text();
    if (packagePath.isEmpty() || !QFileInfo(packagePath).isFile()) {
        KModal::information(this, QStringLiteral("压缩包"), QStringLiteral("压缩包不存在，请重新压缩。"));
        return;
    }
    const QString localFolder = localUpgradeFolder();
    const QString recordPath = localFolder + QStringLiteral("/Update.txt");
    KVersionRecord current;
    // Read only as a check: a damaged local record stops the commit before anything is uploaded. A
    // missing one is accepted, as at a first commit.
    if (QFile::exists(recordPath) && !current.read(recordPath)) {
        KModal::information(this, kRecordTitle, QStringLiteral("Update.txt 无法读取：%1").arg(current.error()));
        return;
    }
    // Only the file name goes into the key, not the local folder. For brand "X" and "/tmp/a b.zip"
    // the key is "DRAV_X/a b.zip" and the address ends in "/DRAV_X/a%20b.zip"; the slash is exempt
    // from the encoding so that the folder part stays intact.
    const QString packageKey = brandObjectKey(QFileInfo(packagePath).fileName());
    const QString packageUrl = QString::fromStdString(KOssFunc::getOssFunc()->getPacketUrlPrefix()) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(packageKey, "/"));
    {
        // One progress covers all three uploads, and the block ends it before loadUpgradeInfo()
        // creates another on the same handler. A return in between leaves the earlier uploads in
        // storage, but the stored record still describes the previous state.
        KStorageProgress progress(this, QStringLiteral("正在上传 %1 ...").arg(packageKey));
        if (!storeFile(packageKey, packagePath, QStringLiteral("压缩包")))
            return;
        progress.setLabel(QStringLiteral("正在上传版本日志和版本记录 ..."));
        if (!publishLog(localFolder + QStringLiteral("/UpdateLog.txt"), newVersion))
            return;
        if (!publishRecord(recordPath, [&](KVersionRecord &record) {
                return record.writeTestVersion(recordPath, newVersion, packageUrl);
            }))
            return;
    }
    ui->lineEdit_CurrentVersion->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0);"));
    KModal::information(this, QStringLiteral("上传成功"),
                        QStringLiteral("升级文件上传成功，当前为测试模式，用户不可访问；\n请在软件调试模式测试在线升级功能.\n"
                                       "测试完成后，点击发布按钮，用户才可以升级."));
    // Fetches the records again, so the page shows what storage now holds and not what was meant
    // to be sent.
    loadUpgradeInfo();
}

void KUpgradeWidget::on_pushButton_Release_clicked()
{
    if (!hasBrand())
        return;
    const QString recordPath = localUpgradeFolder() + QStringLiteral("/Update.txt");
    KVersionRecord record;
    // The check uses the local copy from the last load or commit; nothing is downloaded here.
    if (QFile::exists(recordPath) && !record.read(recordPath)) {
        KModal::information(this, kRecordTitle, QStringLiteral("Update.txt 无法读取：%1").arg(record.error()));
        return;
    }
    const QString current = ui->lineEdit_CurrentVersion->text();
    // Only the version shown to the user may be released, and only from test mode. The comparison
    // is by text, so "2.50" does not match a test version "2.5" although the numbers are equal.
    if (!record.isTesting() || current != record.testVersion()) {
        KModal::information(this, QStringLiteral("版本"), QStringLiteral("UpdateLog.txt中测试版本号与当前版本号不一致。"));
        return;
    }
    {
        KStorageProgress progress(this, QStringLiteral("正在上传 %1 ...").arg(brandObjectKey(QStringLiteral("Update.txt"))));
        // The lambda works on the new record that publishRecord() supplies, not on the one read
        // above, and writes the version just checked.
        if (!publishRecord(recordPath, [&](KVersionRecord &changed) { return changed.writeRelease(recordPath, current); }))
            return;
    }
    showTestingColour(false);
    KModal::information(this, QStringLiteral("发布完成"), QStringLiteral("设置发布模式成功，客户可以升级."));
}
