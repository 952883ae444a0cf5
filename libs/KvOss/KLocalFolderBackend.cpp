/*
 * Keeps objects as plain files under a root folder and gives them the etags, write conditions and
 * folder locks of an object store. write, upload and copy all run through store: the content goes
 * into a hidden file beside the target, is synced, and only then takes the object's name, by a
 * step that fails if the name is taken or by a replace, which runs under the folder's lock when a
 * condition must be compared. Held locks are known twice: per process in a set guarded by a mutex,
 * per client in m_heldLocks.
 */
#include "KLocalFolderBackend.h"

#include "KFileReplace.h"

#include "KFileSlice.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 kChunkSize = 1 << 20;
// A lock older than this whose holder does not refresh it is taken over.
constexpr int kStaleLockMs = 60000;
// A third of kStaleLockMs: after one missed refresh the lock file is 40 seconds old, still below
// the 60 at which others may take it over.
constexpr int kLockRefreshMs = 20000;

// Accepts only relative keys with '/' between non-empty parts, since the key is appended to the
// root folder. "a/b.txt" passes; "/a", "a//b", "a/", "../a" and "C:x" do not.
bool isSafeKey(const QString &key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) || key.contains(QChar(0)))
        return false;
    if (key.size() >= 2 && key.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = key.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

QString systemError(int code)
{
    return qt_error_string(code);
}

// Taken becomes a conflict for the caller. Unsupported is no failure: it sends store to the way
// that compares and replaces under the folder's lock.
enum class Placement { Placed, Taken, Unsupported, Failed };

// Puts from under the name to only if that name is free, in one step of the
// file system, so that of two programs placing the same name one fails.
Placement placeIfFree(const QString &from, const QString &to, QString &problem)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists, which is the test
    // this function needs.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()), MOVEFILE_WRITE_THROUGH))
        return Placement::Placed;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placement::Taken;
    problem = qt_error_string(static_cast<int>(error));
    return Placement::Failed;
#else
    // link() fails with EEXIST instead of replacing. On success the file has both names for a
    // moment, and removing the old one leaves the content under the new one.
    if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        QFile::remove(from);
        return Placement::Placed;
    }
    // Kept at once, because later calls may change errno.
    const int error = errno;
    if (error == EEXIST)
        return Placement::Taken;
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS)
        return Placement::Unsupported;
    problem = systemError(error);
    return Placement::Failed;
#endif
}

// Something that changes whenever the file under a name is replaced: every
// write makes a new file, so its identity and time of change differ.
QByteArray etagOf(QFile &openFile, qint64 *size = nullptr)
{
#ifdef Q_OS_WIN
    BY_HANDLE_FILE_INFORMATION info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(openFile.handle()));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return QByteArray();
    // Windows hands out 64-bit values as two halves of 32 bits: a high part of 1 and a low part of
    // 5 make 4294967301.
    const quint64 length = (quint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const quint64 identity = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    const quint64 changed = (quint64(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    if (size)
        *size = static_cast<qint64>(length);
    return '"' + QByteArray::number(length) + '-' + QByteArray::number(changed) + '-' + QByteArray::number(identity) + '"';
#else
    // Asks the open file and not its path, so size and etag describe the content the caller reads,
    // even if the name has passed to another file meanwhile.
    struct stat info;
    if (::fstat(openFile.handle(), &info) != 0)
        return QByteArray();
    if (size)
        *size = static_cast<qint64>(info.st_size);
    // 1200 bytes, changed at 90 s and 5 ns, in inode 42 give "1200-90.5-42", with the quotes as
    // part of the etag. It is meant for comparing only: the nanoseconds are not padded.
    return '"' + QByteArray::number(static_cast<qint64>(info.st_size)) + '-'
           + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_sec)) + '.'
           + QByteArray::number(static_cast<qint64>(info.st_mtim.tv_nsec)) + '-'
           + QByteArray::number(static_cast<quint64>(info.st_ino)) + '"';
#endif
}

enum class PathState { Missing, Present, Unknown };

// Whether anything is stored under path; Unknown (with the reason) when the
// file system does not say, for example because a folder cannot be searched.
PathState stateOf(const QString &path, QString &problem)
{
#ifdef Q_OS_WIN
    Q_UNUSED(problem)
    return QFileInfo::exists(path) ? PathState::Present : PathState::Missing;
#else
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return PathState::Present;
    // Only ENOENT proves absence. Any other error becomes Unknown, so that an object in an
    // unreadable folder is not reported as deleted.
    if (errno == ENOENT)
        return PathState::Missing;
    problem = systemError(errno);
    return PathState::Unknown;
#endif
}

