#include "KInputSQLWidget.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class TestOemDialog : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
    }
    void cleanup() { KModal::TestHook::disable(); }

    void formTreeAndTexts()
    {
        KOEMConfigDialog dialog;
        QCOMPARE(dialog.objectName(), QStringLiteral("KOEMConfigDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("OEM config"));

        const QList<QPair<QString, QString>> buttons = {
            {"pushButton_New", "New"},           {"pushButton_Delete", "Delete"},
            {"pushButton_sqlQuery", "SQL query"}, {"pushButton_Find", "Find"},
            {"pushButton_Export_Pic", "Export pictures"}, {"pushButton_AddRow", "AddRow"},
            {"pushButton_DelRow", "DeleteRow"}};
        for (const auto &button : buttons) {
            auto *widget = dialog.findChild<QPushButton *>(button.first);
            QVERIFY2(widget, qPrintable(button.first));
            QCOMPARE(widget->text(), button.second);
        }
        QCOMPARE(dialog.findChild<QLabel *>("label")->text(), QStringLiteral("OEM Name"));
        QCOMPARE(dialog.findChild<QComboBox *>("comboBox_scheme")->minimumWidth(), 120);
        QCOMPARE(dialog.findChild<QListView *>("listView")->maximumWidth(), 150);
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->maximumWidth(), 150);
        QVERIFY(dialog.findChild<QTableView *>("tableView"));

        // The form's outer layout fills the dialog with a margin of 10.
        auto *outer = qobject_cast<QVBoxLayout *>(dialog.layout());
        QVERIFY(outer);
        QCOMPARE(outer->objectName(), QStringLiteral("verticalLayout"));
        QCOMPARE(outer->contentsMargins(), QMargins(10, 10, 10, 10));
        for (const char *name : {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_3", "verticalLayout_2",
                                 "horizontalLayout_4"})
            QVERIFY2(dialog.findChild<QLayout *>(name), name);
        QCOMPARE(dialog.findChild<QLayout *>("verticalLayout_2")->sizeConstraint(), QLayout::SetFixedSize);

        auto *buttonBox = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QVERIFY(buttonBox);
        QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        dialog.show();
        QVERIFY(!buttonBox->isVisible());
        QVERIFY(dialog.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(dialog.findChild<QTableView *>("tableView")->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(dialog.findChild<KInputSQLWidget *>());
    }

    void startsWithoutMasterConfigOrSchemes()
    {
        const QString app = TestSupport::freshAppFolder();
        KOEMConfigDialog dialog;
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
        QCOMPARE(dialog.findChild<QComboBox *>("comboBox_scheme")->count(), 0);
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_ClearFilter")->isVisible());
        QVERIFY(dialog.findChild<QLabel *>("label_status")->text().isEmpty());
        QVERIFY(KModal::TestHook::shown().isEmpty());
        QVERIFY(!QDir(app).exists("config"));
        QVERIFY(!QFile::exists(QDir(app).filePath("product.mdb")));
    }

    void invalidConfigurationLeavesListEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{ broken");
        QTest::newRow("no array_config") << QByteArray(R"({"tables": []})");
        QTest::newRow("top-level array") << QByteArray(R"([{"catalog": "A"}])");
        QTest::newRow("entries of the wrong shape") << QByteArray(R"({"array_config": [1, "x", null, {"catalog": 5}]})");
    }
    void invalidConfigurationLeavesListEmpty()
    {
        QFETCH(QByteArray, content);
        const QString path = QDir(TestSupport::freshAppFolder()).filePath("config/oem.json");
        QVERIFY(TestSupport::writeFile(path, content));
        {
            KOEMConfigDialog dialog;
            QCOMPARE(dialog.findChild<QListView *>("listView")->model()->rowCount(), 0);
            QVERIFY(KModal::TestHook::shown().isEmpty());
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }

    void configuredCatalogsAreListedAndFound()
    {
        TestSupport::freshAppFolder();
        QVERIFY(TestSupport::writeOemConfig(QJsonArray{
            QJsonObject{{"catalog", "Series"}, {"table_name", "first"}},
            QJsonObject{{"table_name", "unlisted"}},
            QJsonObject{{"catalog", "series"}, {"table_name", "lower"}},
            QJsonObject{{"catalog", "Series"}, {"table_name", "second"}},
        }));
        KOEMConfigDialog dialog;
        QAbstractItemModel *model = dialog.findChild<QListView *>("listView")->model();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, 0).data().toString(), QStringLiteral("Series"));
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("series"));
        QJsonObject entry;
        QVERIFY(dialog.findTableConfig("Series", entry));
        QCOMPARE(entry.value("table_name").toString(), QStringLiteral("first"));
        QVERIFY(dialog.findTableConfig("series", entry));
        QCOMPARE(entry.value("table_name").toString(), QStringLiteral("lower"));
        QJsonObject untouched{{"keep", true}};
        QVERIFY(!dialog.findTableConfig("SERIES", untouched));
        QVERIFY(!dialog.findTableConfig("", untouched));
        QCOMPARE(untouched, (QJsonObject{{"keep", true}}));
    }

    // Escape, also from a view inside, leaves the tool open; the window's close button closes it.
    void escapeDoesNotClose()
    {
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(dialog.findChild<QTableView *>("tableView"), Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A 1366 x 768 screen holds the dialog, the scheme names are not cut and
    // the first table's headers have room for their texts and sort arrows.
    void fitsSmallScreensAndShowsWholeNames()
    {
        const QString longName = QStringLiteral("Northern Kitchen Appliances Wholesale.db3");
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
        QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath(longName),
                                         {"create table items (id integer, is_not_for_sale_in_every_region integer)",
                                          "insert into items values (1, 0)"}));
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.minimumSizeHint().width() <= 1366);
        QVERIFY(dialog.minimumSizeHint().height() <= 700);
        dialog.showNormal();
        QVERIFY2(dialog.width() <= 1366 && dialog.height() <= 700,
                 qPrintable(QString("%1 x %2").arg(dialog.width()).arg(dialog.height())));

        auto *combo = dialog.findChild<QComboBox *>("comboBox_scheme");
        QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        // The test screen is smaller than the one the tool is meant for.
        dialog.resize(1366, 700);
        QVERIFY(combo->width() > combo->fontMetrics().horizontalAdvance(longName));

        auto *view = dialog.findChild<QTableView *>("tableView");
        QCOMPARE(view->model()->columnCount(), 2);
        for (int column = 0; column < 2; ++column)
            QVERIFY(view->columnWidth(column) >= view->horizontalHeader()->sectionSizeHint(column));
    }
};

QTEST_MAIN(TestOemDialog)
#include "tst_oemdialog.moc"
