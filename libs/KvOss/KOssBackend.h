#pragma once

#include "KProgressCallback.h"
#include "KResult.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

// What a conditional write requires of the object already stored under its key.
struct KOssCondition
{
    enum Kind { Always, IfMatch, IfNoneExists };
    Kind kind = Always;
    QByteArray etag;                 // for IfMatch: the ETag read earlier

    static KOssCondition always() { return KOssCondition(); }
    static KOssCondition ifMatch(const QByteArray &etag)
    {
        KOssCondition condition;
        condition.kind = IfMatch;
        condition.etag = etag;
        return condition;
    }
    static KOssCondition ifNoneExists()
    {
        KOssCondition condition;
        condition.kind = IfNoneExists;
        return condition;
    }
};

// What an upload read from its file and sent: the SHA-256 of the content
// (hex) and its size, taken in the same pass that fed the transfer.
struct KOssContentDigest
{
    QByteArray sha256Hex;
    qint64 size = 0;
    QByteArray etag;                 // what the service answered for the stored object, when it did
};

// Looks at the content of an upload in the read that hashes it, so that a
// content it refuses is never stored: the upload fails with its problem, and
// what went up of it already is removed. A backend may feed it from a thread
// of its own, one call at a time; problem() may be asked meanwhile.
class KOssContentCheck
{
public:
    virtual ~KOssContentCheck() = default;
    // The next bytes of the content, in order; false once the content is refused.
    virtual bool add(const char *data, qint64 size) = 0;
    // The same for the first size bytes of buffer, which the caller leaves as
    // they are from then on: a check that looks at them later, on a thread of
    // its own, keeps the buffer instead of copying it.
    virtual bool addBuffer(const QByteArray &buffer, qint64 size) { return add(buffer.constData(), size); }
    // A buffer of at least size bytes to read the next bytes into and hand to
    // addBuffer(): one the check is done with when it has one, so that the
    // read neither allocates nor copies piece by piece.
    virtual QByteArray emptyBuffer(qint64 size) { return QByteArray(int(size), Qt::Uninitialized); }
    // After the last byte: whether the whole content is accepted.
    virtual bool finish() = 0;
    // Why the content was refused; empty while it was not.
    virtual QString problem() const = 0;
};

// What a storage service guarantees of conditional writes, as trying them out showed.
struct KOssGuarantees
{
    bool createIsExclusive = true;      // a second If-None-Match: * write of a key is refused
    bool staleIfMatchRefused = true;    // an If-Match write with an ETag no longer stored is refused
    bool currentIfMatchAccepted = true; // an If-Match write with the stored ETag is accepted
    bool completionIsExclusive = true;  // a multipart completion with If-None-Match: * over a stored key is refused
    bool keepsWriteIds = true;          // an object answers with the id its write sent in its metadata

    // Publishing relies on these: without them two publishers can overwrite each other's records.
    bool guardsRecords() const { return createIsExclusive && staleIfMatchRefused && currentIfMatchAccepted; }
    // Readable names of the guarantees that are missing.
    QStringList missing() const
    {
        QStringList names;
        if (!createIsExclusive)
            names << QStringLiteral("If-None-Match: * refuses a second write");
        if (!staleIfMatchRefused)
            names << QStringLiteral("If-Match refuses a stale ETag");
        if (!currentIfMatchAccepted)
            names << QStringLiteral("If-Match accepts the stored ETag");
        if (!completionIsExclusive)
            names << QStringLiteral("If-None-Match: * on multipart completion");
        return names;
    }
};

struct KOssObjectInfo
{
    bool exists = false;
    qint64 size = 0;
    QByteArray etag;                 // changes whenever the object is replaced
};

// An object as a listing shows it.
struct KOssListedObject
{
    QString key;
    qint64 size = 0;
    QByteArray etag;
    QDateTime modified;              // UTC
};

