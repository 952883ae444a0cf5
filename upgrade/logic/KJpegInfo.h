#pragma once

#include <QSize>
#include <QString>

// The pixel size of a JPEG file, read from its frame header without decoding
// the picture, for programs that link no image library.
namespace KJpegInfo {

// False, with the reason, when the file is not a JPEG file with a frame header.
bool readSize(const QString &path, QSize *size, QString *error);
}
