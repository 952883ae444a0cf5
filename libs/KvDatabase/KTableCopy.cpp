/*
 * Recreates a source table in the destination and fills it, by one of two routes that m_attached
 * selects. begin() tries to attach the source and then starts the caller's transaction, so it
 * belongs before the first copyTable(). copyTable() resolves the table name, builds the column
 * definitions, creates the table and then either lets SQLite move the rows in one statement or
 * reads and inserts them one at a time. The attachment lasts until the destructor detaches it.
 */
#include "KTableCopy.h"

#include "KDatabase.h"
#include "KWriteTransaction.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

// Column type of a copy for a value type of the source, when the source declares none.
QString columnTypeFor(QVariant::Type type)
{
    switch (type) {
    case QVariant::Bool:
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
        return QStringLiteral("INTEGER");
    case QVariant::Double:
        return QStringLiteral("REAL");
    case QVariant::ByteArray:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

// The value as a copy stores it: dates and times as ISO text.
QVariant storableValue(const QVariant &value)
{
    // SQLite has no date type, so these values go in as text, which matches the TEXT that
    // columnTypeFor() gives such columns. 5 March 2024, 14:30 becomes 2024-03-05T14:30:00.
    switch (value.type()) {
    case QVariant::DateTime:
        return value.toDateTime().toString(Qt::ISODate);
    case QVariant::Date:
        return value.toDate().toString(Qt::ISODate);
    case QVariant::Time:
        return value.toTime().toString(Qt::ISODate);
    default:
        return value;
    }
}

// The schema name shared by the attach, insert and detach statements. A connection accepts it once
// at a time, so a second attach under it fails and that copy goes row by row.
const QString kAttachedSource = QStringLiteral("kv_copy_source");

bool isSqlite(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE");
}

// Declared types of an SQLite table, so that a copy keeps them exactly.
QHash<QString, QString> declaredTypes(KDatabase &db, const QString &table)
{
    QHash<QString, QString> types;
    // An empty result sends each column to columnTypeFor() in copyTable().
    if (!isSqlite(db.getSqlDatabase()))
        return types;
    QSqlQuery info = db.query(QStringLiteral("pragma table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
    // In table_info, field 1 is the column's name and field 2 its declared type, which is empty
    // when the column declares none. Keys are lower case so that the lookup ignores the caller's
    // spelling.
    while (info.next())
        types.insert(info.value(1).toString().toLower(), info.value(2).toString());
    return types;
}

}

KTableCopy::KTableCopy(KDatabase &source, KDatabase &destination)
    : m_source(source)
    , m_destination(destination)
{
}

KTableCopy::~KTableCopy()
{
    // SQLite can refuse to detach a file that an open transaction still uses, so the transaction
    // should end before this object does.
    if (m_attached)
        QSqlQuery(m_destination.getSqlDatabase()).exec(QStringLiteral("detach database %1").arg(kAttachedSource));
}

bool KTableCopy::attachSource()
{
    if (m_attached)
        return true;
    const QSqlDatabase source = m_source.getSqlDatabase();
    const QSqlDatabase destination = m_destination.getSqlDatabase();
    if (!isSqlite(source) || !isSqlite(destination))
        return false;
    QSqlQuery attach(destination);
    attach.prepare(QStringLiteral("attach database ? as %1").arg(kAttachedSource));
    // The path is bound rather than written into the statement, so quotes in a file name need no
    // escaping.
    attach.addBindValue(source.databaseName());
    m_attached = attach.exec();
    return m_attached;
}

KResult KTableCopy::begin(KWriteTransaction &transaction)
{
    // Attached first: SQLite attaches no file inside a transaction.
    return attachSource() ? transaction.beginDeferred() : transaction.begin();
}

// The source's own name for a table it does not find under the given name:
// SQLite matches names without regard to case for ASCII letters only, Access
// for all letters.
QString KTableCopy::sourceTableName(const QString &table) const
{
    // The first name that matches without regard to case wins. With no match the given name goes
    // back unchanged, and the caller's second lookup comes out empty and reports the missing
    // table.
    const QStringList tables = m_source.getSqlDatabase().tables(QSql::Tables);
    for (const QString &name : tables) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    return table;
}

KResult KTableCopy::copyTable(const QString &table, const QStringList &columns, const Progress &progress)
{
    auto fail = [&](const QString &reason) { return KResult::failure(copyStep(), table, reason); };
    if (!m_source.isVilidDatabase())
        return fail(tr("the source database is not open"));
    if (!m_destination.isVilidDatabase())
        return fail(tr("the destination database is not open"));

    QString sourceTable = table;
    QSqlRecord sourceRecord = m_source.getSqlDatabase().record(sourceTable);
    // An empty record means the table was not found under this spelling, so one more lookup
    // follows with the source's own.
    if (sourceRecord.isEmpty()) {
        sourceTable = sourceTableName(table);
        sourceRecord = m_source.getSqlDatabase().record(sourceTable);
    }
    if (sourceRecord.isEmpty())
        return fail(tr("the source database has no such table"));

    const QHash<QString, QString> declared = declaredTypes(m_source, sourceTable);
    QStringList names = columns;
    if (names.isEmpty()) {
        for (int i = 0; i < sourceRecord.count(); ++i)
            names.append(sourceRecord.fieldName(i));
    }
    QStringList definitions;
    QStringList quotedNames;
    QStringList placeholders;
    // All definitions are built before anything is created, so an unknown column fails without
    // leaving a table behind. Only names and types are carried over, not keys, defaults or other
    // constraints.
    for (const QString &name : qAsConst(names)) {
        const int index = sourceRecord.indexOf(name);
        if (index < 0)
            return fail(tr("the source's table has no column %1").arg(name));
        // The fallback applies only to a column absent from the declared types. One declared
        // without a type yields an empty string, and its definition is then the name alone.
        const QString type = declared.value(name.toLower(), columnTypeFor(sourceRecord.field(index).type()));
        const QString quoted = KDatabase::quoteIdentifier(name);
        definitions.append(type.isEmpty() ? quoted : quoted + QLatin1Char(' ') + type);
        quotedNames.append(quoted);
        placeholders.append(QStringLiteral("?"));
    }
    const QString quotedTable = KDatabase::quoteIdentifier(table);
    const QString quotedSourceTable = KDatabase::quoteIdentifier(sourceTable);
    const QString columnList = quotedNames.join(QLatin1Char(','));
    const QSqlDatabase destination = m_destination.getSqlDatabase();

    QSqlQuery create(destination);
    // A table that already exists under this name makes the statement fail, so rows are never
    // added to an older table.
    if (!create.exec(QStringLiteral("create table %1 (%2)").arg(quotedTable, definitions.join(QLatin1Char(',')))))
        return fail(tr("cannot create it: %1").arg(create.lastError().text()));

    if (m_attached) {
        // The rows go over in one statement, without a round trip through
        // Qt's values for each of them.
        QSqlQuery insert(destination);
        // The main prefix names the destination's own table, apart from the attached schema. The
        // same column list serves the insert and the select, so columns pair up by position.
        if (!insert.exec(QStringLiteral("insert into main.%1 (%2) select %2 from %3.%4")
                             .arg(quotedTable, columnList, kAttachedSource, quotedSourceTable)))
            return fail(tr("cannot copy its rows: %1").arg(insert.lastError().text()));
        // This route reports progress just once, with the total.
        if (progress)
            progress(insert.numRowsAffected());
        return KResult::success();
    }

    QSqlQuery reader(m_source.getSqlDatabase());
    // Rows are read once from front to back, so Qt need not keep those already passed.
    reader.setForwardOnly(true);
    if (!reader.exec(QStringLiteral("select %1 from %2").arg(columnList, quotedSourceTable)))
        return fail(tr("cannot read it: %1").arg(reader.lastError().text()));

    QSqlQuery insert(destination);
    if (!insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quotedTable, columnList, placeholders.join(QLatin1Char(',')))))
        return fail(tr("cannot prepare the insert: %1").arg(insert.lastError().text()));

    const int columnCount = names.size();
    qint64 copied = 0;
    while (reader.next()) {
        // Positions agree because the select list, the insert list and the placeholders were all
        // built from names in one loop.
        for (int i = 0; i < columnCount; ++i)
            insert.bindValue(i, storableValue(reader.value(i)));
        if (!insert.exec())
            return fail(tr("cannot copy a row: %1").arg(insert.lastError().text()));
        // The mask lets every 256th row through: 600 rows report 256 and 512 here, then 600 after
        // the loop. The count advances only when a progress handler is set, and nothing else uses
        // it.
        if (progress && (++copied & 255) == 0)
            progress(copied);
    }
    // next() returns false both at the end and on an error, so without this check a broken read
    // would pass for a complete copy.
    if (reader.lastError().isValid())
        return fail(tr("reading it stopped: %1").arg(reader.lastError().text()));
    if (progress)
        progress(copied);
    return KResult::success();
}
