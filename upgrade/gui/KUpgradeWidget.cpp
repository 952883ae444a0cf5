/*
 * Reads a brand's version records, shows them, and prepares the next upload by proposing a number
 * and compressing the upgrade folder. loadUpgradeInfo is the centre: it sets up a new m_publisher
 * for the brand, loads it, and fills the version fields, the state line, the colours and the notes
 * from its records. The slots that upload, release and roll back are in
 * KUpgradeWidget_Publish.cpp; they use the same m_publisher, the version fields and the package
 * path that on_pushButton_Make_clicked leaves in its field.
 */
#include "KUpgradeWidget.h"
#include "ui_KUpgradeWidget.h"

#include "KModal.h"
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KProgress.h"
#include "KReleasePublisher.h"
#include "KUpgradeNames.h"
#include "KUpgradeSettings.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

KUpgradeWidget::KUpgradeWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KUpgradeWidget)
{
    ui->setupUi(this);
    ui->verticalLayout_6->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout_6);
}

KUpgradeWidget::~KUpgradeWidget()
{
    delete ui;
}

void KUpgradeWidget::updateBrand(QString brand)
{
    m_brand = brand;
    loadUpgradeInfo();
}

void KUpgradeWidget::initControlStatus(QString sUpgradePackPath)
{
    m_upgradeFolder = sUpgradePackPath;
    // The field only shows the folder; packing and the age check in confirmPackage use
    // m_upgradeFolder.
    ui->lineEdit_UpgradePacketPath->setText(sUpgradePackPath);
    // Disabled because code fills both fields: the package path comes from a successful
    // compression, the current version from the loaded records.
    ui->lineEdit_UpgradeZipFile->setEnabled(false);
    ui->lineEdit_CurrentVersion->setEnabled(false);
}

QString KUpgradeWidget::localUpgradeFolder()
{
    if (QDir::tempPath().isEmpty())
        return QString();
    const QString parent = QDir::tempPath() + QStringLiteral("/UpgradeTempPath");
    const QString folder = parent + QLatin1Char('/') + m_brand;
    QDir().mkpath(folder);
    return folder;
}

QString KUpgradeWidget::versionTag()
{
    // Read from the field at the moment of use. The tag becomes part of the package's file name,
    // by which confirmPackage later notices that the number was changed after packing.
    return KVersionNumber::tag(ui->lineEdit_NewVersion->text());
}

void KUpgradeWidget::showTestingColour(bool testing)
{
    ui->lineEdit_CurrentVersion->setStyleSheet(testing ? KUpgradeNames::testingStyle() : KUpgradeNames::releasedStyle());
    ui->pushButton_Release->setStyleSheet(testing ? KUpgradeNames::testingStyle() : KUpgradeNames::releasedStyle());
}

void KUpgradeWidget::keepLocalCopies(const KBrandRecords &records)
{
    const QString folder = localUpgradeFolder();
    if (folder.isEmpty())
        return;
    // The copy is named after the last part of the key: "a/b/c.txt" gives "c.txt". For an object
    // that storage does not have, the copy of an earlier load is removed, so that it cannot pass
    // for a current one.
    for (const KStoredObject *stored : {&records.record, &records.log}) {
        const QString path = folder + QLatin1Char('/') + stored->key.section(QLatin1Char('/'), -1);
        if (!stored->exists) {
            QFile::remove(path);
            continue;
        }
        // QSaveFile replaces the old copy at commit, so a write that breaks off leaves no half
        // file. A failure is not reported, as nothing is published from these copies.
        QSaveFile copy(path);
        if (copy.open(QIODevice::WriteOnly)) {
            copy.write(stored->bytes);
            copy.commit();
        }
    }
}

