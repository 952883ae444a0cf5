/*
 * Shows the brand's splash images as icons and lets the user add or delete one. A refresh lists
 * the storage folder, copies the images into a local cache and builds the icons from there; adding
 * and deleting change storage first, then refresh and upload the count that the refresh returned.
 * The cache folder comes from m_brand but the storage keys come from currentBrand(), so both must
 * name the same brand before a refresh starts. A failed listing gives -1 rather than 0, which
 * keeps it from being stored as a count.
 */
#include "KSplashScreenWidget.h"
#include "ui_KSplashScreenWidget.h"

#include "KModal.h"
#include "KOssFunc.h"
#include "KSplashImage.h"
#include "KSplashNaming.h"
#include "KStorageProgress.h"
#include "KUpgradeContext.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListWidgetItem>
#include <QSettings>

namespace {
const QString kCountFileName = QStringLiteral("Splash.ini");

// A listed name that is a plain file name, so that it stays inside the cache folder.
bool isBareName(const QString &name)
{
    // The separator tests rule out paths such as "../1.jpg" and "a\1.jpg"; "." and ".." contain no
    // separator and need tests of their own, and an empty name would point at the folder itself.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}
}

KSplashScreenWidget::KSplashScreenWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::KSplashScreenWidget)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout);
}

KSplashScreenWidget::~KSplashScreenWidget()
{
    delete ui;
}

void KSplashScreenWidget::updateBrand(QString brand)
{
    // Set before the refresh because the cache folder is derived from it. The argument does not
    // change currentBrand(), which the storage keys use.
    m_brand = brand;
    UpdateFromOSS();
}

QString KSplashScreenWidget::localSplashFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/SplashScreen/") + m_brand;
    QDir().mkpath(folder);
    return folder;
}

void KSplashScreenWidget::showStorageFailure(const QString &what)
{
    // lastError() is read here and not passed in, so call this straight after the storage call
    // that failed.
    KModal::information(this, QStringLiteral("Error"),
                        QStringLiteral("%1\n%2").arg(what, KOssFunc::getOssFunc()->lastError()));
}

bool KSplashScreenWidget::listSplashImages(QStringList *names)
{
    std::vector<std::string> listing;
    // Cleared before the request, so a failed listing leaves an empty list and not names from an
    // earlier call.
    names->clear();
    if (!KOssFunc::getOssFunc()->get_all_objects_in_buket(brandFolder().toStdString(), listing, "jpg"))
        return false;
    for (const std::string &name : listing) {
        const QString text = QString::fromStdString(name);
        if (isBareName(text))
            names->append(text);
    }
    return true;
}

int KSplashScreenWidget::UpdateFromOSS()
{
    const QString cache = localSplashFolder();
    QStringList names;
    // After a failed listing the method still runs to its end with no names: nothing is
    // downloaded, the icons are cleared and -1 is returned.
    const bool listed = listSplashImages(&names);
    if (!listed)
        showStorageFailure(QStringLiteral("Cannot list the images of %1.").arg(brandFolder()));

    QStringList notDownloaded;
    {
        KStorageProgress progress(this, QStringLiteral("Downloading the images of %1 ...").arg(brandFolder()));
        for (const QString &name : qAsConst(names)) {
            if (!KOssFunc::getOssFunc()->get_object_to_file(brandObjectKey(name).toStdString(),
                                                            (cache + QLatin1Char('/') + name).toStdString()))
                notDownloaded.append(QStringLiteral("%1: %2").arg(name, KOssFunc::getOssFunc()->lastError()));
        }
    }
    if (!notDownloaded.isEmpty())
        KModal::information(this, QStringLiteral("Error"),
                            QStringLiteral("Some images could not be downloaded:\n%1").arg(notDownloaded.join(QLatin1Char('\n'))));

    ui->listWidget->setIconSize(QSize(256, 256));
    ui->listWidget->setViewMode(QListView::IconMode);
    ui->listWidget->clear();
    // Names whose download failed are shown and counted too, because the result is the number of
    // images listed in storage, not of those copied here.
    for (const QString &name : qAsConst(names))
        ui->listWidget->addItem(new QListWidgetItem(QIcon(cache + QLatin1Char('/') + name), name));
    return listed ? names.size() : -1;
}

void KSplashScreenWidget::refreshAndCount()
{
    const int count = UpdateFromOSS();
    // Zero is a real count and is uploaded; -1 leaves the stored count as it was.
    if (count >= 0)
        uploadSplashIni(count);
}

QString KSplashScreenWidget::nextSplashName()
{
    QStringList names;
    if (!listSplashImages(&names))
        return QString();
    return KSplashNaming::nextFreeName(names);
}