// The regular files directly in path (hidden ones aside); a path that does
// not exist holds none, a path that cannot be read is a failure.
bool listFiles(const QString &path, QStringList &files, QString &problem)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (!info.isDir()) {
        problem = KOssBackend::tr("it is not a folder");
        return false;
    }
    QDir dir(path);
    if (!dir.isReadable()) {
        problem = KOssBackend::tr("it cannot be read");
        return false;
    }
    files = dir.entryList(QDir::Files, QDir::Name);
    return true;
#else
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir) {
        if (errno == ENOENT)
            return true;
        problem = systemError(errno);
        return false;
    }
    bool ok = true;
    for (;;) {
        // readdir() returns null both at the end and on an error; only errno tells them apart, so
        // it is cleared before each call.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) {
                problem = systemError(errno);
                ok = false;
            }
            break;
        }
        // ".", ".." and hidden files: the lock file and writes in progress.
        if (entry->d_name[0] == '.')
            continue;
        struct stat info;
        // The flags of 0 make this follow links, so a link to a regular file is listed like a
        // file. The name is resolved against the open folder, not against its path.
        if (::fstatat(::dirfd(dir), entry->d_name, &info, 0) != 0) {
            if (errno == ENOENT)
                continue; // removed meanwhile, or a link that leads nowhere
            problem = QStringLiteral("%1: %2").arg(QFile::decodeName(entry->d_name), systemError(errno));
            ok = false;
            break;
        }
        if (S_ISREG(info.st_mode))
            files.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    return ok;
#endif
}

bool syncToDisk(QFile &file)
{
    // flush() moves Qt's buffer to the system first; the sync below covers only what the system
    // has already received.
    if (!file.flush())
        return false;
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle())));
#else
    return ::fsync(file.handle()) == 0;
#endif
}

// The new content of an object, written beside it under a hidden name until it
// is put in place; removed unless it was.
class PendingFile
{
public:
    // Lies in the target's own folder, so that it can be linked or renamed into place within one
    // file system. The random part gives simultaneous writers of one object different files.
    explicit PendingFile(const QString &targetPath)
        : m_file(QFileInfo(targetPath).absolutePath() + QStringLiteral("/.") + QFileInfo(targetPath).fileName()
                 + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".part"))
    {
    }
    ~PendingFile()
    {
        // Closed before the removal, because Windows does not remove a file that is open here.
        m_file.close();
        if (!m_placed)
            QFile::remove(m_file.fileName());
    }
    PendingFile(const PendingFile &) = delete;
    PendingFile &operator=(const PendingFile &) = delete;

    QFile &file() { return m_file; }
    QString path() const { return m_file.fileName(); }
    // Call it only once the content has its final name; until then the destructor deletes the
    // file.
    void placed() { m_placed = true; }

private:
    QFile m_file;
    bool m_placed = false;
};

// Gives a content check the bytes of the pending file as they are written,
// read back on a thread of its own behind the copy: the copy never waits for
// the check, the check's last pieces overlap the final sync, and what the
// check sees is what is stored.
class WrittenBytesFeeder
{
public:
    // The file must exist already, since it is opened here for reading. If that fails no thread
    // starts, failed() is true from the beginning and finish() returns false.
    WrittenBytesFeeder(const QString &path, KOssContentCheck &check)
        : m_file(path)
        , m_check(check)
    {
        if (m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            m_thread = std::thread([this] { run(); });
        else
            fail(m_file.errorString());
    }
    // Also ends a copy that was given up: the thread leaves without asking the check for a
    // verdict. The join is needed because destroying a std::thread that is still joinable
    // terminates the program.
    ~WrittenBytesFeeder()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
    WrittenBytesFeeder(const WrittenBytesFeeder &) = delete;
    WrittenBytesFeeder &operator=(const WrittenBytesFeeder &) = delete;

    // The file now holds size bytes.
    void written(qint64 size)
    {
        {
            // The new size is set under the mutex, so the thread cannot miss it between testing
            // its condition and going to sleep. The caller must have flushed these bytes, as the
            // thread reads them through a handle of its own.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_written = size;
        }
        m_changed.notify_one();
    }
    // Whether the check refused the content or the file could not be read back.
    bool failed() const { return m_failed; }
    // After the last byte is written: whether the check accepts the whole content.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_complete = true;
        }
        m_changed.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        // Windows renames no file that is still open.
        m_file.close();
        // m_accepted is written by the thread and read here after the join, so it needs no atomic.
        // It stays false unless the check's finish() agreed.
        return !m_failed && m_accepted;
    }
    QString problem() const { return m_readProblem.isEmpty() ? m_check.problem() : m_readProblem; }

