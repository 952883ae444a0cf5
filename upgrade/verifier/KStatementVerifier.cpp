/*
 * Reads, builds and checks signed JSON release statements, and decides whether a downloaded
 * package may be installed. To write one, fill in the fields, call buildPayload, sign the bytes
 * from signedMessage, append the signatures and call toBytes. On the reading side checkForInstall
 * calls verify, which calls parse and then tests each signature with OpenSSL. Both sides share
 * m_payload: signatures cover those stored bytes, not the fields, so the bytes must stay exactly
 * as they were signed.
 */
#include "KStatementVerifier.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>

#include <memory>

namespace {

// Raw Ed25519 lengths, checked in parse and again in verifySignature, which can be called without
// parse.
constexpr int kPublicKeyBytes = 32;
constexpr int kSignatureBytes = 64;

// A missing key and a value that is not a string both give an empty string, so parse treats a
// wrong type like an absent field.
QString text(const QJsonObject &object, const char *name)
{
    return object.value(QLatin1String(name)).toString();
}

// A whole non-negative number, as JSON carries it.
bool wholeNumber(const QJsonValue &value, qint64 *number)
{
    // A number written as a JSON string, such as "12", is refused, and so is a missing key.
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    // The range is tested before the cast, because converting a double that does not fit in qint64
    // is undefined. The round trip then catches fractions: 1.5 becomes 1, and 1.0 differs from
    // 1.5. The limit is 2^53, up to which a double holds every whole number exactly.
    if (d < 0 || d > 9007199254740992.0 || d != double(qint64(d)))
        return false;
    *number = qint64(d);
    return true;
}

bool isSha256Hex(const QString &value)
{
    if (value.size() != 64)
        return false;
    for (const QChar c : value) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

}

void KReleaseStatement::buildPayload()
{
    // QJsonObject keeps its keys sorted, so the order of this list does not affect the bytes that
    // get signed.
    QJsonObject payload{
        {QStringLiteral("brand"), brand},
        {QStringLiteral("version"), version},
        {QStringLiteral("state"), state},
        {QStringLiteral("packageUrl"), packageUrl},
        {QStringLiteral("sha256"), sha256},
        {QStringLiteral("size"), double(size)},
        {QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("operator"), operatorName},
        {QStringLiteral("sequence"), double(sequence)},
    };
    // Left out when empty rather than written as an empty string; parse reads an absent key back
    // as empty, so the field survives a round trip.
    if (!restores.isEmpty())
        payload.insert(QStringLiteral("restores"), restores);
    if (!withdraws.isEmpty())
        payload.insert(QStringLiteral("withdraws"), withdraws);
    m_payload = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    signatures.clear();
}

QByteArray KReleaseStatement::signedMessage() const
{
    // Uses the stored payload, so a field changed after buildPayload is not covered until
    // buildPayload runs again. With the tag in front, a signature made for one format does not
    // verify under another.
    return formatTag() + '\n' + m_payload;
}

QByteArray KReleaseStatement::toBytes() const
{
    QJsonArray signed_;
    for (const Signature &signature : signatures)
        signed_.append(QJsonObject{{QStringLiteral("publicKey"), QString::fromLatin1(signature.publicKey.toBase64())},
                                   {QStringLiteral("signature"), QString::fromLatin1(signature.signature.toBase64())}});
    // The payload goes in as a string value. JSON escaping is undone on reading, so the signed
    // bytes come back unchanged, and the envelope around them can be indented freely.
    const QJsonObject envelope{{QStringLiteral("format"), QString::fromLatin1(formatTag())},
                               {QStringLiteral("payload"), QString::fromUtf8(m_payload)},
                               {QStringLiteral("signatures"), signed_}};
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

// Both pointers must be valid. The statement is reset first, and after a failure it may be partly
// filled, so use it only when this returns true. The problem text is a predicate that callers put
// after "the statement", and it is left untouched on success.
bool KReleaseStatement::parse(const QByteArray &bytes, KReleaseStatement *statement, QString *problem)
{
    *statement = KReleaseStatement();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        *problem = QStringLiteral("is not a JSON object");
        return false;
    }
    const QJsonObject envelope = document.object();
    const QString format = text(envelope, "format");
    if (format != QLatin1String(formatTag())) {
        *problem = format.isEmpty() ? QStringLiteral("names no format")
                                    : QStringLiteral("has the format \"%1\", not %2").arg(format, QLatin1String(formatTag()));
        return false;
    }
    const QJsonValue payloadValue = envelope.value(QLatin1String("payload"));
    if (!payloadValue.isString()) {
        *problem = QStringLiteral("holds no payload");
        return false;
    }
    // Keeps the bytes as they arrived. Serialising the parsed object again could change spacing,
    // key order or number forms, and the signatures would no longer match.
    statement->m_payload = payloadValue.toString().toUtf8();
    const QJsonDocument payloadDocument = QJsonDocument::fromJson(statement->m_payload, &error);
    if (error.error != QJsonParseError::NoError || !payloadDocument.isObject()) {
        *problem = QStringLiteral("holds a payload that is not a JSON object");
        return false;
    }
    const QJsonObject payload = payloadDocument.object();
    statement->brand = text(payload, "brand");
    statement->version = text(payload, "version");
    statement->state = text(payload, "state");
    statement->packageUrl = text(payload, "packageUrl");
    statement->sha256 = text(payload, "sha256");
    statement->time = QDateTime::fromString(text(payload, "time"), Qt::ISODateWithMs);
    statement->operatorName = text(payload, "operator");
    statement->restores = text(payload, "restores");
    statement->withdraws = text(payload, "withdraws");
    // Zero is accepted for both numbers. If size fails, sequence is not read, which does no harm
    // because the check below then rejects the statement.
    const bool numbers = wholeNumber(payload.value(QLatin1String("size")), &statement->size)
                         && wholeNumber(payload.value(QLatin1String("sequence")), &statement->sequence);
    if (statement->brand.isEmpty() || statement->version.isEmpty() || statement->packageUrl.isEmpty() || !numbers
        || !statement->time.isValid()) {
        *problem = QStringLiteral("lacks brand, version, package address, size, sequence or time");
        return false;
    }
    if (statement->state != QLatin1String("testing") && statement->state != QLatin1String("released")) {
        *problem = QStringLiteral("has the state \"%1\", neither testing nor released").arg(statement->state);
        return false;
    }
    if (!isSha256Hex(statement->sha256)) {
        *problem = QStringLiteral("holds no SHA-256 (64 lower-case hex digits)");
        return false;
    }
    const QJsonValue signatures = envelope.value(QLatin1String("signatures"));
    // A missing list counts as no signatures, which verify reports as Unsigned; any other value
    // that is not an array, null included, is an error.
    if (!signatures.isArray() && !signatures.isUndefined()) {
        *problem = QStringLiteral("holds signatures that are not a list");
        return false;
    }
    for (const QJsonValue &value : signatures.toArray()) {
        // An entry that is not an object becomes an empty one, so its key and signature are empty
        // and fail the length check. One such entry rejects the whole statement.
        const QJsonObject object = value.toObject();
        const Signature signature{QByteArray::fromBase64(text(object, "publicKey").toLatin1()),
                                  QByteArray::fromBase64(text(object, "signature").toLatin1())};
        if (signature.publicKey.size() != kPublicKeyBytes || signature.signature.size() != kSignatureBytes) {
            *problem = QStringLiteral("holds a signature that is not an Ed25519 key and signature in base64");
            return false;
        }
        statement->signatures.append(signature);
    }
    return true;
}

bool KStatementVerifier::verifySignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != kPublicKeyBytes || signature.size() != kSignatureBytes)
        return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
                                    size_t(publicKey.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing. For the same reason the
    // message is passed whole to EVP_DigestVerify, not in pieces.
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because OpenSSL returns 0 for a mismatch and may return a negative value for
    // other errors, which would count as true in a plain test.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()), size_t(signature.size()),
                            reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
           == 1;
}

