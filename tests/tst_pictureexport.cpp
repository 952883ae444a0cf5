/*
 * Checks the picture export in three stages: collecting picture names from a scheme and the master
 * database, copying the files with questions about existing ones, and the whole run behind the
 * dialog's button. The scheme says what is for sale and the master supplies the picture names, so
 * both are written before collecting. The copying tests skip the databases, pass names directly to
 * KPictureExport and answer its questions through callbacks, then compare its lists, its summary
 * and the files on disk. In the dialog tests the answers are queued in KModal's test hook before
 * the click.
 */
#include "KDatabase.h"
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KPictureExport.h"
#include "TestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDriver>
#include <QtTest>

#ifndef Q_OS_WIN
#include <sqlite3.h>
#endif

namespace {

// Relative names are resolved against the folder of the test program, so the tests do not depend
// on the current working directory.
QString appPath(const QString &relative)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(relative);
}

// An unreadable file gives a marker text instead of an empty array; otherwise a missing file would
// look the same as an empty one in a comparison.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Master and scheme for the export: two products and series 1 (of product
// type 0) for sale, with picture names that repeat in other letter case.
void writeDatabases()
{
    // Although named product.mdb, the file is written as SQLite. P3 has no picture, the code
    // O'Neil contains a quote that a lookup must escape, and the doubled backslash in the C++ text
    // puts a single one into the database.
    QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), {
        "create table __product_series (id_series integer, product_type integer, table_name text)",
        "insert into __product_series values (1, 0, 'series_one')",
        "insert into __product_series values (2, 1, 'series_two')",
        "insert into __product_series values (3, 0, 'series_three')",
        "create table __product_idx (product_code text, bmp text)",
        "insert into __product_idx values ('P1', 'p1.bmp')",
        "insert into __product_idx values ('O''Neil', 'quote.bmp')",
        "insert into __product_idx values ('P3', '')",
        "insert into __product_idx values ('P4', 'p4.bmp')",
        "create table series_one (id integer, bmp text, com_bmp text)",
        "insert into series_one values (1, 'S1.BMP', 'p1.BMP')",
        "insert into series_one values (2, 's1.bmp', '')",
        "insert into series_one values (3, 'sub\\s2.bmp', 'none.bmp')",
        "create table series_two (id integer, bmp text, com_bmp text)",
        "insert into series_two values (1, 'type1.bmp', '')",
        "create table series_three (id integer, bmp text, com_bmp text)",
        "insert into series_three values (1, 'not-for-sale.bmp', '')",
    }));
    // The scheme holds flags but no picture names. Series 2 is for sale but of product type 1,
    // while series 3 and product P4 are flagged as not for sale, so each of them tests a separate
    // reason for being left out.
    QVERIFY(TestSupport::writeSqlite(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"), {
        "create table __product_series (id_series integer, product_type integer, is_not_for_sale integer)",
        "insert into __product_series values (1, 0, 0)",
        "insert into __product_series values (2, 1, 0)",
        "insert into __product_series values (3, 0, 1)",
        "create table __product_idx (product_code text, is_not_for_sale integer)",
        "insert into __product_idx values ('P1', 0)",
        "insert into __product_idx values ('O''Neil', 0)",
        "insert into __product_idx values ('P3', 0)",
        "insert into __product_idx values ('P4', 1)",
    }));
}

// Each picture contains its own name, so a copied file shows which source it came from. Names may
// contain a subfolder, such as sub/deep.bmp.
void writePictures(const QStringList &names)
{
    for (const QString &name : names)
        QVERIFY(TestSupport::writeFile(appPath("bmp/" + name), "picture " + name.toUtf8()));
}

// Removing the folder recursively also removes the folder itself, so it is created again. Calling
// this for a parent folder deletes what was prepared beneath it, so parents have to come first.
QString freshFolder(const QString &name)
{
    QDir folder(appPath("work/" + name));
    folder.removeRecursively();
    folder.mkpath(".");
    return folder.absolutePath();
}

}

