/*
 * Exercises adding, deleting and mass-marking rows of an SQLite table through the dialog, its
 * menus and buttons, and in one test through the row function beneath them. A typical test writes
 * a configuration entry and a database file, builds the dialog on them, acts, and then compares
 * the rows read back from the file, the rows in the model and the message boxes recorded by the
 * modal hook. The fixture has to be written before the dialog is built, and an answer has to be
 * queued before the action that asks. Menu entries and many box texts are compared literally, so
 * rewording them in the dialog breaks tests here.
 */
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KRowOperations.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

QString schemePath()
{
    return QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3");
}

// Reads from the database file and not from the dialog's model, so an edit that is merely pending
// in the model does not show up here.
QVariantList storedColumn(const QString &sql)
{
    return TestSupport::readColumn(schemePath(), sql);
}

QVariant storedValue(const QString &sql)
{
    const QVariantList values = storedColumn(sql);
    // A query without rows gives a null QVariant, whose toInt() is 0. Where 0 is a valid
    // expectation, the row count has to be checked as well.
    return values.isEmpty() ? QVariant() : values.first();
}

// A scheme whose first configured table is items, with the not-for-sale flag in its fifth column.
void writeFixture(const QStringList &statements, const QJsonObject &flags = QJsonObject())
{
    // The folder is renewed first, and the configuration and the database are then put in place.
    // The function returns void because a failing QVERIFY leaves it with a plain return.
    TestSupport::freshAppFolder();
    QJsonObject entry{{"catalog", "Items"}, {"table_name", "items"}};
    // insert() replaces a key that is already there, so flags can also override the catalog or the
    // table name given above.
    for (auto it = flags.begin(); it != flags.end(); ++it)
        entry.insert(it.key(), it.value());
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{entry}));
    QVERIFY(TestSupport::writeSqlite(schemePath(), statements));
}

QStringList itemsTable()
{
    // The id is an ordinary column without a key, so it may repeat or hold text, and SQLite's
    // rowid stays separate from it. The list holds a single statement, to which callers append
    // their inserts and triggers.
    return {"create table items (id integer, code text, name text, price double, is_not_for_sale boolean)"};
}

QSqlTableModel *shownModel(KOEMConfigDialog &dialog)
{
    // The cast gives null if the view holds another kind of model.
    return qobject_cast<QSqlTableModel *>(dialog.findChild<QTableView *>("tableView")->model());
}

QStringList texts(const QList<QAction *> &actions)
{
    QStringList result;
    for (QAction *action : actions)
        result.append(action->text());
    return result;
}

QAction *tableAction(KOEMConfigDialog &dialog, const QString &text)
{
    // These flags are independent of the fixture's configuration, so "Add row" is found even when
    // the stored entry does not allow it. The two import flags are left out, so asking for an
    // import entry returns null.
    const QJsonObject everything{{"is_allow_add", true}, {"is_allow_del", true}, {"is_all_set_sales", true}};
    for (QAction *action : dialog.tableMenuActionsFor(KTableConfig::fromJson(everything))) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The texts of the popup menu that open() shows, closed at once; null when it shows none.
QStringList popupTexts(const std::function<void()> &open)
{
    // The placeholder stays in place when no popup appears, which keeps that case apart from a
    // menu without entries, where the list would be empty.
    QStringList seen{"<no menu>"};
    QTimer closer;
    closer.setInterval(20);
    // The timer can fire only while open() runs an event loop, because it is started just before
    // and stopped just after. It therefore reads the menu while open() is still blocked and closes
    // it so that open() can return. The captured locals outlive the timer.
    QObject::connect(&closer, &QTimer::timeout, [&]() {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen = texts(menu->actions());
            menu->close();
        }
    });
    closer.start();
    open();
    closer.stop();
    return seen;
}

}

