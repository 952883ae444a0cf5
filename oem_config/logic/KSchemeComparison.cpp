/*
 * Compares the tables of two SQLite files row by row and copies chosen sale flags from the other
 * side back into a database. compare opens the first file read-only, attaches the second, and runs
 * compareTable for each distinct configured table. compareTable lets chooseKey settle how rows are
 * matched, then sorts the differing rows into added, removed and changed. "Here" is the first file
 * and "there" the attached one, so an old value comes from there and a new one from here.
 * copySaleFlags works later on another connection and relies on those stored values to notice rows
 * edited since.
 */
#include "KSchemeComparison.h"

#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KEditHistory.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>

namespace {

// The schema name under which the second file is attached. It goes into the SQL unquoted, so it
// has to stay a plain identifier.
const QString kOther = QStringLiteral("kv_compared");

QString quoted(const QString &name)
{
    return KDatabase::quoteIdentifier(name);
}

// "[a], [b]", or with each name behind prefix: "a.[a], a.[b]".
QString columnList(const QStringList &names, const QString &prefix = QString())
{
    // The names are joined as they come, so callers quote them first; a row id name is passed
    // bare.
    QStringList parts;
    for (const QString &name : names)
        parts << prefix + name;
    return parts.join(QStringLiteral(", "));
}

QStringList quotedAll(const QStringList &names)
{
    QStringList result;
    for (const QString &name : names)
        result << quoted(name);
    return result;
}

// value as an SQL literal, texts quoted with their quotes doubled.
QString sqlLiteral(const QVariant &value)
{
    // NULL is tested before the type, because a null QVariant can still carry a type such as text
    // or integer.
    if (value.isNull())
        return QStringLiteral("null");
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return QString::number(value.toLongLong());
    // 17 significant digits are enough for a double to read back as exactly the same value; with
    // fewer, a key written into a condition could miss its row.
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(value.toByteArray().toHex()));
    // O'Neil becomes 'O''Neil', so a quote inside the text cannot end the literal.
    default:
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    }
}

// The key as SQL expressions: the quoted key columns, or the row id's name.
QStringList keyExpressions(const KSchemeComparison::Table &table)
{
    return table.keyIsRowId ? table.keyColumns : quotedAll(table.keyColumns);
}

// What readAllColumns learns about one table. The names are in table order, and an empty list
// means that the schema has no such table.
struct ColumnInfo
{
    QStringList names;
    // Declared primary key, by position in the key.
    QMap<int, QString> primaryKey;
};

using Columns = QHash<QString, ColumnInfo>;

bool isNumber(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Whether SQLite holds a and b for the same value ("a is b"): NULL only
// matches NULL, numbers match by value (1 and 1.0 alike), texts and blobs
// byte for byte and never each other or a number.
bool isSameValue(const QVariant &a, const QVariant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    const bool aNumber = isNumber(a);
    if (aNumber != isNumber(b))
        return false;
    // Integers are compared as 64-bit values and go through double only when one side is a double,
    // since large neighbouring integers can round to the same double.
    if (aNumber) {
        if (a.userType() == QMetaType::Double || b.userType() == QMetaType::Double)
            return a.toDouble() == b.toDouble();
        return a.toLongLong() == b.toLongLong();
    }
    return a.userType() == b.userType() && a == b;
}

// SQLite's order of values: NULL, numbers, texts, blobs.
int valueClass(const QVariant &value)
{
    if (value.isNull())
        return 0;
    if (isNumber(value))
        return 1;
    return value.userType() == QMetaType::QByteArray ? 3 : 2;
}

// Orders rows by their first keySize values; the first part that differs decides, so (1, 'b')
// comes before (2, 'a'). Rows of added and removed carry more values behind the key, which are not
// looked at.
bool keyLess(const QVariantList &a, const QVariantList &b, int keySize)
{
    for (int i = 0; i < keySize; ++i) {
        const QVariant &x = a.at(i);
        const QVariant &y = b.at(i);
        if (isSameValue(x, y))
            continue;
        // Values of different classes are ordered by class alone: the number 10 comes before the
        // text '1'.
        if (valueClass(x) != valueClass(y))
            return valueClass(x) < valueClass(y);
        if (valueClass(x) == 1)
            return x.toDouble() < y.toDouble();
        if (valueClass(x) == 3)
            return x.toByteArray() < y.toByteArray();
        return x.toString() < y.toString();
    }
    // Equal keys are not less than each other, as std::sort requires.
    return false;
}

// The columns of every table of schema, by lower-cased table name, in one statement.
bool readAllColumns(QSqlDatabase &db, const QString &schema, Columns *columns, QString *reason)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // The order by p.cid keeps names in table order, which matters because chooseKey and
    // compareTable also pick columns by their position.
    if (!query.exec(QStringLiteral("select m.name, p.name, p.pk from %1.sqlite_master m "
                                   "join pragma_table_info(m.name, '%1') p where m.type = 'table' "
                                   "order by m.name, p.cid")
                        .arg(schema))) {
        *reason = query.lastError().text();
        return false;
    }
    while (query.next()) {
        // Lower-casing makes the lookup independent of how each file spells the table, but whoever
        // looks a table up must use a lower-cased name too.
        ColumnInfo &info = (*columns)[query.value(0).toString().toLower()];
        info.names << query.value(1).toString();
        // SQLite gives pk as 0 for a column outside the primary key, else its position from 1. For
        // primary key (b, a), b has 1 and a has 2, so the map yields b, a whatever the column
        // order.
        if (query.value(2).toInt() > 0)
            info.primaryKey.insert(query.value(2).toInt(), query.value(1).toString());
    }
    return true;
}

