#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class KUpgradeWidget;
}
class KOssFunc;
class KReleasePublisher;
struct KResult;
struct KBrandRecords;

// The page "Upgrade": shows the brand's version record and log from storage
// and its publishing state in words, proposes the next version, compresses
// the upgrade folder into a package, uploads it in test mode, releases the
// tested version and rolls a bad release forward to the version it replaced.
// The work is done by KReleasePublisher and KPackageBuilder; the page asks,
// calls and shows.
class KUpgradeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KUpgradeWidget(QWidget *parent = nullptr);
    ~KUpgradeWidget() override;

    // The storage client the page works with; the window sets it before the first brand.
    void setStorage(KOssFunc *storage) { m_storage = storage; }
    // The local folder whose content becomes an upgrade package.
    QString upgradeFolder() const { return m_upgradeFolder; }

public slots:
    void updateBrand(QString brand);
    void initControlStatus(QString sUpgradePackPath);

private slots:
    void on_pushButton_OpenFolder_clicked();
    void on_pushButton_Make_clicked();
    void on_lineEdit_NewVersion_editingFinished();
    void on_pushButton_Commit_clicked();
    void on_pushButton_Release_clicked();
    void on_pushButton_clicked();
    void on_pushButton_Rollback_clicked();

private:
    void loadUpgradeInfo();
    // Loads again after a refused step; release notes the operator typed stay.
    void reloadKeepingNotes();
    // The brand's records as last read, kept in the temporary folder for
    // whoever looks there; nothing is ever published from these copies.
    void keepLocalCopies(const KBrandRecords &records);
    QString localUpgradeFolder();
    QString versionTag();

    void showTestingColour(bool testing);
    // The released version, the pending test version and what a rollback would restore, in words.
    void showState();
    bool hasBrand();
    // False, after saying why and reading them again, when the brand's
    // records were not read successfully.
    bool recordsWereRead(const QString &title);
    // Asks what the version check asks; false when the upload must not go on.
    bool confirmNewVersion(bool *confirmed);
    bool confirmPackage(const QString &packagePath, const QString &newVersion);
    // Shows why publishing failed, and reads the records again when they may have changed.
    void showPublishFailure(const KResult &result);

    Ui::KUpgradeWidget *ui;
    KOssFunc *m_storage = nullptr;
    // The brand that updateBrand last received.
    QString m_brand;
    QString m_upgradeFolder;
    // Shared with a running step, which a reload must not pull away.
    std::shared_ptr<KReleasePublisher> m_publisher;
    // The log entry the last load put into "textEdit_Log": other text there was typed.
    QString m_shownLogEntry;
    // The brand whose notes "textEdit_Log" holds.
    QString m_notesBrand;
};
