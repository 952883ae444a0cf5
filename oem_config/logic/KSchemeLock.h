#pragma once

#include "KResult.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>

// The lock of one scheme: a file beside it, "<config>/.<scheme file>.lock",
// that the one program editing the scheme holds; every other program opens
// the scheme read-only and names the holder. The file names the holder's
// user, host, process and program and the time it was taken; its holder
// touches it every kRefreshSeconds. A lock is left behind when its program
// ended without letting go of it, and is then taken over: on the same host
// once its process is gone, from another host (whose processes cannot be
// seen) once it has not been touched for staleSeconds().
class KSchemeLock
{
    Q_DECLARE_TR_FUNCTIONS(KSchemeLock)

public:
    struct Holder
    {
        QString user;
        QString host;
        QString program;
        qint64 pid = 0;
        // In UTC; invalid when the file names none.
        QDateTime since;

        // "alice on pc-7 (KvOemConfig, process 4711) since 2026-12-18 09:30".
        QString describe() const;
    };

    static constexpr int kRefreshSeconds = 60;
    static constexpr int kStaleSeconds = 300;

    explicit KSchemeLock(const QString &schemePath);
    // Lets go of the lock when it is held.
    ~KSchemeLock();
    KSchemeLock(const KSchemeLock &) = delete;
    KSchemeLock &operator=(const KSchemeLock &) = delete;

    // "<folder>/.<file>.lock" beside schemePath; it ends in ".lock", so no
    // listing of "*.db3" files shows it.
    static QString lockPath(const QString &schemePath);

    // Takes the lock, taking over one left behind. A failure of kind Conflict
    // when another program (or another lock of this one) holds it: holder()
    // names it. Another kind when the lock file cannot be written.
    KResult acquire();
    bool isHeld() const { return m_held; }
    // The holder that the last acquire() found, or this program once it holds the lock.
    Holder holder() const { return m_holder; }
    // Touches the lock file so that it does not look left behind. False,
    // and no longer held, when the file is gone or names another holder.
    bool refresh();
    // Removes the lock file, if it is still this lock's.
    void release();

    // How long a lock of another host may go untouched before it counts as
    // left behind (kStaleSeconds unless set).
    void setStaleSeconds(int seconds) { m_staleSeconds = seconds; }
    int staleSeconds() const { return m_staleSeconds; }

    // The holder a lock file names; false when it names none (being written, or damaged).
    static bool readHolder(const QByteArray &content, Holder *holder);

private:
    enum class Claim { Taken, Exists, Failed };
    Claim tryCreate(QString *reason);
    bool isLeftBehind(const QByteArray &content, const QDateTime &touched) const;
    bool removeIfLeftBehind(const QByteArray &seen);

    QString m_lockPath;
    QByteArray m_content;
    Holder m_holder;
    bool m_held = false;
    int m_staleSeconds = kStaleSeconds;
};
