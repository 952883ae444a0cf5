#pragma once

#include <QMainWindow>

namespace Ui {
class MainWindow;
}
class KBrandsWidget;
class KSplashScreenWidget;
class KUpgradeWidget;

// The brand selector above the two pages "Splash Screen" and "Upgrade". The
// program's name chooses the mode: "KvUpgrade" serves every brand with a
// scheme in config/, any other name only the brand of that name.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Asks for the unlock password; a refusal ends the process with exit code 0.
    MainWindow(const QString &appName, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The brand selector's current entry.
    QString brand() const { return m_brand; }

signals:
    void checkBoxStatusChange(int arg1);
    void currentUpgradeFloderChange(QString sFolder);
    // After the window recorded a new brand; the pages reload for it.
    void brandChanged(const QString &brand);

private slots:
    void on_checkBox_stateChanged(int arg1);
    void on_checkBox_clicked(bool checked);

public slots:
    void updateComboxStatus(int isEnable);

private:
    // Records the selector's entry and hands it to the pages once per change.
    // Connected to currentIndexChanged(int) by the constructor; not a slot, since
    // the connection by name would look for currentIndexChanged(QString), which
    // Qt 6's QComboBox no longer has.
    void on_comboBox_currentIndexChanged(const QString &arg1);
    void loadBrandList();
    QString restoreSettings();
    void saveSettings();

    QString m_passwordDigest;
    Ui::MainWindow *ui;
    KSplashScreenWidget *m_splashWidget;
    KUpgradeWidget *m_upgradeWidget;
    QString m_appName;
    KBrandsWidget *m_brandsWidget;
    QString m_brand;
};
