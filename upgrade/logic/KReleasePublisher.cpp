/*
 * Publishes upgrade packages of one brand in object storage: it uploads a test version, releases
 * it, or rolls back by republishing the previous package under a new number. load() reads the
 * version record, the log and the package names into m_records, and the three steps refuse to run
 * until it has succeeded. A step makes its cheap refusals first, takes the folder's lock, rereads
 * record and log to see that they are unchanged, and then stores what it needs, writing the
 * version record last. Record writes are conditional on the ETag last seen, and a conflict drops
 * the loaded state, so load() must be called again. In a dry run the steps collect their writes in
 * m_plan instead.
 */
#include "KReleasePublisher.h"

#include "KStatementVerifier.h"

#include "KAddressReader.h"
#include "KFileSlice.h"
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KPackageCheck.h"
#include "KTransferProgress.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KvNames.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QUrl>

#include <vector>

// Compares ETags without regard to outer spaces, one pair of quotes and letter case, so "AB12" in
// quotes equals a bare ab12. A weak ETag starts with W/ and not with a quote, so it keeps its
// prefix and differs from the strong one. Two empty ETags are equal, which is why
// checkRecordedPackage() tests for an empty one first.
bool sameEtag(const QByteArray &one, const QByteArray &other)
{
    auto bare = [](QByteArray etag) {
        etag = etag.trimmed();
        // The size test keeps a single quote character from counting as both the opening and the
        // closing one.
        if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
            etag = etag.mid(1, etag.size() - 2);
        return etag.toLower();
    };
    return bare(one) == bare(other);
}

