/*
 * Checks the comparison of two scheme databases on three levels: KSchemeComparison by itself,
 * KSchemeSession comparing its open scheme and copying flags, and the dialog and main window above
 * them. Two SQLite files are written once from the statement lists olderSide and newerSide; tests
 * that change data work on copies in the application folder, so the pair stays as written. The
 * helpers turn a result table into short texts such as "'P2': is_not_for_sale 0 -> 1" for the
 * expectations. The "here" side is passed first, and the texts read from "there" to "here". The
 * last two tests put a master product.mdb in the place of the second scheme.
 */
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KOemConfig.h"
#include "KSchemeCompareDialog.h"
#include "KSchemeComparison.h"
#include "KSchemeSession.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Names the key by a column index counted from zero: for prices (id, code, price) the index 1
// makes code the key, for repeats (code, v) the index 0 does.
QJsonObject importKeyed(const QString &table, int keyColumn)
{
    return QJsonObject{{"table_name", table},
                       {"import_column_idx", QJsonObject{{"id_column_idx", keyColumn}, {"import_column_idx", 1}}}};
}

// The tables of the comparison fixture, each with its own kind of key.
QJsonArray fixtureConfig()
{
    // The order counts: results follow it, so the dialog test finds Products at index 0 and gone
    // at index 6. The first name is in upper case while the files hold __product_idx, which makes
    // the match ignore case.
    return QJsonArray{
        QJsonObject{{"catalog", "Products"}, {"table_name", "__PRODUCT_IDX"},
                    {"col_names", QJsonArray{"product_code", "name", "price", "is_not_for_sale"}}},
        QJsonObject{{"catalog", "Series"}, {"table_name", "__product_series"}},
        QJsonObject{{"table_name", "codes"}},
        QJsonObject{{"table_name", "notes"}},
        importKeyed("prices", 1),
        importKeyed("repeats", 0),
        QJsonObject{{"table_name", "gone"}},
        QJsonObject{{"table_name", "flags"}, {"is_all_set_sales", true}},
        importKeyed("nullcodes", 0),
    };
}

// "there": the older side.
QStringList olderSide()
{
    // Leaves out the table gone, which only the newer side creates. P5 already carries the flag 1,
    // so its later change of name is a difference without a flag difference.
    return {
        "create table __product_idx (product_code text, name text, price double, is_not_for_sale integer)",
        "insert into __product_idx values ('P1', 'a', 1.0, 0), ('P2', 'b', 2.0, 0), ('P3', 'c', 3.0, 0), "
        "('P5', 'e', 5.0, 1)",
        "create table __product_series (id_series integer, table_name text, is_not_for_sale integer)",
        "insert into __product_series values (1, 's1', 0), (2, 's2', 0)",
        "create table codes (a text, b integer, v text, primary key (a, b))",
        "insert into codes values ('x', 1, 'p'), ('x', 2, 'q')",
        "create table notes (n integer, t text)",
        "insert into notes values (10, 'n'), (null, 'm')",
        "create table prices (id integer, code text, price double)",
        "insert into prices values (1, 'A', 1.5), (2, 'B', 2.0)",
        "create table repeats (code text, v text)",
        "insert into repeats values ('A', 'one'), ('A', 'two')",
        "create table flags (id integer, a text, b text, c text, sale integer, old_only text)",
        "insert into flags values (1, 'a', 'b', 'c', 0, 'x')",
        "create table nullcodes (code text, v text)",
        "insert into nullcodes values ('A', 'one'), (null, 'two')",
    };
}

// "here": the scheme as it is now.
QStringList newerSide()
{
    // P4 is inserted first so that row ids disagree between the sides: row 1 is P4 here and P1
    // there. Matching products by row id would report all four rows as changed instead of P2 and
    // P5.
    return {
        // 1 and 1.0 are one value; P2's flag and P5's name change; P3 goes, P4 comes.
        "create table __product_idx (product_code text, name text, price double, is_not_for_sale integer)",
        "insert into __product_idx values ('P4', 'd', 4.0, 0), ('P1', 'a', 1, 0), ('P2', 'b', 2.0, 1), "
        "('P5', 'E', 5.0, 1)",
        "create table __product_series (id_series integer, table_name text, is_not_for_sale integer)",
        "insert into __product_series values (1, 's1', 1), (2, 's2', 0), (3, 's3', 0)",
        "create table codes (a text, b integer, v text, primary key (a, b))",
        "insert into codes values ('x', 1, 'p'), ('x', 2, 'Q'), ('y', 1, null)",
        "create table notes (n integer, t text)",
        "insert into notes values (10, 'n'), (null, null)",
        // Other row order: matched by code, not by position.
        "create table prices (id integer, code text, price double)",
        "insert into prices values (2, 'B', 2.5), (1, 'A', 1.5)",
        "create table repeats (code text, v text)",
        "insert into repeats values ('A', 'one'), ('A', 'TWO')",
        "create table gone (x integer)",
        "create table flags (id integer, a text, b text, c text, sale integer, new_only text)",
        "insert into flags values (1, 'a', 'b', 'c', 1, 'y')",
        "create table nullcodes (code text, v text)",
        "insert into nullcodes values ('A', 'one'), (null, 'TWO')",
    };
}

