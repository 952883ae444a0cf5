/*
 * Loads the brand's version record and log, proposes the next version and compresses the chosen
 * folder into a package. Loading copies the records from storage into a temporary folder per brand
 * and then fills the page from those copies, so an earlier copy can still be shown when storage
 * fails. The controls carry the state between steps: the current version feeds the proposal, the
 * new version goes into the package path, and that path is left in its line edit for the commit to
 * upload. The brand itself is read from currentBrand().
 */
#include "KUpgradeWidget.h"
#include "ui_KUpgradeWidget.h"

#include "KModal.h"
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KProgress.h"
#include "KStorageProgress.h"
#include "KUpgradeContext.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KVersionRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kRecordName = QStringLiteral("Update.txt");
const QString kLogName = QStringLiteral("UpdateLog.txt");
const QString kRed = QStringLiteral("color: rgb(255, 0, 0);");
const QString kBlack = QStringLiteral("color: rgb(0, 0, 0);");
}

KUpgradeWidget::KUpgradeWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KUpgradeWidget)
{
    // setupUi() creates the layout used below and connects the on_..._clicked slots by name, so it
    // must come first, and renaming a button or its slot breaks the connection.
    ui->setupUi(this);
    ui->verticalLayout_6->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout_6);
}

KUpgradeWidget::~KUpgradeWidget()
{
    delete ui;
}

void KUpgradeWidget::updateBrand(QString)
{
    // The argument is ignored: the load reads currentBrand(), which must hold the new brand before
    // this slot runs.
    loadUpgradeInfo();
}

void KUpgradeWidget::initControlStatus(QString sUpgradePackPath)
{
    // This only displays the path. Compressing reads the global upgradeFolder, so the caller must
    // keep the two equal. The two disabled fields are filled by the page itself and read back
    // later as its state.
    ui->lineEdit_UpgradePacketPath->setText(sUpgradePackPath);
    ui->lineEdit_UpgradeZipFile->setEnabled(false);
    ui->lineEdit_CurrentVersion->setEnabled(false);
}

QString KUpgradeWidget::localUpgradeFolder()
{
    const QString parent = QDir::tempPath() + QStringLiteral("/UpgradeTempPath");
    // The subfolder per brand matters because old copies are reused after a failed download; a
    // shared folder would show one brand the version of another.
    const QString folder = parent + QLatin1Char('/') + currentBrand();
    QDir().mkpath(folder);
    return folder;
}

QString KUpgradeWidget::versionTag()
{
    return KVersionNumber::tag(ui->lineEdit_NewVersion->text());
}

QString KUpgradeWidget::readLogEntry(QString path, QString version)
{
    return KVersionLog::readEntry(path, version);
}

void KUpgradeWidget::showTestingColour(bool testing)
{
    ui->lineEdit_CurrentVersion->setStyleSheet(testing ? kRed : kBlack);
    ui->pushButton_Release->setStyleSheet(testing ? kRed : kBlack);
}

KUpgradeWidget::RecordsFetch KUpgradeWidget::downloadRecords(const QString &localFolder, QString *error)
{
    std::vector<std::string> names;
    if (!KOssFunc::getOssFunc()->get_all_objects_in_buket(brandFolder().toStdString(), names, "txt")) {
        *error = KOssFunc::getOssFunc()->lastError();
        return RecordsFetch::Failed;
    }
    // An empty listing is not an error: it means the brand has no text file in storage yet, which
    // the page reports differently from a failed request.
    if (names.empty())
        return RecordsFetch::Uninitialised;
    KStorageProgress progress(this, QStringLiteral("正在下载 %1 ...").arg(brandFolder()));
    for (const std::string &stored : names) {
        const QString name = QString::fromStdString(stored);
        for (const QString &record : {kRecordName, kLogName}) {
            // The stored name may differ in case. "update.txt" is fetched under that key but saved
            // as "Update.txt", the name under which the later steps look for it. Other text files
            // are skipped.
            if (name.compare(record, Qt::CaseInsensitive) != 0)
                continue;
            const QString key = brandObjectKey(name);
            if (!KOssFunc::getOssFunc()->get_object_to_file(key.toStdString(), (localFolder + QLatin1Char('/') + record).toStdString())) {
                *error = QStringLiteral("%1: %2").arg(key, KOssFunc::getOssFunc()->lastError());
                return RecordsFetch::Failed;
            }
        }
    }
    // This is also the result when the listing held text files but neither record, so the caller
    // still has to check that each local file exists.
    return RecordsFetch::Fetched;
}