namespace {

const QString kLoad = KPublishStep::load();
const QString kReread = KPublishStep::reread();
const QString kLock = KPublishStep::lock();
const QString kUpload = KPublishStep::upload();
const QString kRelease = KPublishStep::release();
const QString kRollback = KPublishStep::rollback();

// The listed name of a record: the exact one, or one that differs only in case.
QString listedName(const QStringList &listed, const QString &name)
{
    QString match;
    for (const QString &candidate : listed) {
        if (candidate == name)
            return candidate;
        // Remembers the first name that differs in case but goes on searching, since an exact
        // match later in the list takes precedence. The result is empty when neither is found.
        if (match.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
            match = candidate;
    }
    return match;
}

// "during this upload", "during the release", ... for the step that lost a write.
QString duringStep(const QString &step)
{
    // Steps other than release and rollback get the wording for an upload.
    if (step == kRelease)
        return KReleasePublisher::tr("was changed by someone else during the release");
    if (step == kRollback)
        return KReleasePublisher::tr("was changed by someone else during the rollback");
    return KReleasePublisher::tr("was changed by someone else during this upload");
}

// Statements of one version and state beyond this many names are refused.
constexpr int kMaximumStatementNames = 100;

// Shows a condition as the HTTP header it corresponds to; planWrite() puts it into the plan that
// people read.
QString conditionText(const KOssCondition &condition)
{
    switch (condition.kind) {
    case KOssCondition::IfNoneExists:
        return QStringLiteral("If-None-Match: *");
    case KOssCondition::IfMatch:
        return QStringLiteral("If-Match: %1").arg(QString::fromLatin1(condition.etag));
    default:
        return QStringLiteral("none");
    }
}

QString versionText(const QString &version)
{
    return version.isEmpty() ? KReleasePublisher::tr("(none)") : version;
}

// What differs between two readings of a version record, for people.
QStringList recordChanges(const KVersionRecord &before, const KVersionRecord &after)
{
    QStringList changes;
    if (before.version() != after.version())
        changes << KReleasePublisher::tr("version %1 is now %2").arg(versionText(before.version()), versionText(after.version()));
    if (before.testVersion() != after.testVersion()) {
        if (after.testVersion().isEmpty())
            changes << KReleasePublisher::tr("test version %1 is gone").arg(before.testVersion());
        else if (before.testVersion().isEmpty())
            changes << KReleasePublisher::tr("test version %1 was uploaded").arg(after.testVersion());
        else
            changes << KReleasePublisher::tr("test version %1 is now %2").arg(before.testVersion(), after.testVersion());
    }
    // A new version normally brings a new address, so the address is mentioned just when neither
    // version changed. An empty list therefore means that the difference lies in fields not
    // compared here.
    if (changes.isEmpty() && before.packageUrl() != after.packageUrl())
        changes << KReleasePublisher::tr("the package address is now %1").arg(after.packageUrl());
    return changes;
}

}

// Guards a record write against changes by others: an object that was read must still have the
// ETag it had then, and one that was absent must still be absent. It relies on exists and etag
// being kept current by readRecord(), writeRecord() and checkUnchanged().
KOssCondition KStoredObject::writeCondition() const
{
    return exists ? KOssCondition::ifMatch(etag) : KOssCondition::ifNoneExists();
}

KReleasePublisher::KReleasePublisher(KOssFunc *storage, const QString &brand)
    : m_storage(storage)
    , m_folder(brand)
{
    // These default keys are where the record and log are created if the brand has none yet. The
    // result starts as a failure so that a step called before load() can say why it refuses.
    m_records.record.key = m_folder.key(KvNames::versionRecordFileName());
    m_records.log.key = m_folder.key(KvNames::versionLogFileName());
    m_loadResult = KResult::failure(kLoad, m_folder.name(), tr("the records have not been read"));
}

// Builds the failure of a step. A conflict proves that m_records is out of date, so the records
// are forgotten on the way and further steps are refused until load() runs again. The reason set
// here replaces one that an earlier forgetRecords() gave.
KResult KReleasePublisher::fail(KResult::Kind kind, const QString &step, const QString &object, const QString &reason)
{
    if (kind == KResult::Kind::Conflict)
        forgetRecords(tr("they changed since they were read"));
    return KResult::failure(step, object, reason, kind);
}

// Translates a storage failure into one of a publishing step. Conflict and Cancelled keep their
// kind; the others, also NotFound, become Other, so callers that treat NotFound specially must
// test for it before they come here.
KResult KReleasePublisher::storageFailure(const QString &step, const QString &object, const KResult &failure)
{
    switch (failure.kind) {
    case KResult::Kind::Conflict:
        return fail(KResult::Kind::Conflict, step, object, failure.reason);
    case KResult::Kind::Cancelled:
        return fail(KResult::Kind::Cancelled, step, object, tr("cancelled"));
    case KResult::Kind::TooLarge:
        return fail(KResult::Kind::Other, step, object,
                    tr("is larger than %1 MB; records and logs that large are not read")
                        .arg(kMaximumRecordBytes / (1024 * 1024)));
    default:
        return fail(KResult::Kind::Other, step, object, failure.reason);
    }
}

// An object that does not exist is a success with exists false and no content, because a new brand
// has neither record nor log. On another failure stored is left as it was.
KResult KReleasePublisher::readRecord(KStoredObject &stored)
{
    QByteArray content;
    QByteArray etag;
    const KResult read = m_storage->readObject(stored.key, kMaximumRecordBytes, content, etag);
    if (read) {
        stored.exists = true;
        stored.bytes = content;
        stored.etag = etag;
        return read;
    }
    if (!read.is(KResult::Kind::NotFound))
        return read;
    stored.exists = false;
    stored.bytes.clear();
    stored.etag.clear();
    return KResult::success();
}

// Starts from empty records and sets m_loaded at the very end, so a failure halfway leaves the
// steps refused. The outcome is kept in m_loadResult for refusedUnlessLoaded() to quote.
KResult KReleasePublisher::load()
{
    m_loaded = false;
    m_records = KBrandRecords();
    m_records.record.key = m_folder.key(KvNames::versionRecordFileName());
    m_records.log.key = m_folder.key(KvNames::versionLogFileName());

    QStringList listed;
    // The folder is listed before reading, so that a record whose name differs only in case is
    // found under the name it really has.
    const KResult recordsListed = m_storage->get_all_objects_in_buket(m_folder.name(), listed, QStringLiteral("txt"));
    if (!recordsListed)
        return m_loadResult = storageFailure(kLoad, m_folder.name(), recordsListed);
    for (KStoredObject *stored : {&m_records.record, &m_records.log}) {
        const QString name = listedName(listed, stored->key.section(QLatin1Char('/'), -1));
        // Not listed means not there yet: the default key and exists false remain, and the first
        // write will demand that none exists.
        if (name.isEmpty())
            continue;
        // Later writes must go to the object that was read. With the default key, a record stored
        // in other letter case would get a second one beside it.
        stored->key = m_folder.key(name);
        const KResult read = readRecord(*stored);
        if (!read)
            return m_loadResult = storageFailure(kLoad, stored->key, read);
    }
    // A record that cannot be understood stops the load, since every later decision about versions
    // rests on it. An absent one is not parsed.
    if (m_records.record.exists && !m_records.version.parse(m_records.record.bytes))
        return m_loadResult = fail(KResult::Kind::Refused, kLoad, m_records.record.key, m_records.version.error());
    QStringList packages;
    const KResult packagesListed = m_storage->get_all_objects_in_buket(m_folder.name(), packages, QStringLiteral("zip"));
    if (!packagesListed)
        return m_loadResult = storageFailure(kLoad, m_folder.name(), packagesListed);
    m_records.packageNames.append(packages);
    m_loaded = true;
    return m_loadResult = KResult::success();
}

// Gathers version numbers from the record, the log's headers and the names of stored packages, so
// a number stays used even if just one of the three still shows it. Texts that are not valid
// numbers are dropped, and duplicates are recognised by their text.
QStringList KReleasePublisher::usedVersions() const
{
    const KVersionRecord &record = m_records.version;
    QStringList versions{record.version(), record.testVersion(), record.previousVersion(), record.restoredVersion()};
    versions += KVersionLog::headerVersions(m_records.log.bytes, KVersionLog::systemCodec());
    const QString ending = QStringLiteral(".zip");
    // Asking for a file name with an empty tag and cutting off the four characters of ".zip" gives
    // the part that the brand's packages share, without repeating the naming rule here.
    const QString prefix = KPackageBuilder::packageFileName(m_folder.brand(), QString()).chopped(ending.size());
    for (const QString &name : m_records.packageNames) {
        // If the prefix were "Brand-", then "Brand-1_24.zip" has 14 characters, and 14 - 6 - 4
        // leaves the four characters "1_24", which become version 1.24. Names of another form are
        // ignored.
        if (name.startsWith(prefix) && name.endsWith(ending, Qt::CaseInsensitive))
            versions.append(name.mid(prefix.size(), name.size() - prefix.size() - ending.size())
                                .replace(QLatin1Char('_'), QLatin1Char('.')));
    }
    QStringList numbers;
    for (const QString &version : qAsConst(versions)) {
        if (KVersionNumber::isValid(version) && !numbers.contains(version))
            numbers.append(version);
    }
    return numbers;
}

QString KReleasePublisher::highestUsedVersion() const
{
    return KVersionNumber::highest(usedVersions());
}

// Builds on the highest number used. Without a valid one it starts from the version the record
// shows, even if that is not a number.
QString KReleasePublisher::proposedVersion() const
{
    const QString highest = highestUsedVersion();
    return KVersionNumber::proposeNext(highest.isEmpty() ? m_records.version.shownVersion() : highest);
}

// Sorts a wanted version into the cases that upload() handles. The order of the tests matters: the
// pending test version is itself among the used ones, so with 1.3 pending a new 1.3 must be
// recognised as Same before the test for Used would refuse it.
KReleasePublisher::VersionCheck KReleasePublisher::checkNewVersion(const QString &newVersion) const
{
    if (!KVersionNumber::isValid(newVersion))
        return VersionCheck::Invalid;
    const KVersionRecord &record = m_records.version;
    const double newValue = KVersionNumber::value(newVersion);
    // Versions are compared by value and not by text. A recorded version that is not a number
    // matches nothing.
    auto is = [newValue](const QString &version) {
        return KVersionNumber::isValid(version) && KVersionNumber::value(version) == newValue;
    };
    const QString packageKey = m_folder.key(KPackageBuilder::packageFileName(m_folder.brand(), KVersionNumber::tag(newVersion)));
    // The package key is compared too, so a number whose file name belongs to a recorded released
    // or previous package is refused even when the version fields do not show it.
    if (is(record.version()) || is(record.previousVersion()) || releasedPackageKeys().contains(packageKey))
        return VersionCheck::Released;
    if (is(record.testVersion()))
        return VersionCheck::Same;
    const QString highest = highestUsedVersion();
    // Equal counts as used: with 1.24 as the highest, 1.24 and 1.23 are refused and 1.25 goes on
    // to the next test.
    if (!highest.isEmpty() && newValue <= KVersionNumber::value(highest))
        return VersionCheck::Used;
    const QString current = record.shownVersion();
    if (!current.isEmpty() && !KVersionNumber::isValid(current))
        return VersionCheck::CurrentInvalid;
    return VersionCheck::Newer;
}

// Compares what was loaded with a fresh reading and puts the difference into words. No difference
// is a success; any difference is a Conflict, which also forgets the loaded records. Content is
// compared rather than ETags, so a file rewritten with the same bytes does not count as changed.
KResult KReleasePublisher::describeChange(const QString &step, const KBrandRecords &fresh)
{
    QString object;
    QString reason;
    const KStoredObject &record = fresh.record;
    if (m_records.record.exists != record.exists || m_records.record.bytes != record.bytes) {
        KVersionRecord now;
        if (!record.exists)
            reason = tr("was deleted by someone else");
        else if (!now.parse(record.bytes))
            reason = tr("was changed by someone else and %1").arg(now.error());
        else {
            // Whether the record existed when it was loaded decides between "changed" and
            // "created".
            reason = m_records.record.exists ? tr("was changed by someone else") : tr("was created by someone else");
            const QStringList details = recordChanges(m_records.version, now);
            if (!details.isEmpty())
                reason += QStringLiteral(": ") + details.join(QStringLiteral(", "));
        }
        object = record.key;
    }
    const KStoredObject &log = fresh.log;
    if (m_records.log.exists != log.exists || m_records.log.bytes != log.bytes) {
        // The result names one object. When both changed, the record is the one named and the log
        // is added to its reason.
        if (!object.isEmpty()) {
            reason += tr("; %1 was changed too").arg(log.key);
        } else {
            object = log.key;
            reason = log.exists ? tr("was changed by someone else") : tr("was deleted by someone else");
            QTextCodec *codec = KVersionLog::systemCodec();
            const QString newest = KVersionLog::newestEntry(log.bytes, codec);
            // The last entry is quoted just when it differs from the one loaded; a change
            // elsewhere in the log is reported without it.
            if (log.exists && newest != KVersionLog::newestEntry(m_records.log.bytes, codec))
                reason += tr(": its last entry is now [%1]").arg(newest);
        }
    }
    if (object.isEmpty())
        return KResult::success();
    return fail(KResult::Kind::Conflict, step, object, reason);
}

// Locks first and rereads second. The other way round, another publisher could write between the
// check and the lock. The caller owns the lock and must keep it until its last write is done.
KResult KReleasePublisher::lockUnchanged(std::unique_ptr<KOssFolderLock> &lock)
{
    const KResult locked = lockFolder(lock);
    return locked ? checkUnchanged() : locked;
}

KResult KReleasePublisher::lockFolder(std::unique_ptr<KOssFolderLock> &lock)
{
    // A dry run takes no lock: the pointer stays empty and the lock object appears in the plan as
    // the first write.
    if (m_dryRun) {
        planWrite(m_folder.key(QStringLiteral(".kvupgrade.lock")), KOssCondition::ifNoneExists(),
                  tr("the folder's lock, held for the step and removed at its end"), 0);
        return KResult::success();
    }
    const KResult locked = m_storage->lockFolder(m_folder.name(), lock);
    if (locked)
        return locked;
    // A conflict here means that the lock is held by someone else, so it gets its own wording
    // before storageFailure() handles the rest.
    if (locked.is(KResult::Kind::Conflict))
        return fail(KResult::Kind::Conflict, kLock, m_folder.name(),
                    tr("another program is publishing for this brand (%1)").arg(locked.reason));
    return storageFailure(kLock, m_folder.name(), locked);
}

// Confirms under the lock that the record and log are still the ones the step's decisions were
// made on. The package names are not listed again.
KResult KReleasePublisher::checkUnchanged()
{
    // The copy supplies the keys to read and takes the new content, so m_records stays untouched
    // when a read fails.
    KBrandRecords fresh = m_records;
    for (KStoredObject *stored : {&fresh.record, &fresh.log}) {
        const KResult read = readRecord(*stored);
        if (!read)
            return storageFailure(kReread, stored->key, read);
    }
    const KResult unchanged = describeChange(kReread, fresh);
    if (!unchanged)
        return unchanged;
    // The same content under a new ETag (rewritten unchanged) is what this step builds on.
    m_records.record.etag = fresh.record.etag;
    m_records.log.etag = fresh.log.etag;
    return KResult::success();
}

// Bars further steps but leaves the content of m_records in place, so messages can still be built
// from it.
void KReleasePublisher::forgetRecords(const QString &reason)
{
    m_loaded = false;
    m_loadResult = KResult::failure(kLoad, m_folder.name(), reason);
}

// Writes a record under its condition. On success stored takes over the content and the new ETag,
// which a later write or putBack() needs to match this very write; on failure it still describes
// the earlier state. The answer of reportProgress() is not used, so a cancel does not stop the
// write here.
KResult KReleasePublisher::writeRecord(KStoredObject &stored, const QByteArray &content)
{
    reportProgress(stored.key, 0, content.size());
    QByteArray newEtag;
    const KResult written = m_storage->writeObject(stored.key, content, stored.writeCondition(), &newEtag);
    if (!written)
        return written;
    stored.exists = true;
    stored.bytes = content;
    stored.etag = newEtag;
    return written;
}

// Undoes a write of this step: before is the state to return to, written is what the step stored.
// An earlier content is written back on the condition that the object still has the ETag of this
// step's write, so a newer write by someone else is not overwritten.
KResult KReleasePublisher::putBack(const KStoredObject &before, const KStoredObject &written)
{
    if (before.exists)
        return m_storage->writeObject(written.key, before.bytes, written.writeCondition());
    // Nothing existed to go back to: remove what was written, unless someone replaced it meanwhile.
    KOssObjectInfo info;
    const KResult looked = m_storage->statObject(written.key, info);
    // Nothing is left to undo when the object is gone or holds someone else's content, so both
    // count as success.
    if (looked && (!info.exists || !sameEtag(info.etag, written.etag)))
        return looked;
    // After the test above, exists can be false just when the lookup itself failed. That failure
    // is returned and nothing is deleted.
    if (!info.exists)
        return looked;
    return m_storage->delete_object(written.key);
}

// Returns the text to add to a failure message: empty when the log was restored, otherwise a note
// that it still holds the new entry.
QString KReleasePublisher::putLogBack(const KStoredObject &before, const KStoredObject &written)
{
    const KResult putBackResult = putBack(before, written);
    if (putBackResult)
        return QString();
    return tr("; %1 could not be put back and holds the entry of this upload (%2)").arg(written.key, putBackResult.reason);
}

// The last check, after log and record are written: does the storage still hold the package that
// the record now names, and the record itself? If the package was replaced, record and log are
// both put back. If just the record was replaced, it is left alone, as it now belongs to someone
// else.
KResult KReleasePublisher::checkRecordedPackage(const QString &step, const QString &packageKey, const KOssContentDigest &digest,
                                                const KStoredObject &recordBefore, const KStoredObject &logBefore)
{
    KOssObjectInfo stored;
    const KResult looked = m_storage->statObject(packageKey, stored);
    // Without an answer it is not known whether the package is right, so nothing is put back; the
    // records are forgotten and have to be loaded again.
    if (!looked) {
        forgetRecords(tr("the package could not be checked after the upload"));
        return fail(KResult::Kind::Other, step, packageKey,
                    tr("was stored and recorded, but could not be checked afterwards: %1").arg(looked.reason));
    }
    // Without an ETag from the transfer the size alone decides.
    const bool ours = stored.exists && stored.size == digest.size
                      && (digest.etag.isEmpty() || sameEtag(stored.etag, digest.etag));
    if (ours) {
        // A service that does not refuse stale writes shows a lost record only when it is read again.
        KStoredObject record = m_records.record;
        const KResult read = readRecord(record);
        if (!read)
            return storageFailure(step, record.key, read);
        if (record.exists && record.bytes == m_records.record.bytes)
            return KResult::success();
        forgetRecords(tr("Update.txt was replaced after this upload wrote it"));
        return fail(KResult::Kind::Conflict, step, record.key, tr("was replaced by someone else after this upload wrote it"));
    }
    QString reason = stored.exists ? tr("holds other bytes than this upload stored (%1 bytes, ETag %2; this upload: %3 bytes, ETag %4)")
                                         .arg(stored.size)
                                         .arg(QString::fromLatin1(stored.etag))
                                         .arg(digest.size)
                                         .arg(QString::fromLatin1(digest.etag))
                                   : tr("is no longer stored");
    reason += tr(": someone else replaced it after this upload stored it");
    // The record goes back first, because it is what names the package; it then no longer does so
    // even if restoring the log fails. Both calls rely on the ETags that writeRecord() left in
    // m_records.
    const KResult recordPutBack = putBack(recordBefore, m_records.record);
    if (recordPutBack)
        reason += tr("; %1 was put back").arg(m_records.record.key);
    else
        reason += tr("; %1 could not be put back and names this package (%2)").arg(m_records.record.key, recordPutBack.reason);
    reason += putLogBack(logBefore, m_records.log);
    forgetRecords(tr("the stored package is not the one uploaded"));
    return fail(KResult::Kind::Conflict, step, packageKey, reason);
}

// False asks the running transfer to stop. Without a callback the answer is to go on.
bool KReleasePublisher::reportProgress(const QString &key, qint64 done, qint64 total)
{
    return !m_progress || m_progress(key, done, total);
}

// Encodes the key for an address but leaves its slashes as separators: "a b/c.zip" becomes
// "a%20b/c.zip". Statement addresses are formed the same way.
QString KReleasePublisher::packageUrlOf(const QString &packageKey) const
{
    return m_storage->getPacketUrlPrefix() + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(packageKey, "/"));
}

