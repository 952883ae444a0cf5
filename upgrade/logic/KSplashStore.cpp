/*
 * Keeps a brand's numbered images and their count file in step while other programs may write to
 * the same folder. Writes carry a condition, and a conflict leads to another attempt, up to
 * kAttempts: add() moves on to the next name, while closeGaps() and updateCount() list the folder
 * again. addAndCount() and removeAndRenumber() chain these steps and count last, so that the
 * number covers the changes just made. Failures other than conflicts end a step at once.
 */
#include "KSplashStore.h"

#include "KIniText.h"
#include "KOssFunc.h"
#include "KSplashNaming.h"
#include "KTransferProgress.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace {

const QString kCountFileName = QStringLiteral("Splash.ini");
constexpr qint64 kMebibyte = 1024 * 1024;
// How often a step starts again after another program got in between.
constexpr int kAttempts = 20;

// A listed name that is a plain file name, so that it stays inside the cache folder.
bool isBareName(const QString &name)
{
    // The backslash is refused as well because it separates folders on Windows.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

// The count file's bytes with the count set and every other line kept;
// workFile receives them as the local copy.
bool countFileWith(const QByteArray &stored, int count, const QString &workFile, QByteArray *bytes, QString *error)
{
    KIniText counter(stored);
    counter.setValue(QStringLiteral("Splash"), QStringLiteral("TotalQuantity"), QString::number(count));
    *bytes = counter.bytes();
    QSaveFile work(workFile);
    // QSaveFile replaces the target at commit(), so a failed write leaves an earlier local copy as
    // it was.
    if (!work.open(QIODevice::WriteOnly) || work.write(*bytes) != bytes->size() || !work.commit()) {
        *error = KSplashStore::tr("cannot write %1: %2").arg(QDir::toNativeSeparators(workFile), work.errorString());
        return false;
    }
    return true;
}

}

KSplashStore::KSplashStore(KOssFunc *storage, const QString &brand)
    : m_storage(storage)
    , m_folder(brand)
{
}

// Keeps the kind of the failure, so a caller can still tell a missing object from other errors
// after step and object were added.
KResult KSplashStore::storageFailure(const QString &step, const QString &object, const KResult &failure)
{
    return KResult::failure(step, object, failure.reason, failure.kind);
}

KResult KSplashStore::list(QStringList &names)
{
    names.clear();
    QStringList listed;
    const KResult found = m_storage->get_all_objects_in_buket(m_folder.name(), listed, QStringLiteral("jpg"));
    if (!found)
        return storageFailure(QStringLiteral("List"), m_folder.name(), found);
    // Names skipped here are neither counted by updateCount() nor moved by closeGaps(), as both
    // work from this list.
    for (const QString &name : qAsConst(listed)) {
        if (isBareName(name))
            names.append(name);
    }
    return KResult::success();
}

KResult KSplashStore::download(const QString &name, const QString &filePath)
{
    const QString key = m_folder.key(name);
    const KTransferProgress progress(m_storage, key, m_progress);
    const KResult downloaded = m_storage->get_object_to_file(key, filePath);
    if (!downloaded)
        return storageFailure(QStringLiteral("Download"), key, downloaded);
    return KResult::success();
}

KResult KSplashStore::add(const QString &jpegPath, QString *storedName)
{
    // Exactly 16777216 bytes still pass; 17825792 bytes are refused as "17.0 MiB". A file that
    // does not exist has size 0 here and gets as far as the upload.
    const qint64 size = QFileInfo(jpegPath).size();
    if (size > kMaximumImageBytes)
        return KResult::failure(QStringLiteral("Add"), QDir::toNativeSeparators(jpegPath),
                                KSplashStore::tr("is %1 MiB; a splash image may have at most %2 MiB")
                                    .arg(QString::number(double(size) / kMebibyte, 'f', 1))
                                    .arg(kMaximumImageBytes / kMebibyte));
    QStringList taken;
    const KResult listed = list(taken);
    if (!listed)
        return listed;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString name = KSplashNaming::nextFreeName(taken);
        const QString key = m_folder.key(name);
        const KTransferProgress progress(m_storage, key, m_progress);
        const KResult stored = m_storage->put_object_from_file(key, jpegPath, KOssCondition::ifNoneExists());
        if (stored) {
            *storedName = name;
            return KResult::success();
        }
        if (!stored.is(KResult::Kind::Conflict))
            return storageFailure(QStringLiteral("Add"), key, stored);
        // The folder is not listed again; the lost name is marked as taken instead. If Splash2.jpg
        // was the first free name and another program got it, the next attempt tries Splash3.jpg
        // or the next free one after it.
        taken.append(name);
    }
    return KResult::failure(QStringLiteral("Add"), m_folder.name(), KSplashStore::tr("other programs kept taking every free name"));
}

