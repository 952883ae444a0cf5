/*
 * Opens one SQLite or Access database and runs statements on it, looking the connection up by name
 * in Qt's registry instead of keeping a QSqlDatabase member. Each opening first closes what was
 * open; openMdbDatabase then chooses the way by the file's first bytes, while the SQLite openings
 * go straight to openSqliteConnection. Failures to open or run a statement are stored and logged
 * by setError. The stored text stays until a later opening succeeds, so it means something only
 * right after a failure.
 */
#include "KDatabase.h"
#include "KWriteTransaction.h"

#ifndef Q_OS_WIN
#include "KAccessCache.h"
#endif

#include <QAtomicInt>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QSqlError>
#include <QStringList>

namespace {

// Atomic, so that handles made at the same moment in different threads still get different names:
// KDatabase_0, KDatabase_1 and so on.
QAtomicInt connectionCounter;

enum class FileKind { Missing, Unreadable, Sqlite, Access, Other };

FileKind detectFileKind(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return FileKind::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return FileKind::Unreadable;
    // Enough for both signatures. A shorter file gives fewer bytes and an empty one none, which
    // ends as Other. The SQLite signature is 16 bytes long, its closing NUL included.
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return FileKind::Sqlite;
    // The Access name follows four leading bytes, and both spellings are exactly 15 characters
    // long, so whole strings can be compared.
    const QByteArray jetName = head.mid(4, 15);
    if (jetName == "Standard Jet DB" || jetName == "Standard ACE DB")
        return FileKind::Access;
    return FileKind::Other;
}

bool changesData(const QString &sql)
{
    static const QRegularExpression readStatement(QStringLiteral("^\\s*(select|with|pragma\\s+table_info)\\b"),
                                                  QRegularExpression::CaseInsensitiveOption);
    return !readStatement.match(sql).hasMatch();
}

}

KDatabase::KDatabase()
    : m_connectionName(QStringLiteral("KDatabase_%1").arg(connectionCounter.fetchAndAddOrdered(1)))
{
}

KDatabase::~KDatabase()
{
    closeDatabase();
}

QString KDatabase::quoteIdentifier(const QString &name)
{
    // SQLite ends a bracketed name at the first "]" whatever follows, so such a
    // name takes the standard quotes instead. Access names never hold "]".
    if (name.contains(QLatin1Char(']'))) {
        QString escaped = name;
        // For example, a]b"c becomes "a]b""c".
        escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + escaped + QLatin1Char('"');
    }
    return QLatin1Char('[') + name + QLatin1Char(']');
}

KResult KDatabase::rowIdentity(const QSqlDatabase &db, const QString &table, QStringList &expressions)
{
    expressions.clear();
    const QSqlRecord columns = db.record(table);
    const QString quotedTable = quoteIdentifier(table);
    // SQLite knows the row id under these three names, but a real column of the same name takes
    // precedence. With a column called RowId, the first name is skipped and _rowid_ is tried.
    for (const QString &name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        bool hidden = false;
        for (int i = 0; i < columns.count() && !hidden; ++i)
            hidden = columns.fieldName(i).compare(name, Qt::CaseInsensitive) == 0;
        if (hidden)
            continue;
        // A table made "without rowid" has none under any name.
        QSqlQuery probe(db);
        // With limit 0 the statement is only checked against the table and reads no rows.
        if (probe.exec(QStringLiteral("select %1 from %2 limit 0").arg(name, quotedTable))) {
            expressions = QStringList{name};
            return KResult::success();
        }
        // The name was free and still failed, so the other two would fail as well; the primary key
        // is next.
        break;
    }
    QSqlQuery info(db);
    // Column 5 of table_info is the column's place in the primary key, counted from 1, or 0
    // outside it. The map sorts by that place: for primary key (b, a) the result is [b], [a],
    // whatever the order in the table.
    QMap<int, QString> keyColumns;
    if (info.exec(QStringLiteral("pragma table_info(%1)").arg(quotedTable))) {
        while (info.next()) {
            if (info.value(5).toInt() > 0)
                keyColumns.insert(info.value(5).toInt(), quoteIdentifier(info.value(1).toString()));
        }
    }
    if (keyColumns.isEmpty())
        return KResult::failure(tr("The rows of the table %1 cannot be told apart: its columns hide SQLite's row id "
                                   "and it has no primary key.")
                                    .arg(table));
    expressions = keyColumns.values();
    return KResult::success();
}

void KDatabase::setError(const QString &error)
{
    m_lastError = error;
    if (!error.isEmpty())
        qWarning().noquote() << "KDatabase:" << error;
}

bool KDatabase::openSqliteConnection(const QString &path, bool readOnly)
{
    closeDatabase();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(path);
    if (readOnly)
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        const QString reason = db.lastError().text();
        // Qt wants no QSqlDatabase object left on a connection when it is removed, so db is
        // emptied first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        setError(tr("Cannot open %1: %2").arg(path, reason));
        return false;
    }
    // A file that merely ends in .db3 but is no database fails here, not later.
    QSqlQuery probe(db);
    if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        // The error is copied before the query is reset, and the query is reset before closing
        // because it still holds the connection.
        const QSqlError failure = probe.lastError();
        probe = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
        // Another program writing the file keeps it from being read for a while; that is no damage.
        setError(KWriteTransaction::isLockError(failure)
                     ? KWriteTransaction::lockedMessage(path)
                     : tr("%1 is not an SQLite database: %2").arg(path, failure.text()));
        return false;
    }
    m_filePath = path;
    m_readOnly = readOnly;
    m_lastError.clear();
    return true;
}

