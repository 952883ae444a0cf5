/*
 * Finds and deletes the package files of one brand that nothing refers to. plan() loads the
 * records through KReleasePublisher, lists the folder and sorts its packages into removable and
 * kept by looking them up in the map from namedPackages(). apply() takes such a plan, locks the
 * folder and repeats that lookup before each package is deleted. Both read the release statements
 * with readStatements() and stop at the first storage failure instead of going on with a partial
 * picture. Both use m_keep, so calling setKeep() between them changes what apply() spares.
 */
#include "KPackagePruner.h"

#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KReleasePublisher.h"
#include "KStatementVerifier.h"
#include "KVersionNumber.h"

#include <QUrl>

#include <algorithm>

namespace {

const QString kPrune = QStringLiteral("Prune");

// Takes the last segment of the decoded path, so the host and folder of a recorded address play no
// part in the match. An empty address gives an empty name, which namedPackages() skips.
QString nameOfAddress(const QString &url)
{
    return QUrl(url).path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1);
}

}

qint64 KPrunePlan::removableBytes() const
{
    qint64 bytes = 0;
    for (const KPrunePackage &package : removable)
        bytes += package.size;
    return bytes;
}

KPackagePruner::KPackagePruner(KOssFunc *storage, const QString &brand)
    : m_storage(storage)
    , m_brand(brand)
{
}

QDateTime KPackagePruner::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

// Builds the map from object name to the reason it is kept. Records come first, then the newest
// versions, then the statements; a name keeps the first reason given for it, so the order decides
// what people read, not what is kept.
QMap<QString, QString> KPackagePruner::namedPackages(const KReleasePublisher &publisher, int keep,
                                                     const QVector<KReleaseStatement> &statements)
{
    QMap<QString, QString> named;
    auto name = [&named](const QString &objectName, const QString &by) {
        if (!objectName.isEmpty() && !named.contains(objectName))
            named.insert(objectName, by);
    };
    const QString brand = publisher.brand();
    // A version that is not a valid number has no package file name; the empty result is skipped
    // by name().
    auto packageOf = [&brand](const QString &version) {
        return KVersionNumber::isValid(version) ? KPackageBuilder::packageFileName(brand, KVersionNumber::tag(version))
                                                : QString();
    };
    const KVersionRecord &record = publisher.records().version;
    name(nameOfAddress(record.releasedPackage().url), tr("the record's released package"));
    name(nameOfAddress(record.packageUrl()), tr("the record's packageUrl"));
    name(nameOfAddress(record.testPackage().url), tr("the record's test package"));
    name(nameOfAddress(record.previousPackage().url), tr("the record's previous package (rollback)"));
    name(packageOf(record.testVersion()), tr("the pending test version %1").arg(record.testVersion()));
    name(packageOf(record.version()), tr("the released version %1").arg(record.version()));
    name(packageOf(record.previousVersion()), tr("the previous version %1 (rollback)").arg(record.previousVersion()));
    name(packageOf(record.restoredVersion()), tr("the restored version %1").arg(record.restoredVersion()));

    QStringList versions = publisher.usedVersions();
    // Sorted by numeric value with the highest first, so that the first keep entries are the
    // newest versions.
    std::sort(versions.begin(), versions.end(), [](const QString &one, const QString &other) {
        return KVersionNumber::value(one) > KVersionNumber::value(other);
    });
    const QStringList newest = versions.mid(0, keep);
    for (const QString &version : newest)
        name(packageOf(version), tr("one of the newest %1 versions (%2)").arg(keep).arg(version));
    // A statement of a version at least as new as the oldest kept one (also of
    // one no record names yet) keeps the package it names, whatever its name.
    const auto oldestKept = newest.isEmpty() ? 0 : KVersionNumber::value(newest.last());
    for (const KReleaseStatement &statement : statements) {
        // With versions 1.5, 1.4, 1.3 and 1.2 and keep 3, the oldest kept is 1.3: statements of
        // 1.3 and above name their package, one of 1.2 does not. When the brand has fewer versions
        // than keep, the statements all count, whatever their version.
        if (newest.size() < keep || KVersionNumber::value(statement.version) >= oldestKept)
            name(nameOfAddress(statement.packageUrl),
                 tr("the statement of version %1 (%2)").arg(statement.version, statement.state));
    }
    return named;
}

