#pragma once

#include "KResult.h"

#include <QSize>
#include <QString>

// The pixel size of a JPEG file, read from its frame header without decoding
// the picture, for programs that link no image library.
namespace KJpegInfo {

// A failure, naming the file, when it is not a JPEG file with a frame header.
KResult readSize(const QString &path, QSize *size);
}
