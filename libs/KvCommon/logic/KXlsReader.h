#pragma once

#include "KExcelSheet.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

// Reads one sheet of an ".xls" workbook (Excel 97-2003, BIFF) with FreeXL
// and keeps its texts; the file is released again before readSheet returns.
class KXlsReader
{
    Q_DECLARE_TR_FUNCTIONS(KXlsReader)

public:
    KXlsReader(const QString &path, int columnLimit);

    // Sheet number index (from 1), or null with lastError().
    std::unique_ptr<KExcelSheet> readSheet(int index);
    QString lastError() const { return m_error; }

private:
    QString m_path;
    int m_columnLimit;
    QString m_error;
};
