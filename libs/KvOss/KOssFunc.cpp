#include "KOssFunc.h"
#include "KLocalFolderBackend.h"
#include "KS3Backend.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>

namespace {

std::unique_ptr<KOssFunc> &sharedClient()
{
    static std::unique_ptr<KOssFunc> client;
    return client;
}

KOssSettings &pendingSettings()
{
    static KOssSettings settings;
    return settings;
}

bool &isConfigured()
{
    static bool configured = false;
    return configured;
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// Fails every call with one reason; used when the settings name no usable backend.
class KUnavailableBackend : public KOssBackend
{
public:
    explicit KUnavailableBackend(const QString &reason)
    {
        fail(reason);
    }
    bool list(const QString &, const QString &, QStringList &names) override
    {
        names.clear();
        return false;
    }
    bool download(const QString &, const QString &, const KProgressCallback &) override { return false; }
    bool upload(const QString &, const QString &, const KProgressCallback &, const KOssCondition & = KOssCondition::always(),
                KOssContentDigest * = nullptr, KOssContentCheck * = nullptr) override
    {
        return false;
    }
    bool rename(const QString &, const QString &) override { return false; }
    bool copy(const QString &, const QString &, const QByteArray &, const KOssCondition &) override { return false; }
    bool remove(const QString &) override { return false; }
    QString urlPrefix() const override { return QString(); }
    bool stat(const QString &, KOssObjectInfo &info) override
    {
        info = KOssObjectInfo();
        return false;
    }
    bool read(const QString &, qint64, QByteArray &content, QByteArray &etag) override
    {
        content.clear();
        etag.clear();
        return false;
    }
    bool write(const QString &, const QByteArray &, const KOssCondition &, QByteArray * = nullptr) override
    {
        return false;
    }
    std::unique_ptr<KOssFolderLock> lockFolder(const QString &) override { return nullptr; }
    bool checkGuarantees(KOssGuarantees &) override { return false; }
    bool listTree(const QString &, QVector<KOssListedObject> &objects) override
    {
        objects.clear();
        return false;
    }
    bool listPendingUploads(const QString &, QVector<KOssPendingUpload> &uploads) override
    {
        uploads.clear();
        return false;
    }
    bool abortPendingUpload(const KOssPendingUpload &) override { return false; }
};

std::unique_ptr<KOssBackend> makeBackend(const KOssSettings &settings)
{
    if (settings.backend == QLatin1String("local")) {
        QString folder = settings.localFolder;
        if (folder.isEmpty())
            folder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bucket"));
        return std::make_unique<KLocalFolderBackend>(folder);
    }
    if (settings.backend == QLatin1String("s3")) {
        if (settings.bucket.isEmpty())
            return std::make_unique<KUnavailableBackend>(QStringLiteral("No S3 bucket is set (storage/bucket)"));
        QString problem;
        const KAwsCredentials credentials = KAwsCredentials::resolve(settings.profile, &problem);
        if (!credentials.isValid())
            return std::make_unique<KUnavailableBackend>(problem);
        return std::make_unique<KS3Backend>(settings, credentials);
    }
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
    return std::unique_ptr<KOssFunc>(new KOssFunc(makeBackend(settings)));
}

void KOssFunc::configure(const KOssSettings &settings)
{
    pendingSettings() = settings;
    isConfigured() = true;
}

KOssSettings KOssFunc::sharedSettings()
{
    if (!isConfigured())
        configure(KOssSettings::load(QDir(QCoreApplication::applicationDirPath())
                                         .filePath(KvNames::upgradeSettingsFileName())));
    return pendingSettings();
}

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

QString KOssFunc::lastError() const
{
    return m_backend->lastError();
}

KOssFailure KOssFunc::lastFailure() const
{
    return m_backend->lastFailure();
}

void KOssFunc::setProgressHandler(const KProgressCallback &progress)
{
    m_progress = progress;
}

bool KOssFunc::get_all_objects_in_buket(std::string folder, std::vector<std::string> &names, std::string suffix)
{
    QStringList found;
    const bool ok = m_backend->list(fromStd(folder), fromStd(suffix), found);
    names.clear();
    names.reserve(static_cast<size_t>(found.size()));
    for (const QString &name : found)
        names.push_back(name.toStdString());
    return ok;
}

bool KOssFunc::get_object_to_file(std::string key, std::string filePath)
{
    return m_backend->download(fromStd(key), fromStd(filePath), m_progress);
}

bool KOssFunc::put_object_from_file(std::string key, std::string filePath)
{
    return m_backend->upload(fromStd(key), fromStd(filePath), m_progress);
}

bool KOssFunc::renameObject(std::string key, std::string newKey)
{
    return m_backend->rename(fromStd(key), fromStd(newKey));
}

bool KOssFunc::copyObject(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                          const KOssCondition &condition)
{
    return m_backend->copy(key, newKey, sourceEtag, condition);
}

bool KOssFunc::delete_object(std::string key)
{
    return m_backend->remove(fromStd(key));
}

std::string KOssFunc::getPacketUrlPrefix()
{
    return m_backend->urlPrefix().toStdString();
}

bool KOssFunc::statObject(const QString &key, KOssObjectInfo &info)
{
    return m_backend->stat(key, info);
}

bool KOssFunc::readObject(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag)
{
    return m_backend->read(key, maxBytes, content, etag);
}

bool KOssFunc::writeObject(const QString &key, const QByteArray &content, const KOssCondition &condition,
                           QByteArray *newEtag)
{
    return m_backend->write(key, content, condition, newEtag);
}

bool KOssFunc::putObjectFromFile(const QString &key, const QString &filePath, const KOssCondition &condition,
                                 KOssContentDigest *digest, KOssContentCheck *check)
{
    if (digest)
        *digest = KOssContentDigest();
    const bool stored = m_backend->upload(key, filePath, m_progress, condition, digest, check);
    if (!stored && digest)
        *digest = KOssContentDigest();
    return stored;
}

std::unique_ptr<KOssFolderLock> KOssFunc::lockFolder(const QString &folder)
{
    return m_backend->lockFolder(folder);
}

bool KOssFunc::checkGuarantees(KOssGuarantees &guarantees)
{
    return m_backend->checkGuarantees(guarantees);
}
