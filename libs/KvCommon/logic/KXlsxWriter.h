#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVector>

#include <memory>

class QuaZip;
class QuaZipFile;

// Writes an ".xlsx" workbook of one sheet row by row. Texts are stored in
// their cells rather than in a shared table, so only the row being written is
// held in memory, however long the sheet. Spreadsheet programs and
// KExcelHelper read the result.
class KXlsxWriter
{
    Q_DECLARE_TR_FUNCTIONS(KXlsxWriter)

public:
    // path is created (or emptied); sheetName is made fit for a sheet's name.
    explicit KXlsxWriter(const QString &path);
    ~KXlsxWriter();
    KXlsxWriter(const KXlsxWriter &) = delete;
    KXlsxWriter &operator=(const KXlsxWriter &) = delete;

    // Opens the file and starts the sheet; textColumns, when above 0, gives
    // the first that many columns the text format, so that a code typed there
    // keeps its leading zeros.
    bool open(const QString &sheetName, int textColumns = 0);

    // The cells of the row being written, from the first column on.
    void addText(const QString &text);
    // A text given as UTF-8.
    void addText(const char *utf8, int size);
    // A number given as its decimal text ("12", "-0.5", "1e+20").
    void addNumber(const QByteArray &decimal);
    void addEmpty();
    // Ends the row; the next add starts a new one.
    void endRow();

    // Ends the sheet and the workbook; false with errorString() when any
    // write failed. Without close() the file is not a workbook.
    bool close();
    QString errorString() const { return m_error; }

    // A name a workbook accepts for a sheet: at most 31 characters, none of
    // []:*?/\ and not empty.
    static QString sheetNameFor(const QString &name);

private:
    void startRow();
    void startCell();
    bool writePart(const QString &name, const QByteArray &content);
    bool flush();
    bool fail(const QString &reason);

    QString m_path;
    std::unique_ptr<QuaZip> m_zip;
    std::unique_ptr<QuaZipFile> m_sheet;
    QByteArray m_buffer;
    QByteArray m_rowText;
    // The letters of the columns written so far.
    QVector<QByteArray> m_letters;
    qint64 m_row = 0;
    int m_column = 0;
    // The column after the last cell written in the row.
    int m_cellsInRow = 0;
    int m_textColumns = 0;
    bool m_rowOpen = false;
    QString m_error;
};