QByteArray KStatementVerifier::keyFromText(const QString &text)
{
    // Trims only the ends of the whole text; a space after the prefix stays and makes the strict
    // decoding below fail.
    QString value = text.trimmed();
    if (value.startsWith(QLatin1String("ed25519:"), Qt::CaseInsensitive))
        value = value.mid(8);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != kPublicKeyBytes)
        return QByteArray();
    return decoded.decoded;
}

QString KStatementVerifier::keyToText(const QByteArray &publicKey)
{
    return QString::fromLatin1(publicKey.toBase64());
}

QString KStatementVerifier::keyId(const QByteArray &publicKey)
{
    // Sixteen hex digits are the first 8 bytes of the hash. Trust is decided on the full key in
    // verify, never on this short form.
    return QString::fromLatin1(QCryptographicHash::hash(publicKey, QCryptographicHash::Sha256).toHex().left(16));
}

KStatementVerifier::Result KStatementVerifier::verify(const QByteArray &statementBytes) const
{
    Result result;
    // The trust is still Malformed here, its default, so an early return needs to set nothing
    // more.
    if (!KReleaseStatement::parse(statementBytes, &result.statement, &result.problem))
        return result;
    const QByteArray message = result.statement.signedMessage();
    bool trustedValid = false;
    QStringList untrusted;
    for (const KReleaseStatement::Signature &signature : qAsConst(result.statement.signatures)) {
        // Any signature that fails ends the check, whether its key is trusted or not, and even if
        // a trusted one has already verified.
        if (!verifySignature(signature.publicKey, message, signature.signature)) {
            result.trust = Trust::BadSignature;
            result.problem = QStringLiteral("the signature of key %1 does not match the statement's bytes")
                                 .arg(keyId(signature.publicKey));
            return result;
        }
        if (m_trusted.contains(signature.publicKey))
            trustedValid = true;
        else
            untrusted << keyId(signature.publicKey);
    }
    // One valid trusted signature is enough: with a trusted and an unknown key that both verify,
    // the result is Signed and the unknown key goes unmentioned. With no trusted keys set, a
    // validly signed statement ends as Untrusted.
    if (trustedValid) {
        result.trust = Trust::Signed;
    } else if (result.statement.signatures.isEmpty()) {
        result.trust = Trust::Unsigned;
        result.problem = QStringLiteral("is not signed");
    } else {
        result.trust = Trust::Untrusted;
        result.problem = QStringLiteral("is signed only by keys that are not trusted (%1)").arg(untrusted.join(QStringLiteral(", ")));
    }
    return result;
}

