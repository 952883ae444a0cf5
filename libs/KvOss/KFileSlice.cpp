#include "KFileSlice.h"

KFileSlice::KFileSlice(const QString &path, qint64 offset, qint64 length)
    : m_file(path)
    , m_offset(offset)
    , m_length(length)
{
}

bool KFileSlice::open(OpenMode mode)
{
    if ((mode & WriteOnly) || !m_file.open(QIODevice::ReadOnly) || !m_file.seek(m_offset))
        return false;
    return QIODevice::open(ReadOnly | Unbuffered);
}

void KFileSlice::close()
{
    m_file.close();
    QIODevice::close();
}

bool KFileSlice::seek(qint64 position)
{
    if (position < 0 || position > m_length || !m_file.seek(m_offset + position))
        return false;
    return QIODevice::seek(position);
}

qint64 KFileSlice::readData(char *data, qint64 maxSize)
{
    const qint64 wanted = qMin(maxSize, m_length - pos());
    if (wanted <= 0)
        return 0;
    return m_file.read(data, wanted);
}

QByteArray KFileSlice::sha256Hex(const QString &path, qint64 offset, qint64 length, QCryptographicHash *alsoInto)
{
    return hashHex(path, offset, length, QCryptographicHash::Sha256, alsoInto);
}

QByteArray KFileSlice::md5Hex(const QString &path, qint64 offset, qint64 length)
{
    return hashHex(path, offset, length, QCryptographicHash::Md5);
}

QByteArray KFileSlice::hashHex(const QString &path, qint64 offset, qint64 length, QCryptographicHash::Algorithm algorithm,
                               QCryptographicHash *alsoInto)
{
    KFileSlice slice(path, offset, length);
    if (!slice.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(algorithm);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 remaining = length;
    while (remaining > 0) {
        const qint64 read = slice.read(buffer.data(), qMin<qint64>(buffer.size(), remaining));
        if (read <= 0)
            return QByteArray();
        hash.addData(buffer.constData(), static_cast<int>(read));
        if (alsoInto)
            alsoInto->addData(buffer.constData(), static_cast<int>(read));
        remaining -= read;
    }
    return hash.result().toHex();
}