// Letter case is ignored because SQLite ignores it in column names; the two files may spell the
// same column differently.
int indexIn(const QStringList &names, const QString &name)
{
    for (int i = 0; i < names.size(); ++i) {
        if (names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool containsAll(const QStringList &names, const QStringList &wanted)
{
    for (const QString &name : wanted) {
        if (indexIn(names, name) < 0)
            return false;
    }
    // An empty list of wanted columns counts as not contained, so an empty candidate can never
    // become a key.
    return !wanted.isEmpty();
}

// Closes and removes a connection of its own when it ends.
class ReadConnection
{
public:
    // The counter gives every object its own connection name. Qt replaces a connection that is
    // added again under a name in use, so two comparisons at once must not share one.
    ReadConnection()
        : m_name(QStringLiteral("kv-compare-%1").arg(s_next.fetchAndAddRelaxed(1)))
    {
    }
    ~ReadConnection()
    {
        {
            // The inner block ends the life of this handle before removeDatabase, which warns and
            // leaves queries unusable while a handle is still around. The false keeps database()
            // from opening the connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    ReadConnection(const ReadConnection &) = delete;
    ReadConnection &operator=(const ReadConnection &) = delete;

    // The handle is returned also when opening failed, so the caller checks isOpen. Every copy of
    // it, and every query on it, must be gone before this object ends.
    QSqlDatabase open(const QString &path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // Every file of the connection, also the attached one, is opened read-only.
        // A write of another program holds the files for a moment only.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        db.open();
        return db;
    }

private:
    static QAtomicInt s_next;
    QString m_name;
};

QAtomicInt ReadConnection::s_next;

}

namespace {

using Table = KSchemeComparison::Table;
using ChangedRow = KSchemeComparison::ChangedRow;

// Sets the table's key: the product tables' own key, else its declared
// primary key, else the configured key column, each only when both sides
// have it and it is there once and not NULL in every row; else SQLite's row id.
KResult chooseKey(QSqlDatabase &db, const KTableConfig &config, const QStringList &primaryKey, Table &table)
{
    // Candidates are tried in this order and the first usable one wins. A candidate that fails its
    // test is only noted in refused, for the text shown when the row id has to serve.
    QList<QStringList> candidates;
    if (table.name == KvNames::seriesTable())
        candidates << QStringList{KvNames::seriesKey()};
    else if (table.name == KvNames::productTable())
        candidates << QStringList{KvNames::productKey()};
    if (!primaryKey.isEmpty())
        candidates << primaryKey;
    // The configured position counts columns of the table here; the column is then looked for by
    // name there, where it may stand elsewhere.
    if (config.hasImportColumns && config.importKeyColumn >= 0 && config.importKeyColumn < table.columnsHere.size())
        candidates << QStringList{table.columnsHere.at(config.importKeyColumn)};

    const QString name = quoted(table.name);
    QStringList refused;
    for (const QStringList &candidate : candidates) {
        if (!containsAll(table.columnsHere, candidate) || !containsAll(table.columnsThere, candidate))
            continue;
        const QString keyText = columnList(quotedAll(candidate));
        QStringList nulls;
        for (const QString &column : candidate)
            nulls << QStringLiteral("%1 is null").arg(quoted(column));
        QStringList tests;
        // For keys 1, 2, NULL the counts are 3 and 2, for 1, 1 they are 2 and 1: both refuse the
        // candidate. SQLite's count(distinct) takes one expression only, so a key of several
        // columns is tested for NULLs and for repeated groups separately. An empty table passes.
        for (const QString &side : {QStringLiteral("main"), kOther}) {
            // One column: distinct values leave out NULLs, so one count tells both.
            if (candidate.size() == 1)
                tests << QStringLiteral("(select count(*) != count(distinct %3) from %1.%2)").arg(side, name, keyText);
            else
                tests << QStringLiteral("exists (select 1 from %1.%2 where %3) or exists (select 1 from %1.%2 "
                                        "group by %4 having count(*) > 1)")
                             .arg(side, name, nulls.join(QStringLiteral(" or ")), keyText);
        }
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("select ") + tests.join(QStringLiteral(" or "))) || !query.next())
            return KResult::failure(KSchemeComparison::tr("Comparing the table %1").arg(table.displayName), table.name,
                                    query.lastError().text());
        // The joined tests give 0 only when neither side has a NULL or a repeated key.
        if (query.value(0).toInt() == 0) {
            table.keyColumns = candidate;
            return KResult::success();
        }
        refused << candidate.join(QStringLiteral(", "));
    }

    // The row id, under a name that no column of either side hides. A table
    // without row id has a primary key, taken above unless it holds NULLs.
    for (const QString &rowId : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        if (indexIn(table.columnsHere, rowId) >= 0 || indexIn(table.columnsThere, rowId) >= 0)
            continue;
        QSqlQuery probe(db);
        // Only a table with a primary key can be without row id, so only then is the name tried
        // out. The limit 0 lets SQLite resolve the name without reading rows, and a failure leaves
        // the table without a key.
        if (!primaryKey.isEmpty() && !probe.exec(QStringLiteral("select %1 from main.%2 limit 0").arg(rowId, name)))
            break;
        table.keyColumns = QStringList{rowId};
        // keyExpressions now passes the name on unquoted, and as it is none of the table's
        // columns, compareTable compares all shared columns.
        table.keyIsRowId = true;
        table.keyNote =
            refused.isEmpty()
                ? KSchemeComparison::tr("The table has no key column: rows are matched by their row number.")
                : KSchemeComparison::tr(
                      "The key %1 is empty or repeated in some rows: rows are matched by their row number.")
                      .arg(refused.join(QStringLiteral("; ")));
        return KResult::success();
    }
    // Still a success: keyColumns stays empty, compareTable stops there, and the note tells why no
    // rows are listed.
    table.keyNote =
        KSchemeComparison::tr("The rows cannot be matched: the table has no key that is unique on both sides.");
    return KResult::success();
}

// Fills table with the differences of one table. A table missing on a side, or one whose rows
// cannot be matched, ends early as a success with only its flags, columns and note set; a failure
// means that a query did not run.
KResult compareTable(QSqlDatabase &db, const KTableConfig &config, const ColumnInfo &here, const ColumnInfo &there,
                     Table &table)
{
    table.missingHere = here.names.isEmpty();
    table.missingThere = there.names.isEmpty();
    if (table.missingHere || table.missingThere)
        return KResult::success();
    table.columnsHere = here.names;
    table.columnsThere = there.names;
    for (const QString &name : here.names) {
        if (indexIn(there.names, name) < 0)
            table.columnsOnlyHere << name;
    }
    for (const QString &name : there.names) {
        if (indexIn(here.names, name) < 0)
            table.columnsOnlyThere << name;
    }

    // A QMap gives its values in key order, so the primary key's columns arrive in their declared
    // order.
    const KResult keyChosen = chooseKey(db, config, here.primaryKey.values(), table);
    if (!keyChosen || table.keyColumns.isEmpty())
        return keyChosen;

    // Only columns on both sides can differ in value, and key columns are equal in matched rows by
    // definition. Columns of one side only are listed above and do not make a row changed.
    QStringList compared;
    for (const QString &name : here.names) {
        if (indexIn(there.names, name) >= 0 && indexIn(table.keyColumns, name) < 0)
            compared << name;
    }
    // The sale column is looked for among the compared columns, so it is on both sides and not
    // part of the key. Without the named one, the fifth column here serves if the configuration
    // allows it.
    const int saleIndex = indexIn(compared, KvNames::notForSaleColumn());
    if (saleIndex >= 0)
        table.saleColumn = compared.at(saleIndex);
    else if (config.allowSetAllSales && here.names.size() > 4 && compared.contains(here.names.at(4)))
        table.saleColumn = here.names.at(4);

    // One statement per table, so that hundreds of small tables cost little:
    // the rows here joined to their match there (none: added; differing:
    // changed, with each compared column's value there), then the rows there
    // without a match here (removed). Both parts are padded with NULL to one
    // width; the few rows that come back are put in key order here.
    const QStringList key = keyExpressions(table);
    // The width leaves out the key and the kind. With 5 columns here, 4 of them compared, and 6
    // there, it is max(5 + 4, 6) = 9, so the removed part gets 3 NULLs; a union all needs equal
    // widths.
    const int keySize = key.size();
    const int hereWidth = here.names.size() + compared.size();
    const int width = qMax(hereWidth, there.names.size());
    // A plain = suffices since chooseKey accepts no NULL in a key.
    QStringList joined;
    for (const QString &column : key)
        joined << QStringLiteral("h.%1=t.%1").arg(column);
    // The kind of row follows the key: 0 added, 1 removed, 2 changed.
    QStringList hereColumns{QStringLiteral("t.%1 is not null").arg(key.first())};
    for (const QString &column : here.names)
        hereColumns << QStringLiteral("h.") + quoted(column);
    // "is not" also sees a change between NULL and a value, for which != would give NULL and lose
    // the row.
    QStringList differing;
    for (const QString &column : compared) {
        const QString quotedColumn = quoted(column);
        differing << QStringLiteral("h.%1 is not t.%1").arg(quotedColumn);
        hereColumns << QStringLiteral("t.") + quotedColumn;
    }
    QStringList thereColumns{QStringLiteral("-1")};
    for (const QString &column : there.names)
        thereColumns << QStringLiteral("t.") + quoted(column);
    for (int i = hereWidth; i < width; ++i)
        hereColumns << QStringLiteral("null");
    for (int i = there.names.size(); i < width; ++i)
        thereColumns << QStringLiteral("null");
    // With no column to compare, matched rows never come back and only added and removed ones are
    // found.
    const QString differs = differing.isEmpty() ? QStringLiteral("0") : differing.join(QStringLiteral(" or "));
    const QString sql =
        QStringLiteral("select %1,%2 from main.%3 h left join %4.%3 t on %5 where t.%6 is null or %7 "
                       "union all select %8,%9 from %4.%3 t left join main.%3 h on %5 where h.%6 is null")
            .arg(columnList(key, QStringLiteral("h.")), hereColumns.join(QLatin1Char(',')), quoted(table.name),
                 kOther, joined.join(QStringLiteral(" and ")), key.first(), differs)
            .arg(columnList(key, QStringLiteral("t.")), thereColumns.join(QLatin1Char(',')));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        return KResult::failure(KSchemeComparison::tr("Comparing the table %1").arg(table.displayName), table.name,
                                query.lastError().text());
    // Positions in here.names of the compared columns, looked up once instead of for every row.
    QVector<int> hereIndex;
    for (const QString &column : compared)
        hereIndex << indexIn(here.names, column);
    const int first = keySize + 1;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < keySize; ++i)
            row << query.value(i);
        // The value is 0 for a row only here, -1 for a row only there, and 1 for a matched row
        // that differs.
        const int kind = query.value(keySize).toInt();
        if (kind != 1) {
            // An added or removed row is stored as its key values followed by all columns of its
            // own side, so key columns appear twice; valuesText skips the leading ones.
            const int columns = kind == 0 ? here.names.size() : there.names.size();
            for (int i = 0; i < columns; ++i)
                row << query.value(first + i);
            (kind == 0 ? table.added : table.removed) << row;
            continue;
        }
        ChangedRow changed;
        changed.key = row;
        for (int c = 0; c < compared.size(); ++c) {
            // With a one-column key and columns id, name, sale here, first is 2, the values here
            // are at 2 to 4 and those there, for name and sale, at 5 and 6. For sale (c = 1) that
            // reads 2 + 2 = 4 and 2 + 3 + 1 = 6.
            const QVariant now = query.value(first + hereIndex.at(c));
            const QVariant old = query.value(first + here.names.size() + c);
            // The row came back because some compared column differs; the equal ones are left out
            // here.
            if (isSameValue(old, now))
                continue;
            changed.columns << compared.at(c);
            changed.oldValues << old;
            changed.newValues << now;
        }
        if (changed.columns.contains(table.saleColumn))
            ++table.saleFlagChanges;
        table.changed << changed;
    }
    auto byKey = [keySize](const QVariantList &a, const QVariantList &b) { return keyLess(a, b, keySize); };
    std::sort(table.added.begin(), table.added.end(), byKey);
    std::sort(table.removed.begin(), table.removed.end(), byKey);
    std::sort(table.changed.begin(), table.changed.end(), [keySize](const ChangedRow &a, const ChangedRow &b) {
        return keyLess(a.key, b.key, keySize);
    });
    return KResult::success();
}

}

