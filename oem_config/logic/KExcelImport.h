#pragma once

#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class KEditHistory;
class KExcelSheet;

// Fills one column of a scheme table from a two-column list (key, value):
// every row whose key column matches a key of the list receives its value.
class KExcelImport
{
    Q_DECLARE_TR_FUNCTIONS(KExcelImport)

public:
    // A table key as the list names it: trimmed, then every "50HZ_" removed
    // when it begins with one, then every "60HZ_" when the result begins with one.
    static QString normalisedKey(const QString &key);
    // Column 1 (key) and column 2 (value) from row 1 down to the first row
    // whose key or value is empty after trimming; a later key wins.
    static QHash<QString, QString> readList(KExcelSheet *sheet);

    // The rows of table that pass filter (an SQL condition, may be empty);
    // columns by number from 0, as the table shows them.
    KExcelImport(const QSqlDatabase &db, const QString &table, const QString &filter, int keyColumn,
                 int valueColumn);

    // Counts what apply() would do, without writing: rowCount(),
    // matchedRows(), changingRows(), unchangedRows() and unmatchedKeys().
    // False with error() when the table cannot be read or its rows cannot be
    // told apart.
    bool preview(const QHash<QString, QString> &list);

    // Takes the write lock first, so that a scheme another program holds
    // locked is refused before anything is written, then writes the values
    // in one transaction and fills the same counts as preview(). False when
    // nothing could be written at all (error() says why); rows whose write
    // failed are counted otherwise. progress counts the matched rows written;
    // its false cancels, keeping what was written.
    // With a history prepared to record, the change is one step under label.
    bool apply(const QHash<QString, QString> &list, const KProgressCallback &progress = KProgressCallback(),
               KEditHistory *history = nullptr, const QString &label = QString());

    // Rows that pass the filter.
    int rowCount() const { return m_rowCount; }
    // Rows whose key the list holds: each receives the list's value.
    int matchedRows() const { return m_matched; }
    // Matched rows whose value differs from the list's.
    int changingRows() const { return m_changing; }
    int unchangedRows() const { return m_rowCount - m_changing; }
    // Keys of the list that match no row, sorted.
    QStringList unmatchedKeys() const { return m_unmatchedKeys; }

    // A row whose value changes: its key as the table holds it, the value it
    // holds and the one it receives.
    struct Change
    {
        QString key;
        QVariant oldValue;
        QString newValue;
    };
    static constexpr int kChangesKept = 50;
    // The first kChangesKept changing rows, in the table's order.
    QVector<Change> changes() const { return m_changes; }
    // The name of the column that receives the values; empty when there is no such column.
    QString valueColumnName() const { return m_valueName; }
    // A condition that holds for exactly the rows whose value changes (or,
    // after apply(), changed); empty when there is none.
    QString changedRowsCondition() const;
    // A condition that holds for exactly the rows whose identity columns
    // (expressions as KDatabase::rowIdentity gives them) hold the values in
    // identities, one row's values after another; empty when there are none.
    static QString identityCondition(const QSqlDatabase &db, const QStringList &identity,
                                     const QVector<QVariant> &identities);

    int written() const { return m_written; }
    int failed() const { return m_failed; }
    bool wasCanceled() const { return m_canceled; }
    QString error() const { return m_error; }

private:
    struct Match
    {
        QVector<QVariant> identity;
        QString value;
    };
    bool readMatches(const QHash<QString, QString> &list, QVector<Match> *matches);

    QSqlDatabase m_db;
    QString m_table;
    QString m_filter;
    int m_keyColumn;
    int m_valueColumn;
    QStringList m_identity;
    QString m_valueName;
    int m_rowCount = 0;
    int m_matched = 0;
    int m_changing = 0;
    QStringList m_unmatchedKeys;
    QVector<Change> m_changes;
    // The identities of the changing rows, one after another.
    QVector<QVariant> m_changedIdentities;
    int m_written = 0;
    int m_failed = 0;
    bool m_canceled = false;
    QString m_error;
};
