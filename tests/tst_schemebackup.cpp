/*
 * Checks that copies of a scheme database are taken, listed, pruned and restored as promised, and
 * that the configuration dialog takes one before it changes much. The first tests call
 * KSchemeBackup directly; the later ones go through KOEMConfigDialog, with the answers to its
 * boxes queued beforehand. Each test starts in a fresh application folder, writes small SQLite
 * files there and afterwards reads the scheme and its copies straight from disk, so the result
 * does not depend on what the tested classes report. Failures are provoked with real obstacles: a
 * file where a folder belongs, a lock, overwritten pages or a full file system.
 */
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KSchemeBackup.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>
#include <QUuid>
#include <QtTest>

namespace {

QString configPath(const QString &relative)
{
    return QDir(KOEMConfigDialog::configFolder()).filePath(relative);
}

QStringList rows(const QString &path, const QString &sql)
{
    return TestSupport::readRows(path, sql);
}

// Gives the whole content of items as one comparable list, such as "1=one", "2=two". Ordering by
// id keeps the result independent of how SQLite stores the rows.
QStringList itemsOf(const QString &path)
{
    return rows(path, "select id || '=' || name from items order by id");
}

// A scheme brand.db3 whose first configured table is items.
void writeScheme(const QStringList &names = {"one", "two"}, const QString &fileName = "brand.db3")
{
    // The statements create tables, which would fail on a file that already has them; removing it
    // first lets a test write the same scheme again with other rows.
    QFile::remove(configPath(fileName));
    QStringList statements{"create table items (id integer, name text, code text, price double, "
                           "is_not_for_sale integer)",
                           "create table extra (x integer)"};
    // Ids count from 1. The first row gets the code AB123, which the JSON import looks for, and
    // the later ones P2, P3 and so on. Names are put into the SQL as they are, so they must not
    // contain an apostrophe. Name and code are filled in by one arg() call, so a percent sign in a
    // name is not taken for a place to fill.
    for (int i = 0; i < names.size(); ++i)
        statements.append(QString("insert into items values (%1, '%2', '%3', 1.0, 0)")
                              .arg(i + 1)
                              .arg(names.at(i), i == 0 ? QString("AB123") : QString("P%1").arg(i + 1)));
    QVERIFY(TestSupport::writeSqlite(configPath(fileName), statements));
}

// Configures items alone. The table extra that writeScheme() also creates stays outside the
// configuration, which gives the drop-table tests something to drop.
void writeConfig()
{
    QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Items"},
                                                     {"table_name", "items"},
                                                     {"is_all_set_sales", true},
                                                     {"is_allow_import", true},
                                                     {"import_column_idx",
                                                      QJsonObject{{"id_column_idx", 2}, {"import_column_idx", 1}}}}}));
}

// A copy's file name as this version or an earlier one (local time) writes it.
QString backupName(const QDateTime &time, const QString &step, bool localTime)
{
    const QString format = QStringLiteral("yyyyMMdd-HHmmss-zzz");
    return localTime ? time.toLocalTime().toString(format) + "-" + step + ".db3"
                     : time.toUTC().toString(format) + "Z-" + step + ".db3";
}

// Runs kv_backup_tool with a file system of maxBytes mounted on mountPoint,
// in a mount namespace of its own: its output, or a null array when no such
// namespace can be had here.
QByteArray onSmallFileSystem(const QString &mountPoint, int maxBytes, const QStringList &arguments)
{
    // Tries the namespace with a command that does nothing, so a system that forbids it is told
    // apart from a tool that fails. The caller turns the null array into a skip.
    QProcess probe;
    probe.start("unshare", {"-rm", "true"});
    if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QByteArray();
    QProcess tool;
    // In the script $1 is the size and $2 the mount point; the "sh" after the script only fills
    // $0. After shift 2, "$@" is the tool with its own arguments, and exec puts it in the shell's
    // place. The mount exists only in this namespace and vanishes with it, so there is nothing to
    // unmount.
    tool.start("unshare", QStringList{"-rm", "sh", "-c",
                                      "mount -t tmpfs -o size=$1 tmpfs \"$2\" && shift 2 && exec \"$@\"", "sh",
                                      QString::number(maxBytes), mountPoint, TestSupport::testTool("kv_backup_tool")}
                                   + arguments);
    // Text instead of a null array, so a tool that hangs fails the test and does not skip it.
    if (!tool.waitForFinished(60000))
        return "<the backup tool did not end>";
    return tool.readAllStandardOutput() + tool.readAllStandardError();
}

// Every file in the scheme's folder, not only copies, sorted by name. A folder that does not exist
// gives an empty list.
QStringList backupFiles(const QString &scheme)
{
    return QDir(configPath("backups/" + scheme)).entryList(QDir::Files, QDir::Name);
}

QString currentScheme(KOEMConfigDialog &dialog)
{
    return dialog.findChild<QComboBox *>("comboBox_scheme")->currentText();
}

// An empty name means that the view has no SQL table model, so a comparison fails without a null
// pointer being used.
QString shownTable(KOEMConfigDialog &dialog)
{
    auto *model = qobject_cast<QSqlTableModel *>(dialog.findChild<QTableView *>("tableView")->model());
    return model ? model->tableName() : QString();
}

// Imports tests/fixtures/list.xls, answering Import to the preview.
void importExcelList(KOEMConfigDialog &dialog)
{
    // Answers are used in the order they are queued: first the file to open, then the button in
    // the preview.
    KModal::TestHook::pushAnswer(TestSupport::fixture(QStringLiteral("list.xls")));
    KModal::TestHook::pushAnswer(0); // Import
    dialog.importFromXls();
}

