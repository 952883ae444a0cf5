#pragma once

#include "KOemConfig.h"
#include "KProgressCallback.h"
#include "KResult.h"

#include <QCoreApplication>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class KDatabase;
class KEditHistory;
class QTemporaryDir;

// The differences between a scheme ("here") and another SQLite file with the
// same tables ("there": one of its backups, another scheme, the master's
// SQLite copy), per configured table: the rows only here (added), the rows
// only there (removed) and the rows of the same key whose values differ
// (changed), with each changed column's value there (old) and here (new).
// Both files are read on one read-only connection, the other one attached,
// inside one read transaction, so that SQLite does the set work and both
// sides are read in one state.
class KSchemeComparison
{
    Q_DECLARE_TR_FUNCTIONS(KSchemeComparison)

public:
    struct ChangedRow
    {
        QVariantList key;
        QStringList columns;
        QVariantList oldValues;
        QVariantList newValues;
    };

    struct Table
    {
        // As the scheme names it (lower case).
        QString name;
        // The name a user reads (the catalog when it is listed).
        QString displayName;
        // What tells the rows apart: column names, or the name of SQLite's row id.
        QStringList keyColumns;
        bool keyIsRowId = false;
        // Set when the key is the row id although the table names a key of its own.
        QString keyNote;
        // The not-for-sale flag's column, empty when the table has none.
        QString saleColumn;
        bool missingHere = false;
        bool missingThere = false;
        QStringList columnsOnlyHere;
        QStringList columnsOnlyThere;
        // Whole rows, the key's values first (then columnsHere / columnsThere).
        QStringList columnsHere;
        QStringList columnsThere;
        QList<QVariantList> added;
        QList<QVariantList> removed;
        QList<ChangedRow> changed;
        // Changed rows whose sale flag differs.
        int saleFlagChanges = 0;

        bool hasDifferences() const;
        // The changed rows whose sale flag differs: their numbers in changed.
        QList<int> saleFlagRows() const;
    };

    explicit KSchemeComparison(const KOemConfig &config);

    // Compares the scheme file schemePath with otherPath, every configured
    // table in configuration order. progress is told the tables done; a
    // cancel gives a failure of the kind Cancelled and no tables.
    KResult compare(const QString &schemePath, const QString &otherPath,
                    const KProgressCallback &progress = KProgressCallback());
    const QList<Table> &tables() const { return m_tables; }

    // Sets the sale flags of the given changed rows of table, in the scheme
    // on db, to their value there, in one transaction. A row that no longer
    // holds the value the comparison read (changed since) stops the copy:
    // nothing is written, and the failure says to compare again.
    // With history, the copy is one step of it, which undo takes back.
    static KResult copySaleFlags(const QSqlDatabase &db, const Table &table, const QList<int> &changedRows,
                                 int *copied = nullptr, KEditHistory *history = nullptr);

    // The SQLite file that holds db's tables: db's own file when it is an
    // SQLite connection, else a copy of tables written into work.
    static KResult sqliteFileOf(KDatabase &db, const QStringList &tables, const QTemporaryDir &work, QString *path);

    // A key or value as one line of text: "NULL", a number, a text in quotes.
    static QString valueText(const QVariant &value);
    static QString keyText(const QVariantList &key);
    // "name: 'old' -> 'new'; ..." for a changed row.
    static QString changesText(const ChangedRow &row);
    // "name=value, ..." for an added or removed row of columns (its key first, keySize values).
    static QString valuesText(const QStringList &columns, const QVariantList &row, int keySize);

private:
    KOemConfig m_config;
    QList<Table> m_tables;
};
