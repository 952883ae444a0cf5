/*
 * Runs the storage client against a temporary folder that plays the bucket: putting, listing,
 * reading, renaming and deleting objects, conditional writes, folder locks and two programs
 * working at once. Most tests use the process-wide client that client() points at m_bucket, while
 * the lock tests build clients of their own with KOssFunc::create() to get two independent holders
 * or a short lock wait. Results are checked through the client and also directly on disk. The
 * bucket lives for the whole run, so the tests keep to folder names of their own; a reused name
 * would bring in another test's objects. Where a second process or another user is needed, the
 * tool kv_oss_client is started.
 */
#include "KLocalFolderBackend.h"
#include "KOssFunc.h"
#include "StorageContract.h"
#include "TestSupport.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>


namespace {
// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// some content also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Files that a folder holds, hidden ones included.
QStringList allFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

}

class TestLocalStorage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bucket;
    // Holds upload sources and downloads, apart from the bucket, so that they never turn up in a
    // listing.
    QTemporaryDir m_work;

    // The bucket is set before the shared client is fetched. The pointer stays the property of
    // KOssFunc: setOssFunc() and resetOssFunc() can end its life, so each test asks for it again
    // and none deletes it.
    KOssFunc *client()
    {
        TestSupport::useLocalBucket(m_bucket.path());
        return KOssFunc::getOssFunc();
    }

    QString localFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_work.filePath(name);
        TestSupport::writeFile(path, content);
        return path;
    }

