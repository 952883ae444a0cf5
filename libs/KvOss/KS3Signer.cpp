/*
 * Signs S3 requests with AWS Signature Version 4. The signer first puts the date, payload hash and
 * session token among the headers, then builds a canonical text of the request, hashes it into the
 * string to sign and signs that with a key derived from the secret, day and region. All steps must
 * use the same moment and the same header list, or the service computes another signature. The
 * payload hash must be set in the request before signing.
 */
#include "KS3Signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace {

const QByteArray kAlgorithm = QByteArrayLiteral("AWS4-HMAC-SHA256");

// Takes the key first, while Qt's hash() wants the message first. The result is raw bytes, as the
// key derivation needs; callers add toHex() where text is wanted.
QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// UTC in basic ISO form: 18 December 2026, 06:05:00 gives "20261218T060500Z".
QByteArray amzDate(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// Taken in UTC like amzDate, since a local day could differ from it around midnight.
QByteArray amzDay(const QDateTime &when)
{
    return when.toUTC().toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

// Compares case-sensitively, so the name must already be in lower case.
bool isSignerHeader(const QByteArray &name)
{
    return name == "x-amz-date" || name == "x-amz-content-sha256" || name == "x-amz-security-token"
           || name == "authorization";
}

// Lower-case names, values trimmed with inner runs of blanks folded, sorted by name;
// repeated names join their values with commas.
QList<QPair<QByteArray, QByteArray>> canonicalHeaders(const KS3Request &request)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append({QByteArrayLiteral("host"), request.host});
    for (const auto &header : request.headers)
        headers.append({header.first.toLower(), header.second.simplified()});
    // Stable, so repeated names keep the order they were added in: "X-A: 1" and "x-a: 2" merge to
    // "x-a" with "1,2".
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QPair<QByteArray, QByteArray>> merged;
    for (const auto &header : headers) {
        if (!merged.isEmpty() && merged.last().first == header.first)
            merged.last().second += ',' + header.second;
        else
            merged.append(header);
    }
    return merged;
}

// Expects the merged, sorted list, so that the names match the header lines of the canonical
// request.
QByteArray signedHeaderNames(const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QByteArrayList names;
    for (const auto &header : headers)
        names.append(header.first);
    return names.join(';');
}

}

QByteArray KS3Request::encodedQuery() const
{
    QList<QPair<QByteArray, QByteArray>> encoded;
    for (const auto &item : query)
        encoded.append({KS3Signer::uriEncode(item.first, false), KS3Signer::uriEncode(item.second, false)});
    // Sorted after encoding, as that can change the order: raw "a1" comes before "a:", but "a%3A"
    // comes before "a1".
    std::sort(encoded.begin(), encoded.end());
    QByteArrayList pairs;
    for (const auto &item : encoded)
        pairs.append(item.first + '=' + item.second);
    return pairs.join('&');
}

// Gives the first match in whatever case; a missing header and an empty one look the same.
QByteArray KS3Request::headerValue(const QByteArray &name) const
{
    for (const auto &header : headers) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    }
    return QByteArray();
}

KS3Signer::KS3Signer(const KAwsCredentials &credentials, const QString &region)
    : m_credentials(credentials)
    , m_region(region.toUtf8())
{
}

QByteArray KS3Signer::uriEncode(const QString &text, bool keepSlash)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray encoded;
    encoded.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        // Unsigned, so that bytes from 0x80 up give a valid index below: "é" is C3 A9 in UTF-8 and
        // becomes "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
                                || (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_'
                                || byte == '~';
        if (unreserved || (keepSlash && byte == '/')) {
            encoded.append(c);
        } else {
            encoded.append('%');
            encoded.append(hex[byte >> 4]);
            encoded.append(hex[byte & 0x0F]);
        }
    }
    return encoded;
}

QByteArray KS3Signer::emptyPayloadHash()
{
    return sha256Hex(QByteArray());
}

QByteArray KS3Signer::canonicalRequest(const KS3Request &request) const
{
    const auto headers = canonicalHeaders(request);
    QByteArray canonical = request.method + '\n' + request.encodedPath + '\n' + request.encodedQuery() + '\n';
    for (const auto &header : headers)
        canonical += header.first + ':' + header.second + '\n';
    // Each header line already ends in a newline, so this one makes the blank line that closes the
    // header block.
    canonical += '\n' + signedHeaderNames(headers) + '\n' + request.payloadHash;
    return canonical;
}

QByteArray KS3Signer::scope(const QDateTime &when) const
{
    return amzDay(when) + '/' + m_region + "/s3/aws4_request";
}

QByteArray KS3Signer::stringToSign(const KS3Request &request, const QDateTime &when) const
{
    return kAlgorithm + '\n' + amzDate(when) + '\n' + scope(when) + '\n' + sha256Hex(canonicalRequest(request));
}

// Each HMAC is the key of the next, so the result holds for one UTC day, one region and S3 alone.
QByteArray KS3Signer::signingKey(const QDateTime &when) const
{
    const QByteArray dateKey = hmac("AWS4" + m_credentials.secretAccessKey(), amzDay(when));
    const QByteArray regionKey = hmac(dateKey, m_region);
    const QByteArray serviceKey = hmac(regionKey, QByteArrayLiteral("s3"));
    return hmac(serviceKey, QByteArrayLiteral("aws4_request"));
}

void KS3Signer::sign(KS3Request &request, const QDateTime &when) const
{
    auto &headers = request.headers;
    // Without this, signing again would join the old and new dates with a comma in the canonical
    // headers.
    headers.erase(std::remove_if(headers.begin(), headers.end(),
                                 [](const auto &header) { return isSignerHeader(header.first.toLower()); }),
                  headers.end());
    headers.append({QByteArrayLiteral("x-amz-date"), amzDate(when)});
    headers.append({QByteArrayLiteral("x-amz-content-sha256"), request.payloadHash});
    if (!m_credentials.sessionToken().isEmpty())
        headers.append({QByteArrayLiteral("x-amz-security-token"), m_credentials.sessionToken().toUtf8()});

    // Computed once the x-amz headers are in place, so that they are signed, and before
    // authorization is added, which must not be.
    const QByteArray signature = hmac(signingKey(when), stringToSign(request, when)).toHex();
    const QByteArray authorization = kAlgorithm + " Credential=" + m_credentials.accessKeyId().toUtf8() + '/'
                                     + scope(when) + ", SignedHeaders=" + signedHeaderNames(canonicalHeaders(request))
                                     + ", Signature=" + signature;
    headers.append({QByteArrayLiteral("authorization"), authorization});
}
