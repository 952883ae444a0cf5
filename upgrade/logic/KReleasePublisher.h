#pragma once

#include "KBrandFolder.h"
#include "KOssBackend.h"
#include "KReleaseSigning.h"
#include "KResult.h"
#include "KTransferProgress.h"
#include "KVersionRecord.h"

#include <QCoreApplication>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class KOssFunc;
class KReleaseStatement;
class QTextCodec;

// One of a brand's records as it was read: its bytes and ETag, or its absence.
struct KStoredObject
{
    QString key;
    bool exists = false;
    QByteArray bytes;
    QByteArray etag;

    // The condition under which a write replaces exactly what was read.
    KOssCondition writeCondition() const;
};

// The steps that KReleasePublisher's results name (KResult::step).
namespace KPublishStep {
inline QString load() { return QStringLiteral("Load"); }
inline QString reread() { return QStringLiteral("Re-read"); }
inline QString lock() { return QStringLiteral("Lock"); }
inline QString upload() { return QStringLiteral("Upload"); }
inline QString release() { return QStringLiteral("Release"); }
inline QString rollback() { return QStringLiteral("Rollback"); }
}

// Whether two ETags name one stored state, whatever their quoting.
bool sameEtag(const QByteArray &one, const QByteArray &other);

// A brand's version record "Update.txt" and version log "UpdateLog.txt",
// and the names of the packages stored beside them.
struct KBrandRecords
{
    KStoredObject record;
    KStoredObject log;
    KVersionRecord version; // the record read; empty when there is none
    QStringList packageNames; // the ".zip" objects of the folder

    // A brand folder without records: its first upgrade.
    bool isEmpty() const { return !record.exists && !log.exists; }
};

// What an upload stores: the package made for this brand and version, and the
// text of the version's log entry.
struct KUploadRequest
{
    QString packagePath;
    QString version;
    QString notes;
    // The operator agreed to replace the pending test version, or a current
    // version that is not a version number (see checkNewVersion).
    bool confirmed = false;
};

// What a rollback does: it publishes the package of the version that the last
// release replaced (restored) again as a new version above every number used
// (newVersion), in place of the released one (withdrawn).
struct KRollForward
{
    QString withdrawn;
    QString restored;
    QString newVersion;
};

// One object that a step would write, in a dry run: its key, the condition
// the write is sent with, and what it is; content for records and statements.
struct KPlannedWrite
{
    QString key;
    QString condition;
    QString what;
    qint64 size = 0;
    QByteArray content;
};

// What a step would do, as a dry run finds it: the writes in their order, and
// the version record before and after.
struct KPublishPlan
{
    QList<KPlannedWrite> writes;
    QByteArray recordBefore;
    QByteArray recordAfter;
};

// Publishes a brand's upgrades: loads its records from storage, uploads a
// package in test mode, releases the tested version, or rolls a bad release
// forward to the version it replaced, never writing over records it did not
// read. The brand is fixed at construction, so every key of a step belongs to
// one brand.
//
// A published version never changes meaning: a version number is used once
// (a new one must be above every number of the record, the log's headers and
// the stored packages' names), a released package is never replaced, and a
// rollback publishes the replaced version's package again under a new number
// instead of lowering Version, so that a selection application that offers
// only newer versions brings every customer back.
//
// Each write step holds the storage's folder lock (a lock file on the local
// backend), reads both records again and refuses when they differ from the
// load, and writes them conditionally (If-Match the ETag read, If-None-Match
// where none existed), so that of two publishers exactly one wins and the
// other is told. Upload stores the package first, then the log, then the
// record: a stored record never names a package that is not there, and the
// record, the object that decides what customers get, is written last. The
// package must be a regular file (a link only to one in its own folder) and a
// sound zip, checked in the read that uploads it; its SHA-256 and size are
// taken in that read too, its stored size is checked, and both go into the
// record with the version. Should
// the record write lose after the log was written, the log is put back
// conditionally, so the winner's entries stay and the loser's vanish. The
// package itself is stored only over what was under its name before the
// records were read again, so of two uploads of one version only one stores it.
// Once the record is written, the package is looked at again: should it hold
// other bytes than this upload stored (a service that completes a multipart
// upload over its condition), record and log are put back and the step fails.
// Before a release (and for the package a rollback publishes) the package is
// read through the address that the record gives customers and must match the
// recorded size and SHA-256 (setAddressCheck turns this off).
//
// Each upload, release and rollback also stores a release statement for its
// version in the folder "releases" of the brand folder
// ("releases/<version>.<state>.json", with ".2", ".3", ... after the state
// when that name is taken), created with If-None-Match so that none is ever
// replaced, signed with the keys of setSigning and named by the record
// (statementUrl, test_statementUrl). Signing keys that may not sign refuse the
// step before anything is written.
class KReleasePublisher
{
    Q_DECLARE_TR_FUNCTIONS(KReleasePublisher)

public:
    // Records and logs above this are refused unread.
    static constexpr qint64 kMaximumRecordBytes = 16 * 1024 * 1024;

