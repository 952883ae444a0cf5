#pragma once

#include "KExcelSheet.h"

#include <QString>
#include <QVector>

// The cells of one sheet kept compactly: all texts in one buffer and a sorted
// index of 16 bytes per non-empty cell, so that a sheet of 100,000 rows costs
// a few megabytes.
class KSheetCells : public KExcelSheet
{
public:
    // Rows and columns from 1; a later text for the same cell replaces an earlier one.
    void add(int row, int column, const QString &text);
    // Call once after the last add().
    void finish();

    QString cell(int row, int column) const override;
    int rowCount() const override { return m_lastRow; }

private:
    static qint64 keyOf(int row, int column) { return (static_cast<qint64>(row) << 32) | static_cast<quint32>(column); }

    struct Entry
    {
        qint64 key;
        int offset;
        int length;
    };
    QVector<Entry> m_entries;
    QString m_text;
    int m_lastRow = 0;
    bool m_sorted = true;
};
