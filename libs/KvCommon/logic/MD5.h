#pragma once

#include <QString>

#include <string>

// MD5 digest of a byte string, as 32 lower-case hex digits.
class MD5
{
public:
    explicit MD5(const std::string &bytes);
    std::string md5() const;

private:
    std::string m_hexDigest;
};

// Whether the MD5 digest of the password's UTF-8 bytes is hexDigest (any letter
// case); never for an empty digest. Both programs check the unlock password so.
bool md5Matches(const QString &password, const QString &hexDigest);
