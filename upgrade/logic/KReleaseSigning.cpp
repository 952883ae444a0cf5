/*
 * Gathers the Ed25519 private keys that sign release statements and the public keys a brand
 * accepts, decides whether they may be used together, and signs with them. Reading the settings
 * does not fail: what goes wrong is collected in m_problems, and refusal() reports it later.
 * sign() does not consult refusal(), so a caller has to ask that first and stop on a non-empty
 * answer. With neither private nor public keys configured, refusal() is empty and sign() succeeds
 * without adding a signature. Making a new key pair and naming the operator need no loaded keys.
 */
#include "KReleaseSigning.h"

#include "KStatementVerifier.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QSettings>
#include <QTemporaryFile>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

const QString kGroup = QStringLiteral("signing");

// Shared ownership lets copies of a KReleaseSigning use one OpenSSL key, freed with the last of
// them. A null key is accepted, since EVP_PKEY_free ignores null.
std::shared_ptr<EVP_PKEY> ownedKey(EVP_PKEY *key)
{
    return std::shared_ptr<EVP_PKEY>(key, &EVP_PKEY_free);
}

// Returns the 32 raw bytes in which keys are compared and listed, or an empty array when OpenSSL
// cannot supply them.
QByteArray rawPublicKey(EVP_PKEY *key)
{
    QByteArray raw(32, '\0');
    // In and out: the buffer's capacity before the call, the bytes written after it.
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1 || length != 32)
        return QByteArray();
    return raw;
}

// Entries are trimmed and blank ones dropped, so "a, ,b" gives a and b; a missing key gives an
// empty list.
QStringList listValue(const QSettings &settings, const QString &key)
{
    QStringList values;
    for (const QString &value : settings.value(key).toStringList()) {
        if (!value.trimmed().isEmpty())
            values << value.trimmed();
    }
    return values;
}

}

KReleaseSigning KReleaseSigning::fromSettings(const QString &deploymentIniPath, const QString &brand)
{
    KReleaseSigning signing;
    const QSettings settings(deploymentIniPath, QSettings::IniFormat);
    const QString brandKey = kGroup + QStringLiteral("/publicKeys.") + brand;
    const QString globalKey = kGroup + QStringLiteral("/publicKeys");
    // A brand's own list replaces the general one and is not merged with it. Mere presence counts:
    // an empty publicKeys.<brand> leaves the brand with no accepted key, even when publicKeys
    // lists some.
    const bool perBrand = settings.contains(brandKey);
    const QString source = QStringLiteral("%1 in [signing] of %2")
                               .arg(perBrand ? QStringLiteral("publicKeys.") + brand : QStringLiteral("publicKeys"),
                                    QDir::toNativeSeparators(deploymentIniPath));
    QList<QByteArray> trusted;
    // An unreadable entry is skipped here but still blocks signing through refusal(), even when
    // the other entries are good.
    for (const QString &text : listValue(settings, perBrand ? brandKey : globalKey)) {
        const QByteArray key = KStatementVerifier::keyFromText(text);
        if (key.isEmpty())
            signing.m_problems << tr("%1 holds \"%2\", which is not an Ed25519 public key in base64").arg(source, text);
        else
            trusted << key;
    }
    signing.setTrustedKeys(trusted, source);

    QStringList files;
    // Being set is enough: an empty variable yields no files and still keeps privateKeyFile from
    // being read. Its paths are taken as they stand, so relative ones depend on the working
    // directory.
    if (qEnvironmentVariableIsSet("KV_SIGNING_KEY_FILE")) {
        files = qEnvironmentVariable("KV_SIGNING_KEY_FILE").split(QDir::listSeparator(), Qt::SkipEmptyParts);
        signing.m_keySource = environmentVariable();
    } else {
        // Relative paths in the settings start at the settings file's folder; absolute ones pass
        // through unchanged.
        const QDir beside = QFileInfo(deploymentIniPath).absoluteDir();
        for (const QString &file : listValue(settings, kGroup + QStringLiteral("/privateKeyFile")))
            files << beside.absoluteFilePath(file);
        signing.m_keySource = QStringLiteral("privateKeyFile in [signing]");
    }
    for (const QString &file : qAsConst(files)) {
        const KResult added = signing.addPrivateKeyFile(file);
        if (!added)
            signing.m_problems << added.message();
    }
    return signing;
}

// Adds the key only after every check has passed, so a failure leaves m_keys as it was. Whether
// the key is accepted for the brand is left to refusal().
KResult KReleaseSigning::addPrivateKeyFile(const QString &path)
{
    const QString step = tr("Signing key");
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return KResult::failure(step, shown, tr("does not exist"));
#ifndef Q_OS_WIN
    if (file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return KResult::failure(step, shown, tr("may be read by other users; make it readable by its owner only (chmod 600)"));
#endif
    if (file.size() > 64 * 1024 || !file.open(QIODevice::ReadOnly))
        return KResult::failure(step, shown, file.errorString().isEmpty() ? tr("is not a key file") : file.errorString());
    const QByteArray pem = file.readAll();
    // The BIO reads pem's memory without copying it, so pem must outlive it.
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.constData(), pem.size()), &BIO_free);
    const std::shared_ptr<EVP_PKEY> key = ownedKey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return KResult::failure(step, shown, tr("holds no Ed25519 private key in PEM (kvupgrade keygen makes one)"));
    const QByteArray publicKey = rawPublicKey(key.get());
    if (publicKey.isEmpty())
        return KResult::failure(step, shown, tr("holds no Ed25519 private key in PEM (kvupgrade keygen makes one)"));
    m_keys.append(Key{key, publicKey, path});
    return KResult::success();
}