private:
    void run()
    {
        // fed counts the bytes handed to the check and trails m_written. If the copy is 3 MiB
        // ahead, the thread takes that size once under the lock and then feeds three pieces of 1
        // MiB without it.
        qint64 fed = 0;
        for (;;) {
            qint64 available = 0;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_written > fed || m_complete || m_stopped; });
                if (m_stopped)
                    return;
                // Reached with nothing left to feed only after finish() was called. If bytes
                // remain at that time they are fed first, and the next round ends the loop.
                if (m_written == fed)
                    break;
                available = m_written;
            }
            while (fed < available && !m_stopped) {
                const qint64 size = qMin(kChunkSize, available - fed);
                QByteArray buffer = m_check.emptyBuffer(size);
                // written() has announced these bytes, so a short read is an error and not the end
                // of the file.
                if (m_file.read(buffer.data(), size) != size)
                    return fail(m_file.errorString());
                // No read problem is recorded here, so problem() passes on the check's own text.
                if (!m_check.addBuffer(buffer, size)) {
                    m_failed = true;
                    return;
                }
                fed += size;
            }
        }
        m_accepted = m_check.finish();
    }

    void fail(const QString &readProblem)
    {
        // The text is stored before m_failed is set: whoever sees failed() return true may read it
        // while the thread is still ending.
        m_readProblem = KOssBackend::tr("Reading back %1 failed: %2").arg(m_file.fileName(), readProblem);
        m_failed = true;
    }

    QFile m_file;
    // Held by reference and used on the thread, so the check must outlive this object, and nobody
    // else should use it before the thread has ended.
    KOssContentCheck &m_check;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_written = 0;
    bool m_complete = false;
    // Atomic because the feeding loop tests it between pieces without taking the mutex.
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_failed{false};
    bool m_accepted = false;
    QString m_readProblem;
    std::thread m_thread;
};

// The lock files that some client of this process holds now, by path: a lock
// file that names this process and is not among them was left behind by an
// earlier step of ours that could not remove it.
QMutex heldInProcessMutex;
// To be used only with heldInProcessMutex locked, as in the two functions below.
QSet<QString> &heldInProcess()
{
    static QSet<QString> paths;
    return paths;
}

bool isHeldInProcess(const QString &lockPath)
{
    const QMutexLocker locker(&heldInProcessMutex);
    return heldInProcess().contains(lockPath);
}

void setHeldInProcess(const QString &lockPath, bool held)
{
    const QMutexLocker locker(&heldInProcessMutex);
    if (held)
        heldInProcess().insert(lockPath);
    else
        heldInProcess().remove(lockPath);
}

// The lock file at lockPath names no holder and has not changed for
// KOssFolderLock::kUnnamedLockSeconds.
bool isAbandonedUnnamedLock(const QString &lockPath)
{
    const QFileInfo info(lockPath);
    qint64 pid = 0;
    QString host;
    QString program;
    // getLockInfo() fails for a file without readable holder data, such as an empty one. qAbs
    // makes a time far in the future count too, as when the clocks of two machines differ.
    return info.exists() && !QLockFile(lockPath).getLockInfo(&pid, &host, &program)
           && qAbs(info.lastModified().msecsTo(QDateTime::currentDateTime())) > KOssFolderLock::kUnnamedLockSeconds * 1000;
}

// Removes such a lock file. QLockFile removes its own stale files under the
// lock "<lock file>.rmlock"; the same one here keeps two programs from both
// removing it, the second then a new lock of the first.
void removeAbandonedUnnamedLock(const QString &lockPath)
{
    if (!isAbandonedUnnamedLock(lockPath))
        return;
    QLockFile removal(lockPath + QStringLiteral(".rmlock"));
    // Tested again under the second lock, because another program may have removed the file and
    // made its own since the first test. With a wait of 0, a removal under way elsewhere is left
    // to that program.
    if (removal.tryLock(0) && isAbandonedUnnamedLock(lockPath))
        QFile::remove(lockPath);
}

// One path for every spelling of the lock file's folder.
QString lockIdentity(const QString &lockPath)
{
    // canonicalFilePath() is empty for a file that does not exist, hence the absolute path as a
    // substitute. The two can differ when links are involved, so the set's entries are made while
    // the lock file exists.
    const QString canonical = QFileInfo(lockPath).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(lockPath).absoluteFilePath() : canonical;
}

bool namesThisProcess(QLockFile &lockFile)
{
    qint64 pid = 0;
    QString host;
    QString program;
    // The host is compared too: on a shared folder, a process of another machine can have the same
    // number.
    return lockFile.getLockInfo(&pid, &host, &program) && pid == QCoreApplication::applicationPid()
           && host == QSysInfo::machineHostName();
}

// The lock file, registered as held in this process from its lock until the last user lets it go.
std::shared_ptr<QLockFile> newLockFile(const QString &lockPath)
{
    // The deleter runs when the last shared pointer goes. It works out the identity before the
    // delete, which unlocks and removes the file its canonical path depends on. A QLockFile that
    // never got the lock yields an empty identity, so a failed attempt does not strike out the
    // entry of the real holder.
    return std::shared_ptr<QLockFile>(new QLockFile(lockPath), [lockPath](QLockFile *lockFile) {
        const QString identity = lockFile->isLocked() ? lockIdentity(lockPath) : QString();
        delete lockFile;
        if (!identity.isEmpty())
            setHeldInProcess(identity, false);
    });
}

