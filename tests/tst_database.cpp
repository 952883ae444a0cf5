/*
 * Tests the database layer on real files: opening Access and SQLite masters and SQLite schemes,
 * copying tables between them, transactions and savepoints, generated insert statements, and the
 * cache that holds SQLite copies of Access files. A test usually writes or copies a file into a
 * shared temporary folder, opens it through KDatabase, acts on it, and compares rows, messages or
 * file hashes. Tests that need the Access samples skip themselves when the samples are not there.
 * The cache folder is emptied once at the start and then shared by the tests, so they compare
 * counts of copies with an earlier count instead of fixed numbers.
 */
#include "KCopyDbHelper.h"
#include "KDatabase.h"
#include "KSqlHelper.h"
#include "KTableCopy.h"
#include "KWriteTransaction.h"
#include "TestSupport.h"

#ifndef Q_OS_WIN
#include "KAccessCache.h"

#include <sys/stat.h>
#endif

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Rows = QList<QVariantList>;

// Collects a whole result for comparison with a literal list. A statement that fails gives no
// rows, just as an empty result does.
Rows rowsOf(KDatabase &db, const QString &sql)
{
    Rows rows;
    QSqlQuery query = db.query(sql);
    while (query.next()) {
        QVariantList row;
        // The driver may return a typed null for NULL; it is turned into a plain QVariant(), so
        // that expected rows can write NULL that way whatever the column's type.
        for (int i = 0; i < query.record().count(); ++i)
            row.append(query.isNull(i) ? QVariant() : query.value(i));
        rows.append(row);
    }
    return rows;
}

// Gives -1 when the query fails, which keeps a missing table apart from an empty one with 0 rows.
// The name is quoted because tables such as "Order Details" contain blanks.
int countOf(KDatabase &db, const QString &table)
{
    QSqlQuery query = db.query(QStringLiteral("select count(*) from %1").arg(KDatabase::quoteIdentifier(table)));
    return query.next() ? query.value(0).toInt() : -1;
}

// Gives an empty array for a file that cannot be opened. Two empty results compare equal, so a
// before-and-after check also covers a file that must stay missing.
QByteArray sha1Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
}