// Keeps just the file name of an address and places it in this brand's folder, so an address
// recorded under another host still leads to the stored object. An address without a file name
// gives an empty key, which callers must test for.
QString KReleasePublisher::packageKeyOf(const QString &url) const
{
    const QString name = QUrl(url).path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    return name.isEmpty() ? QString() : m_folder.key(name);
}

// Keys that an upload may not write to, because the record names them as the released or the
// previous package.
QStringList KReleasePublisher::releasedPackageKeys() const
{
    QStringList keys;
    for (const KRecordedPackage &package : {m_records.version.releasedPackage(), m_records.version.previousPackage()}) {
        const QString key = packageKeyOf(package.url);
        if (!key.isEmpty())
            keys.append(key);
    }
    return keys;
}

// Quotes the result of the last load, so people learn why the records are unavailable and not just
// that they are.
KResult KReleasePublisher::refusedUnlessLoaded(const QString &step)
{
    if (m_loaded)
        return KResult::success();
    return fail(KResult::Kind::Refused, step, m_folder.name(),
                tr("the brand's records were not read (%1)").arg(m_loadResult.message()));
}

// Stores the package and returns in digest the checksum and size that go into the statement and
// the record. The before argument is what the caller found under the key: the upload replaces
// exactly that object, or demands that there is none.
KResult KReleasePublisher::putPackage(const QString &packageKey, const QString &packagePath, const QString &shownPackage,
                                      const KOssObjectInfo &before, KOssContentDigest &digest)
{
    if (m_dryRun) {
        const qint64 size = QFileInfo(packagePath).size();
        // A dry run computes the checksum from the local file, so that the planned statement and
        // record show real values. There is no ETag, as nothing was stored.
        digest = KOssContentDigest{KFileSlice::sha256Hex(packagePath, 0, size), size, QByteArray()};
        if (digest.sha256Hex.isEmpty())
            return fail(KResult::Kind::Refused, kUpload, QDir::toNativeSeparators(packagePath), tr("cannot be read"));
        planWrite(packageKey, before.exists ? KOssCondition::ifMatch(before.etag) : KOssCondition::ifNoneExists(),
                  tr("the package"), size);
        return KResult::success();
    }
    {
        // The enclosing block ends the life of this object with the transfer, before the stored
        // package is looked at.
        const KTransferProgress progress(m_storage, packageKey, m_progress);
        const KOssCondition condition = before.exists ? KOssCondition::ifMatch(before.etag) : KOssCondition::ifNoneExists();
        // Sees the bytes while they are read for the upload, so the package that is checked is the
        // one that is sent.
        KPackageCheck check;
        const KResult uploaded = m_storage->put_object_from_file(packageKey, packagePath, condition, &digest, &check);
        if (!uploaded) {
            // The package's own problem is asked for first: a refusal by the check also makes the
            // upload fail, and the storage's message would hide the real cause.
            if (!check.problem().isEmpty())
                return fail(KResult::Kind::Refused, kUpload, shownPackage, check.problem());
            if (uploaded.is(KResult::Kind::Conflict))
                return fail(KResult::Kind::Conflict, kUpload, packageKey, tr("was stored by someone else during this upload"));
            return storageFailure(kUpload, packageKey, uploaded);
        }
    }
    // Statement and record both carry the SHA-256, so the step cannot go on without one, although
    // the package is already stored.
    if (digest.sha256Hex.isEmpty())
        return fail(KResult::Kind::Other, kUpload, packageKey, tr("was stored, but the storage gave no checksum of it"));
    KOssObjectInfo stored;
    const KResult looked = m_storage->statObject(packageKey, stored);
    if (!looked)
        return storageFailure(kUpload, packageKey, looked);
    if (!stored.exists)
        return fail(KResult::Kind::Other, kUpload, packageKey, tr("is not found in storage after its upload"));
    // Compares the stored size with the number of bytes sent before a statement or record is
    // allowed to name the package.
    if (stored.size != digest.size)
        return fail(KResult::Kind::Other, kUpload, packageKey,
                    tr("holds %1 bytes after its upload, but %2 were sent").arg(stored.size).arg(digest.size));
    return KResult::success();
}