KSchemeComparison::KSchemeComparison(const KOemConfig &config)
    : m_config(config)
{
}

// Columns found on one side only do not count, nor does a table whose rows could not be matched;
// callers see those in the column lists and in keyNote.
bool KSchemeComparison::Table::hasDifferences() const
{
    return missingHere || missingThere || !added.isEmpty() || !removed.isEmpty() || !changed.isEmpty();
}

// Gives positions in changed, the form that copySaleFlags takes as changedRows.
QList<int> KSchemeComparison::Table::saleFlagRows() const
{
    QList<int> rows;
    if (saleColumn.isEmpty())
        return rows;
    for (int i = 0; i < changed.size(); ++i) {
        if (changed.at(i).columns.contains(saleColumn))
            rows << i;
    }
    return rows;
}

KResult KSchemeComparison::compare(const QString &schemePath, const QString &otherPath,
                                   const KProgressCallback &progress)
{
    // Cleared first and filled only at the end, so after a failure or a cancel no tables of an
    // earlier or partial comparison remain.
    m_tables.clear();
    const QString step = tr("Comparing schemes");
    for (const QString &path : {schemePath, otherPath}) {
        if (!QFileInfo(path).isFile())
            return KResult::failure(step, path, tr("the file does not exist"), KResult::Kind::NotFound);
    }
    // Declared before the handle and the queries, so it is destroyed after them and can remove the
    // connection on every return path.
    ReadConnection connection;
    QSqlDatabase db = connection.open(schemePath);
    if (!db.isOpen())
        return KResult::failure(step, schemePath, db.lastError().text());
    QSqlQuery attach(db);
    attach.prepare(QStringLiteral("attach database ? as %1").arg(kOther));
    attach.addBindValue(QDir::toNativeSeparators(otherPath));
    if (!attach.exec())
        return KResult::failure(step, otherPath, attach.lastError().text());
    // Both files are read in one state: the read transaction holds each one's read lock from its first read.
    QSqlQuery transaction(db);
    if (!transaction.exec(QStringLiteral("begin")))
        return KResult::failure(step, schemePath, transaction.lastError().text());

    Columns here;
    Columns there;
    QString reason;
    if (!readAllColumns(db, QStringLiteral("main"), &here, &reason))
        return KResult::failure(step, schemePath, reason);
    if (!readAllColumns(db, kOther, &there, &reason))
        return KResult::failure(step, otherPath, reason);

    QList<Table> tables;
    QSet<QString> seen;
    const QVector<KTableConfig> &configs = m_config.tables();
    KResult result;
    for (int i = 0; i < configs.size() && result; ++i) {
        const KTableConfig &config = configs.at(i);
        // Several configurations may name the same table; it is compared once, with the first
        // one's settings.
        if (seen.contains(config.schemeTableName()))
            continue;
        seen.insert(config.schemeTableName());
        Table table;
        table.name = config.schemeTableName();
        table.displayName = config.displayName();
        // A table that a file lacks yields an empty ColumnInfo here, which compareTable takes as
        // missing.
        result = compareTable(db, config, here.value(table.name), there.value(table.name), table);
        if (!result)
            break;
        tables << table;
        // Progress counts configurations, not tables, and is not called for a skipped repeat. A
        // false ends the loop as cancelled, even after the last table.
        if (progress && !progress(i + 1, configs.size()))
            result = KResult::failure(step, QString(), QString(), KResult::Kind::Cancelled);
    }
    // Nothing was written, so a rollback is enough to end the read transaction and release both
    // files.
    transaction.exec(QStringLiteral("rollback"));
    transaction.finish();
    attach.finish();
    if (result)
        m_tables = tables;
    return result;
}

