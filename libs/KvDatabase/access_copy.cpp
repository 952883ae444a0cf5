// kv_access_copy <access file> <sqlite file>: reads every user table of an
// Access file through libmdb into a new SQLite file. KAccessCache runs it as
// a child process under limits of memory and time, because libmdb can loop,
// grow without bound or crash on a damaged file; the program that asked
// then reports the file instead of hanging or dying with it.
//
// Standard output carries only this tool's own report: a dot now and then
// while it works, and a last line "error: <reason>" when it fails. libmdb's
// own messages and dumps go to standard error.
#include "KMdbFile.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kRowsPerDot = 2000;

int reportFd = -1;

void report(const QByteArray &text)
{
    qint64 written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(reportFd, text.constData() + written, size_t(text.size() - written));
        if (n <= 0)
            return;
        written += n;
    }
}

int failWith(const QString &reason)
{
    report("\nerror: " + reason.toUtf8() + '\n');
    return 1;
}

class SqliteFile
{
public:
    ~SqliteFile() { close(); }

    bool open(const QByteArray &path)
    {
        if (sqlite3_open_v2(path.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return false;
        // The file counts as a copy only once it is renamed into place whole,
        // so a crash leaves nothing to recover: no journal, no syncing.
        return exec("pragma journal_mode = off") && exec("pragma synchronous = off") && exec("begin");
    }
    bool exec(const QByteArray &sql) { return sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool prepareInsert(const QByteArray &sql)
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        return sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_insert, nullptr) == SQLITE_OK;
    }
    bool insert(const QVector<QVariant> &row)
    {
        for (int i = 0; i < row.size(); ++i) {
            const QVariant &value = row.at(i);
            int bound = SQLITE_OK;
            switch (value.type()) {
            case QVariant::Invalid:
                bound = sqlite3_bind_null(m_insert, i + 1);
                break;
            case QVariant::Int:
            case QVariant::LongLong:
                bound = sqlite3_bind_int64(m_insert, i + 1, value.toLongLong());
                break;
            case QVariant::Double:
                bound = sqlite3_bind_double(m_insert, i + 1, value.toDouble());
                break;
            case QVariant::ByteArray: {
                const QByteArray bytes = value.toByteArray();
                bound = sqlite3_bind_blob64(m_insert, i + 1, bytes.constData(), sqlite3_uint64(bytes.size()),
                                            SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray text = value.toString().toUtf8();
                bound = sqlite3_bind_text64(m_insert, i + 1, text.constData(), sqlite3_uint64(text.size()),
                                            SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            }
            if (bound != SQLITE_OK)
                return false;
        }
        const bool done = sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        return done;
    }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }
    void close()
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        sqlite3_close(m_db);
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insert = nullptr;
};

QByteArray quoted(const QString &name)
{
    // As KDatabase::quoteIdentifier: brackets, or standard quotes for a name that holds "]".
    if (name.contains(QLatin1Char(']'))) {
        QString escaped = name;
        escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return '"' + escaped.toUtf8() + '"';
    }
    return '[' + name.toUtf8() + ']';
}

}

int main(int argc, char *argv[])
{
    // Keep standard output for the report; everything else libmdb prints
    // goes where its warnings go.
    reportFd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (argc != 3)
        return failWith(QStringLiteral("usage: kv_access_copy <access file> <sqlite file>"));
    const QString accessPath = QString::fromLocal8Bit(argv[1]);
    const QByteArray sqlitePath = argv[2];

    KMdbFile file;
    if (!file.open(accessPath))
        return failWith(file.lastError());
    SqliteFile copy;
    if (!copy.open(sqlitePath))
        return failWith(QStringLiteral("Cannot create %1: %2").arg(QString::fromLocal8Bit(sqlitePath), copy.error()));

    qint64 rows = 0;
    QString reason;
    for (const QString &table : file.tableNames()) {
        report(".");
        const QByteArray quotedTable = quoted(table);
        const bool read = file.readTable(
            table,
            [&](const QVector<KMdbFile::Column> &columns) {
                QByteArrayList definitions;
                QByteArrayList placeholders;
                for (const KMdbFile::Column &column : columns) {
                    definitions.append(quoted(column.name) + ' ' + column.sqlType.toUtf8());
                    placeholders.append("?");
                }
                if (!copy.exec("create table " + quotedTable + " (" + definitions.join(',') + ")")) {
                    reason = QStringLiteral("Cannot create the table %1: %2").arg(table, copy.error());
                    return false;
                }
                if (!copy.prepareInsert("insert into " + quotedTable + " values (" + placeholders.join(',') + ")")) {
                    reason = QStringLiteral("Cannot prepare the copy of %1: %2").arg(table, copy.error());
                    return false;
                }
                return true;
            },
            [&](const QVector<QVariant> &row) {
                if (!copy.insert(row)) {
                    reason = QStringLiteral("Cannot copy a row of %1: %2").arg(table, copy.error());
                    return false;
                }
                if (++rows % kRowsPerDot == 0)
                    report(".");
                return true;
            });
        if (!read)
            return failWith(reason.isEmpty() ? file.lastError() : reason);
    }
    if (!copy.exec("commit"))
        return failWith(QStringLiteral("Cannot write %1: %2").arg(QString::fromLocal8Bit(sqlitePath), copy.error()));
    copy.close();
    // Written without syncing, the copy reaches the disk here, before its
    // rename makes it count as complete.
    const int written = ::open(sqlitePath.constData(), O_RDONLY);
    if (written < 0 || ::fsync(written) != 0)
        return failWith(QStringLiteral("Cannot write %1 to the disk").arg(QString::fromLocal8Bit(sqlitePath)));
    ::close(written);
    return 0;
}
