#include "KAccessCache.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString copySuffix = QStringLiteral(".sqlite");
const QString partSuffix = QStringLiteral(".part");
const QString lockSuffix = QStringLiteral(".lock");
const QString kCopyTool = QStringLiteral("kv_access_copy");
constexpr int kKeptOutputBytes = 4096;
constexpr int kLoggedWarningLines = 5;

KAccessCache::Limits currentLimits;

// Owner only: the folder and the copies hold the master's data.
constexpr QFileDevice::Permissions kCopyPermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolderPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

struct SourceStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const SourceStamp &other) const { return size == other.size && modified == other.modified; }
};

SourceStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// Copies of one Access file share this prefix, whatever its state.
QString keyOf(const QString &accessPath)
{
    const QFileInfo info(accessPath);
    const QString identity = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString copyFileName(const QString &key, const SourceStamp &stamp)
{
    return QStringLiteral("%1-%2-%3").arg(key).arg(stamp.size).arg(stamp.modified) + copySuffix;
}

QString copyToolPath()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(kCopyTool);
    return QFileInfo(beside).isExecutable() ? beside : QStringLiteral(KV_ACCESS_COPY_TOOL);
}

// The copy tool as a child process, started with posix_spawn: unlike a fork,
// it does not copy the program's page tables, which costs the first open
// several milliseconds. The tool takes on its memory limit itself, and makes
// its files readable by the owner only.
class CopyTool
{
public:
    ~CopyTool()
    {
        for (int &fd : m_fds)
            closeFd(fd);
        kill();
    }

    bool start(const QString &program, const QStringList &arguments, QString *error)
    {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        if (::pipe2(err, O_CLOEXEC) != 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            ::close(out[0]);
            ::close(out[1]);
            return false;
        }
        m_fds[0] = out[0];
        m_fds[1] = err[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<QByteArray> texts{QFile::encodeName(program)};
        for (const QString &argument : arguments)
            texts.push_back(QFile::encodeName(argument));
        std::vector<char *> argv;
        for (QByteArray &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        if (spawned != 0) {
            m_pid = -1;
            *error = QString::fromLocal8Bit(std::strerror(spawned));
            return false;
        }
        return true;
    }

    // Waits up to timeoutMs for output or the end; true once the tool has ended.
    bool waitForOutputOrEnd(int timeoutMs)
    {
        pollfd polled[2];
        nfds_t count = 0;
        for (const int fd : m_fds) {
            if (fd >= 0)
                polled[count++] = {fd, POLLIN, 0};
        }
        if (count > 0) {
            ::poll(polled, count, timeoutMs);
            readInto(0, &m_output);
            readInto(1, &m_errors);
        }
        const bool outputOpen = m_fds[0] >= 0 || m_fds[1] >= 0;
        // Once its output is closed the tool is ending; wait for that without sleeping long.
        for (int waited = 0; !m_reaped; ++waited) {
            const pid_t ended = ::waitpid(m_pid, &m_status, WNOHANG);
            if (ended == m_pid || (ended < 0 && errno != EINTR))
                m_reaped = true;
            else if (outputOpen || waited >= timeoutMs)
                break;
            else
                ::usleep(1000);
        }
        if (m_reaped) {
            readInto(0, &m_output);
            readInto(1, &m_errors);
        }
        return m_reaped;
    }

    void kill()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &m_status, 0);
            m_reaped = true;
        }
    }

    QByteArray takeOutput() { return std::exchange(m_output, QByteArray()); }
    QByteArray takeErrors() { return std::exchange(m_errors, QByteArray()); }
    bool exitedNormally() const { return m_reaped && WIFEXITED(m_status); }
    int exitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

private:
    static void closeFd(int &fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void readInto(int which, QByteArray *buffer)
    {
        int &fd = m_fds[which];
        if (fd < 0)
            return;
        char chunk[4096];
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0)
                return;
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n > 0) {
                buffer->append(chunk, int(n));
            } else if (n == 0 || errno != EINTR) {
                closeFd(fd);
                return;
            }
        }
    }

    pid_t m_pid = -1;
    int m_fds[2] = {-1, -1};
    int m_status = 0;
    bool m_reaped = false;
    QByteArray m_output;
    QByteArray m_errors;
};

