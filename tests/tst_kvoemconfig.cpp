#include "KSchemeBackup.h"
#include "TestSupport.h"
#include "XlsxFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int status = -1;
    QString out;
    QString err;
};

Run run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60000))
        return result;
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

QString describe(const Run &run)
{
    return QString("exit %1\nstdout:\n%2\nstderr:\n%3").arg(run.status).arg(run.out, run.err);
}

// A program folder: a master with three products, a configuration whose
// product table imports its names from a list, and the schemes named, each
// holding products P1 and P2 only.
class ProgramFolder
{
public:
    bool write(const QStringList &schemes)
    {
        const QJsonArray entries{
            QJsonObject{{"catalog", "Products"}, {"table_name", "__product_idx"},
                        {"col_names", QJsonArray{"product_code", "name"}}, {"is_allow_import", true},
                        {"import_column_idx", QJsonObject{{"id_column_idx", 0}, {"import_column_idx", 1}}}},
            QJsonObject{{"catalog", "Series"}, {"table_name", "__product_series"},
                        {"col_names", QJsonArray{"id_series", "series_name"}}},
        };
        bool ok = m_dir.isValid()
                  && TestSupport::writeSqlite(path("product.mdb"), {
                         "create table __product_series (id_series integer, series_name text)",
                         "insert into __product_series values (1, 'A')",
                         "create table __product_idx (product_code text, name text)",
                         "insert into __product_idx values ('P1', 'one')",
                         "insert into __product_idx values ('P2', 'two')",
                         "insert into __product_idx values ('P3', 'three')",
                     })
                  && TestSupport::writeFile(path("config/oem.json"),
                                            QJsonDocument(QJsonObject{{"array_config", entries}}).toJson());
        for (const QString &scheme : schemes) {
            ok = ok && TestSupport::writeSqlite(path("config/" + scheme), {
                          "create table __product_series (id_series integer, series_name text)",
                          "insert into __product_series values (1, 'A')",
                          "create table __product_idx (product_code text, name text)",
                          "insert into __product_idx values ('P1', 'one')",
                          "insert into __product_idx values ('P2', 'two')",
                      });
        }
        return ok;
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QStringList rows(const QString &scheme, const QString &sql) const
    {
        return TestSupport::readRows(path("config/" + scheme), sql);
    }
    Run kvoemconfig(const QStringList &arguments) const
    {
        return run(KVOEMCONFIG_PROGRAM, QStringList{"--folder", folder()} + arguments);
    }

private:
    QTemporaryDir m_dir;
};

}

