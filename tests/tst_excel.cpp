/*
 * Tests KExcelHelper from outside: a workbook is put on disk, a helper is made for its path, and
 * sheet() with a number counting from 1 either gives a sheet or returns null with the reason in
 * lastError(). Cells are then compared as the text cellValue() returns. The .xlsx inputs are
 * generated below the work directory, from JSON, from text rows or from raw XML parts zipped
 * together, while the good .xls comes from a stored fixture. Column limit and progress callback
 * are set before the first sheet() call, so that they apply to the reading. The later tests cover
 * refusals: broken files, cancelling, and small files that unpack to far too much.
 */
#include "KExcelHelper.h"
#include "TestSupport.h"
#include "XlsxFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>


namespace {

// Only builds the path and creates nothing. An empty name gives the work directory itself, which
// is how initTestCase() gets the directory to remove.
QString workFile(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("work/") + name);
}

// Column 1 and 2 of the rows 1..count, "|"-joined per row.
QStringList firstColumns(KExcelSheet *sheet, int count)
{
    // An empty row still adds "|", so entry n - 1 always belongs to row n and gaps in a sheet show
    // up in the comparison. A null sheet gives "|" for each row too, so a failed open ends in a
    // mismatch.
    QStringList rows;
    for (int row = 1; row <= count; ++row)
        rows << KExcelHelper::cellValue(sheet, row, 1) + QLatin1Char('|') + KExcelHelper::cellValue(sheet, row, 2);
    return rows;
}

// It declares no part at all, so the workbooks built on it can be read only by following the
// relationships from one part to the next.
const QByteArray kContentTypes = "<?xml version='1.0' encoding='UTF-8'?>"
"<Types xmlns='http://schemas.openxmlformats.org/package/2006/content-types'/>";
// The entry point of the package: the target is relative to the package root and leads to
// xl/workbook.xml, whose own relationships then lead to the sheets and strings.
const QByteArray kPackageRelationships = "<?xml version='1.0' encoding='UTF-8'?>"
"<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
"<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument' Target='xl/workbook.xml'/>"
"</Relationships>";

}

