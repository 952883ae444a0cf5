/*
 * Adds to the scheme database the rows whose keys only the master database holds, for the tables
 * the configuration marks as product tables. Each table is planned and then filled: the scheme's
 * keys are read, the master's rows with other keys are gathered in key order, and those are
 * inserted through prepared statements. One write transaction on the scheme spans all the tables,
 * and a row that fails is noted while the rest go on. The prepared inserts and the readable
 * statements share one value conversion, so both carry the same columns.
 */
#include "KMasterRowMerger.h"

#include "KDatabase.h"
#include "KOemConfig.h"
#include "KSqlHelper.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QDebug>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

#include <limits>

namespace {

bool hasPlaceInStatement(QVariant::Type type)
{
    switch (type) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    case QVariant::String:
        return true;
    default:
        return false;
    }
}

// The value as the insert statement carries it: a bool, int, double or text,
// a null of its type for NULL, or invalid when its type has no place in the
// statement. SQLite hands out every integer as 64 bits; one that fits in an
// int is an int.
QVariant statementValue(const QVariant &value)
{
    // QVariant(type) is valid but null, QVariant() is invalid. insertRows() and insertStatement()
    // rely on the difference: the first is written as NULL, the second omits the column.
    if (value.isNull())
        return hasPlaceInStatement(value.type()) ? QVariant(value.type()) : QVariant();
    switch (value.type()) {
    case QVariant::Bool:
        return value.toBool();
    case QVariant::Int:
    case QVariant::UInt:
        return value.toInt();
    case QVariant::LongLong: {
        const qlonglong number = value.toLongLong();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return QVariant();
        return static_cast<int>(number);
    }
    case QVariant::ULongLong: {
        const qulonglong number = value.toULongLong();
        if (number > static_cast<qulonglong>(std::numeric_limits<int>::max()))
            return QVariant();
        return static_cast<int>(number);
    }
    case QVariant::Double:
        return value.toDouble();
    case QVariant::String:
        return value.toString();
    default:
        return QVariant();
    }
}

// The key column as a selected expression: NULL for a table without it, so
// that each of its rows counts with the key that an absent value gives.
QString keyExpression(const QSqlRecord &shape, const QString &keyColumn)
{
    const int index = shape.indexOf(keyColumn);
    return index < 0 ? QStringLiteral("NULL") : KDatabase::quoteIdentifier(shape.fieldName(index));
}

// keyOf turns a stored value into a key and returns false for a row to ignore. Without the key
// column in columns the set is empty, which adds nothing, as missingRows() then returns no rows
// either.
template<typename Key, typename KeyOf>
QSet<Key> readSchemeKeys(KDatabase &db, const QString &table, const QStringList &columns, const QString &keyColumn,
                         KeyOf keyOf)
{
    QSet<Key> keys;
    if (!columns.contains(keyColumn))
        return keys;
    const QSqlRecord shape = db.getSqlDatabase().record(table);
    QSqlQuery query = db.query(
        QStringLiteral("select %1 from %2").arg(keyExpression(shape, keyColumn), KDatabase::quoteIdentifier(table)));
    while (query.next()) {
        Key key;
        if (keyOf(query.value(0), key))
            keys.insert(key);
    }
    return keys;
}