// Holds a write transaction open on path from another connection.
class Writer
{
public:
    // The begin statement decides how strong the lock is. A plain "begin" takes a write lock with
    // the insert and still lets others read; "begin exclusive" shuts out readers too while the
    // scheme uses a rollback journal.
    explicit Writer(const QString &path, const QString &begin)
        : m_name(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", m_name);
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(begin);
        // Row 99 is never committed, so finding it in a copy would mean that the copy was made
        // from an unfinished write.
        QSqlQuery(db).exec("insert into items values (99, 'uncommitted', 'P99', 1.0, 0)");
    }
    ~Writer()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name);
            QSqlQuery(db).exec("rollback");
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

private:
    QString m_name;
};

}

// Qt Test runs each private slot as a test. A slot whose name ends in _data supplies the rows for
// the test of the same name, which then runs once for each row, with init() and cleanup() around
// each run.
class TestSchemeBackup : public QObject
{
    Q_OBJECT

private slots:
    // Every data row gets a fresh folder and an empty hook, so neither files nor queued answers
    // carry over from one row to the next.
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
        KModal::TestHook::clear();
    }
    void cleanup() { KModal::TestHook::disable(); }

    // Copies are named by time and step, listed newest first, and only the
    // newest are kept; files that are no copies are left alone.
    void takeListAndKeepTheNewest_data()
    {
        QTest::addColumn<qint64>("memoryLimit");
        // 256 MB is far above the size of this scheme and 0 is below any size, so the rows take
        // the two ways of copying with the same small file.
        QTest::newRow("in one go") << qint64(256) * 1024 * 1024;
        QTest::newRow("page by page") << qint64(0);
    }
    void takeListAndKeepTheNewest()
    {
        QFETCH(qint64, memoryLimit);
        writeScheme();
        // Two files that must survive the pruning. copy.db3 has the right extension but no time
        // and step in its name, so the extension alone must not make a file a copy.
        QVERIFY(TestSupport::writeFile(configPath("backups/brand/notes.txt"), "mine"));
        QVERIFY(TestSupport::writeFile(configPath("backups/brand/copy.db3"), "mine"));
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        backups.setMemoryLimit(memoryLimit);
        QString first;
        QVERIFY(backups.take("brand.db3", "set-all", &first));
        // The exact form of the name matters, because time and step are read back from it for the
        // list.
        QVERIFY2(QFileInfo(first).fileName().contains(QRegularExpression("^\\d{8}-\\d{6}-\\d{3}Z-set-all\\.db3$")),
                 qPrintable(first));
        QCOMPARE(itemsOf(first), (QStringList{"1=one", "2=two"}));
        QCOMPARE(rows(first, "pragma integrity_check"), QStringList{"ok"});

        // Together with the first one, kKept + 3 copies are taken, so three must go, the first
        // among them. Even turns are named merge and odd ones drop-table. The last turn is kKept +
        // 1 and the oldest one kept is turn 2, so the two step checks below hold as long as kKept
        // is even.
        for (int i = 0; i < KSchemeBackup::kKept + 2; ++i)
            QVERIFY(backups.take("brand.db3", i % 2 ? "drop-table" : "merge"));
        const QList<KSchemeBackup::Entry> entries = backups.list("brand");
        QCOMPARE(entries.size(), KSchemeBackup::kKept);
        QVERIFY(!QFileInfo::exists(first));
        QCOMPARE(entries.first().step, QStringLiteral("drop-table"));
        QCOMPARE(entries.last().step, QStringLiteral("merge"));
        // Strictly later, not just equal: copies taken in quick succession must still have times
        // of their own, or their order would be open.
        for (int i = 1; i < entries.size(); ++i)
            QVERIFY(entries.at(i - 1).time > entries.at(i).time);
        QVERIFY(qAbs(entries.first().time.secsTo(QDateTime::currentDateTime())) < 60);
        QCOMPARE(entries.first().scheme, QStringLiteral("brand"));
        // The two extra files are notes.txt and copy.db3.
        QCOMPARE(backupFiles("brand").size(), KSchemeBackup::kKept + 2);
        QVERIFY(backupFiles("brand").contains("notes.txt") && backupFiles("brand").contains("copy.db3"));
        // A file ending in .part is a copy in the making; none may be left once take() has
        // returned.
        QCOMPARE(backupFiles("brand").filter(".part").size(), 0);
        QCOMPARE(backups.schemes(), QStringList{"brand"});
    }

    // A copy holds what is committed, even while another program is writing;
    // in write-ahead-log mode that includes the commits not yet in the file.
    void copyIsConsistentDuringAWrite_data()
    {
        QTest::addColumn<bool>("writeAheadLog");
        QTest::newRow("rollback journal") << false;
        QTest::newRow("write-ahead log") << true;
    }
    void copyIsConsistentDuringAWrite()
    {
        QFETCH(bool, writeAheadLog);
        writeScheme();
        QStringList committed{"1=one", "2=two"};
        const QString keeperName = QUuid::createUuid().toString();
        {
            QSqlDatabase keeper = QSqlDatabase::addDatabase("QSQLITE", keeperName);
            keeper.setDatabaseName(configPath("brand.db3"));
            QVERIFY(keeper.open());
            if (writeAheadLog) {
                QSqlQuery query(keeper);
                QVERIFY(query.exec("pragma journal_mode = wal") && query.next());
                QCOMPARE(query.value(0).toString(), QStringLiteral("wal"));
                // Turns off the automatic checkpoint, so the row inserted next stays in the log
                // and is not moved into the database file.
                QVERIFY(query.exec("pragma wal_autocheckpoint = 0"));
                QVERIFY(query.exec("insert into items values (3, 'three', 'P3', 1.0, 0)"));
                committed.append("3=three");
            }
        }
        {
            // With a plain "begin" the scheme remains readable while the insert is pending, so the
            // copy has to succeed.
            const Writer writer(configPath("brand.db3"), "begin");
            KSchemeBackup backups(KOEMConfigDialog::configFolder());
            QString copy;
            QVERIFY(backups.take("brand.db3", "set-all", &copy));
            // Row 3, which is committed but only in the log, must be there in the second case; row
            // 99 must be missing in both.
            QCOMPARE(itemsOf(copy), committed);
            QCOMPARE(rows(copy, "pragma integrity_check"), QStringList{"ok"});
        }
        QSqlDatabase::removeDatabase(keeperName);
    }

    // The program takes copies of the scheme it has open, whose connection may
    // be reading; taking the copy must not drop that connection's lock, which
    // keeps other programs from writing under it.
    void copyKeepsTheLocksOfThisProgram()
    {
        writeScheme();
        const QString readerName = QUuid::createUuid().toString();
        {
            QSqlDatabase reader = QSqlDatabase::addDatabase("QSQLITE", readerName);
            reader.setDatabaseName(configPath("brand.db3"));
            QVERIFY(reader.open());
            QSqlQuery reading(reader);
            // A select that has been stepped but not finished holds SQLite's shared lock. Without
            // next() or with finish() here there would be no lock to lose.
            QVERIFY(reading.exec("begin") && reading.exec("select id from items") && reading.next());

            // On POSIX systems, closing any descriptor of a file drops all locks the process holds
            // on it. A copy made by simply opening, reading and closing the scheme would therefore
            // release the reader's lock unnoticed.
            QVERIFY(KSchemeBackup(KOEMConfigDialog::configFolder()).take("brand.db3", "set-all"));

            QProcess otherProgram;
            // It has to be another process: locks of this kind do not stand between connections
            // within one process. The exclusive transaction must fail while the shared lock is
            // held.
            otherProgram.start("sqlite3", {configPath("brand.db3"), "begin exclusive; commit;"});
            QVERIFY2(otherProgram.waitForFinished(30000), "the sqlite3 shell did not run");
            QVERIFY2(otherProgram.exitCode() != 0 && otherProgram.readAllStandardError().contains("locked"),
                     "another program could write the scheme while this one was reading it");
            // The select is finished before the commit so that the read transaction really ends
            // and the connection can be removed.
            reading.finish();
            QVERIFY(reading.exec("commit"));
        }
        QSqlDatabase::removeDatabase(readerName);
    }

    void failedBackupsSayWhy_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("reason");
        // The second value is a part of the message that must appear. For the blocked folder it is
        // just the folder's name, since the rest of the wording depends on the system.
        QTest::newRow("no scheme file") << "missing" << "the scheme file does not exist";
        QTest::newRow("backups folder cannot be made") << "backups is a file" << "backups";
        QTest::newRow("not a database") << "not a database" << "file is not a database";
        QTest::newRow("locked by another program") << "locked" << "locked by another program";
    }
    void failedBackupsSayWhy()
    {
        QFETCH(QString, problem);
        QFETCH(QString, reason);
        writeScheme();
        if (problem == "missing")
            QVERIFY(QFile::remove(configPath("brand.db3")));
        if (problem == "backups is a file")
            QVERIFY(TestSupport::writeFile(configPath("backups"), "in the way"));
        // 8192 bytes without SQLite's file header: the file exists and can be opened, and fails
        // only when it is read as a database.
        if (problem == "not a database")
            QVERIFY(TestSupport::writeFile(configPath("brand.db3"), QByteArray(8192, 'x')));
        // Declared outside the condition so that the lock lasts until the end of the test and not
        // just until the end of the if.
        std::unique_ptr<Writer> writer;
        if (problem == "locked")
            writer = std::make_unique<Writer>(configPath("brand.db3"), "begin exclusive");

        const KResult result = KSchemeBackup(KOEMConfigDialog::configFolder()).take("brand.db3", "set-all");
        QVERIFY(!result);
        QCOMPARE(result.step, QStringLiteral("Backing up the scheme"));
        QVERIFY2(result.message().contains(reason), qPrintable(result.message()));
        QVERIFY(!result.object.isEmpty());
        // A failed copy must leave no file behind, not even a partial one. In one row backups is
        // itself a file, and then there is no folder to look into.
        if (QFileInfo(configPath("backups")).isDir())
            QCOMPARE(backupFiles("brand"), QStringList());
    }

    void restoreReplacesAndKeepsTheReplacedState()
    {
        // The mixed case of the name is deliberate: the restored file must get back exactly this
        // name, and the copies are listed under Brand.
        writeScheme({"old"}, "Brand.DB3");
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QVERIFY(backups.take("Brand.DB3", "set-all"));
        writeScheme({"new", "newer"}, "Brand.DB3");

        // The oldest of a full set of copies is restored although the copy of the replaced state prunes it.
        for (int i = 1; i < KSchemeBackup::kKept; ++i)
            QVERIFY(backups.take("Brand.DB3", "merge"));
        const KSchemeBackup::Entry oldest = backups.list("Brand").last();
        QCOMPARE(oldest.step, QStringLiteral("set-all"));
        QVERIFY(backups.restore(oldest));
        QVERIFY(!QFileInfo::exists(configPath("Brand.DB3.part")));

        QCOMPARE(itemsOf(configPath("Brand.DB3")), QStringList{"1=old"});
        // The name filter ignores case, so a second file spelled brand.db3 would show up here, as
        // would a leftover journal or partial file.
        QCOMPARE(QDir(KOEMConfigDialog::configFolder()).entryList({"Brand*"}, QDir::Files), QStringList{"Brand.DB3"});
        const KSchemeBackup::Entry replaced = backups.list("Brand").first();
        QCOMPARE(replaced.step, QStringLiteral("restore"));
        QCOMPARE(itemsOf(replaced.path), (QStringList{"1=new", "2=newer"}));
        // One copy was added and one pruned, so the number is the same as before.
        QCOMPARE(backups.list("Brand").size(), KSchemeBackup::kKept);
    }

    void restoreBringsBackADeletedScheme()
    {
        writeScheme({"kept"});
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QVERIFY(backups.take("brand.db3", "delete-scheme"));
        QVERIFY(QFile::remove(configPath("brand.db3")));
        // The name of the scheme is known from its backups alone, as the scheme file itself is
        // gone.
        QCOMPARE(backups.schemes(), QStringList{"brand"});
        QVERIFY(backups.restore(backups.list("brand").first()));
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=kept"});
        // There was no scheme file to replace, so no copy of a replaced state was added.
        QCOMPARE(backups.list("brand").size(), 1);
    }

    void damagedBackupIsNotRestored()
    {
        writeScheme({"current"});
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QString copy;
        QVERIFY(backups.take("brand.db3", "set-all", &copy));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // With SQLite's usual page size of 4096 this overwrites the second page and leaves the
        // header on the first intact. The file still looks like a database, so only a check of its
        // content can find the damage.
        QVERIFY(file.seek(4096));
        QVERIFY(file.write(QByteArray(4096, '\x5a')) == 4096);
        file.close();

        const KResult result = backups.restore(backups.list("brand").first());
        QVERIFY(!result);
        QCOMPARE(result.step, QStringLiteral("Restoring the backup"));
        QCOMPARE(result.object, copy);
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=current"});
        // A refused restore adds no copy of the present state, and the next line shows that it
        // leaves no partial file beside the scheme.
        QCOMPARE(backups.list("brand").size(), 1);
        QCOMPARE(QDir(KOEMConfigDialog::configFolder()).entryList(QDir::Files), QStringList{"brand.db3"});
    }

    // However the clocks stand, the copy just taken is the newest and is
    // kept: the copies already there may carry later times (a clock set back,
    // a computer in a zone further east sharing the config folder, the hour
    // that repeats when daylight saving time ends).
    void copyJustTakenIsNeverPruned_data()
    {
        // Tells how far the newest of the existing copies lies ahead of the present time; -10
        // means ten minutes ago. The last two rows use names without the Z, which are read as
        // local time here.
        QTest::addColumn<int>("minutesAhead");
        QTest::addColumn<bool>("localTimeNames");
        QTest::newRow("clocks right") << -10 << false;
        QTest::newRow("clock set back an hour") << 60 << false;
        QTest::newRow("older names, taken eight hours further east") << 8 * 60 << true;
        QTest::newRow("older names, taken in the first pass of a repeated hour") << 59 << true;
    }
    void copyJustTakenIsNeverPruned()
    {
        QFETCH(int, minutesAhead);
        QFETCH(bool, localTimeNames);
        writeScheme({"earlier"});
        QVERIFY(QDir().mkpath(configPath("backups/brand")));
        const QDateTime newestEarlier = QDateTime::currentDateTimeUtc().addSecs(minutesAhead * 60);
        QStringList earlier;
        for (int i = 0; i < KSchemeBackup::kKept; ++i) {
            // The copies lie one minute apart. Each older one is put in front, so first() is the
            // oldest and last() the newest, kKept - 1 minutes later.
            earlier.prepend(backupName(newestEarlier.addSecs(-60 * i), "merge", localTimeNames));
            QVERIFY(QFile::copy(configPath("brand.db3"), configPath("backups/brand/" + earlier.first())));
        }
        // The earlier copies hold "earlier" and the scheme now holds "now", so the content shows
        // which copy is which.
        writeScheme({"now"});

        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QString copy;
        QVERIFY(backups.take("brand.db3", "set-all", &copy));
        const QList<KSchemeBackup::Entry> entries = backups.list("brand");
        QCOMPARE(entries.size(), KSchemeBackup::kKept);
        QCOMPARE(entries.first().path, copy);
        QCOMPARE(itemsOf(copy), QStringList{"1=now"});
        // With copies dated an hour ahead, the present time would put the new copy behind them.
        // Its time must therefore be later than the newest one there, whatever the clock says.
        QVERIFY(entries.first().time > entries.at(1).time);
        // The oldest of the earlier copies made room.
        QVERIFY(!QFileInfo::exists(configPath("backups/brand/" + earlier.first())));
        QVERIFY(QFileInfo::exists(configPath("backups/brand/" + earlier.last())));
        // This looks at the newest copy, so it holds only if the copy just taken counts as the
        // newest.
        QVERIFY(backups.hasCurrentCopy("brand.db3"));
    }

    // Copies named by earlier versions, in local time, are listed in their
    // place among the new ones and can be restored.
    void olderLocalTimeNamesListAndRestore()
    {
        writeScheme({"old"});
        QVERIFY(QDir().mkpath(configPath("backups/brand")));
        const QDateTime anHourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
        // One copy from an hour ago has a local-time name, another a minute older has a UTC name.
        // Sorted as text, the two would be hours apart in most zones; sorted by the moment they
        // stand for, they are neighbours.
        const QString older = backupName(anHourAgo, "set-all", true);
        QVERIFY(QFile::copy(configPath("brand.db3"), configPath("backups/brand/" + older)));
        QVERIFY(QFile::copy(configPath("brand.db3"),
                            configPath("backups/brand/" + backupName(anHourAgo.addSecs(-60), "merge", false))));
        writeScheme({"new"});
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QVERIFY(backups.take("brand.db3", "drop-table"));

        const QList<KSchemeBackup::Entry> entries = backups.list("brand");
        // Expected order: the copy taken just now, then the one from 60 minutes ago, then the one
        // from 61 minutes ago.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(0).step, QStringLiteral("drop-table"));
        QCOMPARE(entries.at(1).step, QStringLiteral("set-all"));
        // The local time in the name must lead back to the same moment in UTC.
        QCOMPARE(entries.at(1).time.toSecsSinceEpoch(), anHourAgo.toSecsSinceEpoch());
        QCOMPARE(entries.at(2).step, QStringLiteral("merge"));
        // The second argument names the configured tables, of which the backup must hold at least
        // one.
        QVERIFY(backups.restore(entries.at(1), {"items"}));
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=old"});
    }

    // Whether the newest copy still holds the scheme is told by what both
    // hold, not by the clock or the time of change.
    void currentCopyIsToldByContent_data()
    {
        // The words in this column are looked for one by one in the test, so a row can combine
        // steps: "change and back" makes both updates, and "ahead and change" both renames the
        // copy and changes the scheme.
        QTest::addColumn<QString>("afterCopy");
        QTest::addColumn<bool>("current");
        QTest::newRow("nothing changed") << "" << true;
        QTest::newRow("a row changed") << "change" << false;
        QTest::newRow("a row changed and changed back") << "change and back" << true;
        QTest::newRow("file touched later, rows the same") << "touch" << true;
        QTest::newRow("copy named eight hours ahead, a row changed") << "ahead and change" << false;
        QTest::newRow("no copy") << "remove copy" << false;
    }
    void currentCopyIsToldByContent()
    {
        QFETCH(QString, afterCopy);
        QFETCH(bool, current);
        writeScheme({"one", "two"});
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QString copy;
        QVERIFY(backups.take("brand.db3", "merge", &copy));
        const QString scheme = configPath("brand.db3");
        if (afterCopy.contains("change"))
            QVERIFY(TestSupport::writeSqlite(scheme, {"update items set name = 'uno' where id = 1"}));
        // Puts the first value back. The file has been written twice since the copy, but the rows
        // are again the same, so the copy counts as current.
        if (afterCopy.contains("back"))
            QVERIFY(TestSupport::writeSqlite(scheme, {"update items set name = 'one' where id = 1"}));
        if (afterCopy == "touch") {
            QFile file(scheme);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Moves only the time of change, one hour into the future. A comparison of times would
            // call the copy outdated.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
        }
        // The new name makes the copy look eight hours younger than the change to the scheme. A
        // comparison of times would call it current, although a row differs.
        if (afterCopy.startsWith("ahead"))
            QVERIFY(QFile::rename(copy, configPath("backups/brand/"
                                                   + backupName(QDateTime::currentDateTimeUtc().addSecs(8 * 3600),
                                                                "merge", true))));
        if (afterCopy == "remove copy")
            QVERIFY(QFile::remove(copy));
        QCOMPARE(backups.hasCurrentCopy("brand.db3"), current);
    }

    // A copy that is no scheme is refused, saying why, and changes nothing.
    void restoreRefusesWhatIsNoScheme_data()
    {
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("reason");
        // Each reason must be the real one for its file, so an empty file and a database without
        // tables are told apart, although SQLite opens an empty file as an empty database.
        QTest::newRow("empty file") << "empty" << "the backup is empty (0 bytes)";
        QTest::newRow("database without tables") << "no tables" << "the backup holds no tables";
        QTest::newRow("no configured table") << "other tables"
                                             << "the backup holds none of the configured tables (items, series_1)";
        QTest::newRow("a page overwritten") << "damaged" << "the backup is damaged: ";
        QTest::newRow("not a database") << "text" << "file is not a database";
    }
    void restoreRefusesWhatIsNoScheme()
    {
        QFETCH(QString, backup);
        QFETCH(QString, reason);
        writeScheme({"current"});
        QVERIFY(QDir().mkpath(configPath("backups/brand")));
        // The name has the form of a real copy; otherwise the file would not be listed and could
        // not be offered for a restore at all.
        const QString path = configPath("backups/brand/" + backupName(QDateTime::currentDateTimeUtc(), "merge", false));
        if (backup == "empty")
            QVERIFY(TestSupport::writeFile(path, QByteArray()));
        if (backup == "no tables")
            QVERIFY(TestSupport::writeSqlite(path, {"pragma user_version = 7"}));
        if (backup == "other tables")
            QVERIFY(TestSupport::writeSqlite(path, {"create table extra (x integer)", "insert into extra values (1)"}));
        if (backup == "text")
            QVERIFY(TestSupport::writeFile(path, QByteArray(8192, 'x')));
        if (backup == "damaged") {
            QVERIFY(TestSupport::writeSqlite(path, {"create table items (id integer primary key, name text)",
                                                    "create index items_name on items (name)"}));
            QStringList rows;
            // 400 names of 200 characters take about 80,000 bytes, or some twenty pages of 4096,
            // besides the index. The overwritten part is therefore a page in use and not the end
            // of the file.
            for (int i = 0; i < 400; ++i)
                rows.append(QString("insert into items (name) values ('%1')").arg(QString(200, QChar('a' + i % 26))));
            QVERIFY(TestSupport::writeSqlite(path, rows));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The start of the fourth page, again with pages of 4096 bytes. The header and the
            // table definitions on the first page stay readable, so the file opens and only its
            // content is broken.
            QVERIFY(file.seek(3 * 4096));
            QVERIFY(file.write(QByteArray(300, '\x07')) == 300);
        }
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QCOMPARE(backups.list("brand").size(), 1);
        const KResult result = backups.restore(backups.list("brand").first(), {"items", "series_1"});
        QVERIFY(!result);
        QCOMPARE(result.step, QStringLiteral("Restoring the backup"));
        QCOMPARE(result.object, path);
        // "not an error" is SQLite's text for success. It would appear if the message were fetched
        // after the failing status had been replaced by a later call.
        QVERIFY2(result.reason.contains(reason) && !result.reason.contains("not an error"), qPrintable(result.reason));
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=current"});
        QCOMPARE(backups.list("brand").size(), 1);
        // Neither a partial file nor a journal may remain beside the scheme.
        QCOMPARE(QDir(KOEMConfigDialog::configFolder()).entryList(QDir::Files), QStringList{"brand.db3"});
    }

    // A full disk is named as such, for a backup and for a restore.
    void fullDiskSaysSo_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("backup") << "take";
        QTest::newRow("restore") << "restore";
    }
    void fullDiskSaysSo()
    {
        QFETCH(QString, work);
        QStringList names;
        // 300 names of 1000 characters make the scheme at least 300,000 bytes, well over the
        // 65,536 that the small file system holds.
        for (int i = 0; i < 300; ++i)
            names.append(QString(1000, QChar('a' + i % 26)));
        writeScheme(names);
        QByteArray output;
        if (work == "take") {
            // The mount point must exist before the mount. The small file system covers only the
            // backups folder, so the scheme itself stays readable outside it.
            QVERIFY(QDir().mkpath(configPath("backups")));
            output = onSmallFileSystem(configPath("backups"), 64 * 1024,
                                       {"take", KOEMConfigDialog::configFolder(), "brand.db3", "set-all"});
        } else {
            // The scheme folder is the small file system; the copy lies elsewhere.
            const QString copy = QDir(QCoreApplication::applicationDirPath()).filePath("work/big-copy.db3");
            QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
            // QFile::copy() does not overwrite, so a copy left by an earlier run would make the
            // next line fail.
            QFile::remove(copy);
            QVERIFY(QFile::copy(configPath("brand.db3"), copy));
            const QString small = QDir(QCoreApplication::applicationDirPath()).filePath("small-config");
            QVERIFY(QDir().mkpath(small));
            output = onSmallFileSystem(small, 64 * 1024, {"restore", small, "brand", copy, "items"});
        }
        // Only a null array means that there was no namespace; any output of the tool goes on to
        // the check below.
        if (output.isNull())
            QSKIP("No mount namespace can be had here (unshare -rm), so no small file system to fill");
        // The cause must be given in words; a fallback text for an unknown error would not tell
        // the user what to do.
        QVERIFY2(output.contains(": the disk is full") && !output.contains("Unknown error"), output.constData());
    }

    // Each step that changes many rows or a whole file is preceded by a copy
    // of the scheme as it was; a merge that adds nothing takes none.
    void dialogBacksUpBeforeEachStep_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *step : {"delete-scheme", "drop-table", "set-all", "merge", "json-import", "excel-import"})
            QTest::newRow(step) << QString(step);
    }
    void dialogBacksUpBeforeEachStep()
    {
        QFETCH(QString, step);
        writeConfig();
        writeScheme();
        if (step == "merge") {
            // The master has a product that the scheme lacks.
            QVERIFY(TestSupport::writeSqlite(QDir(QCoreApplication::applicationDirPath()).filePath("product.mdb"),
                                             {"create table items (id integer, name text)",
                                              "create table __product_idx (product_code text, price double)",
                                              "insert into __product_idx values ('NEW', 2.0)"}));
            // Adds the empty table to the scheme that writeScheme() made; the statements run on
            // the existing file.
            QVERIFY(TestSupport::writeSqlite(configPath("brand.db3"),
                                             {"create table __product_idx (product_code text, price double)"}));
            QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Items"}, {"table_name", "items"}},
                                                 QJsonObject{{"table_name", "__product_idx"},
                                                             {"col_names", QJsonArray{"product_code", "price"}}}}));
        }
        // Read before the dialog is built, because the merge runs while the dialog opens. That is
        // also why the merge has no branch among the steps below.
        const QStringList before = itemsOf(configPath("brand.db3"));
        KOEMConfigDialog dialog;
        if (step == "delete-scheme") {
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
        } else if (step == "drop-table") {
            auto *others = dialog.findChild<QListView *>("listView_OtherTables");
            // Selects the first table outside the configuration; DeleteOtherTable() works on this
            // selection.
            others->setCurrentIndex(others->model()->index(0, 0));
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            dialog.DeleteOtherTable();
        } else if (step == "set-all") {
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            dialog.setAllRowNotSales();
        } else if (step == "json-import") {
            const QString marks = QDir(QCoreApplication::applicationDirPath()).filePath("work/marks.json");
            // Created when the dialog is already open. AB123 is the code of the first row, and its
            // mark goes from 0 in the table to true in the JSON file, so the import has a change
            // to make.
            QVERIFY(TestSupport::writeSqlite(configPath("brand.db3"),
                                             {"create table __product_idx (product_code text, is_not_for_sale integer)",
                                              "insert into __product_idx values ('AB123', 0)"}));
            QVERIFY(TestSupport::writeFile(marks, R"({"idx_table": [{"product_code": "AB123", "is_not_for_sale": true}]})"));
            KModal::TestHook::pushAnswer(marks);
            KModal::TestHook::pushAnswer(0); // Import, after the preview
            dialog.importOldJsonFormat();
        } else if (step == "excel-import") {
            importExcelList(dialog);
        }

        // The folder also keeps the scheme's edit history.
        const QStringList copies = backupFiles("brand").filter(QRegularExpression("\\.db3$"));
        QCOMPARE(copies.size(), 1);
        QVERIFY2(copies.first().endsWith("-" + step + ".db3"), qPrintable(copies.first()));
        // The copy must show the rows as they were before the step; a copy taken during or after
        // it would differ.
        QCOMPARE(itemsOf(configPath("backups/brand/" + copies.first())), before);
        if (step == "merge") {
            // The copy has no product yet and the scheme has NEW, so the copy was taken before the
            // first row was added.
            QCOMPARE(rows(configPath("backups/brand/" + copies.first()), "select count(*) from __product_idx"),
                     QStringList{"0"});
            QCOMPARE(rows(configPath("brand.db3"), "select product_code from __product_idx"), QStringList{"NEW"});
            // Opened again, the scheme lacks nothing: no further copy.
            KOEMConfigDialog again;
            QCOMPARE(backupFiles("brand").size(), 1);
        }
        // Hook entries are kept for the whole run, so a warning at any point fails the test even
        // if the step itself succeeded.
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY2(shown.kind != KModal::Kind::Warning, qPrintable(shown.text));
    }

    // A copy that cannot be written stops the step, which says why.
    void failedBackupStopsTheStep_data()
    {
        QTest::addColumn<QString>("step");
        // The merge is missing here because it runs while the dialog opens, before this test puts
        // the obstacle in place; the next test covers it.
        for (const char *step : {"delete-scheme", "drop-table", "set-all", "excel-import"})
            QTest::newRow(step) << QString(step);
    }
    void failedBackupStopsTheStep()
    {
        QFETCH(QString, step);
        writeConfig();
        writeScheme();
        KOEMConfigDialog dialog;
        // A file with the name of the backups folder makes it impossible to create that folder. It
        // is written after the dialog is open, so the step itself is the first to meet it.
        QVERIFY(TestSupport::writeFile(configPath("backups"), "in the way"));
        // Drops whatever opening the dialog has shown, so last() below belongs to the step.
        KModal::TestHook::clear();
        if (step == "delete-scheme") {
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            QVERIFY(TestSupport::clickButton(&dialog, "pushButton_Delete"));
        } else if (step == "drop-table") {
            auto *others = dialog.findChild<QListView *>("listView_OtherTables");
            others->setCurrentIndex(others->model()->index(0, 0));
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            dialog.DeleteOtherTable();
        } else if (step == "set-all") {
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
            dialog.setAllRowNotSales();
        } else {
            importExcelList(dialog);
        }
        const KModal::Shown box = KModal::TestHook::last();
        QCOMPARE(box.kind, KModal::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Warning"));
        // The first line says what became of the user's data, the second which operation failed;
        // the path shows where to look.
        QVERIFY2(box.text.startsWith("Nothing was changed: the scheme could not be backed up first.\n"
                                     "Backing up the scheme: ")
                     && box.text.contains(configPath("backups")),
                 qPrintable(box.text));
        // One check for each kind of damage: the dropped table, the sales marks and the imported
        // names. They are the same for all rows, since no step may have changed anything.
        QCOMPARE(rows(configPath("brand.db3"), "select name from sqlite_master where type = 'table' order by name"),
                 (QStringList{"extra", "items"}));
        QCOMPARE(rows(configPath("brand.db3"), "select count(*) from items where is_not_for_sale = 0"), QStringList{"2"});
        QCOMPARE(rows(configPath("brand.db3"), "select name from items order by id"), (QStringList{"one", "two"}));
        // After a deletion that was called off, the scheme must still be selected and its table
        // shown, not just left on disk.
        QCOMPARE(currentScheme(dialog), QStringLiteral("brand.db3"));
        QCOMPARE(shownTable(dialog), QStringLiteral("items"));
    }

    void failedBackupStopsTheMerge()
    {
        QVERIFY(TestSupport::writeSqlite(QDir(QCoreApplication::applicationDirPath()).filePath("product.mdb"),
                                         {"create table __product_idx (product_code text, price double)",
                                          "insert into __product_idx values ('NEW', 2.0)"}));
        QVERIFY(TestSupport::writeSqlite(configPath("brand.db3"),
                                         {"create table __product_idx (product_code text, price double)"}));
        QVERIFY(TestSupport::writeOemConfig({QJsonObject{{"catalog", "Products"},
                                                         {"table_name", "__product_idx"},
                                                         {"col_names", QJsonArray{"product_code", "price"}}}}));
        // In place before the dialog is built, because building it starts the merge.
        QVERIFY(TestSupport::writeFile(configPath("backups"), "in the way"));
        KOEMConfigDialog dialog;
        // Exactly one box: the failure is reported once, and the dialog opens all the same, as the
        // last check shows.
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QVERIFY2(KModal::TestHook::last().text.startsWith(
                     "The new rows of the product database were not added: the scheme could not be backed up.\n"),
                 qPrintable(KModal::TestHook::last().text));
        QCOMPARE(rows(configPath("brand.db3"), "select count(*) from __product_idx"), QStringList{"0"});
        QCOMPARE(shownTable(dialog), QStringLiteral("__product_idx"));
    }

    // The scheme selector's menu leads to every backup, the open scheme's
    // first, and a restored scheme is open with its restored rows.
    void restoreThroughTheSchemeMenu()
    {
        writeConfig();
        writeScheme({"deleted"}, "gone.db3");
        writeScheme({"before"});
        // The copy of gone.db3 is taken before the file is removed, which leaves a scheme that
        // exists only as a backup. brand.db3 is backed up with "before" and then rewritten with
        // "after", so a restore can be seen in the rows.
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QVERIFY(backups.take("gone.db3", "delete-scheme"));
        QVERIFY(QFile::remove(configPath("gone.db3")));
        QVERIFY(backups.take("brand.db3", "set-all"));
        writeScheme({"after"});

        KOEMConfigDialog dialog;
        auto *combo = dialog.findChild<QComboBox *>("comboBox_scheme");
        QCOMPARE(combo->contextMenuPolicy(), Qt::CustomContextMenu);
        QStringList menuTexts;
        // PopSchemeMenu() does not return while the menu is open, so the timer must be started
        // first. It reads the entries from inside the menu's event loop and closes the menu, which
        // lets the call below return.
        QTimer::singleShot(50, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *action : menu->actions())
                    menuTexts.append(action->text());
                menu->close();
            }
        });
        dialog.PopSchemeMenu(QPoint());
        QCOMPARE(menuTexts, (QStringList{"Restore backup...", "Compare...", "Update all schemes from master"}));

        // Cancelled choice, then No to the question: nothing changes.
        dialog.restoreBackup();
        // The first answer picks entry 0 of the list, the second replies to the question that
        // follows.
        KModal::TestHook::pushAnswer(0);
        KModal::TestHook::pushAnswer(QMessageBox::No);
        dialog.restoreBackup();
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=after"});

        // Forgets the boxes of the two cancelled attempts, so the positions below count from the
        // successful one.
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(0);
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.restoreBackup();
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        // In order: the choice of a backup, the question and the report. The question and the
        // report repeat the chosen entry word for word, so the user can tell which backup is
        // meant.
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).kind, KModal::Kind::Choice);
        QCOMPARE(shown.at(0).title, QStringLiteral("Restore backup"));
        QCOMPARE(shown.at(0).text, QStringLiteral("Choose the backup to restore:"));
        const QStringList listed = shown.at(0).buttons;
        QCOMPARE(listed.size(), 2);
        // The step in the file name is shown as readable text: set-all becomes "Set all" and
        // delete-scheme becomes "Delete scheme".
        QVERIFY2(listed.at(0).startsWith("brand - ") && listed.at(0).endsWith(" - before: Set all"), qPrintable(listed.at(0)));
        QVERIFY2(listed.at(1).startsWith("gone - ") && listed.at(1).endsWith(" - before: Delete scheme"), qPrintable(listed.at(1)));
        QCOMPARE(shown.at(1).text, "Replace the scheme brand by this backup?\n" + listed.at(0)
                                       + "\nThe scheme as it is now is backed up first.");
        QCOMPARE(shown.at(2).text, "The scheme brand was restored from this backup:\n" + listed.at(0));

        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=before"});
        // The replaced rows are not lost: the newest copy is now the one that the restore itself
        // took, holding "after".
        QCOMPARE(backups.list("brand").first().step, QStringLiteral("restore"));
        QCOMPARE(itemsOf(backups.list("brand").first().path), QStringList{"1=after"});
        QCOMPARE(currentScheme(dialog), QStringLiteral("brand.db3"));
        auto *model = qobject_cast<QSqlTableModel *>(dialog.findChild<QTableView *>("tableView")->model());
        // Column 1 is the name. The view must show the restored row, not one still held from the
        // replaced file.
        QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("before"));

        // The deleted scheme comes back, listed and open.
        KModal::TestHook::clear();
        // The list has grown by the copy from the last restore: brand's restore copy is 0, its
        // set-all copy is 1 and gone is 2.
        KModal::TestHook::pushAnswer(2);
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.restoreBackup();
        // There is no gone.db3 to replace, so the question speaks of bringing back and not of
        // replacing.
        QVERIFY2(KModal::TestHook::shown().at(1).text.startsWith("Bring back the deleted scheme gone from this backup?\n"),
                 qPrintable(KModal::TestHook::shown().at(1).text));
        QCOMPARE(itemsOf(configPath("gone.db3")), QStringList{"1=deleted"});
        // The selector has to be filled again after the restore, as gone.db3 was not there when
        // the dialog was built.
        QCOMPARE(combo->count(), 2);
        QCOMPARE(currentScheme(dialog), QStringLiteral("gone.db3"));
    }

    void restoreFailureKeepsTheSchemeOpen_data()
    {
        QTest::addColumn<QString>("backup");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a database") << "text" << "";
        QTest::newRow("none of the configured tables") << "other tables"
                                                       << "the backup holds none of the configured tables (items)";
    }
    void restoreFailureKeepsTheSchemeOpen()
    {
        QFETCH(QString, backup);
        QFETCH(QString, reason);
        writeConfig();
        writeScheme({"current"});
        KSchemeBackup backups(KOEMConfigDialog::configFolder());
        QString copy;
        QVERIFY(backups.take("brand.db3", "set-all", &copy));
        if (backup == "text") {
            // Overwrites the content and keeps the name, so the broken copy is still offered in
            // the list.
            QVERIFY(TestSupport::writeFile(copy, "not a database any more"));
        } else {
            // Removed first because the statements run on an existing file: otherwise items would
            // still be there and the copy would be accepted.
            QVERIFY(QFile::remove(copy));
            QVERIFY(TestSupport::writeSqlite(copy, {"create table extra (x integer)"}));
        }
        KOEMConfigDialog dialog;
        KModal::TestHook::pushAnswer(0);
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.restoreBackup();
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Warning);
        // The first line tells the user that the scheme is unchanged; the checks below hold the
        // program to it, on disk and in the open dialog.
        QVERIFY2(KModal::TestHook::last().text.startsWith("The backup was not restored; the scheme is as it was.\n"
                                                          "Restoring the backup: ")
                     && KModal::TestHook::last().text.endsWith(reason),
                 qPrintable(KModal::TestHook::last().text));
        QCOMPARE(itemsOf(configPath("brand.db3")), QStringList{"1=current"});
        QCOMPARE(currentScheme(dialog), QStringLiteral("brand.db3"));
        QCOMPARE(shownTable(dialog), QStringLiteral("items"));
    }

    void nothingToRestore()
    {
        writeConfig();
        writeScheme();
        KOEMConfigDialog dialog;
        dialog.restoreBackup();
        // One box and no more: with no backups there must be no empty list to choose from before
        // the message.
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("There is no backup to restore."));
    }
};

// Provides main() with the application object that the dialogs need. The moc output is included
// here because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSchemeBackup)
#include "tst_schemebackup.moc"
