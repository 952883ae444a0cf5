/*
 * Turns one sheet of a zipped XML workbook into a KSheetCells. readSheet() follows the package:
 * the root relationships lead to the workbook part, this names the sheet's relationship id, and
 * the workbook's relationships lead to the sheet, the shared strings and the styles. Strings and
 * styles are read before the cells, because cellText() resolves each cell at once. Each part is
 * read through a KXlsxPart, which stops at a limit, and chargePart() then takes its size off the
 * budget that the parts share. Failures go through fail(), which keeps the first message.
 */
#include "KXlsxReader.h"

#include "KSheetCells.h"

#include <QDir>
#include <QXmlStreamReader>

#include <quazip/quazipfile.h>

namespace {

const QString kOfficeDocumentType = QStringLiteral("/officeDocument");
const QString kSharedStringsType = QStringLiteral("/sharedStrings");
const QString kStylesType = QStringLiteral("/styles");
constexpr int kRowsPerProgressReport = 512;

// Bounds of what a workbook may cost, far above any list a user imports (a
// sheet of a million rows of two columns unpacks to about 100 MB): a zip
// part of 1 MB can unpack to a GB of repeated text, and a short shared
// string can be referenced by a million cells. Unpacking is streamed, so
// the first two bound time; the kept texts are what stays in memory.
constexpr qint64 kMB = 1024 * 1024;
constexpr qint64 kMaxPartBytes = 256 * kMB;
constexpr qint64 kMaxWorkbookBytes = 512 * kMB;
constexpr qint64 kMaxKeptTextBytes = 64 * kMB;

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
// Memory that texts take as they are kept: UTF-16 and an index entry each.
qint64 keptBytes(qint64 characters, qint64 texts)
{
    // The 16 bytes match an index entry of KSheetCells. A million texts of 10 characters count as
    // 20,000,000 + 16,000,000 bytes, within the 64 MB (67,108,864 bytes) of kMaxKeptTextBytes.
    return characters * qint64(sizeof(QChar)) + texts * 16;
}

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString relationshipsPart(const QString &part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// Targets are relative to the folder of the part that names them: "worksheets/sheet1.xml" in
// "xl/workbook.xml" gives "xl/worksheets/sheet1.xml". A leading slash means the root of the
// package, so "/xl/styles.xml" gives "xl/styles.xml". An empty sourcePart stands for the package
// itself.
QString resolveTarget(const QString &sourcePart, const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    const int slash = sourcePart.lastIndexOf(QLatin1Char('/'));
    return QDir::cleanPath(sourcePart.left(slash + 1) + target);
}

// "AB12" -> column 28, row 12; false for a reference without a column.
bool parseCellReference(QStringView reference, int *row, int *column)
{
    int letters = 0;
    int col = 0;
    while (letters < reference.size() && reference.at(letters).isLetter()) {
        // Letters are digits of base 26 that run from 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28.
        col = col * 26 + (reference.at(letters).toUpper().unicode() - 'A' + 1);
        ++letters;
    }
    if (letters == 0 || col < 1)
        return false;
    *column = col;
    bool ok = false;
    // A reference without a usable row number still counts: row 0 tells readCells() to keep the
    // row it is in.
    const int r = reference.mid(letters).toInt(&ok);
    *row = ok ? r : 0;
    return true;
}

// The text of the <t> elements inside the current element (a shared string
// or an inline string), rich-text runs joined, phonetic runs left out.
// The workbook format writes characters that XML cannot hold as _xHHHH_
// (and a literal "_x" sequence as _x005F_ followed by the rest).
QString decodedEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString decoded;
    decoded.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        bool ok = false;
        // An escape takes seven characters, so i + 6 must still lie in the text.
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() && text.at(i + 1) == QLatin1Char('x')
            && text.at(i + 6) == QLatin1Char('_')) {
            const ushort code = QStringView(text).mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                decoded += QChar(code);
                // With the loop's own step this passes all seven characters, and what follows is
                // not decoded again: "_x005F_x0041_" gives the literal "_x0041_".
                i += 6;
                continue;
            }
        }
        decoded += text.at(i);
    }
    return decoded;
}