// "key: column old -> new, ..." for each changed row.
QStringList changedTexts(const KSchemeComparison::Table &table)
{
    QStringList texts;
    for (const KSchemeComparison::ChangedRow &row : table.changed) {
        QStringList cells;
        // The three lists run in parallel and hold only the columns that differ: for P5 one entry,
        // name 'e' -> 'E'. valueText puts text in quotes and leaves numbers and NULL bare, so an
        // expectation also tells the text '2' from the number 2.
        for (int i = 0; i < row.columns.size(); ++i)
            cells << QStringLiteral("%1 %2 -> %3")
                         .arg(row.columns.at(i), KSchemeComparison::valueText(row.oldValues.at(i)),
                              KSchemeComparison::valueText(row.newValues.at(i)));
        texts << KSchemeComparison::keyText(row.key) + ": " + cells.join(", ");
    }
    return texts;
}

// Added and removed rows begin with their key values, so the first keySize values are enough to
// name a row: 1 gives 'P4' for a product, 2 gives 'y', 1 for codes.
QStringList keyTexts(const QList<QVariantList> &rows, int keySize)
{
    QStringList texts;
    for (const QVariantList &row : rows)
        texts << KSchemeComparison::keyText(row.mid(0, keySize));
    return texts;
}

// Matches the exact spelling, so the name must be given as the result holds it, and returns null
// for an unknown one. The pointer leads into the comparison's list and must not be used after the
// next compare(); a test that compares again while still needing a table copies it first.
const KSchemeComparison::Table *findTable(const KSchemeComparison &comparison, const QString &name)
{
    for (const KSchemeComparison::Table &table : comparison.tables()) {
        if (table.name == name)
            return &table;
    }
    return nullptr;
}

// Resolves against the folder the sessions are constructed with, so a file copied to
// config/Acme.db3 is the scheme that openScheme("Acme.db3") finds.
QString appPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

} // namespace