// Leaves the gap and the old count behind; removeAndRenumber() follows it with closeGaps() and
// updateCount().
KResult KSplashStore::remove(const QString &name)
{
    const QString key = m_folder.key(name);
    const KResult deleted = m_storage->delete_object(key);
    if (!deleted)
        return storageFailure(QStringLiteral("Delete"), key, deleted);
    return KResult::success();
}

// A copy that takes the new name only while it is free, then the removal of
// the old one: an image someone else stored under the new name meanwhile stays.
KResult KSplashStore::move(const QString &from, const QString &to, bool *conflict)
{
    *conflict = false;
    const QString fromKey = m_folder.key(from);
    const QString toKey = m_folder.key(to);
    // Copied within the storage, so that an image of any size moves.
    const KResult copied = m_storage->copyObject(fromKey, toKey, QByteArray(), KOssCondition::ifNoneExists());
    // A source that is gone or a target that is taken means the listing is out of date. Both set
    // conflict, which tells closeGaps() to list again; other failures make it stop.
    if (!copied) {
        *conflict = copied.is(KResult::Kind::NotFound) || copied.is(KResult::Kind::Conflict);
        return KResult::failure(QStringLiteral("Rename"), fromKey,
                                KSplashStore::tr("cannot be copied to %1: %2").arg(to, copied.reason));
    }
    // When this fails the image is stored under both names and conflict stays false, so
    // closeGaps() gives up instead of trying again.
    const KResult deleted = m_storage->delete_object(fromKey);
    if (!deleted)
        return KResult::failure(QStringLiteral("Rename"), fromKey,
                                KSplashStore::tr("was copied to %1 but cannot be deleted: %2").arg(to, deleted.reason));
    return KResult::success();
}

KResult KSplashStore::closeGaps()
{
    // Renames finished in an earlier attempt are not undone; the new listing already contains
    // them, and the plan is worked out afresh from there.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QStringList names;
        const KResult listed = list(names);
        if (!listed)
            return listed;
        bool conflict = false;
        KResult moved;
        for (const auto &rename : KSplashNaming::gapClosingRenames(names)) {
            moved = move(rename.first, rename.second, &conflict);
            if (!moved)
                break;
        }
        if (moved)
            return moved;
        if (!conflict)
            return moved;
    }
    return KResult::failure(QStringLiteral("Rename"), m_folder.name(), KSplashStore::tr("other programs kept changing the images"));
}

KResult KSplashStore::updateCount(const QString &workFolder, int *count)
{
    const QString key = m_folder.key(kCountFileName);
    const QString workFile = workFolder + QLatin1Char('/') + kCountFileName;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        QByteArray stored;
        QByteArray etag;
        // The count file must be read before the images are listed. If another program adds a
        // fifth image and writes the count after this read, the ETag no longer matches and the
        // write below is refused; the next attempt then counts five. Listing first could put an
        // older number over a newer one.
        const KResult read = m_storage->readObject(key, kMaximumImageBytes, stored, etag);
        const bool exists = read.ok;
        // A missing count file is no failure: it is created below, on condition that no other
        // program has created it meanwhile.
        if (!exists && !read.is(KResult::Kind::NotFound))
            return storageFailure(QStringLiteral("Count"), key, read);
        QStringList names;
        const KResult listed = list(names);
        if (!listed)
            return listed;
        QByteArray bytes;
        QString error;
        // The local copy is written before the upload, so it may differ from the stored file if
        // the upload fails; after a conflict the next attempt overwrites it.
        if (!countFileWith(stored, names.size(), workFile, &bytes, &error))
            return KResult::failure(QStringLiteral("Count"), key, error);
        const KResult written =
            m_storage->writeObject(key, bytes, exists ? KOssCondition::ifMatch(etag) : KOssCondition::ifNoneExists());
        if (written) {
            *count = names.size();
            return KResult::success();
        }
        if (!written.is(KResult::Kind::Conflict))
            return storageFailure(QStringLiteral("Count"), key, written);
    }
    return KResult::failure(QStringLiteral("Count"), key, KSplashStore::tr("other programs kept changing it"));
}

// When the image was not stored, counted keeps its default value, so callers must look at added
// first. When just the count fails, the image stays stored and name tells where.
KSplashStore::Addition KSplashStore::addAndCount(const QString &jpegPath, const QString &workFolder)
{
    Addition addition;
    addition.added = add(jpegPath, &addition.name);
    if (addition.added)
        addition.counted = updateCount(workFolder, &addition.count);
    return addition;
}

KSplashStore::Removal KSplashStore::removeAndRenumber(const QString &name, const QString &workFolder,
                                                      const std::function<void()> &renumbering)
{
    Removal removal;
    removal.removed = remove(name);
    // With the image still in place, neither renumbering nor counting is tried, and their results
    // keep their default values.
    if (!removal.removed)
        return removal;
    // Calling an empty std::function would throw, and the parameter is empty by default.
    if (renumbering)
        renumbering();
    removal.renumbered = closeGaps();
    removal.counted = updateCount(workFolder, &removal.count);
    return removal;
}
