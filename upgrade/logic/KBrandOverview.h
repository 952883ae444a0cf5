#pragma once

#include "KResult.h"

#include "KOssBackend.h"
#include "KVersionRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class KOssFunc;

// Whether the released package is stored as the record describes it.
enum class KPackageCheck {
    None,        // nothing released
    Verified,    // stored with the recorded size and SHA-256
    Unrecorded,  // the record holds no size and SHA-256 to compare with
    Missing,     // not stored under the name its address gives
    Mismatch,    // stored with another size or SHA-256
    Unreadable,  // could not be read
};

// One brand at a glance.
struct KBrandStatus
{
    QString brand;
    KResult read;             // a failure, with the reason, when the brand could not be read
    QString state;            // "none" (no record yet), "released" or "testing"
    QString released;
    QString test;
    QString previous;
    QDateTime releasedAt;     // UTC; known while no test version is pending (the record was last written by the release)
    QDateTime recordChangedAt;
    KPackageCheck check = KPackageCheck::None;
    QString checkDetail;      // what differs, or why it could not be read
    int splashImages = 0;

    bool isRead() const { return read.ok; }
    static QString checkName(KPackageCheck check);
};

// SHA-256 of stored packages by storage address, ETag and size, kept in a file
// so that a package is downloaded for checking only when it was replaced.
class KPackageDigests
{
public:
    explicit KPackageDigests(const QString &filePath = QString());
    // The digests file in this user's cache folder.
    static QString defaultPath();

    QString find(const QString &address, const QByteArray &etag, qint64 size) const;
    void insert(const QString &address, const QByteArray &etag, qint64 size, const QString &sha256);
    // Writes the file when something was added.
    void save();

private:
    static QString id(const QString &address, const QByteArray &etag, qint64 size);

    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, QString> m_digests;
    bool m_changed = false;
};

// Reads the state of many brands at once: each brand's record and the check
// of its released version (its statement and its package's bytes) on a few
// clients of their own, at most inFlight at
// a time, while one listing of every brand folder runs beside them (it gives
// the packages' sizes and ETags and the splash images).
class KBrandOverview
{
    Q_DECLARE_TR_FUNCTIONS(KBrandOverview)

public:
    using ClientFactory = std::function<std::unique_ptr<KOssFunc>()>;
    // Called on any thread after each brand; returning false stops before the next.
    using Progress = std::function<bool(int done, int total)>;

    static constexpr int kDefaultInFlight = 16;
    // Packages up to this size are read into memory to be hashed, larger ones go through a temporary file.
    static constexpr qint64 kInMemoryPackageBytes = 4 * 1024 * 1024;

    KBrandOverview(const ClientFactory &clients, KPackageDigests *digests);
    void setInFlight(int inFlight) { m_inFlight = qMax(1, inFlight); }
    void setInMemoryPackageBytes(qint64 bytes) { m_inMemoryPackageBytes = bytes; }
    // The KvUpgrade.settings.ini whose public keys the released versions' statements are checked with.
    void setDeploymentSettings(const QString &iniPath) { m_deploymentIni = iniPath; }

    // The brands' states in the order given. A brand left unread (the storage
    // failed, or progress stopped the reading) names why in its read.
    QVector<KBrandStatus> read(const QStringList &brands, const Progress &progress = Progress());

private:
    // The objects of one brand folder, by name.
    using Folder = QHash<QString, KOssListedObject>;
    // The listing of every brand folder, or why it failed.
    struct Listing
    {
        QString problem;
        QHash<QString, Folder> folders;
    };
    void readBrand(KOssFunc &storage, KBrandStatus &status, const std::function<const Listing &()> &listing);
    void checkPackage(KOssFunc &storage, KBrandStatus &status, const KRecordedPackage &package, const Folder &folder);
    // The SHA-256 and size of the stored package; false with the status's check and detail set.
    bool readDigest(KOssFunc &storage, const QString &key, qint64 listedSize, QString &sha256, qint64 &size, KBrandStatus &status);


    ClientFactory m_clients;
    KPackageDigests *m_digests;
    int m_inFlight = kDefaultInFlight;
    qint64 m_inMemoryPackageBytes = kInMemoryPackageBytes;
    QString m_deploymentIni;
};
