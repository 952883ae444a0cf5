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

    KResult list(const QString &folder, const QString &suffix, QStringList &names) override;
    KResult download(const QString &key, const QString &filePath, const KProgressCallback &progress) override;
    KResult upload(const QString &key, const QString &filePath, const KProgressCallback &progress,
                   const KOssCondition &condition = KOssCondition::always(),
                   KOssContentDigest *digest = nullptr, KOssContentCheck *check = nullptr) override;
    KResult rename(const QString &key, const QString &newKey) override;
    KResult copy(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                 const KOssCondition &condition) override;
    KResult remove(const QString &key) override;
    QString urlPrefix() const override;
    KResult stat(const QString &key, KOssObjectInfo &info) override;
    KResult read(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag) override;
    KResult write(const QString &key, const QByteArray &content, const KOssCondition &condition,
                  QByteArray *newEtag = nullptr) override;
    KResult listTree(const QString &prefix, QVector<KOssListedObject> &objects) override;
    KResult listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads) override;
    KResult abortPendingUpload(const KOssPendingUpload &upload) override;
    KResult lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock) override;

    // The file that holds key, or empty when the key would leave the folder.
    QString pathOf(const QString &key) const;
    // How long lockFolder waits for another program before it gives up.
    void setLockWait(int milliseconds) { m_lockWaitMs = milliseconds; }

    // Name of the lock file inside a locked folder; no listing by suffix returns it.
    static QString lockFileName();

private:
    KResult store(const QString &key, QIODevice &source, const QString &what, const KProgressCallback &progress,
                  const KOssCondition &condition, QByteArray *newEtag, KOssContentDigest *digest = nullptr,
                  KOssContentCheck *check = nullptr);
    KResult copyStream(const QString &fromPath, const QString &toPath, const QString &what, const KProgressCallback &progress);
    // Opens the object of key for reading: false with exists unset when there is none.
    KResult openObject(const QString &key, QFile &file, bool &exists);

    QDir m_root;
    int m_lockWaitMs = 5000;
    // The lock files this client holds, by folder path.
    QHash<QString, std::weak_ptr<QLockFile>> m_heldLocks;
};
