#pragma once

#include <QWidget>

namespace Ui {
class KSplashScreenWidget;
}
class KOssFunc;
struct KResult;

// The page "Splash Screen": the brand's splash images in storage as large
// icons; adds an image under the next free name, removes one and closes the
// gap, and keeps the count file "Splash.ini" in step. The storage work is
// KSplashStore's; each change runs inside one progress, which keeps other
// input away until it has ended.
class KSplashScreenWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KSplashScreenWidget(QWidget *parent = nullptr);
    ~KSplashScreenWidget() override;

    // The storage client the page works with; the window sets it before the first brand.
    void setStorage(KOssFunc *storage) { m_storage = storage; }

public slots:
    void updateBrand(QString brand);

private slots:
    // The number of images listed, or -1 when the listing failed.
    int UpdateFromOSS();
    void on_pushButton_Add_clicked();
    void on_pushButton_Del_clicked();

private:
    QString localSplashFolder();
    void showFailure(const QString &what, const KResult &result);

    QString m_brand;
    Ui::KSplashScreenWidget *ui;
    KOssFunc *m_storage = nullptr;
};
