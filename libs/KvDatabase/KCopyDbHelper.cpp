#include "KCopyDbHelper.h"
#include "KDatabase.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

namespace {

QString copyError;

struct CopiedColumn
{
    QString name;
    QString type;
};

bool fail(const QString &reason)
{
    copyError = reason;
    return false;
}

// Declared types of an SQLite table, so that a copy keeps them exactly.
QHash<QString, QString> declaredTypes(KDatabase &db, const QString &table)
{
    QHash<QString, QString> types;
    if (db.getSqlDatabase().driverName() != QLatin1String("QSQLITE"))
        return types;
    QSqlQuery info = db.query(QStringLiteral("pragma table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
    while (info.next())
        types.insert(info.value(1).toString().toLower(), info.value(2).toString());
    return types;
}

// The source's own name for a table it does not find under the given name:
// SQLite matches names without regard to case for ASCII letters only, Access
// for all letters.
QString sourceTableName(KDatabase &source, const QString &table)
{
    const QStringList tables = source.getSqlDatabase().tables(QSql::Tables);
    for (const QString &name : tables) {
        if (name.compare(table, Qt::CaseInsensitive) == 0)
            return name;
    }
    return table;
}

// The source file attached to the destination's connection for as long as it
// lives, when both are SQLite files; a destination already in a transaction
// cannot attach, and then the rows are copied one by one.
class SourceAttachment
{
public:
    SourceAttachment(const QSqlDatabase &source, const QSqlDatabase &destination)
        : m_destination(destination)
    {
        if (source.driverName() != QLatin1String("QSQLITE") || destination.driverName() != QLatin1String("QSQLITE"))
            return;
        QSqlQuery attach(m_destination);
        attach.prepare(QStringLiteral("attach database ? as %1").arg(name()));
        attach.addBindValue(source.databaseName());
        m_attached = attach.exec();
    }
    ~SourceAttachment()
    {
        if (m_attached)
            QSqlQuery(m_destination).exec(QStringLiteral("detach database %1").arg(name()));
    }
    SourceAttachment(const SourceAttachment &) = delete;
    SourceAttachment &operator=(const SourceAttachment &) = delete;

    bool isAttached() const { return m_attached; }
    static QString name() { return QStringLiteral("kv_copy_source"); }

private:
    QSqlDatabase m_destination;
    bool m_attached = false;
};

}

QString KCopyDbHelper::columnTypeFor(QVariant::Type type)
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

QVariant KCopyDbHelper::storableValue(const QVariant &value)
{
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

QString KCopyDbHelper::lastError()
{
    return copyError;
}

bool KCopyDbHelper::copyTableContent(KDatabase &source, KDatabase &destination, const QString &table,
                                     const QStringList &columns)
{
    copyError.clear();
    if (!source.isVilidDatabase())
        return fail(tr("The source database is not open"));
    if (!destination.isVilidDatabase())
        return fail(tr("The destination database is not open"));

    QString sourceTable = table;
    QSqlRecord sourceRecord = source.getSqlDatabase().record(sourceTable);
    if (sourceRecord.isEmpty()) {
        sourceTable = sourceTableName(source, table);
        sourceRecord = source.getSqlDatabase().record(sourceTable);
    }
    if (sourceRecord.isEmpty())
        return fail(tr("The source database has no table %1").arg(table));

    const QHash<QString, QString> declared = declaredTypes(source, sourceTable);
    QVector<CopiedColumn> copiedColumns;
    const QStringList wanted = columns.isEmpty() ? QStringList() : columns;
    if (wanted.isEmpty()) {
        for (int i = 0; i < sourceRecord.count(); ++i) {
            const QSqlField field = sourceRecord.field(i);
            copiedColumns.append({field.name(), declared.value(field.name().toLower(), columnTypeFor(field.type()))});
        }
    } else {
        for (const QString &name : wanted) {
            const int index = sourceRecord.indexOf(name);
            if (index < 0)
                return fail(tr("The table %1 has no column %2").arg(table, name));
            const QSqlField field = sourceRecord.field(index);
            copiedColumns.append({name, declared.value(name.toLower(), columnTypeFor(field.type()))});
        }
    }

    QStringList definitions;
    QStringList selected;
    QStringList placeholders;
    for (const CopiedColumn &column : copiedColumns) {
        const QString quoted = KDatabase::quoteIdentifier(column.name);
        definitions.append(column.type.isEmpty() ? quoted : quoted + QLatin1Char(' ') + column.type);
        selected.append(quoted);
        placeholders.append(QStringLiteral("?"));
    }
    const QString quotedTable = KDatabase::quoteIdentifier(table);

    QSqlDatabase target = destination.getSqlDatabase();
    // Between two SQLite files the rows go over in one statement, without a
    // round trip through Qt's values for each of them.
    const SourceAttachment attachment(source.getSqlDatabase(), target);
    if (!target.transaction())
        return fail(tr("Cannot begin a transaction: %1").arg(target.lastError().text()));

    auto abandon = [&](const QString &reason) {
        target.rollback();
        return fail(reason);
    };

    QSqlQuery create(target);
    if (!create.exec(QStringLiteral("create table %1 (%2)").arg(quotedTable, definitions.join(QLatin1Char(',')))))
        return abandon(tr("Cannot create the table %1: %2").arg(table, create.lastError().text()));

    if (attachment.isAttached()) {
        QSqlQuery insert(target);
        if (!insert.exec(QStringLiteral("insert into main.%1 (%2) select %2 from %3.%4")
                             .arg(quotedTable, selected.join(QLatin1Char(',')), SourceAttachment::name(),
                                  KDatabase::quoteIdentifier(sourceTable)))) {
            const QString reason = insert.lastError().text();
            insert = QSqlQuery();
            return abandon(tr("Cannot copy a row of %1: %2").arg(table, reason));
        }
        insert = QSqlQuery();
        if (!target.commit())
            return abandon(tr("Cannot commit the copy of %1: %2").arg(table, target.lastError().text()));
        return true;
    }

    QSqlQuery reader(source.getSqlDatabase());
    reader.setForwardOnly(true);
    if (!reader.exec(QStringLiteral("select %1 from %2").arg(selected.join(QLatin1Char(',')), KDatabase::quoteIdentifier(sourceTable))))
        return abandon(tr("Cannot read the table %1: %2").arg(table, reader.lastError().text()));

    QSqlQuery insert(target);
    if (!insert.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(quotedTable, selected.join(QLatin1Char(',')), placeholders.join(QLatin1Char(',')))))
        return abandon(tr("Cannot prepare the copy of %1: %2").arg(table, insert.lastError().text()));

    const int columnCount = copiedColumns.size();
    while (reader.next()) {
        for (int i = 0; i < columnCount; ++i)
            insert.bindValue(i, storableValue(reader.value(i)));
        if (!insert.exec())
            return abandon(tr("Cannot copy a row of %1: %2").arg(table, insert.lastError().text()));
    }
    if (reader.lastError().isValid())
        return abandon(QStringLiteral("Reading %1 stopped: %2").arg(table, reader.lastError().text()));

    if (!target.commit())
        return abandon(tr("Cannot commit the copy of %1: %2").arg(table, target.lastError().text()));
    return true;
}