// Shares the lock file with the other locks of the same folder that this
// client holds; the last one to go releases it.
class KLocalFolderLock : public KOssFolderLock
{
public:
    KLocalFolderLock(std::shared_ptr<QLockFile> lockFile, const QString &lockPath)
        : m_lockFile(std::move(lockFile))
    {
        // A long step keeps its lock from looking abandoned.
        m_refresh.setInterval(kLockRefreshMs);
        QObject::connect(&m_refresh, &QTimer::timeout, [lockPath] {
            // QLockFile judges staleness by the modification time, so setting it is enough.
            // ReadWrite does not truncate, which keeps the holder's data in the file.
            QFile file(lockPath);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        });
        m_refresh.start();
    }

private:
    std::shared_ptr<QLockFile> m_lockFile;
    // Fires only while the thread that made the lock runs an event loop.
    QTimer m_refresh;
};

}

KLocalFolderBackend::KLocalFolderBackend(const QString &rootFolder)
    : m_root(rootFolder)
{
}

QString KLocalFolderBackend::lockFileName()
{
    return QStringLiteral(".kvupgrade.lock");
}

QString KLocalFolderBackend::pathOf(const QString &key) const
{
    // An empty result means that the key is refused. Callers must test for it before they use the
    // path, since an empty path would otherwise stand for no object at all.
    return isSafeKey(key) ? m_root.absoluteFilePath(key) : QString();
}

QString KLocalFolderBackend::urlPrefix() const
{
    QString url = QUrl::fromLocalFile(m_root.absolutePath()).toString();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

KResult KLocalFolderBackend::list(const QString &folder, const QString &suffix, QStringList &names)
{
    names.clear();
    if (!isSafeKey(folder))
        return fail(KOssBackend::tr("The folder name \"%1\" is not allowed").arg(folder));
    QStringList files;
    QString problem;
    if (!listFiles(m_root.absoluteFilePath(folder), files, problem))
        return fail(KOssBackend::tr("Cannot list the folder %1: %2").arg(folder, problem));
    // The dot belongs to the ending: for the suffix "db", "a.db" and "A.DB" match but "adb" does
    // not. An empty suffix lets every name through.
    const QString ending = QLatin1Char('.') + suffix;
    for (const QString &name : qAsConst(files)) {
        if (suffix.isEmpty() || name.endsWith(ending, Qt::CaseInsensitive))
            names.append(name);
    }
    // The order in which a folder is read is not defined, so the names are sorted to give equal
    // answers for equal content.
    std::sort(names.begin(), names.end());
    return succeed();
}

// On success the file is left open for the caller, who takes etag and content from the same
// handle. exists is true only then; on a failure the result's kind tells a missing object from an
// unreadable one.
KResult KLocalFolderBackend::openObject(const QString &key, QFile &file, bool &exists)
{
    exists = false;
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(KOssBackend::tr("The object name \"%1\" is not allowed").arg(key));
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly)) {
        exists = true;
        return succeed();
    }
    QString problem;
    // Asked only after the open has failed, to find out why. Just a proven absence becomes
    // NotFound, which stat and store treat as an ordinary answer.
    switch (stateOf(path, problem)) {
    case PathState::Missing:
        return fail(KOssBackend::tr("The object %1 does not exist").arg(key), KResult::Kind::NotFound);
    case PathState::Present:
        return fail(KOssBackend::tr("Cannot read the object %1: %2").arg(key, file.errorString()));
    case PathState::Unknown:
        break;
    }
    return fail(KOssBackend::tr("Cannot read the object %1: %2").arg(key, problem));
}

KResult KLocalFolderBackend::stat(const QString &key, KOssObjectInfo &info)
{
    info = KOssObjectInfo();
    QFile file;
    bool exists = false;
    const KResult opened = openObject(key, file, exists);
    // A missing object is a successful answer with info.exists false; other failures to open it
    // are passed on.
    if (!opened)
        return opened.is(KResult::Kind::NotFound) ? succeed() : opened;
    info.etag = etagOf(file, &info.size);
    if (info.etag.isEmpty())
        return fail(KOssBackend::tr("Cannot read the object %1: its size and time are not known").arg(key));
    info.exists = true;
    return succeed();
}

