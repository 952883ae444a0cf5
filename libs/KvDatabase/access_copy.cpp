// kv_access_copy <access file> <sqlite file> [memory limit in bytes]: reads
// every user table of an Access file through libmdb into a new SQLite file.
// KAccessCache runs it as a child process under limits of memory and time,
// because libmdb can loop, grow without bound or crash on a damaged file; the
// program that asked then reports the file instead of hanging or dying with
// it. The tool takes on the memory limit itself, before it reads anything.
//
// Standard output carries only this tool's own report: a dot now and then
// while it works, and a last line "error: <reason>" when it fails. libmdb's
// own messages and dumps go to standard error.
#include "KMdbFile.h"

#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kRowsPerDot = 2000;

int reportFd = -1;

void report(const std::string &text)
{
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(reportFd, text.data() + written, text.size() - written);
        if (n <= 0)
            return;
        written += size_t(n);
    }
}

int failWith(const std::string &reason)
{
    report("\nerror: " + reason + '\n');
    return 1;
}

std::string join(const std::vector<std::string> &parts, char separator)
{
    std::string joined;
    for (const std::string &part : parts) {
        if (!joined.empty())
            joined += separator;
        joined += part;
    }
    return joined;
}

class SqliteFile
{
public:
    ~SqliteFile() { close(); }

    bool open(const std::string &path)
    {
        // One thread only: no locking of SQLite's own structures.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr)
            != SQLITE_OK)
            return false;
        // The file counts as a copy only once it is renamed into place whole,
        // so a crash leaves nothing to recover: no journal, no syncing.
        return exec("pragma journal_mode = off") && exec("pragma synchronous = off") && exec("begin");
    }
    bool exec(const std::string &sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool prepareInsert(const std::string &sql)
    {
        sqlite3_finalize(m_insert);
        m_insert = nullptr;
        return sqlite3_prepare_v2(m_db, sql.c_str(), -1, &m_insert, nullptr) == SQLITE_OK;
    }
    bool insert(const std::vector<KMdbFile::Value> &row)
    {
        for (size_t i = 0; i < row.size(); ++i) {
            const KMdbFile::Value &value = row[i];
            const int index = int(i) + 1;
            int bound = SQLITE_OK;
            switch (value.kind) {
            case KMdbFile::Value::Null:
                bound = sqlite3_bind_null(m_insert, index);
                break;
            case KMdbFile::Value::Integer:
                bound = sqlite3_bind_int64(m_insert, index, value.integer);
                break;
            case KMdbFile::Value::Real:
                bound = sqlite3_bind_double(m_insert, index, value.real);
                break;
            case KMdbFile::Value::Text:
                bound = sqlite3_bind_text64(m_insert, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC,
                                            SQLITE_UTF8);
                break;
            case KMdbFile::Value::Blob:
                bound = sqlite3_bind_blob64(m_insert, index, value.bytes.data(), value.bytes.size(), SQLITE_STATIC);
                break;
            }
            if (bound != SQLITE_OK)
                return false;
        }
        const bool done = sqlite3_step(m_insert) == SQLITE_DONE;
        sqlite3_reset(m_insert);
        return done;
    }
    std::string error() const { return sqlite3_errmsg(m_db); }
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

std::string quoted(const std::string &name)
{
    // As KDatabase::quoteIdentifier: brackets, or standard quotes for a name that holds "]".
    if (name.find(']') == std::string::npos)
        return '[' + name + ']';
    std::string escaped;
    for (const char c : name)
        escaped += c == '"' ? std::string("\"\"") : std::string(1, c);
    return '"' + escaped + '"';
}

}

int main(int argc, char *argv[])
{
    // Keep standard output for the report; everything else libmdb prints
    // goes where its warnings go.
    reportFd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    if (argc != 3 && argc != 4)
        return failWith("usage: kv_access_copy <access file> <sqlite file> [memory limit in bytes]");
    const std::string accessPath = argv[1];
    const std::string sqlitePath = argv[2];
    // The copy holds the master's data, whatever its password protects: the owner's alone.
    ::umask(077);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (argc == 4) {
        char *end = nullptr;
        const unsigned long long bytes = std::strtoull(argv[3], &end, 10);
        if (!end || *end != '\0' || bytes == 0)
            return failWith(std::string("not a memory limit: ") + argv[3]);
        const rlimit memory{rlim_t(bytes), rlim_t(bytes)};
        if (::setrlimit(RLIMIT_AS, &memory) != 0)
            return failWith("cannot limit the memory to " + std::string(argv[3]) + " bytes");
    }

    KMdbFile file;
    if (!file.open(accessPath))
        return failWith(file.lastError());
    SqliteFile copy;
    if (!copy.open(sqlitePath))
        return failWith("Cannot create " + sqlitePath + ": " + copy.error());

    const std::vector<std::string> tables = file.tableNames();
    // A master without tables is of no use, and a damaged catalogue looks so.
    if (tables.empty())
        return failWith("The Access file " + accessPath + " holds no tables");
    long rows = 0;
    std::string reason;
    for (const std::string &table : tables) {
        report(".");
        const std::string quotedTable = quoted(table);
        const bool read = file.readTable(
            table,
            [&](const std::vector<KMdbFile::Column> &columns) {
                std::vector<std::string> definitions;
                std::vector<std::string> placeholders;
                for (const KMdbFile::Column &column : columns) {
                    definitions.push_back(quoted(column.name) + ' ' + column.sqlType);
                    placeholders.push_back("?");
                }
                if (!copy.exec("create table " + quotedTable + " (" + join(definitions, ',') + ")")) {
                    reason = "Cannot create the table " + table + ": " + copy.error();
                    return false;
                }
                if (!copy.prepareInsert("insert into " + quotedTable + " values (" + join(placeholders, ',') + ")")) {
                    reason = "Cannot prepare the copy of " + table + ": " + copy.error();
                    return false;
                }
                return true;
            },
            [&](const std::vector<KMdbFile::Value> &row) {
                if (!copy.insert(row)) {
                    reason = "Cannot copy a row of " + table + ": " + copy.error();
                    return false;
                }
                if (++rows % kRowsPerDot == 0)
                    report(".");
                return true;
            });
        if (!read)
            return failWith(reason.empty() ? file.lastError() : reason);
    }
    if (!copy.exec("commit"))
        return failWith("Cannot write " + sqlitePath + ": " + copy.error());
    copy.close();
    // The copy reaches the disk later, while the program already reads it
    // (KAccessCache syncs it and marks it as synced).
    return 0;
}
