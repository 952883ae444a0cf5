/*
 * Publishes a brand's upgrade packages through three operations, upload, release and rollback, on
 * a version record and a log kept in object storage. load() must succeed first; it fills
 * m_records, on which the operations base their checks. Each of them then takes the folder lock,
 * reads the records again, and writes only under the condition that the stored object is still the
 * one it read. Failures pass through fail(), which sets m_failure, and a detected change by others
 * makes the loaded records unusable until the next load(). upload also undoes its record writes
 * when a later step fails.
 */
#include "KReleasePublisher.h"

#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KTransferProgress.h"
#include "KUpgradeContext.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KvNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCodec>
#include <QUrl>

#include <vector>

namespace {

const QString kLoad = KPublishStep::load();
const QString kReread = KPublishStep::reread();
const QString kLock = KPublishStep::lock();
const QString kUpload = KPublishStep::upload();
const QString kRelease = KPublishStep::release();
const QString kRollback = KPublishStep::rollback();

// The listed name of a record: the exact one, or one that differs only in case.
QString listedName(const std::vector<std::string> &listed, const QString &name)
{
    // Holds the first match that differs in case while the search goes on, since an exact name
    // further down the list wins. Stays empty if neither turns up.
    QString match;
    for (const std::string &entry : listed) {
        const QString candidate = QString::fromStdString(entry);
        if (candidate == name)
            return candidate;
        if (match.isEmpty() && candidate.compare(name, Qt::CaseInsensitive) == 0)
            match = candidate;
    }
    return match;
}

// Whether two ETags name one stored state, whatever their quoting.
bool sameEtag(const QByteArray &one, const QByteArray &other)
{
    // Trims, removes one pair of quotes and lowers the case, so "AB12" with quotes equals ab12
    // without. The size check keeps a lone quote from counting as a pair.
    auto bare = [](QByteArray etag) {
        etag = etag.trimmed();
        if (etag.size() >= 2 && etag.startsWith('"') && etag.endsWith('"'))
            etag = etag.mid(1, etag.size() - 2);
        return etag.toLower();
    };
    return bare(one) == bare(other);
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
    // The address is mentioned only when neither version differs, because a new version normally
    // brings a new address with it.
    if (changes.isEmpty() && before.packageUrl() != after.packageUrl())
        changes << KReleasePublisher::tr("the package address is now %1").arg(after.packageUrl());
    return changes;
}

}

// Makes a write succeed only on the state that was read: the same ETag if the object existed, or
// still no object if it did not. A write by someone else in between is then refused instead of
// overwritten.
KOssCondition KStoredObject::writeCondition() const
{
    return exists ? KOssCondition::ifMatch(etag) : KOssCondition::ifNoneExists();
}

KReleasePublisher::KReleasePublisher(KOssFunc *storage, const QString &brand)
    : m_storage(storage)
    , m_brand(brand)
{
    m_records.record.key = objectKey(KvNames::versionRecordFileName());
    m_records.log.key = objectKey(KvNames::versionLogFileName());
    // Starts out as a failure, so an operation called before load() is refused with this reason.
    m_loadResult = KResult::failure(kLoad, folder(), tr("the records have not been read"));
}

QString KReleasePublisher::folder() const
{
    return brandFolderOf(m_brand);
}

QString KReleasePublisher::objectKey(const QString &name) const
{
    return folder() + QLatin1Char('/') + name;
}

// Failures of the operations go through here so that m_failure matches the returned result.
// Changed also drops the loaded records, and the reason set here replaces one that a caller gave
// to forgetRecords just before.
KResult KReleasePublisher::fail(Failure failure, const QString &step, const QString &object, const QString &reason)
{
    m_failure = failure;
    if (failure == Failure::Changed)
        forgetRecords(tr("they changed since they were read"));
    return KResult::failure(step, object, reason);
}

// Translates the storage's last failure into a result. Call it directly after the failed call,
// before another storage call can replace lastFailure() and lastError().
KResult KReleasePublisher::storageFailure(const QString &step, const QString &object)
{
    switch (m_storage->lastFailure()) {
    case KOssFailure::Conflict:
        return fail(Failure::Changed, step, object, m_storage->lastError());
    case KOssFailure::Cancelled:
        return fail(Failure::Cancelled, step, object, tr("cancelled"));
    case KOssFailure::TooLarge:
        return fail(Failure::Storage, step, object,
                    tr("is larger than %1 MB; records and logs that large are not read")
                        .arg(kMaximumRecordBytes / (1024 * 1024)));
    default:
        return fail(Failure::Storage, step, object, m_storage->lastError());
    }
}