// Expects the reader on the start tag of the element and leaves it on the matching end tag. depth
// counts the open elements, beginning with that one. readElementText() and skipCurrentElement()
// consume the end tags of t and rPh themselves, so depth leaves these out.
QString collectText(QXmlStreamReader &xml)
{
    QString text;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("t"))
                text += decodedEscapes(xml.readElementText(QXmlStreamReader::IncludeChildElements));
            else if (xml.name() == QLatin1String("rPh"))
                xml.skipCurrentElement();
            else
                ++depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    return text;
}

}

// One part of the workbook, handing out what it unpacks to up to a limit;
// past the limit it reads as ended and says so.
class KXlsxPart : public QIODevice
{
public:
    KXlsxPart(QuaZip *zip, qint64 limit)
        : m_file(zip)
        , m_limit(limit)
    {
    }

    bool open()
    {
        return m_file.open(QIODevice::ReadOnly) && QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    bool exceeded() const { return m_exceeded; }
    qint64 unpacked() const { return m_unpacked; }
    // The size the zip declares, for progress only: it need not be true.
    qint64 declaredSize() const { return m_file.usize(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // At the limit one more byte is tried: a part of exactly m_limit bytes ends normally,
        // while a longer one is marked as exceeded and reads as an error from then on.
        if (m_unpacked >= m_limit) {
            char more = 0;
            m_exceeded = m_exceeded || m_file.read(&more, 1) == 1;
            return m_exceeded ? -1 : 0;
        }
        const qint64 read = m_file.read(data, qMin(maxSize, m_limit - m_unpacked));
        if (read > 0)
            m_unpacked += read;
        return read;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QuaZipFile m_file;
    qint64 m_limit;
    qint64 m_unpacked = 0;
    bool m_exceeded = false;
};

KXlsxReader::KXlsxReader(const QString &path, int columnLimit, KProgressCallback progress)
    : m_path(path)
    , m_columnLimit(columnLimit)
    , m_progress(std::move(progress))
    , m_zip(path)
    , m_unpackBudget(kMaxWorkbookBytes)
{
}

KXlsxReader::~KXlsxReader()
{
    if (m_zip.isOpen())
        m_zip.close();
}

// The smaller of the limit for one part and what the workbook has left: after parts of 200 and 250
// MB, 62 of the 512 MB remain and bound the next part.
qint64 KXlsxReader::partLimit() const
{
    return qMin(kMaxPartBytes, m_unpackBudget);
}

bool KXlsxReader::chargePart(const KXlsxPart &file, const QString &part)
{
    // Must be settled before the subtraction, since it asks which of the two limits partLimit()
    // gave this part.
    const bool cutByWorkbookLimit = m_unpackBudget < kMaxPartBytes;
    m_unpackBudget -= file.unpacked();
    if (!file.exceeded())
        return true;
    return fail(cutByWorkbookLimit
                    ? tooLarge(tr("its parts unpack to more than %1 MB").arg(kMaxWorkbookBytes / kMB))
                    : tooLarge(tr("its part %1 unpacks to more than %2 MB").arg(part).arg(kMaxPartBytes / kMB)));
}

QString KXlsxReader::tooLarge(const QString &why) const
{
    return tr("%1 is too large to read: %2.").arg(m_path, why);
}

bool KXlsxReader::fail(const QString &reason)
{
    // Callers may fail again on the way out. When relationshipsOf() refuses the workbook's
    // relationships as too large and returns none, readSheet() goes on to report a missing sheet,
    // which must not replace the real cause.
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

// Works once per object: the zip stays open until the destructor, and the budget, the shared
// strings and the styles are not reset.
std::unique_ptr<KExcelSheet> KXlsxReader::readSheet(int index)
{
    if (!m_zip.open(QuaZip::mdUnzip)) {
        fail(tr("%1 is not an Excel workbook: it is a damaged zip archive.").arg(m_path));
        return nullptr;
    }
    const QString workbook = officeDocumentPart();
    if (workbook.isEmpty()) {
        fail(tr("%1 is a zip archive but not an Excel workbook.").arg(m_path));
        return nullptr;
    }
    QString sheetId;
    if (!readWorkbook(workbook, index, &sheetId))
        return nullptr;

    const QHash<QString, Relationship> relationships = relationshipsOf(workbook);
    const QString sheetPart = relationships.contains(sheetId)
                                  ? resolveTarget(workbook, relationships.value(sheetId).target)
                                  : QString();
    if (sheetPart.isEmpty()) {
        fail(tr("%1: the workbook names a sheet that it does not contain.").arg(m_path));
        return nullptr;
    }
    // A workbook may lack shared strings or styles; only a part that is present but cannot be read
    // stops the reading.
    const QString sharedStrings = relationshipTarget(relationships, kSharedStringsType);
    if (!sharedStrings.isEmpty() && !readSharedStrings(resolveTarget(workbook, sharedStrings)))
        return nullptr;
    const QString styles = relationshipTarget(relationships, kStylesType);
    if (!styles.isEmpty() && !readStyles(resolveTarget(workbook, styles)))
        return nullptr;

    auto cells = std::make_unique<KSheetCells>();
    if (!readCells(sheetPart, *cells))
        return nullptr;
    cells->finish();
    return cells;
}

QString KXlsxReader::officeDocumentPart()
{
    // An empty part name asks for the relationships of the package itself.
    const QString target = relationshipTarget(relationshipsOf(QString()), kOfficeDocumentType);
    if (!target.isEmpty())
        return resolveTarget(QString(), target);
    // Some writers leave out the package relationships; the usual place then.
    const QString usual = QStringLiteral("xl/workbook.xml");
    return m_zip.setCurrentFile(usual, QuaZip::csInsensitive) ? usual : QString();
}

QHash<QString, KXlsxReader::Relationship> KXlsxReader::relationshipsOf(const QString &part)
{
    QHash<QString, Relationship> relationships;
    const QString name = part.isEmpty() ? QStringLiteral("_rels/.rels") : relationshipsPart(part);
    // Names are compared without regard to case, as package part names are. A part without
    // relationships is no failure here; the callers deal with an empty result.
    if (!m_zip.setCurrentFile(name, QuaZip::csInsensitive))
        return relationships;
    // QuaZipFile reads the entry that is current in m_zip, so setCurrentFile() must come first,
    // and each KXlsxPart is gone before the next part is selected.
    KXlsxPart file(&m_zip, partLimit());
    if (!file.open())
        return relationships;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            relationships.insert(attributes.value(QLatin1String("Id")).toString(),
                                 {attributes.value(QLatin1String("Type")).toString(),
                                  attributes.value(QLatin1String("Target")).toString()});
        }
    }
    if (!chargePart(file, name))
        relationships.clear();
    return relationships;
}

QString KXlsxReader::relationshipTarget(const QHash<QString, Relationship> &relationships,
                                        const QString &typeSuffix) const
{
    for (const Relationship &relationship : relationships) {
        // Compares only the end, because the transitional and the strict form of the format put
        // different namespaces before the same last word.
        if (relationship.type.endsWith(typeSuffix))
            return relationship.target;
    }
    return QString();
}

bool KXlsxReader::xmlFailed(const QXmlStreamReader &xml, const QString &part)
{
    return fail(tr("%1 is damaged: %2 cannot be read (%3, line %4).")
                    .arg(m_path, part, xml.errorString())
                    .arg(xml.lineNumber()));
}

bool KXlsxReader::readWorkbook(const QString &part, int index, QString *sheetId)
{
    if (!m_zip.setCurrentFile(part, QuaZip::csInsensitive))
        return fail(tr("%1 is a zip archive but not an Excel workbook.").arg(m_path));
    KXlsxPart file(&m_zip, partLimit());
    if (!file.open())
        return fail(tr("%1 is damaged: %2 cannot be read.").arg(m_path, part));
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("workbook")) {
        // The size is settled before the XML error, here and in the other readers: a part cut off
        // at its limit also looks like broken XML, and the message must say too large instead of
        // damaged.
        if (!chargePart(file, part))
            return false;
        return xml.hasError() ? xmlFailed(xml, part)
                              : fail(tr("%1 is a zip archive but not an Excel workbook.").arg(m_path));
    }
    int sheetsSeen = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            // Kept in a variable because date1904 only points into it.
            const QXmlStreamAttributes attributes = xml.attributes();
            const QStringView date1904 = attributes.value(QLatin1String("date1904"));
            m_date1904 = date1904 == QLatin1String("1") || date1904 == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet") && ++sheetsSeen == index) {
            // The local name is compared, so r:id matches whatever its prefix, while the sheetId
            // attribute does not: sheetId="3" r:id="rId1" gives rId1.
            for (const QXmlStreamAttribute &attribute : xml.attributes()) {
                if (attribute.name() == QLatin1String("id"))
                    *sheetId = attribute.value().toString();
            }
            // The rest of the part is not needed: workbookPr stands before the sheets in the
            // format, so m_date1904 is set by now.
            return chargePart(file, part);
        }
    }
    if (!chargePart(file, part))
        return false;
    if (xml.hasError())
        return xmlFailed(xml, part);
    // Also reached for an index below 1, which no sheet number matches.
    return fail(sheetsSeen == 0 ? tr("%1 holds no worksheet.").arg(m_path)
                                : tr("%1 has no sheet %2.").arg(m_path).arg(index));
}