#ifndef Q_OS_WIN
// The permission bits of a file, as ls shows them.
int modeOf(const QString &path)
{
    struct stat status;
    // The mask drops the file type and keeps the mode bits: 0100600 becomes 0600. A failed stat
    // gives -1, which equals no mode.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}
#endif

#ifdef Q_OS_LINUX
// Descriptors of this process that point at path: a released file has none.
int openDescriptorsOf(const QString &path)
{
    // The links under /proc/self/fd hold resolved paths, so the path is resolved as well. This
    // needs an existing file: for a removed one canonicalFilePath() is empty and nothing would
    // match.
    const QString target = QFileInfo(path).canonicalFilePath();
    int count = 0;
    for (const QFileInfo &link : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        count += link.symLinkTarget() == target ? 1 : 0;
    return count;
}
#endif

}

// All files go into the one folder m_work, which is removed with this object. Files of earlier
// tests are still there when a later one runs, so each test uses names of its own or removes the
// old file first.
class TestDatabase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;

    // Gives an empty string when the folder is not set or lacks the file, and the callers skip on
    // that. The folder is tested first, because a QDir with an empty path means the current
    // directory.
    QString accessSample(const QString &name)
    {
        const QString folder = TestSupport::accessSamplesFolder();
        return folder.isEmpty() || !QFileInfo::exists(QDir(folder).filePath(name)) ? QString()
                                                                                    : QDir(folder).filePath(name);
    }
    QString workPath(const QString &name) const { return m_work.filePath(name); }

private slots:
    void initTestCase()
    {
        // Has to come before the cache folder is asked for and deleted: in test mode
        // QStandardPaths gives locations apart from the user's own.
        QStandardPaths::setTestModeEnabled(true);
#ifndef Q_OS_WIN
        // Copies left by an earlier run would be used again, and the reading of the Access files
        // would then go untested.
        QDir(KAccessCache::cacheFolder()).removeRecursively();
#endif
        QVERIFY(m_work.isValid());
    }

    void nwindTablesAndQueries()
    {
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        KDatabase master;
        // A password is passed here, while later tests open the same file with an empty one; both
        // have to work.
        QVERIFY2(master.openMdbDatabase(nwind, QStringLiteral("tolvu5193")), qPrintable(master.lastError()));
        QVERIFY(master.getSqlDatabase().isOpen());
        QVERIFY(master.isVilidDatabase());
        QCOMPARE(master.filePath(), nwind);

        const QStringList tables = master.getSqlDatabase().tables(QSql::Tables);
        for (const QString &name : {QStringLiteral("Products"), QStringLiteral("Order Details"), QStringLiteral("Umsätze")})
            QVERIFY2(tables.contains(name), qPrintable(tables.join(QLatin1Char(','))));
        // The system tables of the Access file must stay out of the list.
        QVERIFY(!tables.contains(QStringLiteral("MSysObjects")));

        QCOMPARE(rowsOf(master, QStringLiteral("select * from [Products] where [CategoryID] = 1")).size(), 12);
        // The extra parentheses around Rows are needed: the preprocessor does not treat braces as
        // grouping and would split the macro's arguments at the commas inside them.
        QCOMPARE(rowsOf(master, QStringLiteral("select [ProductName] from [Products] where [ProductID] in (1,2,77) order by [ProductID]")),
                 (Rows{{QStringLiteral("Chai")}, {QStringLiteral("Chang")}, {QStringLiteral("Original Frankfurter grüne Soße")}}));
        QCOMPARE(rowsOf(master, QStringLiteral("select * from [Products] where [ProductName] in ('Chai','Tofu')")).size(), 2);

        // Numbers, currency, booleans and dates as the file holds them.
        QCOMPARE(rowsOf(master, QStringLiteral("select [UnitPrice], [Discontinued] from [Products] where [ProductID] in (5,17) order by 1")),
                 (Rows{{21.35, 1}, {39.0, 1}}));
        // Dates come as ISO text with a T between day and time, also when the time is midnight.
        QCOMPARE(rowsOf(master, QStringLiteral("select [OrderDate], [ShipAddress] from [Umsätze] where [OrderID] = 10330")),
                 (Rows{{QStringLiteral("1994-11-16T00:00:00"), QStringLiteral("Carrera 52 con Ave. Bolívar #65-98 Llano Largo")}}));
        QCOMPARE(rowsOf(master, QStringLiteral("select [ShipRegion] from [Umsätze] where [OrderID] = 10331")).value(0).value(0),
                 QVariant());
        // The picture column must be declared so that the driver reports bytes; the next check
        // makes sure that the content came along too.
        QVERIFY(master.getSqlDatabase().record(QStringLiteral("Employees")).field(QStringLiteral("Photo")).type()
                == QVariant::ByteArray);
        QVERIFY(rowsOf(master, QStringLiteral("select length([Photo]) from [Employees] where [EmployeeID] = 1")).value(0).value(0).toInt() > 10000);
    }

    // The rows cover the three file formats and, for Jet 3, table names that work only when quoted
    // or when letters outside ASCII are handled.
    void accessTablesCopyIntoScheme_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::newRow("Jet 3, blank in the name") << "nwind.mdb" << "Order Details" << 2155;
        QTest::newRow("Jet 3, umlaut in the name") << "nwind.mdb" << "Umsätze" << 830;
        QTest::newRow("Jet 4") << "DateTestDatabase.mdb" << "DateTest" << 6;
        QTest::newRow("ACE") << "ASampleDatabase.accdb" << "Asset Items" << 65;
    }
    void accessTablesCopyIntoScheme()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, rows);
        const QString path = accessSample(file);
        if (path.isEmpty())
            QSKIP("The Access samples are not there: set KV_TESTDATA_ACCESS to their folder");
        KDatabase master;
        QVERIFY2(master.openMdbDatabase(path, QString()), qPrintable(master.lastError()));
        QCOMPARE(countOf(master, table), rows);

        // The row's tag is part of the name, so each row starts with a scheme file of its own.
        const QString schemePath = workPath(QStringLiteral("copy-%1.db3").arg(QTest::currentDataTag()));
        KDatabase scheme;
        QVERIFY(scheme.openSqliteDatabase(schemePath, QStringLiteral("copy")));
        // Entered in other letter case, the table is copied under the name as entered.
        const QString entered = table.toUpper();
        // An empty column list asks for all columns.
        const KResult result = KCopyDbHelper::copyTableContent(master, scheme, entered, QStringList());
        QVERIFY2(result, qPrintable(result.message()));
        // contains() compares exactly, so this passes only for the name in capitals.
        QVERIFY(scheme.getSqlDatabase().tables().contains(entered));
        const Rows copied = rowsOf(scheme, QStringLiteral("select * from %1").arg(KDatabase::quoteIdentifier(entered)));
        QCOMPARE(copied.size(), rows);
        // Neither query sorts its rows, so the copy has to keep their order as well as their
        // values.
        QCOMPARE(copied, rowsOf(master, QStringLiteral("select * from %1").arg(KDatabase::quoteIdentifier(table))));
    }

    void accessDatesReadAsIsoText()
    {
        const QString path = accessSample(QStringLiteral("DateTestDatabase.mdb"));
        if (path.isEmpty())
            QSKIP("DateTestDatabase.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        KDatabase master;
        QVERIFY2(master.openMdbDatabase(path, QString()), qPrintable(master.lastError()));
        // Sorted by the key, because the checks below refer to the first and the second row by
        // position.
        const Rows rows = rowsOf(master, QStringLiteral("select [DateTimeCol], [ShortTextCol] from [DateTest] order by [IDCol]"));
        QCOMPARE(rows.value(0), (QVariantList{QStringLiteral("2021-12-02T00:00:00"), QStringLiteral("Hello")}));
        // Anchored at both ends: no fraction of a second and no time zone may follow. A null date
        // is allowed in the loop below.
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"));
        for (const QVariantList &row : rows)
            QVERIFY2(row[0].isNull() || iso.match(row[0].toString()).hasMatch(), qPrintable(row[0].toString()));
        // The second row holds a date in the year 9999, which must come through with its
        // four-digit year.
        QVERIFY(rows.value(1).value(0).toString().startsWith(QLatin1String("9999-")));
    }

    void accessMasterIsNeverWritten()
    {
#ifdef Q_OS_WIN
        QSKIP("On Windows the Access driver opens the master for writing");
#endif
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        // A writable copy, so that only the database layer can keep it unchanged.
        const QString path = workPath(QStringLiteral("product.mdb"));
        QFile::remove(path);
        QVERIFY(QFile::copy(nwind, path));
        // QFile::copy takes over the permissions of the sample, which may be read-only; the copy
        // is made writable explicitly.
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray before = sha1Of(path);

        KDatabase master;
        QVERIFY2(master.openMdbDatabase(path, QStringLiteral("tolvu5193")), qPrintable(master.lastError()));
        QVERIFY(master.isReadOnly());
        // Writing is tried by three routes: exec(), query(), and a QSqlQuery made directly on the
        // connection.
        QVERIFY(!master.exec(QStringLiteral("alter table [Products] add lilter_L double")));
        QVERIFY2(master.lastError().contains(QLatin1String("read-only")), qPrintable(master.lastError()));
        QVERIFY(!master.query(QStringLiteral("alter table [Products] add lilter_L double")).isActive());
        // This query goes past KDatabase's own methods, so the refusal has to come from the
        // connection itself.
        QSqlQuery direct(master.getSqlDatabase());
        QVERIFY(!direct.exec(QStringLiteral("delete from [Products]")));
        QVERIFY(!master.getSqlDatabase().record(QStringLiteral("Products")).contains(QStringLiteral("lilter_L")));
        QCOMPARE(countOf(master, QStringLiteral("Products")), 77);
        // The database is closed before the file is hashed, so that a write made on closing would
        // show up too.
        master.closeDatabase();
        QCOMPARE(sha1Of(path), before);
    }

#ifndef Q_OS_WIN
    // Follows one Access file through the cache: the first request builds a copy, the second gets
    // the same copy, and a change of the file's time leads to a new one.
    void accessCopyFollowsTheFile()
    {
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        const QString path = workPath(QStringLiteral("follow.mdb"));
        QFile::remove(path);
        QVERIFY(QFile::copy(nwind, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QDir cache(KAccessCache::cacheFolder());
        const auto copies = [&] { return cache.entryList(QDir::Files).size(); };
        // Other tests leave their copies in the same folder, so growth is measured from this
        // number.
        const int copiesBefore = copies();

        QString first;
        KResult copied = KAccessCache::sqliteCopyOf(path, first);
        QVERIFY2(copied, qPrintable(copied.message()));
        QString again;
        QVERIFY(KAccessCache::sqliteCopyOf(path, again));
        // The same path comes back and the number of files has grown by one in total, so the
        // second request built nothing.
        QCOMPARE(again, first);
        QCOMPARE(copies(), copiesBefore + 1);
        // Once on disk, the copy carries the file's time of change, which lets other processes use it.
        QTRY_COMPARE(QFileInfo(first).lastModified(), QFileInfo(path).lastModified());

        // A changed file gets a new copy, and the old copy goes.
        QFile file(path);
        // The file is opened because setFileTime() works on an open file only.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The time moves back by an hour and the content stays as it is: a differing time is
        // enough to make the copy stale, it need not be a newer one.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        file.close();
        QString second;
        copied = KAccessCache::sqliteCopyOf(path, second);
        QVERIFY2(copied, qPrintable(copied.message()));
        QVERIFY(second != first);
        QVERIFY(!QFileInfo::exists(first));
        // Still one more than before the test: the new copy has replaced the old one instead of
        // being added to it.
        QCOMPARE(copies(), copiesBefore + 1);
    }
#endif

    void unreadableFilesGiveAReason_data()
    {
        // asMaster chooses the method to call: true opens the file as a master, which may be
        // Access or SQLite, false as a scheme, which must be SQLite.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("asMaster");
        QTest::addColumn<QString>("reason");
        QTest::newRow("text named .mdb") << "notes.mdb" << true << "is neither an Access nor an SQLite database";
        QTest::newRow("text named .db3 as master") << "notes.db3" << true << "is neither an Access nor an SQLite database";
        QTest::newRow("text named .db3 as scheme") << "notes.db3" << false << "is not an SQLite database";
        QTest::newRow("missing master") << "missing.mdb" << true << "does not exist";
    }
    void unreadableFilesGiveAReason()
    {
        QFETCH(QString, name);
        QFETCH(bool, asMaster);
        QFETCH(QString, reason);
        const QString path = workPath(name);
        // Text is written rather than an empty file, because SQLite takes an empty file for a new
        // database and would open it.
        if (!name.startsWith(QLatin1String("missing")))
            QVERIFY(TestSupport::writeFile(path, QByteArray(2048, 'x') + "\nnot a database\n"));
        // For the missing file this is an empty array, and the comparison after the attempt then
        // shows that opening did not create the file.
        const QByteArray before = sha1Of(path);
        KDatabase db;
        const bool opened = asMaster ? db.openMdbDatabase(path, QString()) : db.openSqliteDatabase(path, QString());
        QVERIFY(!opened);
        QVERIFY(!db.getSqlDatabase().isOpen());
        QVERIFY(!db.isVilidDatabase());
        // The message needs both the reason and the full path, so that the user can tell which
        // file is meant.
        QVERIFY2(db.lastError().contains(reason) && db.lastError().contains(path), qPrintable(db.lastError()));
        QCOMPARE(sha1Of(path), before);
        // A handle whose opening failed must still take calls: they report failure and have no
        // other effect.
        QVERIFY(!db.query(QStringLiteral("select 1")).next());
        QVERIFY(!db.exec(QStringLiteral("create table t (a)")));
    }

    void sqliteMasterIsReadAndWritten()
    {
        // The name ends in .mdb but the content is SQLite, so the kind of database has to be found
        // from the content. The password given below must not get in the way.
        const QString path = workPath(QStringLiteral("sqlite-master.mdb"));
        QVERIFY(TestSupport::writeSqlite(path, {QStringLiteral("create table __product_series (id_series integer, table_name text)"),
                                                QStringLiteral("insert into __product_series values (1, 'series_1'), (2, 'series 2')"),
                                                QStringLiteral("create table series_1 (code text)")}));
        KDatabase master;
        QVERIFY2(master.openMdbDatabase(path, QStringLiteral("tolvu5193")), qPrintable(master.lastError()));
        // Unlike an Access master, an SQLite master is opened for writing, and the new column
        // below depends on that.
        QVERIFY(!master.isReadOnly());
        QVERIFY2(master.exec(QStringLiteral("alter table series_1 add lilter_L double")), qPrintable(master.lastError()));
        QVERIFY(master.getSqlDatabase().record(QStringLiteral("series_1")).contains(QStringLiteral("lilter_L")));
        // Tried again on every start: fails without effect.
        QVERIFY(!master.exec(QStringLiteral("alter table series_1 add lilter_L double")));
        // Asks for the ids 2 and 5, of which the table holds only 2, so a single row comes back.
        QCOMPARE(rowsOf(master, QStringLiteral("select [table_name] from __product_series where [id_series] in (2,5)")),
                 (Rows{{QStringLiteral("series 2")}}));
    }

    void copyWithColumnListAndAwkwardNames()
    {
        const QString masterPath = workPath(QStringLiteral("names-master.db3"));
        // The names have blanks and umlauts, the first blob begins with a zero byte, and the
        // second row has a quote in its text and two nulls.
        QVERIFY(TestSupport::writeSqlite(masterPath, {
            QStringLiteral("create table [Preis Liste] ([Größe] text, [Art Nr] integer, [Preis] double, [Bild] blob, [Datum] datetime, [is_not_for_sale] boolean)"),
            QStringLiteral("insert into [Preis Liste] values ('groß', 1, 1.5, x'00ff', '2024-02-29T13:45:00', 0)"),
            QStringLiteral("insert into [Preis Liste] values ('it''s', 2, 0.1, null, null, 1)"),
        }));
        KDatabase master;
        KDatabase scheme;
        QVERIFY(master.openMdbDatabase(masterPath, QString()));
        QVERIFY(scheme.openSqliteDatabase(workPath(QStringLiteral("names-scheme.db3")), QStringLiteral("names")));
        // The columns are listed in another order than in the source, and the new table must
        // follow the list: Preis first, then Größe, then Bild.
        const KResult copied = KCopyDbHelper::copyTableContent(master, scheme, QStringLiteral("Preis Liste"),
                                                               {QStringLiteral("Preis"), QStringLiteral("Größe"), QStringLiteral("Bild")});
        QVERIFY2(copied, qPrintable(copied.message()));
        const QSqlRecord record = scheme.getSqlDatabase().record(QStringLiteral("Preis Liste"));
        QCOMPARE(record.count(), 3);
        QCOMPARE(record.fieldName(0), QStringLiteral("Preis"));
        QCOMPARE(record.fieldName(1), QStringLiteral("Größe"));
        // The length 2 is given because the bytes begin with a zero, at which a plain C string
        // would end.
        QCOMPARE(rowsOf(scheme, QStringLiteral("select * from [Preis Liste]")),
                 (Rows{{1.5, QStringLiteral("groß"), QByteArray("\x00\xff", 2)}, {0.1, QStringLiteral("it's"), QVariant()}}));
        // typeof() shows how SQLite stores the values: the price must have stayed a number and the
        // picture bytes, with neither turned into text.
        QCOMPARE(rowsOf(scheme, QStringLiteral("select typeof([Preis]), typeof([Bild]) from [Preis Liste] limit 1")),
                 (Rows{{QStringLiteral("real"), QStringLiteral("blob")}}));

        // All columns, in the source's order; an unknown column or an existing table fails and leaves nothing.
        const KResult unknownColumn = KCopyDbHelper::copyTableContent(master, scheme, QStringLiteral("preis liste"),
                                                                      {QStringLiteral("Art Nr"), QStringLiteral("Farbe")});
        // The target table exists already and a column is unknown; the reason has to name the
        // column. The result's object keeps the table name as the caller wrote it.
        QVERIFY(!unknownColumn);
        QCOMPARE(unknownColumn.object, QStringLiteral("preis liste"));
        QVERIFY(unknownColumn.reason.contains(QLatin1String("Farbe")));
        // An existing table is neither replaced nor extended: the copy is refused and the count
        // stays at 2.
        QVERIFY(!KCopyDbHelper::copyTableContent(master, scheme, QStringLiteral("Preis Liste"), QStringList()));
        QCOMPARE(countOf(scheme, QStringLiteral("Preis Liste")), 2);
        // Makes room for the copy with all columns, which then takes the source's order and also
        // brings date and boolean along.
        QVERIFY(scheme.exec(QStringLiteral("drop table [Preis Liste]")));
        QVERIFY(KCopyDbHelper::copyTableContent(master, scheme, QStringLiteral("Preis Liste"), QStringList()));
        QCOMPARE(rowsOf(scheme, QStringLiteral("select * from [Preis Liste] where [Art Nr] = 1")),
                 (Rows{{QStringLiteral("groß"), 1, 1.5, QByteArray("\x00\xff", 2), QStringLiteral("2024-02-29T13:45:00"), 0}}));
        QVERIFY(!KCopyDbHelper::copyTableContent(master, scheme, QStringLiteral("no such table"), QStringList()));
    }

    // The same copy in one INSERT ... SELECT (source attached) and row by row;
    // a copy that fails after its table was made leaves nothing once the
    // caller's transaction is undone.
    void tableCopyInOneStatementOrRowByRow_data()
    {
        QTest::addColumn<bool>("attached");
        QTest::newRow("one statement") << true;
        QTest::newRow("row by row") << false;
    }

    void tableCopyInOneStatementOrRowByRow()
    {
        QFETCH(bool, attached);
        // The tag goes into the file names, so each of the two ways of copying gets files of its
        // own; its blanks become dashes.
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString masterPath = workPath(QStringLiteral("paths-master-%1.db3").arg(tag));
        QVERIFY(TestSupport::writeSqlite(masterPath, {
            QStringLiteral("create table [Lager] ([Nr] integer, [Name] text, [Preis] double, [Bild] blob, [Datum] datetime)"),
            QStringLiteral("insert into [Lager] values (1, 'groß', 1.5, x'00ff', '2024-02-29T13:45:00'), (2, null, 0.1, null, null)"),
            // The second row fails while it is read: integer overflow.
            QStringLiteral("create view [broken] as select 1 as [n] union all select abs(-9223372036854775807 - 1)"),
        }));
        KDatabase master;
        KDatabase scheme;
        QVERIFY(master.openMdbDatabase(masterPath, QString()));
        QVERIFY(scheme.openSqliteDatabase(workPath(QStringLiteral("paths-scheme-%1.db3").arg(tag)), QStringLiteral("paths")));

        KTableCopy copy(master, scheme);
        // In the row-by-row case && stops before attachSource() is called, so the source stays
        // unattached and the copy has to take the other way.
        QCOMPARE(attached && copy.attachSource(), attached);
        QCOMPARE(copy.isSourceAttached(), attached);
        // Starts at -1, a value the callback cannot have reported, so the later 2 shows that it
        // was called with the final number of rows.
        qint64 reported = -1;
        const KResult copied = copy.copyTable(QStringLiteral("lager"), QStringList(), [&](qint64 rows) { reported = rows; });
        QVERIFY2(copied, qPrintable(copied.message()));
        QCOMPARE(reported, 2);
        // Both ways of copying have to give these same rows, including the storage types; a null
        // price or picture would show as "null".
        QCOMPARE(rowsOf(scheme, QStringLiteral("select *, typeof([Preis]), typeof([Bild]) from lager order by [Nr]")),
                 (Rows{{1, QStringLiteral("groß"), 1.5, QByteArray("\x00\xff", 2), QStringLiteral("2024-02-29T13:45:00"),
                        QStringLiteral("real"), QStringLiteral("blob")},
                       {2, QVariant(), 0.1, QVariant(), QVariant(), QStringLiteral("real"), QStringLiteral("null")}}));
        // The declared type is kept as well, although SQLite itself has no date type and stores
        // the value as text.
        QCOMPARE(rowsOf(scheme, QStringLiteral("select type from pragma_table_info('lager') where name = 'Datum'")),
                 (Rows{{QStringLiteral("datetime")}}));

        {
            // There is no commit in this block, so the transaction is undone when the object goes
            // out of scope at its end.
            KWriteTransaction transaction(scheme.getSqlDatabase());
            const KResult begun = transaction.begin();
            QVERIFY2(begun, qPrintable(begun.message()));
            // The view gives 1 first and then fails: the smallest 64-bit integer is -2^63, while
            // the largest is 2^63 - 1, so abs() has no result to return. The table has been made
            // by then.
            const KResult failed = copy.copyTable(QStringLiteral("broken"), QStringList());
            QVERIFY(!failed);
            QCOMPARE(failed.object, QStringLiteral("broken"));
            QVERIFY2(failed.reason.contains(QLatin1String("overflow")), qPrintable(failed.reason));
            // The failed copy leaves its table in place inside the transaction; the check after
            // the block shows that undoing the transaction is what removes it.
            QVERIFY(scheme.getSqlDatabase().tables().contains(QStringLiteral("broken")));
        }
        QVERIFY(!scheme.getSqlDatabase().tables().contains(QStringLiteral("broken")));
        // The first table was copied before the transaction began and must not be touched by its
        // undoing.
        QCOMPARE(countOf(scheme, QStringLiteral("lager")), 2);
    }

    // A savepoint undoes its part unless released, and a savepoint statement
    // that fails (here: the transaction was ended behind its back) says so.
    void savepointsUndoTheirPartAndReportFailures()
    {
        const QString path = workPath(QStringLiteral("savepoints.db3"));
        QVERIFY(TestSupport::writeSqlite(path, {QStringLiteral("create table t (n integer)")}));
        KDatabase db;
        QVERIFY(db.openSqliteDatabase(path, QStringLiteral("savepoints")));
        {
            KWriteTransaction transaction(db.getSqlDatabase());
            QVERIFY(transaction.begin());
            {
                // This savepoint is released, so its row stays part of the transaction. The next
                // one is not released, and its destructor takes the row back.
                KSavepoint kept(db.getSqlDatabase(), QStringLiteral("kept"));
                QVERIFY2(kept.started(), qPrintable(kept.started().message()));
                QVERIFY(db.exec(QStringLiteral("insert into t values (1)")));
                const KResult released = kept.release();
                QVERIFY2(released, qPrintable(released.message()));
            }
            {
                KSavepoint undone(db.getSqlDatabase(), QStringLiteral("undone"));
                QVERIFY(db.exec(QStringLiteral("insert into t values (2)")));
            }
            const KResult committed = transaction.commit();
            QVERIFY2(committed, qPrintable(committed.message()));
        }
        // Row 2 went with its savepoint, while row 1 was released and then committed.
        QCOMPARE(rowsOf(db, QStringLiteral("select n from t")), (Rows{{1}}));

        KWriteTransaction transaction(db.getSqlDatabase());
        QVERIFY(transaction.begin());
        KSavepoint savepoint(db.getSqlDatabase(), QStringLiteral("orphan"));
        // A commit sent as plain SQL ends the transaction and all its savepoints, without the two
        // objects above knowing of it.
        QVERIFY(db.exec(QStringLiteral("commit")));
        const KResult released = savepoint.release();
        QVERIFY(!released);
        // The reason begins with the statement that failed and the name of the file without its
        // folder.
        QVERIFY2(released.reason.startsWith(QLatin1String("release orphan failed on savepoints.db3")),
                 qPrintable(released.reason));
    }

    void insertStatementsKeepValuesIntact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::newRow("quote") << "Mc'Donald's" << 0.1;
        // The text closes its quote and goes on with a second statement. It has to be stored as
        // text, with the table still there afterwards.
        QTest::newRow("statement in a value") << "x'); drop table [t]; --" << 1e-300;
        QTest::newRow("brackets and unicode") << "[a]] 升级 \"q\"" << 123456789.125;
        QTest::newRow("integral double") << "" << 3.0;
        QTest::newRow("negative") << "-" << -2.5e17;
    }
    void insertStatementsKeepValuesIntact()
    {
        QFETCH(QString, text);
        QFETCH(double, number);
        const QString path = workPath(QStringLiteral("insert-%1.db3").arg(QTest::currentDataTag()));
        // The last column's name contains a closing bracket. SQLite has no way to escape one
        // inside brackets, so this name needs double quotes.
        QVERIFY(TestSupport::writeSqlite(path, {QStringLiteral("create table [t] ([code] text, [id] integer, [price] double, [flag] boolean, \"odd] name\" text)")}));
        KDatabase scheme;
        QVERIFY(scheme.openSqliteDatabase(path, QString()));
        // With parentheses instead of braces this line would declare a function and not an object.
        KSqlHelper helper{QString()};
        helper.addParameter(QStringLiteral("code"), text);
        helper.addParameter(QStringLiteral("flag"), true);
        helper.addParameter(QStringLiteral("id"), -42);
        helper.addParameter(QStringLiteral("odd] name"), text);
        helper.addParameter(QStringLiteral("price"), number);
        const QString sql = helper.getInsertRecordSql(QStringLiteral("t"));
        QVERIFY2(scheme.exec(sql), qPrintable(scheme.lastError()));
        // Names are put in brackets, except the one with a bracket of its own, which gets double
        // quotes. The columns stand in the order in which they were added above.
        QVERIFY(sql.startsWith(QLatin1String("insert into [t] ([code],[flag],[id],\"odd] name\",[price]) values (")));
        // The flag reads back as 1, since SQLite has no boolean type, and the price must be stored
        // as a real number even when it is 3.0.
        QCOMPARE(rowsOf(scheme, QStringLiteral("select [code], [flag], [id], \"odd] name\", [price], typeof([price]) from [t]")),
                 (Rows{{text, 1, -42, text, number, QStringLiteral("real")}}));
    }

    void handlesAreIndependentAndCloseReleasesTheFile()
    {
        // The folder "config" does not exist yet, so opening the scheme has to create it along
        // with the file.
        const QString first = workPath(QStringLiteral("config/first.db3"));
        const QString masterPath = workPath(QStringLiteral("handles.mdb"));
        QVERIFY(TestSupport::writeSqlite(masterPath, {QStringLiteral("create table __product_series (id_series integer)"),
                                                      QStringLiteral("insert into __product_series values (1), (2)")}));
        KDatabase master;
        KDatabase scheme;
        QVERIFY(master.openMdbDatabase(masterPath, QString()));
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(scheme.openSqliteDatabase(first, QStringLiteral("first")));
        QVERIFY(QFileInfo::exists(first));
        QVERIFY(master.isVilidDatabase() && scheme.isVilidDatabase());
        // Qt keeps its connections in one list by name, and adding one under a used name replaces
        // the earlier one. Two handles open at the same time therefore need different names.
        QVERIFY(master.getSqlDatabase().connectionName() != scheme.getSqlDatabase().connectionName());

        QVERIFY(scheme.exec(QStringLiteral("create table t (a integer)")));
        {
            KWriteTransaction transaction(scheme.getSqlDatabase());
            QVERIFY(transaction.begin());
            QVERIFY(scheme.exec(QStringLiteral("insert into t values (1)")));
            QVERIFY(scheme.exec(QStringLiteral("insert into t values (2)")));
            QVERIFY(transaction.commit());
        }
        // A query still held by the caller must not keep the file open.
        QSqlQuery held = scheme.query(QStringLiteral("select * from t"));
        // The query stands on a row with another still to come, so its statement is active when
        // the database is closed.
        QVERIFY(held.next());
        scheme.closeDatabase();
        QVERIFY(!scheme.isVilidDatabase());
#ifdef Q_OS_LINUX
        // Has to run before the file is removed, because the helper resolves the path of an
        // existing file. On Linux an open file can be removed too, so the removal below would not
        // show that it was released.
        QCOMPARE(openDescriptorsOf(first), 0);
#endif
        QVERIFY(QFile::remove(first));
        QVERIFY(master.isVilidDatabase());
        // Closing one handle must leave the other one working.
        QCOMPARE(rowsOf(master, QStringLiteral("select count(*) from __product_series")), (Rows{{2}}));

        // The handle opens the next file, and the old name can be created anew.
        QVERIFY(scheme.openSqliteDatabase(first, QString()));
        // The file of this name is a new one: the table t went with the removed file.
        QVERIFY(scheme.getSqlDatabase().tables().isEmpty());
    }

#ifndef Q_OS_WIN
    // Damaged copies of a real Access file: libmdb gives up on some, loops
    // with growing memory on one and crashes on another. Each ends in a
    // message that names the file, no half-built copy is left, and the sound
    // file still reads.
    void damagedAccessFilesEndInAMessage_data()
    {
        // keptBytes is the length to cut the file to, with -1 for no cut; bytes is then written
        // over the content at offset.
        QTest::addColumn<qint64>("keptBytes");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QByteArray>("bytes");
        constexpr qint64 page = 2048; // nwind.mdb is a Jet 3 file
        // Half of 3002368 is 1501184 bytes, which is exactly 733 of the file's 1466 pages, so the
        // cut falls between two pages.
        QTest::newRow("truncated") << qint64(3002368 / 2) << qint64(0) << QByteArray();
        QTest::newRow("catalogue page overwritten") << qint64(-1) << 2 * page << QByteArray(64, '\xff');
        // The offset is counted in pages plus a place within the page: 581 * 2048 + 24 = 1189912.
        QTest::newRow("table definition overwritten") << qint64(-1) << 581 * page + 24 << QByteArray("\xf0\x96\x79\xaf");
        QTest::newRow("row offsets overwritten") << qint64(-1) << 743 * page + 20 << QByteArray("\x11\xb8\x99\x73");
    }
    void damagedAccessFilesEndInAMessage()
    {
        QFETCH(qint64, keptBytes);
        QFETCH(qint64, offset);
        QFETCH(QByteArray, bytes);
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        QFile source(nwind);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray content = source.readAll();
        // The page numbers in the table fit this one sample. With another version of the file the
        // damage would land elsewhere, so the size is checked first.
        QCOMPARE(content.size(), 3002368);
        if (keptBytes >= 0)
            content.truncate(int(keptBytes));
        // As many bytes are taken out as are put in, so the rest of the file does not move. In the
        // truncated row both are empty and nothing changes.
        content.replace(int(offset), bytes.size(), bytes);
        const QString path = workPath(QStringLiteral("damaged-%1.mdb").arg(QTest::currentDataTag()).replace(' ', '-'));
        QVERIFY(TestSupport::writeFile(path, content));

        // Tight limits keep the test short; the damage is found long before them.
        const KAccessCache::Limits usual = KAccessCache::limits();
        KAccessCache::setLimits({256 * 1024 * 1024, 5, 60});
        KDatabase master;
        const bool opened = master.openMdbDatabase(path, QString());
        // The usual limits are restored before the checks, because a failed check leaves the
        // function at once and later tests would then run with the tight ones.
        KAccessCache::setLimits(usual);
        QVERIFY(!opened);
        QVERIFY(!master.isVilidDatabase());
        QVERIFY2(master.lastError().startsWith(QStringLiteral("Cannot read the Access database %1: ").arg(path)),
                 qPrintable(master.lastError()));
        // A copy under construction ends in .part; none may remain after the failure.
        QCOMPARE(QDir(KAccessCache::cacheFolder()).entryList({QStringLiteral("*.part")}, QDir::Files), QStringList());

        // Opens the undamaged sample in the same process, to show that the failed attempt did not
        // spoil reading for later files.
        KDatabase sound;
        QVERIFY2(sound.openMdbDatabase(nwind, QString()), qPrintable(sound.lastError()));
        QCOMPARE(countOf(sound, QStringLiteral("Order Details")), 2155);
    }

    // Two programs opening one master on a cold cache both succeed: one
    // builds the copy, the other waits for it or uses it, and neither removes
    // the copy the other has just made.
    void twoProgramsOpenOneMasterAtOnce()
    {
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        const QString tool = TestSupport::testTool(QStringLiteral("kv_open_master"));
        const auto start = [&tool](QProcess &process, const QString &cache, const QStringList &arguments) {
            // Starts from the real environment, so that the tool finds its libraries and plugins,
            // and changes the cache folder alone. Both programs get the same folder and so compete
            // for one copy.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
            process.setProcessEnvironment(environment);
            process.start(tool, arguments);
        };
        // Which program comes first is a matter of timing, so the race is run twelve times.
        constexpr int kRounds = 12;
        for (int round = 0; round < kRounds; ++round) {
            // A new folder for each round keeps the cache cold; with a copy from the round before
            // there would be nothing to compete for.
            QTemporaryDir cache;
            QProcess first;
            QProcess second;
            const QStringList count{QStringLiteral("count"), nwind, QStringLiteral("Order Details")};
            start(first, cache.path(), count);
            start(second, cache.path(), count);
            // Both processes are already running here, so waiting for one after the other does not
            // put their work in sequence.
            for (QProcess *process : {&first, &second}) {
                QVERIFY(process->waitForFinished(120000));
                QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
                QCOMPARE(process->readAllStandardOutput().trimmed(), QByteArray("2155"));
            }
        }

        // The second program comes while the first one's copy is not yet
        // marked as on disk: it uses that copy.
        QTemporaryDir cache;
        QProcess holder;
        // In this mode the tool prints the path of its copy and keeps running until its input is
        // closed, so the second program meets a first one that is still alive.
        start(holder, cache.path(), {QStringLiteral("hold"), nwind});
        QVERIFY(holder.waitForReadyRead(120000));
        const QByteArray held = holder.readLine().trimmed();
        QProcess other;
        start(other, cache.path(), {QStringLiteral("copy"), nwind});
        QVERIFY(other.waitForFinished(120000));
        QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
        // The same path from both programs means that the second one took over the copy and did
        // not build another.
        QCOMPARE(other.readAllStandardOutput().trimmed(), held);
        // Closing its input is the signal for the holder to end.
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitCode(), 0);
    }

    // The copy holds the master's data, whatever its password protects: the
    // folder and the copies are the owner's alone, also those left by
    // earlier versions.
    void accessCopiesAreTheOwnersAlone()
    {
        const QString nwind = accessSample(QStringLiteral("nwind.mdb"));
        if (nwind.isEmpty())
            QSKIP("nwind.mdb is not there: set KV_TESTDATA_ACCESS to the folder of the Access samples");
        const QString path = workPath(QStringLiteral("secret.mdb"));
        QFile::remove(path);
        QVERIFY(QFile::copy(nwind, path));
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        const QString folder = KAccessCache::cacheFolder();
        // Opens the folder to other users first, so that the mode checked below has to be set by
        // sqliteCopyOf() itself.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

        QString copy;
        const KResult copied = KAccessCache::sqliteCopyOf(path, copy);
        QVERIFY2(copied, qPrintable(copied.message()));
        QCOMPARE(modeOf(copy), 0600);
        // The folder keeps the execute bit for its owner, without which the files in it could not
        // be reached.
        QCOMPARE(modeOf(folder), 0700);

        // Loosens the copy as well. chmod leaves the time of last modification alone, so the copy
        // still counts as current and the next call must return it, with its mode tightened again.
        QCOMPARE(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
        QString again;
        QVERIFY(KAccessCache::sqliteCopyOf(path, again));
        QCOMPARE(again, copy);
        QCOMPARE(modeOf(copy), 0600);
    }
#endif

    // A file another program holds locked is not damaged: opening it says so.
    void lockedFileIsNotCalledDamaged()
    {
        const QString path = workPath(QStringLiteral("locked.db3"));
        QVERIFY(TestSupport::writeSqlite(path, {QStringLiteral("create table t (a integer)")}));
        {
            // A second connection under its own name plays the other program: SQLite's locks
            // separate connections, even within one process.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other program"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery hold(other);
            // Takes the lock at once, without the need to write anything, and holds it until the
            // rollback.
            QVERIFY(hold.exec(QStringLiteral("begin exclusive")));
            KDatabase scheme;
            QVERIFY(!scheme.openSqliteDatabase(path, QString()));
            // The whole message is compared, so it must name the file without its folder and say
            // nothing of damage.
            QCOMPARE(scheme.lastError(), QStringLiteral("locked.db3 is locked by another program"));
            QVERIFY(hold.exec(QStringLiteral("rollback")));
            // The same handle has to open the file once the lock is gone; the earlier failure must
            // leave nothing behind that prevents it.
            QVERIFY(scheme.openSqliteDatabase(path, QString()));
            other.close();
        }
        // Comes after the block, because the connection and its query must be destroyed first;
        // otherwise Qt warns that the connection is still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("other program"));
    }
};

// These tests show no windows, so a QCoreApplication without a GUI is enough and they run without
// a display.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
