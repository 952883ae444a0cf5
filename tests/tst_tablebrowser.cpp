#include "KCheckBoxDelegate.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KReadOnlyDelegate.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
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

// One value read straight from the scheme file, past every model.
QVariant storedValue(const QString &sql)
{
    return TestSupport::readColumn(schemePath(), sql).value(0);
}

void writeScheme()
{
    QVERIFY(TestSupport::writeSqlite(schemePath(), {
        "create table __product_series (id_series integer, flag integer, name text, price double, Remark text)",
        "insert into __product_series values (1, 1, 'one', 1.5, 'r')",
        "create table series_a (id integer, model text)",
        "create table currency (code text, rate double check (rate > 0))",
        "insert into currency values ('EUR', 1.1)",
        "create table [Price List] (code text)",
    }));
}

void clickCatalog(KOEMConfigDialog &dialog, int row)
{
    auto *list = dialog.findChild<QListView *>("listView");
    QVERIFY(TestSupport::clickItem(list, list->model()->index(row, 0)));
}

void clickOtherTable(KOEMConfigDialog &dialog, const QString &name)
{
    auto *list = dialog.findChild<QListView *>("listView_OtherTables");
    QAbstractItemModel *others = list->model();
    const QModelIndexList found = others->match(others->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    QVERIFY(TestSupport::clickItem(list, found.first()));
}

QString delegateKind(QTableView *view, int column)
{
    QAbstractItemDelegate *delegate = view->itemDelegateForColumn(column);
    if (!delegate)
        return "standard";
    if (qobject_cast<KCheckBoxDelegate *>(delegate))
        return "checkbox";
    if (qobject_cast<KReadOnlyDelegate *>(delegate))
        return "readonly";
    return "other";
}

}