bool KXlsxReader::readSharedStrings(const QString &part)
{
    if (!m_zip.setCurrentFile(part, QuaZip::csInsensitive))
        return true;
    KXlsxPart file(&m_zip, partLimit());
    if (!file.open())
        return fail(tr("%1 is damaged: %2 cannot be read.").arg(m_path, part));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            // The strings share m_sharedText, and m_sharedStart holds where each begins: "ab", ""
            // and "cde" give "abcde" with starts 0, 2, 2 and the closing 5.
            m_sharedStart.append(m_sharedText.size());
            m_sharedText += collectText(xml);
            // Checked after each string, so the texts pass the bound by one string at most.
            if (keptBytes(m_sharedText.size(), m_sharedStart.size()) > kMaxKeptTextBytes) {
                m_sharedText.clear();
                m_sharedStart.clear();
                return fail(tooLarge(tr("its shared strings take more than %1 MB").arg(kMaxKeptTextBytes / kMB)));
            }
        }
    }
    // The end of the last string, which lets sharedString() take each length as the difference of
    // two neighbours.
    m_sharedStart.append(m_sharedText.size());
    if (!chargePart(file, part))
        return false;
    return xml.hasError() ? xmlFailed(xml, part) : true;
}

QString KXlsxReader::sharedString(int index) const
{
    // The last start is the closing one and names no string: with four starts, index 2 is the last
    // valid one.
    if (index < 0 || index + 1 >= m_sharedStart.size())
        return QString();
    return m_sharedText.mid(m_sharedStart.at(index), m_sharedStart.at(index + 1) - m_sharedStart.at(index));
}