class TestKvOemConfig : public QObject
{
    Q_OBJECT

private slots:
    void wrongUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList{"update-some"};
        QTest::newRow("unknown option") << QStringList{"update-all", "--force"};
        QTest::newRow("operand too many") << QStringList{"update-all", "Acme"};
        QTest::newRow("dry run of update-all") << QStringList{"update-all", "--dry-run"};
        QTest::newRow("import without file") << QStringList{"import", "Acme", "Products"};
        QTest::newRow("dry run of export") << QStringList{"export", "--dry-run", "Acme", "Products", "out.csv"};
        QTest::newRow("folder without folder") << QStringList{"update-all", "--folder"};
        QTest::newRow("folder not there") << QStringList{"--folder", "/nonexistent/kvoemconfig", "update-all"};
    }
    void wrongUsage()
    {
        QFETCH(QStringList, arguments);
        const Run wrong = run(KVOEMCONFIG_PROGRAM, arguments);
        QVERIFY2(wrong.status == 2, qPrintable(describe(wrong)));
        QVERIFY2(wrong.err.startsWith("kvoemconfig: ") && wrong.err.contains("usage: kvoemconfig"),
                 qPrintable(describe(wrong)));
        QCOMPARE(wrong.out, QString());
    }

    void helpIsNoFailure()
    {
        const Run help = run(KVOEMCONFIG_PROGRAM, {"--help"});
        QVERIFY2(help.status == 0 && help.out.startsWith("usage: kvoemconfig"), qPrintable(describe(help)));
    }

    void updateAllNamesEachSchemeAndSkipsAHeldOne()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3", "Bright.db3"}));
        {
            TestSupport::SchemeLockHolder holder;
            QVERIFY(holder.start(folder.path("config/Bright.db3")));
            const Run held = folder.kvoemconfig({"update-all"});
            QVERIFY2(held.status == 1, qPrintable(describe(held)));
            QVERIFY2(held.out.startsWith("Acme.db3: 1 row(s) added\nBright.db3: skipped, "), qPrintable(describe(held)));
            QVERIFY2(held.out.contains(QString::number(holder.pid())), qPrintable(describe(held)));
            QVERIFY2(held.err.count('\n') == 1, qPrintable(describe(held)));
            QVERIFY2(held.err.startsWith("kvoemconfig: ") && held.err.contains("Bright.db3"), qPrintable(describe(held)));
            QCOMPARE(folder.rows("Bright.db3", "select count(*) from __product_idx"), QStringList{"2"});
        }
        const Run free = folder.kvoemconfig({"update-all"});
        QVERIFY2(free.status == 0, qPrintable(describe(free)));
        QCOMPARE(free.out, QString("Acme.db3: up to date\nBright.db3: 1 row(s) added\n"));
        QCOMPARE(free.err, QString());
        QCOMPARE(folder.rows("Acme.db3", "select product_code from __product_idx order by 1"),
                 (QStringList{"P1", "P2", "P3"}));
        // Each changed scheme was backed up first, and no lock is left.
        QCOMPARE(KSchemeBackup(folder.path("config")).schemes(), (QStringList{"Acme", "Bright"}));
        QCOMPARE(QDir(folder.path("config")).entryList(QDir::Files | QDir::Hidden), (QStringList{"Acme.db3", "Bright.db3", "oem.json"}));
    }

    void updateAllWithoutProductDatabaseFails()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3"}));
        QVERIFY(QFile::remove(folder.path("product.mdb")));
        const Run missing = folder.kvoemconfig({"update-all"});
        QVERIFY2(missing.status == 1 && missing.err.contains("product.mdb"), qPrintable(describe(missing)));
        QVERIFY2(missing.err.count('\n') == 1, qPrintable(describe(missing)));
    }

    void importShowsItsCountsAndWritesAfterABackup()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3"}));
        const QString list = folder.path("names.xlsx");
        QVERIFY(XlsxFixture::writeTextRows(list, {{"P1", "uno"}, {"P2", "two"}, {"P9", "nine"}}));
        const QString counts = "names.xlsx into the column name of __product_idx in Acme.db3\nrows: 2\nchanging: 1\n"
                               "unchanged: 1\nkeys of the list that match no row: 1\n";

        const Run dryRun = folder.kvoemconfig({"import", "--dry-run", "Acme", "Products", list});
        QVERIFY2(dryRun.status == 0, qPrintable(describe(dryRun)));
        QCOMPARE(dryRun.out, counts + "dry run: nothing was written\n");
        QCOMPARE(folder.rows("Acme.db3", "select name from __product_idx order by 1"), (QStringList{"one", "two"}));
        QVERIFY(KSchemeBackup(folder.path("config")).schemes().isEmpty());

        const Run imported = folder.kvoemconfig({"import", "Acme.db3", "__PRODUCT_IDX", list});
        QVERIFY2(imported.status == 0, qPrintable(describe(imported)));
        // Every matched row is written, the unchanged one too.
        QCOMPARE(imported.out, counts + "written: 2\n");
        QCOMPARE(folder.rows("Acme.db3", "select product_code, name from __product_idx order by 1"),
                 (QStringList{"P1|uno", "P2|two"}));
        QCOMPARE(KSchemeBackup(folder.path("config")).list("Acme").size(), 1);
    }

    void importRefusals()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3"}));
        const QString list = folder.path("names.xlsx");
        QVERIFY(XlsxFixture::writeTextRows(list, {{"P1", "uno"}}));
        TestSupport::SchemeLockHolder holder;
        QVERIFY(holder.start(folder.path("config/Acme.db3")));
        const QList<QPair<QStringList, QString>> refusals{
            {{"import", "Acme", "Products", list}, QString::number(holder.pid())},
            {{"import", "Nobody", "Products", list}, "Nobody.db3"},
            {{"import", "Acme", "Series", list}, "allows no import"},
            {{"import", "Acme", "Nothing", list}, "Nothing"},
            {{"import", "Acme", "Products", folder.path("missing.xlsx")}, "missing.xlsx"},
        };
        for (const auto &refusal : refusals) {
            const Run refused = folder.kvoemconfig(refusal.first);
            QVERIFY2(refused.status == 1 && refused.err.startsWith("kvoemconfig: ") && refused.err.count('\n') == 1
                         && refused.err.contains(refusal.second),
                     qPrintable(describe(refused)));
        }
        QCOMPARE(folder.rows("Acme.db3", "select name from __product_idx order by 1"), (QStringList{"one", "two"}));
    }

    void exportWritesWhatTheImportReadsBack()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3"}));
        const QString csv = folder.path("products.csv");
        const Run exported = folder.kvoemconfig({"export", "Acme", "Products", csv});
        QVERIFY2(exported.status == 0, qPrintable(describe(exported)));
        QCOMPARE(exported.out, QString("2 row(s) of __product_idx in Acme.db3 written to %1\n").arg(QDir::toNativeSeparators(csv)));
        QFile written(csv);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The key column first, its values as text (quoted).
        const QStringList lines =
            QString::fromUtf8(written.readAll()).remove('\r').remove(QChar(0xfeff)).remove('"').split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{"product_code,name", "P1,one", "P2,two"}));

        // Edited and imported again: the named columns are filled.
        QVERIFY(TestSupport::writeFile(csv, "product_code,name\nP1,one\nP2,zwei\n"));
        const Run imported = folder.kvoemconfig({"import", "Acme", "Products", csv});
        QVERIFY2(imported.status == 0, qPrintable(describe(imported)));
        QCOMPARE(imported.out, QString("products.csv into the columns name of __product_idx in Acme.db3\nrows: 2\n"
                                       "changing rows: 1\nchanging cells: 1\nkeys of the sheet that match no row: 0\n"
                                       "written: 1\n"));
        QCOMPARE(folder.rows("Acme.db3", "select product_code, name from __product_idx order by 1"),
                 (QStringList{"P1|one", "P2|zwei"}));

        const Run missing = folder.kvoemconfig({"export", "Nobody", "Products", csv});
        QVERIFY2(missing.status == 1 && missing.err.contains("Nobody.db3"), qPrintable(describe(missing)));
    }

    // Without --folder the program works on the folder it lies in, as the window does.
    void programFolderIsTheDefault()
    {
        ProgramFolder folder;
        QVERIFY(folder.write({"Acme.db3"}));
        const QString copy = folder.path(QFileInfo(KVOEMCONFIG_PROGRAM).fileName());
        QVERIFY(QFile::copy(KVOEMCONFIG_PROGRAM, copy));
        const Run updated = run(copy, {"update-all"});
        QVERIFY2(updated.status == 0 && updated.out == "Acme.db3: 1 row(s) added\n", qPrintable(describe(updated)));
    }
};

QTEST_MAIN(TestKvOemConfig)
#include "tst_kvoemconfig.moc"
