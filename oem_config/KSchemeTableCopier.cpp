/*
 * Copies the configured tables from the master database into a scheme inside one write
 * transaction, with a savepoint around each table. copy() first collects the distinct tables and
 * their total row count, then hands each one to KTableCopy, which reports rows back for the
 * progress. A table that fails is undone and noted in m_failures while the others go on; a failing
 * transaction or savepoint ends the whole run.
 */
#include "KSchemeTableCopier.h"

#include "KDatabase.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QVector>

KSchemeTableCopier::KSchemeTableCopier(KDatabase &master, KDatabase &scheme)
    : m_master(master)
    , m_scheme(scheme)
{
}

QStringList KSchemeTableCopier::columnsToCopy(const QJsonObject &entry)
{
    // Lower-cased because the comparison below is case-sensitive. Tables other than these two get
    // an empty list, whatever columns their entry names.
    const QString table = entry.value(KvNames::configTableName()).toString().toLower();
    QStringList columns;
    if (table != KvNames::seriesTable() && table != KvNames::productTable())
        return columns;
    for (const QJsonValue &name : entry.value(KvNames::configColumnNames()).toArray())
        columns.append(name.toString());
    return columns;
}

// A table name cannot be bound as a value, so it is quoted into the statement. A failed query has
// no first row and counts as 0, which only lowers the progress total.
qint64 KSchemeTableCopier::rowCount(const QString &table)
{
    QSqlQuery count = m_master.query(QStringLiteral("select count(*) from %1").arg(KDatabase::quoteIdentifier(table)));
    return count.next() ? count.value(0).toLongLong() : 0;
}

bool KSchemeTableCopier::copy(const QJsonArray &tableConfigs, const Progress &progress)
{
    m_failures.clear();
    m_copiedTables = 0;
    if (!m_master.isVilidDatabase()) {
        m_failures.append(tr("The master database is not open."));
        return false;
    }

    QVector<QPair<QString, QStringList>> tables;
    QSet<QString> seen;
    qint64 total = 0;
    // Names are compared in lower case, so entries "Abc" and "abc" give one copy, with the columns
    // of the first.
    for (const QJsonValue &value : tableConfigs) {
        const QJsonObject entry = value.toObject();
        const QString table = entry.value(KvNames::configTableName()).toString().toLower();
        if (table.isEmpty() || seen.contains(table))
            continue;
        seen.insert(table);
        tables.append({table, columnsToCopy(entry)});
        total += rowCount(table);
    }

    KTableCopy tableCopy(m_master, m_scheme);
    KWriteTransaction transaction(m_scheme.getSqlDatabase());
    if (!tableCopy.begin(transaction)) {
        m_failures.append(transaction.error());
        return false;
    }
    // A statement of the transaction itself failed: nothing of it is kept.
    auto abandon = [this](const QString &reason) {
        m_failures.append(reason);
        m_copiedTables = 0;
        return false;
    };
    qint64 done = 0;
    for (const auto &table : qAsConst(tables)) {
        // A savepoint per table undoes a failed table alone.
        KSavepoint savepoint(m_scheme.getSqlDatabase(), QStringLiteral("copy_table"));
        if (!savepoint.isActive())
            return abandon(savepoint.error());
        const qint64 before = done;
        // rows counts within this table: with 120 rows done before it, a report of 10 gives 130 of
        // total.
        const KResult copied = tableCopy.copyTable(table.first, table.second, [&](qint64 rows) {
            done = before + rows;
            if (progress)
                progress(done, total);
        });
        // A failed table does not change the return value: copy() can still return true, so the
        // failures must be read as well.
        if (!copied) {
            m_failures.append(QStringLiteral("%1: %2").arg(copied.object, copied.reason));
            if (!savepoint.rollback())
                return abandon(savepoint.error());
            continue;
        }
        if (!savepoint.release())
            return abandon(savepoint.error());
        ++m_copiedTables;
    }
    if (!transaction.commit())
        return abandon(transaction.error());
    return true;
}