// Qt Test runs the private slots: initTestCase once at the start, init before each test and each
// data row, and a slot ending in _data to supply the rows of its namesake. Sessions, comparisons
// and dialogs are local to a test; only m_dir is shared.
class TestSchemeCompare : public QObject
{
    Q_OBJECT

private:
    // Holds here.db3 and there.db3 for the whole run and removes them when the test object goes.
    // Tests must treat both as read-only, since later tests rely on their content.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        // Moves Qt's standard locations to test folders, so it has to come before a session or
        // window could look there for the user's own files.
        QStandardPaths::setTestModeEnabled(true);
        // A failed check in this slot keeps Qt Test from running the tests at all, which spares
        // them failures that only echo a missing fixture.
        QVERIFY(m_dir.isValid());
        QVERIFY(TestSupport::writeSqlite(m_dir.filePath("there.db3"), olderSide()));
        QVERIFY(TestSupport::writeSqlite(m_dir.filePath("here.db3"), newerSide()));
    }

    // Several tests count backups and schemes, for example exactly one backup after a copy. Files
    // left over from an earlier test would upset those counts.
    void init() { TestSupport::freshAppFolder(); }

    // Each table is matched by the key it has: the product tables' own key, a
    // declared primary key, the configured key column, else the row id.
    void findsEachTablesDifferences_data()
    {
        // The key columns are given joined by ", ", so "a, b" stands for two. An empty note means
        // that none may be set; otherwise the text is a part of the note. saleChanges counts the
        // changed rows whose sale flag differs.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QStringList>("changed");
        QTest::addColumn<int>("saleChanges");

        // P1 must not appear, because its price 1 equals 1.0. Two rows changed but only P2 changed
        // its flag, hence the 1 at the end.
        QTest::newRow("product code") << "__product_idx" << "product_code" << "" << QStringList{"'P4'"}
                                      << QStringList{"'P3'"}
                                      << QStringList{"'P2': is_not_for_sale 0 -> 1", "'P5': name 'e' -> 'E'"} << 1;
        QTest::newRow("series id") << "__product_series" << "id_series" << "" << QStringList{"3"} << QStringList{}
                                   << QStringList{"1: is_not_for_sale 0 -> 1"} << 1;
        // Both columns are needed to tell the rows apart: ('x', 1) is equal on both sides, ('x',
        // 2) changed v, and ('y', 1) is new although b = 1 occurs twice.
        QTest::newRow("primary key of two columns") << "codes" << "a, b" << "" << QStringList{"'y', 1"}
                                                    << QStringList{} << QStringList{"'x', 2: v 'q' -> 'Q'"} << 0;
        // Row 2 has NULL in n on both sides. The two NULLs count as equal, so only t is reported.
        QTest::newRow("no key: row id") << "notes" << "rowid" << "no key column" << QStringList{} << QStringList{}
                                        << QStringList{"2: t 'm' -> NULL"} << 0;
        // The rows are stored in opposite order. Matched by code, B keeps its id 2 and differs in
        // price alone; matched by position, A would be compared with B.
        QTest::newRow("configured key column") << "prices" << "code" << "" << QStringList{} << QStringList{}
                                               << QStringList{"'B': price 2 -> 2.5"} << 0;
        // The configured key code holds 'A' twice and cannot tell the rows apart, so matching
        // falls back to the row id and the note gives the reason. The changed row is then named 2
        // instead of 'A'.
        QTest::newRow("repeated key: row id") << "repeats" << "rowid" << "The key code is empty or repeated"
                                              << QStringList{} << QStringList{} << QStringList{"2: v 'two' -> 'TWO'"}
                                              << 0;
        // No column here is named is_not_for_sale. The entry sets is_all_set_sales, and the fifth
        // of id, a, b, c, sale serves as the flag. The columns old_only and new_only, each on one
        // side, do not show up among the changed cells.
        QTest::newRow("fifth column as sale flag") << "flags" << "rowid" << "no key column" << QStringList{} << QStringList{}
                                                   << QStringList{"1: sale 0 -> 1"} << 1;
        // One NULL is enough to give up the configured key, even though the other value, 'A',
        // occurs once.
        QTest::newRow("NULL in the key: row id") << "nullcodes" << "rowid" << "The key code is empty or repeated"
                                                 << QStringList{} << QStringList{} << QStringList{"2: v 'two' -> 'TWO'"}
                                                 << 0;
    }
    void findsEachTablesDifferences()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, note);
        QFETCH(QStringList, added);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, changed);
        QFETCH(int, saleChanges);

        const KOemConfig config = KOemConfig::fromEntries(fixtureConfig());
        QVERIFY(config.isUsable());
        KSchemeComparison comparison(config);
        // The second file supplies the old values and the first the new ones; swapping them would
        // turn each arrow round and exchange added with removed.
        KVERIFY_RESULT(comparison.compare(m_dir.filePath("here.db3"), m_dir.filePath("there.db3")));
        const KSchemeComparison::Table *found = findTable(comparison, table);
        QVERIFY(found);
        QCOMPARE(found->keyColumns.join(", "), key);
        // An empty expectation is tested apart, since every string contains the empty one and an
        // unwanted note would pass unnoticed.
        QVERIFY2(note.isEmpty() ? found->keyNote.isEmpty() : found->keyNote.contains(note), qPrintable(found->keyNote));
        // The number of key columns comes from the result itself, after the names were checked
        // above, so one call serves single keys and the pair a, b.
        QCOMPARE(keyTexts(found->added, found->keyColumns.size()), added);
        QCOMPARE(keyTexts(found->removed, found->keyColumns.size()), removed);
        QCOMPARE(changedTexts(*found), changed);
        QCOMPARE(found->saleFlagChanges, saleChanges);
    }

    // A table on one side only, columns on one side only, and the product
    // tables' entry listed once although its name is written otherwise.
    void namesWhatOneSideLacks()
    {
        const KOemConfig config = KOemConfig::fromEntries(fixtureConfig());
        KSchemeComparison comparison(config);
        KVERIFY_RESULT(comparison.compare(m_dir.filePath("here.db3"), m_dir.filePath("there.db3")));
        // Nine entries give nine tables: __PRODUCT_IDX and __product_idx count as one, and gone is
        // listed although one file lacks it.
        QCOMPARE(comparison.tables().size(), 9);
        const KSchemeComparison::Table *gone = findTable(comparison, "gone");
        // The null test stands first, so a table that was not found fails the check instead of
        // crashing it. Absence from one side alone already counts as a difference.
        QVERIFY(gone && gone->missingThere && !gone->missingHere && gone->hasDifferences());
        const KSchemeComparison::Table *flags = findTable(comparison, "flags");
        QCOMPARE(flags->columnsOnlyHere, QStringList{"new_only"});
        QCOMPARE(flags->columnsOnlyThere, QStringList{"old_only"});
        QCOMPARE(flags->saleColumn, QStringLiteral("sale"));
        // Added and removed rows come whole: the key, then every column of their side.
        const KSchemeComparison::Table *products = findTable(comparison, "__product_idx");
        // P4 stands twice: first as the key, then as the value of the column product_code.
        QCOMPARE(products->added.first(), (QVariantList{"P4", "P4", "d", 4.0, 0}));
        QCOMPARE(products->displayName, QStringLiteral("Products"));

        // The same file on both sides: nothing differs.
        KVERIFY_RESULT(comparison.compare(m_dir.filePath("here.db3"), m_dir.filePath("here.db3")));
        // Running compare() again replaced the earlier tables. Those matched by row id must come
        // out equal too, and gone now exists on both sides.
        for (const KSchemeComparison::Table &table : comparison.tables())
            QVERIFY2(!table.hasDifferences(), qPrintable(table.name));
    }

    // A comparison that fails or is stopped leaves no tables at all, so a partial result cannot be
    // taken for a whole one.
    void failsAndCancelsNamingTheFile()
    {
        KSchemeComparison comparison(KOemConfig::fromEntries(fixtureConfig()));
        const KResult missing = comparison.compare(m_dir.filePath("here.db3"), m_dir.filePath("nothing.db3"));
        QVERIFY(missing.is(KResult::Kind::NotFound));
        QVERIFY(missing.message().contains("nothing.db3"));
        QVERIFY(comparison.tables().isEmpty());

        // The callback returns true on its first call (1 < 2) and false on its second (2 < 2).
        // That calls ends at exactly 2 shows that nothing further is reported once it has said no.
        int calls = 0;
        const KResult cancelled = comparison.compare(m_dir.filePath("here.db3"), m_dir.filePath("there.db3"),
                                                     [&](qint64, qint64) { return ++calls < 2; });
        QVERIFY(cancelled.is(KResult::Kind::Cancelled));
        QCOMPARE(calls, 2);
        QVERIFY(comparison.tables().isEmpty());
        // Both files are only read.
        QCOMPARE(TestSupport::readRows(m_dir.filePath("there.db3"), "select count(*) from __product_idx"),
                 QStringList{"4"});
    }

    // Against its own backup the scheme shows what changed since, and
    // against another scheme what that one holds otherwise.
    void backupAndOtherScheme()
    {
        // Acme starts from the older content and Beta from the newer. The configuration has to be
        // on disk before loadConfig reads it.
        QVERIFY(TestSupport::writeOemConfig(fixtureConfig()));
        QVERIFY(QFile::copy(m_dir.filePath("there.db3"), appPath("config/Acme.db3")));
        QVERIFY(QFile::copy(m_dir.filePath("here.db3"), appPath("config/Beta.db3")));
        KSchemeSession session(QCoreApplication::applicationDirPath());
        session.loadConfig();
        KVERIFY_RESULT(session.openScheme("Acme.db3"));
        // Taken before the two statements below, so the backup keeps the state they change and the
        // comparison shows just their effect.
        KVERIFY_RESULT(session.backUp("test"));
        // The two statements touch one row each: price A goes from 1.5 to 9, and in the older
        // content ('x', 1) is the only row of codes with b = 1.
        QVERIFY(session.scheme().exec("update prices set price = 9 where code = 'A'"));
        QVERIFY(session.scheme().exec("delete from codes where b = 1"));

        KSchemeComparison comparison(session.config());
        // The open scheme is the "here" side and the path names the other one, so values from the
        // backup appear as the old ones.
        KVERIFY_RESULT(session.compareScheme(session.backups().first().path, comparison));
        QStringList differing;
        for (const KSchemeComparison::Table &table : comparison.tables()) {
            if (table.hasDifferences())
                differing << table.name;
        }
        // In the order of the configuration. The table gone is in neither file, and a configured
        // table missing on both sides counts as a difference as well.
        QCOMPARE(differing, (QStringList{"codes", "prices", "gone"}));
        QCOMPARE(changedTexts(*findTable(comparison, "prices")), QStringList{"'A': price 1.5 -> 9"});
        // The row is still in the backup but no longer in the scheme, so it is reported as
        // removed.
        QCOMPARE(keyTexts(findTable(comparison, "codes")->removed, 2), QStringList{"'x', 1"});
        QVERIFY(findTable(comparison, "gone")->missingHere && findTable(comparison, "gone")->missingThere);

        KVERIFY_RESULT(session.compareScheme(session.schemePath("Beta.db3"), comparison));
        // Beta holds the newer content and now gives the old values, so the texts run opposite to
        // those in the data table above.
        QCOMPARE(changedTexts(*findTable(comparison, "__product_idx")),
                 (QStringList{"'P2': is_not_for_sale 1 -> 0", "'P5': name 'E' -> 'e'"}));
    }

    // Copying sale flags backs the scheme up first, writes the chosen rows'
    // flags only, and refuses rows changed since the comparison.
    void copiesChosenSaleFlags()
    {
        QVERIFY(TestSupport::writeOemConfig(fixtureConfig()));
        QVERIFY(QFile::copy(m_dir.filePath("here.db3"), appPath("config/Acme.db3")));
        QVERIFY(QFile::copy(m_dir.filePath("there.db3"), appPath("config/Beta.db3")));
        KSchemeSession session(QCoreApplication::applicationDirPath());
        session.loadConfig();
        KVERIFY_RESULT(session.openScheme("Acme.db3"));
        // Gives a second flag difference: P4 becomes 1 in Acme, and the row inserted into Beta
        // below has 0. Without it P4 would be on one side only and have no flag to copy.
        QVERIFY(session.scheme().exec("update __product_idx set is_not_for_sale = 1 where product_code = 'P4'"));
        QVERIFY(TestSupport::writeSqlite(session.schemePath("Beta.db3"),
                                         {"insert into __product_idx values ('P4', 'd', 4.0, 0)"}));
        const QString acme = session.schemePath("Acme.db3");
        // Read after the preparing edits and before the copy: both the backup and the state after
        // undo are held against it.
        const QStringList before = TestSupport::readRows(acme, "select * from __product_idx order by product_code");

        KSchemeComparison comparison(session.config());
        KVERIFY_RESULT(session.compareScheme(session.schemePath("Beta.db3"), comparison));
        // A copy of the table, because comparison is run again further down while this result is
        // still needed, and copySaleFlags checks the scheme against the values it holds.
        const KSchemeComparison::Table products = *findTable(comparison, "__product_idx");
        QCOMPARE(changedTexts(products), (QStringList{"'P2': is_not_for_sale 0 -> 1", "'P4': is_not_for_sale 0 -> 1",
                                                      "'P5': name 'e' -> 'E'"}));
        // The numbers are positions in the list of changed rows: 0 is P2 and 1 is P4. P5 at
        // position 2 differs in its name only and is left out.
        QCOMPARE(products.saleFlagRows(), (QList<int>{0, 1}));

        // Starts at a value no copy can yield, so the check below proves that the call set it.
        int copied = -1;
        // P5 has no flag difference: choosing it copies nothing for it.
        KVERIFY_RESULT(session.copySaleFlags(products, {1, 2}, &copied));
        // Positions 1 and 2 were chosen, P4 and P5, and the count takes in only the row that was
        // written.
        QCOMPARE(copied, 1);
        QCOMPARE(session.backups().size(), 1);
        QCOMPARE(session.backups().first().step, QStringLiteral("copy-flags"));
        // The backup equals the state before the copy, which proves that it was taken before the
        // flag was written.
        QCOMPARE(TestSupport::readRows(session.backups().first().path,
                                       "select * from __product_idx order by product_code"),
                 before);
        QStringList expected = before;
        // A row is read as its values joined by "|". The flag goes from the other side into the
        // open scheme, so Acme's 1 becomes Beta's 0, while P2, which also differs but was not
        // chosen, stays as it is.
        expected.replaceInStrings("P4|d|4|1", "P4|d|4|0");
        QCOMPARE(TestSupport::readRows(acme, "select * from __product_idx order by product_code"), expected);

        // One step of the edit history: undo sets the flag back, redo copies it again.
        const KEditHistory::Step copyStep = session.undoableStep();
        // The label counts the rows written, not those chosen, and uses the display name from the
        // configuration instead of the table name.
        QCOMPARE(copyStep.label, QStringLiteral("Copy the sale flags of 1 rows into Products"));
        KVERIFY_RESULT(session.undo(copyStep));
        QCOMPARE(TestSupport::readRows(acme, "select * from __product_idx order by product_code"), before);
        KVERIFY_RESULT(session.redo(session.redoableStep()));
        QCOMPARE(TestSupport::readRows(acme, "select * from __product_idx order by product_code"), expected);

        // P2 changed after the comparison: nothing is written, P4 included.
        QVERIFY(session.scheme().exec("update __product_idx set is_not_for_sale = 5 where product_code = 'P2'"));
        // Puts P4 back to 1, the value the comparison saw, so that P4 by itself could be copied
        // and P2 alone is the cause of the refusal.
        QVERIFY(session.scheme().exec("update __product_idx set is_not_for_sale = 1 where product_code = 'P4'"));
        const QStringList changedSince = TestSupport::readRows(acme, "select * from __product_idx order by product_code");
        // P4 is chosen ahead of P2 on purpose: writing row by row until the conflict shows up
        // would leave P4 changed.
        const KResult refused = session.copySaleFlags(products, {1, 0}, &copied);
        QVERIFY(refused.is(KResult::Kind::Conflict));
        QVERIFY2(refused.message().contains("'P2'"), qPrintable(refused.message()));
        // The count is set on refusal too and does not keep the 1 of the earlier copy.
        QCOMPARE(copied, 0);
        QCOMPARE(TestSupport::readRows(acme, "select * from __product_idx order by product_code"), changedSince);

        // A key of two columns, and a text key holding a quote.
        QVERIFY(session.scheme().exec("alter table codes add column is_not_for_sale integer"));
        // Acme gets 1 in each row and Beta gets 0, so each row present on both sides has a flag
        // difference.
        QVERIFY(session.scheme().exec("update codes set is_not_for_sale = 1"));
        // The doubled quote is SQL's way to write one quote, so the stored key is it's. Writing
        // its flag fails if the key is put into a statement unescaped.
        QVERIFY(session.scheme().exec("insert into codes values ('it''s', 3, 'r', 1)"));
        QVERIFY(TestSupport::writeSqlite(session.schemePath("Beta.db3"),
                                         {"alter table codes add column is_not_for_sale integer",
                                          "update codes set is_not_for_sale = 0",
                                          "insert into codes values ('it''s', 3, 'r', 0)"}));
        KVERIFY_RESULT(session.compareScheme(session.schemePath("Beta.db3"), comparison));
        const KSchemeComparison::Table codes = *findTable(comparison, "codes");
        // The row ('y', 1) exists only in Acme, so it is an added row and has no position here.
        // The third row differs in v as well as in the flag, which tests that a copy leaves v
        // alone.
        QCOMPARE(changedTexts(codes), (QStringList{"'it's', 3: is_not_for_sale 0 -> 1", "'x', 1: is_not_for_sale 0 -> 1",
                                                   "'x', 2: v 'q' -> 'Q', is_not_for_sale 0 -> 1"}));
        // Skips position 1, so ('x', 1) keeps its 1 between two rows that change. A statement that
        // matched by the first key column only would change it too.
        KVERIFY_RESULT(session.copySaleFlags(codes, {0, 2}, &copied));
        QCOMPARE(TestSupport::readRows(acme, "select a, b, is_not_for_sale from codes order by a, b"),
                 (QStringList{"it's|3|0", "x|1|1", "x|2|0", "y|1|1"}));
        // A single undo restores both rows, since the copy is one step however many rows it wrote.
        KVERIFY_RESULT(session.undo(session.undoableStep()));
        QCOMPARE(TestSupport::readRows(acme, "select a, b, is_not_for_sale from codes order by a, b"),
                 (QStringList{"it's|3|1", "x|1|1", "x|2|1", "y|1|1"}));
    }

    // The dialog lists the open scheme's backups, the other schemes and the
    // master, shows the counts per table, and copies the sale flags of the
    // chosen rows after asking.
    void dialogComparesAndCopiesChosenFlags()
    {
        QVERIFY(TestSupport::writeOemConfig(fixtureConfig()));
        QVERIFY(QFile::copy(m_dir.filePath("here.db3"), appPath("config/Acme.db3")));
        QVERIFY(QFile::copy(m_dir.filePath("there.db3"), appPath("config/Beta.db3")));
        KSchemeSession session(QCoreApplication::applicationDirPath());
        session.loadConfig();
        // Beta is backed up as well, so that a backup of another scheme exists. The dialog for
        // Acme must leave it out, which the count of two below checks.
        KVERIFY_RESULT(session.openScheme("Beta.db3"));
        KVERIFY_RESULT(session.backUp("set-all"));
        KVERIFY_RESULT(session.openScheme("Acme.db3"));
        KVERIFY_RESULT(session.backUp("import"));

        // With the hook on, message boxes are recorded and take their answers from a queue, so no
        // box waits for a user. It is set before the dialog is made.
        KModal::TestHook::enable();
        KModal::TestHook::clear();
        KSchemeCompareDialog dialog(session);
        const QStringList others = dialog.otherSides();
        QCOMPARE(others.size(), 2);
        QVERIFY2(others.at(0).startsWith("Backup: Acme - "), qPrintable(others.at(0)));
        QCOMPARE(others.at(1), QStringLiteral("Scheme: Beta.db3"));
        // The combo box follows the order of otherSides(), so index 1 is Beta.
        dialog.findChild<QComboBox *>("comboBox_other")->setCurrentIndex(1);
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_compare"));

        auto *tables = dialog.findChild<QTreeWidget *>("treeWidget_tables");
        QCOMPARE(tables->topLevelItemCount(), 9);
        QTreeWidgetItem *products = tables->topLevelItem(0);
        // After the name come the rows added, removed and changed, then the flag differences: P4,
        // P3, P2 with P5, and P2 give 1, 1, 2, 1.
        QCOMPARE((QStringList{products->text(0), products->text(1), products->text(2), products->text(3),
                              products->text(4)}),
                 (QStringList{"Products", "1", "1", "2", "1"}));
        // Index 6 is gone, the one table that Beta lacks.
        QCOMPARE(tables->topLevelItem(6)->text(5), QStringLiteral("Not on the other side"));

        auto *rows = dialog.findChild<QTreeWidget *>("treeWidget_rows");
        // The four rows are P4 added, P3 removed, then P2 and P5 changed. With the changed rows
        // last, item 2 is P2 and item 3 is P5.
        QCOMPARE(rows->topLevelItemCount(), 4);
        QCOMPARE(rows->topLevelItem(2)->text(2), QStringLiteral("is_not_for_sale: 0 -> 1"));
        auto *copy = dialog.findChild<QPushButton *>("pushButton_copyFlags");
        // A row without a flag difference cannot be copied from.
        rows->topLevelItem(3)->setSelected(true);
        QVERIFY(!copy->isEnabled());
        rows->topLevelItem(2)->setSelected(true);
        QVERIFY(copy->isEnabled());

        // The answer has to be queued before the click, because the question is asked and answered
        // while the click is being handled.
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_copyFlags"));
        // The first box is the question and the second reports the outcome.
        QCOMPARE(KModal::TestHook::shown().size(), 2);
        QVERIFY2(KModal::TestHook::shown().at(0).text.contains("1 row"), qPrintable(KModal::TestHook::shown().at(0).text));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("The sale flags of 1 row(s) were copied."));
        QVERIFY(dialog.changedScheme());
        // Only P2's flag moved, from 1 to 0. P4 and P5 keep theirs, and P5 keeps the name E
        // although its row differs.
        QCOMPARE(TestSupport::readRows(session.schemePath("Acme.db3"),
                                       "select product_code, name, is_not_for_sale from __product_idx order by 1"),
                 (QStringList{"P1|a|0", "P2|b|0", "P4|d|0", "P5|E|1"}));
        QCOMPARE(session.backups().first().step, QStringLiteral("copy-flags"));
        // Compared again: only the name is left.
        QCOMPARE(tables->currentItem()->text(3), QStringLiteral("1"));
        QCOMPARE(tables->currentItem()->text(4), QStringLiteral("0"));
        KModal::TestHook::disable();
    }

    // The main window opens the comparison of the scheme it has open.
    void windowOpensTheComparison()
    {
        QVERIFY(TestSupport::writeOemConfig(fixtureConfig()));
        QVERIFY(QFile::copy(m_dir.filePath("here.db3"), appPath("config/Acme.db3")));
        KModal::TestHook::enable();
        KOEMConfigDialog window;
        QString shownTitle;
        // compareScheme() does not return while its modal dialog is open, so the timer is set
        // beforehand and fires inside the dialog's own event loop. It closes the dialog, without
        // which the test would hang. If another widget or none is active, the title stays empty
        // and the check below fails.
        QTimer::singleShot(0, [&] {
            if (auto *dialog = qobject_cast<KSchemeCompareDialog *>(QApplication::activeModalWidget())) {
                shownTitle = dialog->windowTitle();
                dialog->reject();
            }
        });
        window.compareScheme();
        QCOMPARE(shownTitle, QStringLiteral("Compare Acme.db3"));
        KModal::TestHook::disable();
    }

    // The master: an SQLite product database, then a real Access file.
    void againstTheMaster()
    {
        // Despite its name the file is an SQLite database, so this part needs no Access driver.
        // The column master_only is not among the configured col_names and therefore does not
        // reach the scheme made from it.
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {
            "create table __product_idx (product_code text, name text, price double, is_not_for_sale integer, "
            "master_only text)",
            "insert into __product_idx values ('P1', 'a', 1.0, 0, 'm'), ('P2', 'b', 2.0, 0, 'm')",
        }));
        QVERIFY(TestSupport::writeOemConfig({fixtureConfig().first()}));
        KSchemeSession session(QCoreApplication::applicationDirPath());
        session.loadConfig();
        KVERIFY_RESULT(session.openMaster(QString()));
        QCOMPARE(session.createScheme("Acme").status, KSchemeStore::Creation::Created);
        KVERIFY_RESULT(session.openScheme("Acme.db3"));
        // Scheme and master are changed after the scheme was created from the master, so these two
        // edits are the only differences in rows: P1's flag here and P3 there.
        QVERIFY(session.scheme().exec("update __product_idx set is_not_for_sale = 1 where product_code = 'P1'"));
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {"insert into __product_idx values ('P3', 'c', 3, 0, '')"}));

        KSchemeComparison comparison(session.config());
        // Without a path the scheme is compared with the opened master, which takes the "there"
        // side: P3, held by the master only, counts as removed.
        KVERIFY_RESULT(session.compareScheme(QString(), comparison));
        const KSchemeComparison::Table *products = findTable(comparison, "__product_idx");
        QCOMPARE(changedTexts(*products), QStringList{"'P1': is_not_for_sale 0 -> 1"});
        QCOMPARE(keyTexts(products->removed, 1), QStringList{"'P3'"});
        QCOMPARE(products->columnsOnlyThere, QStringList{"master_only"});
    }

    // The same path with a real Access file, whose column names and types come from Access instead
    // of from statements in this test.
    void againstAnAccessMaster()
    {
        const QString folder = TestSupport::accessSamplesFolder();
        // The sample is not part of the fixture, so its absence skips the test instead of failing
        // it.
        if (folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath("nwind.mdb")))
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        QVERIFY(QFile::copy(QDir(folder).filePath("nwind.mdb"), appPath("product.mdb")));
        // Column 0 of Products, the product id, is made the key.
        QVERIFY(TestSupport::writeOemConfig({importKeyed("Products", 0)}));
        KSchemeSession session(QCoreApplication::applicationDirPath());
        session.loadConfig();
        KVERIFY_RESULT(session.openMaster(QString()));
        QCOMPARE(session.createScheme("Acme").status, KSchemeStore::Creation::Created);
        KVERIFY_RESULT(session.openScheme("Acme.db3"));
        // SQLite ignores case in names, so the lower-case statement reaches the column that the
        // result below spells ProductName.
        QVERIFY(session.scheme().exec("update products set productname = 'Tea' where productid = 1"));
        QVERIFY(session.scheme().exec("delete from products where productid = 77"));

        KSchemeComparison comparison(session.config());
        KVERIFY_RESULT(session.compareScheme(QString(), comparison));
        const KSchemeComparison::Table *products = findTable(comparison, "products");
        QVERIFY(products);
        QCOMPARE(products->keyColumns.size(), 1);
        QCOMPARE(products->keyColumns.first().toLower(), QStringLiteral("productid"));
        // One changed cell and one missing row are all that may differ. Any value altered on the
        // way from Access to SQLite would show up here as a further change.
        QCOMPARE(changedTexts(*products), QStringList{"1: ProductName 'Chai' -> 'Tea'"});
        QCOMPARE(keyTexts(products->removed, 1), QStringList{"77"});
        QVERIFY(products->added.isEmpty());
    }
};

// The dialogs are widgets and need the application object this macro creates. The moc file is
// included because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestSchemeCompare)
#include "tst_schemecompare.moc"
