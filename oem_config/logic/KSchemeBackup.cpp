#include "KSchemeBackup.h"

#include "KFileReplace.h"

#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>

#include <algorithm>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

const QString kEnding = KvNames::schemeEnding();
const QString kPartEnding = QStringLiteral(".part");
const QString kTimeFormat = QStringLiteral("yyyyMMdd-HHmmss-zzz");
constexpr int kTimeLength = 19;
// Copies are named by their time in UTC, marked so; copies of earlier
// versions carry the local time without the mark.
const QChar kUtcMark = QLatin1Char('Z');
// Bookkeeping fields of an SQLite file's header that a copy may change
// without changing the content: the change counter (24-27), the counter its
// version number belongs to and that version number (92-99).
constexpr qint64 kHeaderCounters[][2] = {{24, 28}, {92, 100}};
constexpr qint64 kDefaultMemoryLimit = qint64(256) * 1024 * 1024;
// A scheme that another program is writing gets this long to become readable.
constexpr int kBusyTimeoutMs = 3000;

QString backingUp()
{
    return QObject::tr("Backing up the scheme");
}

QString restoring()
{
    return QObject::tr("Restoring the backup");
}

QString lockedByAnotherProgram()
{
    return QObject::tr("the scheme is locked by another program");
}

QString diskFull()
{
    return QObject::tr("the disk is full");
}

// The reason a write to file failed: also a write cut short without an error
// of its own, which the next write would have reported as a full disk.
QString writeFailure(const QFileDevice &file)
{
    if (file.error() == QFileDevice::NoError || file.errorString() == QLatin1String("Unknown error")
        || file.errorString() == qt_error_string(ENOSPC))
        return diskFull();
    return file.errorString();
}

class Connection
{
public:
    Connection() = default;
    ~Connection() { sqlite3_close_v2(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool open(const QString &name, int flags)
    {
        return sqlite3_open_v2(name.toUtf8().constData(), &m_db, flags, nullptr) == SQLITE_OK;
    }
    bool exec(const char *sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    QString error() const
    {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QObject::tr("out of memory");
    }
    // The reason for the result code rc, which the connection may not hold
    // (it then says "not an error").
    QString errorOf(int rc) const
    {
        if (rc == SQLITE_FULL)
            return diskFull();
        const QString held = error();
        return m_db && sqlite3_errcode(m_db) != SQLITE_OK ? held : QString::fromUtf8(sqlite3_errstr(rc));
    }
    sqlite3 *handle() const { return m_db; }

    // The first value that sql gives, and in stepped SQLITE_ROW or the error.
    qint64 firstInteger(const char *sql, int *stepped) const
    {
        sqlite3_stmt *statement = nullptr;
        *stepped = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr);
        qint64 value = 0;
        if (*stepped == SQLITE_OK) {
            *stepped = sqlite3_step(statement);
            if (*stepped == SQLITE_ROW)
                value = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
        return value;
    }

    // "ok" when the pages, rows and indexes are sound, else the first problem.
    QString integrityCheck() const
    {
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "pragma integrity_check(1)", -1, &statement, nullptr);
        QString verdict;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW)
                verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        }
        if (verdict.isEmpty())
            verdict = errorOf(rc);
        sqlite3_finalize(statement);
        return verdict;
    }