// A missing object counts as a successful read with exists false, since a brand may have no record
// or log yet. On other failures it returns false and leaves stored as it was.
bool KReleasePublisher::readRecord(KStoredObject &stored)
{
    // Read into locals first, so that a failed read cannot leave new bytes beside an old ETag.
    QByteArray content;
    QByteArray etag;
    if (m_storage->readObject(stored.key, kMaximumRecordBytes, content, etag)) {
        stored.exists = true;
        stored.bytes = content;
        stored.etag = etag;
        return true;
    }
    if (m_storage->lastFailure() != KOssFailure::NotFound)
        return false;
    stored.exists = false;
    stored.bytes.clear();
    stored.etag.clear();
    return true;
}

// Starts from empty records each time, so nothing of an earlier load survives a failure. The
// result is kept in m_loadResult, which later refusals quote.
KResult KReleasePublisher::load()
{
    m_failure = Failure::None;
    // Set back before the first storage call, so the early returns below leave the publisher
    // refusing its operations.
    m_loaded = false;
    m_records = KBrandRecords();
    m_records.record.key = objectKey(KvNames::versionRecordFileName());
    m_records.log.key = objectKey(KvNames::versionLogFileName());

    std::vector<std::string> listed;
    if (!m_storage->get_all_objects_in_buket(folder().toStdString(), listed, "txt"))
        return m_loadResult = storageFailure(kLoad, folder());
    for (KStoredObject *stored : {&m_records.record, &m_records.log}) {
        const QString name = listedName(listed, stored->key.section(QLatin1Char('/'), -1));
        // An object that is not listed keeps its default key and is not read; the first write then
        // creates it under that name.
        if (name.isEmpty())
            continue;
        // Keeps the spelling found in storage. Keys there are case-sensitive, so writing under the
        // default spelling would create a second object beside the first.
        stored->key = objectKey(name);
        if (!readRecord(*stored))
            return m_loadResult = storageFailure(kLoad, stored->key);
    }
    // A missing record is accepted, one that cannot be parsed is not: the version checks and the
    // new record are both built on it.
    if (m_records.record.exists && !m_records.version.parse(m_records.record.bytes))
        return m_loadResult = fail(Failure::Refused, kLoad, m_records.record.key, m_records.version.error());
    m_loaded = true;
    return m_loadResult = KResult::success();
}

// Sorts a new version against the one shown in the loaded record without refusing anything; upload
// decides which answers need a confirmation.
KReleasePublisher::VersionCheck KReleasePublisher::checkNewVersion(const QString &newVersion) const
{
    if (!KVersionNumber::isValid(newVersion))
        return VersionCheck::Invalid;
    const QString current = m_records.version.shownVersion();
    // An empty current version is let through, as a brand without a record has none.
    if (!current.isEmpty() && !KVersionNumber::isValid(current))
        return VersionCheck::CurrentInvalid;
    // Both versions are compared as numbers, so two different spellings of the same number count
    // as Same.
    const double currentValue = KVersionNumber::value(current);
    const double newValue = KVersionNumber::value(newVersion);
    if (currentValue == newValue)
        return VersionCheck::Same;
    return currentValue > newValue ? VersionCheck::Older : VersionCheck::Newer;
}