KResult KLocalFolderBackend::read(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag)
{
    content.clear();
    etag.clear();
    QFile file;
    bool exists = false;
    const KResult opened = openObject(key, file, exists);
    if (!opened)
        return opened;
    qint64 size = 0;
    const QByteArray currentEtag = etagOf(file, &size);
    if (currentEtag.isEmpty())
        return fail(KOssBackend::tr("Cannot read the object %1: its size and time are not known").arg(key));
    // Refused before anything is read, so maxBytes also bounds the memory used. A size equal to
    // maxBytes is still accepted.
    if (size > maxBytes)
        return fail(KOssBackend::tr("The object %1 is %2 bytes, more than the %3 bytes that are read at most")
                        .arg(key).arg(size).arg(maxBytes),
                    KResult::Kind::TooLarge);
    QByteArray data = file.read(size);
    // A file that became shorter since its size was taken gives fewer bytes and fails here. The
    // caller's content and etag are filled only after this test, so they stay empty on failure.
    if (data.size() != size)
        return fail(KOssBackend::tr("Reading the object %1 failed: %2").arg(key, file.errorString()));
    content = data;
    etag = currentEtag;
    return succeed();
}

KResult KLocalFolderBackend::write(const QString &key, const QByteArray &content, const KOssCondition &condition,
                                   QByteArray *newEtag)
{
    QBuffer source;
    source.setData(content);
    source.open(QIODevice::ReadOnly);
    return store(key, source, key, nullptr, condition, newEtag);
}

KResult KLocalFolderBackend::upload(const QString &key, const QString &filePath, const KProgressCallback &progress,
                                    const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check)
{
    if (pathOf(key).isEmpty())
        return fail(KOssBackend::tr("The object name \"%1\" is not allowed").arg(key));
    QFile source(filePath);
    if (!QFileInfo(filePath).isFile())
        return fail(KOssBackend::tr("The file %1 does not exist").arg(filePath));
    if (!source.open(QIODevice::ReadOnly))
        return fail(KOssBackend::tr("Cannot read %1: %2").arg(filePath, source.errorString()));
    return store(key, source, key, progress, condition, nullptr, digest, check);
}

// Until the new file is put in place, each return leaves the object under key as it was, and
// PendingFile removes the unfinished content. newEtag is set only on success, but digest is filled
// before placing and can hold values when a conflict is returned.
KResult KLocalFolderBackend::store(const QString &key, QIODevice &source, const QString &what, const KProgressCallback &progress,
                                   const KOssCondition &condition, QByteArray *newEtag, KOssContentDigest *digest,
                                   KOssContentCheck *check)
{
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(KOssBackend::tr("The object name \"%1\" is not allowed").arg(key));
    const QString folderPath = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folderPath))
        return fail(KOssBackend::tr("Cannot create the folder of %1").arg(key));

    PendingFile pending(path);
    QFile &target = pending.file();
    // NewOnly makes the open fail if the name exists, so another writer's pending file is never
    // overwritten.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(KOssBackend::tr("Cannot write %1: %2").arg(pending.path(), target.errorString()));
    // Declared after pending and so destroyed before it: on an early return the thread has ended
    // before the pending file is removed.
    std::unique_ptr<WrittenBytesFeeder> feeder;
    if (check)
        feeder = std::make_unique<WrittenBytesFeeder>(pending.path(), *check);
    const qint64 total = source.size();
    qint64 done = 0;
    KSha256 hash;
    QByteArray buffer(int(kChunkSize), Qt::Uninitialized);
    // An empty source skips the loop and becomes an empty object; the check, if given, still gets
    // its finish().
    while (!source.atEnd()) {
        const qint64 read = source.read(buffer.data(), kChunkSize);
        if (read <= 0)
            return fail(KOssBackend::tr("Reading the content of %1 failed: %2").arg(what, source.errorString()));
        // Flushed after each piece, because the feeder reads through another handle and sees only
        // what has left Qt's buffer.
        if (target.write(buffer.constData(), read) != read || !target.flush())
            return fail(KOssBackend::tr("Writing %1 failed: %2").arg(pending.path(), target.errorString()));
        if (digest)
            hash.addData(buffer.constData(), read);
        done += read;
        if (feeder) {
            // Asked with every piece, so a refusal by the check stops a large copy early instead
            // of after its last byte.
            if (feeder->failed())
                return fail(feeder->problem());
            feeder->written(done);
        }
        if (progress && !progress(done, total))
            return fail(KOssBackend::tr("The transfer of %1 was cancelled").arg(what), KResult::Kind::Cancelled);
    }
    // The check reads its last pieces while the disk takes the file.
    if (!syncToDisk(target))
        return fail(KOssBackend::tr("Writing %1 failed: %2").arg(pending.path(), target.errorString()));
    // Waits for the verdict before the object's name is touched, so refused content never becomes
    // visible under key.
    if (feeder && !feeder->finish())
        return fail(feeder->problem());
    // Read after the last write. A link or a rename keeps size, modification time and inode, so
    // the etag still holds once the file is placed that way.
    const QByteArray etag = etagOf(target);
    target.close();
    if (digest) {
        *digest = KOssContentDigest{hash.resultHex(), done, QByteArray()};
        if (digest->sha256Hex.isEmpty())
            return fail(KOssBackend::tr("Hashing the content of %1 failed").arg(what));
    }

    if (condition.kind == KOssCondition::IfNoneExists) {
        QString problem;
        switch (placeIfFree(pending.path(), path, problem)) {
        case Placement::Placed:
            pending.placed();
            if (newEtag)
                *newEtag = etag;
            return succeed();
        case Placement::Taken:
            return fail(KOssBackend::tr("The object %1 exists already").arg(key), KResult::Kind::Conflict);
        case Placement::Failed:
            return fail(KOssBackend::tr("Cannot store %1: %2").arg(key, problem));
        case Placement::Unsupported:
            break; // the file system has no links: compare and rename under the folder's lock
        }
    }

    // Lives until the function returns, so the comparison below and the replace happen under the
    // same lock. For Always it stays empty, as nothing is compared.
    std::unique_ptr<KOssFolderLock> lock;
    if (condition.kind != KOssCondition::Always) {
        // The folder is the key without its last part: "a/b/c.json" locks "a/b". If the caller
        // holds that lock already through this client, lockFolder shares it instead of blocking.
        const KResult locked = lockFolder(key.section(QLatin1Char('/'), 0, -2), lock);
        if (!locked)
            return locked;
        QFile current;
        bool exists = false;
        const KResult opened = openObject(key, current, exists);
        // NotFound is no error at this point; exists stays false and the conditions below decide
        // what that means.
        if (!opened && !opened.is(KResult::Kind::NotFound))
            return opened;
        // Reached only when placeIfFree answered Unsupported, so the test is made by hand under
        // the lock.
        if (condition.kind == KOssCondition::IfNoneExists && exists)
            return fail(KOssBackend::tr("The object %1 exists already").arg(key), KResult::Kind::Conflict);
        if (condition.kind == KOssCondition::IfMatch && !exists)
            return fail(KOssBackend::tr("The object %1 was deleted by another program").arg(key), KResult::Kind::Conflict);
        // current is still open from openObject, so the etag belongs to the file found under the
        // lock. Any replacement since the caller read its etag changes it and ends in a conflict.
        if (condition.kind == KOssCondition::IfMatch && etagOf(current) != condition.etag)
            return fail(KOssBackend::tr("The object %1 was changed by another program").arg(key), KResult::Kind::Conflict);
    }
    const KResult replaced = KFileReplace::replace(pending.path(), path);
    if (!replaced)
        return fail(KOssBackend::tr("Cannot store %1: %2").arg(key, replaced.reason));
    pending.placed();
    if (newEtag)
        *newEtag = etag;
    return succeed();
}