    // The names of the tables, or the reason they cannot be read in *error.
    QStringList tableNames(QString *error) const
    {
        QStringList names;
        sqlite3_stmt *statement = nullptr;
        int rc = sqlite3_prepare_v2(m_db, "select name from sqlite_master where type = 'table'", -1, &statement, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                names.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
        }
        if (rc != SQLITE_DONE)
            *error = errorOf(rc);
        sqlite3_finalize(statement);
        return names;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Copies every page of from into to in one read transaction of from, so the
// copy is one consistent state of the database.
QString copyPages(Connection &from, Connection &to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        return to.error();
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED)
        return lockedByAnotherProgram();
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        // The backup keeps its error on the destination.
        return to.errorOf(stepped != SQLITE_DONE ? stepped : finished);
    return QString();
}

// Copies the database file of from byte for byte inside a read transaction,
// which keeps every writer from changing the file meanwhile: the same
// consistent state as a page copy, without a system call per page. Gives
// false in done when the database keeps committed pages outside the file
// (write-ahead log) or cannot be read this way, for the page copy to take over.
QString copyFileUnderReadLock(Connection &from, const QString &target, bool *done)
{
    *done = false;
    if (!from.exec("begin"))
        return QString();
    const auto endRead = qScopeGuard([&from] { from.exec("rollback"); });
    int stepped = SQLITE_OK;
    // The first read takes the lock that holds writers off until the end.
    const qint64 pageCount = from.firstInteger("pragma page_count", &stepped);
    if (stepped == SQLITE_BUSY || stepped == SQLITE_LOCKED) {
        *done = true;
        return lockedByAnotherProgram();
    }
    if (stepped != SQLITE_ROW)
        return QString();
    const qint64 pageSize = from.firstInteger("pragma page_size", &stepped);
    if (stepped != SQLITE_ROW || pageSize <= 0)
        return QString();
    // A row only in write-ahead-log mode.
    from.firstInteger("select 1 from pragma_journal_mode where journal_mode = 'wal'", &stepped);
    if (stepped != SQLITE_DONE)
        return QString();

    // Read through SQLite's own handle of the file: closing another handle of
    // it would drop every lock this program holds on it (POSIX locks are the
    // process's), also those of the program's other connections.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(from.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return QString();

    *done = true;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return out.errorString();
    constexpr qint64 kChunk = qint64(4) * 1024 * 1024;
    const qint64 size = pageCount * pageSize;
    QByteArray buffer(int(qMin(size, kChunk)), Qt::Uninitialized);
    for (qint64 offset = 0; offset < size;) {
        const int length = int(qMin(size - offset, kChunk));
        const int read = file->pMethods->xRead(file, buffer.data(), length, offset);
        if (read == SQLITE_IOERR_SHORT_READ)
            return QObject::tr("the scheme file ends before its last page");
        if (read != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errstr(read));
        if (out.write(buffer.constData(), length) != length)
            return writeFailure(out);
        offset += length;
    }
    out.close();
    return out.error() == QFileDevice::NoError ? QString() : writeFailure(out);
}

// True when the file at copyPath holds the pages of the database that from
// has open, apart from the header's bookkeeping counters. Compared inside a
// read transaction, so no writer changes the database meanwhile; a database
// that keeps commits in a write-ahead log is never taken as the same.
bool holdsTheSamePages(Connection &from, const QString &copyPath)
{
    if (!from.exec("begin"))
        return false;
    const auto endRead = qScopeGuard([&from] { from.exec("rollback"); });
    int stepped = SQLITE_OK;
    const qint64 pageCount = from.firstInteger("pragma page_count", &stepped);
    if (stepped != SQLITE_ROW)
        return false;
    const qint64 pageSize = from.firstInteger("pragma page_size", &stepped);
    if (stepped != SQLITE_ROW || pageSize <= 0)
        return false;
    from.firstInteger("select 1 from pragma_journal_mode where journal_mode = 'wal'", &stepped);
    if (stepped != SQLITE_DONE)
        return false;
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(from.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file
        || !file->pMethods)
        return false;
    const qint64 size = pageCount * pageSize;
    QFile copy(copyPath);
    if (copy.size() != size || !copy.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 kChunk = qint64(4) * 1024 * 1024;
    QByteArray ours(int(qMin(size, kChunk)), Qt::Uninitialized);
    for (qint64 offset = 0; offset < size;) {
        const int length = int(qMin(size - offset, kChunk));
        if (file->pMethods->xRead(file, ours.data(), length, offset) != SQLITE_OK)
            return false;
        QByteArray theirs = copy.read(length);
        if (theirs.size() != length)
            return false;
        if (offset == 0) {
            for (const auto &counter : kHeaderCounters) {
                for (qint64 i = counter[0]; i < counter[1] && i < length; ++i)
                    theirs[int(i)] = ours.at(int(i));
            }
        }
        if (std::memcmp(ours.constData(), theirs.constData(), size_t(length)) != 0)
            return false;
        offset += length;
    }
    return true;
}

// Empty when copy is a sound scheme: it passes SQLite's integrity check and
// holds a table, one of configuredTables when that list is not empty.
QString checked(const Connection &copy, const QStringList &configuredTables)
{
    const QString verdict = copy.integrityCheck();
    if (verdict != QLatin1String("ok"))
        return QObject::tr("the backup is damaged: %1").arg(verdict);
    QString error;
    const QStringList tables = copy.tableNames(&error);
    if (!error.isEmpty())
        return QObject::tr("the backup is damaged: %1").arg(error);
    if (tables.isEmpty())
        return QObject::tr("the backup holds no tables");
    if (configuredTables.isEmpty())
        return QString();
    for (const QString &table : tables) {
        if (configuredTables.contains(table, Qt::CaseInsensitive))
            return QString();
    }
    return QObject::tr("the backup holds none of the configured tables (%1)").arg(configuredTables.join(QStringLiteral(", ")));
}

// Copies the database at source into the new file target. A copy that fits
// memoryLimit is the file's bytes under a read lock or, for a restore (whose
// copy is checked against schemeTables, see checked) or a write-ahead-log
// database, goes through memory and is written in one go; either spares a
// system call per page.
QString copyDatabase(const QString &source, const QString &target, qint64 memoryLimit,
                     const QStringList *schemeTables = nullptr)
{
    const bool check = schemeTables != nullptr;
    Connection from;
    if (!from.open(source, SQLITE_OPEN_READONLY))
        return from.error();
    sqlite3_busy_timeout(from.handle(), kBusyTimeoutMs);

    const bool fitsMemory = QFileInfo(source).size() <= memoryLimit;
    if (!check && fitsMemory) {
        bool done = false;
        const QString reason = copyFileUnderReadLock(from, target, &done);
        if (done)
            return reason;
    }

    if (!fitsMemory) {
        Connection to;
        if (!to.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE))
            return to.error();
        // Only a complete copy is renamed into place: no journal needed.
        to.exec("pragma journal_mode = off");
        to.exec("pragma synchronous = off");
        QString reason = copyPages(from, to);
        if (reason.isEmpty() && check)
            reason = checked(to, *schemeTables);
        return reason;
    }

    from.exec(QStringLiteral("pragma mmap_size = %1").arg(memoryLimit).toUtf8().constData());
    Connection memory;
    if (!memory.open(QStringLiteral("file:kvschemebackup?vfs=memdb"),
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI))
        return memory.error();
    QString reason = copyPages(from, memory);
    if (reason.isEmpty() && check)
        reason = checked(memory, *schemeTables);
    if (!reason.isEmpty())
        return reason;
    sqlite3_int64 size = 0;
    const unsigned char *pages = sqlite3_serialize(memory.handle(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!pages)
        return memory.error();
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return file.errorString();
    if (file.write(reinterpret_cast<const char *>(pages), size) != size)
        return writeFailure(file);
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : writeFailure(file);
}

std::filesystem::path fileSystemPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The data of a file that is about to replace a scheme is on the disk before
// the rename makes it the scheme.
QString syncToDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return file.errorString();
#ifdef Q_OS_WIN
    const bool synced = _commit(file.handle()) == 0;
#else
    const bool synced = ::fsync(file.handle()) == 0;
#endif
    if (synced)
        return QString();
    return errno == ENOSPC ? diskFull() : qt_error_string(errno);
}

}