// Compares the fresh records with the loaded ones by content, not by ETag, and returns success if
// both are equal. If both changed, the result names the version record and mentions the log in its
// reason.
KResult KReleasePublisher::describeChange(const QString &step, const KBrandRecords &fresh)
{
    QString object;
    QString reason;
    const KStoredObject &record = fresh.record;
    if (m_records.record.exists != record.exists || m_records.record.bytes != record.bytes) {
        // The fresh record is parsed on its own so the message can say what changed; if that
        // fails, the parser's error completes the sentence.
        KVersionRecord now;
        if (!record.exists)
            reason = tr("was deleted by someone else");
        else if (!now.parse(record.bytes))
            reason = tr("was changed by someone else and %1").arg(now.error());
        else {
            reason = m_records.record.exists ? tr("was changed by someone else") : tr("was created by someone else");
            const QStringList details = recordChanges(m_records.version, now);
            if (!details.isEmpty())
                reason += QStringLiteral(": ") + details.join(QStringLiteral(", "));
        }
        object = record.key;
    }
    const KStoredObject &log = fresh.log;
    if (m_records.log.exists != log.exists || m_records.log.bytes != log.bytes) {
        // A non-empty object means the version record has already been reported, so the log only
        // adds a clause.
        if (!object.isEmpty()) {
            reason += tr("; %1 was changed too").arg(log.key);
        } else {
            object = log.key;
            reason = log.exists ? tr("was changed by someone else") : tr("was deleted by someone else");
            QTextCodec *codec = KVersionLog::systemCodec();
            const QString newest = KVersionLog::newestEntry(log.bytes, codec);
            // The last entry is quoted only if it is a different one. An edit further back in the
            // log is still reported as a change, just without the quote.
            if (log.exists && newest != KVersionLog::newestEntry(m_records.log.bytes, codec))
                reason += tr(": its last entry is now [%1]").arg(newest);
        }
    }
    // An empty object here means that neither comparison found a difference.
    if (object.isEmpty())
        return KResult::success();
    return fail(Failure::Changed, step, object, reason);
}

// Hands the lock to the caller, whose local variable keeps it alive until the operation returns,
// later put-backs included.
KResult KReleasePublisher::lockFolder(std::unique_ptr<KOssFolderLock> &lock)
{
    lock = m_storage->lockFolder(folder());
    if (lock)
        return KResult::success();
    // A conflict on the lock means another publisher is at work, not that a record changed, so it
    // gets its own message before the general translation.
    if (m_storage->lastFailure() == KOssFailure::Conflict)
        return fail(Failure::Changed, kLock, folder(),
                    tr("another program is publishing for this brand (%1)").arg(m_storage->lastError()));
    return storageFailure(kLock, folder());
}

// Run under the lock and before the first write. It proves that the stored bytes still equal the
// loaded ones, so checks made on m_records before the lock still hold.
KResult KReleasePublisher::checkUnchanged()
{
    // The copy supplies the keys to read, and keeps m_records as the earlier state for the
    // comparison.
    KBrandRecords fresh = m_records;
    for (KStoredObject *stored : {&fresh.record, &fresh.log}) {
        if (!readRecord(*stored))
            return storageFailure(kReread, stored->key);
    }
    const KResult unchanged = describeChange(kReread, fresh);
    if (!unchanged)
        return unchanged;
    // The same content under a new ETag (rewritten unchanged) is what this step builds on.
    m_records.record.etag = fresh.record.etag;
    // The later conditional write sends this ETag; with the old one it would be refused although
    // the content is the same.
    m_records.log.etag = fresh.log.etag;
    return KResult::success();
}

// Leaves the contents of m_records in place but bars the operations until load() succeeds again.
// The reason appears in their refusals.
void KReleasePublisher::forgetRecords(const QString &reason)
{
    m_loaded = false;
    m_loadResult = KResult::failure(kLoad, folder(), reason);
}

// Writes under stored's condition and updates stored only on success. After that it describes the
// object just written, which lets putBack recognise it.
bool KReleasePublisher::writeRecord(KStoredObject &stored, const QByteArray &content)
{
    // The callback's answer is not used here, so a cancel cannot break off between the log and the
    // record.
    reportProgress(stored.key, 0, content.size());
    QByteArray newEtag;
    if (!m_storage->writeObject(stored.key, content, stored.writeCondition(), &newEtag))
        return false;
    stored.exists = true;
    stored.bytes = content;
    stored.etag = newEtag;
    return true;
}

// Restores the state before a write of this publisher. The condition comes from written, so the
// old bytes go back only while the stored object is still the one written here.
bool KReleasePublisher::putBack(const KStoredObject &before, const KStoredObject &written)
{
    if (before.exists)
        return m_storage->writeObject(written.key, before.bytes, written.writeCondition());
    // Nothing existed to go back to: remove what was written, unless someone replaced it meanwhile.
    KOssObjectInfo info;
    // If the object is gone or has another ETag, there is nothing of this upload left to remove,
    // and that counts as done.
    if (m_storage->statObject(written.key, info) && (!info.exists || !sameEtag(info.etag, written.etag)))
        return true;
    // The delete call takes no condition, which is why the ETag was compared first.
    return info.exists && m_storage->delete_object(written.key.toStdString());
}