// Values of the listed columns of the master's rows whose key the scheme
// lacks, in the order of their keys; of rows with the same key the last
// counts. Only the listed columns are read, and only missing rows kept.
template<typename Key, typename KeyOf>
QList<QVector<QVariant>> missingRows(KDatabase &db, const QString &table, const QStringList &columns,
                                     const QString &keyColumn, KeyOf keyOf, const QSet<Key> &schemeKeys)
{
    QList<QVector<QVariant>> missing;
    if (!columns.contains(keyColumn))
        return missing;
    const QSqlRecord shape = db.getSqlDatabase().record(table);
    // Position 0 is the key; the listed columns start at 1. With columns A, B, C and a master
    // without B, the select is key, A, C and indexes is 1, -1, 2; B stays an invalid value and is
    // later left out of the insert.
    QStringList selected{keyExpression(shape, keyColumn)};
    QVector<int> indexes;
    for (const QString &column : columns) {
        const int index = shape.indexOf(column);
        indexes.append(index < 0 ? -1 : selected.size());
        if (index >= 0)
            selected.append(KDatabase::quoteIdentifier(shape.fieldName(index)));
    }
    QSqlQuery query = db.query(QStringLiteral("select %1 from %2")
                                   .arg(selected.join(QLatin1Char(',')), KDatabase::quoteIdentifier(table)));
    std::vector<std::pair<Key, QVector<QVariant>>> rows;
    while (query.next()) {
        Key key;
        if (!keyOf(query.value(0), key) || schemeKeys.contains(key))
            continue;
        QVector<QVariant> values(columns.size());
        for (int i = 0; i < columns.size(); ++i) {
            if (indexes.at(i) >= 0)
                values[i] = query.value(indexes.at(i));
        }
        rows.emplace_back(std::move(key), std::move(values));
    }
    // Rows of equal key have to keep the order they were read in, or the loop below could not tell
    // which came last. Keys 3, 1, 3 sort to 1, 3, 3: the first 3 is skipped because the next is
    // not greater, the second is kept.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    missing.reserve(int(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i + 1 < rows.size() && !(rows[i].first < rows[i + 1].first))
            continue;
        missing.append(std::move(rows[i].second));
    }
    return missing;
}

// A key of -1 marks a row to ignore. NULL and text that is no number convert to 0, so such rows
// share the key 0: the scheme gets at most one of them, and none when it holds a 0 already.
bool seriesKey(const QVariant &value, int &key)
{
    key = value.toInt();
    return key != -1;
}

// NULL and empty text are no key, so such master rows are not copied. Keys compare exactly, with
// case and spaces.
bool productKey(const QVariant &value, QString &key)
{
    key = value.toString();
    return !key.isEmpty();
}

}

KMasterRowMerger::KMasterRowMerger(KDatabase &master, KDatabase &scheme)
    : m_master(master)
    , m_scheme(scheme)
{
}

// Gives the statement as text for the log and the list of failures; insertRows() writes through
// prepared statements instead. An invalid value falls to the default case, which omits its column.
QString KMasterRowMerger::insertStatement(const QString &table, const RowRecord &record)
{
    // The braces matter: with QString() this line would declare a function.
    KSqlHelper helper(QString{});
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const QVariant value = statementValue(it.value());
        // Comes before the switch, since a typed null would go out there as false, 0 or empty
        // text.
        if (value.isValid() && value.isNull()) {
            helper.addNull(it.key());
            continue;
        }
        switch (value.type()) {
        case QVariant::Bool:
            helper.addParameter(it.key(), value.toBool());
            break;
        case QVariant::Int:
            helper.addParameter(it.key(), value.toInt());
            break;
        case QVariant::Double:
            helper.addParameter(it.key(), value.toDouble());
            break;
        case QVariant::String:
            helper.addParameter(it.key(), value.toString());
            break;
        default:
            break;
        }
    }
    return helper.getInsertRecordSql(table);
}

bool KMasterRowMerger::planTable(const QString &table, const QStringList &columns, TablePlan &plan)
{
    plan.table = table;
    // A record orders its columns by name, each once.
    plan.columns = QStringList(QSet<QString>(columns.cbegin(), columns.cend()).values());
    std::sort(plan.columns.begin(), plan.columns.end());
    plan.missing.clear();
    if (m_scheme.getSqlDatabase().record(table).isEmpty())
        return false;
    // Both sides read their keys through the same function, so a 7 stored as a number in one
    // database and as text in the other still match.
    if (table == KvNames::seriesTable()) {
        plan.missing = missingRows(m_master, table, plan.columns, KvNames::seriesKey(), seriesKey,
                                   readSchemeKeys<int>(m_scheme, table, plan.columns, KvNames::seriesKey(), seriesKey));
    } else {
        plan.missing = missingRows(m_master, table, plan.columns, KvNames::productKey(), productKey,
                                   readSchemeKeys<QString>(m_scheme, table, plan.columns, KvNames::productKey(), productKey));
    }
    return true;
}

void KMasterRowMerger::noteFailure(const QString &statement, const QString &reason)
{
    if (m_failed == 0)
        m_firstFailure = reason;
    ++m_failed;
    if (m_failedStatements.size() < kStatementsKept)
        m_failedStatements.append(statement);
}