KResult KLocalFolderBackend::lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock)
{
    lock.reset();
    if (!isSafeKey(folder))
        return fail(KOssBackend::tr("The folder name \"%1\" is not allowed").arg(folder));
    const QString folderPath = m_root.absoluteFilePath(folder);
    const QString lockPath = folderPath + QLatin1Char('/') + lockFileName();
    // m_heldLocks has weak pointers: the entry of a released lock gives null here and a new lock
    // is taken. A live one is shared, because a second QLockFile on the same path would be blocked
    // by our own first.
    if (std::shared_ptr<QLockFile> held = m_heldLocks.value(folderPath).lock()) {
        lock = std::make_unique<KLocalFolderLock>(held, lockPath);
        return succeed();
    }
    if (!QDir().mkpath(folderPath))
        return fail(KOssBackend::tr("Cannot create the folder %1").arg(folder));
    removeAbandonedUnnamedLock(lockPath);
    std::shared_ptr<QLockFile> lockFile = newLockFile(lockPath);
    // Beyond this age QLockFile may take over the file of another holder; the refresh timer of
    // KLocalFolderLock keeps a living holder below it.
    lockFile->setStaleLockTime(kStaleLockMs);
    // A lock file of this process that no client of it holds was left by a
    // step that could not remove it: taken over at once.
    if (!lockFile->tryLock(0) && lockFile->error() == QLockFile::LockFailedError && namesThisProcess(*lockFile)
        && !isHeldInProcess(lockIdentity(lockPath)))
        lockFile->removeStaleLockFile();
    // Waits up to m_lockWaitMs unless the first attempt worked. After a removal of our own
    // leftover file, this call is the one that takes the lock.
    if (!lockFile->isLocked() && !lockFile->tryLock(m_lockWaitMs)) {
        // Any error but LockFailedError means that the file could not be created, for instance for
        // lack of rights. That is no conflict, so the caller is not told to try again.
        if (lockFile->error() != QLockFile::LockFailedError)
            return fail(KOssBackend::tr("Cannot create the lock file %1 in the folder %2").arg(lockFileName(), folder));
        // Comes before namesThisProcess, because a lock of another client in this process names
        // the process as well. Only the set tells a living holder from a leftover.
        if (isHeldInProcess(lockIdentity(lockPath)))
            return fail(
                KOssBackend::tr("Another step of this program is changing the folder %1. Try again in a moment.").arg(folder),
                KResult::Kind::Conflict);
        if (namesThisProcess(*lockFile))
            return fail(KOssBackend::tr("The lock file %1 that this program left in the folder %2 cannot be removed. "
                                        "Check that the folder is writable and try again.")
                            .arg(lockFileName(), folder));
        qint64 pid = 0;
        QString host;
        QString program;
        if (lockFile->getLockInfo(&pid, &host, &program))
            return fail(KOssBackend::tr("Another program is changing the folder %1 (%2, process %3 on %4). Try again in "
                                        "a moment.")
                            .arg(folder, QFileInfo(program).fileName())
                            .arg(pid)
                            .arg(host),
                        KResult::Kind::Conflict);
        return fail(KOssBackend::tr("The folder %1 is locked by its lock file %2, which names no holder (a program is "
                                    "creating it, or ended while it did). It is taken over once it has not changed for "
                                    "%3 seconds; try again then.")
                        .arg(folder, lockFileName())
                        .arg(KOssFolderLock::kUnnamedLockSeconds),
                    KResult::Kind::Conflict);
    }
    // Done once the lock is won, when the file exists and its canonical path can be found. The
    // deleter from newLockFile takes the entry out again.
    setHeldInProcess(lockIdentity(lockPath), true);
    // The map does not keep the lock alive; the KLocalFolderLock objects do, and the last of them
    // to go releases it.
    m_heldLocks.insert(folderPath, lockFile);
    lock = std::make_unique<KLocalFolderLock>(lockFile, lockPath);
    return succeed();
}

