/*
 * Finds a JPEG's pixel size by walking its marker segments from the start of the file, jumping
 * over each one's data by its stored length until a frame header turns up. A break out of the walk
 * ends in the failure at the bottom, and *size is written only on success.
 */
#include "KJpegInfo.h"

#include <QDir>
#include <QFile>

namespace {

// Start-of-frame markers: 0xC0 to 0xCF but the tables (C4), the reserved
// extension (C8) and the arithmetic-coding conditioning (CC).
bool isFrameHeader(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM and the restart markers.
bool standsAlone(quint8 marker)
{
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

}

namespace KJpegInfo {

KResult readSize(const QString &path, QSize *size)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KResult::failure(QStringLiteral("cannot read %1: %2").arg(shown, file.errorString()));
    auto byte = [&file](quint8 *value) { return file.getChar(reinterpret_cast<char *>(value)); };
    quint8 first = 0;
    quint8 second = 0;
    if (!byte(&first) || !byte(&second) || first != 0xFF || second != 0xD8)
        return KResult::failure(QStringLiteral("%1 is not a JPEG file").arg(shown));
    for (;;) {
        quint8 marker = 0;
        if (!byte(&marker) || marker != 0xFF)
            break;
        // A marker may be preceded by several 0xFF fill bytes. If the file ends among them, the
        // read of the length comes back short and stops the walk.
        while (marker == 0xFF) {
            if (!byte(&marker))
                break;
        }
        if (standsAlone(marker))
            continue;
        if (marker == 0xD9 || marker == 0xDA)
            break; // the picture's data or its end, and still no frame header
        const QByteArray lengthBytes = file.read(2);
        if (lengthBytes.size() != 2)
            break;
        // Big-endian, and the length counts its own two bytes, so a value below 2 cannot be right.
        // The casts keep bytes from 0x80 up from turning negative.
        const int length = (quint8(lengthBytes[0]) << 8) | quint8(lengthBytes[1]);
        if (length < 2)
            break;
        if (isFrameHeader(marker)) {
            const QByteArray header = file.read(5);
            if (header.size() != 5)
                break;
            // After the precision byte come height, then width: 08 04 38 07 80 means 1080 high and
            // 1920 wide.
            const int height = (quint8(header[1]) << 8) | quint8(header[2]);
            const int width = (quint8(header[3]) << 8) | quint8(header[4]);
            if (width == 0 || height == 0)
                break;
            *size = QSize(width, height);
            return KResult::success();
        }
        // The two length bytes are already read, so a length of 17 skips 15 more. A jump past the
        // end makes the next marker read fail.
        if (!file.seek(file.pos() + length - 2))
            break;
    }
    return KResult::failure(QStringLiteral("%1 is not a whole JPEG file: no frame header gives its size").arg(shown));
}

}