void KMasterRowMerger::insertRows(const TablePlan &plan, qint64 &done, qint64 total, const KProgressCallback &progress)
{
    const int columnCount = plan.columns.size();
    QStringList quotedColumns;
    for (const QString &column : plan.columns)
        quotedColumns.append(KDatabase::quoteIdentifier(column));
    auto recordOf = [&](const QVector<QVariant> &values) {
        RowRecord record;
        for (int i = 0; i < columnCount; ++i)
            record.insert(plan.columns.at(i), values.at(i));
        return record;
    };

    // A row leaves out the columns whose values have no place in the
    // statement, so rows may differ in their columns: one prepared statement
    // per set of columns, marked by a byte per column.
    QHash<QByteArray, QSqlQuery> statements;
    // bound is reused from row to row; only its first boundCount entries belong to the current
    // row. With columns A, B, C and no valid value for B, present is "101", boundCount is 2 and
    // the statement inserts into A and C.
    QVector<QVariant> bound(columnCount);
    QByteArray present(columnCount, '0');
    for (const QVector<QVariant> &row : plan.missing) {
        int boundCount = 0;
        for (int i = 0; i < columnCount; ++i) {
            const QVariant value = statementValue(row.at(i));
            present[i] = value.isValid() ? '1' : '0';
            // A bool is bound as 1 or 0. A null bool has to stay as it is, as toBool() would turn
            // NULL into 0.
            if (value.isValid())
                bound[boundCount++] =
                    value.type() == QVariant::Bool && !value.isNull() ? QVariant(value.toBool() ? 1 : 0) : value;
        }
        if (plan.table == KvNames::seriesTable())
            qDebug().noquote() << insertStatement(plan.table, recordOf(row));

        auto statement = statements.find(present);
        if (statement == statements.end()) {
            QStringList names;
            QStringList placeholders;
            for (int i = 0; i < columnCount; ++i) {
                if (present.at(i) == '1') {
                    names.append(quotedColumns.at(i));
                    placeholders.append(QStringLiteral("?"));
                }
            }
            QSqlQuery prepared(m_scheme.getSqlDatabase());
            prepared.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                                 .arg(KDatabase::quoteIdentifier(plan.table), names.join(QLatin1Char(',')),
                                      placeholders.join(QLatin1Char(','))));
            statement = statements.insert(present, prepared);
        }
        for (int i = 0; i < boundCount; ++i)
            statement->bindValue(i, bound.at(i));
        if (statement->exec())
            ++m_added;
        else
            noteFailure(insertStatement(plan.table, recordOf(row)), statement->lastError().text());
        // When given, progress is called at each multiple of 256: 600 rows in the first table
        // report at 256 and 512, and merge() reports 600 after the table. The returned value is
        // not used, so it cannot cancel.
        if (progress && (++done & 255) == 0)
            progress(done, total);
    }
}

bool KMasterRowMerger::merge(const KOemConfig &config, const KProgressCallback &progress)
{
    m_added = 0;
    m_failed = 0;
    m_failedStatements.clear();
    m_firstFailure.clear();
    if (!m_scheme.isVilidDatabase())
        return true;

    // Begun before any key is read, so that no other program can add rows between the comparison
    // and the inserts.
    KWriteTransaction transaction(m_scheme.getSqlDatabase());
    const KResult begun = transaction.begin();
    if (!begun) {
        m_firstFailure = begun.reason;
        return false;
    }
    qint64 done = 0;
    for (const KTableConfig &table : config.tables()) {
        if (!table.isProductTable())
            continue;
        TablePlan plan;
        if (!planTable(table.schemeTableName(), table.columnNames, plan) || plan.missing.isEmpty())
            continue;
        if (done == 0 && m_beforeWriting && !m_beforeWriting())
            return false;
        insertRows(plan, done, done + plan.missing.size(), progress);
        if (progress)
            progress(done, done);
    }
    // Failed rows do not hold back the commit. When the commit itself fails, its reason replaces
    // that of the first failed row and no row counts as added.
    const KResult committed = transaction.commit();
    if (!committed) {
        m_firstFailure = committed.reason;
        m_added = 0;
        return false;
    }
    return true;
}