KResult KLocalFolderBackend::copyStream(const QString &fromPath, const QString &toPath, const QString &what,
                                        const KProgressCallback &progress)
{
    QFile source(fromPath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(KOssBackend::tr("Cannot read %1: %2").arg(fromPath, source.errorString()));
    // QSaveFile writes to a temporary file and takes the target's name at commit(), so an existing
    // file at toPath stays whole if the copy fails or is cancelled.
    QSaveFile target(toPath);
    if (!target.open(QIODevice::WriteOnly))
        return fail(KOssBackend::tr("Cannot write %1: %2").arg(toPath, target.errorString()));

    const qint64 total = source.size();
    qint64 done = 0;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(kChunkSize);
        // An empty piece alone is no proof of an error, so the file's error state decides.
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return fail(KOssBackend::tr("Reading %1 failed: %2").arg(fromPath, source.errorString()));
        }
        if (target.write(buffer) != buffer.size()) {
            target.cancelWriting();
            return fail(KOssBackend::tr("Writing %1 failed: %2").arg(toPath, target.errorString()));
        }
        done += buffer.size();
        if (progress && !progress(done, total)) {
            target.cancelWriting();
            return fail(KOssBackend::tr("The transfer of %1 was cancelled").arg(what), KResult::Kind::Cancelled);
        }
    }
    if (!target.commit())
        return fail(KOssBackend::tr("Cannot store %1: %2").arg(toPath, target.errorString()));
    return succeed();
}

KResult KLocalFolderBackend::download(const QString &key, const QString &filePath, const KProgressCallback &progress)
{
    QFile object;
    bool exists = false;
    const KResult opened = openObject(key, object, exists);
    if (!opened)
        return opened;
    // Opened only to get the path and a precise reason when the object is missing or unreadable;
    // copyStream opens the path again by itself.
    object.close();
    return copyStream(object.fileName(), filePath, key, progress);
}

KResult KLocalFolderBackend::rename(const QString &key, const QString &newKey)
{
    const QString from = pathOf(key);
    const QString to = pathOf(newKey);
    if (from.isEmpty() || to.isEmpty())
        return fail(KOssBackend::tr("The object name \"%1\" is not allowed").arg(from.isEmpty() ? key : newKey));
    if (!QFileInfo(from).isFile())
        return fail(KOssBackend::tr("The object %1 does not exist").arg(key), KResult::Kind::NotFound);
    // Comes after the test for existence, so renaming a missing object to its own name still
    // reports NotFound.
    if (from == to)
        return succeed();
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return fail(KOssBackend::tr("Cannot create the folder of %1").arg(newKey));
    // Takes no condition and no lock; a caller that must not lose an object under newKey has to
    // see to that beforehand.
    if (!KFileReplace::replace(from, to))
        return fail(KOssBackend::tr("Cannot rename %1 to %2").arg(key, newKey));
    return succeed();
}

KResult KLocalFolderBackend::copy(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                                  const KOssCondition &condition)
{
    QFile source;
    bool exists = false;
    const KResult opened = openObject(key, source, exists);
    if (!opened)
        return opened;
    // An empty sourceEtag accepts any version. The test and the copy use the same open file, so
    // the content stored is that of the version compared, even if the source's name gets a new
    // file meanwhile.
    if (!sourceEtag.isEmpty() && etagOf(source) != sourceEtag)
        return fail(KOssBackend::tr("The object %1 was changed by another program").arg(key), KResult::Kind::Conflict);
    return store(newKey, source, key, nullptr, condition, nullptr);
}

