/*
 * Guards a scheme with a lock file beside it, whose text names the user, host, process and program
 * holding it. Taking the lock means creating that file. If it already exists, its text and age
 * decide whether the holder is gone; a left-over is removed and creation tried again, otherwise
 * the caller gets a conflict naming the holder. The exact bytes written are kept, and later
 * refreshes and the release compare the file with them before touching it. A long-lived holder has
 * to refresh the file, because other hosts can judge it only by its age.
 */
#include "KSchemeLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

QString currentUser()
{
    for (const char *variable : {"USERNAME", "USER", "LOGNAME"}) {
        const QString user = qEnvironmentVariable(variable);
        if (!user.isEmpty())
            return user;
    }
#if !defined(Q_OS_WIN)
    // Services and containers often run without these variables.
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    return QString();
}

QString currentProgram()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Whether process pid of this host still runs program.
bool isRunning(qint64 pid, const QString &program)
{
    // For kill, zero and negative numbers address process groups, so they must not get that far.
    if (pid <= 0)
        return false;
#if defined(Q_OS_WIN)
    Q_UNUSED(program)
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    // Access denied still proves that the process exists.
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    // A process handle is signalled once the process has ended, so a wait of zero that times out
    // means it still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    // Signal 0 delivers nothing and only tests for existence; EPERM means the process exists under
    // another user.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
#if defined(Q_OS_LINUX)
    // Process numbers are given out again: one that now runs another program
    // is not the holder.
    QString running = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // Linux adds this suffix when the executable was replaced or deleted while running. Left in,
    // the names would differ and a live holder would count as gone.
    running.remove(QStringLiteral(" (deleted)"));
    // The link can be unreadable, as for another user's process; then the process number alone
    // decides.
    if (!running.isEmpty() && !program.isEmpty())
        return QFileInfo(running).fileName() == program;
#else
    Q_UNUSED(program)
#endif
    return true;
#endif
}

bool readFile(const QString &path, QByteArray *content, QDateTime *touched)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    *touched = file.fileTime(QFileDevice::FileModificationTime).toUTC();
    return true;
}

}

QString KSchemeLock::Holder::describe() const
{
    // An empty host means that readHolder accepted nothing from the file, as when it has been
    // created but not yet filled.
    if (host.isEmpty())
        return KSchemeLock::tr("a program that is just taking the lock");
    const QString who = user.isEmpty() ? KSchemeLock::tr("someone") : user;
    const QString time = since.isValid() ? since.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                         : KSchemeLock::tr("an unknown time");
    return KSchemeLock::tr("%1 on %2 (%3, process %4) since %5").arg(who, host, program).arg(pid).arg(time);
}

KSchemeLock::KSchemeLock(const QString &schemePath)
    : m_lockPath(lockPath(schemePath))
{
}

KSchemeLock::~KSchemeLock()
{
    release();
}

QString KSchemeLock::lockPath(const QString &schemePath)
{
    const QFileInfo scheme(schemePath);
    // "/data/shop.db" gives "/data/.shop.db.lock".
    return scheme.dir().filePath(QLatin1Char('.') + scheme.fileName() + QStringLiteral(".lock"));
}

// Parses "key=value" lines, splitting at the first equals sign, so a value may contain more of
// them. Unknown keys are skipped, and holder stays unchanged when the result is false.
bool KSchemeLock::readHolder(const QByteArray &content, Holder *holder)
{
    Holder read;
    for (const QByteArray &line : content.split('\n')) {
        const int equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "user")
            read.user = value;
        else if (key == "host")
            read.host = value;
        else if (key == "program")
            read.program = value;
        else if (key == "pid")
            read.pid = value.toLongLong();
        else if (key == "since")
            read.since = QDateTime::fromString(value, Qt::ISODate).toUTC();
    }
    // The host and the process are what a takeover needs.
    if (read.host.isEmpty() || read.pid <= 0)
        return false;
    *holder = read;
    return true;
}

