/*
 * Checks that a scheme can be edited by one holder at a time, which a lock file naming user, host,
 * process and program sees to, while others open the scheme read-only. The rival is either a
 * separate process started by the test or a lock file written by hand with a chosen content and
 * age. The same rules are tested on KSchemeLock, on KSchemeSession and in the main window. The
 * fixture's schemes lack three of the master's rows, so row counts show whether a scheme was
 * merged or left alone.
 */
#include "KModal.h"
#include "KOEMConfigDialog.h"
#include "KSchemeBackup.h"
#include "KSchemeLock.h"
#include "KSchemeSession.h"
#include "TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QSysInfo>
#include <QTableView>
#include <QtTest>

namespace {

QString appFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString schemePath(const QString &fileName)
{
    return QDir(KOEMConfigDialog::configFolder()).filePath(fileName);
}

// Takes the path from KSchemeLock itself, so the tests look at and overwrite the very file the
// sessions use.
QString lockPathOf(const QString &fileName)
{
    return KSchemeLock::lockPath(schemePath(fileName));
}

// A master with two series and three products, a configuration of its two
// product tables, and the schemes named, each holding the first series and product only.
void writeFixture(const QStringList &schemes)
{
    // The schemes below lack series 2 and the products P2 and P3, so bringing one up to date adds
    // 1 + 2 = 3 rows. The counts expected in the tests rest on this.
    QVERIFY(TestSupport::writeSqlite(QDir(appFolder()).filePath("product.mdb"), {
        "create table __product_series (id_series integer, product_type integer, table_name text, series_name text)",
        "insert into __product_series values (1, 0, 'series_a', 'A')",
        "insert into __product_series values (2, 0, 'series_b', 'B')",
        "create table __product_idx (product_code text, id_series integer, name text)",
        "insert into __product_idx values ('P1', 1, 'one')",
        "insert into __product_idx values ('P2', 1, 'two')",
        "insert into __product_idx values ('P3', 2, 'three')",
    }));
    // Adding and deleting are allowed for the products, so when their buttons are disabled the
    // lock is the cause and not the configuration.
    QVERIFY(TestSupport::writeOemConfig(QJsonArray{
        QJsonObject{{"catalog", "Series"}, {"table_name", "__product_series"},
                    {"col_names", QJsonArray{"id_series", "series_name"}}},
        QJsonObject{{"catalog", "Products"}, {"table_name", "__product_idx"},
                    {"col_names", QJsonArray{"product_code", "name"}}, {"is_allow_add", true},
                    {"is_allow_del", true}},
    }));
    for (const QString &scheme : schemes) {
        // The columns are the configured col_names only; product_type and table_name stay in the
        // master.
        QVERIFY(TestSupport::writeSqlite(schemePath(scheme), {
            "create table __product_series (id_series integer, series_name text)",
            "insert into __product_series values (1, 'A')",
            "create table __product_idx (product_code text, name text)",
            "insert into __product_idx values ('P1', 'one')",
        }));
    }
}

// Gives "1" for a scheme still as the fixture wrote it and "3" after a merge, or an empty text
// when no row could be read.
QString productCount(const QString &scheme)
{
    return TestSupport::readRows(schemePath(scheme), "select count(*) from __product_idx").value(0);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever lock is there and sets its modification time back, since age decides whether
// an unreachable holder still counts: 400 seconds is past a limit of 300, 60 is not.
bool writeLockFile(const QString &path, const QByteArray &content, int secondsAgo)
{
    QFile file(path);
    // The content is flushed before the time is set; buffered data written afterwards would make
    // the file new again.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.flush())
        return false;
    // Qt can set a file's time only while the file is open, so this comes before the destructor
    // closes it.
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime);
}

}