bool KSplashScreenWidget::renumberSplashImages()
{
    QStringList names;
    if (!listSplashImages(&names)) {
        showStorageFailure(QStringLiteral("Cannot list the images of %1.").arg(brandFolder()));
        return false;
    }
    // The renames run one at a time in the order given and stop at the first failure. Those
    // already made are not undone, so after false the caller has to list the images again.
    for (const auto &rename : KSplashNaming::gapClosingRenames(names)) {
        if (!KOssFunc::getOssFunc()->renameObject(brandObjectKey(rename.first).toStdString(),
                                                  brandObjectKey(rename.second).toStdString())) {
            showStorageFailure(QStringLiteral("Cannot rename %1 to %2.").arg(rename.first, rename.second));
            return false;
        }
    }
    return true;
}

bool KSplashScreenWidget::uploadSplashIni(int count)
{
    const QString path = QDir::tempPath() + QLatin1Char('/') + kCountFileName;
    {
        // The block destroys the settings object before the upload opens the file. sync() writes
        // at once, so status() can report a write error here. A count of 3 gives TotalQuantity=3
        // in the section [Splash].
        QSettings counter(path, QSettings::IniFormat);
        counter.setValue(QStringLiteral("Splash/TotalQuantity"), count);
        counter.sync();
        if (counter.status() != QSettings::NoError) {
            KModal::information(this, QStringLiteral("Error"),
                                QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(path)));
            return false;
        }
    }
    if (!KOssFunc::getOssFunc()->put_object_from_file(brandObjectKey(kCountFileName).toStdString(), path.toStdString())) {
        showStorageFailure(QStringLiteral("Cannot upload %1.").arg(brandObjectKey(kCountFileName)));
        return false;
    }
    return true;
}

void KSplashScreenWidget::on_pushButton_Add_clicked()
{
    const QString path = KModal::openFileName(this, QStringLiteral("Open Image File"), QString(),
                                              QStringLiteral("Image files (*.jpg;*.bmp;*.png)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    if (!KSplashImage::isImageFile(path)) {
        KModal::information(this, QStringLiteral("Error"), QStringLiteral("It's not image format."));
        return;
    }
    if (m_brand.isEmpty()) {
        KModal::information(this, QStringLiteral("Error"), QStringLiteral("No brand is chosen."));
        return;
    }
    QString error;
    const QImage image = KSplashImage::load(path, &error);
    if (image.isNull()) {
        KModal::information(this, QStringLiteral("Error"), error);
        return;
    }
    const QString jpegPath = QDir::tempPath() + QStringLiteral("/Splash.jpg");
    // Bitmaps and PNG files are converted as well, because the listing asks for "jpg" only.
    if (!image.save(jpegPath, "JPEG")) {
        KModal::information(this, QStringLiteral("Error"), QStringLiteral("Cannot write %1.").arg(QDir::toNativeSeparators(jpegPath)));
        return;
    }
    // Without a listing the next free name is unknown, and a guess could replace an image.
    const QString name = nextSplashName();
    if (name.isEmpty()) {
        showStorageFailure(QStringLiteral("Cannot list the images of %1.").arg(brandFolder()));
        return;
    }
    const QString key = brandObjectKey(name);
    {
        // The block ends this progress before refreshAndCount() creates its own; both use the one
        // handler of the storage object, and whichever ends last would otherwise clear it for the
        // other.
        KStorageProgress progress(this, QStringLiteral("Uploading %1 ...").arg(key));
        if (!KOssFunc::getOssFunc()->put_object_from_file(key.toStdString(), jpegPath.toStdString())) {
            showStorageFailure(QStringLiteral("Cannot upload %1.").arg(key));
            return;
        }
    }
    refreshAndCount();
}

void KSplashScreenWidget::on_pushButton_Del_clicked()
{
    QListWidgetItem *item = ui->listWidget->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    if (KModal::question(this, QStringLiteral("Confirm"), QStringLiteral("Do you want to remove it?")) != QMessageBox::Yes)
        return;
    if (!KOssFunc::getOssFunc()->delete_object(brandObjectKey(name).toStdString())) {
        showStorageFailure(QStringLiteral("Cannot delete %1.").arg(brandObjectKey(name)));
        return;
    }
    KModal::information(this, QStringLiteral("Notice"), QStringLiteral("Deleted successfully."));
    // A partly done renumbering may have changed some names, so the icons are reloaded to match
    // storage, but no new count is uploaded.
    if (!renumberSplashImages()) {
        UpdateFromOSS();
        return;
    }
    refreshAndCount();
}
