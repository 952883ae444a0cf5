#pragma once

#include "KAwsCredentials.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// One S3 request as it is signed and sent. The path is already URI-encoded
// (each key encoded once, exactly as it goes on the wire); query names and
// values are raw text, encoded while signing.
struct KS3Request
{
    QByteArray method;
    QByteArray host;
    QByteArray encodedPath;
    QList<QPair<QString, QString>> query;
    // Headers to sign besides host, x-amz-date, x-amz-content-sha256 and x-amz-security-token.
    QList<QPair<QByteArray, QByteArray>> headers;
    // Hex SHA-256 of the body.
    QByteArray payloadHash;

    // The query as sent and as signed: encoded pairs sorted by name, then value.
    QByteArray encodedQuery() const;
    QByteArray headerValue(const QByteArray &name) const;
};

// AWS Signature Version 4 for S3 requests.
class KS3Signer
{
public:
    KS3Signer(const KAwsCredentials &credentials, const QString &region);

    // Adds x-amz-date, x-amz-content-sha256, x-amz-security-token (for temporary
    // credentials) and Authorization, replacing those of an earlier signing.
    void sign(KS3Request &request, const QDateTime &when) const;

    QByteArray canonicalRequest(const KS3Request &request) const;
    QByteArray stringToSign(const KS3Request &request, const QDateTime &when) const;

    // Percent-encodes every byte but A-Z a-z 0-9 - . _ ~ (and '/' when keepSlash).
    static QByteArray uriEncode(const QString &text, bool keepSlash);
    static QByteArray emptyPayloadHash();

private:
    QByteArray scope(const QDateTime &when) const;
    QByteArray signingKey(const QDateTime &when) const;

    KAwsCredentials m_credentials;
    QByteArray m_region;
};