// Publishes a package as the pending test version. Refusals that need no storage access come
// before the lock; then package, statement, log and record are stored in that order, so the record
// does not name something that is not stored yet. A failure after the upload can leave the package
// or statement in storage without the record naming it.
KResult KReleasePublisher::upload(const KUploadRequest &request, QTextCodec *logCodec)
{
    startStep();
    const KResult loaded = refusedUnlessLoaded(kUpload);
    if (!loaded)
        return loaded;
    // Asked before anything is stored, since a package without a signed statement could not be
    // recorded.
    const KResult signing = refusedUnlessSigning(kUpload);
    if (!signing)
        return signing;
    const QString versionObject = tr("version \"%1\"").arg(request.version);
    switch (checkNewVersion(request.version)) {
    case VersionCheck::Newer:
        break;
    case VersionCheck::Invalid:
        return fail(KResult::Kind::Refused, kUpload, versionObject,
                    tr("is not a version number (digits with an optional fractional part, such as 1.24)"));
    case VersionCheck::Released:
        return fail(KResult::Kind::Refused, kUpload, versionObject,
                    tr("was released; a released package is never replaced. Upload the new package as version %1")
                        .arg(proposedVersion()));
    case VersionCheck::Used:
        return fail(KResult::Kind::Refused, kUpload, versionObject,
                    tr("is not above %1, the highest version number this brand has used (in its record, log or stored "
                       "packages); a number is used only once. Upload it as version %2")
                        .arg(highestUsedVersion(), proposedVersion()));
    // Replacing the pending test upload is allowed, but needs the caller's explicit confirmation.
    case VersionCheck::Same:
        if (!request.confirmed)
            return fail(KResult::Kind::Refused, kUpload, versionObject,
                        tr("is the pending test version; replacing its upload must be confirmed"));
        break;
    case VersionCheck::CurrentInvalid:
        if (!request.confirmed)
            return fail(KResult::Kind::Refused, kUpload, m_records.record.key,
                        tr("holds the version \"%1\", which is not a version number; publishing over it must be confirmed")
                            .arg(m_records.version.shownVersion()));
        break;
    }
    // The log finds its entries by their header lines, so a line of the notes that looks like one
    // would split the entry in two. Line numbers count from 1; 0 means that no such line was
    // found.
    const KVersionLog::NotesLine header = KVersionLog::headerLikeLine(request.notes);
    if (header.number > 0)
        return fail(KResult::Kind::Refused, kUpload, tr("release notes"),
                    tr("line %1 \"%2\" would be read as the header of a version in the log; reword it")
                        .arg(header.number)
                        .arg(header.text));
    const QFileInfo package(request.packagePath);
    const QString shownPackage = QDir::toNativeSeparators(request.packagePath);
    QString readPath;
    // Sets readPath to the regular file to read, which differs from the requested path when that
    // is a link. Messages go on showing the path that the user gave.
    const QString fileProblem = KPackageCheck::fileProblem(request.packagePath, &readPath);
    if (!fileProblem.isEmpty())
        return fail(KResult::Kind::Refused, kUpload, shownPackage, fileProblem);
    const QString expectedName = KPackageBuilder::packageFileName(m_folder.brand(), KVersionNumber::tag(request.version));
    // The name is taken from the requested path and not from the target of a link. It must match
    // because usedVersions() reads the version back out of the name.
    if (package.fileName() != expectedName)
        return fail(KResult::Kind::Refused, kUpload, package.fileName(),
                    tr("is not the package made for %1 version %2 (%3)").arg(m_folder.brand(), request.version, expectedName));

    const QString packageKey = m_folder.key(package.fileName());
    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockFolder(lock);
    if (!locked)
        return locked;
    // Looked at before the records are read again: a package that another
    // publisher stores under this name from now on makes this put fail.
    KOssObjectInfo storedPackage;
    const KResult looked = m_storage->statObject(packageKey, storedPackage);
    if (!looked)
        return storageFailure(kReread, packageKey, looked);
    const KResult unchanged = checkUnchanged();
    if (!unchanged)
        return unchanged;

    KOssContentDigest digest;
    const KResult stored = putPackage(packageKey, readPath, shownPackage, storedPackage, digest);
    if (!stored)
        return stored;
    // Makes the number count as used from now on, also when a later part of this step fails.
    // Replacing a test upload finds its name already there, and a dry run stores none.
    if (!m_dryRun && !m_records.packageNames.contains(package.fileName()))
        m_records.packageNames.append(package.fileName());
    // The last field, the statement's address, is still empty here; storeStatement() fills it in,
    // so the new record must be built after that call.
    KRecordedPackage uploaded{packageUrlOf(packageKey), QString::fromLatin1(digest.sha256Hex), QString::number(digest.size), QString()};
    KReleaseStatement statement;
    statement.version = request.version;
    statement.state = QStringLiteral("testing");
    const KResult stated = storeStatement(kUpload, statement, uploaded);
    if (!stated)
        return stated;
    const QByteArray newRecord = m_records.version.withTestVersion(request.version, uploaded);
    const QByteArray newLog = KVersionLog::rewrite(m_records.log.bytes, request.version, request.notes, logCodec);
    return writeLogAndRecord(kUpload, packageKey, digest, newLog, newRecord);
}

