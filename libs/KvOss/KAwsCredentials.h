#pragma once

#include "KResult.h"

#include <QString>

// The key pair that signs S3 requests, found the way the AWS tools find it:
// AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY / AWS_SESSION_TOKEN first, then
// a profile of the shared credentials file (AWS_SHARED_CREDENTIALS_FILE or
// ~/.aws/credentials; profile AWS_PROFILE or "default").
// The secret never leaves this object except into a signature.
class KAwsCredentials
{
public:
    KAwsCredentials() = default;
    KAwsCredentials(const QString &accessKeyId, const QString &secretAccessKey, const QString &sessionToken = QString());

    // profile: the settings' profile, used when AWS_PROFILE is not set.
    // A failure says why (without any secret) and leaves credentials invalid.
    static KResult resolve(const QString &profile, KAwsCredentials *credentials);
    // Reads one profile of an INI-style credentials file.
    static KResult fromFile(const QString &path, const QString &profile, KAwsCredentials *credentials);

    bool isValid() const { return !m_accessKeyId.isEmpty() && !m_secretAccessKey.isEmpty(); }
    QString accessKeyId() const { return m_accessKeyId; }
    QString sessionToken() const { return m_sessionToken; }
    QByteArray secretAccessKey() const { return m_secretAccessKey.toUtf8(); }
    // Where the pair came from, for messages: "environment" or "profile <name> of <file>".
    QString origin() const { return m_origin; }

private:
    QString m_accessKeyId;
    QString m_secretAccessKey;
    QString m_sessionToken;
    QString m_origin;
};
