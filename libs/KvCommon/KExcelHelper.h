#pragma once

#include <QString>

#include <memory>

// One sheet of a workbook, read into memory row by row as the reader goes.
class KExcelSheet
{
public:
    virtual ~KExcelSheet() = default;
    // Text of the cell at row and column (both from 1); empty for an empty cell.
    virtual QString cell(int row, int column) const = 0;
};

// Reads ".xls" and ".xlsx" workbooks without a spreadsheet program.
class KExcelHelper
{
public:
    explicit KExcelHelper(const QString &path);
    ~KExcelHelper();

    // Sheet number index (from 1), or null when the workbook cannot be read;
    // lastError() then says why. The sheet stays owned by the helper.
    KExcelSheet *sheet(int index);
    static QString cellValue(KExcelSheet *sheet, int row, int column);
    // Releases the workbook; the sheets handed out are gone afterwards.
    void close(bool discardChanges);

    QString lastError() const { return m_lastError; }

private:
    QString m_path;
    QString m_lastError;
    std::unique_ptr<KExcelSheet> m_sheet;
    int m_sheetIndex = 0;
};