QString KStatementVerifier::checkForInstall(const QByteArray &statementBytes, const QString &brand, const QString &version,
                                            const QByteArray &packageSha256Hex, qint64 packageSize, qint64 newestSeenSequence,
                                            KReleaseStatement *accepted) const
{
    // Comes first because the fields compared below mean nothing until a trusted key vouches for
    // them.
    const Result result = verify(statementBytes);
    if (!result.ok())
        return QStringLiteral("the statement %1").arg(result.problem);
    const KReleaseStatement &statement = result.statement;
    if (statement.brand != brand)
        return QStringLiteral("the statement is of the brand %1, not %2").arg(statement.brand, brand);
    if (statement.version != version)
        return QStringLiteral("the statement is of version %1, not %2").arg(statement.version, version);
    // Only the caller's hash is lowered, as parse has already refused upper-case digits in the
    // statement.
    if (statement.sha256 != QString::fromLatin1(packageSha256Hex).toLower() || statement.size != packageSize)
        return QStringLiteral("the package (%1 bytes, SHA-256 %2) is not the one the statement names (%3 bytes, SHA-256 %4)")
            .arg(packageSize)
            .arg(QString::fromLatin1(packageSha256Hex))
            .arg(statement.size)
            .arg(statement.sha256);
    // An equal number passes, so the newest statement can be used again: with 7 already seen, 7
    // and 8 pass and 6 is refused. Nothing is remembered here; the caller must keep the highest
    // number.
    if (statement.sequence < newestSeenSequence)
        return QStringLiteral("the statement (number %1) is older than one already seen (number %2)")
            .arg(statement.sequence)
            .arg(newestSeenSequence);
    // Written only after every check has passed, so on refusal the caller's object keeps its old
    // contents.
    if (accepted)
        *accepted = statement;
    return QString();
}