KSchemeBackup::KSchemeBackup(const QString &configFolder)
    : m_configFolder(configFolder)
    , m_memoryLimit(kDefaultMemoryLimit)
{
}

QString KSchemeBackup::schemeOf(const QString &schemeFileName)
{
    return schemeFileName.endsWith(kEnding, Qt::CaseInsensitive) ? schemeFileName.chopped(kEnding.size())
                                                                   : schemeFileName;
}

QString KSchemeBackup::schemeFileName(const QString &scheme) const
{
    const QStringList existing = QDir(m_configFolder).entryList(QStringList{QLatin1Char('*') + kEnding}, QDir::Files);
    for (const QString &name : existing) {
        if (schemeOf(name) == scheme)
            return name;
    }
    return scheme + kEnding;
}

QString KSchemeBackup::folderOf(const QString &scheme) const
{
    return QDir(m_configFolder).filePath(KvNames::backupsFolder() + QLatin1Char('/') + scheme);
}

KResult KSchemeBackup::take(const QString &schemeFileName, const QString &step, QString *backupPath)
{
    const QString source = QDir(m_configFolder).filePath(schemeFileName);
    if (!QFileInfo(source).isFile())
        return KResult::failure(backingUp(), source, QObject::tr("the scheme file does not exist"));
    const QString scheme = schemeOf(schemeFileName);
    const QString folder = folderOf(scheme);
    std::error_code made;
    std::filesystem::create_directories(fileSystemPath(folder), made);
    if (made)
        return KResult::failure(backingUp(), folder,
                                made == std::errc::no_space_on_device ? diskFull()
                                                                      : QString::fromLocal8Bit(made.message().c_str()));

    // The new copy comes after every copy there, whatever this computer's
    // clock says: a clock set back, or another computer's ahead of it, must
    // not make it the oldest copy, the first to be pruned.
    QDateTime time = QDateTime::currentDateTimeUtc();
    const QList<Entry> earlier = list(scheme);
    if (!earlier.isEmpty() && earlier.first().time >= time)
        time = earlier.first().time.addMSecs(1);
    const auto taken = [&folder](const QDateTime &candidate) {
        return !QDir(folder).entryList(QStringList{candidate.toString(kTimeFormat) + QLatin1Char('*')}, QDir::Files).isEmpty();
    };
    const auto nameAt = [&folder, &step](const QDateTime &candidate) {
        return QDir(folder).filePath(candidate.toString(kTimeFormat) + kUtcMark + QLatin1Char('-') + step + kEnding);
    };
    while (taken(time))
        time = time.addMSecs(1);
    QString target = nameAt(time);

    const QString part = target + kPartEnding;
    const QString reason = copyDatabase(source, part, m_memoryLimit);
    if (!reason.isEmpty()) {
        QFile::remove(part);
        return KResult::failure(backingUp(), part, reason);
    }
    QFile written(part);
    // A program sharing the config folder may have taken the name meanwhile.
    for (int attempt = 1; !written.rename(target); ++attempt) {
        if (!QFileInfo::exists(target) || attempt == 10) {
            const QString renameError = written.errorString();
            QFile::remove(part);
            return KResult::failure(backingUp(), target, renameError);
        }
        while (taken(time))
            time = time.addMSecs(1);
        target = nameAt(time);
    }
    if (backupPath)
        *backupPath = target;
    // Copies left over are only more copies than needed: the backup itself stands.
    prune(scheme, kKept, target);
    return KResult::success();
}

