/*
 * Runs the demo data generator once into a temporary folder, then checks that the files it leaves
 * there agree: the keys of the Excel list against both scheme databases, the old JSON marks
 * against one of them. Both tests read what initTestCase() wrote and neither depends on the other.
 */
#include "KDatabase.h"
#include "KExcelHelper.h"
#include "KExcelImport.h"
#include "KOldJsonImport.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The files the demo data offers to import fit the demo's schemes: the
// readers take them, and their keys meet the rows of both schemes.
class TestDemoData : public QObject
{
    Q_OBJECT

    QTemporaryDir m_demo;

private slots:
    void initTestCase()
    {
        QVERIFY(m_demo.isValid());
        QProcess generator;
        generator.start(QStringLiteral(KV_DEMO_DATA), {QStringLiteral("--out"), m_demo.path()});
        QVERIFY(generator.waitForFinished(120000));
        // The exit code means something only once waitForFinished() has returned true; on failure
        // the generator's error output becomes the message.
        QVERIFY2(generator.exitCode() == 0, generator.readAllStandardError().constData());
    }

    void excelListNamesProductsOfTheSchemes()
    {
        KExcelHelper workbook(m_demo.filePath(QStringLiteral("imports/product_names.xlsx")));
        KExcelSheet *sheet = workbook.sheet(1);
        QVERIFY2(sheet, qPrintable(workbook.lastError()));
        const QHash<QString, QString> list = KExcelImport::readList(sheet);
        QCOMPARE(list.size(), 6);
        QCOMPARE(list.value(QStringLiteral("P000001")), QStringLiteral("Heat pump 9 kW"));

        for (const QString &brand : {QStringLiteral("Acme"), QStringLiteral("Brightline")}) {
            KDatabase scheme;
            QVERIFY(scheme.openSqliteDatabase(m_demo.filePath(QStringLiteral("config/%1.db3").arg(brand)), brand));
            QSqlQuery known(scheme.getSqlDatabase());
            // The count is 5 when P000001 to P000005 have one row each and P999999 has none; a
            // duplicate row would raise it.
            QVERIFY(known.exec(QStringLiteral("select count(*) from __product_idx where product_code in "
                                              "('P000001','P000002','P000003','P000004','P000005','P999999')")));
            QVERIFY(known.next());
            // All but the one code the list holds to show an unknown key.
            QCOMPARE(known.value(0).toInt(), 5);
        }
    }

    void oldJsonMarksChangeRowsOfTheSchemes()
    {
        KOldJsonImport marks;
        QVERIFY2(marks.read(m_demo.filePath(QStringLiteral("imports/sale_marks.json"))), qPrintable(marks.error()));
        QCOMPARE(marks.entryCount(), 5);
        KDatabase scheme;
        QVERIFY(scheme.openSqliteDatabase(m_demo.filePath(QStringLiteral("config/Acme.db3")), QStringLiteral("Acme")));
        // preview() has to come first, because the unmatched keys and changing rows asked for
        // below take no scheme of their own.
        QVERIFY2(marks.preview(scheme), qPrintable(marks.error()));
        QVERIFY(marks.unmatchedKeys(KOldJsonImport::Series).isEmpty());
        QVERIFY(marks.unmatchedKeys(KOldJsonImport::Products).isEmpty());
        // Keys that match are not enough: marks equal to the stored values would leave nothing to
        // import.
        QVERIFY(marks.changingRows(KOldJsonImport::Series) > 0);
        QVERIFY(marks.changingRows(KOldJsonImport::Products) > 0);
    }
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
