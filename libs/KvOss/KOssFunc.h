#pragma once

#include "KOssBackend.h"
#include "KOssSettings.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// The object-storage client: one shared instance, backed by the storage
// service that the settings choose.
class KOssFunc
{
public:
    static KOssFunc *getOssFunc();
    static void resetOssFunc();
    // Settings for the next getOssFunc() that creates the client.
    static void configure(const KOssSettings &settings);
    // The settings of the shared client, for clients of its own on other threads.
    static KOssSettings sharedSettings();
    // A client of its own, apart from the shared one (another operator, say).
    static std::unique_ptr<KOssFunc> create(const KOssSettings &settings);
    ~KOssFunc();

    bool get_all_objects_in_buket(std::string folder, std::vector<std::string> &names, std::string suffix);
    bool get_object_to_file(std::string key, std::string filePath);
    bool put_object_from_file(std::string key, std::string filePath);
    bool renameObject(std::string key, std::string newKey);
    bool delete_object(std::string key);
    std::string getPacketUrlPrefix();

    // A missing object is a success with info.exists false.
    bool statObject(const QString &key, KOssObjectInfo &info);
    // The whole content of a small object and its ETag; an object above
    // maxBytes fails with KOssFailure::TooLarge without being read.
    bool readObject(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag);
    // Stores content if the condition holds, else fails with KOssFailure::Conflict.
    bool writeObject(const QString &key, const QByteArray &content, const KOssCondition &condition,
                     QByteArray *newEtag = nullptr);
    // digest, when given, receives the SHA-256 and size of what was stored
    // (empty on failure); check, when given, sees the content in the same read
    // and may refuse it, and then nothing is stored.
    bool putObjectFromFile(const QString &key, const QString &filePath,
                           const KOssCondition &condition = KOssCondition::always(),
                           KOssContentDigest *digest = nullptr, KOssContentCheck *check = nullptr);
    // Copies key to newKey inside the storage if condition holds for newKey and,
    // when sourceEtag is given, key still holds that version; else Conflict.
    bool copyObject(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                    const KOssCondition &condition);
    // Keeps other clients from changing the folder until the lock is destroyed; null on failure.
    std::unique_ptr<KOssFolderLock> lockFolder(const QString &folder);
    // What the service guarantees of conditional writes, tried out on scratch objects of its own.
    bool checkGuarantees(KOssGuarantees &guarantees);

    // Why the last call failed, for the user.
    QString lastError() const;
    // What kind of failure it was, for callers that act on it.
    KOssFailure lastFailure() const;
    KOssBackend &backend() { return *m_backend; }
    // Reports the progress of the following transfers; null stops reporting.
    void setProgressHandler(const KProgressCallback &progress);

private:
    explicit KOssFunc(std::unique_ptr<KOssBackend> backend);

    std::unique_ptr<KOssBackend> m_backend;
    KProgressCallback m_progress;
};
