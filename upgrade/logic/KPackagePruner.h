#pragma once

#include "KOssBackend.h"
#include "KResult.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMap>
#include <QString>
#include <QVector>

class KOssFunc;
class KReleasePublisher;
class KReleaseStatement;

// A stored package and what still names it (nothing, for one that may go).
struct KPrunePackage
{
    QString key;
    qint64 size = 0;
    QByteArray etag;
    QDateTime modified;   // UTC
    QString namedBy;      // "record: packageUrl", "pending test version 1.3", ...; empty when nothing names it
};

// What pruning a brand would remove, and what it keeps and why.
struct KPrunePlan
{
    QString brand;
    QVector<KPrunePackage> removable;
    QVector<KPrunePackage> kept;
    QVector<KOssPendingUpload> abandonedUploads; // older than a day

    qint64 removableBytes() const;
};

// What applying a plan did.
struct KPruneOutcome
{
    QStringList removed;
    QStringList spared;   // "key: why" for packages that came to be named, or changed, since the plan
    QStringList aborted;  // keys of aborted uploads
};

// Removes the packages of a brand that nothing names any more: no key of the
// version record, not the pending test version, not one of the newest kept
// versions, no release statement of one of those versions. Statements are
// never removed. Unfinished uploads older than a day are aborted. The folder's
// publishing lock is held while anything is removed, and the record is read
// again right before each deletion, so a package that a publisher has just
// come to name, or stored anew, is spared.
class KPackagePruner
{
    Q_DECLARE_TR_FUNCTIONS(KPackagePruner)

public:
    static constexpr int kDefaultKeep = 3;
    static constexpr int kAbandonedAfterHours = 24;

    KPackagePruner(KOssFunc *storage, const QString &brand);

    // How many of the newest versions keep their packages whatever else holds (at least 1).
    void setKeep(int versions) { m_keep = qMax(1, versions); }
    int keep() const { return m_keep; }
    // The time against which an upload's age is measured (tests move it).
    void setNow(const QDateTime &now) { m_now = now; }

    KResult plan(KPrunePlan &plan);
    KResult apply(const KPrunePlan &plan, KPruneOutcome &outcome);

    // The packages (object names) that the loaded records and the statements of
    // the newest keep versions name, with what names them.
    static QMap<QString, QString> namedPackages(const KReleasePublisher &publisher, int keep,
                                                const QVector<KReleaseStatement> &statements);

private:
    QDateTime now() const;
    // The statements stored in the brand's folder "releases"; one that is not a statement names nothing.
    KResult readStatements(const KReleasePublisher &publisher, QVector<KReleaseStatement> &statements);

    KOssFunc *m_storage;
    QString m_brand;
    int m_keep = kDefaultKeep;
    QDateTime m_now;
};