// Returns a clause to append to an error message, empty if the log was restored.
QString KReleasePublisher::putLogBack(const KStoredObject &before, const KStoredObject &written)
{
    if (putBack(before, written))
        return QString();
    return tr("; %1 could not be put back and holds the entry of this upload (%2)")
        .arg(written.key, m_storage->lastError());
}

// Last step of upload, after both records are written: checks that the package and the version
// record in storage are still the ones this upload stored. If the package was replaced, both
// records are put back, because the new record's checksum and size would describe other bytes.
KResult KReleasePublisher::checkRecordedPackage(const QString &packageKey, const KOssContentDigest &digest,
                                                const KStoredObject &recordBefore, const KStoredObject &logBefore)
{
    KOssObjectInfo stored;
    if (!m_storage->statObject(packageKey, stored)) {
        // Without an answer it is unknown whose package is stored, so nothing is put back and the
        // next operation needs a fresh load.
        forgetRecords(tr("the package could not be checked after the upload"));
        return fail(Failure::Storage, kUpload, packageKey,
                    tr("was stored and recorded, but could not be checked afterwards: %1").arg(m_storage->lastError()));
    }
    // If the storage gave no ETag for the upload, the size alone decides.
    const bool ours = stored.exists && stored.size == digest.size
                      && (digest.etag.isEmpty() || sameEtag(stored.etag, digest.etag));
    if (ours) {
        // A service that does not refuse stale writes shows a lost record only when it is read again.
        KStoredObject record = m_records.record;
        // Read into a copy, so m_records.record keeps the bytes written here for the comparison
        // below.
        if (!readRecord(record))
            return storageFailure(kUpload, record.key);
        if (record.exists && record.bytes == m_records.record.bytes)
            return KResult::success();
        forgetRecords(tr("Update.txt was replaced after this upload wrote it"));
        return fail(Failure::Changed, kUpload, record.key, tr("was replaced by someone else after this upload wrote it"));
    }
    QString reason = stored.exists ? tr("holds other bytes than this upload stored (%1 bytes, ETag %2; this upload: %3 bytes, ETag %4)")
                                         .arg(stored.size)
                                         .arg(QString::fromLatin1(stored.etag))
                                         .arg(digest.size)
                                         .arg(QString::fromLatin1(digest.etag))
                                   : tr("is no longer stored");
    reason += tr(": someone else replaced it after this upload stored it");
    // The version record goes back before the log, the reverse of the writing order, so it stops
    // naming the replaced package as early as possible.
    if (putBack(recordBefore, m_records.record))
        reason += tr("; %1 was put back").arg(m_records.record.key);
    else
        reason += tr("; %1 could not be put back and names this package (%2)").arg(m_records.record.key, m_storage->lastError());
    reason += putLogBack(logBefore, m_records.log);
    forgetRecords(tr("the stored package is not the one uploaded"));
    return fail(Failure::Changed, kUpload, packageKey, reason);
}

// True means go on, which is also the answer when no callback is set.
bool KReleasePublisher::reportProgress(const QString &key, qint64 done, qint64 total)
{
    return !m_progress || m_progress(key, done, total);
}

// Slashes stay as they are so the key's folders remain path segments: "my brand/a.zip" becomes
// "my%20brand/a.zip" after the prefix. packageKeyOf reverses this.
QString KReleasePublisher::packageUrlOf(const QString &packageKey) const
{
    return QString::fromStdString(m_storage->getPacketUrlPrefix()) + QLatin1Char('/')
           + QString::fromLatin1(QUrl::toPercentEncoding(packageKey, "/"));
}

// Returns an empty string if the address does not start with the storage's prefix or if the key
// lies outside this brand's folder.
QString KReleasePublisher::packageKeyOf(const QString &url) const
{
    const QString prefix = QString::fromStdString(m_storage->getPacketUrlPrefix()) + QLatin1Char('/');
    if (!url.startsWith(prefix))
        return QString();
    const QString key = QUrl::fromPercentEncoding(url.mid(prefix.size()).toUtf8());
    return key.startsWith(folder() + QLatin1Char('/')) ? key : QString();
}