// Each test starts from an empty set of schemes and with message boxes caught by the hook. Inner
// blocks in the tests are deliberate: leaving one destroys the session or dialog and thereby
// releases its lock.
class TestSchemeLock : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        TestSupport::freshAppFolder();
        KModal::TestHook::enable();
        KModal::TestHook::clear();
    }
    // Runs after a failed test as well, so the hook does not stay on.
    void cleanup() { KModal::TestHook::disable(); }

    void secondProgramOpensReadOnlyAndNamesTheHolder()
    {
        writeFixture({"brand.db3"});
        // Taken while the scheme is still free, so that the restore further down has a real backup
        // and is refused for the lock alone.
        QVERIFY(KSchemeBackup(KOEMConfigDialog::configFolder()).take("brand.db3", "test"));
        TestSupport::SchemeLockHolder holder;
        QVERIFY(holder.start(schemePath("brand.db3")));
        // The user must be able to find out who holds the scheme, so program, host and process id
        // all have to appear in the text.
        const QStringList holderNames{"kv_scheme_lock_holder", QSysInfo::machineHostName(), QString::number(holder.pid())};
        {
            KOEMConfigDialog dialog;
            // Not merged here: the holder's program adds the new rows.
            QVERIFY(KModal::TestHook::shown().isEmpty());
            auto *line = dialog.findChild<QLabel *>("label_readOnly");
            // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo()
            // tells whether the label would appear with it.
            QVERIFY(line->isVisibleTo(&dialog));
            QVERIFY2(line->text().startsWith("Opened read-only: "), qPrintable(line->text()));
            for (const QString &name : holderNames)
                QVERIFY2(line->text().contains(name), qPrintable(line->text()));
            QVERIFY(!dialog.findChild<QPushButton *>("pushButton_Delete")->isEnabled());
            QVERIFY(!dialog.findChild<QPushButton *>("pushButton_AddRow")->isEnabled());
            const QAbstractItemModel *shown = dialog.findChild<QTableView *>("tableView")->model();
            // Without a row the index below would be invalid and have no flags, and the check for
            // editing would pass while proving nothing.
            QVERIFY(shown->rowCount() > 0);
            QVERIFY(!(shown->flags(shown->index(0, 0)) & Qt::ItemIsEditable));
            KTableConfig products;
            QVERIFY(dialog.findTableConfig("Products", products));
            for (QAction *action : dialog.tableMenuActionsFor(products))
                QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        }

        // The session refuses every write, whatever the window offers.
        KSchemeSession session(appFolder());
        // The master is opened first so that the merge below is refused because of the lock and
        // not for want of a product database.
        QVERIFY(session.openMaster(QString()));
        session.loadConfig();
        KVERIFY_RESULT(session.openScheme("brand.db3"));
        QVERIFY(session.isReadOnly());
        for (const QString &name : holderNames)
            QVERIFY2(session.readOnlyReason().contains(name), qPrintable(session.readOnlyReason()));
        qint64 key = 0;
        // Reading works on a read-only scheme. The model supplies a real record and real rows, so
        // the calls below fail for the lock and not for empty arguments.
        QSqlTableModel model(nullptr, session.schemeDatabase());
        model.setTable("__product_idx");
        QVERIFY(model.select());
        // The calls run in the order listed, and each must leave the scheme as it was for the
        // next. mergeNewMasterRows returns more than a result, and its refusal is found in the
        // field backup.
        const QList<KResult> writes{
            session.addRow("__product_idx", "product_code", &key),
            session.deleteRow("__product_idx", model.record(0)),
            session.setColumnOfAllRows(&model, 1, "x", {}),
            session.backUp("set-all"),
            session.dropFurtherTable("extra"),
            session.mergeNewMasterRows().backup,
            session.removeScheme(),
            session.restore(session.backups().value(0)),
        };
        for (const KResult &write : writes) {
            QVERIFY2(write.is(KResult::Kind::Refused), qPrintable(write.message()));
            QVERIFY2(write.message().contains(QString::number(holder.pid())), qPrintable(write.message()));
        }
        // Also past the session: the connection itself is read-only.
        QVERIFY(!session.scheme().exec("insert into __product_idx values ('P9', 'nine')"));
        QVERIFY(!QSqlQuery(session.schemeDatabase()).exec("insert into __product_idx values ('P9', 'nine')"));
        // Shows that the refused removal left the file in place and that no insert or merge got
        // through.
        QVERIFY(QFile::exists(schemePath("brand.db3")));
        QCOMPARE(productCount("brand.db3"), QString("1"));

        // Once the holder has let go, the scheme opens for editing and gets the new rows.
        QVERIFY(holder.stop());
        // A holder that ends in the regular way removes its lock file.
        QVERIFY(!QFile::exists(lockPathOf("brand.db3")));
        // The session does not become writable by itself: the scheme has to be opened again for
        // another try at the lock.
        KVERIFY_RESULT(session.openScheme("brand.db3"));
        QVERIFY(!session.isReadOnly());
        QCOMPARE(session.readOnlyReason(), QString());
        QCOMPARE(session.mergeNewMasterRows().addedRows, 3);
    }

    // On the same host the process id can be checked, so the lock of a process that has ended is
    // taken over at once, however new the file is.
    void lockOfAnEndedProgramIsTakenOver()
    {
        writeFixture({"brand.db3"});
        TestSupport::SchemeLockHolder holder;
        QVERIFY(holder.start(schemePath("brand.db3")));
        // Killing the process leaves it no chance to remove its lock file, which the next line
        // confirms.
        holder.kill();
        QVERIFY(QFile::exists(lockPathOf("brand.db3")));
        {
            KSchemeSession session(appFolder());
            KVERIFY_RESULT(session.openScheme("brand.db3"));
            QVERIFY(!session.isReadOnly());
            KSchemeLock::Holder owner;
            // The takeover writes the file anew, so it must now name this process.
            QVERIFY(KSchemeLock::readHolder(readFile(lockPathOf("brand.db3")), &owner));
            QCOMPARE(owner.pid, QCoreApplication::applicationPid());
            QVERIFY(session.refreshLock());
            // The lock file is no scheme: neither the list nor the backups show it.
            QCOMPARE(session.schemeFileNames(), QStringList{"brand.db3"});
            KVERIFY_RESULT(session.backUp("test"));
            QCOMPARE(KSchemeBackup(session.configFolder()).schemes(), QStringList{"brand"});
        }
        // The session ended with the block above and took its lock file along.
        QVERIFY(!QFile::exists(lockPathOf("brand.db3")));
    }

    // The lock belongs to a session, not to a process. Both sessions have the same process id, and
    // the second is still kept from editing.
    void secondSessionOfOneProgramIsReadOnlyToo()
    {
        writeFixture({"brand.db3", "other.db3"});
        KSchemeSession first(appFolder());
        KVERIFY_RESULT(first.openScheme("brand.db3"));
        {
            KSchemeSession second(appFolder());
            KVERIFY_RESULT(second.openScheme("brand.db3"));
            QVERIFY(second.isReadOnly());
            // Switching lets go: the first can take the other scheme, the second this one.
            KVERIFY_RESULT(first.openScheme("other.db3"));
            // Opening the same scheme again is what gains the lock, now that the first session has
            // moved on to the other one.
            KVERIFY_RESULT(second.openScheme("brand.db3"));
            QVERIFY(!second.isReadOnly());
        }
        // The second session is gone and its lock with it; the first still lives and keeps the
        // lock of other.db3.
        QVERIFY(!QFile::exists(lockPathOf("brand.db3")));
        QVERIFY(QFile::exists(lockPathOf("other.db3")));
    }

    // Another host's processes cannot be seen: its lock is left behind only once it has not been touched for a while.
    void lockOfAnotherHostIsTakenOverOnceUntouched_data()
    {
        // The limit is set to 300 seconds in the test, so 60 and 10 lie within it and 400 lies
        // beyond.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<bool>("takenOver");
        const QByteArray otherHost = "user=bob\nhost=elsewhere.invalid\npid=4242\nprogram=KvOemConfig\n"
                                     "since=2026-12-18T08:00:00Z\n";
        QTest::newRow("touched lately") << otherHost << 60 << false;
        QTest::newRow("untouched") << otherHost << 400 << true;
        // Being written by another program, or cut short.
        QTest::newRow("no holder, new") << QByteArray() << 10 << false;
        // A content that names no host or process is treated by age alone, just like another
        // host's lock.
        QTest::newRow("no holder, old") << QByteArray("user=bob\n") << 400 << true;
    }
    void lockOfAnotherHostIsTakenOverOnceUntouched()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, secondsAgo);
        QFETCH(bool, takenOver);
        writeFixture({"brand.db3"});
        QVERIFY(writeLockFile(lockPathOf("brand.db3"), content, secondsAgo));
        KSchemeLock lock(schemePath("brand.db3"));
        // Set before acquire(), which measures the file's age against it.
        lock.setStaleSeconds(300);
        const KResult locked = lock.acquire();
        QCOMPARE(locked.ok, takenOver);
        QCOMPARE(lock.isHeld(), takenOver);
        if (!takenOver) {
            QVERIFY(locked.is(KResult::Kind::Conflict));
            // The empty file names nobody, so for that row only the kind of the result is checked.
            if (!content.isEmpty())
                QVERIFY2(locked.reason.contains("bob on elsewhere.invalid (KvOemConfig, process 4242)"),
                         qPrintable(locked.reason));
        }
    }

    void lockTakenOverMeanwhileLeavesTheSchemeReadOnly()
    {
        writeFixture({"brand.db3"});
        KSchemeSession session(appFolder());
        KVERIFY_RESULT(session.openScheme("brand.db3"));
        // Overwrites the lock this session holds, with an age of 0 so that it counts as in use and
        // is not taken back.
        QVERIFY(writeLockFile(lockPathOf("brand.db3"),
                              "user=bob\nhost=elsewhere.invalid\npid=4242\nprogram=KvOemConfig\nsince=2026-12-18T08:00:00Z\n", 0));
        // The refresh reads who holds the file before renewing it. On finding another holder it
        // returns false and the session is read-only from then on.
        QVERIFY(!session.refreshLock());
        QVERIFY(session.isReadOnly());
        QVERIFY2(session.readOnlyReason().contains("bob on elsewhere.invalid"), qPrintable(session.readOnlyReason()));
        qint64 key = 0;
        QVERIFY(session.addRow("__product_idx", "product_code", &key).is(KResult::Kind::Refused));
    }

    void windowTurnsReadOnlyWhenItsLockIsTakenOver()
    {
        writeFixture({"brand.db3"});
        // The window opens the scheme as it is constructed and takes the lock, so the label is
        // hidden at first.
        KOEMConfigDialog dialog;
        auto *line = dialog.findChild<QLabel *>("label_readOnly");
        QVERIFY(!line->isVisibleTo(&dialog));
        QVERIFY(writeLockFile(lockPathOf("brand.db3"),
                              "user=bob\nhost=elsewhere.invalid\npid=4242\nprogram=KvOemConfig\nsince=2026-12-18T08:00:00Z\n", 0));
        // The next refresh of the lock finds it taken over.
        for (QTimer *timer : dialog.findChildren<QTimer *>()) {
            // The refresh timer is recognised by its interval and shortened to 10 ms, so the test
            // need not wait the full kRefreshSeconds.
            if (timer->interval() == KSchemeLock::kRefreshSeconds * 1000)
                timer->setInterval(10);
        }
        // Keeps the event loop running until the timer has fired and the label appears, or fails
        // after a time limit.
        QTRY_VERIFY(line->isVisibleTo(&dialog));
        QVERIFY2(line->text().contains("bob on elsewhere.invalid"), qPrintable(line->text()));
        QVERIFY(!dialog.findChild<QPushButton *>("pushButton_Delete")->isEnabled());
        const QAbstractItemModel *shown = dialog.findChild<QTableView *>("tableView")->model();
        QVERIFY(!(shown->flags(shown->index(0, 0)) & Qt::ItemIsEditable));
    }

    void updateAllSchemesSkipsOneThatAnotherProgramHolds()
    {
        writeFixture({"alpha.db3", "beta.db3", "gamma.db3"});
        // Adds the three rows by hand, so gamma already matches the master and must be reported as
        // up to date.
        QVERIFY(TestSupport::writeSqlite(schemePath("gamma.db3"), {
            "insert into __product_series values (2, 'B')",
            "insert into __product_idx values ('P2', 'two')",
            "insert into __product_idx values ('P3', 'three')",
        }));
        TestSupport::SchemeLockHolder holder;
        QVERIFY(holder.start(schemePath("beta.db3")));
        KSchemeSession session(appFolder());
        QList<KSchemeSession::SchemeUpdate> updates;
        QVERIFY(session.updateAllSchemes(&updates).is(KResult::Kind::Refused)); // no product database yet
        KVERIFY_RESULT(session.openMaster(QString()));
        session.loadConfig();
        // The session itself holds gamma when the run starts, which must not make gamma count as
        // locked. The run closes it, as checked further down.
        KVERIFY_RESULT(session.openScheme("gamma.db3"));
        QStringList reached;
        KVERIFY_RESULT(session.updateAllSchemes(&updates, [&reached](int index, int count, const QString &fileName) {
            reached << QString("%1/%2 %3").arg(index).arg(count).arg(fileName);
            return true;
        }));
        // The callback gets a position counted from zero and is called for the locked scheme too.
        QCOMPARE(reached, (QStringList{"0/3 alpha.db3", "1/3 beta.db3", "2/3 gamma.db3"}));
        QCOMPARE(updates.size(), 3);
        QCOMPARE(updates.at(0).status, KSchemeSession::SchemeUpdate::Updated);
        QCOMPARE(updates.at(0).addedRows, 3);
        QCOMPARE(updates.at(0).describe(), QString("alpha.db3: 3 row(s) added"));
        QCOMPARE(updates.at(1).status, KSchemeSession::SchemeUpdate::Locked);
        QVERIFY2(updates.at(1).describe().startsWith("beta.db3: skipped, ")
                     && updates.at(1).describe().contains(QString::number(holder.pid())),
                 qPrintable(updates.at(1).describe()));
        QCOMPARE(updates.at(2).status, KSchemeSession::SchemeUpdate::UpToDate);
        QCOMPARE(updates.at(2).describe(), QString("gamma.db3: up to date"));
        QVERIFY(!session.isSchemeOpen());

        QCOMPARE(productCount("alpha.db3"), QString("3"));
        QCOMPARE(productCount("beta.db3"), QString("1"));
        // Each scheme changed was backed up first; the others were not copied.
        const KSchemeBackup backups(KOEMConfigDialog::configFolder());
        // Only alpha was changed, so it alone has a backup. Its single product row shows that the
        // copy was made before the merge.
        QCOMPARE(backups.schemes(), QStringList{"alpha"});
        QCOMPARE(TestSupport::readRows(backups.list("alpha").value(0).path, "select count(*) from __product_idx"),
                 QStringList{"1"});
        QVERIFY(!QFile::exists(lockPathOf("alpha.db3")));
        QVERIFY(!QFile::exists(lockPathOf("gamma.db3")));
        // The run lets go of its own locks but leaves the one of the other program in place.
        QVERIFY(QFile::exists(lockPathOf("beta.db3")));
    }

    void updateAllSchemesStopsBetweenSchemes()
    {
        writeFixture({"alpha.db3", "beta.db3", "gamma.db3"});
        KSchemeSession session(appFolder());
        KVERIFY_RESULT(session.openMaster(QString()));
        session.loadConfig();
        QList<KSchemeSession::SchemeUpdate> updates;
        // Returns true for position 0 and false for position 1, so alpha is updated and the run
        // stops before beta.
        const KResult outcome = session.updateAllSchemes(&updates, [](int index, int, const QString &) { return index < 1; });
        QVERIFY(outcome.is(KResult::Kind::Cancelled));
        // Schemes after the stop stay in the list with their own status, so the caller can still
        // name all three.
        QCOMPARE(updates.size(), 3);
        QCOMPARE(updates.at(0).status, KSchemeSession::SchemeUpdate::Updated);
        QCOMPARE(updates.at(1).status, KSchemeSession::SchemeUpdate::NotReached);
        QCOMPARE(updates.at(2).status, KSchemeSession::SchemeUpdate::NotReached);
        QCOMPARE(productCount("beta.db3"), QString("1"));
        QCOMPARE(productCount("gamma.db3"), QString("1"));
    }

    void windowUpdatesAllSchemesAndSummarises()
    {
        writeFixture({"alpha.db3", "beta.db3", "gamma.db3"});
        TestSupport::SchemeLockHolder holder;
        QVERIFY(holder.start(schemePath("beta.db3")));
        KOEMConfigDialog dialog;
        // Opening alpha gave it the new rows already.
        QVERIFY(KModal::TestHook::shown().isEmpty());
        // Queued before the call, since updateAllSchemes() asks for consent before it touches a
        // scheme.
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        dialog.updateAllSchemes();
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), 2);
        // The number in the question includes beta, whose lock is found only during the run.
        QVERIFY2(shown.at(0).text.contains("all 3 scheme(s)"), qPrintable(shown.at(0).text));
        QCOMPARE(shown.at(1).title, QString("Update all schemes from master"));
        const QStringList lines = shown.at(1).text.split('\n');
        QCOMPARE(lines.size(), 3);
        // Alpha was merged when the window opened it, so nothing is left to add, while gamma gets
        // its 1 + 2 = 3 rows during the run.
        QCOMPARE(lines.at(0), QString("alpha.db3: up to date"));
        QVERIFY2(lines.at(1).startsWith("beta.db3: skipped, ") && lines.at(1).contains(QString::number(holder.pid())),
                 qPrintable(lines.at(1)));
        QCOMPARE(lines.at(2), QString("gamma.db3: 3 row(s) added"));
        // The scheme open before is open again, for editing.
        QCOMPARE(dialog.findChild<QComboBox *>("comboBox_scheme")->currentText(), QString("alpha.db3"));
        QVERIFY(!dialog.findChild<QLabel *>("label_readOnly")->isVisibleTo(&dialog));
        // The window has taken the lock again, which the run had to release along with the scheme.
        QVERIFY(QFile::exists(lockPathOf("alpha.db3")));
    }
};

// The main window needs the application object this macro creates, and the moc file is included
// because the test class is defined in a source file.
QTEST_MAIN(TestSchemeLock)
#include "tst_schemelock.moc"
