#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Preparing a picture for the splash screen: at most
// KSplashStore::maximumImageSize(), stored as JPEG.
namespace KSplashImage {

// Whether the file's MIME type, from its name and content, is an image type.
bool isImageFile(const QString &path);

// The size a picture of size original is stored at: scaled down to fit into
// KSplashStore::maximumImageSize() with its aspect ratio kept; pictures that fit keep their size.
QSize storedSize(const QSize &original);

// Reads the picture at path already scaled to storedSize(). Memory stays
// bounded: JPEG files are decoded at a reduced size, and other pictures whose
// full size would need more than a few hundred megabytes are refused.
// A null image and error when the file cannot be read as a picture.
QImage load(const QString &path, QString *error);
}