bool KXlsxReader::readStyles(const QString &part)
{
    if (!m_zip.setCurrentFile(part, QuaZip::csInsensitive))
        return true;
    KXlsxPart file(&m_zip, partLimit());
    if (!file.open())
        return fail(tr("%1 is damaged: %2 cannot be read.").arg(m_path, part));
    QHash<int, QString> formatCodes;
    QVector<int> cellFormats;
    // Only the xf elements of cellXfs count: a cell's s attribute is an index into that list,
    // while cellStyleXfs holds xf elements of its own.
    bool inCellFormats = false;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (xml.name() == QLatin1String("numFmt"))
                formatCodes.insert(attributes.value(QLatin1String("numFmtId")).toInt(),
                                   attributes.value(QLatin1String("formatCode")).toString());
            else if (xml.name() == QLatin1String("cellXfs"))
                inCellFormats = true;
            else if (inCellFormats && xml.name() == QLatin1String("xf"))
                cellFormats.append(attributes.value(QLatin1String("numFmtId")).toInt());
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellFormats = false;
        }
    }
    if (!chargePart(file, part))
        return false;
    if (xml.hasError())
        return xmlFailed(xml, part);
    // Resolved after the loop, when the declared format codes are known. A format without a
    // declared code, as built-in ones may be, goes to kindOfFormat() with an empty code. The order
    // of the xf elements is kept, so that s stays a valid index.
    for (int formatId : qAsConst(cellFormats))
        m_styleKinds.append(KExcelCellText::kindOfFormat(formatId, formatCodes.value(formatId)));
    return true;
}

