#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {

QString schemePath()
{
    return QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3");
}

QVariantList storedColumn(const QString &sql)
{
    return TestSupport::readColumn(schemePath(), sql);
}

QVariant storedValue(const QString &sql)
{
    const QVariantList values = storedColumn(sql);
    return values.isEmpty() ? QVariant() : values.first();
}

// A scheme whose first configured table is items, with the not-for-sale flag in its fifth column.
void writeFixture(const QStringList &statements, const QJsonObject &flags = QJsonObject())
{
    TestSupport::freshAppFolder();
    QJsonObject entry{{"catalog", "Items"}, {"table_name", "items"}};
    for (auto it = flags.begin(); it != flags.end(); ++it)
        entry.insert(it.key(), it.value());
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{entry}));
    QVERIFY(TestSupport::writeSqlite(schemePath(), statements));
}

QStringList itemsTable()
{
    return {"create table items (id integer, code text, name text, price double, is_not_for_sale boolean)"};
}

QSqlTableModel *shownModel(KOEMConfigDialog &dialog)
{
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
    const QJsonObject everything{{"is_allow_add", true}, {"is_allow_del", true}, {"is_all_set_sales", true}};
    for (QAction *action : dialog.tableMenuActionsFor(everything)) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The texts of the popup menu that open() shows, closed at once; null when it shows none.
QStringList popupTexts(const std::function<void()> &open)
{
    QStringList seen{"<no menu>"};
    QTimer closer;
    closer.setInterval(20);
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
    void init() { KModal::TestHook::enable(); }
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
        QTest::newRow("every flag")
            << QByteArray(R"({"is_all_set_sales": true, "is_allow_import_old_json": true, "is_allow_import": true,
                               "is_allow_del": true, "is_allow_add": true})")
            << QStringList{"Add row", "Delete row", "Import", "Import old json format", "Set all row: sales",
                           "Set all row: not sales"};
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
        const QList<QAction *> actions = dialog.tableMenuActionsFor(QJsonDocument::fromJson(flags).object());
        QCOMPARE(texts(actions), entries);
        for (QAction *action : actions)
            QVERIFY(!action->parent());
    }

    void menusShowWhatTheyOffer()
    {
        writeFixture(itemsTable(), {{"is_allow_add", true}});
        KOEMConfigDialog dialog;
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }), QStringList{"Add row"});
        QCOMPARE(popupTexts([&] { dialog.PopListViewMenu(QPoint()); }), (QStringList{"Add Table", "Delete Table"}));

        // Without a current configured table there is no menu at all.
        dialog.findChild<QListView *>("listView")->setCurrentIndex(QModelIndex());
        QCOMPARE(popupTexts([&] { dialog.PopTableViewMenu(QPoint()); }), QStringList{"<no menu>"});
        // The other-tables menu has both entries even when its list is empty.
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->model()->rowCount(), 0);
        QCOMPARE(popupTexts([&] { dialog.PopListViewMenu(QPoint()); }), (QStringList{"Add Table", "Delete Table"}));
    }

    void addRowTakesTheLastKeyPlusOne_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QVariant>("newKey");
        QTest::newRow("empty table") << QStringList() << QVariant(0);
        QTest::newRow("last row, not the largest") << QStringList{"40", "12"} << QVariant(13);
        QTest::newRow("text key") << QStringList{"'abc'"} << QVariant(1);
    }
    void addRowTakesTheLastKeyPlusOne()
    {
        QFETCH(QStringList, keys);
        QFETCH(QVariant, newKey);
        QStringList statements = itemsTable();
        for (const QString &key : keys)
            statements.append(QString("insert into items values (%1, 'c', 'n', 1.0, 0)").arg(key));
        writeFixture(statements);
        KOEMConfigDialog dialog;
        tableAction(dialog, "Add row")->trigger();

        QCOMPARE(storedColumn("select id from items order by rowid").size(), keys.size() + 1);
        QCOMPARE(storedValue("select id from items order by rowid desc limit 1").toInt(), newKey.toInt());
        QCOMPARE(shownModel(dialog)->rowCount(), keys.size() + 1);
        QVERIFY(KModal::TestHook::shown().isEmpty());

        // The row button does the same, with the next key.
        dialog.findChild<QPushButton *>("pushButton_AddRow")->click();
        QCOMPARE(storedValue("select id from items order by rowid desc limit 1").toInt(), newKey.toInt() + 1);
    }

    void refusedRowsAreReported()
    {
        writeFixture({"create table items (id integer unique, code text, name text, price double, flag boolean)",
                      "insert into items values (4, 'a', 'n', 1.0, 0)", "insert into items values (3, 'b', 'n', 1.0, 0)",
                      "create trigger keep before delete on items when old.code = 'a' "
                      "begin select raise(abort, 'row a is locked'); end"});
        KOEMConfigDialog dialog;
        QSqlTableModel *model = shownModel(dialog);

        // The last row holds 3, so the new key 4 clashes with the first row.
        dialog.addRow();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Error"));
        QVERIFY2(KModal::TestHook::last().text.contains("The row with the key 4 was not added")
                     && KModal::TestHook::last().text.contains("UNIQUE"),
                 qPrintable(KModal::TestHook::last().text));
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(storedColumn("select id from items order by rowid"), (QVariantList{4, 3}));

        auto *view = dialog.findChild<QTableView *>("tableView");
        view->setCurrentIndex(model->index(0, 1));
        dialog.deleteCurrentRow();
        QVERIFY2(KModal::TestHook::last().text.contains("row a is locked"), qPrintable(KModal::TestHook::last().text));
        QCOMPARE(storedColumn("select code from items order by rowid"), (QVariantList{"a", "b"}));
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("a"));
    }

    void deleteRemovesOnlyTheCurrentRow()
    {
        writeFixture(itemsTable() + QStringList{"insert into items values (1, 'a', 'n', 1.0, 0)",
                                                "insert into items values (2, 'b', 'n', 1.0, 0)",
                                                "insert into items values (3, 'c', 'n', 1.0, 0)"});
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        view->setCurrentIndex(QModelIndex());
        tableAction(dialog, "Delete row")->trigger();
        QCOMPARE(storedColumn("select code from items").size(), 3);

        view->setCurrentIndex(shownModel(dialog)->index(1, 2));
        view->selectAll();
        dialog.findChild<QPushButton *>("pushButton_DelRow")->click();
        QCOMPARE(storedColumn("select code from items order by rowid"), (QVariantList{"a", "c"}));
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    void setAllReachesRowsNotFetchedAndKeepsTheFilter()
    {
        QStringList statements = itemsTable();
        for (int i = 0; i < 600; ++i)
            statements.append(QString("insert into items values (%1, 'c%1', 'n', 1.0, 0)").arg(i));
        writeFixture(statements, {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        QSqlTableModel *model = shownModel(dialog);
        QVERIFY(model->canFetchMore());

        tableAction(dialog, "Set all row: not sales")->trigger();
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 1").toInt(), 600);
        QCOMPARE(shownModel(dialog)->index(0, 4).data().toInt(), 1);

        dialog.filter("id >= 100 and id < 400");
        tableAction(dialog, "Set all row: sales")->trigger();
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 0").toInt(), 300);
        QCOMPARE(storedValue("select min(id) from items where is_not_for_sale = 0").toInt(), 100);
        QCOMPARE(storedValue("select max(id) from items where is_not_for_sale = 0").toInt(), 399);
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    void setAllChangesNothingWhenOneRowIsRefused()
    {
        QStringList statements = itemsTable();
        for (int i = 0; i < 300; ++i)
            statements.append(QString("insert into items values (%1, 'c%1', 'n', 1.0, 0)").arg(i));
        statements.append("create trigger frozen before update on items when old.id = 280 "
                          "begin select raise(abort, 'row 280 is frozen'); end");
        writeFixture(statements, {{"is_all_set_sales", true}});
        KOEMConfigDialog dialog;
        dialog.setAllRowNotSales();
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Error"));
        QVERIFY2(KModal::TestHook::last().text.contains("row 280 is frozen"), qPrintable(KModal::TestHook::last().text));
        QCOMPARE(storedValue("select count(*) from items where is_not_for_sale = 1").toInt(), 0);
    }
};

QTEST_MAIN(TestRowEditing)
#include "tst_rowediting.moc"
