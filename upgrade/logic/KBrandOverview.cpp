/*
 * Reads many brands' states in parallel and checks each released package against its record. One
 * thread lists all brand folders while the workers, the calling thread among them, take brands
 * from a shared counter and run readBrand. That reads the record first, then waits for the
 * listing, and lets checkPackage compare name, size and SHA-256 before the release statement is
 * verified. The workers share the digest cache, which locks itself and is saved once they have
 * finished.
 */
#include "KBrandOverview.h"

#include "KFileSlice.h"
#include "KOssFunc.h"
#include "KReleasePublisher.h"
#include "KReleaseVerifier.h"
#include "KBrandFolder.h"
#include "KvNames.h"

#include <QAtomicInt>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

namespace {

// A name as the folder holds it: the exact one, or one that differs only in case.
const KOssListedObject *findObject(const QHash<QString, KOssListedObject> &folder, const QString &name)
{
    // The exact name costs one lookup; only a miss scans the folder. The scan follows hash order,
    // so of several names that differ only in case any one may be returned. The pointer leads into
    // the hash and lasts only while that is unchanged.
    const auto exact = folder.constFind(name);
    if (exact != folder.constEnd())
        return &exact.value();
    for (auto it = folder.constBegin(); it != folder.constEnd(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return &it.value();
    }
    return nullptr;
}

}

QString KBrandStatus::checkName(KPackageCheck check)
{
    switch (check) {
    case KPackageCheck::None:
        return QStringLiteral("none");
    case KPackageCheck::Verified:
        return QStringLiteral("verified");
    case KPackageCheck::Unrecorded:
        return QStringLiteral("unrecorded");
    case KPackageCheck::Missing:
        return QStringLiteral("missing");
    case KPackageCheck::Mismatch:
        return QStringLiteral("mismatch");
    case KPackageCheck::Unreadable:
        return QStringLiteral("unreadable");
    }
    // Reached only by a value outside the enum; without a default case a compiler can warn when a
    // new enumerator is not handled.
    return QString();
}

KPackageDigests::KPackageDigests(const QString &filePath)
    : m_path(filePath)
{
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // A damaged file parses to an empty object, so the cache starts empty and packages are merely
    // read again.
    const QJsonObject digests = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = digests.constBegin(); it != digests.constEnd(); ++it) {
        const QString sha256 = it.value().toString();
        // A SHA-256 is 32 bytes, thus 64 hex digits. Values of another length, or that are not
        // strings, are dropped.
        if (sha256.size() == 64)
            m_digests.insert(it.key(), sha256);
    }
}

QString KPackageDigests::defaultPath()
{
    // The generic cache location does not contain the application's name, so copies of the program
    // under other names use the same file.
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/KvUpgrade/package-digests.json");
}

QString KPackageDigests::id(const QString &address, const QByteArray &etag, qint64 size)
{
    // The quotes around an ETag are removed, so the quoted and the bare form give one id: address
    // a, ETag "abc" and size 10 become "a abc 10" either way.
    QByteArray bare = etag.trimmed();
    if (bare.size() >= 2 && bare.startsWith('"') && bare.endsWith('"'))
        bare = bare.mid(1, bare.size() - 2);
    return address + QLatin1Char(' ') + QString::fromLatin1(bare) + QLatin1Char(' ') + QString::number(size);
}

QString KPackageDigests::find(const QString &address, const QByteArray &etag, qint64 size) const
{
    // Without an ETag a replaced package of equal size would look unchanged, so such packages are
    // neither looked up nor stored.
    if (etag.isEmpty())
        return QString();
    const QMutexLocker locker(&m_mutex);
    return m_digests.value(id(address, etag, size));
}

void KPackageDigests::insert(const QString &address, const QByteArray &etag, qint64 size, const QString &sha256)
{
    if (etag.isEmpty())
        return;
    const QMutexLocker locker(&m_mutex);
    m_digests.insert(id(address, etag, size), sha256);
    m_changed = true;
}

void KPackageDigests::save()
{
    const QMutexLocker locker(&m_mutex);
    if (m_path.isEmpty() || !m_changed)
        return;
    QJsonObject digests;
    for (auto it = m_digests.constBegin(); it != m_digests.constEnd(); ++it)
        digests.insert(it.key(), it.value());
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile replaces the old file only on commit, so a failed write leaves it whole. m_changed
    // then stays set and a later save tries again.
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(digests).toJson(QJsonDocument::Compact)) >= 0
        && file.commit())
        m_changed = false;
}