// Sets the flag of the chosen changed rows to the value found there, all rows or none. Each number
// may be given once only: if a flag is 1 here and 0 there, the first update writes 0, and a repeat
// looks for 1, finds no row and ends in a conflict.
KResult KSchemeComparison::copySaleFlags(const QSqlDatabase &db, const Table &table, const QList<int> &changedRows,
                                         int *copied, KEditHistory *history)
{
    if (copied)
        *copied = 0;
    const QString step = tr("Copying sale flags into the table %1").arg(table.displayName);
    if (table.saleColumn.isEmpty() || table.keyColumns.isEmpty())
        return KResult::failure(step, table.name, tr("the table has no sale flag to copy"), KResult::Kind::Refused);
    QList<const ChangedRow *> rows;
    for (int number : changedRows) {
        // Numbers out of range and rows whose flag did not differ are passed over, and when none
        // is left the call succeeds with 0 copied.
        if (number >= 0 && number < table.changed.size() && table.changed.at(number).columns.contains(table.saleColumn))
            rows << &table.changed.at(number);
    }
    if (rows.isEmpty())
        return KResult::success();

    const QStringList key = keyExpressions(table);
    QStringList conditions;
    for (const QString &column : key)
        conditions << QStringLiteral("%1 = ?").arg(column);
    const QString flag = quoted(table.saleColumn);
    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun)
        return begun;
    KEditHistory::Change change;
    // Recording starts inside the transaction and before the first update. The condition names
    // keys and not flags, so it picks the same rows before and after the change.
    if (history) {
        // The rows to change, by their keys written out: any number of them in one condition.
        QStringList keys;
        for (const ChangedRow *row : qAsConst(rows)) {
            QStringList values;
            for (const QVariant &value : row->key)
                values << sqlLiteral(value);
            // A one-column key gives "id in (7,9)", a key of two columns "(a,b) in (values
            // (1,'x'),(2,'y'))".
            keys << (key.size() == 1 ? values.first() : QStringLiteral("(%1)").arg(values.join(QLatin1Char(','))));
        }
        const QString condition =
            key.size() == 1 ? QStringLiteral("%1 in (%2)").arg(key.first(), keys.join(QLatin1Char(',')))
                            : QStringLiteral("(%1) in (values %2)").arg(columnList(key), keys.join(QLatin1Char(',')));
        const KResult recording =
            history->beginChange(table.name, {table.saleColumn}, condition, QVariantList(),
                                 tr("Copy the sale flags of %1 rows into %2").arg(rows.size()).arg(table.displayName),
                                 &change);
        if (!recording)
            return recording;
    }
    QSqlQuery update(db);
    // The last test, on the flag as compared, makes an edit made since then match no row instead
    // of being overwritten. It uses "is" so that a NULL flag matches too.
    if (!update.prepare(QStringLiteral("update %1 set %2 = ? where %3 and %2 is ?")
                            .arg(quoted(table.name), flag, conditions.join(QStringLiteral(" and ")))))
        return KResult::failure(step, table.name, update.lastError().text());
    for (const ChangedRow *row : qAsConst(rows)) {
        const int column = row->columns.indexOf(table.saleColumn);
        // The values are bound in the order of the question marks: the flag from there, the key,
        // then the flag expected here.
        update.addBindValue(row->oldValues.at(column));
        for (const QVariant &value : row->key)
            update.addBindValue(value);
        update.addBindValue(row->newValues.at(column));
        if (!update.exec())
            return KResult::failure(step, table.name, update.lastError().text());
        // No row means that the row is gone or its flag has changed. The return comes before the
        // commit, so the updates already run are not committed.
        if (update.numRowsAffected() != 1)
            return KResult::failure(step, table.name,
                                    tr("the row %1 has changed since the comparison; nothing was copied, compare again")
                                        .arg(keyText(row->key)),
                                    KResult::Kind::Conflict);
    }
    // Ends the statement so that it is no longer active on the connection at the commit.
    update.finish();
    const KResult committed = KEditHistory::finishAndCommit(history, change, transaction);
    if (!committed)
        return committed;
    // Set only after the commit; on every failure the caller sees 0.
    if (copied)
        *copied = rows.size();
    return KResult::success();
}

