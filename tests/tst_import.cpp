/*
 * Runs the workbook list import, the old JSON import of sale marks and the table export against a
 * small SQLite scheme, both through their own classes and through the dialog. A test writes the
 * scheme and, for dialog tests, the OEM configuration, builds the dialog, queues answers in
 * KModal's test hook and starts the action. Answers are taken in the order queued, so a file path
 * comes before the button index of the preview. Results are then read from three places: the
 * messages the hook recorded, the counters of the import object and the rows in the database file.
 * The fixture tables and lists at the top are shared, and the expected counts in the tests are
 * derived from them.
 */
#include "KExcelHelper.h"
#include "KExcelImport.h"
#include "KModal.h"
#include "KDatabase.h"
#include "KOEMConfigDialog.h"
#include "KOldJsonImport.h"
#include "KTableExport.h"
#include "TestSupport.h"
#include "XlsxFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStandardPaths>
#include <QtTest>

namespace {

// The path is built from the folder of the test executable, which Qt can only tell once the
// application object exists. Call it from inside tests, not from the initialiser of a
// namespace-level constant.
QString appPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

// The dialog under test works on this same file, so a test must write the scheme before it
// constructs the dialog. The file name also appears in the expected text of the lock messages.
QString schemePath()
{
    return QDir(KOEMConfigDialog::configFolder()).filePath(QStringLiteral("brand.db3"));
}

// Each result row comes back as one string with its columns joined by '|' and an SQL NULL spelled
// as the word NULL, for example "AB123|plain|NULL|0".
QStringList rows(const QString &path, const QString &sql)
{
    return TestSupport::readRows(path, sql);
}

// A scheme whose product table has codes that exercise the key rules.
void writeScheme(const QStringList &extra = {})
{
    // Ten products, in an order the expected lists rely on. The first, second and third codes
    // share the key AB123 once trimmed and stripped of the 50HZ_ or 60HZ_ prefix; ab123 differs
    // only in case; CD'456 would break SQL that pastes values in unescaped; DUP gives one key two
    // rows; the last row has an empty code. Adding a row here shifts the counts in nearly all
    // dialog tests.
    QStringList statements = {
        "create table __product_idx (product_code text, name text, price text, is_not_for_sale integer)",
        "insert into __product_idx values ('AB123', 'plain', 'old', 0)",
        "insert into __product_idx values ('50HZ_AB123', '50', 'old', 0)",
        "insert into __product_idx values (' 60HZ_AB123 ', '60', 'old', 0)",
        "insert into __product_idx values ('X_50HZ_AB123', 'inner', 'old', 0)",
        "insert into __product_idx values ('ab123', 'lower', 'old', 0)",
        "insert into __product_idx values ('CD''456', 'quote', 'old', 0)",
        "insert into __product_idx values ('DUP', 'dup 1', 'old', 0)",
        "insert into __product_idx values ('DUP', 'dup 2', 'old', 0)",
        "insert into __product_idx values ('ZZZ', 'not listed', 'old', 0)",
        "insert into __product_idx values ('', 'no code', 'old', 0)",
        "create table __product_series (id_series integer, series_name text, is_not_for_sale integer)",
        "insert into __product_series values (0, 'zero', 0)",
        "insert into __product_series values (1, 'one', 0)",
        "insert into __product_series values (2, 'two', 1)",
    };
    // The extra statements run last, so they can change or delete the rows above or add a trigger
    // to the finished table.
    QVERIFY(TestSupport::writeSqlite(schemePath(), statements + extra));
}

// The list covers trimming (" AB123 "), a quote, a repeated key and a key that no product has
// (50HZ_ONLY). The seventh row has no key and ends the list, so ZZZ must keep its old price
// although it is listed with a value afterwards.
const QList<QStringList> kList = {
    {" AB123 ", " new "}, {"CD'456", "quoted"}, {"DUP", "first"}, {"DUP", "second"}, {"X_50HZ_AB123", "inner"},
    {"50HZ_ONLY", "never"}, {"", "after the end"}, {"ZZZ", "after the end"}};

// Returns an empty path when the workbook cannot be written. Queued as an answer, an empty path
// counts as a cancelled file dialog, so the test then fails on its messages. With inlineStrings
// the cell texts are stored in the sheet itself instead of the workbook's shared string table.
QString writeListWorkbook(const QString &name, const QList<QStringList> &list = kList, bool inlineStrings = false)
{
    const QString path = appPath(QStringLiteral("work/") + name);
    if (!XlsxFixture::writeTextRows(path, list, inlineStrings))
        return QString();
    return path;
}

// Column numbers count from 0, so the default takes keys from product_code (0) and writes into
// price (2). The key import_column_idx occurs twice: outside it names the object of settings,
// inside it names the target column. The catalog text "Products" is what the dialog's messages
// call the table.
QJsonArray importConfig(const QJsonObject &columns = {{"id_column_idx", 0}, {"import_column_idx", 2}})
{
    return QJsonArray{QJsonObject{{"catalog", "Products"},
                                  {"table_name", "__product_idx"},
                                  {"is_allow_import", true},
                                  {"is_allow_import_old_json", true},
                                  {"import_column_idx", columns}}};
}

// Ordering by rowid gives the order of insertion in writeScheme. A NULL price would turn the whole
// joined text into NULL, so a test that clears a price has to select the columns separately.
QStringList prices()
{
    return rows(schemePath(), "select product_code || '=' || price from __product_idx order by rowid");
}

// Flattens each recorded window to "title|text". For a file dialog the text is its list of name
// filters, which is why the expected lists begin with entries such as "Open File|Json (*.json)".
QStringList shownTexts()
{
    QStringList texts;
    for (const KModal::Shown &shown : KModal::TestHook::shown())
        texts << shown.title + QLatin1Char('|') + shown.text;
    return texts;
}

// The answer "Import" to the import preview.
constexpr int kImport = 0;

// The outcome of importing kList without a filter. AB123 sets three rows through the shared key,
// DUP takes the later of its two values in both rows, and ab123, ZZZ and the empty code stay old:
// seven rows changed out of ten. The stored blanks around 60HZ_AB123 survive, because only the
// comparison trims.
const QStringList kImportedPrices = {"AB123=new", "50HZ_AB123=new", " 60HZ_AB123 =new", "X_50HZ_AB123=inner",
                                     "ab123=old", "CD'456=quoted", "DUP=second", "DUP=second", "ZZZ=old", "=old"};
const QStringList kOldPrices = {"AB123=old", "50HZ_AB123=old", " 60HZ_AB123 =old", "X_50HZ_AB123=old", "ab123=old",
                                "CD'456=old", "DUP=old", "DUP=old", "ZZZ=old", "=old"};

}

