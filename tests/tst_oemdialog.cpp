/*
 * Drives a real KOEMConfigDialog and checks its form, its start with missing, broken and valid
 * configuration, its catalog lookup, its closing and its size. Tests that need input write the
 * table configuration and scheme databases to disk before they construct the dialog, because the
 * constructor already reads them and raises its warning. Widgets are then reached through their
 * object names, so renaming one in the form breaks a test here. Message boxes go through the
 * static KModal test hook, which records them so that a test can count them and compare their
 * texts.
 */
#include "KInputSQLWidget.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class TestOemDialog : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so files left
    // by one case cannot influence the next. The hook has to be on before a dialog is constructed,
    // since the constructor can already raise a box.
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
    }
    // Qt Test calls this also after a failed check, so the hook does not stay enabled beyond the
    // test that used it.
    void cleanup() { KModal::TestHook::disable(); }

    // Runs on the fresh folder from init, without a configuration file. The checks hold for the
    // bare form and do not depend on loaded data.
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
            // QVERIFY2 returns from the test function when the button is not found, so the text
            // comparison below never dereferences null, and the output names the missing button.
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
        // With SetFixedSize the layout holds its widget at the size hint, so this column does not
        // grow with the window.
        QCOMPARE(dialog.findChild<QLayout *>("verticalLayout_2")->sizeConstraint(), QLayout::SetFixedSize);

        auto *buttonBox = dialog.findChild<QDialogButtonBox *>("buttonBox");
        QVERIFY(buttonBox);
        QCOMPARE(buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Child widgets report themselves invisible while their window is hidden. Without show()
        // the check on the button box would pass even if the form did not hide it.
        dialog.show();
        QVERIFY(!buttonBox->isVisible());
        QVERIFY(dialog.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(dialog.findChild<QTableView *>("tableView")->contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(dialog.findChild<KInputSQLWidget *>());
    }

    // Without product.mdb the window says so in a line of its own and turns off
    // what needs it; the only box is the one naming the missing configuration.
    void startsWithoutMasterConfigOrSchemes()
    {
        // Empties the folder again and, unlike the call in init, keeps the returned path, from
        // which the expected file name in the notice is built.
        const QString app = TestSupport::freshAppFolder();
        KOEMConfigDialog dialog;
        dialog.show();
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_Export_Pic")->isEnabled());
        QCOMPARE(dialog.findChild<QComboBox *>("comboBox_scheme")->count(), 0);
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_ClearFilter")->isVisible());
        QVERIFY(dialog.findChild<QLabel *>("label_status")->text().isEmpty());
        auto *notice = dialog.findChild<QLabel *>("label_notice");
        QVERIFY(notice->isVisible());
        // Only the beginning is compared, as the sentence goes on after "making a new scheme". The
        // path needs native separators because the dialog shows it that way.
        QVERIFY2(notice->text().startsWith("No product database (" + QDir::toNativeSeparators(app + "/product.mdb")
                                           + "): schemes can be opened and edited, but making a new scheme"),
                 qPrintable(notice->text()));
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QVERIFY(KModal::TestHook::last().text.contains("the file is missing"));
        // Starting up must not create anything: neither the config folder nor an empty master
        // database may appear merely because the dialog looked for them.
        QVERIFY(!QDir(app).exists("config"));
        QVERIFY(!QFile::exists(QDir(app).filePath("product.mdb")));

        // The picture export asks nothing and says nothing of a driver.
        KModal::TestHook::clear();
        // The box about the missing configuration was recorded during construction, hence the
        // clear() before the click; the list now holds only what the click itself raises, which
        // must be nothing.
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Export_Pic"));
        QVERIFY(KModal::TestHook::shown().isEmpty());
    }

    // Every way oem.json can be unusable gives one warning naming the file and
    // the reason, lists no table, and offers no table of the scheme as a
    // further table, so that none can be dropped through that list.
    void brokenConfigurationIsNamedAndNothingIsOffered_data()
    {
        // Each row pairs the bytes of oem.json with the expected start of the reason. An empty
        // reason marks the one valid row and selects the other branch in the test.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // These two entries come first in the later rows, so a bad entry appended to them is
        // reported as entry 3, counting from one. SERIES_1 is in capitals while the database has
        // series_1, so the valid row also proves that configured tables are matched without regard
        // to case.
        const QByteArray listedTables = R"({"catalog": "Products", "table_name": "__product_idx"},
                                           {"table_name": "SERIES_1"})";
        QTest::newRow("missing") << QByteArray() << "the file is missing";
        QTest::newRow("empty") << QByteArray(" \n") << "the file is empty";
        // The reason ends in a colon because the parser's own message follows it; the test
        // compares with startsWith and so does not depend on that wording.
        QTest::newRow("invalid JSON") << QByteArray("{ broken") << "the file is not valid JSON: ";
        QTest::newRow("top-level array") << QByteArray(R"([{"catalog": "A"}])")
                                         << "the file does not hold a JSON object";
        QTest::newRow("no table list") << QByteArray(R"({"tables": []})")
                                       << "the file has no table list \"array_config\"";
        QTest::newRow("empty table list") << QByteArray(R"({"array_config": []})")
                                          << "its table list \"array_config\" names no table";
        QTest::newRow("entry not an object") << "{\"array_config\": [" + listedTables + ", 5]}"
                                             << "entry 3 of the table list is not a JSON object";
        QTest::newRow("entry without table name")
            << "{\"array_config\": [" + listedTables + ", {\"catalog\": \"Series 2\"}]}"
            << "entry 3 of the table list (\"Series 2\") has no \"table_name\"";
        QTest::newRow("valid") << "{\"array_config\": [" + listedTables + "]}" << QString();
    }
    void brokenConfigurationIsNamedAndNothingIsOffered()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        const QString path = QDir(TestSupport::freshAppFolder()).filePath("config/oem.json");
        // The row's tag decides whether the file is written, not its content, so an absent file
        // and a file without useful content stay separate cases.
        if (QTest::currentDataTag() != QByteArray("missing"))
            QVERIFY(TestSupport::writeFile(path, content));
        // Of the three tables, two are named by the configuration in the valid row. That leaves
        // "extra" as the single further table, and the single one that could be deleted from that
        // list.
        QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"),
                                         {"create table __product_idx (product_code text)",
                                          "create table series_1 (id integer)", "create table extra (id integer)"}));
        {
            // The dialog lives in an inner block so that it is destroyed before the database is
            // read back below; the final check sees what remains after its whole lifetime.
            KOEMConfigDialog dialog;
            auto *further = dialog.findChild<QListView *>("listView_OtherTables");
            auto *notice = dialog.findChild<QLabel *>("label_notice");
            QStringList offered;
            for (int row = 0; row < further->model()->rowCount(); ++row)
                offered.append(further->model()->index(row, 0).data().toString());
            QStringList menu;
            for (QAction *action : dialog.listMenuActionsOffered())
                menu.append(action->text());
            const QList<KModal::Shown> shown = KModal::TestHook::shown();
            if (reason.isEmpty()) {
                QVERIFY(shown.isEmpty());
                QCOMPARE(offered, QStringList{"extra"});
                QCOMPARE(menu, QStringList{"Delete Table"});
                // The configuration has two entries but one row is expected: the entry for
                // SERIES_1 has no catalog and is therefore not listed, although it still keeps its
                // table out of the further tables.
                QCOMPARE(dialog.findChild<QListView *>("listView")->model()->rowCount(), 1);
                QVERIFY(!notice->text().contains("oem.json"));
            } else {
                QCOMPARE(shown.size(), 1);
                QCOMPARE(shown.first().kind, KModal::Kind::Warning);
                QCOMPARE(shown.first().title, QStringLiteral("Warning"));
                const QString named = "The table configuration " + QDir::toNativeSeparators(path) + " cannot be used: ";
                QVERIFY2(shown.first().text.startsWith(named + reason), qPrintable(shown.first().text));
                QVERIFY(offered.isEmpty());
                QVERIFY(!further->isEnabled());
                QVERIFY(menu.isEmpty());
                QCOMPARE(dialog.findChild<QListView *>("listView")->model()->rowCount(), 0);
                QVERIFY(!dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
                QVERIFY2(notice->text().contains(named + reason), qPrintable(notice->text()));
            }
        }
        // Nothing was dropped, and the file is left as it was.
        QCOMPARE(TestSupport::readRows(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"),
                                       "select name from sqlite_master where type = 'table' order by name"),
                 (QStringList{"__product_idx", "extra", "series_1"}));
        if (QTest::currentDataTag() != QByteArray("missing")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
        }
    }

    // Four entries give three rows, since the one without a catalog is skipped. Names differing
    // only in case stay separate, and the repeated "Series" keeps a row of its own.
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
        KTableConfig entry;
        QVERIFY(dialog.findTableConfig("Series", entry));
        // With two entries called "Series" the lookup returns the earlier one, so "second" cannot
        // be reached by this name.
        QCOMPARE(entry.tableName, QStringLiteral("first"));
        QVERIFY(dialog.findTableConfig("series", entry));
        QCOMPARE(entry.tableName, QStringLiteral("lower"));
        // A failed lookup must leave the caller's entry alone, which the preset "keep" reveals.
        // The empty name is tried because the entry for "unlisted" has no catalog and must not be
        // found through it.
        KTableConfig untouched;
        untouched.tableName = "keep";
        QVERIFY(!dialog.findTableConfig("SERIES", untouched));
        QVERIFY(!dialog.findTableConfig("", untouched));
        QCOMPARE(untouched.tableName, QStringLiteral("keep"));
    }

    // Escape, also from a view inside, leaves the tool open; the window's close button closes it.
    void escapeDoesNotClose()
    {
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // A key the view does not use travels up to its parents and would reach the dialog, where
        // QDialog normally turns Escape into reject(). This covers the route that the direct key
        // press above does not.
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
        // The name serves as the scheme's file name, and the combo box is later measured against
        // the whole of it, extension included.
        const QString longName = QStringLiteral("Northern Kitchen Appliances Wholesale.db3");
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Items"}, {"table_name", "items"}}}));
        QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath(longName),
                                         {"create table items (id integer, is_not_for_sale_in_every_region integer)",
                                          "insert into items values (1, 0)"}));
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The minimum size hint limits how far the window can be shrunk. The height is held to 700
        // rather than 768, which leaves 68 pixels of the screen to spare.
        QVERIFY(dialog.minimumSizeHint().width() <= 1366);
        QVERIFY(dialog.minimumSizeHint().height() <= 700);
        // The dialog opens maximized, where its size is simply that of the screen; the limits
        // below say something only about the normal state.
        dialog.showNormal();
        // Qt 6's offscreen screen (800 x 800) keeps a dialog that was maximized at its full height.
        const int tallest = qMax(700, dialog.screen()->availableGeometry().height());
        // On an 800 x 800 screen with all of it available, the limit is qMax(700, 800) = 800, so
        // the height passes there although it exceeds 700.
        QVERIFY2(dialog.width() <= 1366 && dialog.height() <= tallest,
                 qPrintable(QString("%1 x %2").arg(dialog.width()).arg(dialog.height())));

        auto *combo = dialog.findChild<QComboBox *>("comboBox_scheme");
        QCOMPARE(combo->sizeAdjustPolicy(), QComboBox::AdjustToContents);
        // The test screen is smaller than the one the tool is meant for.
        dialog.resize(1366, 700);
        // The advance covers the text alone. The width must be strictly larger because the frame
        // and the drop-down arrow take room as well.
        QVERIFY(combo->width() > combo->fontMetrics().horizontalAdvance(longName));

        auto *view = dialog.findChild<QTableView *>("tableView");
        QCOMPARE(view->model()->columnCount(), 2);
        // The section size hint accounts for the header's text, margins and sort arrow. The second
        // column's name is far wider than its value 0, so sizing by cell contents alone would fail
        // here.
        for (int column = 0; column < 2; ++column)
            QVERIFY(view->columnWidth(column) >= view->horizontalHeader()->sectionSizeHint(column));
    }
};

// Creates a QApplication, which the widgets need, and runs the slots. The moc file is included
// after it because a class with Q_OBJECT defined in a source file needs its generated code in the
// same unit.
QTEST_MAIN(TestOemDialog)
#include "tst_oemdialog.moc"