    enum class VersionCheck {
        Newer,          // above every number used: may be uploaded
        Same,           // the pending test version, never released: replacing its upload is asked first
        Released,       // a version that was released: its package is never replaced
        Used,           // not above the highest number used: refused
        Invalid,        // the new version is not a version number: refused
        CurrentInvalid, // the stored version is not a version number: ask first
    };

    KReleasePublisher(KOssFunc *storage, const QString &brand);

    QString brand() const { return m_folder.brand(); }
    const KBrandFolder &folder() const { return m_folder; }

    void setProgress(const KTransferCallback &progress) { m_progress = progress; }
    // Whether release and rollback read the package through its download
    // address first (on unless turned off, for networks that cannot reach it).
    void setAddressCheck(bool on) { m_addressCheck = on; }
    // The keys that sign the statements; without any they are stored unsigned.
    void setSigning(const KReleaseSigning &signing) { m_signing = signing; }
    // Upload, release and rollback only read and check, and plan() tells what
    // they would write; nothing is written, no lock taken.
    void setDryRun(bool on) { m_dryRun = on; }
    const KPublishPlan &plan() const { return m_plan; }

    // The folder of the statements inside the brand folder.
    static QString statementFolderName() { return QStringLiteral("releases"); }
    // The key of the statement an address names, when it is one of this brand's; else empty.
    QString statementKeyOf(const QString &url) const;

    // Reads the brand's records. A listing or read that fails, a record above
    // kMaximumRecordBytes or one that is not a version record fails the load,
    // and upload and release are refused until a later load succeeds.
    KResult load();
    bool isLoaded() const { return m_loaded; }
    const KBrandRecords &records() const { return m_records; }

    // Every version number the brand has used: the record's, the log's
    // headers and the stored packages' names.
    QStringList usedVersions() const;
    // The highest of them; empty when there is none.
    QString highestUsedVersion() const;
    // The next version to publish: one step above the highest number used.
    QString proposedVersion() const;
    VersionCheck checkNewVersion(const QString &newVersion) const;

