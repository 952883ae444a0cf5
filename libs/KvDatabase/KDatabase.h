#pragma once

#include "KResult.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

// One database connection under a connection name of its own, so that several
// handles can be open at once.
class KDatabase
{
    Q_DECLARE_TR_FUNCTIONS(KDatabase)

public:
    KDatabase();
    ~KDatabase();
    KDatabase(const KDatabase &) = delete;
    KDatabase &operator=(const KDatabase &) = delete;

    // Opens a master product database: an Access file (read-only) or an
    // SQLite file, told apart by the file's signature.
    bool openMdbDatabase(const QString &path, const QString &password);
    // Opens an SQLite file, creating it and its folder when missing.
    bool openSqliteDatabase(const QString &path, const QString &schemeName);
    // Opens an existing SQLite file for reading only: SQLite refuses every write.
    bool openSqliteDatabaseReadOnly(const QString &path);
    // Closes the connection and releases the file.
    void closeDatabase();
    bool isVilidDatabase() const;

    QSqlQuery query(const QString &sql);
    bool exec(const QString &sql);

    QSqlDatabase getSqlDatabase() const;
    QString lastError() const { return m_lastError; }
    QString filePath() const { return m_filePath; }
    // True for Access files, which are read but never written.
    bool isReadOnly() const { return m_readOnly; }

    // name as an SQL identifier: [name], or "name" with '"' doubled when the
    // name holds a "]".
    static QString quoteIdentifier(const QString &name);

    // SQL expressions that tell the rows of an SQLite table apart, for
    // updating one row at a time: SQLite's own row id under a name that no
    // column of the table hides, else the columns of its primary key. A
    // failure, with expressions empty, when the table has neither.
    static KResult rowIdentity(const QSqlDatabase &db, const QString &table, QStringList &expressions);

private:
    bool openSqliteConnection(const QString &path, bool readOnly);
    bool openAccessConnection(const QString &path, const QString &password);
    void setError(const QString &error);

    QString m_connectionName;
    QString m_filePath;
    QString m_lastError;
    bool m_readOnly = false;
};