private slots:
    // Runs once after the last test and drops the shared client while its folder still exists; the
    // temporary folders go only with the test object.
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    // Listing must give bare names in sorted order, not in the order of the uploads, keep
    // non-ASCII names intact, apply the suffix, and leave out what lies in a subfolder, here
    // sub/Inner.jpg.
    void putListGetReplace()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Update.txt", localFile("u.txt", "v1")));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Splash2.jpg", localFile("b.jpg", "jpg2")));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Splash1.jpg", localFile("a.jpg", "jpg1")));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Größe 1.jpg", localFile("c.jpg", "jpg3")));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/sub/Inner.jpg", localFile("d.jpg", "x")));

        QStringList names;
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Acme", names, "jpg"));
        QCOMPARE(names, (QStringList{"Größe 1.jpg", "Splash1.jpg", "Splash2.jpg"}));
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Acme", names, "txt"));
        QCOMPARE(names, QStringList{"Update.txt"});
        // A folder that does not exist lists successfully as empty. The list still held
        // "Update.txt" from the call before, so this also shows that a listing replaces the
        // content of the list.
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Nobody", names, "txt"));
        QVERIFY(names.isEmpty());

        QVERIFY(oss->put_object_from_file("DRAV_Acme/Update.txt", localFile("u2.txt", "v2")));
        const QString fetched = m_work.filePath("fetched.txt");
        // The target starts out longer than the object. A download that wrote over it without
        // cutting it would leave "v2der and longer content".
        TestSupport::writeFile(fetched, "older and longer content");
        QVERIFY(oss->get_object_to_file("DRAV_Acme/Update.txt", fetched));
        QCOMPARE(readAll(fetched), QByteArray("v2"));
        const KResult missing = oss->get_object_to_file("DRAV_Acme/Missing.txt", fetched);
        QVERIFY(!missing);
        QVERIFY(missing.reason.contains("DRAV_Acme/Missing.txt"));
    }

    // Renaming onto a name that is taken replaces that object: Splash1.jpg held "one" and holds
    // "three" afterwards, and Splash3.jpg is gone from the listing. A source that does not exist
    // makes the rename fail.
    void renameAndDelete()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_B/Splash3.jpg", localFile("s3.jpg", "three")));
        QVERIFY(oss->put_object_from_file("DRAV_B/Splash1.jpg", localFile("s1.jpg", "one")));
        QVERIFY(oss->renameObject("DRAV_B/Splash3.jpg", "DRAV_B/Splash1.jpg"));
        QStringList names;
        QVERIFY(oss->get_all_objects_in_buket("DRAV_B", names, "jpg"));
        QCOMPARE(names, QStringList{"Splash1.jpg"});
        QCOMPARE(readAll(m_bucket.filePath("DRAV_B/Splash1.jpg")), QByteArray("three"));
        QVERIFY(!oss->renameObject("DRAV_B/Nope.jpg", "DRAV_B/Other.jpg"));

        QVERIFY(oss->delete_object("DRAV_B/Splash1.jpg"));
        QVERIFY(oss->get_all_objects_in_buket("DRAV_B", names, "jpg"));
        QVERIFY(names.isEmpty());
    }

    // Keys that are not plain relative paths below the bucket. In the inner parent case
    // "DRAV_A/.." leads back to the bucket and the next ".." out of it. The drive and backslash
    // forms are refused too, although Unix would allow them as file names.
    void keysOutsideTheBucketAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << "../escape.txt";
        QTest::newRow("inner parent") << "DRAV_A/../../escape.txt";
        QTest::newRow("absolute") << "/tmp/escape.txt";
        QTest::newRow("drive") << "C:/escape.txt";
        QTest::newRow("backslash") << "DRAV_A\\..\\escape.txt";
        QTest::newRow("empty") << "";
    }
    void keysOutsideTheBucketAreRefused()
    {
        QFETCH(QString, key);
        KOssFunc *oss = client();
        const QString source = localFile("e.txt", "x");
        QVERIFY(!oss->put_object_from_file(key, source));
        QVERIFY(!oss->get_object_to_file(key, m_work.filePath("out.txt")));
        QVERIFY(!oss->delete_object(key));
        QVERIFY(!oss->renameObject("DRAV_A/x.txt", key));
        // Both parent keys resolve to this path beside the bucket, so a file here would mean that
        // one of the calls wrote outside it.
        QVERIFY(!QFile::exists(QDir(m_bucket.path()).absoluteFilePath("../escape.txt")));
    }

    void cancelledPutKeepsTheOldObject()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_C/pkg.zip", localFile("old.zip", "old package")));
        // The 17 bytes past 3 MiB leave data to copy when the handler stops the upload at the 2
        // MiB mark, so the cancellation comes in the middle.
        const QByteArray big(3 * 1024 * 1024 + 17, 'n');
        int calls = 0;
        oss->setProgressHandler([&calls](qint64 done, qint64 total) {
            Q_UNUSED(total)
            ++calls;
            // Returning false asks the client to stop. At exactly 2 MiB the comparison is already
            // false.
            return done < 2 * 1024 * 1024;
        });
        QVERIFY(!oss->put_object_from_file("DRAV_C/pkg.zip", localFile("new.zip", big)));
        // The handler refers to the local variable calls and the client outlives this function, so
        // it is taken out before anything else is uploaded.
        oss->setProgressHandler(nullptr);
        // One report below 2 MiB is answered with true and the next, at or past it, with false; a
        // third would mean that the copy went on after the refusal.
        QCOMPARE(calls, 2);
        QCOMPARE(readAll(m_bucket.filePath("DRAV_C/pkg.zip")), QByteArray("old package"));
        // Hidden files are listed as well, so that a temporary file left by the cancelled upload
        // would show.
        QCOMPARE(QDir(m_bucket.filePath("DRAV_C")).entryList(QDir::Files | QDir::Hidden), QStringList{"pkg.zip"});
        QVERIFY(!oss->put_object_from_file("DRAV_C/pkg.zip", m_work.filePath("no-such-file")));
        QCOMPARE(readAll(m_bucket.filePath("DRAV_C/pkg.zip")), QByteArray("old package"));
    }

    void listingFollowsTheContract_data() { StorageContract::listingCases(); }
    void listingFollowsTheContract()
    {
        // The contract asks for its upload sources through the callback. The counter gives each
        // one a new name, listed-1, listed-2 and so on, so that no source overwrites an earlier
        // one.
        int files = 0;
        StorageContract::checkListing(*client(), QStringLiteral("DRAV_List %1").arg(QTest::currentDataTag()),
                                      [&](const QByteArray &content) {
                                          return localFile(QStringLiteral("listed-%1").arg(++files), content);
                                      });
    }

    void conditionalWrites_data() { StorageContract::conditionalWriteCases(); }
    // Each row sets up an object or none, then writes under one condition. If the condition holds,
    // the new content and a new etag must be there; if not, the failure must be a Conflict that
    // names the key, and the bucket must be as it was.
    void conditionalWrites()
    {
        QFETCH(bool, stored);
        QFETCH(KOssCondition::Kind, kind);
        QFETCH(bool, staleEtag);
        QFETCH(bool, holds);
        KOssFunc *oss = client();
        // The row's tag becomes part of the folder name, without spaces and commas, so that a row
        // expecting no object does not meet one from an earlier row.
        const QString folder = QStringLiteral("DRAV_W%1").arg(QTest::currentDataTag()).remove(' ').remove(',');
        // Once through a write of bytes and once through an upload of a file.
        for (const QString &name : {QStringLiteral("Update.txt"), QStringLiteral("SP_W_1.2.zip")}) {
            const QString key = folder + '/' + name;
            // Stands in as the etag to compare with when nothing is stored; a first write below
            // replaces it with a real one.
            QByteArray etag = "\"none\"";
            if (stored) {
                QVERIFY(oss->writeObject(key, "old", KOssCondition::always(), &etag));
                QByteArray replacedEtag;
                // Writes the same bytes once more, which makes the first etag stale. The check
                // after it shows that equal content still gets a new etag; in the other rows
                // replacedEtag is simply empty.
                if (staleEtag)
                    QVERIFY(oss->writeObject(key, "old", KOssCondition::always(), &replacedEtag));
                QVERIFY(replacedEtag != etag);
            }
            KOssCondition condition;
            condition.kind = kind;
            condition.etag = etag;
            QByteArray newEtag;
            const KResult written = name.endsWith(".txt")
                                        ? oss->writeObject(key, "new content", condition, &newEtag)
                                        : oss->put_object_from_file(key, localFile("new.zip", "new content"), condition);
            QVERIFY2(written.ok == holds, qPrintable(name + ": " + written.reason));
            const KResult::Kind failure = written.kind;
            const QString reason = written.reason;
            KOssObjectInfo info;
            QVERIFY(oss->statObject(key, info));
            if (holds) {
                QCOMPARE(readAll(m_bucket.filePath(key)), QByteArray("new content"));
                QByteArray content;
                QByteArray readEtag;
                QVERIFY(oss->readObject(key, 100, content, readEtag));
                QCOMPARE(readEtag, info.etag);
                QVERIFY(readEtag != etag);
                // Only writeObject() is given newEtag to fill. After an upload of a file it is
                // empty and there is nothing to compare.
                if (!newEtag.isEmpty())
                    QCOMPARE(newEtag, info.etag);
            } else {
                QCOMPARE(failure, KResult::Kind::Conflict);
                QVERIFY2(reason.contains(key), qPrintable(reason));
                // A refused write must neither create the object nor remove it.
                QCOMPARE(info.exists, stored);
                if (stored)
                    QCOMPARE(readAll(m_bucket.filePath(key)), QByteArray("old"));
            }
        }
        // Neither successful nor refused writes may leave partial files behind in the folder.
        QCOMPARE(allFiles(m_bucket.filePath(folder)).filter(".part"), QStringList());
    }

    // A brand's log may have grown past any sane size; it must not be loaded.
    void readAndStat()
    {
        KOssFunc *oss = client();
        KOssObjectInfo info;
        // Both start with a value, so that the check below proves that a failed read empties them
        // and the caller cannot take old data for the object's.
        QByteArray content = "stale";
        QByteArray etag = "stale";
        // Asking about an object that does not exist succeeds with exists set to false, while
        // reading it fails as NotFound. Callers have to treat the two differently.
        QVERIFY(oss->statObject("DRAV_R/Update.txt", info));
        QVERIFY(!info.exists);
        const KResult missing = oss->readObject("DRAV_R/Update.txt", 1000, content, etag);
        QCOMPARE(missing.kind, KResult::Kind::NotFound);
        QVERIFY(missing.reason.contains("DRAV_R/Update.txt"));
        QVERIFY(content.isEmpty() && etag.isEmpty());

        QVERIFY(oss->writeObject("DRAV_R/Update.txt", "[Softwareinfo]\nVersion=1.2\n", KOssCondition::ifNoneExists()));
        QVERIFY(oss->statObject("DRAV_R/Update.txt", info));
        QVERIFY(info.exists);
        // 14 characters and a line break, then 11 and a line break, make 27 bytes. The limit of a
        // read is inclusive: 27 is enough below and 26 gives TooLarge.
        QCOMPARE(info.size, qint64(27));
        QVERIFY(oss->readObject("DRAV_R/Update.txt", 27, content, etag));
        QCOMPARE(content, QByteArray("[Softwareinfo]\nVersion=1.2\n"));
        QCOMPARE(etag, info.etag);
        QCOMPARE(oss->readObject("DRAV_R/Update.txt", 26, content, etag).kind, KResult::Kind::TooLarge);

        QFile huge(m_bucket.filePath("DRAV_R/UpdateLog.txt"));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // The size is above 2147483647, the largest 32-bit signed number, so a size kept in an int
        // on the way would not come out right. The limit 16 << 20 is the 16777216 of the expected
        // message.
        QVERIFY(huge.resize(2200000000LL)); // sparse: nothing of it is written
        huge.close();
        const KResult tooLarge = oss->readObject("DRAV_R/UpdateLog.txt", 16 << 20, content, etag);
        QCOMPARE(tooLarge.kind, KResult::Kind::TooLarge);
        QCOMPARE(tooLarge.reason, QStringLiteral("The object DRAV_R/UpdateLog.txt is 2200000000 bytes, more than the "
                                                 "16777216 bytes that are read at most"));
        QVERIFY(content.isEmpty());
        QVERIFY(oss->statObject("DRAV_R/UpdateLog.txt", info));
        QCOMPARE(info.size, 2200000000LL);

        // A folder under the object's name is an error, not an absent object: a caller told that
        // nothing exists might go on as if the name were free.
        QVERIFY(QDir().mkpath(m_bucket.filePath("DRAV_R/Splash.ini")));
        QVERIFY(!oss->statObject("DRAV_R/Splash.ini", info));
        const KResult notAFile = oss->readObject("DRAV_R/Splash.ini", 100, content, etag);
        QVERIFY(!notAFile);
        QCOMPARE(notAFile.kind, KResult::Kind::Other);
    }

    // A listing that fails must never look like a folder without records.
    void unreadableFoldersFailToList_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no folder: a first upgrade") << "none" << QString();
        QTest::newRow("a file in its place") << "file" << "Not a directory";
        QTest::newRow("no permission") << "chmod 000" << "Permission denied";
        // Without the execute right the names in the folder can be read but the entries behind
        // them cannot be examined, so the failure comes later than with no rights at all.
        QTest::newRow("entries cannot be examined") << "chmod 444" << "Permission denied";
    }
    // The listing runs in kv_oss_client and not in this process, because under root it has to run
    // as another user for the permissions to have any effect.
    void unreadableFoldersFailToList()
    {
        QFETCH(QString, damage);
        QFETCH(QString, reason);
        const QString folder = QStringLiteral("DRAV_U%1").arg(QTest::currentDataTag()).remove(' ').remove(':');
        const QString path = m_bucket.filePath(folder);
        // QTemporaryDir makes its folder for the owner only. User 65534 needs the right to pass
        // through it, or every row would fail there instead of at the folder under test.
        QVERIFY(QFile::setPermissions(m_bucket.path(), QFile::permissions(m_bucket.path()) | QFile::ExeOther));
        if (damage == "file") {
            QVERIFY(TestSupport::writeFile(path, "not a folder"));
        } else if (damage.startsWith("chmod")) {
            QVERIFY(TestSupport::writeFile(path + "/Update.txt", "[Softwareinfo]\n"));
            // The right is given to the owner for an ordinary run and to others for a run under
            // root, where the listing is made by user 65534.
            QVERIFY(QFile::setPermissions(path, damage.endsWith("000") ? QFileDevice::Permissions()
                                                                       : QFile::ReadOwner | QFile::ReadOther));
        }

        // Permissions bind only a user without the rights of root.
        QProcess listing;
        QStringList command{TestSupport::testTool("kv_oss_client"), "local", m_bucket.path(), "list", folder, "txt"};
        if (::geteuid() == 0)
            command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
        // Under root, setpriv is the program and the whole command its arguments. Otherwise
        // takeFirst() removes the tool's path from the list; start() takes the list by reference,
        // so it sees the rest whichever argument is evaluated first.
        listing.start(::geteuid() == 0 ? "setpriv" : command.takeFirst(), command);
        QVERIFY(listing.waitForFinished(30000));
        const QString errors = QString::fromLocal8Bit(listing.readAllStandardError());
        // The rights come back before the checks, because a failing check returns at once and the
        // temporary bucket could then not be removed.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (reason.isEmpty()) {
            QCOMPARE(listing.exitCode(), 0);
            QCOMPARE(listing.readAllStandardOutput(), QByteArray());
        } else {
            QCOMPARE(listing.exitCode(), 1);
            QCOMPARE(listing.readAllStandardOutput(), QByteArray());
            QVERIFY2(errors.contains(QStringLiteral("Cannot list the folder %1: ").arg(folder)), qPrintable(errors));
            QVERIFY2(errors.contains(reason), qPrintable(errors));
        }
    }

    // Two clients of one process stand for two competing steps. The lock belongs to a client, not
    // to the process: the second is kept out while the first can write and even lock again.
    void folderLockKeepsOtherClientsOut()
    {
        KOssSettings settings;
        settings.backend = QStringLiteral("local");
        settings.localFolder = m_bucket.path();
        auto first = KOssFunc::create(settings);
        auto second = KOssFunc::create(settings);
        // The cast relies on the backend "local" chosen above. The second client is meant to be
        // refused, so its wait for a lock is kept short.
        static_cast<KLocalFolderBackend &>(second->backend()).setLockWait(300);
        QVERIFY(first->writeObject("DRAV_L/Update.txt", "v1", KOssCondition::always()));
        KOssObjectInfo info;
        QVERIFY(first->statObject("DRAV_L/Update.txt", info));

        std::unique_ptr<KOssFolderLock> lock;
        const KResult locked = first->lockFolder("DRAV_L", lock);
        QVERIFY2(locked, qPrintable(locked.reason));
        std::unique_ptr<KOssFolderLock> secondLock;
        const KResult refused = second->lockFolder("DRAV_L", secondLock);
        QVERIFY(!refused && !secondLock);
        QCOMPARE(refused.kind, KResult::Kind::Conflict);
        // Both clients are of this process: no message calls it another program.
        QVERIFY2(refused.reason.startsWith("Another step of this program is changing the folder DRAV_L"),
                 qPrintable(refused.reason));
        // The etag is the current one, so the condition itself would hold; it is the lock that
        // turns this write away.
        QCOMPARE(second->writeObject("DRAV_L/Update.txt", "theirs", KOssCondition::ifMatch(info.etag)).kind,
                 KResult::Kind::Conflict);
        // The holder itself goes on, also through a lock taken again inside its step.
        std::unique_ptr<KOssFolderLock> inner;
        QVERIFY(first->lockFolder("DRAV_L", inner));
        QVERIFY(inner);
        const KResult written = first->writeObject("DRAV_L/Update.txt", "v2", KOssCondition::ifMatch(info.etag));
        QVERIFY2(written, qPrintable(written.reason));
        // A lock covers one folder only, so the second client gets another one while DRAV_L is
        // held.
        QVERIFY(second->lockFolder("Other folder", secondLock));
        secondLock.reset();

        QStringList names;
        // The lock file lies in the folder during these listings but must never appear as an
        // object, neither under its suffix "lock" nor under the empty suffix, which lists
        // everything.
        for (const QString suffix : {"txt", "jpg", "lock", ""}) {
            QVERIFY(first->get_all_objects_in_buket("DRAV_L", names, suffix));
            QCOMPARE(names, suffix == "txt" || suffix.isEmpty() ? QStringList{"Update.txt"} : QStringList{});
        }
        // The folder stays locked until the last of its locks is gone.
        lock.reset();
        // The outer lock is gone but the inner one still counts, so the second client gets in only
        // after both were reset, in whichever order.
        QVERIFY(!second->lockFolder("DRAV_L", secondLock));
        inner.reset();
        const KResult lockedAfter = second->lockFolder("DRAV_L", secondLock);
        QVERIFY2(lockedAfter, qPrintable(lockedAfter.reason));
        // Locking works for a folder that does not exist yet and creates it, so a first step for a
        // new brand can be guarded too.
        std::unique_ptr<KOssFolderLock> newBrandLock;
        QVERIFY(second->lockFolder("DRAV_New brand", newBrandLock));
        QVERIFY(QFileInfo(m_bucket.filePath("DRAV_New brand")).isDir());
    }

    void lockOfAProgramThatEndedIsTakenOver()
    {
        QProcess holder;
        holder.start(TestSupport::testTool("kv_oss_client"), {"local", m_bucket.path(), "hold", "DRAV_H"});
        // The tool's line "locked" is the signal that it holds the folder; trying the lock before
        // that could succeed by being early.
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));

        KOssSettings settings;
        settings.backend = QStringLiteral("local");
        settings.localFolder = m_bucket.path();
        auto oss = KOssFunc::create(settings);
        static_cast<KLocalFolderBackend &>(oss->backend()).setLockWait(200);
        std::unique_ptr<KOssFolderLock> lock;
        const KResult refused = oss->lockFolder("DRAV_H", lock);
        QVERIFY(!refused);
        QVERIFY2(refused.reason.contains(QStringLiteral("process %1").arg(holder.processId())), qPrintable(refused.reason));
        // On Unix kill() ends the tool with no chance to clean up, so its lock file stays, as
        // checked below. Waiting for it matters: until it has been collected, a dead child still
        // occupies its process id.
        holder.kill();
        QVERIFY(holder.waitForFinished(30000));
        QVERIFY(QFile::exists(m_bucket.filePath("DRAV_H/" + KLocalFolderBackend::lockFileName())));
        const KResult taken = oss->lockFolder("DRAV_H", lock);
        QVERIFY2(taken, qPrintable(taken.reason));
    }

    // A step of this program that could not remove its lock file (a folder
    // that was read-only for a moment) does not keep the next step out.
    void lockLeftByThisProgramIsTakenOverAtOnce()
    {
        const QString lockPath = m_bucket.filePath("DRAV_O/" + KLocalFolderBackend::lockFileName());
        QVERIFY(QDir().mkpath(m_bucket.filePath("DRAV_O")));
        // Keeps the bytes of a genuine lock file of this process. Leaving the block releases the
        // lock and removes the file, and writing the bytes back gives a file that names this
        // running process although no step holds it.
        QByteArray leftBehind;
        {
            QLockFile ours(lockPath);
            QVERIFY(ours.tryLock(0));
            leftBehind = readAll(lockPath);
        }
        QVERIFY(TestSupport::writeFile(lockPath, leftBehind));

        KOssSettings settings;
        settings.backend = QStringLiteral("local");
        settings.localFolder = m_bucket.path();
        auto oss = KOssFunc::create(settings);
        static_cast<KLocalFolderBackend &>(oss->backend()).setLockWait(200);
        std::unique_ptr<KOssFolderLock> lock;
        const KResult locked = oss->lockFolder("DRAV_O", lock);
        QVERIFY2(locked, qPrintable(locked.reason));
        // Taking over must leave a lock file with content in place while the folder is held, and
        // releasing the lock must remove it.
        QVERIFY(readAll(lockPath) != QByteArray());
        lock.reset();
        QVERIFY(!QFile::exists(lockPath));
    }

    // Lock files of each state: one that names no holder (empty, as a program
    // killed while creating it leaves it, garbled or unreadable) is taken
    // over once it is a few seconds old; one of a running program holds, and
    // the refusal names that program or says that the file names none.
    void lockStates_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("takenOver");
        QTest::addColumn<QString>("refusal");
        const QString unnamed = "which names no holder";
        QTest::newRow("empty, being created") << QByteArray() << false << 0 << false << unnamed;
        QTest::newRow("empty, left by a killed program") << QByteArray() << false << 10 << true << QString();
        QTest::newRow("garbled") << QByteArray("\x01\x02") << false << 10 << true << QString();
        // Under root the file can be read in spite of its rights. It is then an empty file ten
        // seconds old, for which the same takeover is expected.
        QTest::newRow("unreadable") << QByteArray() << true << 10 << true << QString();
        QTest::newRow("held by a running program") << QByteArray("holder") << false << 10 << false << "(sleep, process";
    }
    void lockStates()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, unreadable);
        QFETCH(int, ageSeconds);
        QFETCH(bool, takenOver);
        QFETCH(QString, refusal);
        const QString folder = "DRAV_State " + QString(QTest::currentDataTag());
        const QString lockPath = m_bucket.filePath(folder + "/" + KLocalFolderBackend::lockFileName());
        QVERIFY(QDir().mkpath(m_bucket.filePath(folder)));
        QProcess holder;
        if (content == "holder") {
            holder.start("sleep", {"60"});
            QVERIFY(holder.waitForStarted());
            // Three lines: process id, program and host name. The process is a real one on this
            // machine, so the age of ten seconds must not be enough to take its lock; the refusal
            // shows the program as "sleep", without its folder.
            content = QStringLiteral("%1\n/bin/sleep\n%2\n").arg(holder.processId()).arg(QSysInfo::machineHostName()).toUtf8();
        }
        QVERIFY(TestSupport::writeFile(lockPath, content));
        QFile lockFile(lockPath);
        QVERIFY(lockFile.open(QIODevice::ReadWrite));
        // The time is set back after the content is written, since writing would make the file new
        // again. The rights are removed last, because opening the file here needs them.
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        lockFile.close();
        if (unreadable)
            QVERIFY(QFile::setPermissions(lockPath, QFileDevice::Permissions()));

        KOssSettings settings;
        settings.backend = QStringLiteral("local");
        settings.localFolder = m_bucket.path();
        auto oss = KOssFunc::create(settings);
        static_cast<KLocalFolderBackend &>(oss->backend()).setLockWait(200);
        std::unique_ptr<KOssFolderLock> lock;
        const KResult locked = oss->lockFolder(folder, lock);
        // The lock object and the result must agree: a refusal leaves the pointer empty, so a
        // caller that tests either one comes to the same answer.
        QCOMPARE(bool(lock), takenOver);
        QCOMPARE(locked.ok, takenOver);
        if (!takenOver) {
            QCOMPARE(locked.kind, KResult::Kind::Conflict);
            QVERIFY2(locked.reason.contains(refusal), qPrintable(locked.reason));
        }
        // Only one row starts a process. It would run on for a minute if it were not ended here.
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    // Two programs at once: no increment is lost and no name is given twice.
    void twoProgramsShareTheFolderSafely()
    {
        const QStringList storage{"local", m_bucket.path()};
        // Both programs raise the same counter 150 times. If one wrote back a number based on a
        // value the other had since replaced, the sum would stay below 300.
        const QList<QByteArray> counts = TestSupport::runOssClients(
            storage, {{"count", "DRAV_P/Counter.txt", "150"}, {"count", "DRAV_P/Counter.txt", "150"}});
        for (const QByteArray &output : counts)
            QVERIFY2(output.startsWith("conflicts "), output.constData());
        QCOMPARE(readAll(m_bucket.filePath("DRAV_P/Counter.txt")), QByteArray("300"));

        // Both try to create the same 80 names, and each prints the numbers it won, one to a line.
        // Whole lines are compared, so 7 is not found in 17.
        const QList<QByteArray> won = TestSupport::runOssClients(
            storage, {{"create", "DRAV_P/Splash", "80", "first"}, {"create", "DRAV_P/Splash", "80", "second"}});
        QVERIFY2(!won.at(0).startsWith("<failed>") && !won.at(1).startsWith("<failed>"), (won.at(0) + won.at(1)).constData());
        const QList<QByteArray> firstWon = won.at(0).split('\n');
        const QList<QByteArray> secondWon = won.at(1).split('\n');
        for (int number = 0; number < 80; ++number) {
            const bool byFirst = firstWon.contains(QByteArray::number(number));
            // Unequal means that exactly one program claims the number; both or neither would
            // fail. The object's content must then be that of the claimant.
            QVERIFY2(byFirst != secondWon.contains(QByteArray::number(number)), qPrintable(QString::number(number)));
            QCOMPARE(readAll(m_bucket.filePath(QStringLiteral("DRAV_P/Splash%1").arg(number))),
                     QByteArray(byFirst ? "first" : "second"));
        }
        QCOMPARE(allFiles(m_bucket.filePath("DRAV_P")).filter(".part"), QStringList());
    }

    // A client handed in is the one every caller of getOssFunc() then uses.
    void aClientHandedInIsTheSharedOne()
    {
        QTemporaryDir otherBucket;
        KOssSettings settings;
        settings.backend = QStringLiteral("local");
        settings.localFolder = otherBucket.path();
        std::unique_ptr<KOssFunc> own = KOssFunc::create(settings);
        // The address is taken before the move, which leaves own empty, and serves only to
        // recognise the client.
        KOssFunc *handedIn = own.get();
        KOssFunc::setOssFunc(std::move(own));
        QCOMPARE(KOssFunc::getOssFunc(), handedIn);
        QVERIFY(KOssFunc::getOssFunc()->writeObject("DRAV_Own/Update.txt", "own", KOssCondition::always()));
        QCOMPARE(readAll(otherBucket.filePath("DRAV_Own/Update.txt")), QByteArray("own"));
        // Drops the client while its folder still exists, as otherBucket is removed at the end of
        // this function. The next call of getOssFunc() must then still deliver one.
        KOssFunc::setOssFunc(nullptr);
        QVERIFY(KOssFunc::getOssFunc());
    }

    // Addresses are formed as prefix, slash and key, so the prefix must not end in a slash itself.
    // The whole address has to lead back to the file's path in the bucket.
    void urlPrefixNamesTheFolder()
    {
        const QString prefix = client()->getPacketUrlPrefix();
        QVERIFY(prefix.startsWith("file://"));
        QVERIFY(!prefix.endsWith('/'));
        QCOMPARE(QUrl(prefix + "/DRAV_A/x.zip").toLocalFile(), QDir(m_bucket.path()).filePath("DRAV_A/x.zip"));
    }
};

QTEST_MAIN(TestLocalStorage)
#include "tst_localstorage.moc"
