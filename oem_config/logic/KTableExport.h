#pragma once

#include "KProgressCallback.h"
#include "KResult.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Writes the rows of a scheme table to a ".xlsx" or ".csv" file in the layout
// the Excel import reads back: a first row naming the columns, the key column
// first, keys always as text so that codes keep their leading zeros. The rows
// are read straight from the file, in one read transaction, past any model.
class KTableExport
{
    Q_DECLARE_TR_FUNCTIONS(KTableExport)

public:
    enum class Format { Csv, Xlsx };
    // Xlsx for a path ending in ".xlsx" (any case), Csv otherwise.
    static Format formatOf(const QString &path);

    // The rows of table in the SQLite file databasePath that pass condition
    // (an SQL condition as the filter takes it; empty for all rows).
    // keyColumn (a field name) is written first; empty or unknown keeps the
    // table's order and writes no column as key.
    KTableExport(const QString &databasePath, const QString &table, const QString &condition,
                 const QString &keyColumn);

    // Writes path in format through a temporary file beside it, which
    // replaces path only when complete: a failure or a cancel leaves an
    // earlier file as it was and no part of a new one. progress counts rows;
    // its false cancels (a failure of kind Cancelled). Failures name path,
    // or the table when it cannot be read.
    KResult write(const QString &path, Format format, const KProgressCallback &progress = KProgressCallback());

    // After write(): the rows written and the columns in the order written.
    qint64 rowsWritten() const { return m_rowsWritten; }
    QStringList columns() const { return m_columns; }

private:
    QString m_databasePath;
    QString m_table;
    QString m_condition;
    QString m_keyColumn;
    qint64 m_rowsWritten = 0;
    QStringList m_columns;
};