// Gives compare a file to read. An SQLite connection's own file is used directly; from another
// database the wanted tables are first copied into a file in work. The caller must keep work as
// long as it uses the path, since a QTemporaryDir by default deletes its folder when it ends.
KResult KSchemeComparison::sqliteFileOf(KDatabase &db, const QStringList &tables, const QTemporaryDir &work,
                                        QString *path)
{
    const QSqlDatabase connection = db.getSqlDatabase();
    if (connection.driverName() == QLatin1String("QSQLITE")) {
        *path = connection.databaseName();
        return KResult::success();
    }
    path->clear();
    const QString copyPath = work.filePath(QStringLiteral("compared.db3"));
    KDatabase copy;
    if (!work.isValid() || !copy.openSqliteDatabase(copyPath, QString()))
        return KResult::failure(tr("Copying the tables to compare"), copyPath, copy.lastError());
    const QStringList present = connection.tables();
    for (const QString &table : tables) {
        // A table that the database lacks is left out of the copy, and compare then reports it as
        // missing on that side.
        if (indexIn(present, table) < 0)
            continue;
        const KResult copied = KCopyDbHelper::copyTableContent(db, copy, table, QStringList());
        if (!copied)
            return copied;
    }
    // The copy is closed before its path is given out, and path stays empty when copying failed.
    copy.closeDatabase();
    *path = copyPath;
    return KResult::success();
}

