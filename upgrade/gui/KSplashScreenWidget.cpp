/*
 * Lists a brand's splash images as icons and carries out adding and deleting. Every listing or
 * change builds its own KSplashStore from m_storage and m_brand, so both must be set before.
 * UpdateFromOSS downloads the images into a temporary folder per brand and makes the icons from
 * those files. Adding loads and scales the picture, writes it as a temporary JPEG and hands that
 * to the store; deleting leaves the renumbering and the count to the store. After a change the
 * list is read from storage again instead of being patched.
 */
#include "KSplashScreenWidget.h"
#include "ui_KSplashScreenWidget.h"

#include "KModal.h"
#include "KProgress.h"
#include "KSplashImage.h"
#include "KSplashStore.h"
#include "KUpgradeSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QListWidgetItem>

namespace {

// Shows the transfers of store in progress while it exists.
class StoreProgress
{
public:
    // Keeps references to both arguments, so it must be declared after them and end before them.
    StoreProgress(KSplashStore &store, KProgress &progress)
        : m_store(store)
    {
        m_store.setProgress([&progress](const QString &, qint64 done, qint64 total) {
            progress.setMaximum(total);
            return progress.step(done);
        });
    }
    // Detaches the callback, which refers to the progress: in on_pushButton_Add_clicked the store
    // lives longer than the progress does.
    ~StoreProgress() { m_store.setProgress(KTransferCallback()); }
    // Not copyable, because the end of a copy would detach the callback while the first object
    // still needs it.
    StoreProgress(const StoreProgress &) = delete;
    StoreProgress &operator=(const StoreProgress &) = delete;

private:
    KSplashStore &m_store;
};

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
    // The generated Ui class is no QObject, so no parent deletes it; the child widgets it points
    // to belong to this widget.
    delete ui;
}

void KSplashScreenWidget::updateBrand(QString brand)
{
    m_brand = brand;
    UpdateFromOSS();
}

QString KSplashScreenWidget::localSplashFolder()
{
    // An empty result tells UpdateFromOSS that there is no place for downloads; it then lists the
    // names without icons. The brand in the path keeps images of the same name from two brands
    // apart.
    if (QDir::tempPath().isEmpty())
        return QString();
    const QString folder = QDir::tempPath() + QStringLiteral("/SplashScreen/") + m_brand;
    QDir().mkpath(folder);
    return folder;
}

void KSplashScreenWidget::showFailure(const QString &what, const KResult &result)
{
    KModal::information(this, tr("Error"), tr("%1\n%2: %3").arg(what, result.object, result.reason));
}

// Lists the names, downloads each one, then rebuilds the list widget. A failed download does not
// stop the others: its name and reason are collected for one common box. The inner block ends the
// progress before any box opens.
int KSplashScreenWidget::UpdateFromOSS()
{
    const QString cache = localSplashFolder();
    KSplashStore store(m_storage, m_brand);
    QStringList names;
    KResult listed;
    QStringList notDownloaded;
    {
        KProgress progress(this, tr("Downloading the images of %1 ...").arg(store.folder().name()), 1);
        listed = store.list(names);
        // The progress starts with a maximum of 1, as the number of images is known only after the
        // listing.
        progress.setMaximum(names.size());
        for (int i = 0; i < names.size() && !cache.isEmpty(); ++i) {
            const KResult downloaded = store.download(names.at(i), cache + QLatin1Char('/') + names.at(i));
            if (!downloaded)
                notDownloaded.append(QStringLiteral("%1: %2").arg(names.at(i), downloaded.reason));
            progress.step(i + 1);
        }
    }
    if (!listed)
        showFailure(tr("Cannot list the images of %1.").arg(store.folder().name()), listed);
    if (!notDownloaded.isEmpty())
        KModal::information(this, tr("Error"),
                            tr("Some images could not be downloaded:\n%1").arg(notDownloaded.join(QLatin1Char('\n'))));

    ui->listWidget->setIconSize(QSize(256, 256));
    ui->listWidget->setViewMode(QListView::IconMode);
    ui->listWidget->clear();
    // The items follow the names from storage, not the files in the folder, so a leftover file of
    // a deleted image is not shown. The item's text must stay the bare name:
    // on_pushButton_Del_clicked passes it to the store.
    for (const QString &name : qAsConst(names))
        ui->listWidget->addItem(new QListWidgetItem(cache.isEmpty() ? QIcon() : QIcon(cache + QLatin1Char('/') + name), name));
    return listed ? names.size() : -1;
}