// Writes the log first and the record last, because it is the record that makes the version known.
// If the record cannot be written, the log is put back, so the two keep describing the same state.
KResult KReleasePublisher::writeLogAndRecord(const QString &step, const QString &packageKey, const KOssContentDigest &digest,
                                             const QByteArray &newLog, const QByteArray &newRecord)
{
    if (m_dryRun) {
        // The conditions are those that the real writes would use.
        planWrite(m_records.log.key, m_records.log.writeCondition(), tr("the version log"), newLog.size(), newLog);
        planWrite(m_records.record.key, m_records.record.writeCondition(), tr("the version record"), newRecord.size(), newRecord);
        m_plan.recordAfter = newRecord;
        return KResult::success();
    }
    // Copied before writing, because writeRecord() replaces content and ETag in m_records, while
    // putting back needs the earlier ones.
    const KStoredObject logBefore = m_records.log;
    const KStoredObject recordBefore = m_records.record;
    const KResult logWritten = writeRecord(m_records.log, newLog);
    if (!logWritten) {
        forgetRecords(tr("writing UpdateLog.txt failed"));
        if (logWritten.is(KResult::Kind::Conflict))
            return fail(KResult::Kind::Conflict, step, m_records.log.key, duringStep(step));
        return storageFailure(step, m_records.log.key, logWritten);
    }
    const KResult recordWritten = writeRecord(m_records.record, newRecord);
    if (!recordWritten) {
        const bool lost = recordWritten.is(KResult::Kind::Conflict);
        const QString reason = lost ? duringStep(step) : recordWritten.reason;
        // At this point m_records.log holds the ETag of the write just made, which is what allows
        // the log to be put back without overwriting a newer one.
        const QString logNote = putLogBack(logBefore, m_records.log);
        forgetRecords(tr("writing Update.txt failed"));
        return fail(lost ? KResult::Kind::Conflict : KResult::Kind::Other, step, m_records.record.key, reason + logNote);
    }
    const KResult recorded = checkRecordedPackage(step, packageKey, digest, recordBefore, logBefore);
    if (!recorded)
        return recorded;
    // Brings the parsed view in line with the bytes just written, so another step can follow
    // without a new load().
    m_records.version.parse(newRecord);
    return KResult::success();
}