void KUpgradeWidget::loadUpgradeInfo()
{
    // Notes shown or typed for another brand never go into this brand's log.
    if (m_brand != m_notesBrand) {
        ui->textEdit_Log->clear();
        m_shownLogEntry.clear();
        m_notesBrand = m_brand;
    }
    // A new publisher for every load, so nothing read for the previous brand remains. The
    // deployment settings are read again as well, and a change in them takes effect with the next
    // load.
    m_publisher = std::make_shared<KReleasePublisher>(m_storage, m_brand);
    m_publisher->setAddressCheck(KUpgradeSettings::checkPackageAddress(KUpgradeSettings::deploymentSettingsPath()));
    m_publisher->setSigning(KReleaseSigning::fromSettings(KUpgradeSettings::deploymentSettingsPath(), m_brand));
    KResult loaded;
    {
        KProgress progress(this, tr("正在读取 %1 的版本记录 ...").arg(m_publisher->folder().name()), 1);
        loaded = m_publisher->load();
    }
    // The version fields are emptied, so that no number of an earlier load seems to belong to this
    // brand. m_publisher stays set, and recordsWereRead turns publishing away as long as it is not
    // loaded.
    if (!loaded) {
        ui->lineEdit_CurrentVersion->clear();
        ui->lineEdit_NewVersion->clear();
        showTestingColour(false);
        ui->label_State->setText(tr("版本记录没有读取成功。"));
        KModal::information(this, tr("版本记录文件"),
                            tr("%1 无法读取：%2\n版本记录没有读取成功，不能上传或发布。")
                                .arg(loaded.object, loaded.reason));
        return;
    }
    const KBrandRecords &records = m_publisher->records();
    // Runs before the test for empty records, so that outdated copies go away for a brand without
    // records too.
    keepLocalCopies(records);
    if (records.isEmpty()) {
        ui->lineEdit_CurrentVersion->clear();
        ui->lineEdit_NewVersion->clear();
        ui->label_State->setText(tr("还没有版本记录（第一次升级）。"));
        KModal::information(this, QStringLiteral("[%1]%2").arg(m_publisher->folder().name(), tr("提示")),
                            tr("该客牌版本第一次升级,请先联系软件开发商做初始化."));
        return;
    }

    const QString shownVersion = records.version.shownVersion();
    ui->lineEdit_CurrentVersion->setText(shownVersion);
    showTestingColour(records.version.isTesting());
    showState();
    // A version that is no number gives nothing to count up from, so no new number is proposed.
    // The box tells the operator now; confirmNewVersion asks before the upload.
    if (!shownVersion.isEmpty() && !KVersionNumber::isValid(shownVersion)) {
        KModal::information(this, tr("版本记录文件"),
                            tr("%1 中的版本号“%2”不是数字。\n版本号是数字，可带小数部分，例如 1.24。"
                                           "上传新版本时会先询问是否取代它。")
                                .arg(records.record.key, shownVersion));
    } else {
        // A number this brand has used (one proposed for another brand, say) could not be uploaded.
        const KReleasePublisher::VersionCheck check = m_publisher->checkNewVersion(ui->lineEdit_NewVersion->text());
        // Proposes a number when the field is empty or its number cannot be uploaded. A higher
        // number that the operator has typed survives the reload.
        if (ui->lineEdit_NewVersion->text().isEmpty() || check == KReleasePublisher::VersionCheck::Used
            || check == KReleasePublisher::VersionCheck::Released)
            on_pushButton_clicked();
    }
    if (records.log.exists) {
        // Remembered as well as shown: reloadKeepingNotes compares the text with it to tell typed
        // notes from loaded ones.
        m_shownLogEntry = KVersionLog::readEntry(records.log.bytes, shownVersion);
        ui->textEdit_Log->setPlainText(m_shownLogEntry);
    }
}

