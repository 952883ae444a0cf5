#include "KExcelHelper.h"
#include "KTableExport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A product table whose key is not its first column and whose values need
// quoting, keep leading zeros or are no text at all.
const QStringList kScheme = {
    "create table __product_idx (name text, product_code text, price real, stock integer, note text)",
    "insert into __product_idx values ('plain', '007', 1.5, 3, 'a, b')",
    "insert into __product_idx values ('quote', '0815', 0.1, -2, 'say \"hi\"')",
    "insert into __product_idx values ('lines', 'AB123', 2, null, 'one\ntwo')",
    "insert into __product_idx values (null, '60HZ_X', 1e20, 12345678901234567, ' spaced ')",
};

QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The cells of the first sheet, one "a|b|c" text per row.
QStringList sheetRows(const QString &path, int columns)
{
    KExcelHelper helper(path);
    KExcelSheet *sheet = helper.sheet(1);
    if (!sheet)
        return {QStringLiteral("<unreadable> ") + helper.lastError()};
    QStringList rows;
    for (int row = 1; row <= sheet->rowCount(); ++row) {
        QStringList cells;
        for (int column = 1; column <= columns; ++column)
            cells << sheet->cell(row, column);
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

}

class TestExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_scheme;

    QString path(const QString &name) const { return m_folder.filePath(name); }

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        m_scheme = path(QStringLiteral("brand.db3"));
        QFile::remove(m_scheme);
        QVERIFY(TestSupport::writeSqlite(m_scheme, kScheme));
    }

    void csvKeepsTextAndQuotes()
    {
        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        KVERIFY_RESULT(exporter.write(path("out.csv"), KTableExport::Format::Csv));
        QCOMPARE(exporter.rowsWritten(), qint64(4));
        QCOMPARE(exporter.columns(), (QStringList{"product_code", "name", "price", "stock", "note"}));
        QCOMPARE(fileContent(path("out.csv")),
                 QByteArray("\xEF\xBB\xBF\"product_code\",name,price,stock,note\r\n"
                            "\"007\",plain,1.5,3,\"a, b\"\r\n"
                            "\"0815\",quote,0.1,-2,\"say \"\"hi\"\"\"\r\n"
                            "\"AB123\",lines,2,,\"one\ntwo\"\r\n"
                            "\"60HZ_X\",,1e+20,12345678901234567,\" spaced \"\r\n"));
    }

    void xlsxReadsBackAsShown()
    {
        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        KVERIFY_RESULT(exporter.write(path("out.xlsx"), KTableExport::Format::Xlsx));
        QCOMPARE(sheetRows(path("out.xlsx"), 5),
                 (QStringList{"product_code|name|price|stock|note", "007|plain|1.5|3|a, b",
                              "0815|quote|0.1|-2|say \"hi\"", "AB123|lines|2||one\ntwo",
                              "60HZ_X||1e+20|12345678901234567| spaced "}));
    }

    void filterExportsOnlyShownRows()
    {
        for (const QString name : {"shown.csv", "shown.xlsx"}) {
            KTableExport exporter(m_scheme, "__product_idx", "[stock] > 0", "product_code");
            KVERIFY_RESULT(exporter.write(path(name), KTableExport::formatOf(path(name))));
            QCOMPARE(exporter.rowsWritten(), qint64(2));
            QCOMPARE(sheetRows(path(name), 2), (QStringList{"product_code|name", "007|plain", "60HZ_X|"}));
        }
        KTableExport wrong(m_scheme, "__product_idx", "[no_such_column] = 1", "product_code");
        const KResult refused = wrong.write(path("wrong.csv"), KTableExport::Format::Csv);
        QVERIFY(!refused);
        QVERIFY2(refused.message().contains("__product_idx") && refused.message().contains("no_such_column"),
                 qPrintable(refused.message()));
        QVERIFY(!QFile::exists(path("wrong.csv")));
    }

    void csvReadsWhatSpreadsheetsSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("bom, quotes, breaks") << QByteArray("\xEF\xBB\xBFkey,\"a, \"\"b\"\"\"\r\n\"007\",\"x\r\ny\"\r\n")
                                             << QStringList{"key|a, \"b\"", "007|x\r\ny"};
        QTest::newRow("no bom, bare line ends") << QByteArray("k,v\nA,1\rB,\n") << QStringList{"k|v", "A|1", "B|"};
        QTest::newRow("semicolons") << QByteArray("k;v\r\nA;1,5\r\n") << QStringList{"k|v", "A|1,5"};
        QTest::newRow("tabs") << QByteArray("k\tv\nA\t\"x\ty\"") << QStringList{"k|v", "A|x\ty"};
        QTest::newRow("utf-8") << QByteArray("k,v\n\xE4\xBA\xA7\xE5\x93\x81,\xC3\xA9\n")
                               << QStringList{"k|v", QString::fromUtf8("\xE4\xBA\xA7\xE5\x93\x81|\xC3\xA9")};
    }
    void csvReadsWhatSpreadsheetsSave()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        QVERIFY(TestSupport::writeFile(path("read.csv"), content));
        QCOMPARE(sheetRows(path("read.csv"), 2), rows);
    }

    void csvNotUtf8IsRefused()
    {
        QVERIFY(TestSupport::writeFile(path("ansi.csv"), "k,v\nA,caf\xE9\n"));
        KExcelHelper helper(path("ansi.csv"));
        QVERIFY(!helper.sheet(1));
        QVERIFY2(helper.lastError().contains("ansi.csv") && helper.lastError().contains("UTF-8"),
                 qPrintable(helper.lastError()));
    }

    void failedWriteNamesFileAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("csv") << "csv";
        QTest::newRow("xlsx") << "xlsx";
    }
    void failedWriteNamesFileAndLeavesNothing()
    {
        QFETCH(QString, format);
        const QString locked = path("locked");
        QDir(locked).removeRecursively();
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        // Where the system lets this user write anyway, a folder standing in the file's way fails the last step.
        QFile probe(locked + "/probe");
        const bool folderRefuses = !probe.open(QIODevice::WriteOnly);
        probe.remove();
        const QString target = folderRefuses ? locked + "/out." + format : locked + "/taken." + format;
        if (!folderRefuses)
            QVERIFY(QDir().mkpath(target));

        KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
        const KResult failed = exporter.write(target, KTableExport::formatOf(target));
        QVERIFY(!failed);
        QVERIFY2(failed.message().contains(target), qPrintable(failed.message()));
        QCOMPARE(QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 folderRefuses ? QStringList() : QStringList{"taken." + format});
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    void cancelKeepsEarlierFile()
    {
        QVERIFY(TestSupport::writeSqlite(m_scheme, {"with recursive n(i) as (select 1 union all select i + 1 from n "
                                                    "where i < 3000) insert into __product_idx "
                                                    "select 'more', printf('%05d', i), i, i, null from n"}));
        for (const QString name : {"kept.csv", "kept.xlsx"}) {
            QVERIFY(TestSupport::writeFile(path(name), "earlier"));
            KTableExport exporter(m_scheme, "__product_idx", QString(), "product_code");
            const KResult cancelled = exporter.write(path(name), KTableExport::formatOf(path(name)),
                                                     [](qint64, qint64) { return false; });
            QVERIFY(cancelled.is(KResult::Kind::Cancelled));
            QCOMPARE(fileContent(path(name)), QByteArray("earlier"));
        }
        QCOMPARE(QDir(m_folder.path()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }
};

QTEST_MAIN(TestExport)
#include "tst_export.moc"