class TestRowEditing : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() and cleanup() around each data row, not just once per function. Tests
    // that expect shown() to be empty or to have an exact size rely on the record starting empty
    // each time.
    void init() { KModal::TestHook::enable(); }
    // The progress test has already switched the hook off when this runs, so disable() must
    // tolerate a second call.
    void cleanup() { KModal::TestHook::disable(); }

    void tableMenuFollowsTheFlags_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("no flag") << QByteArray("{}") << QStringList();
        QTest::newRow("add only") << QByteArray(R"({"is_allow_add": true, "is_allow_del": false})")
                                  << QStringList{"Add row"};
        QTest::newRow("sales come as a pair") << QByteArray(R"({"is_all_set_sales": true})")
                                              << QStringList{"Set all row: sales", "Set all row: not sales"};
        // The flags are written in the reverse of the expected order: the menu has its own fixed
        // order and does not follow the configuration.
        QTest::newRow("every flag")
            << QByteArray(R"({"is_all_set_sales": true, "is_allow_import_old_json": true, "is_allow_import": true,
                               "is_allow_del": true, "is_allow_add": true})")
            << QStringList{"Add row", "Delete row", "Import", "Import old json format", "Set all row: sales",
                           "Set all row: not sales"};
        // Only a JSON true enables an entry. The number 1, the text "true", null and the array
        // [true] each leave theirs out, so one entry of the possible six remains.
        QTest::newRow("number, text and null are not true")
            << QByteArray(R"({"is_allow_add": 1, "is_allow_del": "true", "is_allow_import": null,
                               "is_all_set_sales": [true], "is_allow_import_old_json": true})")
            << QStringList{"Import old json format"};
        QTest::newRow("flag names are case-sensitive") << QByteArray(R"({"IS_ALLOW_ADD": true})") << QStringList();
    }
    void tableMenuFollowsTheFlags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(QStringList, entries);
        TestSupport::freshAppFolder();
        KOEMConfigDialog dialog;
        const QList<QAction *> actions = dialog.tableMenuActionsFor(KTableConfig::fromJson(QJsonDocument::fromJson(flags).object()));
        QCOMPARE(texts(actions), entries);
        // Without a parent the actions are not deleted along with the dialog; their lifetime is up
        // to whoever asked for them.
        for (QAction *action : actions)
            QVERIFY(!action->parent());
    }

    void menusShowWhatTheyOffer()
    {
        // With one flag set, the popup must show one entry, which proves that it is built from the
        // stored entry of the current table.
        writeFixture(itemsTable(), {{"is_allow_add", true}});
        KOEMConfigDialog dialog;
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }), QStringList{"Add row"});
        // Without the product database there is nothing to add a table from.
        QCOMPARE(popupTexts([&] { dialog.PopListViewMenu(QPoint()); }), QStringList{"Delete Table"});

        // Without a current configured table there is no menu at all.
        dialog.findChild<QListView *>("listView")->setCurrentIndex(QModelIndex());
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }), QStringList{"<no menu>"});
        // The other-tables menu is offered even when its list is empty.
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->model()->rowCount(), 0);
        QCOMPARE(popupTexts([&] { dialog.PopListViewMenu(QPoint()); }), QStringList{"Delete Table"});
    }

    void addRowTakesTheLargestKeyPlusOne_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariant>("newKey");
        // An empty table starts at 0, not at 1. The text 'abc' cannot be converted, so SQLite
        // keeps it as text even in an integer column; the expected 1 is what counting it as 0 and
        // adding one gives.
        QTest::newRow("empty table") << QStringList() << QVariant(0);
        QTest::newRow("the largest, not the last row") << QStringList{"40", "12"} << QVariant(41);
        QTest::newRow("text key") << QStringList{"'abc'"} << QVariant(1);
    }
    void addRowTakesTheLargestKeyPlusOne()
    {
        QFETCH(QStringList, keys);
        QFETCH(QVariant, newKey);
        QStringList statements = itemsTable();
        // Keys are pasted into the statement as they are, which is why the text key brings its own
        // quotes.
        for (const QString &key : keys)
            statements.append(QString("insert into items values (%1, 'c', 'n', 1.0, 0)").arg(key));
        writeFixture(statements);
        KOEMConfigDialog dialog;
        tableAction(dialog, "Add row")->trigger();

        // The count is compared before the key, since a missing row would read as 0 and pass for
        // the first key of an empty table.
        QCOMPARE(storedColumn("select id from items order by rowid").size(), keys.size() + 1);
        // The id is no alias of the rowid, so the highest rowid marks the row inserted last,
        // whatever its key.
        QCOMPARE(storedValue("select id from items order by rowid desc limit 1").toInt(), newKey.toInt());
        QCOMPARE(shownModel(dialog)->rowCount(), keys.size() + 1);
        // The current cell's own data is the key, so the new row must be current in its first
        // column.
        QCOMPARE(dialog.findChild<QTableView *>("tableView")->currentIndex().data().toInt(), newKey.toInt());
        QVERIFY(KModal::TestHook::shown().isEmpty());

        // The row button does the same, with the next key.
        dialog.findChild<QPushButton *>("pushButton_AddRow")->click();
        // For the keys 40 and 12 this is 42. With 'abc' it is 2, although the text is still stored
        // and SQLite's max() would return it, because text sorts above integers there.
        QCOMPARE(storedValue("select id from items order by rowid desc limit 1").toInt(), newKey.toInt() + 1);
    }

    // Sorted by the key, or past the rows a model fetches at once, the largest
    // key is not the last row shown; a filter may hide the new row.
    void addRowOnSortedAndLongTables_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("shownAt");
        // The 600 stored rows plus the new one take the positions 0 to 600. The key 1600 comes
        // first in descending order and last, at 600, in ascending order.
        QTest::newRow("sorted by the key, descending") << 0 << int(Qt::DescendingOrder) << QString() << 0;
        QTest::newRow("sorted by the key, past the fetched rows") << 0 << int(Qt::AscendingOrder) << QString() << 600;
        // The new row's other columns are empty, which sorts them last here.
        QTest::newRow("sorted by another column") << 2 << int(Qt::DescendingOrder) << QString() << 600;
        // The filter shows the 100 keys from 1000 to 1099; -1 stands for a new row that is not in
        // the view.
        QTest::newRow("hidden by the filter") << 0 << int(Qt::AscendingOrder) << QString("id < 1100") << -1;
    }
    void addRowOnSortedAndLongTables()
    {
        QFETCH(int, sortColumn);
        QFETCH(int, sortOrder);
        QFETCH(QString, condition);
        QFETCH(int, shownAt);
        QStringList statements = itemsTable();
        // Keys 1000..1599 in a scattered order; the largest is stored in row 300.
        for (int i = 0; i < 600; ++i)
            statements.append(QString("insert into items values (%1, 'c', 'n', 1.0, 0)").arg(1000 + (i * 7 + 299) % 600));
        writeFixture(statements);
        // Checks the fixture itself: SQLite numbers rows from 1, so i = 300 is stored under rowid
        // 301. If the largest key came last, taking the last row's key would pass unnoticed.
        QCOMPARE(storedValue("select id from items where rowid = 301").toInt(), 1599);
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        view->sortByColumn(sortColumn, Qt::SortOrder(sortOrder));
        if (!condition.isEmpty())
            dialog.filter(condition);
        // Rows must still be waiting to be fetched, or the long-table cases would prove nothing.
        // The filtered case is exempt because its 100 rows fit into the first batch.
        QVERIFY(shownModel(dialog)->canFetchMore() || !condition.isEmpty());
        dialog.addRow();

        QCOMPARE(storedValue("select count(*) from items where id = 1600").toInt(), 1);
        // A row outside the filter is stored all the same, and the message tells the user why it
        // cannot be seen. There is no position to check then.
        if (shownAt < 0) {
            QCOMPARE(KModal::TestHook::last().text,
                     QStringLiteral("The row with the key 1600 was added; the filter in force does not show it."));
            return;
        }
        QVERIFY(KModal::TestHook::shown().isEmpty());
        const QModelIndex current = view->currentIndex();
        // Row 600 lies beyond the first batch, so the model has to fetch up to it before it can
        // become current.
        QCOMPARE(current.row(), shownAt);
        QCOMPARE(current.data().toInt(), 1600);
        QVERIFY(view->selectionModel()->isSelected(current));
        // visualRect() also gives a rectangle for a row that is scrolled out, so only the
        // comparison with the viewport proves that the view moved to the new row.
        QVERIFY(view->viewport()->rect().contains(view->visualRect(current).center()));
    }

    void refusedRowsAreReported()
    {
        // The check refuses the key 5, which is exactly the next one after 4, and the trigger
        // refuses to delete the row with the code 'a'. One fixture thus covers a failed insert and
        // a failed delete.
        writeFixture({"create table items (id integer check (id < 5), code text, name text, price double, flag boolean)",
                      "insert into items values (4, 'a', 'n', 1.0, 0)", "insert into items values (3, 'b', 'n', 1.0, 0)",
                      "create trigger keep before delete on items when old.code = 'a' "
                      "begin select raise(abort, 'row a is locked'); end"});
        KOEMConfigDialog dialog;
        QSqlTableModel *model = shownModel(dialog);

        // The largest key is 4: the new key 5 breaks the table's check.
        dialog.addRow();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Error"));
        QVERIFY2(KModal::TestHook::last().text.contains("The row with the key 5 was not added")
                     && KModal::TestHook::last().text.contains("CHECK constraint failed"),
                 qPrintable(KModal::TestHook::last().text));
        // The refused row must leave the model too. A pending row left behind would make this 3
        // while the file still holds 2.
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(storedColumn("select id from items order by rowid"), (QVariantList{4, 3}));

        auto *view = dialog.findChild<QTableView *>("tableView");
        view->setCurrentIndex(model->index(0, 1));
        // The delete is confirmed, so the last box is the error from the trigger and not the
        // question.
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.deleteCurrentRow();
        QVERIFY2(KModal::TestHook::last().text.contains("row a is locked"), qPrintable(KModal::TestHook::last().text));
        QCOMPARE(storedColumn("select code from items order by rowid"), (QVariantList{"a", "b"}));
        // After the failed delete the model must show the row with its values again, not a row
        // blanked for removal.
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("a"));
    }

    void deleteAsksAndRemovesOnlyTheCurrentRow()
    {
        writeFixture(itemsTable() + QStringList{"insert into items values (1, 'a', 'n', 1.0, 0)",
                                                "insert into items values (2, 'b', 'n', 1.0, 0)",
                                                "insert into items values (3, 'c', 'n', 1.0, 0)"});
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        // Without a current row the action has nothing to work on: it must neither ask nor delete.
        view->setCurrentIndex(QModelIndex());
        tableAction(dialog, "Delete row")->trigger();
        QCOMPARE(storedColumn("select code from items").size(), 3);
        QVERIFY(KModal::TestHook::shown().isEmpty());

        view->setCurrentIndex(shownModel(dialog)->index(1, 2));
        KModal::TestHook::pushAnswer(QMessageBox::No);
        dialog.findChild<QPushButton *>("pushButton_DelRow")->click();
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Question);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Question"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Do you want to delete the row with the key 2?"));
        QCOMPARE(storedColumn("select code from items").size(), 3);

        // Deletion goes by the current index: row 1 holds the key 2 and the code 'b', so 'a' and
        // 'c' must survive.
        view->selectAll();
        view->setCurrentIndex(shownModel(dialog)->index(1, 2));
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.findChild<QPushButton *>("pushButton_DelRow")->click();
        QCOMPARE(storedColumn("select code from items order by rowid"), (QVariantList{"a", "c"}));
        // Two boxes are the two questions, which rules out an error box after the successful
        // delete.
        QCOMPARE(KModal::TestHook::shown().size(), 2);

        // The view shows what is stored: no row left behind marked as deleted.
        QSqlTableModel *model = shownModel(dialog);
        QStringList shownCodes;
        for (int row = 0; row < model->rowCount(); ++row) {
            // QSqlTableModel puts "!" in the vertical header of a row that is marked for deletion
            // until the model is selected again.
            QVERIFY(model->headerData(row, Qt::Vertical).toString() != QStringLiteral("!"));
            shownCodes.append(model->index(row, 1).data().toString());
        }
        // Sorting makes the comparison independent of the order in which the view shows the rows.
        shownCodes.sort();
        QCOMPARE(shownCodes, (QStringList{"a", "c"}));
        // The row that moved up into the deleted one's place becomes current, here 'c' at row 1.
        QCOMPARE(view->currentIndex().row(), 1);
    }

    // Scheme tables have no key of their own: of two equal rows one goes.
    void deleteRemovesOneOfEqualRows()
    {
        // The first two rows agree in all five columns, null name included. In SQL a comparison
        // with = null matches nothing, and the id 7 matches both rows, so neither way of finding
        // the row removes exactly one.
        writeFixture(itemsTable() + QStringList{"insert into items values (7, 'a', null, 1.5, 0)",
                                                "insert into items values (7, 'a', null, 1.5, 0)",
                                                "insert into items values (8, 'b', null, 1.5, 0)"});
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        view->sortByColumn(0, Qt::AscendingOrder);
        view->setCurrentIndex(shownModel(dialog)->index(1, 1));
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.deleteCurrentRow();
        // One box is the question alone: removing one of two equal rows counts as success and
        // raises no error.
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(storedColumn("select id from items order by id"), (QVariantList{7, 8}));
        QCOMPARE(shownModel(dialog)->rowCount(), 2);
    }

    void setAllReachesRowsNotFetchedAndKeepsTheFilter()
    {
        QStringList statements = itemsTable();
        // arg() replaces both %1 markers with the same number, so row 5 has the id 5 and the code
        // c5.
        for (int i = 0; i < 600; ++i)
            statements.append(QString("insert into items values (%1, 'c%1', 'n', 1.0, 0)").arg(i));
        writeFixture(statements, {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        QSqlTableModel *model = shownModel(dialog);
        // If all 600 rows were already fetched, the test could not tell an update of the whole
        // table from one of the loaded rows.
        QVERIFY(model->canFetchMore());

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        tableAction(dialog, "Set all row: not sales")->trigger();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Question"));
        // The question names 600 rows while the model has loaded fewer, so the number cannot be
        // the model's current rowCount().
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Mark all 600 rows of the table Items as not for sale?"));
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 1").toInt(), 600);
        QCOMPARE(shownModel(dialog)->index(0, 4).data().toInt(), 1);

        dialog.filter("id >= 100 and id < 400");
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        tableAction(dialog, "Set all row: sales")->trigger();
        QCOMPARE(KModal::TestHook::last().text,
                 QStringLiteral("Mark the 300 rows of the table Items that pass the filter\nid >= 100 and id < 400\n"
                                "as for sale?"));
        // The ids are distinct, so 300 rows with 100 as the smallest and 399 as the largest are
        // precisely the rows under the filter. The other 300 keep the 1 from the first pass.
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 0").toInt(), 300);
        QCOMPARE(storedValue("select min(id) from items where is_not_for_sale = 0").toInt(), 100);
        QCOMPARE(storedValue("select max(id) from items where is_not_for_sale = 0").toInt(), 399);
        QCOMPARE(KModal::TestHook::shown().size(), 2);
    }

    void setAllAnsweredNoChangesNothing()
    {
        writeFixture(itemsTable() + QStringList{"insert into items values (1, 'a', 'n', 1.0, 0)"},
                     {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        KModal::TestHook::pushAnswer(QMessageBox::No);
        dialog.setAllRowNotSales();
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Mark all 1 row of the table Items as not for sale?"));
        QCOMPARE(storedValue("select is_not_for_sale from items").toInt(), 0);
        // No "backups" folder may exist after a No: nothing is prepared on disk before the user
        // has agreed.
        QVERIFY(!QDir(KOEMConfigDialog::configFolder()).exists("backups"));
    }

    void setAllChangesNothingWhenOneRowIsRefused()
    {
        QStringList statements = itemsTable();
        for (int i = 0; i < 300; ++i)
            statements.append(QString("insert into items values (%1, 'c%1', 'n', 1.0, 0)").arg(i));
        // raise(abort) undoes only the failing statement and leaves the transaction open. If the
        // rows are updated one by one in stored order, 280 are already changed when row 280 fails,
        // so the final count of 0 needs a rollback of the whole run.
        statements.append("create trigger frozen before update on items when old.id = 280 "
                          "begin select raise(abort, 'row 280 is frozen'); end");
        writeFixture(statements, {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.setAllRowNotSales();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Error"));
        QVERIFY2(KModal::TestHook::last().text.contains("row 280 is frozen"), qPrintable(KModal::TestHook::last().text));
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 1").toInt(), 0);
    }

    // Rows are told apart by SQLite's row id where a name of it is free, else
    // by the primary key; only the rows under the filter change.
    void setAllFindsTheRowsOfEveryKindOfTable_data()
    {
        QTest::addColumn<QString>("create");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("error");
        // The filter reads the column written, which must not move rows in or out of it midway.
        const QString filter = "flag = 0 and code >= 'c100' and code < 'c400'";
        QTest::newRow("row id") << "create table t (code text, flag int)" << filter << QString();
        // A column named rowid or _rowid_ hides SQLite's own name for the row id, which leaves oid
        // as the usable one.
        QTest::newRow("only oid free") << "create table t (rowid text, _rowid_ text, code text, flag int)" << filter
                                       << QString();
        // With all three names taken by ordinary columns, the primary key on code has to identify
        // the rows.
        QTest::newRow("row id names taken, key")
            << "create table t (rowid text, _rowid_ text, oid text, code text primary key, flag int)" << filter
            << QString();
        // A table without rowid has no row id to fall back on, and two of its rows share the code
        // c100, so both key columns are needed to name a row.
        QTest::newRow("two-column key, no row id")
            << "create table t (code text, part int default 0, flag int, primary key (part, code)) without rowid"
            << filter << QString();
        // Neither a free name nor a key is left, so the update has to be refused with nothing
        // written.
        QTest::newRow("row id names taken, no key")
            << "create table t (rowid text, _rowid_ text, oid text, code text, flag int)" << filter
            << "cannot be told apart";
        // SQLite lets a text key of a table with a row id hold NULL, which no key can name.
        QTest::newRow("row id names taken, NULL key")
            << "create table t (rowid text, _rowid_ text, oid text, code text primary key, flag int)"
               ";insert into t (code, flag) values (null, 0)"
            << "flag = 0 and (code is null or code >= 'c100' and code < 'c400')"
            << "Not every row";
    }

    // Calls KRowOperations on a plain model, without the dialog. An empty error column means that
    // the update must succeed; otherwise the reason must contain the text and the table must stay
    // as it was.
    void setAllFindsTheRowsOfEveryKindOfTable()
    {
        QFETCH(QString, create);
        QFETCH(QString, filter);
        QFETCH(QString, error);
        const QString path = QDir(TestSupport::freshAppFolder()).filePath("keys.db3");
        // Each data row creates a table t at the same path, which would fail on a file left by the
        // previous one.
        QFile::remove(path);
        // The NULL key case carries its extra insert behind a semicolon, so the split yields two
        // statements there and one elsewhere.
        QStringList statements = create.split(';');
        // Padding to three digits makes text order equal number order, so the filter covers c100
        // to c399, 300 rows. Without it, c5 would sort after c400.
        for (int i = 0; i < 500; ++i)
            statements.append(QString("insert into t (code, flag) values ('c%1', 0)").arg(i, 3, 10, QChar('0')));
        // This second c100 differs from the first only in part, 1 against the default 0. An update
        // by code alone would mix up the two.
        if (create.contains("part"))
            statements.append("insert into t (code, part, flag) values ('c100', 1, 0)");
        QVERIFY(TestSupport::writeSqlite(path, statements));
        const QString before = TestSupport::readRows(path, "select count(*), sum(flag) from t").join(';');
        {
            // The model and the connection handle live in this inner block because
            // removeDatabase() needs every user of the connection gone first.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "keys");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlTableModel model(nullptr, db);
            model.setTable("t");
            model.setFilter(filter);
            QVERIFY(model.select());
            const int flag = model.record().indexOf("flag");
            const KResult written = KRowOperations::setColumnOfAllRows(&model, flag, 1, [](qint64, qint64) { return true; });
            QCOMPARE(bool(written), error.isEmpty());
            QVERIFY2(written.reason.contains(error), qPrintable(written.reason));
            // Selected again: no row passes the filter any more.
            if (written)
                QCOMPARE(model.rowCount(), 0);
        }
        QSqlDatabase::removeDatabase("keys");
        if (error.isEmpty()) {
            const int extra = create.contains("part") ? 1 : 0;
            // 300 rows pass the filter, or 301 in the two-column case, where both c100 rows do.
            QCOMPARE(TestSupport::readRows(path, "select count(*) from t where flag = 1"),
                     QStringList{QString::number(300 + extra)});
            QCOMPARE(TestSupport::readRows(path, "select min(code), max(code) from t where flag = 1"),
                     QStringList{"c100|c399"});
        } else {
            // Count and sum match the values taken before the attempt, so a refused run leaves no
            // partly written flags.
            QCOMPARE(TestSupport::readRows(path, "select count(*), sum(flag) from t").join(';'), before);
        }
    }

    // The boxes shown for real, answered from a timer: the progress dialog of
    // the work is gone before the error appears and does not come back.
    void setAllErrorIsNotCoveredByItsProgress()
    {
        QStringList statements = itemsTable() + QStringList{"create table burn (x integer)"};
        for (int i = 0; i < 400; ++i)
            statements.append(QString("insert into items values (%1, 'c%1', 'n', 1.0, 0)").arg(i));
        // The recursive query counts from 1 to 60000, and the trigger below adds up all of these
        // rows for each update.
        statements.append("insert into burn with recursive n(x) as (select 1 union all select x + 1 from n "
                          "where x < 60000) select x from n");
        // Each update reads a table, so that the work lasts well beyond the moment its progress shows.
        statements.append("create trigger slow before update on items begin select sum(x) from burn; end");
        // The refused row comes late, after 390 others in stored order, so the progress dialog has
        // time to appear before the error.
        statements.append("create trigger frozen before update on items when old.id = 390 "
                          "begin select raise(abort, 'row 390 is frozen'); end");
        writeFixture(statements, {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // From here on real boxes open and block the call until they are answered, so the watcher
        // below has to click them or the test would hang.
        KModal::TestHook::disable();
        auto progressShown = [&dialog] {
            // The children are searched anew at each call because the progress dialog comes and
            // goes with the work. Existence is not enough: a QProgressDialog stays hidden until
            // its minimum duration has passed.
            for (QProgressDialog *progress : dialog.findChildren<QProgressDialog *>()) {
                if (progress->isVisible())
                    return true;
            }
            return false;
        };

        bool progressSeen = false;
        QStringList boxes;
        bool progressUnderBox = false;
        QTimer watcher;
        watcher.setInterval(20);
        // The timer fires inside the event loops that run during setAllRowNotSales(), so it sees
        // the progress as well as the boxes. The progress state is sampled before the early
        // return, since no box is open while the work runs.
        connect(&watcher, &QTimer::timeout, [&] {
            progressSeen = progressSeen || progressShown();
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            progressUnderBox = progressUnderBox || progressShown();
            boxes.append(box->text());
            // The question has a Yes button; the error box has none, so its Ok button is clicked
            // instead.
            QAbstractButton *answer = box->button(QMessageBox::Yes);
            (answer ? answer : box->button(QMessageBox::Ok))->click();
        });
        watcher.start();
        dialog.setAllRowNotSales();
        // The watcher keeps running for about 30 more ticks after the call has returned, to catch
        // a progress dialog that shows itself late from its own timer.
        QTest::qWait(600);
        watcher.stop();

        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes.first(), QStringLiteral("Mark all 400 rows of the table Items as not for sale?"));
        QVERIFY2(boxes.last().contains("row 390 is frozen"), qPrintable(boxes.last()));
        // Without this check the next two would also pass if the work ended before any progress
        // had appeared.
        QVERIFY(progressSeen);
        QVERIFY(!progressUnderBox);
        QVERIFY(!progressShown());
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 1").toInt(), 0);
    }
};

// QTEST_MAIN supplies the QApplication that the widgets need. As the class with Q_OBJECT is
// defined in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestRowEditing)
#include "tst_rowediting.moc"