bool KDatabase::openSqliteDatabase(const QString &path, const QString &schemeName)
{
    Q_UNUSED(schemeName)
    // A new scheme may be the first file of its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return openSqliteConnection(path, false);
}

bool KDatabase::openSqliteDatabaseReadOnly(const QString &path)
{
    return openSqliteConnection(path, true);
}

bool KDatabase::openMdbDatabase(const QString &path, const QString &password)
{
    closeDatabase();
    switch (detectFileKind(path)) {
    case FileKind::Missing:
        setError(tr("The database %1 does not exist").arg(path));
        return false;
    case FileKind::Unreadable:
        setError(tr("The database %1 cannot be read").arg(path));
        return false;
    case FileKind::Sqlite:
        // Unlike an Access file read through a copy, an SQLite master file is opened for writing
        // too.
        return openSqliteConnection(path, false);
    case FileKind::Access:
        return openAccessConnection(path, password);
    case FileKind::Other:
        break;
    }
    setError(tr("%1 is neither an Access nor an SQLite database").arg(path));
    return false;
}

#ifdef Q_OS_WIN
namespace {

// A value in an ODBC connection string, braced so that ";" and "}" in it stay part of it.
QString odbcValue(const QString &value)
{
    // For example, a}b becomes {a}}b}.
    QString escaped = value;
    escaped.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + escaped + QLatin1Char('}');
}

}

bool KDatabase::openAccessConnection(const QString &path, const QString &password)
{
    // The ACE driver reads every Access format; older systems have only the Jet driver.
    const QStringList drivers{QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"),
                              QStringLiteral("Microsoft Access Driver (*.mdb)")};
    QString reason;
    for (const QString &driver : drivers) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), m_connectionName);
        // The three values go into one arg call, so a "%1" inside a path or password is not taken
        // for a placeholder.
        db.setDatabaseName(QStringLiteral("DRIVER=%1;DBQ=%2;PWD=%3")
                               .arg(odbcValue(driver), odbcValue(QDir::toNativeSeparators(path)), odbcValue(password)));
        if (db.open()) {
            m_filePath = path;
            m_readOnly = false;
            m_lastError.clear();
            return true;
        }
        // Overwritten on each round, so the message gives the reason of the last driver tried.
        reason = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
    setError(tr("Cannot open the Access database %1: %2").arg(path, reason));
    return false;
}
#else
// Without an Access driver the file's tables are read into an SQLite copy,
// which is opened read-only: the statements run there, and the file is never written.
bool KDatabase::openAccessConnection(const QString &path, const QString &password)
{
    Q_UNUSED(password)
    QString copy;
    const KResult copied = KAccessCache::sqliteCopyOf(path, copy);
    if (!copied) {
        setError(tr("Cannot read the Access database %1: %2").arg(path, copied.reason));
        return false;
    }
    if (!openSqliteConnection(copy, true))
        return false;
    // openSqliteConnection has stored the path of the copy; messages and filePath must name the
    // Access file the caller asked for.
    m_filePath = path;
    return true;
}
#endif

void KDatabase::closeDatabase()
{
    if (!QSqlDatabase::contains(m_connectionName))
        return;
    {
        // The inner block ends the life of db before removeDatabase runs. The false keeps Qt from
        // opening a closed connection just to close it.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_filePath.clear();
    m_readOnly = false;
}

bool KDatabase::isVilidDatabase() const
{
    return QSqlDatabase::contains(m_connectionName) && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase KDatabase::getSqlDatabase() const
{
    if (!QSqlDatabase::contains(m_connectionName))
        return QSqlDatabase();
    return QSqlDatabase::database(m_connectionName, false);
}

QSqlQuery KDatabase::query(const QString &sql)
{
    QSqlQuery result(getSqlDatabase());
    // Must be set before exec; Qt then need not cache rows already passed, but the caller can only
    // step forward.
    result.setForwardOnly(true);
    if (!isVilidDatabase()) {
        setError(tr("No database is open for: %1").arg(sql));
        return result;
    }
    // The failed query is still returned; it is inactive, so a loop over next() simply sees no
    // rows.
    if (!result.exec(sql))
        setError(QStringLiteral("%1 failed: %2").arg(sql, result.lastError().text()));
    return result;
}

bool KDatabase::exec(const QString &sql)
{
    if (!isVilidDatabase()) {
        setError(tr("No database is open for: %1").arg(sql));
        return false;
    }
    // Checked before SQLite sees the statement, so the message can name the file and the refused
    // statement.
    if (m_readOnly && changesData(sql)) {
        setError(tr("%1 is opened read-only; refused: %2").arg(m_filePath, sql));
        return false;
    }
    QSqlQuery statement(getSqlDatabase());
    if (!statement.exec(sql)) {
        setError(QStringLiteral("%1 failed: %2").arg(sql, statement.lastError().text()));
        return false;
    }
    return true;
}