void KSplashScreenWidget::on_pushButton_Add_clicked()
{
    const QString path = KModal::openFileName(this, tr("Open Image File"), QString(),
                                              tr("Image files (*.jpg;*.bmp;*.png)"));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    if (!KSplashImage::isImageFile(path)) {
        KModal::information(this, tr("Error"), tr("It's not image format."));
        return;
    }
    if (m_brand.isEmpty()) {
        KModal::information(this, tr("Error"), tr("No brand is chosen."));
        return;
    }
    // Checked before any work, since the scaled picture is written to the temporary folder before
    // its upload.
    const QString tempProblem = KUpgradeSettings::tempFolderProblem();
    if (!tempProblem.isEmpty()) {
        KModal::information(this, tr("Error"), tr("Images cannot be prepared: %1.").arg(tempProblem));
        return;
    }
    KSplashStore store(m_storage, m_brand);
    KSplashStore::Addition addition;
    {
        KProgress progress(this, tr("Adding %1 to %2 ...").arg(QFileInfo(path).fileName(), store.folder().name()), 1);
        QString error;
        const QImage image = KSplashImage::load(path, &error);
        if (image.isNull()) {
            // The progress is still in scope here, so it is ended by hand before the box opens.
            progress.finish();
            KModal::information(this, tr("Error"), error);
            return;
        }
        // A fixed name, overwritten by each addition.
        const QString jpegPath = QDir::tempPath() + QStringLiteral("/Splash.jpg");
        if (!image.save(jpegPath, "JPEG")) {
            progress.finish();
            KModal::information(this, tr("Error"), tr("Cannot write %1.").arg(QDir::toNativeSeparators(jpegPath)));
            return;
        }
        // Declared after progress and therefore destroyed first, which removes the callback before
        // the progress it refers to is gone.
        const StoreProgress transfers(store, progress);
        addition = store.addAndCount(jpegPath, QDir::tempPath());
    }
    // The steps are checked in their order, so that one box names the first that failed. The list
    // is read again in either case.
    if (!addition.added)
        showFailure(tr("Cannot upload the image."), addition.added);
    else if (!addition.counted)
        showFailure(tr("Cannot upload the count of images."), addition.counted);
    UpdateFromOSS();
}

void KSplashScreenWidget::on_pushButton_Del_clicked()
{
    QListWidgetItem *item = ui->listWidget->currentItem();
    if (!item)
        return;
    // Copied now, because UpdateFromOSS clears the list and deletes the item.
    const QString name = item->text();
    if (KModal::question(this, tr("Confirm"), tr("Do you want to remove it?")) != QMessageBox::Yes)
        return;
    KSplashStore store(m_storage, m_brand);
    // The gap is closed and the count written before success is reported, so
    // that a program ended at that message leaves the folder consistent.
    KSplashStore::Removal removal;
    {
        KProgress progress(this, tr("Deleting %1 ...").arg(store.folder().key(name)), 1);
        removal = store.removeAndRenumber(name, QDir::tempPath(), [&] {
            progress.setLabel(tr("Renumbering the images of %1 ...").arg(store.folder().name()));
        });
    }
    if (!removal.removed) {
        showFailure(tr("Cannot delete %1.").arg(store.folder().key(name)), removal.removed);
        return;
    }
    // From here on the image itself is gone, so the list is read again even when a later step
    // failed.
    if (!removal.renumbered)
        showFailure(tr("%1 was deleted, but the gap in the numbering could not be closed.").arg(name), removal.renumbered);
    else if (!removal.counted)
        showFailure(tr("%1 was deleted, but the count of images could not be uploaded.").arg(name), removal.counted);
    else
        KModal::information(this, tr("Notice"), tr("Deleted successfully."));
    UpdateFromOSS();
}
