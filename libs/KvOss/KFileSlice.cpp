/*
 * Hashes data through OpenSSL and presents a range of a file as a device of its own. KFileSlice
 * translates positions in the window into positions in the file; hashHex reads through such a
 * slice and passes every piece to its digest, then to the optional second hash and content check.
 * Failures show as an empty digest.
 */
#include "KFileSlice.h"

#include <openssl/evp.h>

#include <memory>

KSha256::KSha256()
    : m_context(EVP_MD_CTX_new())
{
    // A failure is remembered in m_failed, so callers can add data without checking and learn of
    // it from resultHex().
    m_failed = !m_context || !EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
}

KSha256::~KSha256()
{
    EVP_MD_CTX_free(m_context);
}

void KSha256::addData(const char *data, qint64 size)
{
    m_failed = m_failed || !EVP_DigestUpdate(m_context, data, size_t(size));
}

// Finishes the computation in the context, so it is to be called once, after the last addData().
QByteArray KSha256::resultHex()
{
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (m_failed || !EVP_DigestFinal_ex(m_context, value, &size))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(value), int(size)).toHex();
}

KFileSlice::KFileSlice(const QString &path, qint64 offset, qint64 length)
    : m_file(path)
    , m_offset(offset)
    , m_length(length)
{
}

bool KFileSlice::open(OpenMode mode)
{
    // ReadWrite contains the WriteOnly bit, so this test refuses it too.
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
    // For offset 100 and length 50, position 20 moves the file to 120. Position 50, the end, is
    // allowed; 51 is not.
    if (position < 0 || position > m_length || !m_file.seek(m_offset + position))
        return false;
    return QIODevice::seek(position);
}

qint64 KFileSlice::readData(char *data, qint64 maxSize)
{
    // Reads stop at the window's end although the file goes on: at position 40 of 50, a request
    // for 64 bytes gets 10.
    const qint64 wanted = qMin(maxSize, m_length - pos());
    if (wanted <= 0)
        return 0;
    return m_file.read(data, wanted);
}

QByteArray KFileSlice::sha256Hex(const QString &path, qint64 offset, qint64 length, KSha256 *alsoInto,
                                 KOssContentCheck *check)
{
    return hashHex(path, offset, length, QCryptographicHash::Sha256, alsoInto, check);
}

QByteArray KFileSlice::md5Hex(const QString &path, qint64 offset, qint64 length)
{
    return hashHex(path, offset, length, QCryptographicHash::Md5);
}

QByteArray KFileSlice::hashHex(const QString &path, qint64 offset, qint64 length, QCryptographicHash::Algorithm algorithm,
                               KSha256 *alsoInto, KOssContentCheck *check)
{
    KFileSlice slice(path, offset, length);
    if (!slice.open(QIODevice::ReadOnly))
        return QByteArray();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    const EVP_MD *digest = algorithm == QCryptographicHash::Md5 ? EVP_md5() : EVP_sha256();
    if (!context || !EVP_DigestInit_ex(context.get(), digest, nullptr))
        return QByteArray();
    constexpr qint64 chunk = 1 << 20;
    QByteArray buffer;
    qint64 remaining = length;
    while (remaining > 0) {
        // The check keeps each piece it is given: the next one goes into a buffer it is done with.
        if (check)
            buffer = check->emptyBuffer(chunk);
        else if (buffer.isEmpty())
            buffer = QByteArray(int(chunk), Qt::Uninitialized);
        const qint64 read = slice.read(buffer.data(), qMin(chunk, remaining));
        // Reading 0 bytes means that the file ended before the window did. That is a failure, so a
        // digest always covers exactly length bytes.
        if (read <= 0 || !EVP_DigestUpdate(context.get(), buffer.constData(), size_t(read)))
            return QByteArray();
        if (alsoInto)
            alsoInto->addData(buffer.constData(), read);
        if (check && !check->addBuffer(buffer, read))
            return QByteArray();
        remaining -= read;
    }
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!EVP_DigestFinal_ex(context.get(), value, &size))
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(value), int(size)).toHex();
}