KResult KLocalFolderBackend::remove(const QString &key)
{
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(KOssBackend::tr("The object name \"%1\" is not allowed").arg(key));
    QFile file(path);
    // Removing an object that is not there succeeds, so a repeated removal does no harm.
    if (!file.exists())
        return succeed();
    if (!file.remove())
        return fail(KOssBackend::tr("Cannot delete %1: %2").arg(key, file.errorString()));
    return succeed();
}

namespace {

// The files in the folder of prefix and below, as paths relative to root:
// the visible ones, or (withHidden) the hidden ones and those in hidden folders.
QStringList keysBelow(const QDir &root, const QString &prefix, bool withHidden)
{
    // Starts the walk as deep as the prefix allows: "a/b" searches "a", "a/b/" searches "a/b", and
    // a prefix without '/' searches the whole root. The result can hold keys outside the prefix,
    // so callers filter again.
    const QString folder = prefix.contains(QLatin1Char('/')) ? prefix.section(QLatin1Char('/'), 0, -2) : QString();
    QStringList keys;
    QDirIterator entries(root.absoluteFilePath(folder), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString key = root.relativeFilePath(entries.next());
        const QStringList parts = key.split(QLatin1Char('/'));
        // One part with a leading dot is enough: "a/.tmp/x" counts as hidden although "x" does
        // not.
        const bool hidden = std::any_of(parts.cbegin(), parts.cend(), [](const QString &part) {
            return part.startsWith(QLatin1Char('.'));
        });
        if (hidden == withHidden)
            keys.append(key);
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// ".name.<12 hex>.part": what a write of name leaves while it runs.
QString pendingTarget(const QString &fileName)
{
    // The first group takes as much as it can, so dots in the name survive:
    // ".a.b.0123456789ab.part" gives "a.b". Names of another form give an empty string.
    static const QRegularExpression pending(QStringLiteral("^\\.(.+)\\.[0-9a-f]{12}\\.part$"));
    const QRegularExpressionMatch match = pending.match(fileName);
    return match.hasMatch() ? match.captured(1) : QString();
}

}

KResult KLocalFolderBackend::listTree(const QString &prefix, QVector<KOssListedObject> &objects)
{
    objects.clear();
    for (const QString &key : keysBelow(m_root, prefix, false)) {
        if (!key.startsWith(prefix) || !isSafeKey(key))
            continue;
        QFile file(m_root.absoluteFilePath(key));
        if (!file.open(QIODevice::ReadOnly))
            continue; // removed meanwhile
        KOssListedObject object;
        object.key = key;
        // Size and etag come from the opened file, in the form stat gives, so they can be compared
        // with its etags.
        object.etag = etagOf(file, &object.size);
        object.modified = QFileInfo(file).fileTime(QFileDevice::FileModificationTime).toUTC();
        objects.append(object);
    }
    return succeed();
}

KResult KLocalFolderBackend::listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads)
{
    uploads.clear();
    for (const QString &path : keysBelow(m_root, prefix, true)) {
        const QFileInfo file(m_root.absoluteFilePath(path));
        // Empty for other hidden files, such as the lock file, which the test below leaves out.
        const QString target = pendingTarget(file.fileName());
        const QString folder = path.section(QLatin1Char('/'), 0, -2);
        const QString key = folder.isEmpty() ? target : folder + QLatin1Char('/') + target;
        if (target.isEmpty() || !key.startsWith(prefix))
            continue;
        // The key is the object the write was meant for and the id is the hidden file itself:
        // "a/x.db" and "a/.x.db.0123456789ab.part". Writes still running are listed too; the time
        // helps the caller to tell them apart.
        uploads.append({key, path, file.fileTime(QFileDevice::FileModificationTime).toUTC()});
    }
    return succeed();
}

KResult KLocalFolderBackend::abortPendingUpload(const KOssPendingUpload &upload)
{
    const QString fileName = upload.id.section(QLatin1Char('/'), -1);
    // The id comes from the caller and leads to a deletion, so it must have the form of a pending
    // file and be a relative path without "..". Ordinary objects and lock files do not match that
    // form.
    if (pendingTarget(fileName).isEmpty() || upload.id.contains(QLatin1String(".."))
        || upload.id.startsWith(QLatin1Char('/')) || upload.id.contains(QLatin1Char('\\')))
        return fail(KOssBackend::tr("\"%1\" is not an unfinished upload").arg(upload.id));
    QFile file(m_root.absoluteFilePath(upload.id));
    // A file that is already gone, because its write ended or was aborted elsewhere, counts as
    // success.
    if (file.exists() && !file.remove())
        return fail(KOssBackend::tr("Cannot delete %1: %2").arg(upload.id, file.errorString()));
    return succeed();
}