// QtTest runs the private slots as tests, in the order declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once for each row. A failed QVERIFY or
// QCOMPARE returns from the slot at once, so the lines after a null check can rely on the pointer.
class TestExcel : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, so no file left by an earlier run can be read in place of a new
    // one. Nothing in this class makes the directory again; that is left to the helpers that write
    // files.
    void initTestCase() { QDir(workFile(QString())).removeRecursively(); }

    void xlsxCellsReadAsShown()
    {
        const QString path = workFile(QStringLiteral("typed.xlsx"));
        // Each value has a trap. 0.1 + 0.2 is 0.30000000000000004 as a double but must read "0.3".
        // A date format at midnight gives the date alone, while format 22 gives date and time with
        // seconds. The quoted "days" in a number format must not turn 42 into a date, nor may the
        // format add decimals. The last row starts with three empty cells, so its text belongs in
        // column 4.
        const QJsonArray values = {
            QJsonArray{"AB123", 12345},
            QJsonArray{2.5, 0.1 + 0.2},
            QJsonArray{QJsonObject{{"datetime", "2024-03-05T00:00:00"}, {"format", "yyyy-mm-dd"}},
                       QJsonObject{{"datetime", "2024-03-05T13:45:30"}, {"formatIndex", 22}}},
            QJsonArray{true, false},
            QJsonArray{QJsonObject{{"number", 42}, {"format", "#,##0.00 \"days\""}}, "Grüße 中文"},
            QJsonArray{},
            QJsonArray{QJsonValue(), QJsonValue(), QJsonValue(), "third"}};
        QVERIFY(XlsxFixture::writeWorkbook(
            path, {{"sheets", QJsonArray{QJsonObject{{"name", "Values"}, {"rows", values}},
                                         QJsonObject{{"name", "Second"}, {"rows", QJsonArray{QJsonArray{"second sheet"}}}}}}}));

        KExcelHelper helper(path);
        KExcelSheet *sheet = helper.sheet(1);
        QVERIFY2(sheet, qPrintable(helper.lastError()));
        QCOMPARE(firstColumns(sheet, 6), (QStringList{"AB123|12345", "2.5|0.3", "2024-03-05|2024-03-05 13:45:30",
                                                       "TRUE|FALSE", "42|Grüße 中文", "|"}));
        QCOMPARE(KExcelHelper::cellValue(sheet, 7, 4), QStringLiteral("third"));
        // The empty sixth row counts, since the seventh has a cell.
        QCOMPARE(sheet->rowCount(), 7);

        QCOMPARE(KExcelHelper::cellValue(helper.sheet(2), 1, 1), QStringLiteral("second sheet"));
        // A sheet number past the last one is an error with its own message, and the sheets read
        // before stay unaffected by asking.
        QVERIFY(!helper.sheet(3));
        QVERIFY2(helper.lastError().contains(QStringLiteral("has no sheet 3")), qPrintable(helper.lastError()));
        helper.close(true);
        // A null sheet reads as empty text, so the result of sheet() may be passed straight on.
        QCOMPARE(KExcelHelper::cellValue(nullptr, 1, 1), QString());
    }

    // Shared strings with rich-text and phonetic runs, inline strings, rows
    // and cells without an "r" attribute, and no dimension, as other writers make them.
    void xlsxWrittenByHand()
    {
        // sheetId is 7, yet the sheet is asked for as 1: the number is the position in the list,
        // and r:id leads to the part.
        const QByteArray workbook = "<?xml version='1.0' encoding='UTF-8'?>"
"<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
"<sheets><sheet name='List' sheetId='7' r:id='rIdSheet'/></sheets></workbook>";
        // The two targets take different forms: one is absolute from the package root, the other
        // relative to xl/, the folder of the workbook part. The strings part also has an unusual
        // name, so it must be found by its relationship type.
        const QByteArray relationships = "<?xml version='1.0' encoding='UTF-8'?>"
"<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
"<Relationship Id='rIdStrings' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' Target='/xl/strings.xml'/>"
"<Relationship Id='rIdSheet' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' Target='sheets/list.xml'/>"
"</Relationships>";
        // String 0 is "plain". String 1 joins its runs to "AB12 3", keeping the inner space and
        // leaving out the phonetic "fu". String 2 is empty but must still take up an index.
        const QByteArray strings = "<?xml version='1.0' encoding='UTF-8'?>"
"<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
"<si><t>plain</t></si>"
"<si><r><rPr><b/></rPr><t>AB</t></r><r><t xml:space='preserve'>12 3</t></r><rPh sb='0' eb='1'><t>fu</t></rPh></si>"
"<si><t/></si>"
"</sst>";
        // The elements carry a namespace prefix, so names must be matched without it. Missing
        // positions continue from the previous one: two rows are 1 and 2, r='5' jumps to 5, and
        // the next is 6. Likewise the cell after B5 is C5.
        const QByteArray sheet = "<?xml version='1.0' encoding='UTF-8'?>"
"<x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><x:sheetData>"
"<x:row><x:c t='s'><x:v>1</x:v></x:c><x:c t='s'><x:v>0</x:v></x:c></x:row>"
"<x:row><x:c t='inlineStr'><x:is><x:t>in</x:t></x:is></x:c><x:c t='inlineStr'><x:is><x:r><x:t>li</x:t></x:r><x:r><x:t>ne</x:t></x:r></x:is></x:c></x:row>"
"<x:row r='5'><x:c r='B5'><x:v>7</x:v></x:c><x:c><x:v>1.25E+2</x:v></x:c></x:row>"
"<x:row><x:c t='s'><x:v>2</x:v></x:c><x:c t='str'><x:f>A1</x:f><x:v>formula</x:v></x:c><x:c t='e'><x:v>#N/A</x:v></x:c><x:c t='s'/><x:c t='b'/></x:row>"
"</x:sheetData></x:worksheet>";
        const QString path = workFile(QStringLiteral("by-hand.xlsx"));
        QVERIFY(XlsxFixture::writeZip(path, {{"[Content_Types].xml", kContentTypes},
                                             {"_rels/.rels", kPackageRelationships},
                                             {"xl/workbook.xml", workbook},
                                             {"xl/_rels/workbook.xml.rels", relationships},
                                             {"xl/strings.xml", strings},
                                             {"xl/sheets/list.xml", sheet}}));
        KExcelHelper helper(path);
        KExcelSheet *list = helper.sheet(1);
        QVERIFY2(list, qPrintable(helper.lastError()));
        // Rows 3 and 4 are not in the XML and read as empty.
        QCOMPARE(firstColumns(list, 6), (QStringList{"AB12 3|plain", "in|line", "|", "|", "|7", "|formula"}));
        // 1.25E+2 is shown as a plain number, without the exponent.
        QCOMPARE(KExcelHelper::cellValue(list, 5, 3), QStringLiteral("125"));
        QCOMPARE(KExcelHelper::cellValue(list, 6, 3), QStringLiteral("#N/A"));
        // A shared-string cell without a value must not fall back to index 0, which would show
        // "plain", and a boolean without a value must not show FALSE.
        QCOMPARE(KExcelHelper::cellValue(list, 6, 4), QString());
        QCOMPARE(KExcelHelper::cellValue(list, 6, 5), QString());
    }

    void xlsFromFixture()
    {
        KExcelHelper helper(TestSupport::fixture(QStringLiteral("typed.xls")));
        KExcelSheet *values = helper.sheet(1);
        QVERIFY2(values, qPrintable(helper.lastError()));
        // Spaces around a text are kept, and in row 5 the empty second column does not shift the
        // text of the third.
        QCOMPARE(firstColumns(values, 5),
                 (QStringList{"AB123|12345", "  spaced  |2.5", "when|2024-03-05", "flag|1", "Grüße 中文|"}));
        QCOMPARE(KExcelHelper::cellValue(values, 5, 3), QStringLiteral("third column"));
        QCOMPARE(KExcelHelper::cellValue(helper.sheet(2), 1, 1), QStringLiteral("second sheet"));
        QVERIFY(!helper.sheet(3));
    }

    // The signature decides the reader: an ".xls" that is really an ".xlsx" is read all the same.
    void signatureNotEnding()
    {
        const QString path = workFile(QStringLiteral("really-xlsx.xls"));
        QVERIFY(XlsxFixture::writeTextRows(path, {{"k", "v"}}));
        KExcelHelper helper(path);
        QCOMPARE(firstColumns(helper.sheet(1), 1), QStringList{"k|v"});
    }

    void badWorkbooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("text renamed") << "notes.xlsx" << QByteArray("just some text\n")
                                      << "is not an Excel workbook (.xls or .xlsx).";
        QTest::newRow("empty file") << "empty.xls" << QByteArray() << "is not an Excel workbook (.xls or .xlsx).";
        // Four signature bytes and seven of text make 11. The file passes as a zip by its start,
        // so the failure has to come from reading the archive.
        QTest::newRow("broken zip") << "broken.xlsx" << QByteArray("PK\x03\x04garbage", 11) << "damaged zip archive";
        // The same for the older format: the eight-byte OLE2 signature plus five bytes of text.
        QTest::newRow("broken ole2") << "broken.xls" << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13)
                                     << "is not a readable Excel 97-2003 workbook";
    }
    void badWorkbooks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const QString path = workFile(name);
        QVERIFY(TestSupport::writeFile(path, content));
        KExcelHelper helper(path);
        QVERIFY(!helper.sheet(1));
        QVERIFY2(helper.lastError().contains(message), qPrintable(helper.lastError()));
        // The message must name the file.
        QVERIFY(helper.lastError().contains(path));
        helper.close(true);
    }

    // A sound zip without a workbook gets a message of its own, different from that for a damaged
    // archive or an unknown signature.
    void zipThatIsNoWorkbook()
    {
        const QString path = workFile(QStringLiteral("pictures.xlsx"));
        QVERIFY(XlsxFixture::writeZip(path, {{"readme.txt", "hello"}}));
        KExcelHelper helper(path);
        QVERIFY(!helper.sheet(1));
        QVERIFY2(helper.lastError().contains(QStringLiteral("is a zip archive but not an Excel workbook")),
                 qPrintable(helper.lastError()));

        KExcelHelper missing(workFile(QStringLiteral("nowhere.xlsx")));
        QVERIFY(!missing.sheet(1));
        QVERIFY(missing.lastError().startsWith(QStringLiteral("Cannot open")));
    }

    // An empty sheet is no error: sheet() returns a sheet with 0 rows, and null is kept for
    // failures.
    void emptyFirstSheet()
    {
        const QString path = workFile(QStringLiteral("empty-sheet.xlsx"));
        QVERIFY(XlsxFixture::writeTextRows(path, {}));
        KExcelHelper helper(path);
        KExcelSheet *sheet = helper.sheet(1);
        QVERIFY2(sheet, qPrintable(helper.lastError()));
        QCOMPARE(sheet->rowCount(), 0);
        QCOMPARE(KExcelHelper::cellValue(sheet, 1, 1), QString());
    }

    // 100,000 rows of five columns, read keeping two columns, with progress
    // reports that can cancel.
    void hugeSheetColumnLimitAndCancel()
    {
        const QString path = workFile(QStringLiteral("huge.xlsx"));
        const int rows = 100000;
        QVERIFY(XlsxFixture::writeWorkbook(
            path, {{"constantMemory", true}, {"sheets", QJsonArray{QJsonObject{{"generatedRows", rows}}}}}));

        KExcelHelper helper(path);
        helper.setColumnLimit(2);
        int reports = 0;
        qint64 lastDone = -1;
        // Returning false cancels. Should done ever pass total, this callback would cancel the
        // read and the null check below would fail.
        helper.setProgress([&](qint64 done, qint64 total) {
            ++reports;
            lastDone = done;
            return done <= total;
        });
        KExcelSheet *sheet = helper.sheet(1);
        QVERIFY2(sheet, qPrintable(helper.lastError()));
        QCOMPARE(sheet->rowCount(), rows);
        // The generated numbers run one behind the row, so row 100000 holds 99999.
        QCOMPARE(KExcelHelper::cellValue(sheet, rows, 1), QStringLiteral("KEY99999"));
        QCOMPARE(KExcelHelper::cellValue(sheet, rows, 2), QStringLiteral("99999"));
        // Column 3 is in the file but past the limit of 2, so it reads as empty.
        QCOMPARE(KExcelHelper::cellValue(sheet, 1, 3), QString());
        QVERIFY(reports > 100);
        QVERIFY(lastDone > 0);

        // A fresh helper, cancelled halfway: with a total of 1000 the callback agrees up to 499
        // and refuses from 500 on. A cancelled read gives no partial sheet.
        KExcelHelper cancelled(path);
        cancelled.setProgress([](qint64 done, qint64 total) { return done < total / 2; });
        QVERIFY(!cancelled.sheet(1));
        QVERIFY(cancelled.wasCanceled());
        QVERIFY(cancelled.lastError().contains(QStringLiteral("was cancelled")));
    }

    // Workbooks of a few MB whose parts unpack to hundreds of MB, or whose
    // cells repeat a long text, are refused as too large, naming the file,
    // instead of exhausting memory.
    void inflatingWorkbooksRefused_data()
    {
        // The large part is head, then body repeated times over, then tail. Each row is sized to
        // break one limit.
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("times");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<QString>("reason");
        const QByteArray sst = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>";
        const QByteArray sheetData = "<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>";
        // 40,000 strings of 1,000 characters are 40 million characters, about 80 MB at two bytes
        // each as in a QString. The XML itself is only some 41 MB, well under the limit for an
        // unpacked part.
        QTest::newRow("shared strings") << "xl/sharedStrings.xml" << sst << "<si><t>" + QByteArray(1000, 'x') + "</t></si>"
                                        << qint64(40000) << QByteArray("</sst>")
                                        << "its shared strings take more than 64 MB";
        // Cells past the two columns kept cost nothing to keep, only to unpack.
        QTest::newRow("sheet past its unpacked size") << "xl/worksheets/sheet1.xml" << sheetData + "<row r='1'>"
                                                      << QByteArray("<c r='Z1'><v>1</v></c>") << qint64(13000000)
                                                      << QByteArray("</row></sheetData></worksheet>")
                                                      << "its part xl/worksheets/sheet1.xml unpacks to more than 256 MB";
        // 40 rows of two cells repeat a string of a million characters 80 times. Sheet and strings
        // are both small when unpacked, so only counting the text for each cell finds the excess.
        QTest::newRow("cells repeating a long string")
            << "xl/worksheets/sheet1.xml" << sheetData
            << QByteArray("<row><c t='s'><v>1</v></c><c t='s'><v>1</v></c></row>") << qint64(40)
            << QByteArray("</sheetData></worksheet>") << "the texts of its sheet take more than 64 MB";
    }
    void inflatingWorkbooksRefused()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(qint64, times);
        QFETCH(QByteArray, tail);
        QFETCH(QString, reason);
        const QByteArray workbook = "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
                                    "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
                                    "<sheets><sheet name='List' sheetId='1' r:id='rId1'/></sheets></workbook>";
        const QByteArray relationships =
            "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
            "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
            "Target='worksheets/sheet1.xml'/>"
            "<Relationship Id='rId2' Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
            "Target='sharedStrings.xml'/></Relationships>";
        // Holds only the small parts; the large one is passed to writeZip() separately, as pieces
        // and a count.
        QList<QPair<QString, QByteArray>> parts = {{"[Content_Types].xml", kContentTypes},
                                                   {"_rels/.rels", kPackageRelationships},
                                                   {"xl/workbook.xml", workbook},
                                                   {"xl/_rels/workbook.xml.rels", relationships}};
        // The other part is small: a sheet naming the first string, or strings of which the second is long.
        if (part == QLatin1String("xl/sharedStrings.xml"))
            parts.append({QStringLiteral("xl/worksheets/sheet1.xml"),
                          QByteArray("<worksheet xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                                     "<sheetData><row><c t='s'><v>0</v></c></row></sheetData></worksheet>")});
        else
            parts.append({QStringLiteral("xl/sharedStrings.xml"),
                          "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>AB123</t></si>"
                          "<si><t>" + QByteArray(1000000, 'y') + "</t></si></sst>"});
        const QString path = workFile(QStringLiteral("inflating.xlsx"));
        QVERIFY(XlsxFixture::writeZip(path, parts, {part, head, body, times, tail}));
        // The file on disk stays under 4 MB, so its size alone gives no reason to refuse it.
        QVERIFY(QFileInfo(path).size() < 4 * 1024 * 1024);

        KExcelHelper helper(path);
        helper.setColumnLimit(2);
        QVERIFY(!helper.sheet(1));
        // The two-argument arg() fills both places in one pass, so a percent sign in the path is
        // not taken for a placeholder.
        QCOMPARE(helper.lastError(), QStringLiteral("%1 is too large to read: %2.").arg(path, reason));
        // Being too large must not look like a cancel by the user.
        QVERIFY(!helper.wasCanceled());
        QFile::remove(path);
    }
};

// No window is needed, but the application object is: applicationDirPath() in workFile() depends
// on it.
QTEST_GUILESS_MAIN(TestExcel)
#include "tst_excel.moc"
