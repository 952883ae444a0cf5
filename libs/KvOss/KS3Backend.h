#pragma once

#include "KOssBackend.h"
#include "KOssSettings.h"
#include "KS3Transport.h"

#include <QUrl>

// A bucket of Amazon S3 or of an S3-compatible service.
// Large files go up as multipart uploads, a few parts at once, each read from
// disk while it is sent.
class KS3Backend : public KOssBackend
{
public:
    KS3Backend(const KOssSettings &settings, const KAwsCredentials &credentials);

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
    // The lock object folder + "/.kvupgrade.lock", created only where none is
    // (If-None-Match: *) and removed when the lock is destroyed, so that one
    // publisher at a time stores a brand's package and records. One left by
    // this process, or unchanged for kLockLeaseMinutes by the service's clock,
    // is taken over. Refused on a service whose conditional writes cannot
    // decide (see checkGuarantees).
    KResult listTree(const QString &prefix, QVector<KOssListedObject> &objects) override;
    KResult listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads) override;
    KResult abortPendingUpload(const KOssPendingUpload &upload) override;
    KResult lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock) override;
    static constexpr int kLockLeaseMinutes = 30;
    // Tries the conditional writes once per endpoint and bucket in this process,
    // on scratch objects under "kvupgrade-probe/" that it removes again.
    KResult checkGuarantees(KOssGuarantees &guarantees) override;
    // Takes these as the guarantees of this endpoint and bucket, untried.
    void assumeGuarantees(const KOssGuarantees &guarantees);

    // An unsigned request for key (empty: the bucket itself), addressed as the settings say.
    KS3Request requestFor(const QByteArray &method, const QString &key) const;
    KS3Transport &transport() { return m_transport; }
    // Files larger than threshold go up in parts of partSize bytes (S3 wants at least 5 MiB but the last).
    void setMultipart(qint64 threshold, qint64 partSize);
    // How many parts of a multipart upload are sent at once.
    void setPartsInFlight(int parts) { m_partsInFlight = qMax(1, parts); }

private:
    // Pages through the listing of the objects whose keys begin with prefix
    // (directOnly: not those in folders below), handing each to take.
    KResult listObjects(const QString &what, const QString &prefix, bool directOnly,
                        const std::function<void(const KOssListedObject &)> &take);
    KResult putSingle(const QString &key, const QString &filePath, qint64 size, const KProgressCallback &progress,
                      const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check);
    KResult putMultipart(const QString &key, const QString &filePath, qint64 size, const KProgressCallback &progress,
                         const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check);
    KResult failWith(const QString &what, const KS3Transport::Result &result);
    KResult failWrite(const QString &what, const QString &key, const KS3Transport::Result &result,
                      const KOssCondition &condition, bool refusedUnchanged);
    // Sends a write with its condition. An If-Match refused while the object
    // still has the ETag it names is sent once more with the ETag in its other
    // form (quoted as HTTP has it, or bare as some services compare it), and the
    // form that the endpoint takes is kept for its later writes;
    // refusedUnchanged tells when both forms were refused all the same.
    KS3Transport::Result sendWrite(KS3Transport::Exchange exchange, const QString &key, const KOssCondition &condition,
                                   bool *refusedUnchanged);
    // Conditional writes go ahead only where they decide races, unless the settings accept the risk.
    KResult ensureGuarded();
    KResult probeGuarantees(KOssGuarantees &guarantees);
    QString endpointName() const;
    // Under which the guarantees of this endpoint and bucket are kept.
    QString guaranteesKey() const;
    friend class KS3FolderLock;
    // After a write was refused or its answer lost: whether key now holds what
    // the write sent (an earlier attempt of the same request may have stored
    // it), as the write's id in the object's metadata tells; where the service
    // keeps no metadata, as its ETag and size tell.
    bool holdsOwnWrite(const QString &key, const QByteArray &writeId, const QByteArray &expectedEtag, qint64 expectedSize);
    // Whether this endpoint and bucket were found to keep the ids of writes (not tried here).
    bool keepsWriteIds() const;
    // After a conditional write was refused (but not while the object still
    // holds the ETag the write names): whether a sending of the write stored
    // it all the same and lost its answer.
    bool refusedOwnWrite(const KS3Transport::Result &result, const KOssCondition &condition, bool refusedUnchanged,
                         const QString &key, const QByteArray &writeId, const QByteArray &expectedEtag, qint64 expectedSize);
    // Aborts the multipart uploads of key started since the given time of the
    // service, but keptUploadId: a start sent twice leaves one unused.
    void abortUploadsStartedSince(const QString &key, const QString &keptUploadId, const QDateTime &since);

    QUrl m_endpoint;
    QByteArray m_endpointHost;
    QByteArray m_basePath;
    QString m_bucket;
    bool m_pathStyle;
    QString m_publicUrlPrefix;
    KS3Transport m_transport;
    qint64 m_multipartThreshold;
    qint64 m_partSize;
    int m_partsInFlight;
    bool m_acceptUnguardedWrites;
};