KSchemeLock::Claim KSchemeLock::tryCreate(QString *reason)
{
    Holder own;
    own.user = currentUser();
    own.host = QSysInfo::machineHostName();
    own.program = currentProgram();
    own.pid = QCoreApplication::applicationPid();
    own.since = QDateTime::currentDateTimeUtc();
    const QByteArray content = QStringLiteral("user=%1\nhost=%2\npid=%3\nprogram=%4\nsince=%5\n")
                                   .arg(own.user, own.host)
                                   .arg(own.pid)
                                   .arg(own.program, own.since.toString(Qt::ISODate))
                                   .toUtf8();
    QFile file(m_lockPath);
    // NewOnly makes the open fail when the file exists, so of several programs trying at once only
    // one creates it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(m_lockPath))
            return Claim::Exists;
        *reason = file.errorString();
        return Claim::Failed;
    }
    // A half-written file, from a full disk for instance, is removed again; it would otherwise
    // block everyone until it went stale.
    if (file.write(content) != content.size() || !file.flush()) {
        *reason = file.errorString();
        file.close();
        file.remove();
        return Claim::Failed;
    }
    file.close();
    m_content = content;
    m_holder = own;
    return Claim::Taken;
}

bool KSchemeLock::isLeftBehind(const QByteArray &content, const QDateTime &touched) const
{
    // With m_staleSeconds at 600, a file touched 601 seconds ago counts as untouched; one dated in
    // the future does not.
    const bool untouched = touched.isValid() && touched.secsTo(QDateTime::currentDateTimeUtc()) > m_staleSeconds;
    Holder holder;
    // A file that names no holder is being written, or was cut short by the end of its program.
    if (!readHolder(content, &holder))
        return untouched;
    // A process number means nothing on another host, so only the age can tell there.
    if (holder.host != QSysInfo::machineHostName())
        return untouched;
    // Another lock of this very program is no left-over.
    if (holder.pid == QCoreApplication::applicationPid())
        return false;
    // On this host the process decides, however old the file is.
    return !isRunning(holder.pid, holder.program);
}

bool KSchemeLock::removeIfLeftBehind(const QByteArray &seen)
{
    // Two programs taking over at once: the second must not remove the first's new lock.
    QLockFile removal(m_lockPath + QStringLiteral(".rmlock"));
    // Does not wait: if another program is already removing the file, acquire reports a conflict
    // instead.
    if (!removal.tryLock(0))
        return false;
    QByteArray content;
    QDateTime touched;
    if (!readFile(m_lockPath, &content, &touched))
        return true; // gone meanwhile: try again
    // Checked again under the removal lock, since the file may have been replaced or refreshed
    // after acquire read it.
    if (content != seen || !isLeftBehind(content, touched))
        return false;
    return QFile::remove(m_lockPath);
}

KResult KSchemeLock::acquire()
{
    if (m_held)
        return KResult::success();
    const QString step = tr("Locking the scheme");
    const QString lockName = QDir::toNativeSeparators(m_lockPath);
    // Each continue leads back to tryCreate, as the file vanished or was cleared away; the limit
    // keeps competing programs from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString reason;
        switch (tryCreate(&reason)) {
        case Claim::Taken:
            m_held = true;
            return KResult::success();
        case Claim::Failed:
            return KResult::failure(step, lockName, reason);
        case Claim::Exists:
            break;
        }
        QByteArray content;
        QDateTime touched;
        if (!readFile(m_lockPath, &content, &touched))
            continue;
        if (isLeftBehind(content, touched) && removeIfLeftBehind(content))
            continue;
        // Reset first, because readHolder leaves its target alone when the text names no holder.
        m_holder = Holder();
        readHolder(content, &m_holder);
        return KResult::failure(step, lockName, tr("it is held by %1").arg(m_holder.describe()),
                                KResult::Kind::Conflict);
    }
    m_holder = Holder();
    return KResult::failure(step, lockName, tr("other programs are taking it at the same time"),
                            KResult::Kind::Conflict);
}

bool KSchemeLock::refresh()
{
    if (!m_held)
        return false;
    QFile file(m_lockPath);
    // Other content, or no file, means the lock was lost. Clearing m_held keeps release away from
    // the new holder's file, and m_holder then names that holder if it can be read.
    if (!file.open(QIODevice::ReadWrite) || file.readAll() != m_content) {
        m_held = false;
        QByteArray content;
        QDateTime touched;
        m_holder = Holder();
        if (readFile(m_lockPath, &content, &touched))
            readHolder(content, &m_holder);
        return false;
    }
    // This time is the age that isLeftBehind measures on other hosts.
    file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return true;
}

void KSchemeLock::release()
{
    if (!m_held)
        return;
    m_held = false;
    QByteArray content;
    QDateTime touched;
    // Only a file still holding our own bytes is removed; after a takeover it belongs to someone
    // else.
    if (readFile(m_lockPath, &content, &touched) && content == m_content)
        QFile::remove(m_lockPath);
}