void KUpgradeWidget::loadUpgradeInfo()
{
    const QString localFolder = localUpgradeFolder();
    const QString noticeTitle = QStringLiteral("[%1]%2").arg(brandFolder(), QStringLiteral("提示"));
    QString error;
    switch (downloadRecords(localFolder, &error)) {
    case RecordsFetch::Uninitialised:
        ui->lineEdit_CurrentVersion->clear();
        ui->lineEdit_NewVersion->clear();
        KModal::information(this, noticeTitle, QStringLiteral("该客牌版本第一次升级,请先联系软件开发商做初始化."));
        return;
    // A failure does not end the load: the user is told, and the page is filled from the copies of
    // an earlier download.
    case RecordsFetch::Failed:
        KModal::information(this, noticeTitle,
                            QStringLiteral("无法从存储读取版本记录，下面显示的是本机上次下载的副本。\n%1").arg(error));
        break;
    case RecordsFetch::Fetched:
        break;
    }

    // Stays empty when the record is missing or cannot be read; the log is looked up with whatever
    // is in it.
    QString shownVersion;
    const QString recordPath = localFolder + QLatin1Char('/') + kRecordName;
    if (QFile::exists(recordPath)) {
        KVersionRecord record;
        if (!record.read(recordPath)) {
            ui->lineEdit_CurrentVersion->clear();
            KModal::information(this, QStringLiteral("版本记录文件"),
                                QStringLiteral("%1 无法读取：%2").arg(brandObjectKey(kRecordName), record.error()));
        } else {
            shownVersion = record.shownVersion();
            ui->lineEdit_CurrentVersion->setText(shownVersion);
            showTestingColour(record.isTesting());
            // A version that is not a number is shown but no successor is proposed from it.
            // Otherwise the proposal is made only into an empty field, so that a reload does not
            // replace what the user typed.
            if (!shownVersion.isEmpty() && !KVersionNumber::isNumber(shownVersion))
                KModal::information(this, QStringLiteral("版本记录文件"),
                                    QStringLiteral("%1 中的版本号“%2”不是数字。").arg(brandObjectKey(kRecordName), shownVersion));
            else if (ui->lineEdit_NewVersion->text().isEmpty())
                on_pushButton_clicked();
        }
    }

    const QString logPath = localFolder + QLatin1Char('/') + kLogName;
    if (QFile::exists(logPath))
        ui->textEdit_Log->setPlainText(readLogEntry(logPath, shownVersion));
}

void KUpgradeWidget::on_pushButton_clicked()
{
    const QString current = ui->lineEdit_CurrentVersion->text();
    if (current.isEmpty())
        return;
    ui->lineEdit_NewVersion->setText(KVersionNumber::proposeNext(current));
}

// Connected by name; the new version is read when it is used.
void KUpgradeWidget::on_lineEdit_NewVersion_editingFinished()
{
}

void KUpgradeWidget::on_pushButton_OpenFolder_clicked()
{
    const QString folder = KModal::existingDirectory(this, QStringLiteral("请选择补丁文件路径..."), QStringLiteral("./"));
    if (folder.isEmpty())
        return;
    upgradeFolder = folder;
    ui->lineEdit_UpgradePacketPath->setText(folder);
}

void KUpgradeWidget::on_pushButton_Make_clicked()
{
    if (upgradeFolder.isEmpty() || !QFileInfo(upgradeFolder).isDir()) {
        KModal::information(this, QStringLiteral("Error"), QStringLiteral("The path does not exist."));
        return;
    }
    const QString newVersion = ui->lineEdit_NewVersion->text();
    // An empty version is accepted here and still goes through versionTag() into the package path;
    // the commit is stricter and demands a number.
    if (!newVersion.isEmpty() && !KVersionNumber::isNumber(newVersion)) {
        KModal::information(this, QStringLiteral("升级包"), QStringLiteral("新的版本号“%1”不是数字。").arg(newVersion));
        return;
    }
    const QString packagePath = KPackageBuilder::packagePath(QDir::tempPath(), currentBrand(), versionTag());
    KProgress progress(this, QStringLiteral("正在压缩 %1 ...").arg(QDir::toNativeSeparators(upgradeFolder)), 1);
    KPackageBuilder builder;
    // The total is known only once compression reports it, so the maximum of 1 given above is
    // replaced on each call. The result of step() goes back to the builder.
    const bool made = builder.compressDir(packagePath, upgradeFolder, [&progress](qint64 done, qint64 total) {
        progress.setMaximum(total);
        return progress.step(done);
    });
    if (!made) {
        KModal::information(this, QStringLiteral("升级包"), QStringLiteral("升级包压缩失败。\n%1").arg(builder.lastError()));
        return;
    }
    // The commit takes the package from this field, so it is set only after compression succeeded.
    ui->lineEdit_UpgradeZipFile->setText(packagePath);
    KModal::information(this, QStringLiteral("升级包"), QStringLiteral("升级包压缩成功."));
}
