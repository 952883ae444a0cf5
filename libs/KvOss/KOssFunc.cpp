/*
 * Passes calls on object storage to one backend, which makeBackend() picks by the name in the
 * settings: a local folder, S3, or one that fails with the reason why no other could be made. The
 * shared client is made by the first getOssFunc(), from the settings given to configure() or else
 * from the settings file beside the program. So configure() has to come before that first call, or
 * be followed by resetOssFunc(), to take effect. Transfers also carry the progress callback stored
 * in the client, and uploads clear a digest that must not be trusted after a failure.
 */
#include "KOssFunc.h"
#include "KLocalFolderBackend.h"
#include "KS3Backend.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Null until getOssFunc() or setOssFunc() fills it, and again after resetOssFunc().
std::unique_ptr<KOssFunc> &sharedClient()
{
    static std::unique_ptr<KOssFunc> client;
    return client;
}

// Holds plain defaults, which nobody should use, until isConfigured() is true.
KOssSettings &pendingSettings()
{
    static KOssSettings settings;
    return settings;
}

// Tells settings that were given or loaded from mere defaults. Nothing here sets it back to false,
// so resetOssFunc() drops the client but keeps the settings.
bool &isConfigured()
{
    static bool configured = false;
    return configured;
}

// Fails every call with one reason; used when the settings name no usable backend.
class KUnavailableBackend : public KOssBackend
{
public:
    // The failure has the kind Other, so a caller that acts on NotFound or Conflict does not take
    // a wrong setup for a missing or changed object.
    explicit KUnavailableBackend(const QString &reason)
        : m_failure(fail(reason))
    {
    }
    KResult list(const QString &, const QString &, QStringList &names) override
    {
        // Output parameters are emptied, so that a caller does not go on with what an earlier call
        // left in them.
        names.clear();
        return m_failure;
    }
    KResult download(const QString &, const QString &, const KProgressCallback &) override { return m_failure; }
    KResult upload(const QString &, const QString &, const KProgressCallback &,
                   const KOssCondition & = KOssCondition::always(), KOssContentDigest * = nullptr,
                   KOssContentCheck * = nullptr) override
    {
        return m_failure;
    }
    KResult rename(const QString &, const QString &) override { return m_failure; }
    KResult copy(const QString &, const QString &, const QByteArray &, const KOssCondition &) override
    {
        return m_failure;
    }
    KResult remove(const QString &) override { return m_failure; }
    QString urlPrefix() const override { return QString(); }
    KResult stat(const QString &, KOssObjectInfo &info) override
    {
        info = KOssObjectInfo();
        return m_failure;
    }
    KResult read(const QString &, qint64, QByteArray &content, QByteArray &etag) override
    {
        content.clear();
        etag.clear();
        return m_failure;
    }
    KResult write(const QString &, const QByteArray &, const KOssCondition &, QByteArray * = nullptr) override
    {
        return m_failure;
    }
    KResult lockFolder(const QString &, std::unique_ptr<KOssFolderLock> &lock) override
    {
        lock.reset();
        return m_failure;
    }
    KResult checkGuarantees(KOssGuarantees &) override { return m_failure; }
    KResult listTree(const QString &, QVector<KOssListedObject> &objects) override
    {
        objects.clear();
        return m_failure;
    }
    KResult listPendingUploads(const QString &, QVector<KOssPendingUpload> &uploads) override
    {
        uploads.clear();
        return m_failure;
    }
    KResult abortPendingUpload(const KOssPendingUpload &) override { return m_failure; }

private:
    const KResult m_failure;
};

// Does not return null: a setup that cannot work becomes a KUnavailableBackend, so KOssFunc can
// use m_backend without a test and the reason shows up at the first call.
std::unique_ptr<KOssBackend> makeBackend(const KOssSettings &settings)
{
    if (settings.backend == QLatin1String("local")) {
        // An empty folder means "bucket" beside the program: a program in /opt/kv then uses
        // /opt/kv/bucket.
        QString folder = settings.localFolder;
        if (folder.isEmpty())
            folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bucket"));
        return std::make_unique<KLocalFolderBackend>(folder);
    }
    if (settings.backend == QLatin1String("s3")) {
        if (settings.bucket.isEmpty())
            return std::make_unique<KUnavailableBackend>(QStringLiteral("No S3 bucket is set (storage/bucket)"));
        KAwsCredentials credentials;
        const KResult resolved = KAwsCredentials::resolve(settings.profile, &credentials);
        if (!resolved)
            return std::make_unique<KUnavailableBackend>(resolved.reason);
        return std::make_unique<KS3Backend>(settings, credentials);
    }
    // The names above are compared exactly, so "S3" ends up here. KOssSettings::load() lower-cases
    // the name; settings filled in by other code have to bring it in lower case.
    return std::make_unique<KUnavailableBackend>(
        KOssBackend::tr("The storage backend \"%1\" is not known").arg(settings.backend));
}

}

