#pragma once

#include <QString>

// One sheet of a workbook, read into memory as the reader goes.
class KExcelSheet
{
public:
    virtual ~KExcelSheet() = default;
    // Text of the cell at row and column (both from 1) as the sheet shows it;
    // empty for an empty cell.
    virtual QString cell(int row, int column) const = 0;
    // Number of the last row that holds a cell; 0 for an empty sheet.
    virtual int rowCount() const = 0;
};
