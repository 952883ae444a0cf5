/*
 * Drives a KOEMConfigDialog through adding a further table from the master database and deleting
 * one from the scheme. Each test writes both databases before it creates the dialog, then clears
 * the modal hook and queues an answer, because the box opens inside the call under test. Results
 * are compared in three places: the boxes shown, the dialog's list, and the tables read straight
 * from brand.db3.
 */
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "TestSupport.h"

#include <QDir>
#include <QListView>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QtTest>

namespace {

QString schemePath()
{
    return QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3");
}

QStringList storedRows(const QString &sql)
{
    return TestSupport::readRows(schemePath(), sql);
}

// Asks the database file itself and not the dialog's model. SQLite orders names by their bytes,
// capitals first, which for these names agrees with QStringList::sort, so addTable can append a
// name, sort and compare.
QStringList schemeTables()
{
    return storedRows("select name from sqlite_master where type = 'table' order by name");
}

// Sorted, so the order in the view plays no part in the checks.
QStringList listedOtherTables(KOEMConfigDialog &dialog)
{
    QStringList names;
    QAbstractItemModel *model = dialog.findChild<QListView *>("listView_OtherTables")->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.append(model->index(row, 0).data().toString());
    names.sort();
    return names;
}

QModelIndex otherTableIndex(KOEMConfigDialog &dialog, const QString &name)
{
    QAbstractItemModel *model = dialog.findChild<QListView *>("listView_OtherTables")->model();
    // Looks for one exact match from the first row on, so case counts. Without a match, value(0)
    // gives an invalid index.
    const QModelIndexList found = model->match(model->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    return found.value(0);
}

// Master with the configured table items and three further tables; the scheme
// shows items (more rows than a model fetches at once) and holds three further tables.
void writeFixture()
{
    // The folder comes first, as both databases and the configuration are written after it.
    const QString app = TestSupport::freshAppFolder();
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
    // Colours holds 3 rows and my table 1, which lets addTable see that the rows were copied and
    // not just the columns. The table old exists in both databases.
    QVERIFY(TestSupport::writeSqlite(QDir(app).filePath("product.mdb"),
                                     {"create table items (id integer, name text)",
                                      "create table Colours (code text, rgb integer)",
                                      "insert into Colours values ('red', 1), ('green', 2), ('blue', 3)",
                                      "create table [my table] (x integer)", "insert into [my table] values (7)",
                                      "create table old (x integer)"}));
    // One name has a blank and one has both kinds of quotes, so dropping them works only if the
    // name is quoted properly in the SQL.
    QStringList scheme{"create table items (id integer, name text)", "create table old (x integer)",
                       "insert into old values (1)", "create table [other one] (y text)",
                       "create table [it's \"here\"] (z text)"};
    // Qt's SQL models read 255 rows at a time from SQLite. With 300 rows the query on items is
    // still unfinished when another table is created or dropped.
    for (int i = 0; i < 300; ++i)
        scheme.append(QString("insert into items values (%1, 'n%1')").arg(i));
    QVERIFY(TestSupport::writeSqlite(schemePath(), scheme));
}

}

class TestExtraTables : public QObject
{
    Q_OBJECT

private slots:
    // With the hook on, boxes take queued answers and are recorded; a real one would block the
    // test.
    void init() { KModal::TestHook::enable(); }
    void cleanup() { KModal::TestHook::disable(); }

    void addTable_data()
    {
        // An invalid QVariant stands for a cancelled input. An empty notice means that no second
        // box may appear, and an empty created means that the scheme must stay as it was.
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("created");
        QTest::newRow("cancelled") << QVariant() << QString() << QString();
        QTest::newRow("empty name") << QVariant("") << QString() << QString();
        QTest::newRow("not in the master")
            << QVariant("nope") << "The database(Product.mdb) do not have the table.\n Please check table name."
            << QString();
        // The scheme already has old, so the check for an existing table has to ignore case.
        QTest::newRow("in the scheme in other case") << QVariant("OLD") << "The table exists." << QString();
        // The master calls it Colours; the new table takes the spelling that was typed.
        QTest::newRow("master name in other case") << QVariant("COLOURS") << QString() << "COLOURS";
        QTest::newRow("name with a blank") << QVariant("my table") << QString() << "my table";
    }
    void addTable()
    {
        QFETCH(QVariant, typed);
        QFETCH(QString, notice);
        QFETCH(QString, created);
        writeFixture();
        KOEMConfigDialog dialog;
        // Taken after the dialog exists, so anything its construction does to the scheme is not
        // put down to AddOtherTable.
        const QStringList before = schemeTables();
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(typed);
        dialog.AddOtherTable();

        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        // The input box comes first in each case; a notice, if there is one, comes second.
        QCOMPARE(shown.first().title, QStringLiteral("Input Table Name"));
        QCOMPARE(shown.first().text, QStringLiteral("Name"));
        if (notice.isEmpty()) {
            QCOMPARE(shown.size(), 1);
        } else {
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.last().kind, KModal::Kind::Information);
            QCOMPARE(shown.last().title, QStringLiteral("Notice"));
            QCOMPARE(shown.last().text, notice);
        }

