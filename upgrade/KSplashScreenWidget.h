#pragma once

#include <QWidget>

namespace Ui {
class KSplashScreenWidget;
}

// The page "Splash Screen": the brand's splash images in storage as large
// icons; adds an image under the next free name, removes one and closes the
// gap, and keeps the count file "Splash.ini" in step.
class KSplashScreenWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KSplashScreenWidget(QWidget *parent = nullptr);
    ~KSplashScreenWidget() override;

public slots:
    void updateBrand(QString brand);

private slots:
    // The number of images listed, or -1 when the listing failed.
    int UpdateFromOSS();
    void on_pushButton_Add_clicked();
    void on_pushButton_Del_clicked();

private:
    QString localSplashFolder();
    bool listSplashImages(QStringList *names);
    // Empty when the images cannot be listed.
    QString nextSplashName();
    bool renumberSplashImages();
    bool uploadSplashIni(int count);
    // Refreshes the list and, when the listing worked, uploads the count.
    void refreshAndCount();
    void showStorageFailure(const QString &what);

    QString m_brand;
    Ui::KSplashScreenWidget *ui;
};