// The digests are not owned and must outlive this object. With a null pointer each package that
// gets as far as the digest comparison is read.
KBrandOverview::KBrandOverview(const ClientFactory &clients, KPackageDigests *digests)
    : m_clients(clients)
    , m_digests(digests)
{
}

QVector<KBrandStatus> KBrandOverview::read(const QStringList &brands, const Progress &progress)
{
    // Sized before the threads start and not resized or copied while they run: each worker writes
    // only to the elements it took, which needs no lock.
    QVector<KBrandStatus> statuses(brands.size());
    for (int i = 0; i < brands.size(); ++i)
        statuses[i].brand = brands.at(i);
    if (brands.isEmpty())
        return statuses;
    if (progress && !progress(0, brands.size())) {
        for (KBrandStatus &status : statuses)
            status.read = KResult::failure(tr("not read: stopped"), KResult::Kind::Cancelled);
        return statuses;
    }

    // One listing of every brand folder instead of one per brand, beside the record reads.
    Listing listing;
    // Guards listing and listingDone, which the lister writes and the workers read.
    QMutex listingMutex;
    QWaitCondition listed;
    bool listingDone = false;
    QThread *lister = QThread::create([&] {
        Listing result;
        std::unique_ptr<KOssFunc> storage = m_clients();
        QVector<KOssListedObject> objects;
        const KResult treeListed = storage->backend().listTree(KBrandFolder::prefix(), objects);
        if (treeListed) {
            for (const KOssListedObject &object : qAsConst(objects)) {
                // Keeps only objects directly in a brand folder: "DRAV_A/x.zip" is filed as
                // "x.zip" under "DRAV_A", while "DRAV_A/old/x.zip" is left out.
                const int slash = object.key.indexOf(QLatin1Char('/'));
                if (slash > 0 && object.key.indexOf(QLatin1Char('/'), slash + 1) < 0)
                    result.folders[object.key.left(slash)].insert(object.key.mid(slash + 1), object);
            }
        } else {
            result.problem = treeListed.reason;
        }
        // The result is built without the lock and published in one step, so a worker sees either
        // no listing or the complete one.
        const QMutexLocker locker(&listingMutex);
        listing = result;
        listingDone = true;
        listed.wakeAll();
    });
    lister->start();
    const auto waitForListing = [&]() -> const Listing & {
        const QMutexLocker locker(&listingMutex);
        // The flag covers both a listing that finished before the wait began and a spurious
        // wake-up. The returned reference stays valid after unlocking, because listing is not
        // written again once the flag is set.
        while (!listingDone)
            listed.wait(&listingMutex);
        return listing;
    };

    QAtomicInt next(0);
    QAtomicInt done(0);
    QAtomicInt stopped(0);
    auto work = [&] {
        std::unique_ptr<KOssFunc> storage = m_clients();
        // The atomic step gives each index to exactly one worker.
        for (int i = next.fetchAndAddOrdered(1); i < statuses.size(); i = next.fetchAndAddOrdered(1)) {
            KBrandStatus &status = statuses[i];
            // After a stop the workers still take the remaining indexes, so that each unread brand
            // is marked as cancelled. Brands already being read are finished.
            if (stopped.loadAcquire()) {
                status.read = KResult::failure(tr("not read: stopped"), KResult::Kind::Cancelled);
                continue;
            }
            readBrand(*storage, status, waitForListing);
            // Counting and reporting are separate steps, so calls from different threads can
            // arrive out of order, such as 5 before 4.
            const int finished = done.fetchAndAddOrdered(1) + 1;
            if (progress && !progress(finished, statuses.size()))
                stopped.storeRelease(1);
        }
    };
    const int workers = qMin(m_inFlight, statuses.size());
    QVector<QThread *> threads;
    // Starts at 1 because the calling thread is a worker too: three brands with a limit of 16 give
    // three workers, two of them new threads.
    for (int i = 1; i < workers; ++i) {
        threads.append(QThread::create(work));
        threads.last()->start();
    }
    work();
    for (QThread *thread : qAsConst(threads)) {
        thread->wait();
        delete thread;
    }
    // Needed even when no worker asked for the listing, since the lister's lambda refers to locals
    // of this function.
    lister->wait();
    delete lister;
    if (m_digests)
        m_digests->save();
    return statuses;
}