bool KSchemeBackup::hasCurrentCopy(const QString &schemeFileName) const
{
    const QList<Entry> copies = list(schemeOf(schemeFileName));
    const QString scheme = QDir(m_configFolder).filePath(schemeFileName);
    if (copies.isEmpty() || !QFileInfo(scheme).isFile())
        return false;
    Connection from;
    if (!from.open(scheme, SQLITE_OPEN_READONLY))
        return false;
    sqlite3_busy_timeout(from.handle(), kBusyTimeoutMs);
    return holdsTheSamePages(from, copies.first().path);
}

QList<KSchemeBackup::Entry> KSchemeBackup::list(const QString &scheme) const
{
    QList<Entry> entries;
    const QFileInfoList files =
        QDir(folderOf(scheme)).entryInfoList(QStringList{QLatin1Char('*') + kEnding}, QDir::Files);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        const bool utc = name.size() > kTimeLength + 1 && name.at(kTimeLength) == kUtcMark;
        const int stepAt = kTimeLength + (utc ? 2 : 1);
        if (name.size() <= stepAt + kEnding.size() || name.at(stepAt - 1) != QLatin1Char('-'))
            continue;
        QDateTime time = QDateTime::fromString(name.left(kTimeLength), kTimeFormat);
        if (!time.isValid())
            continue;
        if (utc)
            time.setTimeSpec(Qt::UTC);
        entries.append({scheme, file.absoluteFilePath(), time.toUTC(),
                        name.mid(stepAt, name.size() - stepAt - kEnding.size())});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.time != b.time ? a.time > b.time : a.path > b.path;
    });
    return entries;
}

QStringList KSchemeBackup::schemes() const
{
    QStringList found;
    const QStringList folders = QDir(QDir(m_configFolder).filePath(KvNames::backupsFolder()))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString &folder : folders) {
        if (!list(folder).isEmpty())
            found.append(folder);
    }
    return found;
}

KResult KSchemeBackup::prune(const QString &scheme, int keep, const QString &spared) const
{
    const QList<Entry> entries = list(scheme);
    QStringList kept;
    int left = 0;
    for (const Entry &entry : entries) {
        if (left < keep || entry.path == spared) {
            ++left;
            continue;
        }
        QFile old(entry.path);
        if (!old.remove())
            kept.append(old.fileName() + QStringLiteral(": ") + old.errorString());
    }
    if (kept.isEmpty())
        return KResult::success();
    return KResult::failure(QObject::tr("Removing old backups"), folderOf(scheme), kept.join(QLatin1Char('\n')));
}

KResult KSchemeBackup::restore(const Entry &backup, const QStringList &configuredTables)
{
    const QFileInfo copy(backup.path);
    if (!copy.isFile())
        return KResult::failure(restoring(), backup.path, QObject::tr("the backup file does not exist"));
    if (copy.size() == 0)
        return KResult::failure(restoring(), backup.path, QObject::tr("the backup is empty (0 bytes)"));
    const QString fileName = schemeFileName(backup.scheme);
    const QString target = QDir(m_configFolder).filePath(fileName);
    const QString part = target + kPartEnding;
    QFile::remove(part);
    QString reason = copyDatabase(backup.path, part, m_memoryLimit, &configuredTables);
    if (reason.isEmpty())
        reason = syncToDisk(part);
    if (!reason.isEmpty()) {
        QFile::remove(part);
        return KResult::failure(restoring(), backup.path, reason);
    }
    if (QFileInfo::exists(target)) {
        const KResult saved = take(fileName, QStringLiteral("restore"));
        if (!saved) {
            QFile::remove(part);
            return saved;
        }
    }
    // A journal left beside the old file would be played into the new one.
    for (const char *ending : {"-journal", "-wal", "-shm"})
        QFile::remove(target + QLatin1String(ending));
    const KResult replaced = KFileReplace::replace(part, target);
    if (!replaced) {
        QFile::remove(part);
        return KResult::failure(restoring(), target, replaced.reason);
    }
    return KResult::success();
}
