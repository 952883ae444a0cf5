#pragma once

#include "KOssBackend.h"

#include <QDir>
#include <QHash>

class QFile;
class QIODevice;
class QLockFile;

// A local folder acting as the bucket: a key is a path relative to the folder.
// Writes go through a temporary file and an atomic rename, so a failed or
// cancelled put never leaves half an object. Several programs may share the
// folder: a write that must not replace an existing object links its file into
// place (which fails when the name is taken), and a write that must replace a
// known version holds the folder's lock file while it compares and renames.
class KLocalFolderBackend : public KOssBackend
{
public:
    explicit KLocalFolderBackend(const QString &rootFolder);

    bool list(const QString &folder, const QString &suffix, QStringList &names) override;
    bool download(const QString &key, const QString &filePath, const KProgressCallback &progress) override;
    bool upload(const QString &key, const QString &filePath, const KProgressCallback &progress,
                const KOssCondition &condition = KOssCondition::always(),
                KOssContentDigest *digest = nullptr, KOssContentCheck *check = nullptr) override;
    bool rename(const QString &key, const QString &newKey) override;
    bool copy(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
              const KOssCondition &condition) override;
    bool remove(const QString &key) override;
    QString urlPrefix() const override;
    bool stat(const QString &key, KOssObjectInfo &info) override;
    bool read(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag) override;
    bool write(const QString &key, const QByteArray &content, const KOssCondition &condition,
               QByteArray *newEtag = nullptr) override;
    bool listTree(const QString &prefix, QVector<KOssListedObject> &objects) override;
    bool listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads) override;
    bool abortPendingUpload(const KOssPendingUpload &upload) override;
    std::unique_ptr<KOssFolderLock> lockFolder(const QString &folder) override;

    // The file that holds key, or empty when the key would leave the folder.
    QString pathOf(const QString &key) const;
    // How long lockFolder waits for another program before it gives up.
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

    // Name of the lock file inside a locked folder; no listing by suffix returns it.
    static QString lockFileName();

private:
    bool store(const QString &key, QIODevice &source, const QString &what, const KProgressCallback &progress,
               const KOssCondition &condition, QByteArray *newEtag, KOssContentDigest *digest = nullptr,
               KOssContentCheck *check = nullptr);
    bool copyStream(const QString &fromPath, const QString &toPath, const QString &what, const KProgressCallback &progress);
    // Opens the object of key for reading: false with exists unset when there is none.
    bool openObject(const QString &key, QFile &file, bool &exists);

    QDir m_root;
    int m_lockWaitMs = 5000;
    // The lock files this client holds, by folder path.
    QHash<QString, std::weak_ptr<QLockFile>> m_heldLocks;
};