void KBrandOverview::readBrand(KOssFunc &storage, KBrandStatus &status, const std::function<const Listing &()> &listing)
{
    const QString folderName = KBrandFolder(status.brand).name();
    QString recordKey = folderName + QLatin1Char('/') + KvNames::versionRecordFileName();
    QByteArray bytes;
    QByteArray etag;
    KResult read = storage.readObject(recordKey, KReleasePublisher::kMaximumRecordBytes, bytes, etag);
    // A missing record is not yet a failure: the listing may show it under a name in other letter
    // case.
    if (!read && !read.is(KResult::Kind::NotFound)) {
        status.read = KResult::failure(read.reason, read.kind);
        return;
    }
    // Blocks until the lister has published. A failed listing fails each brand that gets this far,
    // even if its record was read.
    const Listing &all = listing();
    if (!all.problem.isEmpty()) {
        status.read = KResult::failure(all.problem);
        return;
    }
    // A brand without objects gets an empty folder. This local copy also keeps listedRecord valid
    // to the end of the method.
    const Folder folder = all.folders.value(folderName);
    for (auto it = folder.constBegin(); it != folder.constEnd(); ++it) {
        if (it.key().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            ++status.splashImages;
    }
    const KOssListedObject *listedRecord = findObject(folder, KvNames::versionRecordFileName());
    if (!read && listedRecord) {
        // A record whose name differs in case, as the publisher finds it too.
        recordKey = listedRecord->key;
        read = storage.readObject(recordKey, KReleasePublisher::kMaximumRecordBytes, bytes, etag);
        if (!read && !read.is(KResult::Kind::NotFound)) {
            status.read = KResult::failure(read.reason, read.kind);
            return;
        }
    }
    // Still not found, either because no such name is listed or because the object vanished after
    // the listing.
    if (!read) {
        status.state = QStringLiteral("none");
        return;
    }
    KVersionRecord record;
    if (!record.parse(bytes)) {
        status.read = KResult::failure(QStringLiteral("%1: %2").arg(recordKey, record.error()));
        return;
    }
    status.state = record.isTesting() ? QStringLiteral("testing") : QStringLiteral("released");
    status.released = record.version();
    status.test = record.testVersion();
    status.previous = record.previousVersion();
    // A record that was read but is absent from the listing, for instance one written meanwhile,
    // leaves both times unset.
    if (listedRecord) {
        status.recordChangedAt = listedRecord->modified;
        if (!record.isTesting())
            status.releasedAt = listedRecord->modified;
    }
    if (record.version().isEmpty())
        return;
    checkPackage(storage, status, record.releasedPackage(), folder);
    // Missing, Mismatch and Unreadable keep their own detail; the statement is checked only for a
    // package that is stored as recorded or lacks recorded data.
    if (status.check != KPackageCheck::Verified && status.check != KPackageCheck::Unrecorded)
        return;
    // The package's bytes were checked above through the digests; the statement is small and read each time.
    KReleaseVerifier verifier(&storage, status.brand);
    if (!m_deploymentIni.isEmpty())
        verifier.configureFromSettings(m_deploymentIni);
    const KResult statement = verifier.verifyReleasedStatement(record);
    // A failed statement replaces even Verified, so a brand that ends as Verified has passed both
    // checks.
    if (!statement) {
        status.check = KPackageCheck::Mismatch;
        status.checkDetail = statement.object.isEmpty() ? statement.reason : tr("%1: %2").arg(statement.object, statement.reason);
    }
}

// Returns the size of the bytes actually read, not the listed one, so that checkPackage can tell
// when the package changed after the listing. The limit is inclusive: by default a package of
// exactly 4194304 bytes is still hashed in memory.
bool KBrandOverview::readDigest(KOssFunc &storage, const QString &key, qint64 listedSize, QString &sha256, qint64 &size,
                                KBrandStatus &status)
{
    // A small package is hashed in memory: no temporary file to write, flush and read again.
    if (listedSize <= m_inMemoryPackageBytes) {
        QByteArray bytes;
        QByteArray etag;
        const KResult read = storage.readObject(key, m_inMemoryPackageBytes, bytes, etag);
        if (!read) {
            const bool missing = read.is(KResult::Kind::NotFound);
            status.check = missing ? KPackageCheck::Missing : KPackageCheck::Unreadable;
            status.checkDetail = missing ? tr("%1 is not stored").arg(key) : read.reason;
            return false;
        }
        size = bytes.size();
        sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        return true;
    }
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/package-XXXXXX.zip"));
    if (!copy.open()) {
        status.check = KPackageCheck::Unreadable;
        status.checkDetail = tr("%1 cannot be written: %2").arg(QDir::toNativeSeparators(copy.fileName()), copy.errorString());
        return false;
    }
    // Opening created the file and fixed its unique name; it is closed so that the download can
    // write to it by that name. The file is removed when copy goes out of scope, on each return
    // path.
    copy.close();
    const KResult downloaded = storage.backend().download(key, copy.fileName(), KProgressCallback());
    if (!downloaded) {
        status.check = KPackageCheck::Unreadable;
        status.checkDetail = downloaded.reason;
        return false;
    }
    size = QFileInfo(copy.fileName()).size();
    sha256 = QString::fromLatin1(KFileSlice::sha256Hex(copy.fileName(), 0, size));
    if (sha256.isEmpty()) {
        status.check = KPackageCheck::Unreadable;
        status.checkDetail = tr("%1 was downloaded, but the copy cannot be read").arg(key);
        return false;
    }
    return true;
}

// Goes from cheap to costly: name, recorded data and size are compared from the record and the
// listing alone, and the package is read only if all agree and no digest is cached.
void KBrandOverview::checkPackage(KOssFunc &storage, KBrandStatus &status, const KRecordedPackage &package,
                                  const Folder &folder)
{
    // Takes the last segment of the decoded path without the query: "/DRAV_A/p%201.zip?x=1" gives
    // "p 1.zip". An address ending in "/" gives an empty name.
    const QString name = QUrl(package.url).path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
    if (name.isEmpty()) {
        status.check = KPackageCheck::Unrecorded;
        status.checkDetail = tr("the record gives no package address");
        return;
    }
    const QString key = KBrandFolder(status.brand).key(name);
    // Only the exact name counts here, unlike the search for the record, which accepts other
    // letter case.
    const auto listed = folder.constFind(name);
    if (listed == folder.constEnd()) {
        status.check = KPackageCheck::Missing;
        status.checkDetail = tr("%1 is not stored").arg(key);
        return;
    }
    if (package.sha256.isEmpty() || package.size.isEmpty()) {
        status.check = KPackageCheck::Unrecorded;
        status.checkDetail = tr("the record holds no SHA-256 and size of %1").arg(key);
        return;
    }
    // Compared as text, so a recorded size must be written in plain decimal digits without leading
    // zeros.
    if (QString::number(listed->size) != package.size) {
        status.check = KPackageCheck::Mismatch;
        status.checkDetail = tr("%1 holds %2 bytes, the record gives %3").arg(key).arg(listed->size).arg(package.size);
        return;
    }
    // The storage's prefix is part of the address, so equal keys in storages with different
    // prefixes do not share a digest.
    const QString address = storage.getPacketUrlPrefix() + QLatin1Char('/') + key;
    QString sha256 = m_digests ? m_digests->find(address, listed->etag, listed->size) : QString();
    if (sha256.isEmpty()) {
        qint64 size = 0;
        if (!readDigest(storage, key, listed->size, sha256, size, status))
            return;
        // Kept for the listed version only when the bytes read are as large as it:
        // a package replaced since the listing is checked again next time.
        if (m_digests && size == listed->size)
            m_digests->insert(address, listed->etag, listed->size, sha256);
    }
    // The computed hex digits are lower case, so a digest recorded in upper case matches as well.
    if (sha256 != package.sha256.toLower()) {
        status.check = KPackageCheck::Mismatch;
        status.checkDetail = tr("%1 has the SHA-256 %2, the record gives %3").arg(key, sha256, package.sha256);
        return;
    }
    status.check = KPackageCheck::Verified;
}
