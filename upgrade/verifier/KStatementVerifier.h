#pragma once

// The release statements of KvUpgrade and their verification: Qt Core and
// OpenSSL (libcrypto) only, so that a client that installs the packages can
// take these two files as they are.
//
// A statement is a small JSON file, stored once and never replaced, that says
// of one version of one brand which package (address, SHA-256, size) it was
// published with, in which state, when and by whom:
//
//   {"format": "kvupgrade-release-statement-v1",
//    "payload": "{\"brand\":\"Acme\",\"version\":\"1.3\",...}",
//    "signatures": [{"publicKey": "<base64, 32 bytes>", "signature": "<base64, 64 bytes>"}]}
//
// The payload is kept as a string so that its exact bytes (UTF-8) are what is
// signed: each Ed25519 signature is over the format tag, a line feed and the
// payload bytes. A statement may carry several signatures (one per key while
// keys are rotated) or none (published where no key is configured).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

class KReleaseStatement
{
public:
    // The format tag of this layout; a later layout gets a new tag.
    static QByteArray formatTag() { return QByteArrayLiteral("kvupgrade-release-statement-v1"); }

    struct Signature
    {
        QByteArray publicKey; // raw, 32 bytes
        QByteArray signature; // raw, 64 bytes
    };

    QString brand;
    QString version;
    QString state;          // "testing" (uploaded) or "released"
    QString packageUrl;
    QString sha256;         // lower-case hex
    qint64 size = 0;
    QDateTime time;         // UTC
    QString operatorName;
    qint64 sequence = 0;    // grows by one with each statement of the brand
    QString restores;       // a rolled-forward release: the version whose package it carries again
    QString withdraws;      // ... and the version it replaces
    QList<Signature> signatures;

    // The payload's bytes as written (empty for a statement being built).
    QByteArray payload() const { return m_payload; }
    // Makes the payload from the fields; signatures are dropped (they were over the old payload).
    void buildPayload();
    // What a signature is over: the format tag, a line feed and the payload.
    QByteArray signedMessage() const;
    // The whole file.
    QByteArray toBytes() const;

    // Reads a statement; false with the reason when it is not one.
    static bool parse(const QByteArray &bytes, KReleaseStatement *statement, QString *problem);

private:
    QByteArray m_payload;
};

// Checks statements against the public keys a client trusts.
class KStatementVerifier
{
public:
    enum class Trust {
        Signed,         // at least one signature by a trusted key verifies, and none by a trusted key fails
        Unsigned,       // no signatures at all
        Untrusted,      // signatures verify, but none is by a trusted key
        BadSignature,   // a signature does not verify: the statement was changed after signing
        Malformed,      // not a statement of this format
    };

    struct Result
    {
        Trust trust = Trust::Malformed;
        KReleaseStatement statement; // as read, when not Malformed
        QString problem;             // for people, when not Signed
        bool ok() const { return trust == Trust::Signed; }
    };

    KStatementVerifier() = default;
    explicit KStatementVerifier(const QList<QByteArray> &trustedKeys) : m_trusted(trustedKeys) {}

    // Raw 32-byte public keys; see keyFromText for the text form.
    void setTrustedKeys(const QList<QByteArray> &keys) { m_trusted = keys; }
    QList<QByteArray> trustedKeys() const { return m_trusted; }

    Result verify(const QByteArray &statementBytes) const;

    // What a client checks before it installs a package (an empty problem means it may):
    // the statement is signed by a trusted key, is of this brand and version,
    // names the package the client downloaded (its SHA-256 hex and size), and
    // is not older than the newest statement of the brand the client has seen
    // (its sequence; 0 when none), so that an old, once valid statement
    // cannot bring back a withdrawn version.
    QString checkForInstall(const QByteArray &statementBytes, const QString &brand, const QString &version,
                            const QByteArray &packageSha256Hex, qint64 packageSize, qint64 newestSeenSequence,
                            KReleaseStatement *accepted = nullptr) const;

    // Ed25519 (RFC 8032) on raw keys.
    static bool verifySignature(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);
    // A public key as settings and files write it: base64 of the raw 32 bytes
    // (an optional "ed25519:" before it). Empty when it is not one.
    static QByteArray keyFromText(const QString &text);
    static QString keyToText(const QByteArray &publicKey);
    // A short name of a key for messages: the first 16 hex digits of its SHA-256.
    static QString keyId(const QByteArray &publicKey);

private:
    QList<QByteArray> m_trusted;
};
