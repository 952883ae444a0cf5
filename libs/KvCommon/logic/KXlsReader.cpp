/*
 * Copies one sheet of a workbook through FreeXL into a KSheetCells, which outlives the open file.
 * readSheet() opens the workbook, checks the sheet number, selects the sheet and turns the cells
 * within the column limit into texts. A failure on the way leaves a message in m_error and returns
 * null; FreeXlHandle closes the workbook on each way out.
 */
#include "KXlsReader.h"

#include "KExcelCellText.h"
#include "KSheetCells.h"

#include <QFile>

#include <freexl.h>

namespace {

// freexl_open() fills handle; while it is null there is nothing to close.
class FreeXlHandle
{
public:
    ~FreeXlHandle()
    {
        if (handle)
            freexl_close(handle);
    }
    const void *handle = nullptr;
};

QString textOf(const FreeXL_CellValue &value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return QString::number(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return KExcelCellText::number(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        // FreeXL hands out dates and times as ready text, so they share the branch of the strings.
        return value.value.text_value ? QString::fromUtf8(value.value.text_value) : QString();
    default:
        return QString();
    }
}

}

KXlsReader::KXlsReader(const QString &path, int columnLimit)
    : m_path(path)
    , m_columnLimit(columnLimit)
{
}

std::unique_ptr<KExcelSheet> KXlsReader::readSheet(int index)
{
    FreeXlHandle workbook;
    const QByteArray localPath = QFile::encodeName(m_path);
    int status = freexl_open(localPath.constData(), &workbook.handle);
    if (status != FREEXL_OK) {
        m_error = tr("%1 is not a readable Excel 97-2003 workbook (FreeXL error %2).")
                      .arg(m_path)
                      .arg(status);
        return nullptr;
    }
    // Starts at 0, so a query that sets nothing ends as a workbook without sheets.
    unsigned int sheetCount = 0;
    freexl_get_info(workbook.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount);
    if (index < 1 || static_cast<unsigned int>(index) > sheetCount) {
        m_error = sheetCount == 0 ? tr("%1 holds no worksheet.").arg(m_path)
                                  : tr("%1 has no sheet %2.").arg(m_path).arg(index);
        return nullptr;
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    // FreeXL counts sheets, rows and columns from 0, readSheet() and KSheetCells from 1.
    status = freexl_select_active_worksheet(workbook.handle, static_cast<unsigned short>(index - 1));
    if (status == FREEXL_OK)
        status = freexl_worksheet_dimensions(workbook.handle, &rows, &columns);
    if (status != FREEXL_OK) {
        m_error = tr("%1: sheet %2 cannot be read (FreeXL error %3).").arg(m_path).arg(index).arg(status);
        return nullptr;
    }

    // A limit of 0 or less keeps all columns.
    const unsigned int kept = m_columnLimit > 0 ? qMin<unsigned int>(columns, m_columnLimit) : columns;
    auto cells = std::make_unique<KSheetCells>();
    for (unsigned int row = 0; row < rows; ++row) {
        for (unsigned int column = 0; column < kept; ++column) {
            FreeXL_CellValue value;
            if (freexl_get_cell_value(workbook.handle, row, static_cast<unsigned short>(column), &value) == FREEXL_OK)
                cells->add(static_cast<int>(row) + 1, static_cast<int>(column) + 1, textOf(value));
        }
    }
    cells->finish();
    return cells;
}
