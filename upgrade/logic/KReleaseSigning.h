#pragma once

#include "KResult.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class KReleaseStatement;
struct evp_pkey_st;

// The keys that sign a brand's release statements, and the public keys that
// may do so.
//
// In KvUpgrade.settings.ini, group [signing]:
//   privateKeyFile       the private key file(s), relative to the settings
//                        file; several separated by "," sign together (one
//                        signature each, while keys are rotated).
//                        KV_SIGNING_KEY_FILE (several separated by the
//                        platform's path list separator) overrides it. The
//                        key itself is never read from the settings nor
//                        taken on the command line.
//   publicKeys           the public keys (base64) that may sign every brand's releases
//   publicKeys.<brand>   ... that may sign this brand's releases, in place of publicKeys
// With neither keys nor public keys configured, statements are stored
// unsigned. With public keys listed, publishing needs private keys that all
// match listed ones; a private key without listed public keys is refused too.
class KReleaseSigning
{
    Q_DECLARE_TR_FUNCTIONS(KReleaseSigning)

public:
    static QString environmentVariable() { return QStringLiteral("KV_SIGNING_KEY_FILE"); }

    // What the deployment's settings and the environment configure for brand.
    static KReleaseSigning fromSettings(const QString &deploymentIniPath, const QString &brand);

    // Reads a PEM (PKCS #8) Ed25519 private key; a file that others may read is refused.
    KResult addPrivateKeyFile(const QString &path);
    void setTrustedKeys(const QList<QByteArray> &keys, const QString &source);
    QList<QByteArray> trustedKeys() const { return m_trusted; }
    QList<QByteArray> signingKeys() const;
    bool isSigning() const { return !m_keys.isEmpty(); }

    // Why publishing for brand must be refused with these keys; empty when it may go ahead.
    QString refusal(const QString &brand) const;
    // Adds one signature per private key to the statement (its payload built).
    KResult sign(KReleaseStatement &statement) const;

    // Makes a new key pair: the private key in PEM (PKCS #8) at privateKeyPath,
    // created readable by its owner only through a temporary file and never
    // over an existing file; publicKey receives the raw public key.
    static KResult generateKeyPair(const QString &privateKeyPath, QByteArray *publicKey);

    // Who publishes, for the statements: KV_UPGRADE_OPERATOR, else user@computer.
    static QString operatorName();

private:
    struct Key
    {
        std::shared_ptr<evp_pkey_st> key;
        QByteArray publicKey;
        QString file;
    };
    QList<Key> m_keys;
    QList<QByteArray> m_trusted;
    QString m_trustedSource;
    QString m_keySource;
    QStringList m_problems;
};
