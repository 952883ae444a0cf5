/*
 * Keeps the path of a workbook and answers a request for a sheet that is not held with null and an
 * error text naming that path. cellValue accepts such a null sheet and gives an empty string.
 */
#include "KExcelHelper.h"

KExcelHelper::KExcelHelper(const QString &path)
    : m_path(path)
{
}

KExcelHelper::~KExcelHelper() = default;

KExcelSheet *KExcelHelper::sheet(int index)
{
    if (m_sheet && m_sheetIndex == index)
        return m_sheet.get();
    m_sheet.reset();
    m_lastError = QStringLiteral("%1: reading workbooks is not available in this build").arg(m_path);
    return nullptr;
}

QString KExcelHelper::cellValue(KExcelSheet *sheet, int row, int column)
{
    return sheet ? sheet->cell(row, column) : QString();
}

void KExcelHelper::close(bool discardChanges)
{
    Q_UNUSED(discardChanges)
    m_sheet.reset();
    m_sheetIndex = 0;
}