class TestPictureExport : public QObject
{
    Q_OBJECT

private slots:
    // The hook's list is cleared as well, so that the counts of shown boxes in a test start from
    // zero.
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
        KModal::TestHook::clear();
    }
    void cleanup() { KModal::TestHook::disable(); }

    void collectsPicturesOfWhatIsForSale()
    {
        writeDatabases();
        KDatabase master;
        KDatabase scheme;
        master.openMdbDatabase(appPath("product.mdb"), QString());
        scheme.openSqliteDatabase(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3"), QString());
        // The products give p1.bmp and quote.bmp, and P3's empty name is dropped. From series_one,
        // S1.BMP is new, p1.BMP and s1.bmp repeat earlier names in other case, and sub\s2.bmp and
        // none.bmp follow. The first spelling met is kept, and products come before series.
        QCOMPARE(KPictureExport::collectPictures(scheme, master),
                 (QStringList{"p1.bmp", "quote.bmp", "S1.BMP", "sub\\s2.bmp", "none.bmp"}));

        // The same open databases are used again with every flag set, so the empty result comes
        // from the flags and not from a failed opening.
        scheme.exec("update __product_idx set is_not_for_sale = 1");
        scheme.exec("update __product_series set is_not_for_sale = 1");
        QVERIFY(KPictureExport::collectPictures(scheme, master).isEmpty());
    }

    // Three existing files: "Replace" for the first asks again for the
    // second, "Replace All" there replaces the third without asking.
    void replaceAllAfterReplace()
    {
        writePictures({"a.bmp", "b.bmp", "c.bmp", "d.bmp"});
        const QString destination = freshFolder("out");
        // d.bmp is left out here so that one name in the list has nothing to replace.
        for (const QString &name : QStringList{"a.bmp", "b.bmp", "c.bmp"})
            QVERIFY(TestSupport::writeFile(destination + "/" + name, "old"));

        QStringList asked;
        QList<KPictureExport::Answer> answers = {KPictureExport::Replace, KPictureExport::ReplaceAll};
        KPictureExport exporter(appPath("bmp"), destination);
        // For a.bmp the answer Replace counts once, so b.bmp is asked about too. Replace All then
        // covers c.bmp silently, and d.bmp in between raises no question as it is new. Just two
        // answers are queued, matching the two questions expected.
        exporter.copy({"a.bmp", "b.bmp", "d.bmp", "c.bmp"}, [&](const QString &name) {
            asked << name;
            return answers.takeFirst();
        });
        QCOMPARE(asked, (QStringList{"a.bmp", "b.bmp"}));
        QCOMPARE(exporter.copied(), (QStringList{"a.bmp", "b.bmp", "d.bmp", "c.bmp"}));
        for (const QString &name : QStringList{"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
            QCOMPARE(contentOf(destination + "/" + name), "picture " + name.toUtf8());
        QVERIFY(exporter.wentFine());
        QCOMPARE(exporter.summary(), QStringLiteral("Copy complete.\n4 pictures copied."));

        // A kept file is neither a failure nor a copy: it has its own line in the summary, which
        // still begins with "Copy complete.".
        KPictureExport keep(appPath("bmp"), destination);
        QVERIFY(TestSupport::writeFile(destination + "/a.bmp", "mine"));
        keep.copy({"a.bmp"}, [](const QString &) { return KPictureExport::DontCopy; });
        QCOMPARE(contentOf(destination + "/a.bmp"), QByteArray("mine"));
        QCOMPARE(keep.summary(), QStringLiteral("Copy complete.\n0 pictures copied.\n1 existing files kept."));
    }

    // Missing pictures and names that leave the picture or chosen folder are
    // listed, never asked about, and nothing is written outside the folder.
    void missingAndEscapingNamesListed()
    {
        writePictures({"ok.bmp", "sub/deep.bmp"});
        QVERIFY(TestSupport::writeFile(appPath("secret.bmp"), "outside"));
        // The parent is emptied first so that it holds no files of its own; a name starting with
        // "../" would land there, and the check on its entries below would notice.
        freshFolder("escape");
        const QString destination = freshFolder("escape/inner");
        // This file exists in the chosen folder but not among the pictures. It shows that the
        // source is looked for before the question about replacing is asked.
        QVERIFY(TestSupport::writeFile(destination + "/gone.bmp", "keep me"));
        // The fourth name climbs from bmp/sub to bmp and then to the application folder, where
        // secret.bmp really exists. It would therefore be copied if the path were not checked
        // after resolving its backslashes and dots.
        const QStringList names = {"ok.bmp", "gone.bmp", "../secret.bmp", "sub\\..\\..\\secret.bmp",
                                   appPath("secret.bmp"), "C:\\secret.bmp", "sub\\deep.bmp"};
        KPictureExport exporter(appPath("bmp"), destination);
        int asked = 0;
        exporter.copy(names, [&](const QString &) {
            ++asked;
            return KPictureExport::Replace;
        });
        QCOMPARE(asked, 0);
        QCOMPARE(exporter.copied(), (QStringList{"ok.bmp", "sub\\deep.bmp"}));
        // Indexes 1 to 5 are the rejected names, in the order given and with their spelling
        // unchanged; the first and the last name are the two copied.
        QCOMPARE(exporter.missing(), names.mid(1, 5));
        QCOMPARE(contentOf(destination + "/gone.bmp"), QByteArray("keep me"));
        // The backslash in the name is treated as a folder separator on disk, while copied() above
        // still returns the name as it was passed in.
        QCOMPARE(contentOf(destination + "/sub/deep.bmp"), QByteArray("picture sub/deep.bmp"));
        QCOMPARE(QDir(appPath("work/escape")).entryList(QDir::Files), QStringList());
        QVERIFY(!exporter.wentFine());
        QVERIFY(exporter.summary().startsWith("2 of 7 pictures copied.\nMissing from the picture folder (5):\n  gone.bmp\n"));
    }

    // A link of that name in the chosen folder is replaced itself; the file
    // it points to, outside the folder, stays as it was.
    void replacingLinkKeepsItsTarget()
    {
        writePictures({"a.bmp"});
        QVERIFY(TestSupport::writeFile(appPath("outside.bmp"), "outside"));
        const QString destination = freshFolder("linked");
        QVERIFY(QFile::link(appPath("outside.bmp"), destination + "/a.bmp"));
        KPictureExport exporter(appPath("bmp"), destination);
        // Writing through the link would leave a link in place and change outside.bmp. The checks
        // below therefore look at the link, the new content and the former target separately.
        exporter.copy({"a.bmp"}, [](const QString &) { return KPictureExport::Replace; });
        QCOMPARE(exporter.copied(), QStringList{"a.bmp"});
        QVERIFY(!QFileInfo(destination + "/a.bmp").isSymLink());
        QCOMPARE(contentOf(destination + "/a.bmp"), QByteArray("picture a.bmp"));
        QCOMPARE(contentOf(appPath("outside.bmp")), QByteArray("outside"));
    }

    void failedCopyAndCancelReported()
    {
        writePictures({"a.bmp", "b.bmp"});
        const QString destination = freshFolder("out");
        // Makes a.bmp a folder with something in it, which a file cannot replace. The failure is
        // recorded for that name and the loop still goes on to b.bmp.
        QDir(destination).mkpath("a.bmp/taken");
        KPictureExport exporter(appPath("bmp"), destination);
        exporter.copy({"a.bmp", "b.bmp"}, [](const QString &) { return KPictureExport::Replace; });
        QCOMPARE(exporter.copied(), QStringList{"b.bmp"});
        QCOMPARE(exporter.failed().size(), 1);
        QVERIFY(exporter.summary().contains("\nNot copied (1):\n  a.bmp: "));

        KPictureExport cancelled(appPath("bmp"), freshFolder("cancelled"));
        // The progress callback returns whether to continue. It stops once one picture is done, so
        // the first copy stays and the second is not made. The question callback can be empty
        // because the new folder has nothing to replace.
        cancelled.copy({"b.bmp", "a.bmp"}, {}, [](qint64 done, qint64) { return done < 1; });
        QVERIFY(cancelled.wasCanceled());
        QCOMPARE(cancelled.summary(), QStringLiteral("Export cancelled: 1 of 2 pictures copied; the copies made are kept."));
    }

    // Without an open scheme the export says so and asks for no folder; no
    // message of a database driver reaches the user.
    void dialogExportWithoutScheme()
    {
        // The master database stays and only the scheme is removed, because without a master the
        // click shows no box at all and the message tested here would not appear.
        writeDatabases();
        QVERIFY(QFile::remove(QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3")));
        QVERIFY(TestSupport::writeOemConfig(QJsonArray{QJsonObject{{"catalog", "Products"}, {"table_name", "__product_idx"}}}));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Export_Pic"));
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Information);
        QCOMPARE(KModal::TestHook::last().text,
                 QStringLiteral("No scheme is open: the pictures exported are those of a scheme's products and series "
                                "for sale."));
    }

    void dialogExport()
    {
        writeDatabases();
        // The empty table list makes the constructor raise a warning, which is cleared before the
        // clicks. The export reads the databases and works without any configured table.
        QVERIFY(TestSupport::writeOemConfig(QJsonArray{}));
        writePictures({"p1.bmp", "quote.bmp", "s1.bmp", "sub/s2.bmp"});
        const QString destination = freshFolder("dialog");
        QVERIFY(TestSupport::writeFile(destination + "/quote.bmp", "old"));
        KOEMConfigDialog dialog;
        KModal::TestHook::clear();

        // An empty answer stands for a folder choice that was cancelled. The export must end there
        // without a further box, leaving the destination as it was.
        KModal::TestHook::pushAnswer(QString());
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Export_Pic"));
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Please select folder path to save"));
        QCOMPARE(QDir(destination).entryList(QDir::Files), QStringList{"quote.bmp"});

        KModal::TestHook::clear();
        // Queued answers are used in the order in which they were pushed: the folder first, then
        // the reply to the question about quote.bmp. Both must be queued before the click, which
        // runs the whole export.
        KModal::TestHook::pushAnswer(destination);
        KModal::TestHook::pushAnswer(1);
        QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Export_Pic"));
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        // One box for the folder, one for the single existing file and one for the closing
        // summary.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(1).kind, KModal::Kind::Choice);
        QCOMPARE(shown.at(1).title, QStringLiteral("Question"));
        QCOMPARE(shown.at(1).text, QStringLiteral("There is already a file with the same name[quote.bmp]?"));
        QCOMPARE(shown.at(1).buttons, (QStringList{"Replace All", "Replace", "Don't copy"}));
        QCOMPARE(shown.at(2).kind, KModal::Kind::Warning);
        // Five names were collected: p1.bmp, quote.bmp, S1.BMP and sub\s2.bmp have a file,
        // none.bmp has not. One missing picture is enough to make the summary a warning.
        QCOMPARE(shown.at(2).text, QStringLiteral("4 of 5 pictures copied.\nMissing from the picture folder (1):\n  none.bmp"));
        QCOMPARE(contentOf(destination + "/quote.bmp"), QByteArray("picture quote.bmp"));
        // The source is on disk as s1.bmp and was found despite the other case; the copy takes the
        // spelling from the database.
        QCOMPARE(contentOf(destination + "/S1.BMP"), QByteArray("picture s1.bmp"));
    }

    // The existing picture is replaced in one step: when that step fails,
    // the old file is still there, whole, and no temporary file is left.
    void replacementThatFailsKeepsTheOldFile()
    {
        writePictures({"a.bmp", "b.bmp"});
        const QString destination = freshFolder("replace");
        QVERIFY(TestSupport::writeFile(destination + "/a.bmp", "old a"));
        QVERIFY(TestSupport::writeFile(destination + "/b.bmp", "old b"));
        KPictureExport exporter(appPath("bmp"), destination);
        // Swaps the final step of a replacement for one that fails for a.bmp and uses the real
        // function for b.bmp. Both files go through the same export, which shows that one failure
        // does not affect the next file.
        exporter.setReplaceFile([](const QString &from, const QString &to) {
            if (to.endsWith("b.bmp"))
                return KPictureExport::replaceFile(from, to);
            return KResult::failure("no space left on the disk");
        });
        exporter.copy({"a.bmp", "b.bmp"}, [](const QString &) { return KPictureExport::ReplaceAll; });
        QCOMPARE(exporter.failed(), QStringList{"a.bmp: no space left on the disk"});
        QCOMPARE(contentOf(destination + "/a.bmp"), QByteArray("old a"));
        QCOMPARE(contentOf(destination + "/b.bmp"), QByteArray("picture b.bmp"));
        // Hidden files are included in the listing, since a leftover temporary file with a leading
        // dot would otherwise go unnoticed.
        QCOMPARE(QDir(destination).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.bmp", "b.bmp"}));
    }

    // Thousands of products for sale are looked up in chunks that a master
    // refusing long statements still accepts; a lookup the master refuses
    // is named and the export does not say "Copy complete.".
    void productCodesLookedUpInChunks()
    {
        constexpr int products = 2000;
        // Series 1 is registered with the table gone_table, which is not created. This has no
        // effect until the scheme puts that series on sale further down.
        QStringList masterRows{"create table __product_series (id_series integer, product_type integer, table_name text)",
                               "insert into __product_series values (1, 0, 'gone_table')",
                               "create table __product_idx (product_code text, bmp text)"};
        QStringList schemeRows{"create table __product_series (id_series integer, product_type integer, is_not_for_sale integer)",
                               "create table __product_idx (product_code text, is_not_for_sale integer)"};
        QStringList expected;
        for (int i = 0; i < products; ++i) {
            // The number is padded to five digits, so 7 becomes P00007. The codes then sort as
            // text in the same order as they were inserted, which the comparison with the expected
            // list relies on.
            const QString code = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
            masterRows << QStringLiteral("insert into __product_idx values ('%1', '%1.bmp')").arg(code);
            schemeRows << QStringLiteral("insert into __product_idx values ('%1', 0)").arg(code);
            expected << code + ".bmp";
        }
        QVERIFY(TestSupport::writeSqlite(appPath("product.mdb"), masterRows));
        const QString schemeFile = QDir(KOEMConfigDialog::configFolder()).filePath("brand.db3");
        QVERIFY(TestSupport::writeSqlite(schemeFile, schemeRows));
        KDatabase master;
        KDatabase scheme;
        QVERIFY(master.openMdbDatabase(appPath("product.mdb"), QString()));
        QVERIFY(scheme.openSqliteDatabase(schemeFile, QString()));
#ifndef Q_OS_WIN
        // Like an Access master, refuse a statement longer than a few thousand characters.
        const QVariant handle = master.getSqlDatabase().driver()->handle();
        // The type name is checked before the cast because the driver returns its handle in a
        // QVariant. The variant holds the pointer itself, so its data is a pointer to a sqlite3
        // pointer.
        QCOMPARE(handle.typeName(), "sqlite3*");
        sqlite3 *db = *static_cast<sqlite3 *const *>(handle.constData());
        // The limit belongs to this connection and is not stored in the file, so the scheme's
        // connection is unaffected.
        sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, 8000);
        // Proves that the limit works, without which the chunk test would say nothing: 2000 names
        // of 10 characters with 3 between them make 25997, well above 8000.
        QVERIFY(!master.query("select * from __product_idx where product_code in ('" + expected.join("','") + "')")
                     .isActive());
#endif
        QStringList failures;
        // The third argument receives a text for each refused lookup. The result has to match in
        // order too, so the chunks must be joined in sequence without a loss or repetition at
        // their borders.
        QCOMPARE(KPictureExport::collectPictures(scheme, master, &failures), expected);
        QCOMPARE(failures, QStringList());

        // Series 1 for sale names a table the master lacks.
        QVERIFY(scheme.exec("insert into __product_series values (1, 0, 0)"));
        // The refused series lookup adds one entry to the failures, but the 2000 product pictures
        // are still returned.
        QCOMPARE(KPictureExport::collectPictures(scheme, master, &failures), expected);
        QCOMPARE(failures.size(), 1);
        // The text names the table and includes the database's own message, so a user can tell
        // which pictures are absent from the export.
        QVERIFY2(failures.first().startsWith("the pictures of the series table gone_table in the master database: ")
                     && failures.first().contains("no such table"),
                 qPrintable(failures.first()));

        KPictureExport exporter(appPath("bmp"), freshFolder("chunks"));
        // The exporter does not run the queries itself, so the failures from collecting are handed
        // over before the summary is read.
        exporter.setFailedQueries(failures);
        // Even with nothing to copy, a refused lookup keeps the export from counting as fine,
        // because an empty list may then be the result of the failure.
        exporter.copy({}, {});
        QVERIFY(!exporter.wentFine());
        QCOMPARE(exporter.summary(), "0 of 0 pictures copied.\nNot looked up, as the database refused (1):\n  "
                                         + failures.first());
    }
};

QTEST_MAIN(TestPictureExport)
#include "tst_pictureexport.moc"