class TestTableBrowser : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
        KModal::TestHook::clear();
    }
    void cleanup() { KModal::TestHook::disable(); }

    void columnRulesChooseDelegates_data()
    {
        QTest::addColumn<QJsonValue>("rules");
        QTest::addColumn<QStringList>("kinds");
        QTest::newRow("no rules") << QJsonValue() << QStringList{"standard", "standard", "standard", "standard", "standard"};
        QTest::newRow("rules not an object") << QJsonValue("flag")
                                             << QStringList{"standard", "standard", "standard", "standard", "standard"};
        // A numeric type name, a rule without type and a key in other letter case are all read-only.
        QTest::newRow("rules") << QJsonValue(QJsonObject{{"flag", QJsonObject{{"type", "bool"}}},
                                                         {"name", QJsonObject{{"type", "string"}}},
                                                         {"price", QJsonObject{{"type", "double"}}},
                                                         {"remark", QJsonObject{{"type", "string"}}},
                                                         {"id_series", QJsonObject{}}})
                               << QStringList{"readonly", "checkbox", "standard", "readonly", "readonly"};
        // A rule that is not an object, or a type that is not the text "bool", edits nothing.
        QTest::newRow("rules of the wrong shape")
            << QJsonValue(QJsonObject{{"flag", "bool"}, {"name", QJsonObject{{"type", true}}},
                                      {"price", QJsonObject{{"type", QJsonArray{"bool"}}}},
                                      {"Remark", QJsonObject{{"type", "string"}}}})
            << QStringList{"readonly", "readonly", "readonly", "readonly", "standard"};
    }
    void columnRulesChooseDelegates()
    {
        QFETCH(QJsonValue, rules);
        QFETCH(QStringList, kinds);
        writeScheme();
        QJsonObject entry{{"catalog", "Series"}, {"table_name", "__product_series"}};
        if (!rules.isUndefined() && !rules.isNull())
            entry.insert("table_col_info", rules);
        QVERIFY(TestSupport::writeOemConfig({entry}));

        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        QVERIFY(view->model());
        QCOMPARE(view->model()->columnCount(), kinds.size());
        QStringList shown;
        for (int column = 0; column < kinds.size(); ++column)
            shown << delegateKind(view, column);
        QCOMPARE(shown, kinds);

        // The next table gets fresh delegates; none of the old ones is left on the view.
        clickOtherTable(dialog, "currency");
        QCOMPARE(view->model()->columnCount(), 2);
        for (int column = 0; column < kinds.size(); ++column)
            QVERIFY(!view->itemDelegateForColumn(column));
    }

    void checkBoxCellStoresFalseWhenLeft()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{
            {"catalog", "Series"}, {"table_name", "__product_series"},
            {"table_col_info", QJsonObject{{"flag", QJsonObject{{"type", "bool"}}}}}}}));
        KOEMConfigDialog dialog;
        auto *view = dialog.findChild<QTableView *>("tableView");
        const QModelIndex cell = view->model()->index(0, 1);
        view->setCurrentIndex(cell);
        view->edit(cell);
        auto *box = view->viewport()->findChild<QCheckBox *>();
        QVERIFY(box);
        QVERIFY(box->isChecked());
        box->setChecked(false);
        // Leaving the cell commits the editor.
        view->setCurrentIndex(view->model()->index(0, 2));
        QVERIFY(!view->viewport()->findChild<QCheckBox *>() || !view->viewport()->findChild<QCheckBox *>()->isVisible());
        QCOMPARE(storedValue("select flag from __product_series").toInt(), 0);

        // Read-only columns open no editor at all.
        view->edit(view->model()->index(0, 0));
        QVERIFY(!view->viewport()->findChild<QLineEdit *>());
    }

    // A check-box column paints boxes and toggles with one click or Space,
    // storing 1 or 0 as its editor does.
    void checkBoxCellsToggleWithOneClickOrSpace()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{
            {"catalog", "Series"}, {"table_name", "__product_series"},
            {"table_col_info", QJsonObject{{"flag", QJsonObject{{"type", "bool"}}}}}}}));
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *view = dialog.findChild<QTableView *>("tableView");
        const QModelIndex cell = view->model()->index(0, 1);
        const QPoint centre = view->visualRect(cell).center();

        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(storedValue("select flag from __product_series"), QVariant(0));
        QCOMPARE(view->currentIndex(), cell);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(storedValue("select flag from __product_series"), QVariant(1));

        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(storedValue("select flag from __product_series"), QVariant(0));
        QVERIFY(!view->viewport()->findChild<QCheckBox *>());

        // A read-only column is not toggled by a click.
        const QModelIndex name = view->model()->index(0, 2);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(name).center());
        QCOMPARE(storedValue("select name from __product_series"), QVariant("one"));
        QCOMPARE(storedValue("select flag from __product_series"), QVariant(0));
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    void furtherTablesAndRowButtons()
    {
        writeScheme();
        // Configured in capitals and in a second entry with the same catalog.
        QVERIFY(TestSupport::writeOemConfig({
            QJsonObject{{"catalog", "Series"}, {"table_name", "__Product_Series"}},
            QJsonObject{{"catalog", "Series"}, {"table_name", "series_a"}},
            QJsonObject{{"table_name", "PRICE LIST"}},
        }));
        KOEMConfigDialog dialog;
        auto *others = dialog.findChild<QListView *>("listView_OtherTables");
        QCOMPARE(others->model()->rowCount(), 1);
        QCOMPARE(others->model()->index(0, 0).data().toString(), QStringLiteral("currency"));

        auto *addRow = dialog.findChild<QPushButton *>("pushButton_AddRow");
        auto *delRow = dialog.findChild<QPushButton *>("pushButton_DelRow");
        auto *view = dialog.findChild<QTableView *>("tableView");
        QVERIFY(!addRow->isVisible() && !delRow->isVisible());
        QCOMPARE(qobject_cast<QSqlTableModel *>(view->model())->tableName(), QStringLiteral("__Product_Series"));

        clickOtherTable(dialog, "currency");
        QVERIFY(addRow->isVisible() && delRow->isVisible());
        QCOMPARE(qobject_cast<QSqlTableModel *>(view->model())->tableName(), QStringLiteral("currency"));
        QCOMPARE(qobject_cast<QSqlTableModel *>(view->model())->editStrategy(), QSqlTableModel::OnFieldChange);

        // The second row with the same catalog shows the first entry's table.
        clickCatalog(dialog, 1);
        QVERIFY(!addRow->isVisible() && !delRow->isVisible());
        QCOMPARE(qobject_cast<QSqlTableModel *>(view->model())->tableName(), QStringLiteral("__Product_Series"));
        QCOMPARE(view->model()->rowCount(), 1);
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    // Without oem.json no table is shown, and none is offered as a further table.
    void withoutConfiguredTablesNothingIsShown()
    {
        writeScheme();
        KOEMConfigDialog dialog;
        QVERIFY(!dialog.findChild<QTableView *>("tableView")->model());
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_AddRow")->isVisible());
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_DelRow")->isVisible());
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->model()->rowCount(), 0);
        QCOMPARE(KModal::TestHook::shown().size(), 1);
    }

    // Read-only cells are drawn unlike editable ones; a table opens at its
    // top without the sort arrow of the table before; an edit in the sorted
    // column orders the rows again, keeping the edited row current.
    void viewShowsReadOnlyCellsAndKeepsRowsAsTheArrowSays()
    {
        QStringList statements{"create table __product_series (id_series integer, name text)",
                               "create table currency (code text, rate double)"};
        for (int i = 0; i < 80; ++i) {
            statements << QStringLiteral("insert into __product_series values (%1, 'n%1')").arg(i)
                       << QStringLiteral("insert into currency values ('C%1', %2)").arg(i, 2, 10, QLatin1Char('0')).arg(i + 1);
        }
        QVERIFY(TestSupport::writeSqlite(schemePath(), statements));
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{
            {"catalog", "Series"}, {"table_name", "__product_series"},
            {"table_col_info", QJsonObject{{"name", QJsonObject{{"type", "string"}}}}}}}));
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *view = dialog.findChild<QTableView *>("tableView");
        auto *header = view->horizontalHeader();
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(view->model()->index(0, 0).data().toInt(), 0);

        const QImage picture = view->viewport()->grab().toImage();
        const auto ground = [&](int column) {
            const QRect cell = view->visualRect(view->model()->index(1, column));
            return picture.pixelColor(cell.right() - 2, cell.center().y());
        };
        QVERIFY(ground(0) != ground(1));

        view->sortByColumn(1, Qt::DescendingOrder);
        view->scrollToBottom();
        QVERIFY(view->verticalScrollBar()->value() > 0);
        clickOtherTable(dialog, "currency");
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("C00"));

        view->sortByColumn(1, Qt::DescendingOrder);
        QCOMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("C79"));
        view->setCurrentIndex(view->model()->index(0, 1));
        QVERIFY(view->model()->setData(view->model()->index(0, 1), 0.5));
        QTRY_COMPARE(view->model()->index(0, 0).data().toString(), QStringLiteral("C78"));
        QCOMPARE(header->sortIndicatorSection(), 1);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(view->currentIndex().siblingAtColumn(0).data().toString(), QStringLiteral("C79"));
        QCOMPARE(view->currentIndex().row(), 79);
    }

    void refusedCellWriteIsReportedAndReverted()
    {
        writeScheme();
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Series"}, {"table_name", "__product_series"}}}));
        KOEMConfigDialog dialog;
        clickOtherTable(dialog, "currency");
        QAbstractItemModel *model = dialog.findChild<QTableView *>("tableView")->model();
        const QModelIndex rate = model->index(0, 1);
        QVERIFY(!model->setData(rate, -2.0));
        QCOMPARE(model->data(rate).toDouble(), 1.1);
        QCOMPARE(storedValue("select rate from currency").toDouble(), 1.1);
        QTRY_COMPARE(KModal::TestHook::shown().size(), 1);
        const KModal::Shown box = KModal::TestHook::last();
        QCOMPARE(box.title, QStringLiteral("Error"));
        QVERIFY2(box.text.contains("currency") && box.text.contains("CHECK constraint failed"), qPrintable(box.text));

        // An accepted write lands in the file at once.
        QVERIFY(model->setData(rate, 2.5));
        QCOMPARE(storedValue("select rate from currency").toDouble(), 2.5);
    }
};

QTEST_MAIN(TestTableBrowser)
#include "tst_tablebrowser.moc"
