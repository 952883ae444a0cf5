/*
 * Works in two passes: the first gathers the tables, skipping unnamed and repeated ones, and sums
 * their master row counts as the progress total; the second copies them in turn inside one write
 * transaction on the scheme. A table that fails is rolled back to its savepoint and the loop goes
 * on, while a failing savepoint or transaction ends the copy with false.
 */
#include "KSchemeTableCopier.h"

#include "KDatabase.h"
#include "KOemConfig.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"

#include <QSet>
#include <QSqlQuery>
#include <QVector>

KSchemeTableCopier::KSchemeTableCopier(KDatabase &master, KDatabase &scheme)
    : m_master(master)
    , m_scheme(scheme)
{
}

qint64 KSchemeTableCopier::rowCount(const QString &table)
{
    // A count that fails yields 0 instead of stopping the copy, since the number only feeds the
    // progress total.
    QSqlQuery count = m_master.query(QStringLiteral("select count(*) from %1").arg(KDatabase::quoteIdentifier(table)));
    return count.next() ? count.value(0).toLongLong() : 0;
}

bool KSchemeTableCopier::copy(const KOemConfig &config, const KProgressCallback &progress)
{
    m_failures.clear();
    m_copiedTables = 0;
    if (!m_master.isVilidDatabase()) {
        m_failures.append(tr("The master database is not open."));
        return false;
    }

    QVector<const KTableConfig *> tables;
    QSet<QString> seen;
    qint64 total = 0;
    for (const KTableConfig &table : config.tables()) {
        // When two configured tables share a scheme table name, the first one wins and its columns
        // are the ones copied.
        const QString name = table.schemeTableName();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        tables.append(&table);
        total += rowCount(name);
    }

    KTableCopy tableCopy(m_master, m_scheme);
    KWriteTransaction transaction(m_scheme.getSqlDatabase());
    const KResult begun = tableCopy.begin(transaction);
    if (!begun) {
        m_failures.append(begun.reason);
        return false;
    }
    // A statement of the transaction itself failed: nothing of it is kept.
    auto abandon = [this](const QString &reason) {
        m_failures.append(reason);
        // Tables counted so far are lost with the uncommitted transaction; failures already noted
        // stay listed.
        m_copiedTables = 0;
        return false;
    };
    qint64 done = 0;
    for (const KTableConfig *table : qAsConst(tables)) {
        // A savepoint per table undoes a failed table alone.
        KSavepoint savepoint(m_scheme.getSqlDatabase(), QStringLiteral("copy_table"));
        if (!savepoint.started())
            return abandon(savepoint.started().reason);
        // Turns the table's own row count into a running sum: with 200 rows done before, a report
        // of 50 gives 250.
        const qint64 before = done;
        const KResult copied = tableCopy.copyTable(table->schemeTableName(), table->columnsToCopy(), [&](qint64 rows) {
            done = before + rows;
            if (progress)
                progress(done, total);
        });
        if (!copied) {
            m_failures.append(QStringLiteral("%1: %2").arg(config.displayName(table->tableName), copied.reason));
            const KResult undone = savepoint.rollback();
            if (!undone)
                return abandon(undone.reason);
            continue;
        }
        const KResult released = savepoint.release();
        if (!released)
            return abandon(released.reason);
        ++m_copiedTables;
    }
    const KResult committed = transaction.commit();
    if (!committed)
        return abandon(committed.reason);
    // Also true when single tables failed, so callers must check failures() and copiedTables()
    // too.
    return true;
}
