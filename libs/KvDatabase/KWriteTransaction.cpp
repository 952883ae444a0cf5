#include "KWriteTransaction.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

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

}

KWriteTransaction::KWriteTransaction(const QSqlDatabase &db)
    : m_db(db)
{
}

KWriteTransaction::~KWriteTransaction()
{
    rollback();
}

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

bool KWriteTransaction::readyToBegin()
{
    m_error.clear();
    if (m_active)
        return false;
    if (!m_db.isOpen()) {
        m_error = tr("%1 is not open").arg(fileNameOf(m_db));
        return false;
    }
    return true;
}

bool KWriteTransaction::begin(int lockWaitMs)
{
    if (!readyToBegin())
        return m_active;
    // The connection's own timeout applies to every statement; only taking
    // the lock waits the shorter time.
    const int usualTimeout = busyTimeoutOf(m_db);
    setBusyTimeout(m_db, lockWaitMs);
    QSqlQuery begin(m_db);
    m_active = begin.exec(QStringLiteral("begin immediate"));
    const QSqlError failure = begin.lastError();
    begin.finish();
    setBusyTimeout(m_db, usualTimeout);
    if (m_active)
        return true;
    m_error = isLockError(failure) ? lockedMessage(m_db.databaseName())
                                   : tr("Cannot write to %1: %2").arg(fileNameOf(m_db), failure.text());
    return false;
}

bool KWriteTransaction::beginDeferred()
{
    if (!readyToBegin())
        return m_active;
    QSqlQuery begin(m_db);
    m_active = begin.exec(QStringLiteral("begin"));
    if (!m_active)
        m_error = tr("Cannot begin a transaction on %1: %2").arg(fileNameOf(m_db), begin.lastError().text());
    return m_active;
}

bool KWriteTransaction::commit()
{
    if (!m_active)
        return false;
    if (!m_db.commit()) {
        const QSqlError failure = m_db.lastError();
        m_error = isLockError(failure) ? lockedMessage(m_db.databaseName())
                                       : tr("Cannot save the changes to %1: %2")
                                             .arg(fileNameOf(m_db), failure.text());
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void KWriteTransaction::rollback()
{
    if (!m_active)
        return;
    m_db.rollback();
    m_active = false;
}

KSavepoint::KSavepoint(const QSqlDatabase &db, const QString &name)
    : m_db(db)
    , m_name(name)
{
    m_active = run(QStringLiteral("savepoint %1").arg(m_name));
}

KSavepoint::~KSavepoint()
{
    rollback();
}

bool KSavepoint::run(const QString &statement)
{
    QSqlQuery query(m_db);
    if (query.exec(statement))
        return true;
    // The first failure is the one to tell.
    if (m_error.isEmpty())
        m_error = tr("%1 failed on %2: %3").arg(statement, fileNameOf(m_db), query.lastError().text());
    return false;
}

bool KSavepoint::release()
{
    if (!m_active)
        return false;
    m_active = false;
    return run(QStringLiteral("release %1").arg(m_name));
}

bool KSavepoint::rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    const bool undone = run(QStringLiteral("rollback to %1").arg(m_name));
    return run(QStringLiteral("release %1").arg(m_name)) && undone;
}
