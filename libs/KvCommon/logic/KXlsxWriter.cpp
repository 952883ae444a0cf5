/*
 * Writes a workbook of one sheet straight into a zip file, without holding the whole sheet in
 * memory. open() writes the small parts whole and leaves the sheet part open. The add functions
 * then append the markup of one cell after another to m_buffer, endRow() passes the buffer on once
 * it is large enough, and close() writes the end of the sheet and finishes the archive. Cells go
 * from left to right and rows from top to bottom. A failed write during the rows only sets
 * m_error, so the result of close() has to be checked.
 */
#include "KXlsxWriter.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace {

constexpr int kFlushBytes = 256 * 1024;
// The fastest deflate: the sheet is mostly markup, which even this packs well.
constexpr int kCompressionLevel = 1;

// Each part that open() writes needs a type here, by its extension or by its own name, so a
// further part may need an entry as well.
const char kContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

const char kPackageRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";

// rId1 is the id that the sheet element in open() refers to, and the targets are relative to the
// folder xl.
const char kWorkbookRelationships[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Style 1 is the text format "@" (built-in number format 49).
const char kStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"49\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The characters to replace are all ASCII, so going through the UTF-8 bytes one by one cannot hit
// the middle of a longer character. With inAttribute the quote is replaced too, and underscores
// stay as they are.
void appendEscaped(QByteArray &out, const char *utf8, int size, bool inAttribute = false)
{
    // Runs of plain characters go in one piece.
    int plainFrom = 0;
    for (int i = 0; i < size; ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        // An underscore that would read as the start of an _xHHHH_ escape is escaped itself.
        const bool escapeLike = c == '_' && !inAttribute && i + 6 < size && utf8[i + 1] == 'x' && utf8[i + 6] == '_'
                                && std::all_of(utf8 + i + 2, utf8 + i + 6, [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
        // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
        // allows. Byte 0x0B becomes "_x000B_"; the text "_x0041_" becomes "_x005F_x0041_", which
        // KXlsxReader reads back as it was.
        const bool special = c == '&' || c == '<' || c == '>' || (inAttribute && c == '"') || escapeLike
                             || (byte < 0x20 && c != '\t' && c != '\n' && c != '\r');
        if (!special)
            continue;
        out.append(utf8 + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '_')
            out += "_x005F_";
        else
            // XML cannot hold these; the workbook format writes them as _xHHHH_.
            out += "_x00" + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper() + '_';
    }
    out.append(utf8 + plainFrom, size - plainFrom);
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

QByteArray columnLetters(int column)
{
    QByteArray letters;
    // column counts from 0. Letters run from 1 to 26 without a zero, hence the n - 1: column 27
    // gives n = 28 and "B", then n = 1 and "A", together "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

}

KXlsxWriter::KXlsxWriter(const QString &path)
    : m_path(path)
{
}

KXlsxWriter::~KXlsxWriter()
{
    // The sheet part is closed before the archive it belongs to. Without a call of close() the
    // buffered rows and the end of the sheet are not written, so the file stays incomplete.
    if (m_sheet && m_sheet->isOpen())
        m_sheet->close();
    if (m_zip && m_zip->isOpen())
        m_zip->close();
}

QString KXlsxWriter::sheetNameFor(const QString &name)
{
    QString fit;
    for (const QChar c : name) {
        if (QStringLiteral("[]:*?/\\").contains(c))
            fit += QLatin1Char('_');
        else
            fit += c;
    }
    // Excel allows 31 characters. The cut comes before the trimming, because it can itself leave
    // an apostrophe at the end.
    fit = fit.left(31);
    // A sheet name may not begin or end with an apostrophe.
    while (fit.startsWith(QLatin1Char('\'')))
        fit.remove(0, 1);
    while (fit.endsWith(QLatin1Char('\'')))
        fit.chop(1);
    return fit.isEmpty() ? QStringLiteral("Sheet1") : fit;
}

bool KXlsxWriter::fail(const QString &reason)
{
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool KXlsxWriter::writePart(const QString &name, const QByteArray &content)
{
    QuaZipFile part(m_zip.get());
    if (!part.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, Z_DEFLATED, kCompressionLevel))
        return fail(tr("Cannot write %1 (error %2).").arg(m_path).arg(part.getZipError()));
    const bool written = part.write(content) == content.size();
    // Closing writes what the compressor still holds, so some errors show up only now. It also
    // frees the archive, which takes one part at a time.
    part.close();
    if (!written || part.getZipError() != ZIP_OK)
        return fail(tr("Cannot write %1 (error %2).").arg(m_path).arg(part.getZipError()));
    return true;
}

bool KXlsxWriter::open(const QString &sheetName, int textColumns)
{
    m_zip = std::make_unique<QuaZip>(m_path);
    if (!m_zip->open(QuaZip::mdCreate))
        return fail(tr("Cannot create %1 (error %2).").arg(m_path).arg(m_zip->getZipError()));
    QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"";
    const QByteArray name = sheetNameFor(sheetName).toUtf8();
    appendEscaped(workbook, name.constData(), name.size(), true);
    workbook += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // These come before the sheet, which stays open until close() and would be in their way.
    if (!writePart(QStringLiteral("[Content_Types].xml"), kContentTypes)
        || !writePart(QStringLiteral("_rels/.rels"), kPackageRelationships)
        || !writePart(QStringLiteral("xl/workbook.xml"), workbook)
        || !writePart(QStringLiteral("xl/_rels/workbook.xml.rels"), kWorkbookRelationships)
        || !writePart(QStringLiteral("xl/styles.xml"), kStyles))
        return false;

    m_sheet = std::make_unique<QuaZipFile>(m_zip.get());
    if (!m_sheet->open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("xl/worksheets/sheet1.xml")), nullptr, 0,
                       Z_DEFLATED, kCompressionLevel))
        return fail(tr("Cannot write %1 (error %2).").arg(m_path).arg(m_sheet->getZipError()));
    m_buffer.reserve(kFlushBytes + 64 * 1024);
    // The first row stays in view while scrolling: it names the columns.
    m_buffer = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
               "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
               "<sheetViews><sheetView workbookViewId=\"0\">"
               "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
               "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    m_textColumns = textColumns;
    // Gives the columns the text format as a whole, so that cells never written have it too. The
    // format wants cols before sheetData.
    if (textColumns > 0)
        m_buffer += "<cols><col min=\"1\" max=\"" + QByteArray::number(textColumns)
                    + "\" width=\"18\" style=\"1\" customWidth=\"1\"/></cols>";
    m_buffer += "<sheetData>";
    return true;
}

void KXlsxWriter::startRow()
{
    // Called before each cell and by endRow(), so it must do nothing while a row is open. A row
    // without cells still gets its element and its number.
    if (m_rowOpen)
        return;
    ++m_row;
    m_rowText = QByteArray::number(m_row);
    m_buffer += "<row r=\"" + m_rowText + "\">";
    m_rowOpen = true;
    m_column = 0;
    m_cellsInRow = 0;
}

// Leaves the c tag open for the caller to add attributes and close. m_column counts the columns
// passed, and m_cellsInRow is where a reader expects the next cell; they differ after addEmpty().
// For text, empty, text, text in row 1, the third column is written with r="C1" and the fourth
// again without a reference.
void KXlsxWriter::startCell()
{
    startRow();
    // A cell right after the previous one needs no reference: readers count on.
    if (m_column == m_cellsInRow) {
        m_buffer += "<c";
    } else {
        while (m_letters.size() <= m_column)
            m_letters.append(columnLetters(m_letters.size()));
        m_buffer += "<c r=\"";
        m_buffer += m_letters.at(m_column);
        m_buffer += m_rowText;
        m_buffer += '"';
    }
    // From here m_column is the number of this cell counted from 1, as addText() compares it: with
    // two text columns, B has 2 and gets style 1, C has 3 and does not.
    ++m_column;
    m_cellsInRow = m_column;
}

void KXlsxWriter::addText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    addText(utf8.constData(), utf8.size());
}

void KXlsxWriter::addText(const char *utf8, int size)
{
    startCell();
    // The header row is bold; a text in a text column stays text when it is typed over.
    if (m_row == 1)
        m_buffer += " s=\"2\"";
    else if (m_column <= m_textColumns)
        m_buffer += " s=\"1\"";
    // Without xml:space, spaces at the ends of a text may be dropped on reading.
    const bool keepSpaces = size > 0 && (isAsciiSpace(utf8[0]) || isAsciiSpace(utf8[size - 1]));
    // The text stands in the cell itself: a table of shared strings would have to be held until
    // the end.
    m_buffer += keepSpaces ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">" : " t=\"inlineStr\"><is><t>";
    appendEscaped(m_buffer, utf8, size);
    m_buffer += "</t></is></c>";
}

void KXlsxWriter::addNumber(const QByteArray &decimal)
{
    startCell();
    // decimal goes in unescaped, so it must already be a number as XML writes it, with a point and
    // no grouping.
    m_buffer += "><v>" + decimal + "</v></c>";
}

void KXlsxWriter::addEmpty()
{
    startRow();
    ++m_column;
}

void KXlsxWriter::endRow()
{
    startRow();
    m_buffer += "</row>";
    m_rowOpen = false;
    if (m_buffer.size() >= kFlushBytes)
        flush();
}

bool KXlsxWriter::flush()
{
    if (!m_sheet || !m_sheet->isOpen())
        return false;
    if (!m_buffer.isEmpty() && m_sheet->write(m_buffer) != m_buffer.size())
        return fail(tr("Cannot write %1: %2").arg(m_path, m_sheet->errorString()));
    m_buffer.clear();
    return true;
}

bool KXlsxWriter::close()
{
    if (!m_sheet || !m_sheet->isOpen())
        return fail(tr("Cannot write %1: it was not opened.").arg(m_path));
    if (m_rowOpen)
        endRow();
    m_buffer += "</sheetData></worksheet>";
    // Goes on after a failed write, so that sheet and archive are closed in any case; fail() has
    // kept the first reason.
    flush();
    m_sheet->close();
    if (m_sheet->getZipError() != ZIP_OK)
        fail(tr("Cannot write %1 (error %2).").arg(m_path).arg(m_sheet->getZipError()));
    // Writes the directory of the archive, without which it cannot be opened, so an error here
    // counts as well.
    m_zip->close();
    if (m_zip->getZipError() != ZIP_OK)
        fail(tr("Cannot write %1 (error %2).").arg(m_path).arg(m_zip->getZipError()));
    return m_error.isEmpty();
}