// QtTest runs each private slot as a test and pairs a slot ending in _data with the slot of the
// same name without it. The data slot declares the columns and rows, and the test slot is then run
// once per row, fetching the values by column name.
class TestImport : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before each test and before each data row, so no scheme, configuration or
    // queued answer carries over from one run to the next. With the hook enabled the queued
    // answers take the place of a user, who would otherwise have to close each modal window.
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
        KModal::TestHook::clear();
    }
    void cleanup() { KModal::TestHook::disable(); }

    // The rows fix the rule step by step: trim, then strip 50HZ_ if the key starts with it, then
    // strip 60HZ_ if what is left starts with that. A prefix further inside the key does not
    // trigger the stripping.
    void normalisedKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "AB123" << "AB123";
        QTest::newRow("trimmed") << "  AB123\t" << "AB123";
        QTest::newRow("50HZ") << "50HZ_AB123" << "AB123";
        QTest::newRow("60HZ") << "60HZ_AB123" << "AB123";
        QTest::newRow("inner only") << "X_50HZ_AB123" << "X_50HZ_AB123";
        // The order of the two checks shows here. With 50HZ_ in front it is removed first and the
        // 60HZ_ behind it is then at the start and goes too. In the next row 60HZ_ is removed
        // after the 50HZ_ check has passed, so 50HZ_AB123 remains.
        QTest::newRow("50 then 60") << "50HZ_60HZ_AB123" << "AB123";
        QTest::newRow("60 then 50") << "60HZ_50HZ_AB123" << "50HZ_AB123";
        // The start of the key only decides whether to strip; the removal then takes out the text
        // wherever it occurs, so 50HZ_A50HZ_B becomes AB and not A50HZ_B.
        QTest::newRow("every occurrence") << "50HZ_A50HZ_B" << "AB";
        QTest::newRow("case kept") << "50hz_AB123" << "50hz_AB123";
    }
    void normalisedKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(KExcelImport::normalisedKey(key), expected);
    }

    // A row counts as incomplete when its key or its value is empty, and reading stops there even
    // if complete rows follow.
    void listEndsAtFirstIncompleteRow()
    {
        // Text cells of an .xlsx file can be stored in two ways, and both must give the same list.
        for (bool inlineStrings : {false, true}) {
            KExcelHelper helper(writeListWorkbook(QStringLiteral("list.xlsx"), kList, inlineStrings));
            const QHash<QString, QString> list = KExcelImport::readList(helper.sheet(1));
            // Keys and values are trimmed and the last DUP wins, but the prefix of 50HZ_ONLY
            // stays. Normalising is applied to the codes of the table and not to the keys of the
            // list, so a list key with a leading 50HZ_ finds no row.
            QCOMPARE(list, (QHash<QString, QString>{{"AB123", "new"}, {"CD'456", "quoted"}, {"DUP", "second"},
                                                    {"X_50HZ_AB123", "inner"}, {"50HZ_ONLY", "never"}}));
        }
        KExcelHelper xls(TestSupport::fixture(QStringLiteral("list.xls")));
        QCOMPARE(KExcelImport::readList(xls.sheet(1)),
                 (QHash<QString, QString>{{"AB123", "x1"}, {"CD456", "7"}, {"EF789", "y3"}}));

        // The first row has a key but no value, so the list ends before it starts and the complete
        // row CD456 is not read. A missing sheet likewise gives an empty list and not an error.
        KExcelHelper firstRowHalf(writeListWorkbook(QStringLiteral("half.xlsx"), {{"AB123", ""}, {"CD456", "v"}}));
        QVERIFY(KExcelImport::readList(firstRowHalf.sheet(1)).isEmpty());
        QVERIFY(KExcelImport::readList(nullptr).isEmpty());
    }

    // Columns are addressed by number here, as in the configuration: key column first, value
    // column second.
    void applyWritesMatchesWithinFilter()
    {
        writeScheme();
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "apply");
        db.setDatabaseName(schemePath());
        QVERIFY(db.open());
        const QHash<QString, QString> list = {{"AB123", "new"}, {"DUP", "dup"}, {"CD'456", "quoted"}};
        {
            // The filter drops two of the ten rows, leaving 8. Of those, AB123, 60HZ_AB123, CD'456
            // and the row named 'dup 1' have a key in the list, which gives 4 written. The two
            // filtered rows would have matched as well, so they show that the filter limits
            // writing and not just counting.
            KExcelImport import(db, "__product_idx", "[name] <> 'dup 2' and [name] <> '50'", 0, 2);
            QVERIFY(import.apply(list));
            QCOMPARE(import.rowCount(), 8);
            QCOMPARE(import.written(), 4);
            QCOMPARE(import.failed(), 0);
        }
        QCOMPARE(prices(), (QStringList{"AB123=new", "50HZ_AB123=old", " 60HZ_AB123 =new", "X_50HZ_AB123=old",
                                        "ab123=old", "CD'456=quoted", "DUP=dup", "DUP=old", "ZZZ=old", "=old"}));
        {
            // A value column the table does not have writes nothing and counts every match as failed.
            KExcelImport import(db, "__product_idx", QString(), 0, 9);
            QVERIFY(import.apply(list));
            QCOMPARE(import.written(), 0);
            // Six rows match: three under AB123, two under DUP and one under CD'456. apply() still
            // returns true, so a caller has to look at failed() and error() to learn that no value
            // was stored.
            QCOMPARE(import.failed(), 6);
            QVERIFY(import.error().contains("no column number 9"));
            // A key column the table does not have matches nothing.
            KExcelImport noKey(db, "__product_idx", QString(), 7, 2);
            QVERIFY(noKey.apply(list));
            QCOMPARE(noKey.rowCount(), 10);
            QCOMPARE(noKey.written() + noKey.failed(), 0);
            // A key in column 2 and no value column given writes into column 0.
            KExcelImport intoFirst(db, "__product_idx", "[price] = 'quoted'", 2, 0);
            // CD'456 is the one row whose price became 'quoted' in the first import of this test,
            // so this step depends on that write. Its product_code changes to CD456, which the
            // count below looks for.
            QVERIFY(intoFirst.apply({{"quoted", "CD456"}}));
            QCOMPARE(intoFirst.written(), 1);
        }
        QCOMPARE(rows(schemePath(), "select count(*) from __product_idx where product_code = 'CD456'"), QStringList{"1"});
        db.close();
        // Qt wants no handle or query left on a connection when it is removed by name. The import
        // objects have gone out of scope with the block above, and assigning an empty QSqlDatabase
        // releases the last handle held here.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("apply");
    }

    // Failed rows and a cancelled run are both reported through counters and flags while apply()
    // returns true. The trigger makes SQLite refuse updates of the DUP rows, a failure that shows
    // only when the statement is executed.
    void applyCountsFailedWritesAndCancel()
    {
        writeScheme({"create trigger refuse before update on __product_idx when new.product_code = 'DUP' "
                     "begin select raise(abort, 'DUP is locked'); end"});
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "apply");
        db.setDatabaseName(schemePath());
        QVERIFY(db.open());
        {
            KExcelImport import(db, "__product_idx", QString(), 0, 2);
            QVERIFY(import.apply({{"AB123", "new"}, {"DUP", "dup"}}));
            // The three rows with the key AB123 are written and the two DUP rows refused, so one
            // refused row neither stops the run nor takes back the others.
            QCOMPARE(import.written(), 3);
            QCOMPARE(import.failed(), 2);
            QVERIFY2(import.error().contains("DUP is locked"), qPrintable(import.error()));

            // Cancelled after the first row: that row stays written.
            KExcelImport cancelled(db, "__product_idx", QString(), 0, 1);
            // The callback gets the number of rows done and the total, and returning false stops
            // the run. With done < 1 it stops once one row is finished, although two more rows
            // match AB123.
            QVERIFY(cancelled.apply({{"AB123", "renamed"}}, [](qint64 done, qint64) { return done < 1; }));
            QVERIFY(cancelled.wasCanceled());
            QCOMPARE(cancelled.written(), 1);
        }
        QCOMPARE(rows(schemePath(), "select name from __product_idx where name = 'renamed'"), QStringList{"renamed"});
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("apply");
    }

    // Follows one import through the dialog from the file choice to the preview, the result
    // message, the stored prices and the filtered view.
    void dialogImportsList()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString path = writeListWorkbook(QStringLiteral("list.xlsx"));
        KOEMConfigDialog dialog;
        // Clearing after the dialog is built makes the file dialog the first entry in shown(), so
        // the preview is at index 1.
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(path);
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        // The preview names the column and, per row that changes, its key, old and new value.
        QCOMPARE(shownTexts(),
                 (QStringList{"Open File|Excel (*.xls *.xlsx);;CSV UTF-8 (*.csv)",
                              "Import preview|Import list.xlsx into the column price of Products?\n"
                              "Rows that will change: 7\nRows left unchanged: 3\n"
                              "AB123: old -> new\n50HZ_AB123: old -> new\n60HZ_AB123: old -> new\n"
                              "X_50HZ_AB123: old -> inner\nCD'456: old -> quoted\nDUP: old -> second\n"
                              "DUP: old -> second\nKeys of the list that match no row (1): 50HZ_ONLY",
                              "Notice|Import success\nImport List Quantity:7\n"
                              "Keys of the list that matched no row (1): 50HZ_ONLY"}));
        // A button is answered by its index in this list, so 0 means Import and 1 means Cancel.
        QCOMPARE(KModal::TestHook::shown().at(1).buttons, (QStringList{"Import", "Cancel"}));
        QCOMPARE(prices(), kImportedPrices);

        // The view shows the rows that changed; Clear filter shows all again.
        auto *model = dialog.findChild<QSqlTableModel *>();
        QVERIFY(model);
        QStringList shownRows;
        for (int row = 0; row < model->rowCount(); ++row)
            shownRows << model->index(row, 0).data().toString() + "=" + model->index(row, 2).data().toString();
        QCOMPARE(shownRows, (QStringList{"AB123=new", "50HZ_AB123=new", " 60HZ_AB123 =new", "X_50HZ_AB123=inner",
                                         "CD'456=quoted", "DUP=second", "DUP=second"}));
        auto *status = dialog.findChild<QLabel *>("label_status");
        // After an import the dialog filters the view to the changed rows and says so in the
        // status line. ab123, ZZZ and the row without a code are the three of ten that are hidden.
        QCOMPARE(status->text(),
                 QStringLiteral("Products - filter: the 7 rows changed by the import of list.xlsx - 7 of 10 rows"));
        dialog.findChild<QPushButton *>("pushButton_ClearFilter")->click();
        QCOMPARE(model->rowCount(), 10);
        QCOMPARE(status->text(), QStringLiteral("Products - 10 rows"));
    }

    // Only the rows that pass the filter in force are counted and written.
    void dialogImportsWithinFilter()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        KOEMConfigDialog dialog;
        // Hides the second DUP row and 50HZ_AB123. The seven changes of the unfiltered import
        // shrink to five, and the rows left unchanged stay at three because hidden rows are not
        // counted under either heading.
        dialog.filter("[name] <> 'dup 2' and [name] <> '50'");
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(writeListWorkbook(QStringLiteral("list.xlsx")));
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        // The first entry is the file dialog, already checked in the unfiltered test, so the
        // comparison starts at the preview.
        QCOMPARE(shownTexts().mid(1),
                 (QStringList{"Import preview|Import list.xlsx into the column price of Products?\n"
                              "Rows that will change: 5\nRows left unchanged: 3\n"
                              "AB123: old -> new\n60HZ_AB123: old -> new\nX_50HZ_AB123: old -> inner\n"
                              "CD'456: old -> quoted\nDUP: old -> second\n"
                              "Keys of the list that match no row (1): 50HZ_ONLY",
                              "Notice|Import success\nImport List Quantity:5\n"
                              "Keys of the list that matched no row (1): 50HZ_ONLY"}));
        QCOMPARE(prices(), (QStringList{"AB123=new", "50HZ_AB123=old", " 60HZ_AB123 =new", "X_50HZ_AB123=inner",
                                        "ab123=old", "CD'456=quoted", "DUP=second", "DUP=old", "ZZZ=old", "=old"}));
    }

    // Of the seven matching rows the trigger refuses the two DUP rows. The message becomes a
    // warning with both counts and the database's own reason, while the other five rows are still
    // reported as imported.
    void dialogReportsFailedRows()
    {
        writeScheme({"create trigger refuse before update on __product_idx when new.product_code = 'DUP' "
                     "begin select raise(abort, 'DUP is locked'); end"});
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(writeListWorkbook(QStringLiteral("list.xlsx")));
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.startsWith(
                     "Import finished with errors\nImport List Quantity:5\nFailed:2\n"),
                 qPrintable(KModal::TestHook::last().text));
        QVERIFY(KModal::TestHook::last().text.contains("DUP is locked"));
    }

    // The three files share one name ending in .xlsx, so the refusal has to come from the content
    // and not from the file name.
    void dialogRefusesBadWorkbooks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text renamed") << "text" << "is not an Excel workbook (.xls or .xlsx).";
        QTest::newRow("zip") << "zip" << "is a zip archive but not an Excel workbook.";
        QTest::newRow("empty sheet") << "empty" << "is empty: there is nothing to import.";
    }
    void dialogRefusesBadWorkbooks()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString path = appPath("work/bad.xlsx");
        QFile::remove(path);
        if (kind == "text")
            QVERIFY(TestSupport::writeFile(path, "AB123;new\n"));
        else if (kind == "zip")
            QVERIFY(XlsxFixture::writeZip(path, {{"AB123.txt", "new"}}));
        else
            QVERIFY(XlsxFixture::writeTextRows(path, {}));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(path);
        dialog.importFromXls();
        // Two windows were shown, the file dialog and the warning. The workbook was therefore
        // refused before any preview, and no second answer needs to be queued.
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.contains(message), qPrintable(KModal::TestHook::last().text));
        QVERIFY(KModal::TestHook::last().text.contains(path));
        QCOMPARE(prices(), kOldPrices);
    }

    // Covers the ways an import ends silently, without a message and without touching a price.
    void dialogImportDoesNothingWithoutSettingsOrFile()
    {
        writeScheme();
        // No columns configured, the same column for key and value, and settings without either
        // expected key. In each case not even the file dialog opens, so the settings are checked
        // before the user is asked for a file.
        for (const QJsonObject &columns : {QJsonObject{}, QJsonObject{{"id_column_idx", 2}, {"import_column_idx", 2}},
                                           QJsonObject{{"unrelated", 1}}}) {
            QVERIFY(TestSupport::writeOemConfig(importConfig(columns)));
            KOEMConfigDialog dialog;
            KModal::TestHook::clear();
            dialog.importFromXls();
            QVERIFY(KModal::TestHook::shown().isEmpty());
        }
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        // An empty answer is a cancelled file dialog. The second attempt names a file that does
        // not exist. The two windows counted below are the two file dialogs, so neither attempt
        // led to a preview or a warning.
        KModal::TestHook::pushAnswer(QString());
        dialog.importFromXls();
        KModal::TestHook::pushAnswer(appPath("work/none.xlsx"));
        dialog.importFromXls();
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        QCOMPARE(prices(), kOldPrices);
    }

    // Shows how loosely typed entries are read and that importing the same file twice is harmless.
    void oldJsonApplied()
    {
        writeScheme();
        // Only a JSON true sets a mark. The number 1 for series 2 counts as false and clears its
        // mark, and the string "true" leaves ZZZ unmarked. The string id "0" does not mark series
        // 0 and the bare 5 is passed over. The product entry without a code has the empty code as
        // its key and marks the row whose code is empty.
        const QByteArray json = "{\"series_table\": [{\"id_series\": 1, \"is_not_for_sale\": true},"
"{\"id_series\": 2, \"is_not_for_sale\": 1},"
"{\"id_series\": \"0\", \"is_not_for_sale\": true}, 5],"
"\"idx_table\": [{\"product_code\": \"CD'456\", \"is_not_for_sale\": true},"
"{\"product_code\": \"ZZZ\", \"is_not_for_sale\": \"true\"},"
"{\"is_not_for_sale\": true}],"
"\"other\": 1}";
        const QString path = appPath("work/marks.json");
        QVERIFY(TestSupport::writeFile(path, json));
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        // One dialog serves both runs, so the second also checks that the dialog works on after an
        // import. It still asks for confirmation although nothing would change.
        for (int run = 0; run < 2; ++run) {
            KModal::TestHook::pushAnswer(path);
            KModal::TestHook::pushAnswer(kImport);
            dialog.importOldJsonFormat();
        }
        // The second import finds everything as the first left it.
        QCOMPARE(shownTexts(),
                 (QStringList{"Open File|Json (*.json)",
                              "Import preview|Import the sale marks of marks.json?\nSeries that will change: 2\n"
                              "Series left unchanged: 1\nProducts that will change: 2\nProducts left unchanged: 8",
                              "Notice|Sale marks of marks.json imported.\nSeries changed: 2\nProducts changed: 2",
                              "Open File|Json (*.json)",
                              "Import preview|Import the sale marks of marks.json?\nSeries that will change: 0\n"
                              "Series left unchanged: 3\nProducts that will change: 0\nProducts left unchanged: 10",
                              "Notice|Sale marks of marks.json imported.\nSeries changed: 0\nProducts changed: 0"}));
        QCOMPARE(rows(schemePath(), "select id_series || '=' || is_not_for_sale from __product_series"),
                 (QStringList{"0=0", "1=1", "2=0"}));
        // Two products end up marked: CD'456, and the row with the empty code, which reads "=1".
        QCOMPARE(rows(schemePath(), "select product_code || '=' || is_not_for_sale from __product_idx where "
                                    "is_not_for_sale = 1"),
                 (QStringList{"CD'456=1", "=1"}));
        QVERIFY(dialog.findChild<QSqlTableModel *>());
    }

    // A file with no entry under either key imports nothing and says which keys were looked for.
    void oldJsonWithNothingToImportSaysSo_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("other keys") << QByteArray(R"({"series": [{"id_series": 1}], "idx": []})");
        QTest::newRow("empty lists") << QByteArray(R"({"series_table": [], "idx_table": []})");
    }
    // With no entry to import the dialog stops after one notice and asks for no confirmation, so
    // only the path is queued. An existing but empty list is treated the same as a missing one.
    void oldJsonWithNothingToImportSaysSo()
    {
        QFETCH(QByteArray, content);
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString path = appPath("work/nothing.json");
        QVERIFY(TestSupport::writeFile(path, content));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(path);
        dialog.importOldJsonFormat();
        QCOMPARE(shownTexts(), (QStringList{"Open File|Json (*.json)",
                                            "Notice|nothing.json holds no sale mark to import: it has no entry under "
                                            "\"series_table\" or \"idx_table\". Nothing was changed."}));
        // The one marked series is series 2, as writeScheme created it.
        QCOMPARE(rows(schemePath(), "select count(*) from __product_series where is_not_for_sale = 1"),
                 QStringList{"1"});
        // No backup folder has appeared, so the dialog gives up before it prepares for writing.
        QVERIFY(!QDir(KOEMConfigDialog::configFolder()).exists("backups"));
    }

    // Each kind of file is asked for where the last one of its kind was
    // chosen, first in the documents folder (the home folder when there is
    // none), never under a made-up name.
    void fileDialogsStartWhereTheirKindWasLastChosen()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString workbook = writeListWorkbook(QStringLiteral("list.xlsx"));
        const QString marks = appPath("elsewhere/marks.json");
        QVERIFY(TestSupport::writeFile(marks, R"({"idx_table": [{"product_code": "AB123", "is_not_for_sale": true}]})"));
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (!QFileInfo(documents).isDir())
            documents = QDir::homePath();
        // Runs one action and returns the folder its first window started in. The hook is cleared
        // before the action, so the answers for a run are queued inside the callable passed in.
        // The checks that queue no answer just open the file dialog and let it end there.
        const auto startedIn = [](auto ask) {
            KModal::TestHook::clear();
            ask();
            return KModal::TestHook::shown().isEmpty() ? QString("<nothing asked>")
                                                       : KModal::TestHook::shown().first().initialText;
        };
        KOEMConfigDialog dialog;
        QCOMPARE(startedIn([&] { dialog.importFromXls(); }), documents);
        QCOMPARE(startedIn([&] { dialog.importOldJsonFormat(); }), documents);

        // A list chosen and its preview cancelled; a JSON file chosen and its preview cancelled.
        startedIn([&] {
            // The folder is remembered once a file is chosen, even if the preview is then answered
            // with 1, Cancel. The two files lie in different folders, so a folder shared by both
            // kinds would show up in the next two checks.
            KModal::TestHook::pushAnswer(workbook);
            KModal::TestHook::pushAnswer(1);
            dialog.importFromXls();
            KModal::TestHook::pushAnswer(marks);
            KModal::TestHook::pushAnswer(1);
            dialog.importOldJsonFormat();
        });
        QCOMPARE(startedIn([&] { dialog.importFromXls(); }), appPath("work"));
        QCOMPARE(startedIn([&] { dialog.importOldJsonFormat(); }), appPath("elsewhere"));
        // Remembered across runs of the tool.
        KOEMConfigDialog again;
        QCOMPARE(startedIn([&] { again.importFromXls(); }), appPath("work"));
        QCOMPARE(prices(), kOldPrices);
    }

    void oldJsonBadFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        QTest::newRow("array") << QByteArray("[{\"series_table\": []}]") << "its top level is not a JSON object";
        QTest::newRow("not json") << QByteArray("series_table = 1") << "is not valid JSON";
    }
    // Each file is tried twice: directly, where read() returns false and error() gives the reason,
    // and through the dialog, whose warning must name the file.
    void oldJsonBadFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        writeScheme();
        const QString path = appPath("work/bad.json");
        QVERIFY(TestSupport::writeFile(path, content));
        KOldJsonImport import;
        QVERIFY(!import.read(path));
        QVERIFY2(import.error().contains(message), qPrintable(import.error()));

        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(path);
        dialog.importOldJsonFormat();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY(KModal::TestHook::last().text.contains(path));
    }

    // One import object is used for two files in turn. The second read() replaces the marks of the
    // first, and the second apply() starts its counters afresh, as the final applied() of 0 shows.
    void oldJsonFailedUpdatesAndCancel()
    {
        writeScheme({"create trigger refuse before update on __product_idx when old.product_code = 'ZZZ' "
                     "begin select raise(abort, 'ZZZ is locked'); end"});
        const QString path = appPath("work/marks.json");
        QVERIFY(TestSupport::writeFile(path, "{\"idx_table\": [{\"product_code\": \"ZZZ\", \"is_not_for_sale\": true},"
"{\"product_code\": \"AB123\", \"is_not_for_sale\": true}]}"));
        KOldJsonImport import;
        QVERIFY(import.read(path));
        KDatabase scheme;
        scheme.openSqliteDatabase(schemePath(), QString());
        // The refused ZZZ comes first in the file and AB123 is still written, so a failing row is
        // counted and the run goes on. The return value stays true, as in the workbook import.
        QVERIFY(import.apply(scheme));
        QCOMPARE(import.applied(), 1);
        QCOMPARE(import.failed(), 1);
        QVERIFY(import.error().contains("ZZZ is locked"));

        QVERIFY(TestSupport::writeFile(path, "{\"series_table\": [{\"id_series\": 0, \"is_not_for_sale\": true},"
"{\"id_series\": 1, \"is_not_for_sale\": true}]}"));
        QVERIFY(import.read(path));
        // Cancelled while the marks are read in: nothing is written.
        QVERIFY(import.apply(scheme, [](qint64 done, qint64) { return done < 1; }));
        QVERIFY(import.wasCanceled());
        QCOMPARE(import.applied(), 0);
        scheme.closeDatabase();
        QCOMPARE(rows(schemePath(), "select id_series from __product_series where is_not_for_sale = 1"),
                 (QStringList{"2"}));
    }

    // Each matched row is written by an identity that no column of the table
    // can hide: a column named rowid must not redirect the values.
    void excelImportTellsRowsApart_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        const QString rowValues = "(1, 'A', 'old'), (2, 'B', 'old'), (3, 'C', 'old')";
        // The imported values are for A and B only, so C must stay old in all cases. Any update
        // that reaches more than its own row shows up there.
        const QStringList imported{"1|A|new A", "2|B|new B", "3|C|old"};
        // Its own rowid values point at other rows than SQLite's.
        QTest::newRow("own rowid column") << "t (rowid integer, code text, price text)"
                                          << "(2, 'A', 'old'), (1, 'B', 'old'), (1, 'C', 'old')"
                                          << QStringList{"2|A|new A", "1|B|new B", "1|C|old"} << QString();
        // Such a table has no hidden row number at all, so its primary key is the one thing that
        // identifies a row.
        QTest::newRow("without rowid") << "t (rowid integer, code text primary key, price text) without rowid"
                                       << rowValues << imported << QString();
        // rowid, _rowid_ and oid are SQLite's three names for the hidden row number, and here all
        // three are ordinary columns. The declared primary key still tells the rows apart.
        QTest::newRow("row id names taken, primary key")
            << "t (rowid integer, code text, price text, _rowid_, oid, primary key (code, rowid))" << rowValues
            << imported << QString();
        // With the three names taken and no key, a row cannot be addressed reliably. apply() must
        // then return false and leave the table as it was, instead of guessing and perhaps writing
        // to the wrong rows.
        QTest::newRow("row id names taken, no key") << "t (rowid integer, code text, price text, _rowid_, oid)"
                                                    << rowValues << QStringList{"1|A|old", "2|B|old", "3|C|old"}
                                                    << "cannot be told apart";
    }
    // Take the first case: the hidden row number of A is 1, but the column rowid holds 1 in the
    // rows B and C. An update with "where rowid = 1" meant for A would overwrite those two. The
    // key is column 1, code, and the value column 2, price.
    void excelImportTellsRowsApart()
    {
        QFETCH(QString, table);
        QFETCH(QString, values);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        QVERIFY(TestSupport::writeSqlite(schemePath(), {"create table " + table,
                                                         "insert into t (rowid, code, price) values " + values}));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "identity");
        db.setDatabaseName(schemePath());
        QVERIFY(db.open());
        {
            KExcelImport import(db, "t", QString(), 1, 2);
            const bool applied = import.apply({{"A", "new A"}, {"B", "new B"}});
            // An empty error column in the data means the import must succeed; otherwise apply()
            // must fail with that text in error().
            QCOMPARE(applied, error.isEmpty());
            QVERIFY2(error.isEmpty() ? import.written() == 2 && import.failed() == 0 : import.error().contains(error),
                     qPrintable(import.error()));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("identity");
        QCOMPARE(rows(schemePath(), "select rowid, code, price from t order by code"), expected);
    }

    // The counts of the preview, read without writing, and the same counts
    // after the import.
    void excelPreviewCounts()
    {
        // Gives CD'456 the price the list will bring, so that there is a row that matches but does
        // not change.
        writeScheme({"update __product_idx set price = 'quoted' where product_code = 'CD''456'"});
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "preview");
        db.setDatabaseName(schemePath());
        QVERIFY(db.open());
        const QHash<QString, QString> list = {{"AB123", "new"}, {"CD'456", "quoted"}, {"DUP", "dup"},
                                              {"NONE", "x"}, {"ab12", "y"}};
        {
            KExcelImport import(db, "__product_idx", QString(), 0, 2);
            QVERIFY(import.preview(list));
            QCOMPARE(import.rowCount(), 10);
            QCOMPARE(import.matchedRows(), 6);
            // Six rows match: three by AB123, two by DUP and one by CD'456. The last already holds
            // its new price, so five change. The unchanged rows are counted over the whole table,
            // 10 - 5 = 5, and so include the four rows without a match.
            QCOMPARE(import.changingRows(), 5);
            QCOMPARE(import.unchangedRows(), 5);
            // The list is a QHash with no order of its own, so the keys have to be sorted before
            // they are reported; capitals come before small letters. ab12 is only the beginning of
            // the code ab123 and does not match it.
            QCOMPARE(import.unmatchedKeys(), (QStringList{"NONE", "ab12"}));
            QCOMPARE(import.written(), 0);
            QCOMPARE(rows(schemePath(), "select count(*) from __product_idx where price = 'old'"), QStringList{"9"});
            QVERIFY(import.apply(list));
            // written() counts matched rows, including CD'456, whose value was already right. That
            // is 6 here against 5 for changingRows(). Four rows keep the price 'old' afterwards,
            // those that had no match.
            QCOMPARE(import.written(), 6);
            QCOMPARE(import.unmatchedKeys(), (QStringList{"NONE", "ab12"}));
        }
        QCOMPARE(rows(schemePath(), "select count(*) from __product_idx where price = 'old'"), QStringList{"4"});
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("preview");
    }

    // Of marks with the same key the last wins; keys are matched exactly.
    void oldJsonPreviewCounts()
    {
        writeScheme();
        const QString path = appPath("work/marks.json");
        // Series 1 is marked and then unmarked, so it stays as it is, and only series 2 changes.
        // The same happens to CD'456 among the products, which leaves ab123 and AB123 as the two
        // changes. No prefix is stripped here: 50HZ_AB123 does not follow AB123 as it does in the
        // workbook import.
        QVERIFY(TestSupport::writeFile(path, R"({"series_table": [{"id_series": 1, "is_not_for_sale": true},
            {"id_series": 9, "is_not_for_sale": true}, {"id_series": 1, "is_not_for_sale": false},
            {"id_series": 2, "is_not_for_sale": false}, {"id_series": 7, "is_not_for_sale": false}],
            "idx_table": [{"product_code": "ab123", "is_not_for_sale": true},
            {"product_code": "NOPE", "is_not_for_sale": true},
            {"product_code": "AB123", "is_not_for_sale": true}, {"product_code": "CD'456", "is_not_for_sale": true},
            {"product_code": "CD'456", "is_not_for_sale": false}, {"product_code": "AB12", "is_not_for_sale": false}]})"));
        KOldJsonImport import;
        QVERIFY(import.read(path));
        KDatabase scheme;
        QVERIFY(scheme.openSqliteDatabase(schemePath(), QString()));
        // The first pass only previews and the second applies, and both must report the same
        // counts. The apply pass therefore has to count changes against the state before its own
        // writes.
        for (int pass = 0; pass < 2; ++pass) {
            QVERIFY(pass == 0 ? import.preview(scheme) : import.apply(scheme));
            QCOMPARE(import.changingRows(KOldJsonImport::Series), 1);
            QCOMPARE(import.unchangedRows(KOldJsonImport::Series), 2);
            // Unmatched keys keep the order of the file, 9 before 7, unlike the sorted keys of the
            // workbook import.
            QCOMPARE(import.unmatchedKeys(KOldJsonImport::Series), (QStringList{"9", "7"}));
            QCOMPARE(import.changingRows(KOldJsonImport::Products), 2);
            QCOMPARE(import.unchangedRows(KOldJsonImport::Products), 8);
            QCOMPARE(import.unmatchedKeys(KOldJsonImport::Products), (QStringList{"NOPE", "AB12"}));
            const QStringList flagged =
                rows(schemePath(), "select product_code from __product_idx where is_not_for_sale = 1 union all "
                                   "select id_series from __product_series where is_not_for_sale = 1");
            // After the preview only series 2 carries its mark, as in the fixture. After the
            // import that mark is gone and the two products have theirs.
            QCOMPARE(flagged, (pass == 0 ? QStringList{"2"} : QStringList{"AB123", "ab123"}));
        }
        // applied() counts the entries of the file, 5 series and 6 products, including those that
        // match nothing and those overruled by a later entry. It is not the number of rows
        // written.
        QCOMPARE(import.applied(), 11);
        QCOMPARE(import.failed(), 0);
    }

    // Nothing is written when the preview is answered with Cancel; keys that
    // match nothing are listed up to 50.
    void previewCancelledWritesNothing()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        QList<QStringList> list{{"AB123", "new"}};
        // Adds K00 to K59, none of which is a product code. The leading zero makes text order
        // equal to number order, so the first fifty listed are K00 to K49.
        for (int i = 0; i < 60; ++i)
            list.append({QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')), "x"});
        const QString workbook = writeListWorkbook(QStringLiteral("many.xlsx"), list);
        const QString marks = appPath("work/marks.json");
        QVERIFY(TestSupport::writeFile(marks, R"({"idx_table": [{"product_code": "AB123", "is_not_for_sale": true}]})"));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(workbook);
        KModal::TestHook::pushAnswer(1);
        dialog.importFromXls();
        KModal::TestHook::pushAnswer(marks);
        KModal::TestHook::pushAnswer(1);
        dialog.importOldJsonFormat();

        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(1).title, QStringLiteral("Import preview"));
        QStringList listed;
        for (int i = 0; i < 50; ++i)
            listed << QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0'));
        // AB123 changes its three rows, which leaves seven of ten. Sixty keys match nothing, so
        // fifty are named and the rest summed up as "and 10 more". The total in brackets is the
        // full number.
        QCOMPARE(shown.at(1).text, "Import many.xlsx into the column price of Products?\nRows that will change: 3\n"
                                   "Rows left unchanged: 7\nAB123: old -> new\n50HZ_AB123: old -> new\n"
                                   "60HZ_AB123: old -> new\nKeys of the list that match no row (60): "
                                       + listed.join(", ") + " and 10 more");
        // The file has no series entries, so the preview leaves out the lines about series.
        QCOMPARE(shown.at(3).text, QStringLiteral("Import the sale marks of marks.json?\nProducts that will change: 1\n"
                                                  "Products left unchanged: 9"));
        QCOMPARE(prices(), kOldPrices);
        QCOMPARE(rows(schemePath(), "select count(*) from __product_idx where is_not_for_sale = 1"), QStringList{"0"});
    }

    // Another program holds the scheme's write lock: both imports are
    // refused before writing anything and say why; a lock is never taken for
    // a damaged file.
    void lockedSchemeIsRefused()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString marks = appPath("work/marks.json");
        QVERIFY(TestSupport::writeFile(marks, R"({"idx_table": [{"product_code": "AB123", "is_not_for_sale": true}]})"));
        const QString workbook = writeListWorkbook(QStringLiteral("list.xlsx"));
        KOEMConfigDialog dialog;

        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other program");
        other.setDatabaseName(schemePath());
        QVERIFY(other.open());
        QSqlQuery hold(other);
        // "begin immediate" takes SQLite's write lock at once while other connections can still
        // read. The transaction stays open until the rollback further down, so both imports run
        // into it when they want to write.
        QVERIFY(hold.exec("begin immediate"));
        QVERIFY(hold.exec("update __product_idx set name = 'held' where product_code = 'ZZZ'"));

        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(workbook);
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        // The message blames the lock and states that nothing was written, so the user can simply
        // try again once the other program is done.
        QCOMPARE(KModal::TestHook::last().text,
                 QStringLiteral("Import failed\nbrand.db3 is locked by another program\nNothing was written."));

        KModal::TestHook::pushAnswer(marks);
        KModal::TestHook::pushAnswer(kImport);
        dialog.importOldJsonFormat();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.endsWith(":\nbrand.db3 is locked by another program"),
                 qPrintable(KModal::TestHook::last().text));

        QVERIFY(hold.exec("rollback"));
        // The query has to let go of the connection before it is closed and removed. The rollback
        // before it also undoes the name 'held', so the last check finds neither that name nor a
        // new mark.
        hold = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase("other program");
        QCOMPARE(prices(), kOldPrices);
        QCOMPARE(rows(schemePath(), "select count(*) from __product_idx where is_not_for_sale = 1 or name = 'held'"),
                 QStringList{"0"});
    }

    // 50,000 marks on 50,000 products, some for codes the scheme lacks and
    // some given twice: the result is that of applying them one by one.
    void oldJsonFiftyThousandEntries()
    {
        // Replaces the ten products by P00000 to P49999. Even numbers start unmarked and odd ones
        // marked, so an untouched product is recognisable by its number.
        writeScheme({"delete from __product_idx",
                     "with recursive n(i) as (select 0 union all select i + 1 from n where i < 49999) "
                     "insert into __product_idx select printf('P%05d', i), 'name', 'old', i % 2 from n"});
        QJsonArray entries;
        QHash<QString, int> last;
        // Each mark goes into the JSON and into a hash in which a later flag replaces an earlier
        // one for the same code. The hash is thus the simple reference against which the import is
        // compared.
        auto mark = [&](const QString &code, int flag) {
            entries.append(QJsonObject{{"product_code", code}, {"is_not_for_sale", flag == 1}});
            last.insert(code, flag);
        };
        // 7 and 60000 have no common factor, so these 49000 steps give 49000 different codes
        // spread over P00000 to P59999. For example i = 7143 gives 50001, a code the scheme does
        // not have.
        for (int i = 0; i < 49000; ++i)
            mark(QStringLiteral("P%1").arg(i * 7 % 60000, 5, 10, QLatin1Char('0')), i % 3 == 0 ? 1 : 0);
        // Repeats the first thousand codes with the opposite flag. P00000 is marked above and
        // unmarked here, P00007 the other way round, so an import that keeps the first entry
        // fails.
        for (int i = 0; i < 1000; ++i)
            mark(QStringLiteral("P%1").arg(i * 7 % 60000, 5, 10, QLatin1Char('0')), i % 3 == 0 ? 0 : 1);
        QStringList expected;
        int unmatched = 0;
        for (int i = 0; i < 50000; ++i) {
            const QString code = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
            // A product without an entry keeps its starting mark, i % 2. The loop runs in rising
            // order, which matches the "order by product_code" of the final query.
            if (last.value(code, i % 2) == 1)
                expected << code;
        }
        // Codes have a fixed width with leading zeros, so comparing them as text is the same as
        // comparing the numbers.
        for (auto it = last.cbegin(); it != last.cend(); ++it)
            unmatched += it.key() >= QLatin1String("P50000") ? 1 : 0;

        const QString path = appPath("work/many.json");
        QVERIFY(TestSupport::writeFile(path, QJsonDocument(QJsonObject{{"idx_table", entries}}).toJson()));
        KOldJsonImport import;
        QVERIFY(import.read(path));
        QCOMPARE(import.entryCount(), 50000);
        KDatabase scheme;
        QVERIFY(scheme.openSqliteDatabase(schemePath(), QString()));
        QVERIFY2(import.apply(scheme), qPrintable(import.error()));
        scheme.closeDatabase();
        // All entries count as applied, including the repeated ones and those without a product.
        // The unmatched codes are reported in full here; the limit of 50 belongs to the preview
        // text.
        QCOMPARE(import.applied(), 50000);
        QCOMPARE(import.unmatchedKeys(KOldJsonImport::Products).size(), unmatched);
        QCOMPARE(rows(schemePath(),
                      "select product_code from __product_idx where is_not_for_sale = 1 order by product_code"),
                 expected);
    }

    // Answering the preview with Cancel leaves the shown table as it was:
    // rows not fetched yet can still be fetched.
    void cancelledPreviewKeepsTheShownTable()
    {
        // With the ten fixture rows this makes 1010. Qt's model loads rows from SQLite in batches,
        // so a table this long is only partly loaded when the dialog opens.
        writeScheme({"with recursive n(i) as (select 0 union all select i + 1 from n where i < 999) "
                     "insert into __product_idx select printf('Q%04d', i), 'name', 'old', 0 from n"});
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString marks = appPath("work/marks.json");
        QVERIFY(TestSupport::writeFile(marks, R"({"idx_table": [{"product_code": "Q0001", "is_not_for_sale": true}]})"));
        KOEMConfigDialog dialog;
        auto *model = dialog.findChild<QSqlTableModel *>();
        QVERIFY(model);
        // A precondition of the test: if the whole table were loaded already, the final row count
        // would prove nothing.
        QVERIFY(model->canFetchMore());
        for (int run = 0; run < 2; ++run) {
            KModal::TestHook::pushAnswer(marks);
            KModal::TestHook::pushAnswer(1);
            dialog.importOldJsonFormat();
        }
        // Fetching needs the model's query to be still open. Had the cancelled previews closed or
        // replaced it, the loop would end early with fewer than 1010 rows.
        while (model->canFetchMore())
            model->fetchMore();
        QCOMPARE(model->rowCount(), 1010);
    }

    // One undo must bring back all seven changed prices and one redo must set them again, so the
    // rows may not be recorded as separate edits.
    void listImportIsOneUndoStep()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        const QString path = writeListWorkbook(QStringLiteral("list.xlsx"));
        KOEMConfigDialog dialog;
        KModal::TestHook::pushAnswer(path);
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        QCOMPARE(prices(), kImportedPrices);
        dialog.activateWindow();
        // Keyboard shortcuts are only acted on in the active window, so the key presses have to
        // wait until the dialog is active.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(prices(), kOldPrices);
        QTest::keyClick(&dialog, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(prices(), kImportedPrices);
    }

    // With a filter in force the user chooses what the export holds; the
    // message names the file written, or why it was not.
    void exportTableAsksAndNamesTheFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rowsWritten");
        // The answer is the button index: 0 for the rows shown, 1 for all rows, 2 for Cancel.
        // rowsWritten is -1 where no file may result, and the empty name in the cancel row means
        // that no file dialog is reached.
        QTest::newRow("rows shown") << 0 << "dups.csv" << 2;
        QTest::newRow("all rows") << 1 << "all.xlsx" << 10;
        QTest::newRow("no ending") << 0 << "dups" << 2;
        QTest::newRow("cancel") << 2 << "" << -1;
        QTest::newRow("missing folder") << 0 << "missing/dups.csv" << -1;
    }
    void exportTableAsksAndNamesTheFile()
    {
        QFETCH(int, answer);
        QFETCH(QString, name);
        QFETCH(int, rowsWritten);
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig(importConfig()));
        // Starts with an empty folder, because the failing case checks later that the folder holds
        // nothing at all, not even a hidden or temporary file.
        QDir(appPath("work")).removeRecursively();
        QVERIFY(QDir().mkpath(appPath("work")));
        KOEMConfigDialog dialog;
        dialog.filter("[name] like 'dup%'");
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(answer);
        if (!name.isEmpty())
            KModal::TestHook::pushAnswer(appPath("work/" + name));
        dialog.exportTable();

        const QStringList shown = shownTexts();
        QCOMPARE(shown.value(0), "Export table|A filter is in force: [name] like 'dup%'\n"
                                 "Export only the 2 rows it shows, or every row of Products?");
        QCOMPARE(KModal::TestHook::shown().at(0).buttons, (QStringList{"Rows shown", "All rows", "Cancel"}));
        // Cancel ends the export after the first question, so that is the only window recorded.
        if (name.isEmpty()) {
            QCOMPARE(shown.size(), 1);
            return;
        }
        QCOMPARE(shown.value(1), "Export table|Excel workbook (*.xlsx);;CSV UTF-8 (*.csv)");
        // A name without an ending gets .xlsx, and the message has to show the completed name in
        // the platform's path style.
        const QString written = appPath("work/" + name + (name.contains('.') ? "" : ".xlsx"));
        if (rowsWritten < 0) {
            QVERIFY2(shown.value(2).startsWith("Warning|" + QDir::toNativeSeparators(written) + " was not written:\n"),
                     qPrintable(shown.value(2)));
            QCOMPARE(QDir(appPath("work")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        QCOMPARE(shown.value(2), QStringLiteral("Notice|%1 rows of Products exported to %2.")
                                     .arg(rowsWritten)
                                     .arg(QDir::toNativeSeparators(written)));
        KExcelHelper helper(written);
        QVERIFY(helper.sheet(1));
        // The extra row is the header. The first record is therefore in row 2, counted from 1: DUP
        // when only the two filtered rows were exported, AB123 when the whole table was.
        QCOMPARE(helper.sheet(1)->rowCount(), rowsWritten + 1);
        QCOMPARE(helper.sheet(1)->cell(2, 1), rowsWritten == 2 ? "DUP" : "AB123");
    }

    // An exported table, edited as text, imports exactly the edited cells of
    // the columns that can be edited.
    void exportedTableImportsEditedCells()
    {
        writeScheme();
        QJsonArray config = importConfig();
        // toObject() returns a copy, so the changed object has to be passed to writeOemConfig
        // again; altering it does not alter config.
        QJsonObject products = config.at(0).toObject();
        // price, read-only in the view, is the configured import column and takes values all the same.
        products.insert("table_col_info", QJsonObject{{"product_code", QJsonObject{{"type", "string"}}},
                                                      {"name", QJsonObject{{"type", "string"}}}});
        QVERIFY(TestSupport::writeOemConfig({products}));
        const QString path = appPath("work/export.csv");
        KVERIFY_RESULT(KTableExport(schemePath(), "__product_idx", QString(), "product_code")
                           .write(path, KTableExport::Format::Csv));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray content = file.readAll();
        file.close();
        // Four edits, one per rule: an emptied price, a changed name, a changed price and a
        // changed is_not_for_sale. The last is a column that cannot be edited and must be ignored.
        // The opening quote in the search text keeps "AB123" from being found inside "50HZ_AB123".
        for (const auto &edit : QList<QPair<QByteArray, QByteArray>>{{"\"AB123\",plain,old,0", "\"AB123\",plain,,0"},
                                                                      {"\"CD'456\",quote,", "\"CD'456\",Zitat,"},
                                                                      {"\"ZZZ\",not listed,old", "\"ZZZ\",not listed,9.5"},
                                                                      {"\"DUP\",dup 2,old,0", "\"DUP\",dup 2,old,1"}}) {
            // Without this check an edit that no longer fits the export format would replace
            // nothing, and the failure would appear later in the counts.
            QVERIFY2(content.contains(edit.first), edit.first.constData());
            content.replace(edit.first, edit.second);
        }
        QVERIFY(TestSupport::writeFile(path, content));

        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(path);
        KModal::TestHook::pushAnswer(kImport);
        dialog.importFromXls();
        // The file is recognised as an export, so the messages count cells instead of a list
        // quantity. The DUP row with the edited mark is among the seven unchanged rows, and its
        // column is named as left alone.
        QCOMPARE(shownTexts(),
                 (QStringList{"Open File|Excel (*.xls *.xlsx);;CSV UTF-8 (*.csv)",
                              "Import preview|Import export.csv into the columns name, price of Products?\n"
                              "Cells that will change: 3 in 3 rows\nRows left unchanged: 7\n"
                              "Columns left as they are (not editable here): is_not_for_sale\n"
                              "AB123, price: old -> (cleared)\nCD'456, name: quote -> Zitat\nZZZ, price: old -> 9.5",
                              "Notice|Import success\nCells changed: 3 in 3 rows"}));
        // The emptied cell is stored as NULL. 50HZ_AB123 keeps its price although AB123 lost its
        // own, so an export is matched by the exact code, without the prefix rule of the
        // two-column list.
        QCOMPARE(rows(schemePath(), "select product_code, name, price, is_not_for_sale from __product_idx order by rowid"),
                 (QStringList{"AB123|plain|NULL|0", "50HZ_AB123|50|old|0", " 60HZ_AB123 |60|old|0",
                              "X_50HZ_AB123|inner|old|0", "ab123|lower|old|0", "CD'456|Zitat|old|0", "DUP|dup 1|old|0",
                              "DUP|dup 2|old|0", "ZZZ|not listed|9.5|0", "|no code|old|0"}));

        // The import is one step of the edit history.
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(rows(schemePath(), "select product_code, name, price, is_not_for_sale from __product_idx order by rowid"),
                 (QStringList{"AB123|plain|old|0", "50HZ_AB123|50|old|0", " 60HZ_AB123 |60|old|0",
                              "X_50HZ_AB123|inner|old|0", "ab123|lower|old|0", "CD'456|quote|old|0", "DUP|dup 1|old|0",
                              "DUP|dup 2|old|0", "ZZZ|not listed|old|0", "|no code|old|0"}));
    }
};

// Supplies main() with the application object the dialogs need and runs the slots of TestImport.
// The class is declared in a source file, so the moc output has to be included after it for
// Q_OBJECT to link.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
