/*
 * Covers the ways to narrow the table shown in KOEMConfigDialog: a condition typed in the SQL
 * dialog, a direct call of filter, and the Find button. Most tests write a database, create the
 * dialog, apply a condition, and then compare the visible ids, the model's filter and the status
 * line. Answers for Find are queued in the modal hook before the click, because its box opens
 * while the click is being handled. The column that Find searches comes from the view's current
 * cell, so tests set that first.
 */
#include "KInputSQLWidget.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "TestSupport.h"

#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

namespace {

// The shown table items has a field with a blank in its name.
void writeFixture()
{
    TestSupport::freshAppFolder();
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
    // The rows come in telling pairs: 1 and 2 differ by a quote, 3 and 4 hold abc in different
    // case, and 5 matches neither search. product_type splits them into 3 and 4 against the rest.
    QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"),
                                     {"create table items (id integer, [the code] text, product_type integer)",
                                      "insert into items values (1, 'O''Brien', 0)",
                                      "insert into items values (2, 'OBrien', 0)",
                                      "insert into items values (3, 'abc1', 1)",
                                      "insert into items values (4, 'xABCx', 1)",
                                      "insert into items values (5, 'zzz', 0)"}));
}

// Looked up anew on each call, so a test does not hold on to a model that the dialog may have
// replaced.
QSqlTableModel *shownModel(KOEMConfigDialog &dialog)
{
    return qobject_cast<QSqlTableModel *>(dialog.findChild<QTableView *>("tableView")->model());
}

// Ids are sorted as texts, so the expected lists have to be in text order too.
QStringList shownIds(KOEMConfigDialog &dialog)
{
    QStringList ids;
    QSqlTableModel *model = shownModel(dialog);
    for (int row = 0; row < model->rowCount(); ++row)
        ids.append(model->index(row, 0).data().toString());
    ids.sort();
    return ids;
}

const QStringList allIds{"1", "2", "3", "4", "5"};

// The answer has to be queued first, because the click returns only after the box has been
// answered. An invalid QVariant acts as a cancel.
void find(KOEMConfigDialog &dialog, const QVariant &key)
{
    KModal::TestHook::pushAnswer(key);
    dialog.findChild<QPushButton *>("pushButton_Find")->click();
}

}

class TestFilter : public QObject
{
    Q_OBJECT

private slots:
    void init() { KModal::TestHook::enable(); }
    void cleanup() { KModal::TestHook::disable(); }

    void sqlDialogFormAndExamples()
    {
        KInputSQLWidget widget;
        QCOMPARE(widget.objectName(), QStringLiteral("KInputSQLWidget"));
        QCOMPARE(widget.windowTitle(), QStringLiteral("Input Sql"));
        QCOMPARE(widget.layout()->objectName(), QStringLiteral("verticalLayout"));
        QCOMPARE(widget.layout()->contentsMargins(), QMargins(5, 5, 5, 5));
        QCOMPARE(widget.findChild<QLabel *>("label")->text(), QString::fromUtf8("脚本举例(双击使用)"));
        QCOMPARE(widget.findChild<QPushButton *>("pushButton_query")->text(), QStringLiteral("Query"));
        QCOMPARE(widget.findChild<QPushButton *>("pushButton_Close")->text(), QStringLiteral("Close"));

        auto *examples = widget.findChild<QListView *>("listView");
        QCOMPARE(examples->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The second example really has two blanks after id_series; the text is compared exactly,
        // here and after the double click.
        const QStringList expected{"product_type = 0",
                                   "id_series  in (2242,2243)",
                                   "id_series = 2242 or id_series = 2243",
                                   "product_type = 1 and is_not_for_sale = 1",
                                   "category like '%R7%'",
                                   "category not like '%R7%'"};
        QCOMPARE(examples->model()->rowCount(), expected.size());
        for (int row = 0; row < expected.size(); ++row) {
            const QModelIndex index = examples->model()->index(row, 0);
            QCOMPARE(index.data().toString(), expected.at(row));
            QVERIFY(!(index.flags() & Qt::ItemIsEditable));
        }

        QSignalSpy sent(&widget, &KInputSQLWidget::filter);
        auto *text = widget.findChild<QTextEdit *>("textEdit");
        // Text already in the field shows that a double click replaces it and does not append.
        text->setPlainText("something typed");
        widget.show();
        // The simulated double click needs a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QVERIFY(TestSupport::clickItem(examples, examples->model()->index(1, 0), TestSupport::DoubleClick));
        QCOMPARE(text->toPlainText(), QStringLiteral("id_series  in (2242,2243)"));
        // Choosing an example just fills the field; the signal waits for the Query button.
        QCOMPARE(sent.count(), 0);

        widget.show();
        widget.findChild<QPushButton *>("pushButton_query")->click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.last().first().toString(), QStringLiteral("id_series  in (2242,2243)"));
        // Query leaves the window open, so the condition can be changed and sent again.
        QVERIFY(widget.isVisible());
    }

