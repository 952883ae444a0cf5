#pragma once

#include "KBrandFolder.h"
#include "KResult.h"
#include "KTransferProgress.h"

#include <QCoreApplication>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class KOssFunc;

// A brand's splash images in storage, Splash.jpg, Splash1.jpg, ... (see
// KSplashNaming), and their count file "Splash.ini". The brand is fixed at
// construction. Changes that could meet another program's changes are written
// conditionally: a new image takes a name only while it is free, a gap is
// closed only into a free name, and the count is written over exactly the
// count file that was read, and always from what is stored at that moment.
class KSplashStore
{
    Q_DECLARE_TR_FUNCTIONS(KSplashStore)

public:
    KSplashStore(KOssFunc *storage, const QString &brand);

    // The most a splash image measures: the window scales larger pictures
    // down, kvupgrade refuses them.
    static QSize maximumImageSize() { return QSize(800, 640); }

    // Splash images are 800 x 640 pictures, far below this: a larger file is
    // no picture the selection application shows, and is refused at add.
    static constexpr qint64 kMaximumImageBytes = 16 * 1024 * 1024;

    const KBrandFolder &folder() const { return m_folder; }
    void setProgress(const KTransferCallback &progress) { m_progress = progress; }

    // The stored images' names, in the storage's listing order.
    KResult list(QStringList &names);
    KResult download(const QString &name, const QString &filePath);
    // Stores the JPEG file under the first free name; when another program
    // takes that name first, under the next one. A file above
    // kMaximumImageBytes is refused, naming the limit.
    KResult add(const QString &jpegPath, QString *storedName);
    KResult remove(const QString &name);
    // Moves images into the gaps of the sequence (KSplashNaming::gapClosingRenames).
    KResult closeGaps();
    // Writes the number of images stored now into the count file as
    // "Splash/TotalQuantity", keeping its other keys; the copy that is written
    // is left in workFolder under the count file's name.
    KResult updateCount(const QString &workFolder, int *count);

    // An addition as KvUpgrade and kvupgrade make it: the JPEG file under the
    // first free name, then the count. The count is written only after the image was stored.
    struct Addition
    {
        KResult added;
        KResult counted;
        QString name;
        int count = 0;
    };
    Addition addAndCount(const QString &jpegPath, const QString &workFolder);

    // A removal: the image, then the gaps closed and the count written. The
    // count is written also after a gap closing that stopped part-way, as it
    // tells what is stored. renumbering is called once the image is gone.
    struct Removal
    {
        KResult removed;
        KResult renumbered;
        KResult counted;
        int count = 0;
    };
    Removal removeAndRenumber(const QString &name, const QString &workFolder,
                              const std::function<void()> &renumbering = std::function<void()>());

private:
    KResult storageFailure(const QString &step, const QString &object, const KResult &failure);
    // Moves one image to a free name; false with conflict set when the name was taken.
    KResult move(const QString &from, const QString &to, bool *conflict);

    KOssFunc *m_storage;
    KBrandFolder m_folder;
    KTransferCallback m_progress;
};
