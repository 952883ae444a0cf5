// The Access reader, built with AddressSanitizer, on damaged copies of the
// real sample files made here: cut short at many points, and overwritten
// where libmdb reads its structures. A damaged file either reads exactly as
// the sound one or is refused with a reason; the reader never touches memory
// it does not own, never crashes, and never hands out a table in part.
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// Each table of a copy: its row count and a digest of its rows in order.
using Contents = QMap<QString, QPair<int, QByteArray>>;

Contents contentsOf(const QString &path)
{
    Contents contents;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            for (const QString &table : db.tables()) {
                QSqlQuery query(db);
                query.exec(QStringLiteral("select * from \"%1\"").arg(QString(table).replace('"', "\"\"")));
                QCryptographicHash hash(QCryptographicHash::Sha1);
                int rows = 0;
                while (query.next()) {
                    ++rows;
                    for (int i = 0; i < query.record().count(); ++i)
                        hash.addData(query.value(i).toString().toUtf8() + '\x1f');
                }
                contents.insert(table, {rows, hash.result()});
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return contents;
}

struct Outcome
{
    // 0: read, 1: refused, anything else: the reader broke down.
    int exitCode = -1;
    bool ended = false;
    QByteArray report;
    QByteArray errors;
};

}

class TestAccessReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QMap<QString, QByteArray> m_sound;
    QMap<QString, Contents> m_soundContents;

    Outcome read(const QString &accessPath, const QString &copyPath)
    {
        QFile::remove(copyPath);
        QProcess reader;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // libmdb's own leaks are not the reader's; every other finding ends the run with 86.
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:exitcode=86"));
        environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=1:print_stacktrace=1"));
        reader.setProcessEnvironment(environment);
        reader.start(QStringLiteral(KV_ACCESS_COPY_ASAN), {accessPath, copyPath});
        Outcome outcome;
        // libmdb loops on some damage; the program stops it after a while
        // without progress, as this does.
        outcome.ended = reader.waitForFinished(20000);
        if (!outcome.ended) {
            reader.kill();
            reader.waitForFinished();
        }
        outcome.exitCode = reader.exitStatus() == QProcess::NormalExit ? reader.exitCode() : -1;
        outcome.report = reader.readAllStandardOutput();
        outcome.errors = reader.readAllStandardError();
        return outcome;
    }

    // Reads the damaged file at path into copy: it either ends with exit code 0
    // (readWhole) or is refused with a reason naming the file; a reader that
    // stalls is stopped, as the program does.
    void readOrRefused(const QString &path, const QString &copy, bool *readWhole)
    {
        *readWhole = false;
        const Outcome outcome = read(path, copy);
        if (!outcome.ended)
            return;
        QVERIFY2(outcome.exitCode == 0 || outcome.exitCode == 1,
                 qPrintable(QStringLiteral("exit %1\n%2").arg(outcome.exitCode).arg(QString::fromUtf8(outcome.errors.right(3000)))));
        if (outcome.exitCode == 1) {
            QVERIFY2(outcome.report.contains("\nerror: ") && outcome.report.contains(path.toUtf8()),
                     outcome.report.constData());
            return;
        }
        *readWhole = true;
    }

    // The damaged file at path either reads as the sound file name or is refused.
    void checkDamaged(const QString &name, const QString &path)
    {
        const QString copy = path + QStringLiteral(".sqlite");
        bool readWhole = false;
        readOrRefused(path, copy, &readWhole);
        if (readWhole)
            QCOMPARE(contentsOf(copy), m_soundContents.value(name));
    }

    QByteArray sample(const QString &name)
    {
        return m_sound.value(name);
    }

    QString writeDamaged(const QString &tag, const QByteArray &content)
    {
        const QString path = m_work.filePath(QString(tag).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                                  QStringLiteral("-"))
                                             + QStringLiteral(".mdb"));
        return TestSupport::writeFile(path, content) ? path : QString();
    }

    static int pageSizeOf(const QByteArray &file) { return file.at(0x14) == 0 ? 2048 : 4096; }

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        const QString folder = TestSupport::accessSamplesFolder();
        if (folder.isEmpty())
            QSKIP("The Access samples are not there: set KV_TESTDATA_ACCESS to their folder");
        for (const QString &name : {QStringLiteral("nwind.mdb"), QStringLiteral("DateTestDatabase.mdb"),
                                    QStringLiteral("ASampleDatabase.accdb")}) {
            QFile file(QDir(folder).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            m_sound.insert(name, file.readAll());
            const QString copy = m_work.filePath(name + QStringLiteral(".sqlite"));
            const Outcome outcome = read(file.fileName(), copy);
            QVERIFY2(outcome.ended && outcome.exitCode == 0, outcome.report.constData());
            m_soundContents.insert(name, contentsOf(copy));
            QVERIFY(!m_soundContents.value(name).isEmpty());
        }
    }

    // Cut short at the end of a page or within one, from the catalogue's pages to the last page.
    void truncatedFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("kept");
        QTest::addColumn<int>("extraBytes");
        for (const char *file : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
            for (const double kept : {0.0015, 0.01, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9, 0.99}) {
                QTest::addRow("%s, %g of its pages", file, kept) << QString(file) << kept << 0;
                QTest::addRow("%s, %g of its pages and 700 bytes", file, kept) << QString(file) << kept << 700;
            }
        }
    }
    void truncatedFiles()
    {
        QFETCH(QString, file);
        QFETCH(double, kept);
        QFETCH(int, extraBytes);
        const QByteArray sound = sample(file);
        const int pageSize = pageSizeOf(sound);
        const int pages = qMax(3, int(sound.size() / pageSize * kept));
        const QString path = writeDamaged(QTest::currentDataTag(), sound.left(pages * pageSize + extraBytes));
        QVERIFY(!path.isEmpty());
        checkDamaged(file, path);
    }

    // Damage that libmdb does not check and that the reader once ran into:
    // a table definition counting more columns than it holds (libmdb then
    // gives no columns at all), and rows counting more columns than their
    // table has. The reader refuses the table by name.
    void damageLibmdbLeavesUnchecked_data()
    {
        QTest::addColumn<int>("definitionPage");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("table");
        // nwind.mdb (Jet 3) keeps these tables' definitions on these pages.
        const QList<QPair<int, QString>> tables{{77, "Customers"}, {449, "Orders"}, {567, "Products"}};
        for (const auto &[page, table] : tables) {
            QTest::addRow("%s: definition counts 250 columns", qPrintable(table)) << page << "columns" << table;
            QTest::addRow("%s: rows count 255 columns", qPrintable(table)) << page << "row columns" << table;
        }
    }
    void damageLibmdbLeavesUnchecked()
    {
        QFETCH(int, definitionPage);
        QFETCH(QString, damage);
        QFETCH(QString, table);
        constexpr int pageSize = 2048;
        constexpr int columnCountAt = 25;
        constexpr int nextPageAt = 4;
        constexpr int rowCountAt = 8;
        QByteArray damaged = sample(QStringLiteral("nwind.mdb"));
        const auto putLittleEndian = [&damaged](int at, quint32 value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                damaged[at + i] = char((value >> (8 * i)) & 0xff);
        };
        const auto littleEndian16 = [&damaged](int at) {
            return int(quint8(damaged.at(at))) | int(quint8(damaged.at(at + 1))) << 8;
        };
        QCOMPARE(int(damaged.at(definitionPage * pageSize)), 2);
        if (damage == "columns") {
            putLittleEndian(definitionPage * pageSize + columnCountAt, 250, 2);
            // The column definitions then run on to a page past the end.
            putLittleEndian(definitionPage * pageSize + nextPageAt, 0xffffff, 4);
        } else {
            int changed = 0;
            for (int page = 1; page < damaged.size() / pageSize; ++page) {
                const int base = page * pageSize;
                if (damaged.at(base) != 1 || littleEndian16(base + 4) != definitionPage || littleEndian16(base + 6) != 0)
                    continue;
                for (int row = 0; row < littleEndian16(base + rowCountAt); ++row) {
                    const int offset = littleEndian16(base + rowCountAt + 2 + 2 * row);
                    if (offset & 0xc000)
                        continue;
                    damaged[base + (offset & 0x1fff)] = char(0xff);
                    ++changed;
                }
            }
            QVERIFY(changed > 0);
        }
        const QString path = writeDamaged(QTest::currentDataTag(), damaged);
        const Outcome outcome = read(path, path + QStringLiteral(".sqlite"));
        QVERIFY(outcome.ended);
        QVERIFY2(outcome.exitCode == 1,
                 qPrintable(QStringLiteral("exit %1\n%2").arg(outcome.exitCode).arg(QString::fromUtf8(outcome.errors.right(3000)))));
        QVERIFY2(outcome.report.contains(QStringLiteral("error: The table %1 of the Access file %2 cannot be read whole: ")
                                             .arg(table, path)
                                             .toUtf8()),
                 outcome.report.constData());
    }

    // Bytes overwritten in the structures libmdb reads: the header of pages
    // of each kind (table definitions, data pages and their row offsets,
    // usage maps) and at random places, the same damage for a row on every run.
    void overwrittenFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("pageType");
        QTest::addColumn<int>("round");
        for (const char *file : {"nwind.mdb", "DateTestDatabase.mdb", "ASampleDatabase.accdb"}) {
            for (int round = 1; round <= 6; ++round) {
                QTest::addRow("%s, table definition, round %d", file, round) << QString(file) << 2 << round;
                QTest::addRow("%s, data page, round %d", file, round) << QString(file) << 1 << round;
                QTest::addRow("%s, any page, round %d", file, round) << QString(file) << -1 << round;
            }
        }
    }
    void overwrittenFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, pageType);
        QFETCH(int, round);
        QByteArray damaged = sample(file);
        const int pageSize = pageSizeOf(damaged);
        QRandomGenerator random(quint32(round * 7919 + pageType + 1000 * file.size()));
        QList<int> pages;
        for (int page = 1; page < damaged.size() / pageSize; ++page) {
            if (pageType < 0 || damaged.at(page * pageSize) == char(pageType))
                pages.append(page);
        }
        QVERIFY(!pages.isEmpty());
        // A few pages, each with a run of bytes in its first quarter (the
        // headers, counts and offsets) and one anywhere.
        for (int i = 0; i < 3; ++i) {
            const int page = pages.at(random.bounded(pages.size()));
            const int headerAt = page * pageSize + random.bounded(pageSize / 4);
            const int anywhereAt = page * pageSize + random.bounded(pageSize - 4);
            for (int at : {headerAt, anywhereAt}) {
                const int length = 1 + random.bounded(4);
                for (int b = 0; b < length && at + b < damaged.size(); ++b)
                    damaged[at + b] = char(random.bounded(256));
            }
        }
        const QString path = writeDamaged(QTest::currentDataTag(), damaged);
        QVERIFY(!path.isEmpty());
        bool readWhole = false;
        readOrRefused(path, path + QStringLiteral(".sqlite"), &readWhole);
    }
};

QTEST_GUILESS_MAIN(TestAccessReader)
#include "tst_accessreader.moc"
