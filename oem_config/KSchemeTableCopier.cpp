#include "KSchemeTableCopier.h"

#include "KCopyDbHelper.h"
#include "KDatabase.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

namespace {

const QString kSeriesTable = QStringLiteral("__product_series");
const QString kProductTable = QStringLiteral("__product_idx");
const QString kAttachedMaster = QStringLiteral("kv_master");

}

KSchemeTableCopier::KSchemeTableCopier(KDatabase &master, KDatabase &scheme)
    : m_master(master)
    , m_scheme(scheme)
{
}

QStringList KSchemeTableCopier::columnsToCopy(const QJsonObject &entry)
{
    const QString table = entry.value(QStringLiteral("table_name")).toString().toLower();
    QStringList columns;
    if (table != kSeriesTable && table != kProductTable)
        return columns;
    for (const QJsonValue &name : entry.value(QStringLiteral("col_names")).toArray())
        columns.append(name.toString());
    return columns;
}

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
    for (const QJsonValue &value : tableConfigs) {
        const QJsonObject entry = value.toObject();
        const QString table = entry.value(QStringLiteral("table_name")).toString().toLower();
        if (table.isEmpty() || seen.contains(table))
            continue;
        seen.insert(table);
        tables.append({table, columnsToCopy(entry)});
        total += rowCount(table);
    }

    attachMaster();
    if (!m_scheme.transaction()) {
        m_failures.append(m_scheme.lastError());
        detachMaster();
        return false;
    }
    qint64 done = 0;
    for (const auto &table : qAsConst(tables)) {
        // A savepoint per table undoes a failed table alone.
        m_scheme.exec(QStringLiteral("savepoint copy_table"));
        if (copyTable(table.first, table.second, done, total, progress)) {
            m_scheme.exec(QStringLiteral("release copy_table"));
            ++m_copiedTables;
        } else {
            m_scheme.exec(QStringLiteral("rollback to copy_table"));
        }
    }
    const bool committed = m_scheme.commit();
    if (!committed) {
        m_failures.append(m_scheme.lastError());
        m_scheme.rollback();
        m_copiedTables = 0;
    }
    detachMaster();
    return committed;
}

void KSchemeTableCopier::attachMaster()
{
    m_masterAttached = false;
    const QSqlDatabase master = m_master.getSqlDatabase();
    if (master.driverName() != QLatin1String("QSQLITE") || m_scheme.getSqlDatabase().driverName() != QLatin1String("QSQLITE"))
        return;
    QSqlQuery attach(m_scheme.getSqlDatabase());
    attach.prepare(QStringLiteral("attach database ? as %1").arg(kAttachedMaster));
    attach.addBindValue(master.databaseName());
    m_masterAttached = attach.exec();
}

void KSchemeTableCopier::detachMaster()
{
    if (m_masterAttached)
        m_scheme.exec(QStringLiteral("detach database %1").arg(kAttachedMaster));
    m_masterAttached = false;
}

bool KSchemeTableCopier::copyTable(const QString &table, const QStringList &columns, qint64 &done, qint64 total,
                                   const Progress &progress)
{
    auto fail = [&](const QString &reason) {
        m_failures.append(QStringLiteral("%1: %2").arg(table, reason));
        return false;
    };

    const QSqlRecord sourceRecord = m_master.getSqlDatabase().record(table);
    if (sourceRecord.isEmpty())
        return fail(tr("the master database has no such table"));

    // Keep the declared types of an SQLite master exactly.
    QHash<QString, QString> declaredTypes;
    if (m_master.getSqlDatabase().driverName() == QLatin1String("QSQLITE")) {
        QSqlQuery info = m_master.query(QStringLiteral("pragma table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
        while (info.next())
            declaredTypes.insert(info.value(1).toString().toLower(), info.value(2).toString());
    }

    QStringList names = columns;
    if (names.isEmpty()) {
        for (int i = 0; i < sourceRecord.count(); ++i)
            names.append(sourceRecord.fieldName(i));
    }
    QStringList definitions;
    QStringList quotedNames;
    QStringList placeholders;
    for (const QString &name : qAsConst(names)) {
        const int index = sourceRecord.indexOf(name);
        if (index < 0)
            return fail(tr("the master's table has no column %1").arg(name));
        const QString type = declaredTypes.value(name.toLower(), KCopyDbHelper::columnTypeFor(sourceRecord.field(index).type()));
        const QString quoted = KDatabase::quoteIdentifier(name);
        definitions.append(type.isEmpty() ? quoted : quoted + QLatin1Char(' ') + type);
        quotedNames.append(quoted);
        placeholders.append(QStringLiteral("?"));
    }
    const QString quotedTable = KDatabase::quoteIdentifier(table);

    QSqlQuery create(m_scheme.getSqlDatabase());
    if (!create.exec(QStringLiteral("create table %1 (%2)").arg(quotedTable, definitions.join(QLatin1Char(',')))))
        return fail(create.lastError().text());

    if (m_masterAttached) {
        QSqlQuery insert(m_scheme.getSqlDatabase());
        if (!insert.exec(QStringLiteral("insert into main.%1 (%2) select %2 from %3.%1")
                             .arg(quotedTable, quotedNames.join(QLatin1Char(',')), kAttachedMaster)))
            return fail(insert.lastError().text());
        done += insert.numRowsAffected();
        if (progress)
            progress(done, total);
        return true;
    }

    QSqlQuery reader(m_master.getSqlDatabase());
    reader.setForwardOnly(true);
    if (!reader.exec(QStringLiteral("select %1 from %2").arg(quotedNames.join(QLatin1Char(',')), quotedTable)))
        return fail(reader.lastError().text());

    QSqlQuery insert(m_scheme.getSqlDatabase());
    if (!insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quotedTable, quotedNames.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))))
        return fail(insert.lastError().text());

    const int columnCount = names.size();
    while (reader.next()) {
        for (int i = 0; i < columnCount; ++i)
            insert.bindValue(i, KCopyDbHelper::storableValue(reader.value(i)));
        if (!insert.exec())
            return fail(insert.lastError().text());
        if (progress && (++done & 255) == 0)
            progress(done, total);
    }
    if (reader.lastError().isValid())
        return fail(reader.lastError().text());
    if (progress)
        progress(done, total);
    return true;
}
