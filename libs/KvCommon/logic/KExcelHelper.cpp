/*
 * Opens a workbook or text file by path and hands out one sheet at a time. sheet() reads the first
 * bytes, picks the matching reader, and takes over that reader's sheet and error text. The last
 * sheet read is kept with its index, so asking for it again costs nothing.
 */
#include "KExcelHelper.h"

#include "KCsvReader.h"
#include "KXlsReader.h"
#include "KXlsxReader.h"

#include <QFile>

namespace {

enum class Signature { Unknown, Zip, Ole2 };

// Zip files are accepted with either of two starts: that of a first entry, or that of an archive
// without entries.
Signature signatureOf(QFile &file)
{
    const QByteArray head = file.read(8);
    if (head.startsWith(QByteArray("PK\x03\x04", 4)) || head.startsWith(QByteArray("PK\x05\x06", 4)))
        return Signature::Zip;
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return Signature::Ole2;
    return Signature::Unknown;
}

}

KExcelHelper::KExcelHelper(const QString &path)
    : m_path(path)
{
}

KExcelHelper::~KExcelHelper() = default;

// Asking for another index destroys the sheet handed out before, so pointers to it must not be
// kept. A failed read leaves the index at 0, and the next call tries again.
KExcelSheet *KExcelHelper::sheet(int index)
{
    if (m_sheet && m_sheetIndex == index)
        return m_sheet.get();
    m_sheet.reset();
    m_sheetIndex = 0;
    m_lastError.clear();
    m_canceled = false;

    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = tr("Cannot open %1: %2").arg(m_path, file.errorString());
        return nullptr;
    }
    const Signature signature = signatureOf(file);
    file.close();

    // The signature is asked first, so a workbook that merely ends in ".csv" is still read as a
    // workbook.
    if (signature == Signature::Unknown && m_path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        // A text file holds a single sheet.
        if (index == 1) {
            KCsvReader reader(m_path, m_columnLimit);
            m_sheet = reader.readSheet();
            m_lastError = reader.lastError();
        } else {
            m_lastError = tr("%1 holds one sheet only.").arg(m_path);
        }
        if (m_sheet)
            m_sheetIndex = index;
        return m_sheet.get();
    }

    switch (signature) {
    case Signature::Zip: {
        KXlsxReader reader(m_path, m_columnLimit, m_progress);
        m_sheet = reader.readSheet(index);
        m_lastError = reader.lastError();
        // Only this reader is given the progress callback, so a cancelled reading is reported from
        // this branch alone.
        m_canceled = reader.wasCanceled();
        break;
    }
    case Signature::Ole2: {
        KXlsReader reader(m_path, m_columnLimit);
        m_sheet = reader.readSheet(index);
        m_lastError = reader.lastError();
        break;
    }
    case Signature::Unknown:
        m_lastError = tr("%1 is not an Excel workbook (.xls or .xlsx).").arg(m_path);
        break;
    }
    if (m_sheet)
        m_sheetIndex = index;
    return m_sheet.get();
}

// A null sheet gives an empty text, so the result of a failed sheet() can be passed on directly.
QString KExcelHelper::cellValue(KExcelSheet *sheet, int row, int column)
{
    return sheet ? sheet->cell(row, column) : QString();
}

void KExcelHelper::close(bool discardChanges)
{
    // The workbook is only ever read, so there are no changes to keep or discard.
    Q_UNUSED(discardChanges)
    m_sheet.reset();
    // Clearing the index as well makes the next sheet() read the file again.
    m_sheetIndex = 0;
}