// First check of the three operations. Its refusal includes the message of the last load or of the
// event that dropped the records.
KResult KReleasePublisher::refusedUnlessLoaded(const QString &step)
{
    if (m_loaded)
        return KResult::success();
    return fail(Failure::Refused, step, folder(),
                tr("the brand's records were not read (%1)").arg(m_loadResult.message()));
}

// Stores the package file and fills digest with what was sent, which upload then writes into the
// version record. A failure here comes before the records are touched.
KResult KReleasePublisher::putPackage(const QString &packageKey, const QString &packagePath, const KOssObjectInfo &before,
                                      KOssContentDigest &digest)
{
    {
        // The enclosing block limits the progress object to the transfer; it is destroyed before
        // the checks that follow.
        const KTransferProgress progress(m_storage, packageKey, m_progress);
        // before is the state seen just after locking. The name may already be taken when an
        // upload of the same version is repeated, and then only that very object may be replaced.
        const KOssCondition condition = before.exists ? KOssCondition::ifMatch(before.etag) : KOssCondition::ifNoneExists();
        if (!m_storage->putObjectFromFile(packageKey, packagePath, condition, &digest)) {
            if (m_storage->lastFailure() == KOssFailure::Conflict)
                return fail(Failure::Changed, kUpload, packageKey, tr("was stored by someone else during this upload"));
            return storageFailure(kUpload, packageKey);
        }
    }
    // The version record carries this checksum, so publishing stops here without one.
    if (digest.sha256Hex.isEmpty())
        return fail(Failure::Storage, kUpload, packageKey, tr("was stored, but the storage gave no checksum of it"));
    KOssObjectInfo stored;
    if (!m_storage->statObject(packageKey, stored))
        return storageFailure(kUpload, packageKey);
    if (!stored.exists)
        return fail(Failure::Storage, kUpload, packageKey, tr("is not found in storage after its upload"));
    // Compares what the storage reports with what was sent, so an incomplete object is found
    // before a record names it.
    if (stored.size != digest.size)
        return fail(Failure::Storage, kUpload, packageKey,
                    tr("holds %1 bytes after its upload, but %2 were sent").arg(stored.size).arg(digest.size));
    return KResult::success();
}

