#pragma once

#include <QWidget>

#include <functional>

namespace Ui {
class KUpgradeWidget;
}
class KVersionRecord;

// The page "Upgrade": shows the brand's version record and log from storage,
// proposes the next version, compresses the upgrade folder into a package,
// uploads it in test mode and releases the tested version.
class KUpgradeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KUpgradeWidget(QWidget *parent = nullptr);
    ~KUpgradeWidget() override;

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

private:
    enum class RecordsFetch { Fetched, Uninitialised, Failed };

    void loadUpgradeInfo();
    // Copies the brand's records from storage into localFolder; on failure
    // (with the reason) the copies of an earlier load stay.
    RecordsFetch downloadRecords(const QString &localFolder, QString *error);
    QString readLogEntry(QString path, QString version);
    QString localUpgradeFolder();
    QString versionTag();

    void showTestingColour(bool testing);
    bool checkNewVersion();
    bool publishLog(const QString &logPath, const QString &newVersion);
    // Changes the local record with change and uploads it; on failure the
    // local copy gets its former content back.
    bool publishRecord(const QString &recordPath, const std::function<bool(KVersionRecord &)> &change);
    // Uploads path under key; on failure tells so in a box titled title.
    bool storeFile(const QString &key, const QString &path, const QString &title);
    bool hasBrand();

    Ui::KUpgradeWidget *ui;
};
