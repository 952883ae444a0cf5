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

signals:
    void checkBoxStatusChange(int arg1);
    void currentUpgradeFloderChange(QString sFolder);

private slots:
    void on_comboBox_currentIndexChanged(const QString &arg1);
    void on_checkBox_stateChanged(int arg1);
    void on_checkBox_clicked(bool checked);

public slots:
    void updateComboxStatus(int isEnable);

private:
    void loadBrandList();
    QString restoreSettings();
    void saveSettings();

    QString m_passwordDigest;
    Ui::MainWindow *ui;
    KSplashScreenWidget *m_splashWidget;
    KUpgradeWidget *m_upgradeWidget;
    QString m_appName;
    KBrandsWidget *m_brandsWidget;
};