// Publishes a package as the new test version. Everything that can be refused is checked first;
// then come the lock, the second reading, the package, the log and the version record. The version
// record is last because it names the package: a failure before that leaves it pointing at the
// former one.
KResult KReleasePublisher::upload(const KUploadRequest &request, QTextCodec *logCodec)
{
    m_failure = Failure::None;
    const KResult loaded = refusedUnlessLoaded(kUpload);
    if (!loaded)
        return loaded;
    const QString versionObject = tr("version \"%1\"").arg(request.version);
    // Newer passes at once, Same and CurrentInvalid only if the request is confirmed, and Invalid
    // and Older are refused even then.
    switch (checkNewVersion(request.version)) {
    case VersionCheck::Newer:
        break;
    case VersionCheck::Invalid:
        return fail(Failure::Refused, kUpload, versionObject,
                    tr("is not a version number (digits with an optional fractional part, such as 1.24)"));
    case VersionCheck::Older:
        return fail(Failure::Refused, kUpload, versionObject,
                    tr("is lower than the current version %1").arg(m_records.version.shownVersion()));
    case VersionCheck::Same:
        if (!request.confirmed)
            return fail(Failure::Refused, kUpload, versionObject,
                        tr("is the current version; replacing its upload must be confirmed"));
        break;
    case VersionCheck::CurrentInvalid:
        if (!request.confirmed)
            return fail(Failure::Refused, kUpload, m_records.record.key,
                        tr("holds the version \"%1\", which is not a version number; publishing over it must be confirmed")
                            .arg(m_records.version.shownVersion()));
        break;
    }
    const QFileInfo package(request.packagePath);
    if (!package.isFile())
        return fail(Failure::Refused, kUpload, QDir::toNativeSeparators(request.packagePath), tr("the package does not exist"));
    // The file name ties the package to brand and version: for Acme and 1.24 it must be
    // SP_Acme_1_24.zip, so a package made for another version is not published under this one.
    const QString expectedName = KPackageBuilder::packageFileName(m_brand, KVersionNumber::tag(request.version));
    if (package.fileName() != expectedName)
        return fail(Failure::Refused, kUpload, package.fileName(),
                    tr("is not the package made for %1 version %2 (%3)").arg(m_brand, request.version, expectedName));

    const QString packageKey = objectKey(package.fileName());
    // Declared in this scope so it is held through the writes, the final check and any put-back.
    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockFolder(lock);
    if (!locked)
        return locked;
    // Looked at before the records are read again: a package that another
    // publisher stores under this name from now on makes this put fail.
    KOssObjectInfo storedPackage;
    if (!m_storage->statObject(packageKey, storedPackage))
        return storageFailure(kReread, packageKey);
    const KResult unchanged = checkUnchanged();
    if (!unchanged)
        return unchanged;

    KOssContentDigest digest;
    const KResult stored = putPackage(packageKey, request.packagePath, storedPackage, digest);
    if (!stored)
        return stored;
    // A working copy. m_records.version keeps the old content until the writes and the final check
    // have succeeded.
    KVersionRecord record = m_records.version;
    const QByteArray newRecord = record.withTestVersion(
        request.version, {packageUrlOf(packageKey), QString::fromLatin1(digest.sha256Hex), QString::number(digest.size)});
    // An empty result means the record could not be built. The log and the version record are
    // still untouched here.
    if (newRecord.isEmpty())
        return fail(Failure::Storage, kUpload, m_records.record.key, record.error());
    // Built on the log bytes that checkUnchanged has just confirmed, so entries added by others
    // are not lost.
    const QByteArray newLog = KVersionLog::rewrite(m_records.log.bytes, request.version, request.notes, logCodec);

    // Both copies must be taken before the writes, because writeRecord replaces the members with
    // the new state and the put-back needs the old one.
    const KStoredObject logBefore = m_records.log;
    const KStoredObject recordBefore = m_records.record;
    if (!writeRecord(m_records.log, newLog)) {
        forgetRecords(tr("writing UpdateLog.txt failed"));
        if (m_storage->lastFailure() == KOssFailure::Conflict)
            return fail(Failure::Changed, kUpload, m_records.log.key, tr("was changed by someone else during this upload"));
        return storageFailure(kUpload, m_records.log.key);
    }
    if (!writeRecord(m_records.record, newRecord)) {
        // The failure and its text are read before putLogBack, whose own storage calls would
        // replace them.
        const bool lost = m_storage->lastFailure() == KOssFailure::Conflict;
        const QString reason = lost ? tr("was changed by someone else during this upload") : m_storage->lastError();
        // The log already holds the entry for this version while the record does not, so it is
        // taken back; if that fails, the message says so.
        const QString logNote = putLogBack(logBefore, m_records.log);
        forgetRecords(tr("writing Update.txt failed"));
        return fail(lost ? Failure::Changed : Failure::Storage, kUpload, m_records.record.key, reason + logNote);
    }
    const KResult recorded = checkRecordedPackage(packageKey, digest, recordBefore, logBefore);
    if (!recorded)
        return recorded;
    // The version in memory follows only now, so later calls on this object work with the version
    // just published.
    m_records.version.parse(newRecord);
    return KResult::success();
}

// Shared end of release and rollback. Each of them writes only the version record and leaves the
// log alone, so there is no second object to put back on failure.
KResult KReleasePublisher::writeReleasedRecord(const QString &step, const QByteArray &newRecord)
{
    if (!writeRecord(m_records.record, newRecord)) {
        forgetRecords(tr("writing Update.txt failed"));
        if (m_storage->lastFailure() == KOssFailure::Conflict)
            return fail(Failure::Changed, step, m_records.record.key,
                        step == kRollback ? tr("was changed by someone else during the rollback")
                                              : tr("was changed by someone else during the release"));
        return storageFailure(step, m_records.record.key);
    }
    m_records.version.parse(newRecord);
    return KResult::success();
}