// A write begun and never finished or abandoned: an S3 multipart upload, or
// the hidden file of a write in progress in a local folder.
struct KOssPendingUpload
{
    QString key;                     // the object it would have become
    QString id;                      // what identifies it to the storage
    QDateTime started;               // UTC
};

// Held for a multi-step change of one folder; released when destroyed.
class KOssFolderLock
{
public:
    virtual ~KOssFolderLock() = default;

    // A lock that names no holder (empty: its program ended while creating
    // it; or no lock of ours) is taken over once it is this old. A program
    // that creates a lock names itself in it at once.
    static constexpr int kUnnamedLockSeconds = 5;
};

// One storage service. Keys are "folder/name" paths inside the bucket. Every
// call returns its result: on failure the reason, ready to be shown, and its
// kind (NotFound, Conflict, TooLarge, Cancelled) for callers that act on it.
class KOssBackend
{
    Q_DECLARE_TR_FUNCTIONS(KOssBackend)

public:
    virtual ~KOssBackend() = default;

    // Bare names of the objects directly in folder whose names end in "." + suffix, sorted.
    // A folder that holds nothing lists empty; a folder that cannot be read fails.
    virtual KResult list(const QString &folder, const QString &suffix, QStringList &names) = 0;
    virtual KResult download(const QString &key, const QString &filePath, const KProgressCallback &progress) = 0;
    // digest, when given, is filled when the upload succeeds; check, when
    // given, sees every byte and may refuse the content.
    virtual KResult upload(const QString &key, const QString &filePath, const KProgressCallback &progress,
                           const KOssCondition &condition = KOssCondition::always(),
                           KOssContentDigest *digest = nullptr, KOssContentCheck *check = nullptr) = 0;
    virtual KResult rename(const QString &key, const QString &newKey) = 0;
    // Copies the object of key to newKey inside the storage, without moving its
    // bytes through this client, if condition holds for newKey and, when
    // sourceEtag is given, the source is still that version of it; else fails
    // with Conflict.
    virtual KResult copy(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                         const KOssCondition &condition) = 0;
    virtual KResult remove(const QString &key) = 0;
    virtual QString urlPrefix() const = 0;

    // A missing object is a success with info.exists false.
    virtual KResult stat(const QString &key, KOssObjectInfo &info) = 0;
    // Reads a small object whole; one above maxBytes fails with TooLarge unread.
    virtual KResult read(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag) = 0;
    // Stores content if the condition holds, else fails with Conflict.
    virtual KResult write(const QString &key, const QByteArray &content, const KOssCondition &condition,
                          QByteArray *newEtag = nullptr) = 0;
    // Keeps other clients from changing folder until lock is destroyed; lock is null on failure.
    virtual KResult lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock) = 0;
    // Every object whose key begins with prefix, in all folders below, sorted by
    // key (locks and writes in progress aside).
    virtual KResult listTree(const QString &prefix, QVector<KOssListedObject> &objects)
    {
        objects.clear();
        return fail(tr("This storage cannot list the objects under %1").arg(prefix));
    }
    // The unfinished writes of keys that begin with prefix.
    virtual KResult listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads)
    {
        uploads.clear();
        return fail(tr("This storage cannot list the unfinished uploads under %1").arg(prefix));
    }
    // Abandons an unfinished write, so that its parts no longer take space; one already gone is a success.
    virtual KResult abortPendingUpload(const KOssPendingUpload &upload)
    {
        return fail(tr("This storage cannot abort the upload of %1").arg(upload.key));
    }
    // Finds out what the service guarantees of conditional writes; fails when it cannot be told.
    virtual KResult checkGuarantees(KOssGuarantees &guarantees)
    {
        guarantees = KOssGuarantees();
        return succeed();
    }

protected:
    static KResult fail(const QString &reason, KResult::Kind kind = KResult::Kind::Other)
    {
        return KResult::failure(reason, kind);
    }
    static KResult succeed() { return KResult::success(); }
};