// Builds one sentence of three parts: the released version, the test version, and what a rollback
// would do. It reads m_publisher's records, so it must run after a successful load.
void KUpgradeWidget::showState()
{
    const KVersionRecord &record = m_publisher->records().version;
    QStringList parts;
    if (record.version().isEmpty())
        parts << tr("没有已发布的版本");
    else if (record.restoredVersion().isEmpty())
        parts << tr("已发布：%1").arg(record.version());
    else
        parts << tr("已发布：%1（恢复版本 %2 的升级包）").arg(record.version(), record.restoredVersion());
    if (!record.isTesting())
        parts << tr("没有测试版本");
    else if (KVersionNumber::value(record.testVersion()) <= KVersionNumber::value(record.version()))
        parts << tr("测试中：%1（不高于已发布的版本，须以更高的版本号重新上传才能发布）").arg(record.testVersion());
    else
        parts << tr("测试中：%1").arg(record.testVersion());
    // The same plan that on_pushButton_Rollback_clicked puts before the operator; an empty
    // restored version means that there is nothing to roll back to.
    const KRollForward plan = m_publisher->rollForward();
    if (plan.restored.isEmpty())
        parts << tr("回滚：没有可恢复的版本");
    else
        parts << tr("回滚将以新版本 %1 重新发布版本 %2").arg(plan.newVersion, plan.restored);
    ui->label_State->setText(parts.join(tr("；")) + tr("。"));
}
void KUpgradeWidget::reloadKeepingNotes()
{
    // The text and the comparison must be taken before the load, which overwrites both the box and
    // m_shownLogEntry. Afterwards m_shownLogEntry holds the stored entry, so notes put back here
    // still count as typed at the next reload.
    const QString notes = ui->textEdit_Log->toPlainText();
    const bool typed = notes != m_shownLogEntry;
    loadUpgradeInfo();
    if (typed)
        ui->textEdit_Log->setPlainText(notes);
}

// One step above the highest number the brand has used, which is never
// below the current version.
void KUpgradeWidget::on_pushButton_clicked()
{
    const QString current = ui->lineEdit_CurrentVersion->text();
    if (!KVersionNumber::isValid(current))
        return;
    const bool read = m_publisher && m_publisher->isLoaded();
    // Without loaded records just the current version is known, so the number is counted up from
    // that alone; the publisher's proposal also considers the other numbers used.
    ui->lineEdit_NewVersion->setText(read ? m_publisher->proposedVersion() : KVersionNumber::proposeNext(current));
}

// Connected by name; the new version is read when it is used.
void KUpgradeWidget::on_lineEdit_NewVersion_editingFinished()
{
}

void KUpgradeWidget::on_pushButton_OpenFolder_clicked()
{
    const QString folder = KModal::existingDirectory(this, tr("请选择补丁文件路径..."), QStringLiteral("./"));
    // A cancelled dialog leaves the folder chosen before in place.
    if (folder.isEmpty())
        return;
    m_upgradeFolder = folder;
    ui->lineEdit_UpgradePacketPath->setText(folder);
}

void KUpgradeWidget::on_pushButton_Make_clicked()
{
    if (m_upgradeFolder.isEmpty() || !QFileInfo(m_upgradeFolder).isDir()) {
        KModal::information(this, tr("Error"), tr("The path does not exist."));
        return;
    }
    const QString newVersion = ui->lineEdit_NewVersion->text();
    // An empty field does not stop the packing; text that is no number does, because the package's
    // name is formed from it.
    if (!newVersion.isEmpty() && !KVersionNumber::isValid(newVersion)) {
        KModal::information(this, tr("升级包"), tr("新的版本号“%1”不是数字。").arg(newVersion));
        return;
    }
    const QString tempProblem = KUpgradeSettings::tempFolderProblem();
    if (!tempProblem.isEmpty()) {
        KModal::information(this, tr("升级包"), tr("临时文件夹不可用：%1。").arg(tempProblem));
        return;
    }
    const QString packagePath = KPackageBuilder::packagePath(QDir::tempPath(), m_brand, versionTag());
    KResult made;
    {
        KProgress progress(this, tr("正在压缩 %1 ...").arg(QDir::toNativeSeparators(m_upgradeFolder)), 1);
        made = KPackageBuilder::compressDir(packagePath, m_upgradeFolder, progress.callback());
    }
    if (!made) {
        KModal::information(this, tr("升级包"), tr("升级包压缩失败。\n%1：%2").arg(made.object, made.reason));
        return;
    }
    // Set after success alone, since on_pushButton_Commit_clicked uploads the file named here.
    // After a failed compression the field keeps its former path.
    ui->lineEdit_UpgradeZipFile->setText(packagePath);
    KModal::information(this, tr("升级包"), tr("升级包压缩成功."));
}
