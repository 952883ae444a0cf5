#pragma once

#include "KExcelSheet.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

// Reads a ".csv" file as a sheet: UTF-8 text with or without a byte-order
// mark, fields separated by commas (or by semicolons or tabs, as spreadsheet
// programs of some languages save them), quoted fields holding separators,
// line breaks and doubled quotes.
class KCsvReader
{
    Q_DECLARE_TR_FUNCTIONS(KCsvReader)

public:
    // columnLimit above 0 keeps only the columns 1 to columnLimit.
    KCsvReader(const QString &path, int columnLimit);

    // The file's rows, or null with lastError().
    std::unique_ptr<KExcelSheet> readSheet();
    QString lastError() const { return m_error; }

    // The separator of the text's first line: the one of comma, semicolon
    // and tab that occurs most outside quotes; a comma when none does.
    static QChar separatorOf(const QString &text);

private:
    QString m_path;
    int m_columnLimit;
    QString m_error;
};