// A release changes the record alone: the log entry was written with the upload and the package
// stays where it is, so there is nothing to put back when the write fails.
KResult KReleasePublisher::writeReleasedRecord(const QString &step, const QByteArray &newRecord)
{
    if (m_dryRun) {
        planWrite(m_records.record.key, m_records.record.writeCondition(), tr("the version record"), newRecord.size(), newRecord);
        m_plan.recordAfter = newRecord;
        return KResult::success();
    }
    const KResult written = writeRecord(m_records.record, newRecord);
    if (!written) {
        forgetRecords(tr("writing Update.txt failed"));
        if (written.is(KResult::Kind::Conflict))
            return fail(KResult::Kind::Conflict, step, m_records.record.key, duringStep(step));
        return storageFailure(step, m_records.record.key, written);
    }
    m_records.version.parse(newRecord);
    return KResult::success();
}

// Downloads the package from its public address, as a customer would, and compares it with the
// record. Without m_addressCheck this is skipped and counts as passed.
KResult KReleasePublisher::checkAddress(const QString &step, const QString &version, const KRecordedPackage &recorded)
{
    if (!m_addressCheck)
        return KResult::success();
    if (recorded.url.isEmpty())
        return fail(KResult::Kind::Refused, step, m_records.record.key, tr("gives no download address of version %1").arg(version));
    // Both values are needed for the comparison below, so a record lacking either is refused
    // before the download begins.
    if (recorded.sha256.isEmpty() || recorded.size.isEmpty())
        return fail(KResult::Kind::Refused, step, m_records.record.key,
                    tr("holds no SHA-256 and size of the package of version %1 to check it with; upload it again")
                        .arg(version));
    const qint64 total = recorded.size.toLongLong();
    reportProgress(recorded.url, 0, total);
    // Progress is shown against the recorded size, and the total that the reader passes is
    // ignored. A false answer from the progress callback is what cancels the download.
    const KAddressReader::Result served = KAddressReader::read(
        recorded.url, [&](qint64 done, qint64) { return reportProgress(recorded.url, done, total); });
    if (served.cancelled)
        return fail(KResult::Kind::Cancelled, step, recorded.url, tr("cancelled"));
    if (!served.ok)
        return fail(KResult::Kind::Refused, step, recorded.url,
                    tr("answered \"%1\": customers could not download version %2 from there")
                        .arg(served.answer, version));
    // The size is compared as decimal text and the checksum against the recorded one in lower
    // case. Either difference refuses the step.
    if (QString::number(served.digest.size) != recorded.size
        || QString::fromLatin1(served.digest.sha256Hex) != recorded.sha256.toLower())
        return fail(KResult::Kind::Refused, step, recorded.url,
                    tr("serves %1 bytes with SHA-256 %2, but the record gives %3 bytes with SHA-256 %4 for version %5")
                        .arg(served.digest.size)
                        .arg(QString::fromLatin1(served.digest.sha256Hex), recorded.size, recorded.sha256, version));
    return KResult::success();
}

// Turns the pending test version into the released one. expectedVersion is the version the caller
// means to release; it must equal the recorded one as text, so a test version that changed in the
// meantime is not released by mistake.
KResult KReleasePublisher::release(const QString &expectedVersion)
{
    startStep();
    const KResult loaded = refusedUnlessLoaded(kRelease);
    if (!loaded)
        return loaded;
    const KResult signing = refusedUnlessSigning(kRelease);
    if (!signing)
        return signing;
    // A reference into m_records, not a copy. It stays valid through the reread under the lock,
    // which takes over new ETags but does not touch the parsed record.
    const KVersionRecord &current = m_records.version;
    if (!current.isTesting())
        return fail(KResult::Kind::Refused, kRelease, m_records.record.key, tr("holds no test version to release"));
    if (current.testVersion() != expectedVersion)
        return fail(KResult::Kind::Refused, kRelease, m_records.record.key,
                    tr("holds the test version %1, not %2").arg(current.testVersion(), expectedVersion));
    if (!KVersionNumber::isValid(current.testVersion()))
        return fail(KResult::Kind::Refused, kRelease, m_records.record.key,
                    tr("holds the test version \"%1\", which is not a version number; upload a version first")
                        .arg(current.testVersion()));
    // With 1.30 released, a test version of 1.29 or 1.30 is refused. If the released version is
    // not a number, there is nothing to compare with and the test is skipped.
    if (KVersionNumber::isValid(current.version())
        && KVersionNumber::value(current.testVersion()) <= KVersionNumber::value(current.version()))
        return fail(KResult::Kind::Refused, kRelease, m_records.record.key,
                    tr("holds the test version %1, which is not above the released version %2; a release never lowers "
                       "the version. Upload the package again as version %3")
                        .arg(current.testVersion(), current.version(), proposedVersion()));

    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockUnchanged(lock);
    if (!locked)
        return locked;
    // Done before the statement is signed and stored, so a package that customers cannot fetch
    // does not get a release statement.
    const KResult served = checkAddress(kRelease, current.testVersion(), current.testPackage());
    if (!served)
        return served;
    // A copy, because storeStatement() writes the address of the new statement into it; that
    // address is all that withRelease() needs to be given.
    KRecordedPackage released = current.testPackage();
    KReleaseStatement statement;
    statement.version = current.testVersion();
    statement.state = QStringLiteral("released");
    const KResult stated = storeStatement(kRelease, statement, released);
    if (!stated)
        return stated;
    return writeReleasedRecord(kRelease, current.withRelease(released.statementUrl));
}

KRollForward KReleasePublisher::rollForward() const
{
    const KVersionRecord &record = m_records.version;
    if (record.previousVersion().isEmpty())
        return {};
    return {record.version(), record.previousVersion(), proposedVersion()};
}

QString KReleasePublisher::rollForwardNotes(const KRollForward &plan, const QString &restoredNotes, QTextCodec *logCodec)
{
    QString line = QStringLiteral("恢复版本 %1 的升级包（撤回版本 %2）。").arg(plan.restored, plan.withdrawn);
    // Falls back to English when the log's codec has no characters for the Chinese line, which
    // would otherwise be damaged on writing.
    if (!logCodec->canEncode(line))
        line = QStringLiteral("Restores the package of version %1 (withdraws version %2).").arg(plan.restored, plan.withdrawn);
    return restoredNotes.isEmpty() ? line : line + QLatin1Char('\n') + restoredNotes;
}

