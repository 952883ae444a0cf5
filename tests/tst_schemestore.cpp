#include "KDatabase.h"
#include "KMasterRowMerger.h"
#include "KOemConfig.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KProgress.h"
#include "KSchemeStore.h"
#include "KSchemeName.h"
#include "KSchemeTableCopier.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString appPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

QString configPath(const QString &fileName)
{
    return QDir(KOEMConfigDialog::configFolder()).filePath(fileName);
}

QStringList rows(const QString &path, const QString &sql)
{
    return TestSupport::readRows(path, sql);
}

QStringList columnsOf(const QString &path, const QString &table)
{
    QStringList names;
    for (const QString &row : rows(path, QStringLiteral("pragma table_info(%1)").arg(table)))
        names << row.section('|', 1, 1);
    return names;
}

bool writeMasterAt(const QString &path)
{
    return TestSupport::writeSqlite(path, {
        "create table __product_series (id_series integer, product_type integer, table_name text, series_name text)",
        "insert into __product_series values (1, 1, 'series_a', 'A')",
        "insert into __product_series values (2, 0, 'series_b', 'B')",
        "insert into __product_series values (3, 1, 'missing_table', 'C')",
        "insert into __product_series values (-1, 0, 'series_b', 'no key')",
        "create table __product_idx (product_code text, id_series integer, price double, name text)",
        "insert into __product_idx values ('P1', 1, 1.5, 'one')",
        "insert into __product_idx values ('P2', 1, -3.0, 'two')",
        "insert into __product_idx values ('P3', 2, 4.0, 'three')",
        "insert into __product_idx values ('', 2, 5.0, 'no key')",
        "create table series_a (id integer, model text)",
        "insert into series_a values (1, 'a1')",
        "create table series_b (id integer, model text)",
        "create table currency (code text, rate double)",
        "insert into currency values ('EUR', 1.1)",
    });
}

void writeMaster()
{
    QVERIFY(writeMasterAt(appPath("product.mdb")));
}

QJsonArray standardConfig(const QJsonArray &productColumns = {"product_code", "price", "name"})
{
    return QJsonArray{
        QJsonObject{{"catalog", "Series"}, {"table_name", "__PRODUCT_SERIES"},
                    {"col_names", QJsonArray{"id_series", "table_name", "series_name"}}},
        QJsonObject{{"catalog", "Products"}, {"table_name", "__product_idx"}, {"col_names", productColumns}},
        QJsonObject{{"catalog", "Series A"}, {"table_name", "series_a"}},
        QJsonObject{{"table_name", "Currency"}},
    };
}

QStringList comboItems(KOEMConfigDialog &dialog)
{
    auto *combo = dialog.findChild<QComboBox *>("comboBox_scheme");
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

QString currentScheme(KOEMConfigDialog &dialog)
{
    return dialog.findChild<QComboBox *>("comboBox_scheme")->currentText();
}

void clickNew(KOEMConfigDialog &dialog, const QVariant &typedName)
{
    KModal::TestHook::pushAnswer(typedName);
    QVERIFY(TestSupport::clickButton(&dialog, "pushButton_New"));
}

// Collects the warnings written while it lives.
class WarningLog
{
public:
    WarningLog()
    {
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type != QtDebugMsg && type != QtInfoMsg && s_lines)
                s_lines->append(text);
        });
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    QStringList matching(const QString &pattern) const { return m_lines.filter(QRegularExpression(pattern)); }

private:
    static inline QStringList *s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous;
};

// A store on a config folder of its own, with the master of writeMaster()
// beside it and one scheme alpha.db3 (table extra holding 7).
struct StoreFixture
{
    QTemporaryDir dir;
    KDatabase master;
    KDatabase scheme;
    KSchemeStore store{master, scheme, dir.filePath("config")};

    QString folder() const { return store.configFolder(); }
    QString path(const QString &fileName) const { return QDir(folder()).filePath(fileName); }
    QString masterPath() const { return dir.filePath("product.mdb"); }
    bool ready()
    {
        return dir.isValid() && writeMasterAt(masterPath())
               && TestSupport::writeSqlite(path("alpha.db3"), {"create table extra (x integer)", "insert into extra values (7)"});
    }
    bool openMaster() { return master.openMdbDatabase(masterPath(), QString()); }
};

// Every entry but the lock of the scheme a window has open.
QStringList configEntries()
{
    QStringList entries = QDir(KOEMConfigDialog::configFolder())
                              .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](const QString &entry) { return entry.endsWith(".db3.lock"); }),
                  entries.end());
    return entries;
}

}