    // Stores the package as test version request.version with its log entry.
    KResult upload(const KUploadRequest &request, QTextCodec *logCodec);
    // Makes the test version the released one; refused unless it is
    // expectedVersion and above the released version.
    KResult release(const QString &expectedVersion);
    // What a rollback would do now; empty when the record holds no previous version.
    KRollForward rollForward() const;
    // Rolls the release forward (see KRollForward): the previous version's
    // package, read by its key and matched with its recorded size and
    // SHA-256, is copied inside the storage to the new version's package
    // name, the log gets the new version's entry saying what it restores, and
    // the record releases the new version with the package's SHA-256 and size.
    // Refused when the record holds no previous version.
    KResult rollback(QTextCodec *logCodec);
    // The log text of a rolled-forward version: which version it restores and that one's notes.
    static QString rollForwardNotes(const KRollForward &plan, const QString &restoredNotes, QTextCodec *logCodec);

private:
    // A failed step's result; its kind tells callers what to do next: Refused (nothing was tried
    // in storage), Conflict (someone else changed the records or holds the folder: load again),
    // Other (storage failed; the records may have changed: load again) or Cancelled.
    KResult fail(KResult::Kind kind, const QString &step, const QString &object, const QString &reason);
    KResult storageFailure(const QString &step, const QString &object, const KResult &failure);
    // Reads an object whole into stored; a missing one is stored.exists false.
    KResult readRecord(KStoredObject &stored);
    // Held for the whole of a write step.
    KResult lockFolder(std::unique_ptr<KOssFolderLock> &lock);
    // The folder's lock, then the records read again: a step that writes starts from both.
    KResult lockUnchanged(std::unique_ptr<KOssFolderLock> &lock);
    // Reads both records again; they must equal the loaded ones.
    KResult checkUnchanged();
    KResult refusedUnlessLoaded(const QString &step);
    // Stores the package over what was under its name before (before),
    // checking in the same read that it is a sound zip (nothing is stored
    // when it is not); digest receives what was stored, whose stored size is
    // then checked.
    KResult putPackage(const QString &packageKey, const QString &packagePath, const QString &shownPackage,
                       const KOssObjectInfo &before, KOssContentDigest &digest);
    // Reads the package under key and compares it with the recorded one;
    // digest receives what was read.
    KResult checkStoredPackage(const QString &step, const QString &key, const QString &version,
                               const KRecordedPackage &recorded, KOssContentDigest &digest);
    // Reads the package through its download address and compares it with the recorded one.
    KResult checkAddress(const QString &step, const QString &version, const KRecordedPackage &recorded);
    // The key in this brand's folder of the package an address names (its last path segment).
    QString packageKeyOf(const QString &url) const;
    QStringList releasedPackageKeys() const;
    // Writes the record that a release made, as the step's only write.
    KResult writeReleasedRecord(const QString &step, const QByteArray &newRecord);
    // Writes the log, then the record, putting the log back when the record loses;
    // then the package the record names must still be the one stored (digest).
    KResult writeLogAndRecord(const QString &step, const QString &packageKey, const KOssContentDigest &digest,
                              const QByteArray &newLog, const QByteArray &newRecord);
    QString packageUrlOf(const QString &packageKey) const;
    // Upload and release are refused until the next successful load.
    void forgetRecords(const QString &reason);
    // A failure naming what differs between the loaded records and fresh, if anything does.
    KResult describeChange(const QString &step, const KBrandRecords &fresh);
    // Writes content under stored.key on the condition of what was read, and
    // makes stored the new state.
    KResult writeRecord(KStoredObject &stored, const QByteArray &content);
    // Writes before over written, conditionally on written; removes written when before did not exist.
    KResult putBack(const KStoredObject &before, const KStoredObject &written);
    // After a lost record write: the log as it was before this step.
    QString putLogBack(const KStoredObject &before, const KStoredObject &written);
    // After the record is written: the package it names must hold what this
    // step stored (its size and ETag), and the record what this step wrote;
    // a package replaced meanwhile puts record and log back.
    KResult checkRecordedPackage(const QString &step, const QString &packageKey, const KOssContentDigest &digest,
                                 const KStoredObject &recordBefore, const KStoredObject &logBefore);
    bool reportProgress(const QString &key, qint64 done, qint64 total);
    KResult refusedUnlessSigning(const QString &step);
    // Fills in the statement of package, signs it and stores it under a name
    // not taken yet; package.statementUrl receives its address.
    KResult storeStatement(const QString &step, KReleaseStatement &statement, KRecordedPackage &package);
    // The end of a rollback once the package is in place: statement, log and record.
    KResult storeRollForward(KReleaseStatement &statement, KRecordedPackage &newPackage, const KRollForward &plan,
                             QTextCodec *logCodec, const QString &newKey, const KOssContentDigest &digest);
    // One above the sequence of the statements the record names.
    qint64 nextStatementSequence();
    void planWrite(const QString &key, const KOssCondition &condition, const QString &what, qint64 size,
                   const QByteArray &content = QByteArray());
    void startStep();

    KOssFunc *m_storage;
    KBrandFolder m_folder;
    KTransferCallback m_progress;
    bool m_addressCheck = true;
    KBrandRecords m_records;
    bool m_loaded = false;
    KResult m_loadResult;
    KReleaseSigning m_signing;
    bool m_dryRun = false;
    KPublishPlan m_plan;
};