// Runs the copy tool on accessPath, writing partPath. A tool that crashes,
// exceeds its memory or stops making progress is a failure with a reason.
bool buildCopy(const QString &accessPath, const QString &partPath, QString *error)
{
    const KAccessCache::Limits limits = KAccessCache::limits();
    CopyTool tool;
    QString reason;
    if (!tool.start(copyToolPath(), {accessPath, partPath, QString::number(limits.memoryBytes)}, &reason)) {
        *error = QCoreApplication::translate("KAccessCache", "cannot start the reader %1: %2").arg(copyToolPath(), reason);
        return false;
    }
    QByteArray report;
    QByteArray firstWarnings;
    QElapsedTimer sinceProgress;
    QElapsedTimer running;
    sinceProgress.start();
    running.start();
    bool stalled = false;
    bool tooLong = false;
    for (;;) {
        const bool finished = tool.waitForOutputOrEnd(100);
        const QByteArray progress = tool.takeOutput();
        if (!progress.isEmpty()) {
            sinceProgress.restart();
            report += progress.right(kKeptOutputBytes);
            report = report.right(kKeptOutputBytes);
        }
        // libmdb can write gigabytes of warnings about a damaged file: only the
        // first are kept, for the log.
        const QByteArray warnings = tool.takeErrors();
        if (firstWarnings.size() < kKeptOutputBytes)
            firstWarnings += warnings.left(kKeptOutputBytes - firstWarnings.size());
        if (finished)
            break;
        stalled = sinceProgress.elapsed() > limits.stallSeconds * 1000;
        tooLong = running.elapsed() > limits.totalSeconds * 1000;
        if (stalled || tooLong) {
            tool.kill();
            break;
        }
    }
    const bool failed = stalled || tooLong || !tool.exitedNormally() || tool.exitCode() != 0;
    if (failed && !firstWarnings.trimmed().isEmpty()) {
        const QList<QByteArray> lines = firstWarnings.trimmed().split('\n');
        qWarning().noquote() << "kv_access_copy on" << accessPath << "began with:\n"
                             << QString::fromLocal8Bit(lines.mid(0, kLoggedWarningLines).join('\n'));
    }
    const int errorAt = report.lastIndexOf("error: ");
    const QString toolReason = errorAt < 0 ? QString() : QString::fromUtf8(report.mid(errorAt + 7)).trimmed();
    if (stalled) {
        *error = QCoreApplication::translate("KAccessCache", "the reader made no progress for %1 s; the file seems to be damaged")
                     .arg(limits.stallSeconds);
        return false;
    }
    if (tooLong) {
        *error = QCoreApplication::translate("KAccessCache", "the reader took longer than %1 min").arg(limits.totalSeconds / 60);
        return false;
    }
    if (!tool.exitedNormally()) {
        *error = QCoreApplication::translate("KAccessCache",
                                             "the reader broke off (it ran out of its %1 MB of memory or crashed); "
                                             "the file seems to be damaged")
                     .arg(limits.memoryBytes / (1024 * 1024));
        return false;
    }
    if (tool.exitCode() != 0) {
        *error = toolReason.isEmpty() ? QCoreApplication::translate("KAccessCache", "the reader failed (exit code %1)").arg(tool.exitCode())
                                      : toolReason;
        return false;
    }
    return true;
}

// A new copy reaches the disk beside the program's work, not before it is
// used: the reader writes it without syncing, and a crash of the system could
// leave it incomplete under its name. Once synced, the copy takes the Access
// file's time of change as its own, the mark that it is whole on disk. Until
// then the process that wrote it holds a shared lock on it: another process
// that finds the copy unmarked and locked uses it as it is (the writer is
// alive and marks it soon); unmarked and unlocked, it was left by a program
// that ended before the mark, and is written anew.
class CopiesReachingDisk
{
public:
    ~CopiesReachingDisk()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_ends.notify_all();
        for (std::thread &sync : m_syncs)
            sync.join();
    }

    void sync(const QString &copyPath, qint64 modifiedMs)
    {
        const int fd = ::open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0)
            ::flock(fd, LOCK_SH);
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written.insert(copyPath);
        if (fd < 0)
            return;
        m_syncs.emplace_back([this, fd, modifiedMs] {
            // A moment later, so that the sync does not slow the first writes of
            // the work that opened the file; at once when the program ends.
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ends.wait_for(lock, kSyncDelay, [this] { return m_ending; });
            }
            if (::fsync(fd) == 0) {
                timespec times[2];
                times[0].tv_sec = 0;
                times[0].tv_nsec = UTIME_OMIT;
                times[1].tv_sec = modifiedMs / 1000;
                times[1].tv_nsec = (modifiedMs % 1000) * 1000000;
                ::futimens(fd, times);
            }
            ::close(fd);
        });
    }

    bool writtenHere(const QString &copyPath)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_written.count(copyPath) > 0;
    }

    // Takes a copy that another living process wrote and is bringing to disk.
    void trust(const QString &copyPath)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_written.insert(copyPath);
    }

private:
    static constexpr std::chrono::seconds kSyncDelay{1};
    std::mutex m_mutex;
    std::condition_variable m_ends;
    bool m_ending = false;
    std::set<QString> m_written;
    std::vector<std::thread> m_syncs;
};

CopiesReachingDisk &copiesReachingDisk()
{
    static CopiesReachingDisk copies;
    return copies;
}

bool isWholeOnDisk(const QString &copyPath, const SourceStamp &stamp)
{
    return QFileInfo(copyPath).lastModified().toMSecsSinceEpoch() == stamp.modified
           || copiesReachingDisk().writtenHere(copyPath);
}

