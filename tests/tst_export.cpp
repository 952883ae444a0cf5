/*
 * Runs table export to CSV and XLSX, the reading of such files, and the import of edited cells
 * against a small SQLite database. Before each test, init rebuilds that database from kScheme at
 * the path in m_scheme, while exported files collect in one temporary folder that the tests share.
 * CSV output is compared byte by byte, and both formats are read back through KExcelHelper. The
 * round trip joins the two halves: export, preview without changes, edit, preview, apply, then
 * preview once more.
 */
#include "KColumnsImport.h"
#include "KExcelCellText.h"
#include "KExcelHelper.h"
#include "KTableExport.h"
#include "TestSupport.h"
#include "XlsxFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A product table whose key is not its first column and whose values need
// quoting, keep leading zeros or are no text at all.
const QStringList kScheme = {
    "create table __product_idx (name text, product_code text, price real, stock integer, note text)",
    "insert into __product_idx values ('plain', '007', 1.5, 3, 'a, b')",
    "insert into __product_idx values ('quote', '0815', 0.1, -2, 'say \"hi\"')",
    "insert into __product_idx values ('lines', 'AB123', 2, null, 'one\ntwo')",
    "insert into __product_idx values (null, '60HZ_X', 1e20, 12345678901234567, ' spaced ')",
};

// Texts that XML cannot hold as they are, or that read like the workbook's own escapes.
const QStringList kEscapedTexts = {"tab\there", QStringLiteral("vertical\x0Btab"), "_x0041_ stays", "a < b & c"};