// Downloads a stored package to a temporary file and measures it, so the digest comes from the
// actual bytes and not from the record. The digest has no ETag yet; rollback() sets it from the
// new copy.
KResult KReleasePublisher::checkStoredPackage(const QString &step, const QString &key, const QString &version,
                                              const KRecordedPackage &recorded, KOssContentDigest &digest)
{
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/package-XXXXXX.zip"));
    if (!copy.open())
        return fail(KResult::Kind::Other, step, QDir::toNativeSeparators(copy.fileName()),
                    tr("cannot be written to check the package: %1").arg(copy.errorString()));
    // Opening was needed to create the file and fix its name. It is closed so that the download
    // can write to it by name; the file is deleted when copy goes out of scope.
    copy.close();
    const KResult downloaded = m_storage->backend().download(
        key, copy.fileName(), [&](qint64 done, qint64 total) { return reportProgress(key, done, total); });
    if (!downloaded) {
        if (downloaded.is(KResult::Kind::NotFound))
            return fail(KResult::Kind::Refused, step, key, tr("the package of version %1 is no longer stored").arg(version));
        return storageFailure(step, key, downloaded);
    }
    const qint64 size = QFileInfo(copy.fileName()).size();
    digest = KOssContentDigest{KFileSlice::sha256Hex(copy.fileName(), 0, size), size, QByteArray()};
    if (digest.sha256Hex.isEmpty())
        return fail(KResult::Kind::Other, step, key, tr("was downloaded, but the copy cannot be read"));
    // A size or SHA-256 that the record does not hold is not compared; the measured values are
    // used from here on.
    if (!recorded.size.isEmpty() && QString::number(size) != recorded.size)
        return fail(KResult::Kind::Refused, step, key,
                    tr("holds %1 bytes, but the package of version %2 had %3").arg(size).arg(version, recorded.size));
    if (!recorded.sha256.isEmpty() && QString::fromLatin1(digest.sha256Hex) != recorded.sha256.toLower())
        return fail(KResult::Kind::Refused, step, key,
                    tr("holds other bytes than the package of version %1 (SHA-256 %2, recorded %3)")
                        .arg(version, QString::fromLatin1(digest.sha256Hex), recorded.sha256));
    return KResult::success();
}

// Rolls back by going forward: the previous version's package is copied inside the storage to a
// new, higher version number and recorded as released. The steps are lock and reread, verify the
// stored source, copy it, check the copy, then store statement, log and record through
// storeRollForward().
KResult KReleasePublisher::rollback(QTextCodec *logCodec)
{
    startStep();
    const KResult loaded = refusedUnlessLoaded(kRollback);
    if (!loaded)
        return loaded;
    const KResult signing = refusedUnlessSigning(kRollback);
    if (!signing)
        return signing;
    const KVersionRecord &current = m_records.version;
    if (current.previousVersion().isEmpty())
        return fail(KResult::Kind::Refused, kRollback, m_records.record.key, tr("holds no previous version to roll back to"));
    if (!KVersionNumber::isValid(current.previousVersion()))
        return fail(KResult::Kind::Refused, kRollback, m_records.record.key,
                    tr("holds the previous version \"%1\", which is not a version number")
                        .arg(current.previousVersion()));
    const KRecordedPackage previous = current.previousPackage();
    const QString sourceKey = packageKeyOf(previous.url);
    if (sourceKey.isEmpty())
        return fail(KResult::Kind::Refused, kRollback, m_records.record.key,
                    tr("holds no address of the package of version %1").arg(current.previousVersion()));
    const KRollForward plan = rollForward();
    // A number is used once, so the proposal must lie strictly above the highest one known; an
    // equal one is refused.
    if (!KVersionNumber::isValid(plan.newVersion)
        || KVersionNumber::value(plan.newVersion) <= KVersionNumber::value(highestUsedVersion()))
        return fail(KResult::Kind::Refused, kRollback, m_records.record.key,
                    tr("no new version number above %1 can be formed").arg(highestUsedVersion()));

    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockUnchanged(lock);
    if (!locked)
        return locked;
    // The ETag found here, before the download, is the one the copy is tied to below. Looking it
    // up after the check could pin bytes that were never verified.
    KOssObjectInfo source;
    const KResult sourceLooked = m_storage->statObject(sourceKey, source);
    if (!sourceLooked)
        return storageFailure(kRollback, sourceKey, sourceLooked);
    if (!source.exists)
        return fail(KResult::Kind::Refused, kRollback, sourceKey,
                    tr("the package of version %1 is no longer stored").arg(plan.restored));
    KOssContentDigest digest;
    const KResult intact = checkStoredPackage(kRollback, sourceKey, plan.restored, previous, digest);
    if (!intact)
        return intact;

    const QString newName = KPackageBuilder::packageFileName(m_folder.brand(), KVersionNumber::tag(plan.newVersion));
    const QString newKey = m_folder.key(newName);
    KRecordedPackage newPackage{packageUrlOf(newKey), QString::fromLatin1(digest.sha256Hex), QString::number(digest.size),
                                QString()};
    KReleaseStatement statement;
    statement.version = plan.newVersion;
    statement.state = QStringLiteral("released");
    statement.restores = plan.restored;
    statement.withdraws = plan.withdrawn;
    // The dry run has verified the source by now. It plans the copy and goes straight to the
    // shared end, since there is no new object to look at or download.
    if (m_dryRun) {
        planWrite(newKey, KOssCondition::ifNoneExists(),
                  tr("a copy inside the storage of %1 (while it holds ETag %2)").arg(sourceKey, QString::fromLatin1(source.etag)),
                  digest.size);
        return storeRollForward(statement, newPackage, plan, logCodec, newKey, digest);
    }
    reportProgress(newKey, 0, digest.size);
    // Succeeds on two conditions: the source still has the ETag seen before it was checked, and
    // nothing is stored under the new key.
    const KResult copiedInside = m_storage->copyObject(sourceKey, newKey, source.etag, KOssCondition::ifNoneExists());
    if (!copiedInside) {
        if (copiedInside.is(KResult::Kind::Conflict))
            return fail(KResult::Kind::Conflict, kRollback, newKey, tr("was stored by someone else during this rollback"));
        return storageFailure(kRollback, newKey, copiedInside);
    }
    // Added as soon as the copy exists, so its number counts as used even if the rollback fails
    // further on.
    m_records.packageNames.append(newName);
    KOssObjectInfo copied;
    const KResult copyLooked = m_storage->statObject(newKey, copied);
    if (!copyLooked)
        return storageFailure(kRollback, newKey, copyLooked);
    if (!copied.exists || copied.size != digest.size)
        return fail(KResult::Kind::Other, kRollback, newKey,
                    tr("holds %1 bytes after the copy, but %2 were copied").arg(copied.size).arg(digest.size));
    reportProgress(newKey, digest.size, digest.size);
    // The ETag of the copy, not of the source, is what checkRecordedPackage() will compare with
    // after the record is written.
    digest.etag = copied.etag;
    // Possible just now, because the new address serves nothing before the copy is made; still
    // ahead of the statement and the record.
    const KResult served = checkAddress(kRollback, plan.newVersion, newPackage);
    if (!served)
        return served;
    return storeRollForward(statement, newPackage, plan, logCodec, newKey, digest);
}