// True while another process holds the copy's shared lock, bringing it to disk.
bool isBeingSynced(const QString &copyPath)
{
    const int fd = ::open(QFile::encodeName(copyPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// An exclusive lock per Access file, held while its copy is looked for and
// built, so that two programs opening one file at once build one copy: the
// second waits and uses the first one's.
class BuildLock
{
public:
    ~BuildLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool acquire(const QString &path, int timeoutMs, QString *error)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            *error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        QElapsedTimer waiting;
        waiting.start();
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                *error = QString::fromLocal8Bit(std::strerror(errno));
                return false;
            }
            if (waiting.elapsed() > timeoutMs) {
                *error = QCoreApplication::translate("KAccessCache", "another program has been reading it for over %1 s")
                             .arg(timeoutMs / 1000);
                return false;
            }
            ::usleep(20000);
        }
        return true;
    }

private:
    int m_fd = -1;
};

void removeOtherCopies(const QDir &folder, const QString &key, const QString &keep)
{
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &entry : folder.entryInfoList({key + QLatin1Char('*')}, QDir::Files)) {
        const bool staleCopy = entry.fileName().endsWith(copySuffix) && entry.fileName() != keep
                               && !isBeingSynced(entry.absoluteFilePath());
        // A part file may belong to a build that is still running elsewhere.
        const bool abandonedPart = entry.fileName().endsWith(partSuffix) && entry.lastModified() < dayAgo;
        if (staleCopy || abandonedPart)
            QFile::remove(entry.absoluteFilePath());
    }
}

}

namespace KAccessCache {

Limits limits()
{
    return currentLimits;
}

void setLimits(const Limits &limits)
{
    currentLimits = limits;
}

QString cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QString folder = QDir(base.isEmpty() ? QDir::tempPath() : base).filePath(QStringLiteral("access-copies"));
    if (!QDir().mkpath(folder)) {
        folder = QDir::temp().filePath(QStringLiteral("KvDatabase-access-copies"));
        QDir().mkpath(folder);
    }
    // Folders made by earlier versions were readable by everyone.
    QFile::setPermissions(folder, kFolderPermissions);
    return folder;
}

namespace {

// The copy's path; empty on failure, with the reason in *error.
QString findOrBuildCopy(const QString &accessPath, QString *error)
{
    error->clear();
    const QDir folder(cacheFolder());
    const QString key = keyOf(accessPath);
    // A file that changes while it is read is read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SourceStamp stamp = stampOf(accessPath);
        if (stamp.size < 0) {
            *error = QCoreApplication::translate("KAccessCache", "The database %1 does not exist").arg(accessPath);
            return QString();
        }
        const QString copyName = copyFileName(key, stamp);
        const QString copyPath = folder.filePath(copyName);
        if (QFileInfo::exists(copyPath) && isWholeOnDisk(copyPath, stamp)) {
            QFile::setPermissions(copyPath, kCopyPermissions);
            return copyPath;
        }
        BuildLock lock;
        QString lockError;
        // Kept apart from the copies, which are all the folder lists.
        const QString locks = folder.filePath(QStringLiteral("locks"));
        QDir().mkpath(locks);
        if (!lock.acquire(QDir(locks).filePath(key + lockSuffix), (limits().totalSeconds + limits().stallSeconds) * 1000,
                          &lockError)) {
            *error = QCoreApplication::translate("KAccessCache", "Cannot read %1: %2").arg(accessPath, lockError);
            return QString();
        }
        // Another program may have built the copy while this one waited.
        if (QFileInfo::exists(copyPath)) {
            if (isWholeOnDisk(copyPath, stamp)) {
                QFile::setPermissions(copyPath, kCopyPermissions);
                return copyPath;
            }
            if (isBeingSynced(copyPath)) {
                copiesReachingDisk().trust(copyPath);
                return copyPath;
            }
            QFile::remove(copyPath);
        }

        const QString partPath = copyPath + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + partSuffix;
        if (!buildCopy(accessPath, partPath, error)) {
            QFile::remove(partPath);
            return QString();
        }
        QFile::setPermissions(partPath, kCopyPermissions);
        if (!(stampOf(accessPath) == stamp)) {
            QFile::remove(partPath);
            continue;
        }
        // Another process may have finished the same copy first; either copy serves.
        if (!QFile::rename(partPath, copyPath)) {
            QFile::remove(partPath);
            if (!QFileInfo::exists(copyPath)) {
                *error = QCoreApplication::translate("KAccessCache", "Cannot store the copy of %1 in %2").arg(accessPath, folder.absolutePath());
                return QString();
            }
        }
        copiesReachingDisk().sync(copyPath, stamp.modified);
        removeOtherCopies(folder, key, copyName);
        return copyPath;
    }
    *error = QCoreApplication::translate("KAccessCache", "The database %1 kept changing while it was read").arg(accessPath);
    return QString();
}

}

KResult sqliteCopyOf(const QString &accessPath, QString &copyPath)
{
    QString reason;
    copyPath = findOrBuildCopy(accessPath, &reason);
    if (copyPath.isEmpty())
        return KResult::failure(reason, QFileInfo::exists(accessPath) ? KResult::Kind::Other : KResult::Kind::NotFound);
    return KResult::success();
}

}
