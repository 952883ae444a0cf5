#pragma once

#include "KResult.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>

class QSqlError;

// A write transaction on an SQLite connection that takes the write lock
// before its first statement (BEGIN IMMEDIATE), so that a file another
// program holds locked is refused at once instead of after work half done,
// and that rolls back unless it is committed.
class KWriteTransaction
{
    Q_DECLARE_TR_FUNCTIONS(KWriteTransaction)

public:
    // How long begin() waits for a lock that another connection holds only
    // for a moment (a single write of another program).
    static constexpr int kLockWaitMs = 1000;

    explicit KWriteTransaction(const QSqlDatabase &db);
    ~KWriteTransaction();
    KWriteTransaction(const KWriteTransaction &) = delete;
    KWriteTransaction &operator=(const KWriteTransaction &) = delete;

    // Fails when the transaction could not be begun; a lock held by another
    // program says so and names the file.
    KResult begin(int lockWaitMs = kLockWaitMs);
    // Begins without taking the write lock (BEGIN); the first write takes
    // it. For reads that must see one state of the file, and for a
    // connection with another file attached, whose write lock BEGIN
    // IMMEDIATE would take too (and then commit through a super-journal).
    KResult beginDeferred();
    // A failed commit rolls back.
    KResult commit();
    void rollback();
    bool isActive() const { return m_active; }

    // True for SQLite's "database is locked" and "database table is locked".
    static bool isLockError(const QSqlError &error);
    // "<file name> is locked by another program", the text every lock failure shows.
    static QString lockedMessage(const QString &path);

private:
    // Fails when the connection is not open.
    KResult openForBegin() const;
    QSqlDatabase m_db;
    bool m_active = false;
};

// A savepoint inside a transaction: undone in its destructor unless it was
// released, so that a failed part of a bulk write goes alone. Each of its
// statements is checked; a failure says which one failed and why.
class KSavepoint
{
    Q_DECLARE_TR_FUNCTIONS(KSavepoint)

public:
    KSavepoint(const QSqlDatabase &db, const QString &name);
    ~KSavepoint();
    KSavepoint(const KSavepoint &) = delete;
    KSavepoint &operator=(const KSavepoint &) = delete;

    // A failure when SAVEPOINT itself failed.
    KResult started() const { return m_started; }
    // Keeps the work since the savepoint (RELEASE).
    KResult release();
    // Undoes the work since the savepoint and ends it (ROLLBACK TO, RELEASE).
    KResult rollback();

private:
    KResult run(const QString &statement);

    QSqlDatabase m_db;
    QString m_name;
    bool m_active = false;
    KResult m_started;
};
