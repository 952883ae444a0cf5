#include "KSchemeBackup.h"

#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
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

    // "ok" when the pages and their indexes are sound, else the first problem.
    QString quickCheck() const
    {
        sqlite3_stmt *statement = nullptr;
        QString verdict = error();
        if (sqlite3_prepare_v2(m_db, "pragma quick_check(1)", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        return verdict;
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
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        // The backup keeps its error on the destination.
        const QString reason = to.error();
        return reason == QLatin1String("not an error")
                   ? QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished))
                   : reason;
    }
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
            return out.errorString();
        offset += length;
    }
    out.close();
    return out.error() == QFileDevice::NoError ? QString() : out.errorString();
}

QString checked(const Connection &copy)
{
    const QString verdict = copy.quickCheck();
    return verdict == QLatin1String("ok") ? QString() : QObject::tr("the copy is damaged: %1").arg(verdict);
}

// Copies the database at source into the new file target. A copy that fits
// memoryLimit is the file's bytes under a read lock or, for a restore (whose
// copy is checked) or a write-ahead-log database, goes through memory and is
// written in one go; either spares a system call per page.
QString copyDatabase(const QString &source, const QString &target, qint64 memoryLimit, bool check)
{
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
            reason = checked(to);
        return reason;
    }

    from.exec(QStringLiteral("pragma mmap_size = %1").arg(memoryLimit).toUtf8().constData());
    Connection memory;
    if (!memory.open(QStringLiteral("file:kvschemebackup?vfs=memdb"),
                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI))
        return memory.error();
    QString reason = copyPages(from, memory);
    if (reason.isEmpty() && check)
        reason = checked(memory);
    if (!reason.isEmpty())
        return reason;
    sqlite3_int64 size = 0;
    const unsigned char *pages = sqlite3_serialize(memory.handle(), "main", &size, SQLITE_SERIALIZE_NOCOPY);
    if (!pages)
        return memory.error();
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(reinterpret_cast<const char *>(pages), size) != size
        || !file.flush())
        return file.errorString();
    file.close();
    return file.error() == QFileDevice::NoError ? QString() : file.errorString();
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
    return synced ? QString() : qt_error_string(errno);
}

// Replaces to by from in one step: to is either the old file or the new one.
QString replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return QString();
    return qt_error_string(int(GetLastError()));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return QString();
    return qt_error_string(errno);
#endif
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
        return KResult::failure(backingUp(), folder, QString::fromLocal8Bit(made.message().c_str()));

    // Each copy has a time of its own, so that the times order them.
    QDateTime time = QDateTime::currentDateTime();
    while (!QDir(folder).entryList(QStringList{time.toString(kTimeFormat) + QLatin1Char('*')}, QDir::Files).isEmpty())
        time = time.addMSecs(1);
    const QString target = QDir(folder).filePath(time.toString(kTimeFormat) + QLatin1Char('-') + step + kEnding);

    const QString part = target + kPartEnding;
    const QString reason = copyDatabase(source, part, m_memoryLimit, false);
    if (!reason.isEmpty()) {
        QFile::remove(part);
        return KResult::failure(backingUp(), part, reason);
    }
    QFile written(part);
    if (!written.rename(target)) {
        const QString renameError = written.errorString();
        QFile::remove(part);
        return KResult::failure(backingUp(), target, renameError);
    }
    if (backupPath)
        *backupPath = target;
    // Copies left over are only more copies than needed: the backup itself stands.
    prune(scheme);
    return KResult::success();
}

bool KSchemeBackup::hasCurrentCopy(const QString &schemeFileName) const
{
    const QList<Entry> copies = list(schemeOf(schemeFileName));
    const QFileInfo scheme(QDir(m_configFolder).filePath(schemeFileName));
    return !copies.isEmpty() && scheme.exists() && scheme.lastModified() < copies.first().time;
}

QList<KSchemeBackup::Entry> KSchemeBackup::list(const QString &scheme) const
{
    QList<Entry> entries;
    const QFileInfoList files = QDir(folderOf(scheme)).entryInfoList(QStringList{QLatin1Char('*') + kEnding},
                                                                      QDir::Files, QDir::Name | QDir::Reversed);
    for (const QFileInfo &file : files) {
        const QString name = file.fileName();
        if (name.size() <= kTimeLength + 1 + kEnding.size() || name.at(kTimeLength) != QLatin1Char('-'))
            continue;
        const QDateTime time = QDateTime::fromString(name.left(kTimeLength), kTimeFormat);
        if (!time.isValid())
            continue;
        entries.append({scheme, file.absoluteFilePath(), time,
                        name.mid(kTimeLength + 1, name.size() - kTimeLength - 1 - kEnding.size())});
    }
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

KResult KSchemeBackup::prune(const QString &scheme, int keep) const
{
    const QList<Entry> entries = list(scheme);
    QStringList kept;
    for (int i = keep; i < entries.size(); ++i) {
        QFile old(entries.at(i).path);
        if (!old.remove())
            kept.append(old.fileName() + QStringLiteral(": ") + old.errorString());
    }
    if (kept.isEmpty())
        return KResult::success();
    return KResult::failure(QObject::tr("Removing old backups"), folderOf(scheme), kept.join(QLatin1Char('\n')));
}

KResult KSchemeBackup::restore(const Entry &backup)
{
    const QString fileName = schemeFileName(backup.scheme);
    const QString target = QDir(m_configFolder).filePath(fileName);
    const QString part = target + kPartEnding;
    QFile::remove(part);
    QString reason = copyDatabase(backup.path, part, m_memoryLimit, true);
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
    reason = replaceFile(part, target);
    if (!reason.isEmpty()) {
        QFile::remove(part);
        return KResult::failure(restoring(), target, reason);
    }
    return KResult::success();
}