class TestSchemeStore : public QObject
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

    // Also quiet on the console: no refused statement for a column that is
    // already there or a table that is not, no connection left in use at the end.
    void startExtendsSeriesTablesOfTypeOneQuietly()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        QVERIFY(TestSupport::writeSqlite(configPath("alpha.db3"), {"create table extra (x integer)"}));
        QVERIFY(TestSupport::writeSqlite(configPath("beta.db3"), {"create table extra (x integer)"}));
        const WarningLog warnings;
        for (int start = 0; start < 2; ++start) {
            KOEMConfigDialog dialog;
            QVERIFY(dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
            dialog.findChild<QComboBox *>("comboBox_scheme")->setCurrentIndex(1);
        }
        QCOMPARE(columnsOf(appPath("product.mdb"), "series_a"), (QStringList{"id", "model", "lilter_L"}));
        QCOMPARE(columnsOf(appPath("product.mdb"), "series_b"), (QStringList{"id", "model"}));
        QVERIFY(KModal::TestHook::shown().isEmpty());
        QVERIFY2(warnings.matching("lilter_L|missing_table|still in use").isEmpty(),
                 qPrintable(warnings.matching("lilter_L|missing_table|still in use").join('\n')));
    }

    void schemesAreListedIgnoringCaseAndFirstIsOpened()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        for (const char *name : {"beta.db3", "Alpha.DB3", "gamma.db3"})
            QVERIFY(TestSupport::writeSqlite(configPath(name), {"create table extra (x integer)"}));
        QVERIFY(TestSupport::writeFile(configPath("notes.txt"), "x"));
        KOEMConfigDialog dialog;
        QCOMPARE(comboItems(dialog), (QStringList{"Alpha.DB3", "beta.db3", "gamma.db3"}));
        QCOMPARE(currentScheme(dialog), QStringLiteral("Alpha.DB3"));
        QCOMPARE(dialog.findChild<QListView *>("listView")->currentIndex().row(), 0);
    }

    void newSchemeCopiesConfiguredTables()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        KOEMConfigDialog dialog;
        clickNew(dialog, "Brand");
        QVERIFY(KModal::TestHook::shown().size() == 1); // only the name prompt
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Input OEM Name"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Name"));
        QCOMPARE(currentScheme(dialog), QStringLiteral("Brand.db3"));

        const QString scheme = configPath("Brand.db3");
        QCOMPARE(columnsOf(scheme, "__product_series"), (QStringList{"id_series", "table_name", "series_name"}));
        QCOMPARE(columnsOf(scheme, "__product_idx"), (QStringList{"product_code", "price", "name"}));
        QCOMPARE(columnsOf(scheme, "currency"), (QStringList{"code", "rate"}));
        QCOMPARE(rows(scheme, "select count(*) from __product_idx"), QStringList{"4"});
        QCOMPARE(rows(scheme, "select name from sqlite_master where type = 'table' order by name"),
                 (QStringList{"__product_idx", "__product_series", "currency", "series_a"}));
        // Opening the new scheme found nothing missing.
        QCOMPARE(rows(scheme, "select count(*) from __product_series"), QStringList{"4"});
    }

    // A configuration with entries of the wrong shape is refused as a whole:
    // no scheme is made from part of it.
    void configurationEntriesOfTheWrongShape()
    {
        writeMaster();
        const QByteArray config = R"({"array_config": [
            {"catalog": "Products", "table_name": "__product_idx", "col_names": "product_code"}, 1, "x"]})";
        QVERIFY(TestSupport::writeFile(configPath("oem.json"), config));
        KOEMConfigDialog dialog;
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QVERIFY2(KModal::TestHook::last().text.contains("entry 2 of the table list is not a JSON object"),
                 qPrintable(KModal::TestHook::last().text));
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer("brand");
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_New"));
        QCOMPARE(KModal::TestHook::takePendingAnswers().size(), 1);
        QCOMPARE(configEntries(), QStringList{"oem.json"});

        // The store itself makes no scheme without a usable configuration.
        StoreFixture fixture;
        QVERIFY(fixture.ready() && fixture.openMaster());
        const KSchemeStore::Creation creation = fixture.store.create("brand", KOemConfig::load(configPath("oem.json")));
        QCOMPARE(int(creation.status), int(KSchemeStore::Creation::TablesFailed));
        QCOMPARE(fixture.store.schemeFileNames(), QStringList{"alpha.db3"});
    }

    void newSchemeNames_data()
    {
        QTest::addColumn<QVariant>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("current");
        const QStringList existing{"alpha.db3", "oem.json"};
        QTest::newRow("cancelled") << QVariant() << QString() << existing << "alpha.db3";
        QTest::newRow("empty") << QVariant("") << QString() << existing << "alpha.db3";
        QTest::newRow("existing") << QVariant("alpha") << "The scheme name exists." << existing << "alpha.db3";
        QTest::newRow("other letter case") << QVariant("ALPHA") << QString()
                                           << QStringList{"ALPHA.db3", "alpha.db3", "oem.json"} << "ALPHA.db3";
        // The file keeps one ending, the selection looks for a second one.
        QTest::newRow("typed with ending") << QVariant("zeta.db3") << QString()
                                           << QStringList{"alpha.db3", "oem.json", "zeta.db3"} << "alpha.db3";
        // The existence check misses it, but the existing file is never written into.
        QTest::newRow("existing typed with ending") << QVariant("alpha.db3") << "The scheme name exists." << existing
                                                    << "alpha.db3";
    }
    void newSchemeNames()
    {
        QFETCH(QVariant, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, files);
        QFETCH(QString, current);
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        QVERIFY(TestSupport::writeSqlite(configPath("alpha.db3"), {"create table extra (x integer)",
                                                                   "insert into extra values (7)"}));
        KOEMConfigDialog dialog;
        clickNew(dialog, typed);
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), message.isEmpty() ? 1 : 3);
        QCOMPARE(shown.first().initialText, QString());
        if (!message.isEmpty()) {
            QCOMPARE(shown.at(1).title, QStringLiteral("Warning"));
            QCOMPARE(shown.at(1).text, message);
            // The name is asked for again as it was typed (here the second prompt is cancelled).
            QCOMPARE(shown.at(2).kind, KModal::Kind::Input);
            QCOMPARE(shown.at(2).initialText, typed.toString());
        }
        QCOMPARE(configEntries(), files);
        QCOMPARE(currentScheme(dialog), current);
        QCOMPARE(rows(configPath("alpha.db3"), "select name from sqlite_master"), QStringList{"extra"});
        QCOMPARE(rows(configPath("alpha.db3"), "select x from extra"), QStringList{"7"});
    }

    void badSchemeNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"a/b", "..", ".", "con", "CON.db3", "lpt1", "Aux.txt", "a\\b", "a:b", "a*", "a?", "a\"b",
                                 "<a", "a>", "a|b", "a\tb", "a\nb", "name.", "name ", ".db3", "../escape"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void badSchemeNamesAreRefused()
    {
        QFETCH(QString, name);
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QStringList appBefore = QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries);
        KOEMConfigDialog dialog;
        clickNew(dialog, name);
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1).title, QStringLiteral("Warning"));
        QVERIFY(!shown.at(1).text.isEmpty());
        QCOMPARE(shown.at(2).initialText, name);
        QCOMPARE(configEntries(), QStringList{"oem.json"});
        QCOMPARE(QDir(QCoreApplication::applicationDirPath()).entryList(QDir::AllEntries), appBefore);
        QVERIFY(KSchemeName::problem("Brand 2").isEmpty());
        QVERIFY(KSchemeName::problem("Brand.db3").isEmpty());
    }

    void openingMergesOnlyMissingRows()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QString scheme = configPath("brand.db3");
        QVERIFY(TestSupport::writeSqlite(scheme, {
            "create table __product_series (id_series integer, product_type integer, table_name text, series_name text)",
            "insert into __product_series values (1, 9, 'kept', 'kept')",
            "create table __product_idx (product_code text, price double check (price >= 0), name text)",
            "insert into __product_idx values ('P3', 9.0, 'kept')",
        }));
        {
            KOEMConfigDialog dialog;
            // P2's negative price breaks the scheme's check: one report for it, P1 is kept.
            QCOMPARE(KModal::TestHook::shown().size(), 1);
            const KModal::Shown box = KModal::TestHook::last();
            QCOMPARE(box.title, QString());
            QVERIFY2(box.text.contains("1 row") && box.text.contains("CHECK constraint failed")
                         && box.text.contains("'P2'"),
                     qPrintable(box.text));
        }
        QCOMPARE(rows(scheme, "select id_series, product_type, table_name, series_name from __product_series"),
                 (QStringList{"1|9|kept|kept", "2|NULL|series_b|B", "3|NULL|missing_table|C"}));
        QCOMPARE(rows(scheme, "select product_code, price, name from __product_idx"),
                 (QStringList{"P3|9|kept", "P1|1.5|one"}));

        KModal::TestHook::clear();
        {
            KOEMConfigDialog dialog;
            QCOMPARE(KModal::TestHook::shown().size(), 1); // P2 is still refused
        }
        // A copy before each merge that changed the scheme; a scheme unchanged since its last copy needs no other.
        QCOMPARE(QDir(configPath("backups/brand")).entryList(QDir::Files).size(), 2);
        { KOEMConfigDialog dialog; }
        QCOMPARE(QDir(configPath("backups/brand")).entryList(QDir::Files).size(), 2);
        QCOMPARE(rows(scheme, "select count(*) from __product_series"), QStringList{"3"});
        QCOMPARE(rows(scheme, "select count(*) from __product_idx"), QStringList{"2"});
    }

    void productsWithoutKeyColumnAreNotMerged()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig({"price", "name"})));
        const QString scheme = configPath("brand.db3");
        QVERIFY(TestSupport::writeSqlite(scheme, {
            "create table __product_series (id_series integer, table_name text, series_name text)",
            "create table __product_idx (product_code text, price double, name text)",
        }));
        KOEMConfigDialog dialog;
        QVERIFY(KModal::TestHook::shown().isEmpty());
        QCOMPARE(rows(scheme, "select count(*) from __product_idx"), QStringList{"0"});
        QCOMPARE(rows(scheme, "select count(*) from __product_series"), QStringList{"3"});
    }

    void mergeStatementsUseTheConfiguredValueTypes()
    {
        KMasterRowMerger::RowRecord record{{"b", true},
                                           {"A", 7},
                                           {"d", 2.0},
                                           {"s", QString("it's")},
                                           {"t", QDate(2020, 1, 2)},
                                           {"big", Q_INT64_C(5000000000)}};
        QCOMPARE(KMasterRowMerger::insertStatement("__product_idx", record),
                 QStringLiteral("insert into [__product_idx] ([A],[b],[d],[s]) values (7,1,2.0,'it''s')"));
    }

    // While a merge runs, neither choosing another scheme nor a button
    // reaches the dialog: the merge ends as it began.
    void noInputReachesTheDialogDuringAMerge()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QStringList emptyProductTables{
            "create table __product_series (id_series integer, table_name text, series_name text)",
            "create table __product_idx (product_code text, price double, name text)"};
        QVERIFY(TestSupport::writeSqlite(configPath("alpha.db3"), emptyProductTables));
        QVERIFY(TestSupport::writeSqlite(configPath("beta.db3"), emptyProductTables));
        const TestSupport::ConnectionWarnings connections;
        KOEMConfigDialog dialog;
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *combo = dialog.findChild<QComboBox *>("comboBox_scheme");
        QCOMPARE(combo->currentText(), QStringLiteral("alpha.db3"));
        KModal::TestHook::clear();

        bool triedDuringWork = false;
        QTimer::singleShot(0, [&] {
            triedDuringWork = KProgress::isBusy();
            QTest::keyClick(combo, Qt::Key_Up);
            QTest::mouseClick(dialog.findChild<QPushButton *>("pushButton_Delete"), Qt::LeftButton);
        });
        combo->setCurrentIndex(1);

        QVERIFY(triedDuringWork);
        QCOMPARE(combo->currentText(), QStringLiteral("beta.db3"));
        QVERIFY(KModal::TestHook::shown().isEmpty());
        QCOMPARE(rows(configPath("beta.db3"), "select count(*) from __product_idx"), QStringList{"3"});
        QCOMPARE(rows(configPath("beta.db3"), "select count(*) from __product_series"), QStringList{"3"});
        // Afterwards the dialog takes input again.
        QTest::keyClick(combo, Qt::Key_Up);
        QCOMPARE(combo->currentText(), QStringLiteral("alpha.db3"));
        QVERIFY2(connections.seen().isEmpty(), qPrintable(connections.seen()));
    }

    void deletingSchemes()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        for (const char *name : {"alpha.db3", "beta.db3"})
            QVERIFY(TestSupport::writeSqlite(configPath(name), {"create table extra (x integer)"}));
        KOEMConfigDialog dialog;

        KModal::TestHook::pushAnswer(QMessageBox::No);
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Question"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Do you want to delete the scheme?"));
        QCOMPARE(comboItems(dialog), (QStringList{"alpha.db3", "beta.db3"}));

        for (const QString &remaining : {QStringLiteral("beta.db3"), QString()}) {
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
            QCOMPARE(currentScheme(dialog), remaining);
        }
        // Each scheme was backed up before it went.
        QCOMPARE(configEntries(), (QStringList{"backups", "oem.json"}));
        for (const char *scheme : {"alpha", "beta"}) {
            const QStringList copies = QDir(configPath(QString("backups/") + scheme)).entryList(QDir::Files);
            QCOMPARE(copies.size(), 1);
            QVERIFY2(copies.first().endsWith("-delete-scheme.db3"), qPrintable(copies.first()));
        }

        KModal::TestHook::clear();
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Error"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Current scheme is empty."));
    }

    void failedDeletionIsReported()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QString scheme = configPath("alpha.db3");
        QVERIFY(TestSupport::writeSqlite(scheme, {"create table extra (x integer)"}));
        KOEMConfigDialog dialog;
        // The open file is replaced by a folder that holds a file: it cannot be removed.
        QVERIFY(QFile::remove(scheme));
        QVERIFY(TestSupport::writeFile(scheme + "/inside.txt", "x"));

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.contains("alpha.db3"), qPrintable(KModal::TestHook::last().text));
        QVERIFY(QFile::exists(scheme + "/inside.txt"));
    }

    void schemeThatIsNoDatabaseIsReported()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QByteArray text("these are notes, not a database\n");
        QVERIFY(TestSupport::writeFile(configPath("notes.db3"), text));
        KOEMConfigDialog dialog;
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY(KModal::TestHook::last().text.contains("notes.db3"));
        QCOMPARE(dialog.findChild<QListView *>("listView_OtherTables")->model()->rowCount(), 0);
        QFile file(configPath("notes.db3"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), text);
    }

    void masterWithoutSeriesTable()
    {
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {
            "create table __product_idx (product_code text, price double, name text)",
            "insert into __product_idx values ('P1', 1.0, 'one')",
        }));
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        KOEMConfigDialog dialog;
        QVERIFY(KModal::TestHook::shown().isEmpty());
        clickNew(dialog, "brand");
        // The tables the master lacks are named once, as the list shows them; the others are copied.
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        const QString text = KModal::TestHook::last().text;
        QVERIFY2(text.contains("\nSeries: ") && text.contains("\nSeries A: ") && text.contains("\nCurrency: "),
                 qPrintable(text));
        QVERIFY(!text.contains("Products") && !text.contains("__product"));
        QCOMPARE(rows(configPath("brand.db3"), "select product_code from __product_idx"), QStringList{"P1"});
        QCOMPARE(currentScheme(dialog), QStringLiteral("brand.db3"));
    }

    // A creation cut short (the program killed, a copy that fails) leaves
    // no scheme: the new scheme is built under a name the list never shows
    // and renamed into place once complete.
    void creationCutShortLeavesNoScheme()
    {
        writeMaster();
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        // What a creation killed half-way leaves behind: never listed.
        const QString leftover = configPath(".brand.db3.part");
        QVERIFY(TestSupport::writeSqlite(leftover, {"create table __product_idx (product_code text)"}));
        QVERIFY(TestSupport::writeFile(leftover + "-journal", "half a journal"));
        QVERIFY(TestSupport::writeSqlite(configPath("alpha.db3"), {"create table extra (x integer)"}));
        KOEMConfigDialog dialog;
        QCOMPARE(comboItems(dialog), QStringList{"alpha.db3"});

        // Creating that name again clears the leftovers.
        clickNew(dialog, "brand");
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(configEntries(), (QStringList{"alpha.db3", "brand.db3", "oem.json"}));
        QCOMPARE(currentScheme(dialog), QStringLiteral("brand.db3"));
        QCOMPARE(rows(configPath("brand.db3"), "select count(*) from __product_idx"), QStringList{"4"});

        // A master without any of the configured tables: nothing is created.
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {"drop table __product_series", "drop table __product_idx",
                                                                  "drop table series_a", "drop table currency"}));
        KModal::TestHook::clear();
        clickNew(dialog, "gamma");
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.startsWith("The scheme was not created"),
                 qPrintable(KModal::TestHook::last().text));
        QCOMPARE(configEntries(), (QStringList{"alpha.db3", "brand.db3", "oem.json"}));
        QCOMPARE(comboItems(dialog), (QStringList{"alpha.db3", "brand.db3"}));
    }

    // A master that is there but cannot be read is named at start-up, and
    // the window still opens on the schemes.
    void damagedMasterIsNamedAndTheWindowOpens()
    {
        const QString folder = TestSupport::accessSamplesFolder();
        if (folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath("nwind.mdb")))
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        QStandardPaths::setTestModeEnabled(true);
        QFile nwind(QDir(folder).filePath("nwind.mdb"));
        QVERIFY(nwind.open(QIODevice::ReadOnly));
        QVERIFY(TestSupport::writeFile(appPath("product.mdb"), nwind.read(nwind.size() / 2)));
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        QVERIFY(TestSupport::writeSqlite(configPath("alpha.db3"), {"create table extra (x integer)"}));

        KOEMConfigDialog dialog;
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Warning"));
        QVERIFY2(KModal::TestHook::last().text.contains(appPath("product.mdb")), qPrintable(KModal::TestHook::last().text));
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_New")->isEnabled());
        QCOMPARE(currentScheme(dialog), QStringLiteral("alpha.db3"));
    }

    // A NULL of the master stays NULL in the scheme, as in rows copied when
    // the scheme was made; it does not become an empty text.
    // Missing rows go in in the order of their keys, whatever the master's
    // order; of a key the master holds twice, its last row counts; a series
    // without its key column counts under key 0.
    void mergeInsertsInKeyOrderAndTakesTheLastOfAKey()
    {
        const QString master = appPath("order-master.db3");
        const QString scheme = appPath("order-scheme.db3");
        QFile::remove(master);
        QFile::remove(scheme);
        QVERIFY(TestSupport::writeSqlite(master, {
            "create table __product_idx (product_code text, name text, extra text)",
            "insert into __product_idx values ('P9', 'nine, first', 'x')",
            "insert into __product_idx values ('P2', 'two', 'x')",
            "insert into __product_idx values ('P10', 'ten', 'x')",
            "insert into __product_idx values ('', 'no key', 'x')",
            "insert into __product_idx values ('P5', 'five', 'x')",
            "insert into __product_idx values ('P9', 'nine, last', 'x')",
            "create table __product_series (series_name text)",
            "insert into __product_series values ('A'), ('B')",
        }));
        QVERIFY(TestSupport::writeSqlite(scheme, {
            "create table __product_idx (product_code text, name text)",
            "insert into __product_idx values ('P5', 'kept')",
            "create table __product_series (id_series integer, series_name text)",
        }));
        {
            KDatabase masterDb;
            KDatabase schemeDb;
            QVERIFY(masterDb.openMdbDatabase(master, QString()));
            QVERIFY(schemeDb.openSqliteDatabase(scheme, QString()));
            KMasterRowMerger merger(masterDb, schemeDb);
            const QJsonArray configs{
                QJsonObject{{"table_name", "__product_idx"}, {"col_names", QJsonArray{"product_code", "name"}}},
                QJsonObject{{"table_name", "__product_series"}, {"col_names", QJsonArray{"id_series", "series_name"}}}};
            QVERIFY(merger.merge(KOemConfig::fromEntries(configs)));
            QCOMPARE(merger.addedRows(), 4);
        }
        QCOMPARE(rows(scheme, "select product_code, name from __product_idx order by rowid"),
                 (QStringList{"P5|kept", "P10|ten", "P2|two", "P9|nine, last"}));
        QCOMPARE(rows(scheme, "select id_series, series_name from __product_series"), QStringList{"NULL|B"});
    }

    void mergeKeepsNull()
    {
        writeMaster();
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {"insert into __product_idx values ('P5', 1, null, null)"}));
        QVERIFY(TestSupport::writeOemConfig(standardConfig()));
        const QString scheme = configPath("brand.db3");
        QVERIFY(TestSupport::writeSqlite(scheme, {
            "create table __product_series (id_series integer, table_name text, series_name text)",
            "create table __product_idx (product_code text, price double, name text)",
        }));
        KOEMConfigDialog dialog;
        QVERIFY(KModal::TestHook::shown().isEmpty());
        QCOMPARE(rows(scheme, "select product_code, typeof(price), typeof(name) from __product_idx order by 1"),
                 (QStringList{"P1|real|text", "P2|real|text", "P3|real|text", "P5|null|null"}));
        QCOMPARE(KMasterRowMerger::insertStatement("__product_idx", {{"name", QVariant(QVariant::String)},
                                                                      {"price", QVariant(QVariant::Double)},
                                                                      {"product_code", QString("P5")}}),
                 QStringLiteral("insert into [__product_idx] ([name],[price],[product_code]) values (NULL,NULL,'P5')"));
    }

    // The store on a config folder of its own, without a dialog.
    void storeCreatesSchemes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("masterChange");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("leftOut");
        QTest::addColumn<QStringList>("files");
        const QStringList noChange;
        QTest::newRow("new") << "brand" << noChange << int(KSchemeStore::Creation::Created) << QString()
                             << QStringList{"alpha.db3", "brand.db3"};
        QTest::newRow("typed with ending") << "brand.db3" << noChange << int(KSchemeStore::Creation::Created)
                                           << QString() << QStringList{"alpha.db3", "brand.db3"};
        QTest::newRow("existing") << "alpha" << noChange << int(KSchemeStore::Creation::NameTaken) << QString()
                                  << QStringList{"alpha.db3"};
        QTest::newRow("some tables missing")
            << "brand" << QStringList{"drop table currency", "drop table series_a"} << int(KSchemeStore::Creation::Created)
            << "currency|series a" << QStringList{"alpha.db3", "brand.db3"};
        QTest::newRow("every table missing")
            << "brand"
            << QStringList{"drop table __product_series", "drop table __product_idx", "drop table series_a",
                           "drop table currency"}
            << int(KSchemeStore::Creation::TablesFailed) << "currency|products|series|series a"
            << QStringList{"alpha.db3"};
    }
    void storeCreatesSchemes()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, masterChange);
        QFETCH(int, status);
        QFETCH(QString, leftOut);
        QFETCH(QStringList, files);
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        if (!masterChange.isEmpty())
            QVERIFY(TestSupport::writeSqlite(fixture.masterPath(), masterChange));
        QVERIFY(fixture.openMaster());
        // What a creation killed half-way left behind is cleared.
        const QString leftover = fixture.path(".brand.db3.part");
        QVERIFY(TestSupport::writeFile(leftover + "-journal", "half a journal"));

        const KSchemeStore::Creation creation = fixture.store.create(name, KOemConfig::fromEntries(standardConfig()));
        QCOMPARE(int(creation.status), status);
        QCOMPARE(creation.path, fixture.path(name.endsWith(".db3") ? name : name + ".db3"));
        QStringList leftOutTables;
        for (const QString &failure : creation.tableFailures)
            leftOutTables << failure.section(": ", 0, 0).toLower();
        leftOutTables.sort();
        QCOMPARE(leftOutTables.join('|'), leftOut);
        QCOMPARE(fixture.store.schemeFileNames(), files);
        if (creation.status != KSchemeStore::Creation::NameTaken)
            QCOMPARE(QDir(fixture.folder()).entryList({".*.part*"}, QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(!fixture.scheme.isVilidDatabase());
        QCOMPARE(rows(fixture.path("alpha.db3"), "select x from extra"), QStringList{"7"});
        if (creation.status == KSchemeStore::Creation::Created && leftOut.isEmpty()) {
            QCOMPARE(rows(creation.path, "select name from sqlite_master where type = 'table' order by name"),
                     (QStringList{"__product_idx", "__product_series", "currency", "series_a"}));
            QCOMPARE(rows(creation.path, "select count(*) from __product_idx"), QStringList{"4"});
        }
    }

    void storeNamesAFileItCannotCreate()
    {
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        QVERIFY(fixture.openMaster());
        // A folder where the partial scheme would be written.
        QVERIFY(QDir().mkpath(fixture.path(".brand.db3.part/inside")));
        const KSchemeStore::Creation creation = fixture.store.create("brand", KOemConfig::fromEntries(standardConfig()));
        QCOMPARE(int(creation.status), int(KSchemeStore::Creation::FileFailed));
        QVERIFY(!creation.reason.isEmpty());
        QCOMPARE(fixture.store.schemeFileNames(), QStringList{"alpha.db3"});
    }

    // Opening merges the master's new rows into the store's own folder and
    // backs the scheme up there first; a scheme unchanged since its last copy needs no other.
    void storeOpensAndMerges()
    {
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        QVERIFY(fixture.openMaster());
        QVERIFY(TestSupport::writeSqlite(fixture.path("brand.db3"), {
            "create table __product_series (id_series integer, table_name text, series_name text)",
            "create table __product_idx (product_code text, price double check (price >= 0), name text)",
        }));
        for (int opening = 0; opening < 3; ++opening) {
            QVERIFY(fixture.store.open("brand.db3"));
            QStringList phases;
            const KSchemeStore::Merge merge = fixture.store.mergeNewMasterRows(
                KOemConfig::fromEntries(standardConfig()), {}, [&phases](bool backingUp) { phases << (backingUp ? "backup" : "merge"); });
            QVERIFY(merge.backup);
            QCOMPARE(merge.failedRows, 1); // P2's negative price
            QVERIFY2(merge.failedStatements.join('\n').contains("'P2'"), qPrintable(merge.failedStatements.join('\n')));
            QVERIFY(merge.firstFailure.contains("CHECK constraint failed"));
            QCOMPARE(phases, opening < 2 ? (QStringList{"backup", "merge"}) : QStringList());
        }
        fixture.scheme.closeDatabase();
        QCOMPARE(rows(fixture.path("brand.db3"), "select product_code from __product_idx order by 1"),
                 (QStringList{"P1", "P3"}));
        QCOMPARE(QDir(fixture.path("backups/brand")).entryList(QDir::Files).size(), 2);
        QVERIFY(!QDir(KOEMConfigDialog::configFolder()).exists());
    }

    void storeMergesNothingWithoutABackup()
    {
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        QVERIFY(fixture.openMaster());
        QVERIFY(TestSupport::writeSqlite(fixture.path("brand.db3"), {
            "create table __product_series (id_series integer, table_name text, series_name text)",
            "create table __product_idx (product_code text, price double, name text)",
        }));
        QVERIFY(TestSupport::writeFile(fixture.path("backups"), "a file where the backups would go"));
        QVERIFY(fixture.store.open("brand.db3"));
        const KSchemeStore::Merge merge = fixture.store.mergeNewMasterRows(KOemConfig::fromEntries(standardConfig()));
        QVERIFY(!merge.backup);
        QVERIFY2(merge.backup.message().contains("backups"), qPrintable(merge.backup.message()));
        fixture.scheme.closeDatabase();
        QCOMPARE(rows(fixture.path("brand.db3"), "select count(*) from __product_idx"), QStringList{"0"});
        QCOMPARE(rows(fixture.path("brand.db3"), "select count(*) from __product_series"), QStringList{"0"});
    }

    void storeFailuresNameTheScheme()
    {
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        QVERIFY(TestSupport::writeFile(fixture.path("notes.db3"), "these are notes, not a database\n"));
        const KResult opened = fixture.store.open("notes.db3");
        QVERIFY(!opened);
        QCOMPARE(opened.object, QStringLiteral("notes.db3"));
        QVERIFY(!opened.reason.isEmpty());

        // A scheme file that cannot be removed: a folder that holds a file.
        QVERIFY(TestSupport::writeFile(fixture.path("stuck.db3/inside.txt"), "x"));
        const KResult removed = fixture.store.remove("stuck.db3");
        QVERIFY(!removed);
        QCOMPARE(removed.object, fixture.path("stuck.db3"));
        QVERIFY(QFile::exists(fixture.path("stuck.db3/inside.txt")));
    }

    // Delete and restore close the open scheme themselves; backups of a
    // deleted scheme still list, after those of the scheme asked for.
    void storeDeletesAndRestores()
    {
        StoreFixture fixture;
        QVERIFY(fixture.ready());
        QVERIFY(TestSupport::writeSqlite(fixture.path("beta.db3"), {"create table extra (x integer)"}));
        for (const char *name : {"alpha.db3", "beta.db3"}) {
            QVERIFY(fixture.store.open(name));
            QVERIFY(fixture.store.backUp("delete-scheme"));
        }
        QVERIFY(fixture.store.remove("alpha.db3"));
        QCOMPARE(fixture.store.schemeFileNames(), QStringList{"beta.db3"});
        QVERIFY(!fixture.scheme.isVilidDatabase());

        const QList<KSchemeBackup::Entry> backups = fixture.store.backups("beta.db3");
        QCOMPARE(backups.size(), 2);
        QCOMPARE(backups.at(0).scheme, QStringLiteral("beta"));
        QCOMPARE(backups.at(1).scheme, QStringLiteral("alpha"));
        QCOMPARE(fixture.store.schemeFileOf(backups.at(1)), QStringLiteral("alpha.db3"));

        QVERIFY(fixture.store.open("beta.db3"));
        QVERIFY(fixture.store.restore(backups.at(1)));
        QVERIFY(!fixture.scheme.isVilidDatabase());
        QCOMPARE(fixture.store.schemeFileNames(), (QStringList{"alpha.db3", "beta.db3"}));
        QCOMPARE(rows(fixture.path("alpha.db3"), "select x from extra"), QStringList{"7"});
    }
};

QTEST_MAIN(TestSchemeStore)
#include "tst_schemestore.moc"
