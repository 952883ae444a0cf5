#pragma once

#include "KOssBackend.h"
#include "KOssSettings.h"

#include <QString>

#include <memory>

// The object-storage client: one shared instance, backed by the storage
// service that the settings choose, or the client handed in. Every call
// returns its result, which on failure says why and of what kind it was.
class KOssFunc
{
public:
    static KOssFunc *getOssFunc();
    static void resetOssFunc();
    // Makes client the shared one that getOssFunc() returns, in place of one
    // made from the settings; null lets the next getOssFunc() make one again.
    static void setOssFunc(std::unique_ptr<KOssFunc> client);
    // Settings for the next getOssFunc() that creates the client.
    static void configure(const KOssSettings &settings);
    // The settings of the shared client, for clients of its own on other threads.
    static KOssSettings sharedSettings();
    // A client of its own, apart from the shared one (another operator, say).
    static std::unique_ptr<KOssFunc> create(const KOssSettings &settings);
    ~KOssFunc();

    // The bare names of the objects in folder whose names end in "." + suffix, sorted.
    KResult get_all_objects_in_buket(const QString &folder, QStringList &names, const QString &suffix);
    KResult get_object_to_file(const QString &key, const QString &filePath);
    // digest, when given, receives the SHA-256 and size of what was stored
    // (empty on failure); check, when given, sees the content in the same read
    // and may refuse it, and then nothing is stored.
    KResult put_object_from_file(const QString &key, const QString &filePath,
                                 const KOssCondition &condition = KOssCondition::always(),
                                 KOssContentDigest *digest = nullptr, KOssContentCheck *check = nullptr);
    KResult renameObject(const QString &key, const QString &newKey);
    KResult delete_object(const QString &key);
    QString getPacketUrlPrefix();

    // A missing object is a success with info.exists false.
    KResult statObject(const QString &key, KOssObjectInfo &info);
    // The whole content of a small object and its ETag; an object above
    // maxBytes fails with the kind TooLarge without being read.
    KResult readObject(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag);
    // Stores content if the condition holds, else fails with the kind Conflict.
    KResult writeObject(const QString &key, const QByteArray &content, const KOssCondition &condition,
                        QByteArray *newEtag = nullptr);
    // Copies key to newKey inside the storage if condition holds for newKey and,
    // when sourceEtag is given, key still holds that version; else Conflict.
    KResult copyObject(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                       const KOssCondition &condition);
    // Keeps other clients from changing the folder until lock is destroyed; lock is null on failure.
    KResult lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock);
    // What the service guarantees of conditional writes, tried out on scratch objects of its own.
    KResult checkGuarantees(KOssGuarantees &guarantees);

    KOssBackend &backend() { return *m_backend; }
    // Reports the progress of the following transfers; null stops reporting.
    void setProgressHandler(const KProgressCallback &progress);

private:
    explicit KOssFunc(std::unique_ptr<KOssBackend> backend);

    std::unique_ptr<KOssBackend> m_backend;
    KProgressCallback m_progress;
};