// Text for people, not SQL: quotes inside a text are not doubled and a blob shows only its size.
// The quotes around texts tell the text 'NULL' from NULL and '1' from 1.
QString KSchemeComparison::valueText(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return value.toString();
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    default:
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    }
}

QString KSchemeComparison::keyText(const QVariantList &key)
{
    QStringList parts;
    for (const QVariant &value : key)
        parts << valueText(value);
    return parts.join(QStringLiteral(", "));
}

// Reads from there to here: a flag that is 0 there and 1 here gives "flag: 0 -> 1".
QString KSchemeComparison::changesText(const ChangedRow &row)
{
    QStringList parts;
    for (int i = 0; i < row.columns.size(); ++i)
        parts << QStringLiteral("%1: %2 -> %3").arg(row.columns.at(i), valueText(row.oldValues.at(i)),
                                                   valueText(row.newValues.at(i)));
    return parts.join(QStringLiteral("; "));
}

// Expects a row of added with columnsHere or of removed with columnsThere. For keySize 1, columns
// id and name and the row 7, 7, 'A' it gives "id=7, name='A'".
QString KSchemeComparison::valuesText(const QStringList &columns, const QVariantList &row, int keySize)
{
    QStringList parts;
    for (int i = 0; i < columns.size() && keySize + i < row.size(); ++i)
        parts << columns.at(i) + QLatin1Char('=') + valueText(row.at(keySize + i));
    return parts.join(QStringLiteral(", "));
}