    void conditionsNarrowTheShownTable()
    {
        writeFixture();
        KOEMConfigDialog dialog;
        // The SQL dialog already exists as a child of the main one, but stays hidden until its
        // button is pressed.
        auto *widget = dialog.findChild<KInputSQLWidget *>();
        QVERIFY(!widget->isVisible());
        dialog.findChild<QPushButton *>("pushButton_sqlQuery")->click();
        QVERIFY(widget->isVisible());

        widget->findChild<QTextEdit *>("textEdit")->setPlainText("  \n product_type = 1 \n");
        widget->findChild<QPushButton *>("pushButton_query")->click();
        // Outer blanks and line breaks are gone from the applied filter, while the text field
        // keeps them as typed.
        QCOMPARE(shownModel(dialog)->filter(), QStringLiteral("product_type = 1"));
        QCOMPARE(shownIds(dialog), (QStringList{"3", "4"}));

        widget->findChild<QPushButton *>("pushButton_Close")->click();
        QVERIFY(!widget->isVisible());
        // Close hides the window and also lifts the condition, so all five rows are back.
        QCOMPARE(shownModel(dialog)->filter(), QString());
        QCOMPARE(shownIds(dialog), allIds);
        // The typed condition survives closing.
        QCOMPARE(widget->findChild<QTextEdit *>("textEdit")->toPlainText(), QStringLiteral("  \n product_type = 1 \n"));

        dialog.filter("id < 3");
        QCOMPARE(shownIds(dialog), (QStringList{"1", "2"}));
        // An empty condition removes the filter and is not treated as an error.
        dialog.filter("");
        QCOMPARE(shownIds(dialog), allIds);
        // None of these steps may open a box, since each condition was valid and matched some
        // rows.
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    void findShowsRowsContainingTheKey_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("part of the value, any case") << QVariant("abc") << QStringList{"3", "4"};
        QTest::newRow("a quote in the key") << QVariant("'Bri") << QStringList{"1"};
        // The key is trimmed to Brien, which is part of both O'Brien and OBrien.
        QTest::newRow("blanks around the key") << QVariant("  Brien ") << QStringList{"1", "2"};
        // Nothing is left after trimming, so this counts as a cancel and the earlier condition id
        // = 5 stays.
        QTest::newRow("blanks only") << QVariant("   ") << QStringList{"5"};
        QTest::newRow("cancelled") << QVariant() << QStringList{"5"};
    }
    void findShowsRowsContainingTheKey()
    {
        QFETCH(QVariant, key);
        QFETCH(QStringList, ids);
        writeFixture();
        KOEMConfigDialog dialog;
        // A condition from the SQL dialog is replaced by Find, not narrowed further.
        dialog.filter("id = 5");
        auto *view = dialog.findChild<QTableView *>("tableView");
        // Only the column of this cell matters, here the one with a blank in its name. Row 0 is
        // the single row that id = 5 leaves.
        view->setCurrentIndex(shownModel(dialog)->index(0, 1));
        find(dialog, key);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Find"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Find Key:"));
        QCOMPARE(shownIds(dialog), ids);
    }

    // %, _, ' and the backslash in a key match themselves, never as wildcards,
    // and the status line shows the condition that was applied.
    void findMatchesWildcardCharactersLiterally_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("condition");
        // The outer percent signs are the wildcards of the search, and the one from the key gets a
        // backslash: 50% becomes %50\%%. Unescaped, the pattern would also match the value 500 in
        // row 2.
        QTest::newRow("percent") << "50%" << QStringList{"1"} << R"([the code] like '%50\%%' escape '\')";
        QTest::newRow("underscore") << "a_b" << QStringList{"3"} << R"([the code] like '%a\_b%' escape '\')";
        QTest::newRow("quote") << "O'B" << QStringList{"5"} << R"([the code] like '%O''B%' escape '\')";
        // The key is c, one backslash and d. The backslash is the escape character itself, so the
        // pattern has to double it.
        QTest::newRow("backslash") << "c\\d" << QStringList{"7"} << R"([the code] like '%c\\d%' escape '\')";
        // Each kind of escape applies on its own: backslashes before % and _, and a doubled quote
        // for the SQL text.
        QTest::newRow("all at once") << "%_'" << QStringList{"9"} << R"([the code] like '%\%\_''%' escape '\')";
        // The condition then holds "%1", which the status line shows as it is.
        QTest::newRow("digit") << "1" << QStringList{"10"} << R"([the code] like '%1%' escape '\')";
    }
    void findMatchesWildcardCharactersLiterally()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, ids);
        QFETCH(QString, condition);
        TestSupport::freshAppFolder();
        QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
        // Most values have a neighbour that a careless pattern would match or confuse: 500 for
        // 50%, axb for a_b, OBrien for O'Brien and cd for c\d.
        QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"),
                                         {"create table items (id integer, [the code] text)",
                                          "insert into items values (1, '50%'), (2, '500'), (3, 'a_b'), (4, 'axb'),"
                                          " (5, 'O''Brien'), (6, 'OBrien'), (7, 'c\\d'), (8, 'cd'),"
                                          " (9, 'x%_''y'), (10, 'x12y')"}));
        KOEMConfigDialog dialog;
        dialog.findChild<QTableView *>("tableView")->setCurrentIndex(shownModel(dialog)->index(0, 1));
        find(dialog, key);
        QCOMPARE(shownIds(dialog), ids);
        QCOMPARE(shownModel(dialog)->filter(), condition);
        // Both values go into one arg() call. In a chain of calls, the %1 inside the condition
        // '%1%' would be replaced by the row count.
        QCOMPARE(dialog.findChild<QLabel *>("label_status")->text(),
                 QStringLiteral("Items - filter: %1 - %2 of 10 rows").arg(condition, QString::number(ids.size())));
    }

    // Without a current cell Find searches the column it searched last, and
    // before any search it asks for a column.
    void findWithoutCurrentCellUsesTheLastColumn()
    {
        writeFixture();
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        // No current cell and no earlier search, so there is no column to search in. The dialog
        // explains this in place of asking for a key.
        view->setCurrentIndex(QModelIndex());
        find(dialog, "abc");
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Information);
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Click a cell of the column to search in first."));
        QCOMPARE(shownIds(dialog), allIds);

        // Forgets the first box, so the checks that follow look at the later searches.
        KModal::TestHook::clear();
        view->setCurrentIndex(shownModel(dialog)->index(0, 1));
        find(dialog, "abc");
        QCOMPARE(shownIds(dialog), (QStringList{"3", "4"}));
        // The column searched last was the code; zz is found there in zzz of row 5, although no
        // cell is current now.
        view->setCurrentIndex(QModelIndex());
        find(dialog, "zz");
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Find Key:"));
        QCOMPARE(shownIds(dialog), QStringList{"5"});
    }

    // A condition the database refuses keeps the rows shown before and says why.
    void refusedConditionKeepsThePreviousRows()
    {
        writeFixture();
        KOEMConfigDialog dialog;
        auto *widget = dialog.findChild<KInputSQLWidget *>();
        dialog.findChild<QPushButton *>("pushButton_sqlQuery")->click();
        // A valid condition goes first, so there is a narrowed state to fall back to when the next
        // one is refused.
        dialog.filter("product_type = 1");
        auto *text = widget->findChild<QTextEdit *>("textEdit");
        text->setPlainText("no_such_column = 1");
        widget->findChild<QPushButton *>("pushButton_query")->click();

        QCOMPARE(KModal::TestHook::shown().size(), 1);
        const KModal::Shown box = KModal::TestHook::last();
        QCOMPARE(box.kind, KModal::Kind::Warning);
        // The message repeats the condition as typed and adds SQLite's own reason.
        QVERIFY2(box.text.startsWith("The database refused the condition\nno_such_column = 1\n")
                     && box.text.contains("no such column: no_such_column"),
                 qPrintable(box.text));
        // Filter and rows both have to return to the former condition; a model left with the
        // refused one would show no rows or the wrong ones.
        QCOMPARE(shownModel(dialog)->filter(), QStringLiteral("product_type = 1"));
        QCOMPARE(shownIds(dialog), (QStringList{"3", "4"}));
        // The refused text stays in the open window, ready to be corrected.
        QCOMPARE(text->toPlainText(), QStringLiteral("no_such_column = 1"));
        QVERIFY(widget->isVisible());
    }

    void conditionMatchingNothingSaysSo_data()
    {
        QTest::addColumn<bool>("byFind");
        QTest::addColumn<QString>("text");
        // The table is named by its catalog title Items, not by table_name. Find words its message
        // with the key and the column, where filter quotes the condition.
        QTest::newRow("filter") << false << "No row of the table Items matches the condition\nid > 100";
        QTest::newRow("find") << true << "No row of the table Items holds \"nothing\" in the column the code.";
    }
    void conditionMatchingNothingSaysSo()
    {
        QFETCH(bool, byFind);
        QFETCH(QString, text);
        writeFixture();
        KOEMConfigDialog dialog;
        if (byFind) {
            dialog.findChild<QTableView *>("tableView")->setCurrentIndex(shownModel(dialog)->index(0, 1));
            find(dialog, "nothing");
        } else {
            dialog.filter("id > 100");
        }
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Information);
        QCOMPARE(KModal::TestHook::last().text, text);
        QCOMPARE(shownModel(dialog)->rowCount(), 0);
        // The total still counts the whole table, so it reads 0 of 5 and not 0 of 0.
        QVERIFY(dialog.findChild<QLabel *>("label_status")->text().endsWith(" - 0 of 5 rows"));
    }

    void statusLineNamesTableRowsAndFilter()
    {
        writeFixture();
        KOEMConfigDialog dialog;
        auto *status = dialog.findChild<QLabel *>("label_status");
        auto *clear = dialog.findChild<QPushButton *>("pushButton_ClearFilter");
        QCOMPARE(clear->text(), QStringLiteral("Clear filter"));
        // Without a condition the line gives just the total, with no "of" part.
        QCOMPARE(status->text(), QStringLiteral("Items - 5 rows"));
        QVERIFY(!clear->isVisible());

        dialog.filter(" product_type = 1\n  and id > 3 ");
        // The line break and the blanks around it shrink to a single blank, which keeps the status
        // on one line. Of rows 3 and 4, which have product_type 1, only 4 has an id above 3, hence
        // 1 of 5.
        QCOMPARE(status->text(), QStringLiteral("Items - filter: product_type = 1 and id > 3 - 1 of 5 rows"));
        QVERIFY(clear->isVisible());
        // The button does the same as an empty condition and then hides itself, as there is
        // nothing left to clear.
        clear->click();
        QCOMPARE(shownIds(dialog), allIds);
        QCOMPARE(status->text(), QStringLiteral("Items - 5 rows"));
        QVERIFY(!clear->isVisible());

        // Rows added or deleted count at once.
        dialog.addRow();
        // The five rows of the fixture and the new one, counted without the test reloading
        // anything.
        QCOMPARE(status->text(), QStringLiteral("Items - 6 rows"));
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }
};

// As this class too is declared in a source file, its moc output has to be included right below.
QTEST_MAIN(TestFilter)
#include "tst_filter.moc"