// The common end of a real and a dry rollback. The statement has to be stored first, since that
// fills in the statement address of newPackage, which then goes into the record.
KResult KReleasePublisher::storeRollForward(KReleaseStatement &statement, KRecordedPackage &newPackage, const KRollForward &plan,
                                            QTextCodec *logCodec, const QString &newKey, const KOssContentDigest &digest)
{
    const KResult stated = storeStatement(kRollback, statement, newPackage);
    if (!stated)
        return stated;
    // The notes of the restored version are taken from the log as it stands and repeated under the
    // new number, after the line that explains the rollback.
    const QString restoredNotes = KVersionLog::readEntry(m_records.log.bytes, plan.restored, logCodec,
                                                         QTextCodec::codecForName("GBK"));
    const QByteArray newLog = KVersionLog::rewrite(m_records.log.bytes, plan.newVersion,
                                                   rollForwardNotes(plan, restoredNotes, logCodec), logCodec);
    return writeLogAndRecord(kRollback, newKey, digest, newLog, m_records.version.withRollForward(plan.newVersion, newPackage));
}

// Called first by each step, so that the plan of an earlier step does not remain visible when this
// one is refused.
void KReleasePublisher::startStep()
{
    m_plan = KPublishPlan();
    m_plan.recordBefore = m_records.record.bytes;
}

void KReleasePublisher::planWrite(const QString &key, const KOssCondition &condition, const QString &what, qint64 size,
                                  const QByteArray &content)
{
    m_plan.writes.append(KPlannedWrite{key, conditionText(condition), what, size, content});
}

KResult KReleasePublisher::refusedUnlessSigning(const QString &step)
{
    const QString refusal = m_signing.refusal(m_folder.brand());
    if (refusal.isEmpty())
        return KResult::success();
    return fail(KResult::Kind::Refused, step, tr("signing keys"), refusal);
}

// Accepts an address just when its decoded path ends with the key that the file would have in this
// brand's statement folder. With the key "Brand/releases/1.3.testing.json", an address ending in
// "/Brand/releases/1.3.testing.json" gives that key and one ending in
// "/Other/releases/1.3.testing.json" gives an empty string.
QString KReleasePublisher::statementKeyOf(const QString &url) const
{
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    const QString name = path.section(QLatin1Char('/'), -1);
    const QString key = m_folder.key(statementFolderName() + QLatin1Char('/') + name);
    if (name.isEmpty() || !path.endsWith(QLatin1Char('/') + key))
        return QString();
    return key;
}

// Takes the highest sequence among the statements that the record names for its released and test
// packages, and adds one: 7 and 8 give 9. A statement that is missing, unreadable or not parsable
// is passed over, so a brand without any starts at 1.
qint64 KReleasePublisher::nextStatementSequence()
{
    qint64 newest = 0;
    const KVersionRecord &record = m_records.version;
    for (const QString &url : {record.releasedPackage().statementUrl, record.testPackage().statementUrl}) {
        const QString key = statementKeyOf(url);
        QByteArray content;
        QByteArray etag;
        KReleaseStatement statement;
        QString problem;
        if (!key.isEmpty() && m_storage->readObject(key, kMaximumRecordBytes, content, etag)
            && KReleaseStatement::parse(content, &statement, &problem))
            newest = qMax(newest, statement.sequence);
    }
    return newest + 1;
}

// Completes, signs and stores a statement, then writes its address into package for the record.
// Callers set version and state, and for a rollback also what is restored and withdrawn. It relies
// on the folder's lock while it looks for a sequence and a free name.
KResult KReleasePublisher::storeStatement(const QString &step, KReleaseStatement &statement, KRecordedPackage &package)
{
    statement.brand = m_folder.brand();
    statement.packageUrl = package.url;
    statement.sha256 = package.sha256.toLower();
    statement.size = package.size.toLongLong();
    statement.time = QDateTime::currentDateTimeUtc();
    statement.operatorName = KReleaseSigning::operatorName();
    statement.sequence = nextStatementSequence();
    // Comes after the last field is set and before signing, so that the payload can cover them
    // all.
    statement.buildPayload();
    const KResult signedStatement = m_signing.sign(statement);
    if (!signedStatement)
        return fail(KResult::Kind::Refused, step, tr("signing keys"), signedStatement.reason);
    const QByteArray bytes = statement.toBytes();
    const QString base = statementFolderName() + QLatin1Char('/') + statement.version + QLatin1Char('.') + statement.state;
    // For version 1.3 in state testing the names tried are 1.3.testing.json, 1.3.testing.2.json
    // and so on up to 1.3.testing.100.json. A stored statement is kept and the new one takes the
    // next free name.
    for (int n = 1; n <= kMaximumStatementNames; ++n) {
        const QString key = m_folder.key(base + (n > 1 ? QStringLiteral(".%1").arg(n) : QString()) + QStringLiteral(".json"));
        // Looked at first as well: a service that ignores If-None-Match must not replace one either.
        KOssObjectInfo info;
        const KResult looked = m_storage->statObject(key, info);
        if (!looked)
            return storageFailure(step, key, looked);
        if (info.exists)
            continue;
        if (m_dryRun) {
            planWrite(key, KOssCondition::ifNoneExists(), tr("the statement of version %1 (%2)").arg(statement.version, statement.state),
                      bytes.size(), bytes);
        } else {
            reportProgress(key, 0, bytes.size());
            const KResult written = m_storage->writeObject(key, bytes, KOssCondition::ifNoneExists());
            if (!written) {
                // Someone stored a statement under this name after the look above, so the next
                // name is tried. This conflict does not go through fail() and leaves the records
                // loaded.
                if (written.is(KResult::Kind::Conflict))
                    continue;
                return storageFailure(step, key, written);
            }
        }
        package.statementUrl = packageUrlOf(key);
        // The address is set in a dry run as well, so the planned record names the same statement
        // as the planned write.
        return KResult::success();
    }
    return fail(KResult::Kind::Other, step, m_folder.key(base + QStringLiteral(".json")),
                tr("%1 statements of this version and state are stored; no further name is free").arg(kMaximumStatementNames));
}
