/*
 * Hashes the bytes once, on construction, and checks a password by comparing hex texts.
 */
#include "MD5.h"

#include <QCryptographicHash>

MD5::MD5(const std::string &bytes)
{
    // fromRawData borrows the bytes without copying; they outlive this call.
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())), QCryptographicHash::Md5);
    m_hexDigest = digest.toHex().toStdString();
}

std::string MD5::md5() const
{
    return m_hexDigest;
}

bool md5Matches(const QString &password, const QString &hexDigest)
{
    const QString digest = QString::fromStdString(MD5(password.toStdString()).md5());
    // Trimming lets a digest that ends in a newline still match.
    return !hexDigest.trimmed().isEmpty() && digest.compare(hexDigest.trimmed(), Qt::CaseInsensitive) == 0;
}
