/*
 * Tells whether a file is an image and reads it scaled to fit the store's maximum. load asks for
 * the pixel size first, refuses a picture that would need too much memory, and decodes only after
 * that. The message in error is written just where load returns a null image.
 */
#include "KSplashImage.h"

#include "KSplashStore.h"

#include <QDebug>
#include <QDir>
#include <QImageReader>
#include <QMimeDatabase>

namespace {
// 64 megapixels, 256 MB at four bytes a pixel.
constexpr qint64 kMaximumDecodedPixels = 64LL * 1024 * 1024;
// libjpeg decodes at down to an eighth of each side.
constexpr qint64 kJpegReduction = 8;
}

namespace KSplashImage {

bool isImageFile(const QString &path)
{
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    qDebug() << "splash image type" << type;
    return type.startsWith(QLatin1String("image/"));
}

QSize storedSize(const QSize &original)
{
    const QSize maximum = KSplashStore::maximumImageSize();
    // Without this test scaled() would enlarge a small picture. With a maximum of, say, 1000 x
    // 1000, a picture of 4000 x 2000 becomes 1000 x 500.
    if (original.width() <= maximum.width() && original.height() <= maximum.height())
        return original;
    return original.scaled(maximum, Qt::KeepAspectRatio);
}

QImage load(const QString &path, QString *error)
{
    const QString shown = QDir::toNativeSeparators(path);
    QImageReader reader(path);
    const QSize original = reader.size();
    if (!reader.canRead() || !original.isValid()) {
        *error = QCoreApplication::translate("KSplashImage", "%1 cannot be read as a picture: %2").arg(shown, reader.errorString());
        return QImage();
    }
    // Widened before multiplying: 50000 x 50000 is 2.5 billion, more than an int holds. A JPEG of
    // 40000 x 30000 counts as 1.2 billion / 64 = 18.75 million pixels and passes; a PNG of that
    // size is refused.
    qint64 decodedPixels = qint64(original.width()) * original.height();
    if (reader.format() == "jpeg")
        decodedPixels /= kJpegReduction * kJpegReduction;
    if (decodedPixels > kMaximumDecodedPixels) {
        *error = QCoreApplication::translate("KSplashImage", "%1 is too large (%2 x %3 pixels).").arg(shown).arg(original.width()).arg(original.height());
        return QImage();
    }
    const QSize target = storedSize(original);
    if (target != original) {
        // A low quality asks for fast scaling and lets libjpeg decode at a reduced size.
        reader.setQuality(0);
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull())
        *error = QCoreApplication::translate("KSplashImage", "%1 cannot be read as a picture: %2").arg(shown, reader.errorString());
    return image;
}

}