// Makes the current test version the released one. The caller passes the version it means, and a
// record holding another test version is refused.
KResult KReleasePublisher::release(const QString &expectedVersion)
{
    m_failure = Failure::None;
    const KResult loaded = refusedUnlessLoaded(kRelease);
    if (!loaded)
        return loaded;
    // A reference into m_records, still good after checkUnchanged, which replaces the ETags but
    // not the parsed version.
    const KVersionRecord &current = m_records.version;
    if (!current.isTesting())
        return fail(Failure::Refused, kRelease, m_records.record.key, tr("holds no test version to release"));
    if (current.testVersion() != expectedVersion)
        return fail(Failure::Refused, kRelease, m_records.record.key,
                    tr("holds the test version %1, not %2").arg(current.testVersion(), expectedVersion));
    if (!KVersionNumber::isValid(current.testVersion()))
        return fail(Failure::Refused, kRelease, m_records.record.key,
                    tr("holds the test version \"%1\", which is not a version number; upload a version first")
                        .arg(current.testVersion()));

    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockFolder(lock);
    if (!locked)
        return locked;
    const KResult unchanged = checkUnchanged();
    if (!unchanged)
        return unchanged;
    // withRelease works on a copy, so a refusal leaves the loaded version as it was.
    KVersionRecord record = current;
    const QByteArray newRecord = record.withRelease();
    if (newRecord.isEmpty())
        return fail(Failure::Refused, kRelease, m_records.record.key, record.error());
    return writeReleasedRecord(kRelease, newRecord);
}

// Makes sure that the package a rollback would point to is still in storage. It compares existence
// and size, not the checksum.
KResult KReleasePublisher::checkPreviousPackage(const QString &step)
{
    const KVersionRecord &current = m_records.version;
    const KRecordedPackage previous = current.previousPackage();
    // An address outside this storage (another download prefix) cannot be looked at.
    const QString key = packageKeyOf(previous.url);
    if (key.isEmpty())
        return KResult::success();
    KOssObjectInfo stored;
    if (!m_storage->statObject(key, stored))
        return storageFailure(step, key);
    if (!stored.exists)
        return fail(Failure::Refused, step, key,
                    tr("the package of version %1 is no longer stored").arg(current.previousVersion()));
    // The recorded size is text, so the stored one is turned into decimal text for the comparison.
    // A record without a size passes on existence alone.
    if (!previous.size.isEmpty() && QString::number(stored.size) != previous.size)
        return fail(Failure::Refused, step, key,
                    tr("holds %1 bytes, but the package of version %2 had %3")
                        .arg(stored.size)
                        .arg(current.previousVersion(), previous.size));
    return KResult::success();
}

// Brings back the previous version named in the record. It needs a valid previous version and a
// package address, both checked before the lock is taken.
KResult KReleasePublisher::rollback()
{
    m_failure = Failure::None;
    const KResult loaded = refusedUnlessLoaded(kRollback);
    if (!loaded)
        return loaded;
    const KVersionRecord &current = m_records.version;
    if (current.previousVersion().isEmpty())
        return fail(Failure::Refused, kRollback, m_records.record.key, tr("holds no previous version to roll back to"));
    if (!KVersionNumber::isValid(current.previousVersion()))
        return fail(Failure::Refused, kRollback, m_records.record.key,
                    tr("holds the previous version \"%1\", which is not a version number")
                        .arg(current.previousVersion()));
    if (current.previousPackage().url.isEmpty())
        return fail(Failure::Refused, kRollback, m_records.record.key,
                    tr("holds no address of the package of version %1").arg(current.previousVersion()));

    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = lockFolder(lock);
    if (!locked)
        return locked;
    const KResult unchanged = checkUnchanged();
    if (!unchanged)
        return unchanged;
    // Placed after the lock and the second reading, so the package is looked up as close to the
    // write as possible and for a record known to be current.
    const KResult packageThere = checkPreviousPackage(kRollback);
    if (!packageThere)
        return packageThere;
    KVersionRecord record = current;
    const QByteArray newRecord = record.withRollback();
    // An empty result means that the record refused the rollback; nothing has been written by
    // then.
    if (newRecord.isEmpty())
        return fail(Failure::Refused, kRollback, m_records.record.key, record.error());
    return writeReleasedRecord(kRollback, newRecord);
}
