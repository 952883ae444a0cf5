/*
 * Uploads a version in test mode, releases it, and rolls a release back. Each of the three slots
 * takes the same course: it checks the brand and the records, asks the operator, runs one step of
 * the publisher through withProgress, and shows the outcome. A failure goes to showPublishFailure,
 * which picks the words from the KResult and may load the records again. Upload and rollback end
 * with a full reload, which replaces m_publisher; a release redraws the page from the publisher it
 * already has.
 */
#include "KUpgradeWidget.h"
#include "ui_KUpgradeWidget.h"

#include "KModal.h"
#include "KPackageBuilder.h"
#include "KProgress.h"
#include "KReleasePublisher.h"
#include "KUpgradeNames.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KvNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

namespace {

QString versionTitle()
{
    // A free function has no tr() of its own; the class's tr keeps the text in the translation
    // context of the page.
    return KUpgradeWidget::tr("检查版本号");
}

QString packageTitle()
{
    return KUpgradeWidget::tr("压缩包");
}

// The box title for a failure on object, after the object's kind.
QString titleFor(const QString &object)
{
    // The slash makes the whole last part of the key count: a longer file name that merely ends
    // the same way does not match. The addition of ".zip" below needs no slash, as it is an
    // extension.
    if (object.endsWith(QLatin1Char('/') + KvNames::versionRecordFileName(), Qt::CaseInsensitive))
        return KUpgradeWidget::tr("版本记录文件");
    if (object.endsWith(QLatin1Char('/') + KvNames::versionLogFileName(), Qt::CaseInsensitive))
        return KUpgradeWidget::tr("版本日志文件");
    if (object.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return packageTitle();
    return KUpgradeWidget::tr("版本记录");
}

// What failed, after the step that failed.
QString failedStepText(const QString &step)
{
    // The first load and a later reread are the same to the operator. A step not named in this
    // function is reported as a failed upload.
    if (step == KPublishStep::load() || step == KPublishStep::reread())
        return KUpgradeWidget::tr("读取失败");
    if (step == KPublishStep::lock())
        return KUpgradeWidget::tr("加锁失败");
    if (step == KPublishStep::release())
        return KUpgradeWidget::tr("发布失败");
    if (step == KPublishStep::rollback())
        return KUpgradeWidget::tr("回滚失败");
    return KUpgradeWidget::tr("上传失败");
}

// Runs a publishing step inside one progress, which keeps every input but its
// Cancel away from the window until the step has ended.
KResult withProgress(QWidget *parent, KReleasePublisher &publisher, const QString &label,
                     const std::function<KResult()> &step)
{
    KProgress progress(parent, label, 1);
    QString shownKey;
    // The callback refers to the local progress and shownKey, so it must not outlive this
    // function.
    publisher.setProgress([&](const QString &key, qint64 done, qint64 total) {
        // The callback may come many times for one object; the label is set just when the key
        // changes.
        if (key != shownKey) {
            shownKey = key;
            // Addresses are read to check them; keys are objects that move.
            progress.setLabel(key.contains(QLatin1String("://")) ? KUpgradeWidget::tr("正在从下载地址读取 %1 ...").arg(key)
                                                                 : KUpgradeWidget::tr("正在传送 %1 ...").arg(key));
        }
        // Set at every call, because one step can move several objects of different sizes.
        progress.setMaximum(total);
        return progress.step(done);
    });
    // The step has ended when this returns, which is why the slots' lambdas may capture their
    // local variables by reference.
    const KResult result = step();
    // The publisher lives on after this function, so the callback into its local variables is
    // taken away first.
    publisher.setProgress(KTransferCallback());
    return result;
}

}

bool KUpgradeWidget::hasBrand()
{
    if (!m_brand.isEmpty())
        return true;
    KModal::information(this, tr("客牌"), tr("没有可选的客牌。"));
    return false;
}

bool KUpgradeWidget::recordsWereRead(const QString &title)
{
    // The title is also the verb of the message, so callers pass the name of the action, as "上传"
    // or "发布".
    if (m_publisher && m_publisher->isLoaded())
        return true;
    KModal::information(this, title, tr("版本记录没有读取成功，不能%1。现在重新读取。").arg(title));
    reloadKeepingNotes();
    // False even when the reload succeeded: the operator sees the fresh records first and then
    // starts the action again.
    return false;
}

// Writes *confirmed only where a question is asked, for an unchanged number and for a current
// version that cannot be compared. The answer travels in the KUploadRequest, so the publisher
// learns that the operator agreed.
bool KUpgradeWidget::confirmNewVersion(bool *confirmed)
{
    const QString current = ui->lineEdit_CurrentVersion->text();
    const QString next = ui->lineEdit_NewVersion->text();
    switch (m_publisher->checkNewVersion(next)) {
    case KReleasePublisher::VersionCheck::Newer:
        return true;
    // An unchanged number may be uploaded again after a question, in contrast to a released one,
    // which is refused below.
    case KReleasePublisher::VersionCheck::Same:
        *confirmed = KModal::question(this, versionTitle(), tr("版本号没有变化，是否覆盖?")) == QMessageBox::Yes;
        return *confirmed;
    case KReleasePublisher::VersionCheck::Released:
        KModal::information(this, versionTitle(),
                            tr("版本 %1 已经发布过，已发布的升级包不能覆盖。\n请以新的版本号 %2 上传。")
                                .arg(next, m_publisher->proposedVersion()));
        return false;
    // Being above the current version is not enough. If 1.27 is current and 1.30 was used before,
    // 1.28 is refused and a number above 1.30 is proposed.
    case KReleasePublisher::VersionCheck::Used:
        KModal::information(this, versionTitle(),
                            tr("新的版本号须大于这个客牌用过的所有版本号（最高为 %1），版本号不能重复使用。\n"
                               "请以版本号 %2 上传。")
                                .arg(m_publisher->highestUsedVersion(), m_publisher->proposedVersion()));
        return false;
    case KReleasePublisher::VersionCheck::Invalid:
        KModal::information(this, versionTitle(), tr("新的版本号“%1”不是数字。").arg(next));
        return false;
    case KReleasePublisher::VersionCheck::CurrentInvalid:
        *confirmed = KModal::question(this, versionTitle(),
                                      tr("当前版本号“%1”不是数字，无法比较。是否仍上传版本 %2，取代它?")
                                          .arg(current, next))
            == QMessageBox::Yes;
        return *confirmed;
    }
    // Reached when no case matched; the upload then does not go on.
    return false;
}

// Checks that the file exists, that its name fits, and that it is not older than the folder's
// content. The first two refuse; the age leads to a question, which the operator may answer with
// yes.
bool KUpgradeWidget::confirmPackage(const QString &packagePath, const QString &newVersion)
{
    if (packagePath.isEmpty() || !QFileInfo(packagePath).isFile()) {
        KModal::information(this, packageTitle(), tr("压缩包不存在，请重新压缩。"));
        return false;
    }
    // Formed from brand and version as at packing. If the package was made for 1.24 and the field
    // now says 1.25, or the brand has changed since, the names differ and the upload stops.
    const QString expected = KPackageBuilder::packageFileName(m_publisher->brand(), KVersionNumber::tag(newVersion));
    const QString name = QFileInfo(packagePath).fileName();
    if (name != expected) {
        KModal::information(this, packageTitle(),
                            tr("压缩包 %1 不是为版本 %2 制作的（应为 %3），请重新压缩。").arg(name, newVersion, expected));
        return false;
    }
    const KPackageBuilder::NewestFile newest = KPackageBuilder::newestFile(m_upgradeFolder);
    // Without a folder or a valid time there is nothing to compare, and no question is asked. A
    // package of 10:00 with a file changed at 10:05 leads to the question; equal times do not.
    if (!m_upgradeFolder.isEmpty() && newest.modified.isValid() && QFileInfo(packagePath).lastModified() < newest.modified) {
        const QString text = tr("压缩包 %1 比升级文件夹中最新的文件 %2 旧，可能没有包含最新的修改。是否仍要上传?")
                                 .arg(name, QDir::toNativeSeparators(newest.path));
        return KModal::question(this, packageTitle(), text) == QMessageBox::Yes;
    }
    return true;
}

void KUpgradeWidget::showPublishFailure(const KResult &result)
{
    QString text;
    // The failed step is named for the kind Other alone. A conflict announces the reload that
    // follows, and the remaining kinds show just the object and the reason.
    switch (result.kind) {
    case KResult::Kind::Other:
        text = tr("%1 %2：%3").arg(result.object, failedStepText(result.step), result.reason);
        break;
    case KResult::Kind::Conflict:
        text = tr("%1 %2\n页面将重新读取存储中的版本记录，请检查后再试。").arg(result.object, result.reason);
        break;
    default:
        text = tr("%1：%2").arg(result.object, result.reason);
        break;
    }
    KModal::information(this, titleFor(result.object), text);
    // After these two kinds storage may differ from what the page shows. The reload comes after
    // the box, so the message is read before the page changes, and it keeps typed notes.
    if (result.is(KResult::Kind::Conflict) || result.is(KResult::Kind::Other))
        reloadKeepingNotes();
}

// The version checks and questions come first; then one step uploads the
// package, the log and the record (KReleasePublisher says in which order and why).
void KUpgradeWidget::on_pushButton_Commit_clicked()
{
    // The order matters: the brand is tested first, so the records are not loaded again while no
    // brand is chosen.
    if (!hasBrand() || !recordsWereRead(tr("上传")))
        return;
    KUploadRequest request;
    if (!confirmNewVersion(&request.confirmed))
        return;
    request.version = ui->lineEdit_NewVersion->text();
    request.packagePath = ui->lineEdit_UpgradeZipFile->text();
    request.notes = ui->textEdit_Log->toPlainText();
    // The log marks its entries by version heading lines, so a note that looks like one would be
    // taken for the start of another entry at the next reading. A number of 0 means that no such
    // line was found; otherwise it is the line to show.
    const KVersionLog::NotesLine header = KVersionLog::headerLikeLine(request.notes);
    if (header.number > 0) {
        KModal::information(this, tr("升级日志"),
                            tr("升级日志第 %1 行“%2”会被当作版本标题读取，请改写这一行（例如在前面加上文字）。")
                                .arg(header.number)
                                .arg(header.text));
        return;
    }
    if (!confirmPackage(request.packagePath, request.version))
        return;
    const std::shared_ptr<KReleasePublisher> publisher = m_publisher;
    const KResult uploaded = withProgress(this, *publisher,
                                          tr("正在上传 %1 ...").arg(QFileInfo(request.packagePath).fileName()),
                                          [&] { return publisher->upload(request, QTextCodec::codecForLocale()); });
    if (!uploaded) {
        showPublishFailure(uploaded);
        return;
    }
    // The colour changes before the box opens; the number and the state line follow with the load
    // after it.
    ui->lineEdit_CurrentVersion->setStyleSheet(KUpgradeNames::testingStyle());
    KModal::information(this, tr("上传成功"),
                        tr("升级文件上传成功，当前为测试模式，用户不可访问；\n请在软件调试模式测试在线升级功能.\n"
                                       "测试完成后，点击发布按钮，用户才可以升级."));
    loadUpgradeInfo();
}

void KUpgradeWidget::on_pushButton_Release_clicked()
{
    if (!hasBrand() || !recordsWereRead(tr("发布")))
        return;
    const KVersionRecord &record = m_publisher->records().version;
    const QString current = ui->lineEdit_CurrentVersion->text();
    // The number shown must be the one in test, because the operator agrees to what the page shows
    // and that same text is passed to release().
    if (!record.isTesting() || current != record.testVersion()) {
        KModal::information(this, tr("版本"), tr("UpdateLog.txt中测试版本号与当前版本号不一致。"));
        return;
    }
    const QString replaced = record.version().isEmpty() ? tr("目前没有已发布的版本。")
                                                        : tr("它将取代当前发布的版本 %1。").arg(record.version());
    const QString question = tr("把客牌 %1 的测试版本 %2 发布给所有用户?\n%3").arg(m_publisher->brand(), current, replaced);
    if (KModal::question(this, tr("发布"), question) != QMessageBox::Yes)
        return;
    const std::shared_ptr<KReleasePublisher> publisher = m_publisher;
    const KResult released = withProgress(this, *publisher, tr("正在发布 %1 ...").arg(current),
                                          [&] { return publisher->release(current); });
    if (!released) {
        showPublishFailure(released);
        return;
    }
    // No reload here: the state line is drawn again from the records m_publisher now holds, and
    // the notes stay as they are.
    showTestingColour(false);
    showState();
    KModal::information(this, tr("发布完成"), tr("设置发布模式成功，客户可以升级."));
}

void KUpgradeWidget::on_pushButton_Rollback_clicked()
{
    const QString title = tr("回滚");
    if (!hasBrand() || !recordsWereRead(title))
        return;
    const KVersionRecord &record = m_publisher->records().version;
    const QString brand = m_publisher->brand();
    // Taken before the step and kept, because the closing message still needs these numbers after
    // the rollback has changed the records.
    const KRollForward plan = m_publisher->rollForward();
    if (plan.restored.isEmpty()) {
        KModal::information(this, title,
                            tr("客牌 %1 没有可回滚的版本：回滚只能换回上一次发布所取代的版本，且只能回滚一次。").arg(brand));
        return;
    }
    // Users move forward, not back. If 1.25 replaced 1.24, the rollback withdraws 1.25 and
    // publishes the package of 1.24 under a new number such as 1.26.
    QString question = tr("撤回客牌 %1 的发布版本 %2，把版本 %3 的升级包以新版本 %4 重新发布?\n"
                          "用户将从 %2 升级到 %4，得到与 %3 相同的文件。")
                           .arg(brand, plan.withdrawn, plan.restored, plan.newVersion);
    // The new number may overtake a version still in test, which then cannot be released until it
    // is uploaded under a higher one. It is said before the operator agrees; showState shows it
    // afterwards.
    if (record.isTesting())
        question += tr("\n测试版本 %1 保持测试状态，但它低于 %2，须以更高的版本号重新上传才能发布。")
                        .arg(record.testVersion(), plan.newVersion);
    if (KModal::question(this, title, question) != QMessageBox::Yes)
        return;
    const std::shared_ptr<KReleasePublisher> publisher = m_publisher;
    const KResult rolledBack = withProgress(this, *publisher, tr("正在以版本 %1 重新发布版本 %2 ...").arg(plan.newVersion, plan.restored),
                                            [&] { return publisher->rollback(QTextCodec::codecForLocale()); });
    if (!rolledBack) {
        showPublishFailure(rolledBack);
        return;
    }
    KModal::information(this, tr("回滚完成"),
                        tr("客牌 %1 的发布版本现在是 %2，它的升级包与版本 %3 相同；版本 %4 已撤回。")
                            .arg(brand, plan.newVersion, plan.restored, plan.withdrawn));
    // Fetches the new released version and its log entry from storage and proposes another number
    // if the one in the field is now used.
    loadUpgradeInfo();
}