KOssFunc::KOssFunc(std::unique_ptr<KOssBackend> backend)
    : m_backend(std::move(backend))
{
}

KOssFunc::~KOssFunc() = default;

std::unique_ptr<KOssFunc> KOssFunc::create(const KOssSettings &settings)
{
    // Plain new, because std::make_unique cannot reach the private constructor.
    return std::unique_ptr<KOssFunc>(new KOssFunc(makeBackend(settings)));
}

void KOssFunc::configure(const KOssSettings &settings)
{
    // A shared client that exists already keeps the backend it was made with.
    pendingSettings() = settings;
    isConfigured() = true;
}

// Loads the file at most once: the result goes through configure(), so a later edit of the file is
// not seen, not even after resetOssFunc().
KOssSettings KOssFunc::sharedSettings()
{
    if (!isConfigured())
        configure(KOssSettings::load(QDir(QCoreApplication::applicationDirPath())
                                         .filePath(KvNames::upgradeSettingsFileName())));
    return pendingSettings();
}

// The shared holder keeps ownership; the pointer returned dangles after resetOssFunc() or
// setOssFunc().
KOssFunc *KOssFunc::getOssFunc()
{
    std::unique_ptr<KOssFunc> &client = sharedClient();
    if (!client)
        client.reset(new KOssFunc(makeBackend(sharedSettings())));
    return client.get();
}

void KOssFunc::resetOssFunc()
{
    sharedClient().reset();
}

void KOssFunc::setOssFunc(std::unique_ptr<KOssFunc> client)
{
    sharedClient() = std::move(client);
}

void KOssFunc::setProgressHandler(const KProgressCallback &progress)
{
    m_progress = progress;
}

KResult KOssFunc::get_all_objects_in_buket(const QString &folder, QStringList &names, const QString &suffix)
{
    return m_backend->list(folder, suffix, names);
}

KResult KOssFunc::get_object_to_file(const QString &key, const QString &filePath)
{
    return m_backend->download(key, filePath, m_progress);
}

KResult KOssFunc::put_object_from_file(const QString &key, const QString &filePath, const KOssCondition &condition,
                                       KOssContentDigest *digest, KOssContentCheck *check)
{
    // Cleared before the upload, and again after a failure, because a multipart upload fills in
    // hash and size before its completion, which may still be refused.
    if (digest)
        *digest = KOssContentDigest();
    const KResult stored = m_backend->upload(key, filePath, m_progress, condition, digest, check);
    if (!stored && digest)
        *digest = KOssContentDigest();
    return stored;
}

KResult KOssFunc::renameObject(const QString &key, const QString &newKey)
{
    return m_backend->rename(key, newKey);
}

KResult KOssFunc::copyObject(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                             const KOssCondition &condition)
{
    return m_backend->copy(key, newKey, sourceEtag, condition);
}

KResult KOssFunc::delete_object(const QString &key)
{
    return m_backend->remove(key);
}

QString KOssFunc::getPacketUrlPrefix()
{
    return m_backend->urlPrefix();
}

KResult KOssFunc::statObject(const QString &key, KOssObjectInfo &info)
{
    return m_backend->stat(key, info);
}

KResult KOssFunc::readObject(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag)
{
    return m_backend->read(key, maxBytes, content, etag);
}

KResult KOssFunc::writeObject(const QString &key, const QByteArray &content, const KOssCondition &condition,
                              QByteArray *newEtag)
{
    return m_backend->write(key, content, condition, newEtag);
}

KResult KOssFunc::lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock)
{
    return m_backend->lockFolder(folder, lock);
}

KResult KOssFunc::checkGuarantees(KOssGuarantees &guarantees)
{
    return m_backend->checkGuarantees(guarantees);
}