bool KXlsxReader::readCells(const QString &part, KSheetCells &cells)
{
    if (!m_zip.setCurrentFile(part, QuaZip::csInsensitive))
        return fail(tr("%1 is damaged: its sheet %2 is missing.").arg(m_path, part));
    KXlsxPart file(&m_zip, partLimit());
    if (!file.open())
        return fail(tr("%1 is damaged: %2 cannot be read.").arg(m_path, part));
    const qint64 total = file.declaredSize();
    qint64 keptCharacters = 0;
    qint64 keptCells = 0;

    QXmlStreamReader xml(&file);
    int row = 0;
    int column = 0;
    int rowsSinceReport = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("sheetData"))
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;

        if (xml.name() == QLatin1String("row")) {
            bool ok = false;
            const int number = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            // A row without a number follows the one before it: after r="5" comes 6.
            row = ok && number > 0 ? number : row + 1;
            column = 0;
            if (m_progress && ++rowsSinceReport >= kRowsPerProgressReport) {
                rowsSinceReport = 0;
                if (!m_progress(file.unpacked(), total)) {
                    m_canceled = true;
                    return fail(tr("Reading %1 was cancelled.").arg(m_path));
                }
            }
            continue;
        }
        if (xml.name() != QLatin1String("c"))
            continue;

        QString type;
        int style = 0;
        {
            const QXmlStreamAttributes attributes = xml.attributes();
            int referencedRow = 0;
            int referencedColumn = 0;
            // A reference sets the position, and a cell without one stands right of its neighbour:
            // after "C4" comes column 4 of row 4.
            if (parseCellReference(attributes.value(QLatin1String("r")), &referencedRow, &referencedColumn)) {
                column = referencedColumn;
                if (referencedRow > 0)
                    row = referencedRow;
            } else {
                ++column;
            }
            type = attributes.value(QLatin1String("t")).toString();
            style = attributes.value(QLatin1String("s")).toInt();
        }
        // Skipped only after its position is known, so that a following cell without a reference
        // still counts on from it.
        if (m_columnLimit > 0 && column > m_columnLimit) {
            xml.skipCurrentElement();
            continue;
        }
        QString value;
        QString inlineText;
        // Each branch consumes its child through the end tag, so the next end tag of a c is the
        // cell's own. A formula is skipped; its stored result is in v.
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType inner = xml.readNext();
            if (inner == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c"))
                break;
            if (inner != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("v"))
                value = xml.readElementText();
            else if (xml.name() == QLatin1String("is"))
                inlineText = collectText(xml);
            else
                xml.skipCurrentElement();
        }
        const QString text = cellText(type, style, value, inlineText);
        // Counted before the text is added, and once for each cell, because KSheetCells stores a
        // copy even when many cells name the same shared string. Empty texts take no entry there.
        keptCharacters += text.size();
        keptCells += text.isEmpty() ? 0 : 1;
        if (keptBytes(keptCharacters, keptCells) > kMaxKeptTextBytes)
            return fail(tooLarge(tr("the texts of its sheet take more than %1 MB").arg(kMaxKeptTextBytes / kMB)));
        cells.add(row, column, text);
    }
    if (!chargePart(file, part))
        return false;
    if (xml.hasError())
        return xmlFailed(xml, part);
    // Reading stops at the end of the cells, which may be short of the part's end, so the last
    // report gives the full total. Its answer no longer cancels anything.
    if (m_progress)
        m_progress(total, total);
    return true;
}

QString KXlsxReader::cellText(const QString &type, int style, const QString &value,
                              const QString &inlineText) const
{
    // An empty value also covers a cell that has only a style, where inlineText is empty as well.
    if (type == QLatin1String("inlineStr") || value.isEmpty())
        return inlineText;
    if (type == QLatin1String("s"))
        return sharedString(value.toInt());
    if (type == QLatin1String("b"))
        return KExcelCellText::boolean(value.trimmed() == QLatin1String("1")
                                       || value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    // Formula strings, error values and ISO dates are kept as they stand.
    if (type == QLatin1String("str") || type == QLatin1String("e") || type == QLatin1String("d"))
        return value;
    // What is left is taken for a number, the default type; a value that does not parse is kept as
    // written.
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return value;
    // A style outside the list, or a workbook without styles, counts as a plain number.
    const KExcelCellText::NumberKind kind = m_styleKinds.value(style, KExcelCellText::NumberKind::Number);
    return kind == KExcelCellText::NumberKind::Number ? KExcelCellText::number(number)
                                                      : KExcelCellText::serialDate(number, kind, m_date1904);
}