        QStringList expected = before;
        if (!created.isEmpty()) {
            expected.append(created);
            expected.sort();
            QVERIFY(listedOtherTables(dialog).contains(created));
            // The brackets are needed for the name with a blank.
            QCOMPARE(storedRows(QString("select count(*) from [%1]").arg(created)).value(0),
                     created == "COLOURS" ? QStringLiteral("3") : QStringLiteral("1"));
        }
        // For the refused and cancelled rows expected still equals before, so this also proves
        // that nothing was created.
        QCOMPARE(schemeTables(), expected);
    }

    void deleteTable_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("dropped");
        // The column count tells which table is in the view afterwards: 2 for items, 1 for old, 0
        // for none.
        QTest::addColumn<int>("columnsAfter");
        // shown: the further table in the view, or empty for the configured table items.
        QTest::newRow("the shown table") << "old" << "old" << int(QMessageBox::Yes) << true << 0;
        QTest::newRow("another table keeps the view") << QString() << "other one" << int(QMessageBox::Yes) << true << 2;
        QTest::newRow("a name with quotes") << "old" << "it's \"here\"" << int(QMessageBox::Yes) << true << 1;
        QTest::newRow("answered no") << "old" << "old" << int(QMessageBox::No) << false << 1;
        QTest::newRow("no current item") << "old" << QString() << int(QMessageBox::Yes) << false << 1;
    }
    void deleteTable()
    {
        QFETCH(QString, shown);
        QFETCH(QString, current);
        QFETCH(int, answer);
        QFETCH(bool, dropped);
        QFETCH(int, columnsAfter);
        writeFixture();
        KOEMConfigDialog dialog;
        auto *others = dialog.findChild<QListView *>("listView_OtherTables");
        // The click brings the table into the view. With an empty name the dialog keeps showing
        // items.
        if (!shown.isEmpty())
            QVERIFY(TestSupport::clickItem(others, otherTableIndex(dialog, shown)));
        // Sets the current item without a click, so the table to delete can differ from the one in
        // the view.
        others->setCurrentIndex(current.isEmpty() ? QModelIndex() : otherTableIndex(dialog, current));
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(answer);
        dialog.DeleteOtherTable();

        if (current.isEmpty()) {
            // The Yes stays queued: without an item there is nothing to ask about.
            QVERIFY(KModal::TestHook::shown().isEmpty());
            QCOMPARE(KModal::TestHook::takePendingAnswers().size(), 1);
        } else {
            QCOMPARE(KModal::TestHook::shown().size(), 1);
            QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Question);
            QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Question"));
            QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Do you want to delete the table?"));
        }
        // With no current item the name is empty and both sides are false; the size check below
        // then shows that no table went missing.
        QCOMPARE(schemeTables().contains(current), !dropped && !current.isEmpty());
        QCOMPARE(listedOtherTables(dialog).contains(current), !dropped && !current.isEmpty());
        // The fixture creates four tables in the scheme: items, old and the two with awkward
        // names.
        QCOMPARE(schemeTables().size(), dropped ? 3 : 4);
        // The model is fetched after the deletion, so the check sees whatever the view holds now.
        auto *model = qobject_cast<QSqlTableModel *>(dialog.findChild<QTableView *>("tableView")->model());
        QCOMPARE(model->columnCount(), columnsAfter);
        if (columnsAfter == 0)
            QCOMPARE(model->rowCount(), 0);
    }
};

QTEST_MAIN(TestExtraTables)
#include "tst_extratables.moc"