// A file that cannot be opened gives the text "<missing>", so a comparison tells it apart from a
// file that exists but is empty.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The cells of the first sheet, one "a|b|c" text per row.
QStringList sheetRows(const QString &path, int columns)
{
    KExcelHelper helper(path);
    KExcelSheet *sheet = helper.sheet(1);
    // An unreadable file becomes a single row holding the reader's error, so the comparison in the
    // calling test fails and carries the reason.
    if (!sheet)
        return {QStringLiteral("<unreadable> ") + helper.lastError()};
    QStringList rows;
    // Rows and columns count from 1, so rowCount() itself is the last row to read.
    for (int row = 1; row <= sheet->rowCount(); ++row) {
        QStringList cells;
        // The caller chooses how many columns to compare. A smaller number than the sheet has
        // checks just the left ones, as the filter test does with 2.
        for (int column = 1; column <= columns; ++column)
            cells << sheet->cell(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// The cells of the first sheet by row, as texts.
QList<QStringList> sheetCells(const QString &path)
{
    QList<QStringList> rows;
    KExcelHelper helper(path);
    KExcelSheet *sheet = helper.sheet(1);
    // Without a sheet the loop ends at once and the list stays empty. The caller therefore has to
    // check a known cell before it indexes into the rows.
    for (int row = 1; sheet && row <= sheet->rowCount(); ++row) {
        QStringList cells;
        // Five is the number of columns in __product_idx, and the exported sheet has the same
        // five.
        for (int column = 1; column <= 5; ++column)
            cells << sheet->cell(row, column);
        rows << cells;
    }
    return rows;
}

// Saves the cells again as a spreadsheet program does: with libxlsxwriter,
// numbers as numbers, the codes of the first column as texts.
bool resaveWorkbook(const QString &path, const QList<QStringList> &rows)
{
    QJsonArray sheetRows;
    for (int row = 0; row < rows.size(); ++row) {
        QJsonArray cells;
        for (int column = 0; column < rows.at(row).size(); ++column) {
            const QString text = rows.at(row).at(column);
            // A cell is stored as a number only if formatting the parsed value gives the same text
            // again. "0.25" can pass, while "007" parses to 7 and stays text. Row 0 is the header
            // and column 0 the key, so both stay text even where they look like plain numbers.
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            if (text.isEmpty())
                cells.append(QJsonValue());
            else if (row > 0 && column > 0 && isNumber && KExcelCellText::number(number) == text)
                cells.append(number);
            else
                cells.append(text);
        }
        sheetRows.append(cells);
    }
    return XlsxFixture::writeWorkbook(path, {{"sheets", QJsonArray{QJsonObject{{"name", "edited"}, {"rows", sheetRows}}}}});
}

// Gives one "key|column|old|new" text per change, in the order the import lists them. NULL is
// spelled out so that a null value differs from an empty text. The four values go into one arg()
// call, so a "%1" inside a value would not be taken for a placeholder.
QStringList changeTexts(const KColumnsImport &import)
{
    QStringList texts;
    for (const KColumnsImport::Change &change : import.changes())
        texts << QStringLiteral("%1|%2|%3|%4")
                     .arg(change.key, change.column, change.oldValue.isNull() ? "NULL" : change.oldValue.toString(),
                          change.newValue.isNull() ? "NULL" : change.newValue.toString());
    return texts;
}

// The order here is that of the database table. The exported file puts product_code first, so
// header recognition is tested with columns in a different order.
const QStringList kTableColumns = {"name", "product_code", "price", "stock", "note"};
// stock is read-only where the table is shown.
const QStringList kEditable = {"name", "price", "note"};

}

// Qt Test runs each private slot as a test, with init before it and before each data row. The
// temporary folder belongs to the object, so files of one test are still there in the next, and
// tests that care about leftovers clear them.
class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // The same path in each test; init replaces the file behind it.
    QString m_scheme;

    QString path(const QString &name) const { return m_folder.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_scheme = path(QStringLiteral("brand.db3"));
        // writeSqlite can also add to an existing database, as later tests do. Without this
        // removal the create statement would meet the table left by the previous test.
        QFile::remove(m_scheme);
        QVERIFY(TestSupport::writeSqlite(m_scheme, kScheme));
    }

    void csvKeepsTextAndQuotes()
    {
        // The last argument names the key column. It moves to the front of the export although it
        // is second in the table; the other columns keep their order.
        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        KVERIFY_RESULT(exporter.write(path("out.csv"), KTableExport::Format::Csv));
        QCOMPARE(exporter.rowsWritten(), qint64(4));
        QCOMPARE(exporter.columns(), (QStringList{"product_code", "name", "price", "stock", "note"}));
        // The expected bytes start with the UTF-8 byte order mark. The key column is quoted
        // throughout, header included, so 007 appears as "007"; other fields are quoted for a
        // comma, a quote, a line break or outer blanks. A null leaves nothing between its commas.
        // Records end in \r\n, but the line break inside a note stays a bare \n.
        QCOMPARE(fileContent(path("out.csv")),
                 QByteArray("\xEF\xBB\xBF\"product_code\",name,price,stock,note\r\n"
                            "\"007\",plain,1.5,3,\"a, b\"\r\n"
                            "\"0815\",quote,0.1,-2,\"say \"\"hi\"\"\"\r\n"
                            "\"AB123\",lines,2,,\"one\ntwo\"\r\n"
                            "\"60HZ_X\",,1e+20,12345678901234567,\" spaced \"\r\n"));
    }

    void xlsxReadsBackAsShown()
    {
        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        KVERIFY_RESULT(exporter.write(path("out.xlsx"), KTableExport::Format::Xlsx));
        // The 17-digit stock has to come back digit for digit. A double could not carry it,
        // because the nearest one to 12345678901234567 is 12345678901234568.
        QCOMPARE(sheetRows(path("out.xlsx"), 5),
                 (QStringList{"product_code|name|price|stock|note", "007|plain|1.5|3|a, b",
                              "0815|quote|0.1|-2|say \"hi\"", "AB123|lines|2||one\ntwo",
                              "60HZ_X||1e+20|12345678901234567| spaced "}));
    }

    void xlsxKeepsTextsXmlCannotHold()
    {
        // The texts go into the SQL without doubling quotes, so entries of kEscapedTexts must not
        // contain a single quote.
        QStringList statements;
        for (const QString &text : kEscapedTexts)
            statements << QStringLiteral("insert into __product_idx (product_code, note) values ('E', '%1')").arg(text);
        // These rows join the four from kScheme. They share the key 'E', which lets the filter
        // pick out exactly them.
        QVERIFY(TestSupport::writeSqlite(m_scheme, statements));
        KVERIFY_RESULT(KTableExport(m_scheme, "__product_idx", "[product_code] = 'E'", "product_code")
                           .write(path("escaped.xlsx"), KTableExport::Format::Xlsx));
        KExcelHelper helper(path("escaped.xlsx"));
        KExcelSheet *sheet = helper.sheet(1);
        QVERIFY(sheet);
        // Row 1 is the header, so data starts at row 2. Column 5 is note, counted in the exported
        // order with product_code first.
        QStringList notes;
        for (int row = 2; row <= sheet->rowCount(); ++row)
            notes << sheet->cell(row, 5);
        QCOMPARE(notes, kEscapedTexts);
    }

    void filterExportsOnlyShownRows()
    {
        for (const QString name : {"shown.csv", "shown.xlsx"}) {
            // Two of the four rows pass: stock 3 and 12345678901234567. The -2 fails, and the null
            // stock drops out because a comparison with null is not true in SQL.
            KTableExport exporter(m_scheme, "__product_idx", "[stock] > 0", "product_code");
            KVERIFY_RESULT(exporter.write(path(name), KTableExport::formatOf(path(name))));
            QCOMPARE(exporter.rowsWritten(), qint64(2));
            QCOMPARE(sheetRows(path(name), 2), (QStringList{"product_code|name", "007|plain", "60HZ_X|"}));
        }
        // A refused filter has to name both the table and the unknown column, and must not leave a
        // file at the target path.
        KTableExport wrong(m_scheme, "__product_idx", "[no_such_column] = 1", "product_code");
        const KResult refused = wrong.write(path("wrong.csv"), KTableExport::Format::Csv);
        QVERIFY(!refused);
        QVERIFY2(refused.message().contains("__product_idx") && refused.message().contains("no_such_column"),
                 qPrintable(refused.message()));
        QVERIFY(!QFile::exists(path("wrong.csv")));
    }

    void csvReadsWhatSpreadsheetsSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        // A quoted field may hold the separator, doubled quotes and a \r\n that does not end the
        // row.
        QTest::newRow("bom, quotes, breaks") << QByteArray("\xEF\xBB\xBFkey,\"a, \"\"b\"\"\"\r\n\"007\",\"x\r\ny\"\r\n")
                                             << QStringList{"key|a, \"b\"", "007|x\r\ny"};
        // Both \n and a lone \r end a row. The final line end adds no further row, and the comma
        // after B yields an empty second cell.
        QTest::newRow("no bom, bare line ends") << QByteArray("k,v\nA,1\rB,\n") << QStringList{"k|v", "A|1", "B|"};
        // With semicolons as separators the comma is ordinary text, so 1,5 remains one cell.
        QTest::newRow("semicolons") << QByteArray("k;v\r\nA;1,5\r\n") << QStringList{"k|v", "A|1,5"};
        // The last row has no line end and still counts.
        QTest::newRow("tabs") << QByteArray("k\tv\nA\t\"x\ty\"") << QStringList{"k|v", "A|x\ty"};
        QTest::newRow("utf-8") << QByteArray("k,v\n\xE4\xBA\xA7\xE5\x93\x81,\xC3\xA9\n")
                               << QStringList{"k|v", QString::fromUtf8("\xE4\xBA\xA7\xE5\x93\x81|\xC3\xA9")};
    }
    void csvReadsWhatSpreadsheetsSave()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        QVERIFY(TestSupport::writeFile(path("read.csv"), content));
        QCOMPARE(sheetRows(path("read.csv"), 2), rows);
    }

    void csvNotUtf8IsRefused()
    {
        // The byte E9 opens a three-byte sequence in UTF-8, and the line break after it cannot
        // continue one, so the content is invalid UTF-8.
        QVERIFY(TestSupport::writeFile(path("ansi.csv"), "k,v\nA,caf\xE9\n"));
        KExcelHelper helper(path("ansi.csv"));
        QVERIFY(!helper.sheet(1));
        QVERIFY2(helper.lastError().contains("ansi.csv") && helper.lastError().contains("UTF-8"),
                 qPrintable(helper.lastError()));
    }

    void roundTripPreviewsExactlyTheEditedCells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("csv") << "round.csv";
        QTest::newRow("xlsx") << "round.xlsx";
    }
    void roundTripPreviewsExactlyTheEditedCells()
    {
        QFETCH(QString, name);
        const QString file = path(name);
        // This key differs from 0815 by its trailing blank alone, so trimming keys would mix up
        // two rows. The zeros and the empty note check that neither is reported as a change when
        // the file comes back unedited.
        QVERIFY(TestSupport::writeSqlite(m_scheme, {"insert into __product_idx values ('zero', '0815 ', 0, 0, '')"}));
        KVERIFY_RESULT(KTableExport(m_scheme, "__product_idx", QString(), "product_code")
                           .write(file, KTableExport::formatOf(file)));

        // The connection has its own name and stays open through all previews and the apply, so
        // the import works on the file that the checks below read separately.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "round");
        db.setDatabaseName(m_scheme);
        QVERIFY(db.open());
        // Returns a null pointer when the header is not recognised or the preview fails. The
        // helper ends with each call, so the caller inspects and applies the import after the
        // workbook object is gone.
        const auto previewOf = [&](const QString &edited) {
            auto import = std::make_unique<KColumnsImport>(db, "__product_idx", QString(), "product_code", kEditable);
            KExcelHelper helper(edited);
            KExcelSheet *sheet = helper.sheet(1);
            if (!KColumnsImport::hasHeader(sheet, kTableColumns, "product_code"))
                return std::unique_ptr<KColumnsImport>();
            import->read(sheet);
            return import->preview() ? std::move(import) : std::unique_ptr<KColumnsImport>();
        };

        // As exported, the file changes nothing, whatever its values.
        {
            const auto unchanged = previewOf(file);
            QVERIFY(unchanged);
            QCOMPARE(changeTexts(*unchanged).join("~"), QString());
            QCOMPARE(unchanged->unmatchedKeys(), QStringList());
            // The key column appears in neither list. stock is ignored because kEditable leaves it
            // out.
            QCOMPARE(unchanged->importedColumns(), (QStringList{"name", "price", "note"}));
            QCOMPARE(unchanged->ignoredColumns(), QStringList{"stock"});
        }

        // Edited in a spreadsheet (xlsx) or a text editor (csv).
        if (name.endsWith(".xlsx")) {
            QList<QStringList> rows = sheetCells(file);
            // Rows come in the order they were inserted, with the header at index 0: 007 is 1,
            // 0815 is 2, AB123 is 3 and 60HZ_X is 4. This check also stops the test before it
            // indexes into a list that is too short.
            QCOMPARE(rows.value(2).value(0), "0815");
            rows[2][2] = "0.25";            // 0815's price
            rows[1][4].clear();             // 007's note emptied
            rows[3][1] = "Linien";          // AB123's name
            rows[4][3] = "5";               // a read-only column: not imported
            rows.append({"NEW1", "unknown", "1", "", ""});
            QVERIFY(resaveWorkbook(file, rows));
        } else {
            QFile text(file);
            QVERIFY(text.open(QIODevice::ReadOnly));
            QByteArray content = text.readAll();
            text.close();
            // The same edits as in the workbook branch, made on the raw bytes. The first pattern
            // includes the closing quote of the key, so the row with the key "0815 " is not
            // touched.
            const QList<QPair<QByteArray, QByteArray>> edits = {
                {"\"0815\",quote,0.1,", "\"0815\",quote,0.25,"},
                {"\"007\",plain,1.5,3,\"a, b\"", "\"007\",plain,1.5,3,"},
                {"\"AB123\",lines,", "\"AB123\",Linien,"},
                {"12345678901234567", "5"}};
            for (const auto &edit : edits) {
                // A pattern that is not found would leave the file unedited, so the test stops
                // here instead of failing later with a less clear result.
                QVERIFY(content.contains(edit.first));
                content.replace(edit.first, edit.second);
            }
            // Starts a row of its own because the exported content ends with \r\n. Its five fields
            // match the header, with stock and note empty.
            content += "NEW1,unknown,1,,\r\n";
            QVERIFY(TestSupport::writeFile(file, content));
        }
        const auto edited = previewOf(file);
        QVERIFY(edited);
        // Both branches must give the same three changes. The emptied note counts as NULL, while
        // the stock edit and the unknown row NEW1 are absent.
        QCOMPARE(changeTexts(*edited), (QStringList{"007|note|a, b|NULL", "0815|price|0.1|0.25", "AB123|name|lines|Linien"}));
        // Cells and rows both count 3 because each edit lies in a different row.
        QCOMPARE(edited->changedCells(), 3);
        QCOMPARE(edited->changingRows(), 3);
        QCOMPARE(edited->unmatchedKeys(), QStringList{"NEW1"});

        QVERIFY(edited->apply());
        QCOMPARE(edited->written(), 3);
        QCOMPARE(edited->failed(), 0);
        // Read from the file directly, not through the import. The stock of 60HZ_X keeps its value
        // although the edited file says 5, NEW1 was not inserted, and the empty note of "0815 "
        // has not turned into NULL.
        QCOMPARE(TestSupport::readRows(m_scheme, "select product_code, name, price, stock, note from __product_idx"),
                 (QStringList{"007|plain|1.5|3|NULL", "0815|quote|0.25|-2|say \"hi\"", "AB123|Linien|2|NULL|one\ntwo",
                              "60HZ_X|NULL|1e+20|12345678901234567| spaced ", "0815 |zero|0|0|"}));
        // The table now agrees with the file in the imported columns, so a second preview finds
        // nothing.
        QCOMPARE(changeTexts(*previewOf(file)), QStringList());
        db.close();
        // Qt warns when a connection is removed while a handle to it remains, so this one is
        // closed and reset first.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("round");
    }

    void failedWriteNamesFileAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }
    void failedWriteNamesFileAndLeavesNothing()
    {
        QFETCH(QString, format);
        const QString locked = path("locked");
        // Clears what the previous data row left, since both rows use the same folder name.
        QDir(locked).removeRecursively();
        QVERIFY(QDir().mkpath(locked));
        // Read and execute let the folder be listed and entered, but without write permission no
        // file can be created in it.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        // Where the system lets this user write anyway, a folder standing in the file's way fails the last step.
        QFile probe(locked + "/probe");
        // Permissions do not stop every user, the superuser for one, so the test tries it out and
        // picks a failure that works here.
        const bool folderRefuses = !probe.open(QIODevice::WriteOnly);
        // The folder has to be empty again, because its listing is compared below.
        probe.remove();
        const QString target = folderRefuses ? locked + "/out." + format : locked + "/taken." + format;
        // A folder already standing under the target's name cannot be replaced by a file, so the
        // write fails even where permissions do not hold it back.
        if (!folderRefuses)
            QVERIFY(QDir().mkpath(target));

        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        const KResult failed = exporter.write(target, KTableExport::formatOf(target));
        QVERIFY(!failed);
        QVERIFY2(failed.message().contains(target), qPrintable(failed.message()));
        // Hidden entries are listed too, so a temporary file left behind would show up.
        QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 folderRefuses ? QStringList() : QStringList{"taken." + format});
        // Gives write permission back so that the next data row and the temporary folder's own
        // cleanup can delete the contents.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void cancelKeepsEarlierFile()
    {
        // Adds 3000 rows with the codes 00001 to 03000 to the four of the fixture.
        QVERIFY(TestSupport::writeSqlite(m_scheme, {"with recursive n(i) as (select 1 union all select i + 1 from n "
                                                    "where i < 3000) insert into __product_idx "
                                                    "select 'more', printf('%05d', i), i, i, null from n"}));
        for (const QString name : {"kept.csv", "kept.xlsx"}) {
            // A file already at the target shows whether a cancelled export touches it.
            QVERIFY(TestSupport::writeFile(path(name), "earlier"));
            KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
            // The progress callback returns false whenever it is called, which asks the export to
            // stop.
            const KResult cancelled = exporter.write(path(name), KTableExport::formatOf(path(name)),
                                                     [](qint64, qint64) { return false; });
            QVERIFY(cancelled.is(KResult::Kind::Cancelled));
            QCOMPARE(fileContent(path(name)), QByteArray("earlier"));
        }
        // Checked after both formats: no partial file, hidden or not, may remain in the shared
        // folder.
        QCOMPARE(QDir(m_folder.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