void KReleaseSigning::setTrustedKeys(const QList<QByteArray> &keys, const QString &source)
{
    m_trusted = keys;
    m_trustedSource = source;
}

QList<QByteArray> KReleaseSigning::signingKeys() const
{
    QList<QByteArray> keys;
    for (const Key &key : m_keys)
        keys << key.publicKey;
    return keys;
}

// Empty means signing may go ahead. Every private key must be listed, not just one: with keys A
// and B loaded and only A listed, the answer names B and nothing may be signed.
QString KReleaseSigning::refusal(const QString &brand) const
{
    if (!m_problems.isEmpty())
        return m_problems.join(QStringLiteral("; "));
    // Listed public keys make signing mandatory; without this check the statements would be stored
    // unsigned.
    if (m_keys.isEmpty() && !m_trusted.isEmpty())
        return tr("%1 lists the public keys that sign the releases of %2, but no private key is configured "
                  "(privateKeyFile in [signing] or %3)")
            .arg(m_trustedSource, brand, environmentVariable());
    for (const Key &key : m_keys) {
        if (m_trusted.contains(key.publicKey))
            continue;
        const QString listed = m_trusted.isEmpty() ? tr("no public key is listed for %1").arg(brand)
                                                   : tr("it is not one of the public keys listed for %1").arg(brand);
        return tr("the private key %1 (public key %2) may not sign: %3 (publicKeys in [signing] of the settings)")
            .arg(QDir::toNativeSeparators(key.file), KStatementVerifier::keyToText(key.publicKey), listed);
    }
    return QString();
}

KResult KReleaseSigning::sign(KReleaseStatement &statement) const
{
    // Taken once before the loop, so all keys sign the same bytes.
    const QByteArray message = statement.signedMessage();
    // A failure at a later key leaves the signatures already appended in statement, so a failed
    // statement must not be used.
    for (const Key &key : m_keys) {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t length = size_t(signature.size());
        // Ed25519 hashes internally: the digest argument has to be null, and the message is signed
        // in one call rather than in updates.
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.key.get()) != 1
            || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                              reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()))
                   != 1
            || length != 64)
            return KResult::failure(tr("signing with %1 failed").arg(QDir::toNativeSeparators(key.file)));
        statement.signatures.append({key.publicKey, signature});
    }
    return KResult::success();
}

// publicKey must not be null; it is written only on success. The private key is stored as PEM
// without a passphrase.
KResult KReleaseSigning::generateKeyPair(const QString &privateKeyPath, QByteArray *publicKey)
{
    const QString step = tr("Key pair");
    const QString shown = QDir::toNativeSeparators(privateKeyPath);
    if (QFileInfo::exists(privateKeyPath))
        return KResult::failure(step, shown, tr("exists already; a key is never written over"));
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                             &EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return KResult::failure(step, shown, tr("OpenSSL could not make an Ed25519 key"));
    const std::shared_ptr<EVP_PKEY> key = ownedKey(made);
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return KResult::failure(step, shown, tr("OpenSSL could not write the key"));
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // Copies the bytes, because data points into memory that the BIO owns.
    const QByteArray pem(data, int(size));

    // A temporary file is created readable by its owner only, so the key never lies open.
    QTemporaryFile file(QFileInfo(privateKeyPath).absoluteDir().filePath(QStringLiteral(".key-XXXXXX")));
    // From here on, an early return deletes the temporary file, so no partial key remains.
    if (!file.open())
        return KResult::failure(step, shown, tr("cannot be written: %1").arg(file.errorString()));
    if (file.write(pem) != pem.size() || !file.flush())
        return KResult::failure(step, shown, tr("cannot be written: %1").arg(file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The temporary file lies in the target folder, so this stays on one file system. Qt's rename
    // fails when the target exists, which also covers a file that appeared after the check above.
    if (!file.rename(privateKeyPath))
        return KResult::failure(step, shown, tr("cannot be written: %1").arg(file.errorString()));
    // After the rename the object refers to the final path; with auto-removal still on, its
    // destructor would delete the new key.
    file.setAutoRemove(false);
    *publicKey = rawPublicKey(key.get());
    return KResult::success();
}

// KV_UPGRADE_OPERATOR is returned as it is, without a host. Otherwise USER, then USERNAME, then
// "unknown" is joined with the host: USER "ops" on host "build1" gives "ops@build1".
QString KReleaseSigning::operatorName()
{
    const QString named = qEnvironmentVariable("KV_UPGRADE_OPERATOR");
    if (!named.isEmpty())
        return named;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return (user.isEmpty() ? QStringLiteral("unknown") : user) + QLatin1Char('@') + QSysInfo::machineHostName();
}