// Changes nothing in storage. The plan is a snapshot taken without the folder's lock, which is why
// apply() checks its packages again before deleting them.
KResult KPackagePruner::plan(KPrunePlan &plan)
{
    plan = KPrunePlan();
    plan.brand = m_brand;
    KReleasePublisher publisher(m_storage, m_brand);
    const KResult loaded = publisher.load();
    if (!loaded)
        return loaded;
    // The slash belongs to the prefix, so cutting folder.size() characters off a key leaves the
    // name relative to the folder.
    const QString folder = publisher.folder().name() + QLatin1Char('/');
    QVector<KOssListedObject> objects;
    const KResult treeListed = m_storage->backend().listTree(folder, objects);
    if (!treeListed)
        return KResult::failure(kPrune, publisher.folder().name(), treeListed.reason, treeListed.kind);
    QVector<KReleaseStatement> statements;
    const KResult statementsRead = readStatements(publisher, statements);
    if (!statementsRead)
        return statementsRead;
    const QMap<QString, QString> named = namedPackages(publisher, m_keep, statements);
    for (const KOssListedObject &object : qAsConst(objects)) {
        const QString name = object.key.mid(folder.size());
        // A name that still holds a slash lies in a subfolder, such as the statements, and is
        // neither removable nor kept.
        if (name.contains(QLatin1Char('/')) || !name.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
            continue;
        KPrunePackage package{object.key, object.size, object.etag, object.modified, named.value(name)};
        (package.namedBy.isEmpty() ? plan.removable : plan.kept).append(package);
    }
    QVector<KOssPendingUpload> uploads;
    const KResult uploadsListed = m_storage->backend().listPendingUploads(folder, uploads);
    if (!uploadsListed)
        return KResult::failure(kPrune, publisher.folder().name(), uploadsListed.reason, uploadsListed.kind);
    // With 24 hours this is 86400 seconds before now(). An upload whose start time is unknown is
    // left out, as its age cannot be told.
    const QDateTime abandoned = now().addSecs(-3600LL * kAbandonedAfterHours);
    for (const KOssPendingUpload &upload : qAsConst(uploads)) {
        if (upload.started.isValid() && upload.started < abandoned)
            plan.abandonedUploads.append(upload);
    }
    return KResult::success();
}

// A statement that cannot be read fails the whole call, because the package it names would
// otherwise look unnamed and be deleted. One that is read but does not parse is passed over.
KResult KPackagePruner::readStatements(const KReleasePublisher &publisher, QVector<KReleaseStatement> &statements)
{
    statements.clear();
    const QString folder = publisher.folder().key(KReleasePublisher::statementFolderName());
    QStringList names;
    const KResult found = m_storage->get_all_objects_in_buket(folder, names, QStringLiteral("json"));
    if (!found)
        return KResult::failure(kPrune, folder, found.reason, found.kind);
    for (const QString &name : qAsConst(names)) {
        const QString key = folder + QLatin1Char('/') + name;
        QByteArray bytes;
        QByteArray etag;
        const KResult read = m_storage->readObject(key, KReleasePublisher::kMaximumRecordBytes, bytes, etag);
        if (!read)
            return KResult::failure(kPrune, key, read.reason, read.kind);
        KReleaseStatement statement;
        QString problem;
        if (KReleaseStatement::parse(bytes, &statement, &problem))
            statements.append(statement);
    }
    return KResult::success();
}

// On a failure the outcome still lists what was removed, spared and aborted up to then, as the
// entries are added one by one.
KResult KPackagePruner::apply(const KPrunePlan &plan, KPruneOutcome &outcome)
{
    outcome = KPruneOutcome();
    KReleasePublisher publisher(m_storage, m_brand);
    // An empty plan returns before the lock is taken, so it does not get in the way of a
    // publisher.
    if (plan.removable.isEmpty() && plan.abandonedUploads.isEmpty())
        return KResult::success();
    std::unique_ptr<KOssFolderLock> lock;
    const KResult locked = m_storage->lockFolder(publisher.folder().name(), lock);
    if (!locked)
        return KResult::failure(kPrune, publisher.folder().name(),
                                locked.is(KResult::Kind::Conflict)
                                    ? tr("another program is publishing for this brand (%1)").arg(locked.reason)
                                    : locked.reason,
                                locked.kind);
    // Read under the lock: no publisher stores a statement while it is held.
    QVector<KReleaseStatement> statements;
    // Statements matter for packages alone; a plan with nothing but abandoned uploads does not
    // need them.
    if (!plan.removable.isEmpty()) {
        const KResult statementsRead = readStatements(publisher, statements);
        if (!statementsRead)
            return statementsRead;
    }
    for (const KPrunePackage &package : plan.removable) {
        // Read again under the lock: what names a package now decides, not what named it at the plan.
        const KResult loaded = publisher.load();
        if (!loaded)
            return loaded;
        const QString name = package.key.section(QLatin1Char('/'), -1);
        const QString namedBy = namedPackages(publisher, m_keep, statements).value(name);
        if (!namedBy.isEmpty()) {
            outcome.spared.append(tr("%1: now named by %2").arg(package.key, namedBy));
            continue;
        }
        KOssObjectInfo stored;
        const KResult looked = m_storage->statObject(package.key, stored);
        if (!looked)
            return KResult::failure(kPrune, package.key, looked.reason, looked.kind);
        // Already gone, so it is counted neither as removed nor as spared.
        if (!stored.exists)
            continue;
        // ETag and size must both still be those of the listing; otherwise the key now holds
        // another package than the one the plan judged.
        if (!sameEtag(stored.etag, package.etag) || stored.size != package.size) {
            outcome.spared.append(tr("%1: stored anew since it was listed").arg(package.key));
            continue;
        }
        const KResult deleted = m_storage->delete_object(package.key);
        if (!deleted)
            return KResult::failure(kPrune, package.key, deleted.reason, deleted.kind);
        outcome.removed.append(package.key);
    }
    for (const KOssPendingUpload &upload : plan.abandonedUploads) {
        const KResult aborted = m_storage->backend().abortPendingUpload(upload);
        if (!aborted)
            return KResult::failure(kPrune, upload.key, aborted.reason, aborted.kind);
        outcome.aborted.append(upload.key);
    }
    return KResult::success();
}
