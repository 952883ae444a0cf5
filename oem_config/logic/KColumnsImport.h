#pragma once

#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class KEditHistory;
class KExcelSheet;

// Fills several columns of a scheme table from a sheet whose first row names
// them, as KTableExport writes it: the key column first, then any columns of
// the table. Every cell whose value differs from the table's is one change;
// an empty cell clears the value.
class KColumnsImport
{
    Q_DECLARE_TR_FUNCTIONS(KColumnsImport)

public:
    // Whether row 1 of sheet names columns of the table: its first cell the
    // key column and every further non-empty cell one of tableColumns (exact
    // names, at least one besides the key). A list of key and value pairs
    // has no such row.
    static bool hasHeader(KExcelSheet *sheet, const QStringList &tableColumns, const QString &keyColumn);

    // The rows of table that pass filter (an SQL condition, may be empty),
    // found by the text of keyColumn; only the columns in editableColumns
    // receive values.
    KColumnsImport(const QSqlDatabase &db, const QString &table, const QString &filter, const QString &keyColumn,
                   const QStringList &editableColumns);

    // Reads the sheet's rows below the header: rows without a key are
    // skipped. The table's n-th row of a key takes the values of the sheet's
    // n-th row of that key, or of its last one. A row's key
    // matches the table's key as written, else without blanks at either end,
    // else as the Excel list's keys match. Call it while the sheet is open.
    void read(KExcelSheet *sheet);
    // The named columns that receive values, in the sheet's order, and those
    // named but not editable here (left as they are).
    QStringList importedColumns() const { return m_imported; }
    QStringList ignoredColumns() const { return m_ignored; }
    int keyCount() const { return m_values.size(); }

    // Compares the sheet with the table without writing. False with error()
    // when the table cannot be read or its rows cannot be told apart.
    bool preview();
    // Takes the write lock, compares again and writes every change in one
    // transaction. False when nothing could be written (error() says why);
    // cells whose write failed are counted in failed(). progress counts the
    // changed rows; its false cancels, and nothing is written. With a
    // history prepared to record, the change is one step under label.
    bool apply(const KProgressCallback &progress = KProgressCallback(), KEditHistory *history = nullptr,
               const QString &label = QString());

    // A cell that changes: the row's key as the table holds it, the column,
    // the value it holds and the one it receives (null: cleared).
    struct Change
    {
        QString key;
        QString column;
        QVariant oldValue;
        QVariant newValue;
    };
    static constexpr int kChangesKept = 200;
    // The first kChangesKept changes, by row in the table's order, then by column.
    QVector<Change> changes() const { return m_changes; }
    int changedCells() const { return m_changedCells; }
    int changingRows() const { return m_changingRows; }
    // Rows that pass the filter.
    int rowCount() const { return m_rowCount; }
    // Keys of the sheet that match no row, sorted.
    QStringList unmatchedKeys() const { return m_unmatchedKeys; }
    // A condition that holds for exactly the rows that change (or changed).
    QString changedRowsCondition() const;

    int written() const { return m_written; }
    int failed() const { return m_failed; }
    bool wasCanceled() const { return m_canceled; }
    QString error() const { return m_error; }

private:
    struct RowChange
    {
        QVector<QVariant> identity;
        // Per imported column: whether it changes, and to what.
        QVector<int> columns;
        QVector<QVariant> values;
    };
    bool compare(QVector<RowChange> *rows);

    QSqlDatabase m_db;
    QString m_table;
    QString m_filter;
    QString m_keyColumn;
    QStringList m_editable;
    QStringList m_imported;
    QStringList m_ignored;
    // Per key of the sheet, its rows' texts of the imported columns.
    QHash<QString, QVector<QStringList>> m_values;
    // The keys of the sheet by their text without blanks at either end.
    QHash<QString, QString> m_trimmedKeys;
    QStringList m_identity;
    int m_rowCount = 0;
    int m_changedCells = 0;
    int m_changingRows = 0;
    QVector<Change> m_changes;
    QVector<QVariant> m_changedIdentities;
    QStringList m_unmatchedKeys;
    int m_written = 0;
    int m_failed = 0;
    bool m_canceled = false;
    QString m_error;
};
