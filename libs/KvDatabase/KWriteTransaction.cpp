/*
 * Runs transactions and savepoints on an SQLite connection and turns their failures into messages
 * that name the file. Both classes keep an active flag that is set only when their opening
 * statement succeeds and cleared when they end. Their destructors call rollback(), which does
 * nothing once the flag is clear, so leaving a scope early undoes unfinished work. A savepoint
 * belongs inside a transaction and should end before it.
 */
#include "KWriteTransaction.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// SQLite's primary result codes for a locked database and a locked table.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;

QString fileNameOf(const QSqlDatabase &db)
{
    const QString name = QFileInfo(db.databaseName()).fileName();
    return name.isEmpty() ? db.databaseName() : name;
}

int busyTimeoutOf(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return query.exec(QStringLiteral("pragma busy_timeout")) && query.next() ? query.value(0).toInt() : 0;
}

void setBusyTimeout(const QSqlDatabase &db, int milliseconds)
{
    QSqlQuery query(db);
    query.exec(QStringLiteral("pragma busy_timeout = %1").arg(milliseconds));
}

// What a savepoint that has ended answers: the failure of its start, or a
// failure with nothing to tell.
KResult endedSavepoint(const KResult &started)
{
    return started ? KResult::failure(QString()) : started;
}

}

KWriteTransaction::KWriteTransaction(const QSqlDatabase &db)
    : m_db(db)
{
}

KWriteTransaction::~KWriteTransaction()
{
    rollback();
}

// The low byte of an extended code is its primary code: 517 & 0xff is 5, which counts as busy. An
// error without a numeric code gives 0 and is no lock error.
bool KWriteTransaction::isLockError(const QSqlError &error)
{
    // The driver reports the primary or the extended result code.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    return code == kSqliteBusy || code == kSqliteLocked;
}

QString KWriteTransaction::lockedMessage(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    return tr("%1 is locked by another program").arg(name.isEmpty() ? path : name);
}

KResult KWriteTransaction::openForBegin() const
{
    return m_db.isOpen() ? KResult::success() : KResult::failure(tr("%1 is not open").arg(fileNameOf(m_db)));
}

KResult KWriteTransaction::begin(int lockWaitMs)
{
    // A repeated call succeeds and keeps the running transaction; it does not nest.
    if (m_active)
        return KResult::success();
    const KResult open = openForBegin();
    if (!open)
        return open;
    // The connection's own timeout applies to every statement; only taking
    // the lock waits the shorter time.
    const int usualTimeout = busyTimeoutOf(m_db);
    setBusyTimeout(m_db, lockWaitMs);
    QSqlQuery begin(m_db);
    m_active = begin.exec(QStringLiteral("begin immediate"));
    // Copied before finish(), which can clear the query's error.
    const QSqlError failure = begin.lastError();
    begin.finish();
    // Restored before either return, so a failed begin leaves the connection's timeout as it was.
    setBusyTimeout(m_db, usualTimeout);
    if (m_active)
        return KResult::success();
    return KResult::failure(isLockError(failure) ? lockedMessage(m_db.databaseName())
                                                 : tr("Cannot write to %1: %2").arg(fileNameOf(m_db), failure.text()));
}

KResult KWriteTransaction::beginDeferred()
{
    if (m_active)
        return KResult::success();
    const KResult open = openForBegin();
    if (!open)
        return open;
    QSqlQuery begin(m_db);
    m_active = begin.exec(QStringLiteral("begin"));
    if (!m_active)
        return KResult::failure(
            tr("Cannot begin a transaction on %1: %2").arg(fileNameOf(m_db), begin.lastError().text()));
    return KResult::success();
}

KResult KWriteTransaction::commit()
{
    // Nothing was begun: a failure, with nothing to tell.
    if (!m_active)
        return KResult::failure(QString());
    if (!m_db.commit()) {
        // Read before rollback(), whose own outcome could replace the connection's last error.
        const QSqlError failure = m_db.lastError();
        // SQLite can keep a transaction open after a failed COMMIT, for example when the file is
        // busy, so it is ended here.
        rollback();
        return KResult::failure(isLockError(failure) ? lockedMessage(m_db.databaseName())
                                                     : tr("Cannot save the changes to %1: %2")
                                                           .arg(fileNameOf(m_db), failure.text()));
    }
    m_active = false;
    return KResult::success();
}

void KWriteTransaction::rollback()
{
    if (!m_active)
        return;
    m_db.rollback();
    // Cleared whatever the driver answered, so the destructor does not try again.
    m_active = false;
}

KSavepoint::KSavepoint(const QSqlDatabase &db, const QString &name)
    : m_db(db)
    , m_name(name)
{
    // The name goes into the statements unquoted, so it must be a plain SQL identifier. The result
    // is kept because release() and rollback() return it when the start failed.
    m_started = run(QStringLiteral("savepoint %1").arg(m_name));
    m_active = m_started.ok;
}

KSavepoint::~KSavepoint()
{
    rollback();
}

KResult KSavepoint::run(const QString &statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return KResult::success();
    return KResult::failure(tr("%1 failed on %2: %3").arg(statement, fileNameOf(m_db), query.lastError().text()));
}

KResult KSavepoint::release()
{
    if (!m_active)
        return endedSavepoint(m_started);
    // Cleared before the statement runs: from here a further release(), rollback() or the
    // destructor executes nothing.
    m_active = false;
    return run(QStringLiteral("release %1").arg(m_name));
}

KResult KSavepoint::rollback()
{
    if (!m_active)
        return endedSavepoint(m_started);
    m_active = false;
    const KResult undone = run(QStringLiteral("rollback to %1").arg(m_name));
    // ROLLBACK TO undoes the work but leaves the savepoint on SQLite's stack, so RELEASE must
    // follow. It runs even when the first statement failed.
    const KResult released = run(QStringLiteral("release %1").arg(m_name));
    // The first failure is the one to tell.
    return undone ? released : undone;
}
