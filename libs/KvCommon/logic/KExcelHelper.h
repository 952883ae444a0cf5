#pragma once

#include "KExcelSheet.h"
#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QString>

#include <functional>
#include <memory>

// Reads ".xls" and ".xlsx" workbooks without a spreadsheet program. The file's
// signature, not its ending, decides how it is read; a file that is no
// workbook and ends in ".csv" is read as comma-separated text.
class KExcelHelper
{
    Q_DECLARE_TR_FUNCTIONS(KExcelHelper)

public:
    explicit KExcelHelper(const QString &path);
    ~KExcelHelper();

    // Keeps only the columns 1 to count of every row (0 keeps all), which
    // bounds the memory a huge sheet needs. Set before sheet().
    void setColumnLimit(int count) { m_columnLimit = count; }
    // Told how far reading a sheet has got (in any unit); false cancels the reading.
    void setProgress(KProgressCallback progress) { m_progress = std::move(progress); }

    // Sheet number index (from 1), or null when the workbook cannot be read;
    // lastError() then says why. The sheet stays owned by the helper.
    KExcelSheet *sheet(int index);
    static QString cellValue(KExcelSheet *sheet, int row, int column);
    // Releases the workbook; the sheets handed out are gone afterwards.
    void close(bool discardChanges);

    QString lastError() const { return m_lastError; }
    bool wasCanceled() const { return m_canceled; }

private:
    QString m_path;
    QString m_lastError;
    std::unique_ptr<KExcelSheet> m_sheet;
    int m_sheetIndex = 0;
    int m_columnLimit = 0;
    bool m_canceled = false;
    KProgressCallback m_progress;
};
