/*
 * Drives the KUpgradeWidget page through its named child widgets and checks the dialogs shown, the
 * page's fields and the bytes left in storage. Before a test, init() sets up an empty local bucket
 * and a small upgrade folder; the test then stores records for a brand, opens a page on them and
 * clicks buttons. The temporary folder, the storage object behind KOssFunc and the dialog list of
 * KModal::TestHook are shared by the process, so tests cannot run side by side in it. An answer
 * has to be queued before the click that asks for it, because the outcome is read as soon as
 * click() returns.
 */
#include "KModal.h"
#include "KOssFunc.h"
#include "KUpgradeWidget.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {
// Compared as text with styleSheet(), so even a change of spacing in the page's style string fails
// the tests. Red goes with a record that holds a test version, black with one that is released
// only.
const QString kRed = QStringLiteral("color: rgb(255, 0, 0);");
const QString kBlack = QStringLiteral("color: rgb(0, 0, 0);");

// A file that cannot be opened gives the same empty result as an empty file. Comparing with an
// expected value that is not empty therefore also proves that the file is there.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// The upgrade page against a bucket in a local folder: loading the brand's
// records, making the package, and the publishing states upload and release.
class TestUpgradePage : public QObject
{
    Q_OBJECT

private:
    // Deleting this object deletes the folder on disk. It is declared before the page, so the page
    // is destroyed first.
    std::unique_ptr<QTemporaryDir> m_bucket;
    // Null until newPage() has run, and null again after cleanup(). The widget helpers below
    // dereference it, so a test opens its page before it uses them.
    std::unique_ptr<KUpgradeWidget> m_page;
    QString m_upgradeFolder;

    // Maps an object name to its file for brand Acme: "Update.txt" becomes DRAV_Acme/Update.txt in
    // the bucket. Tests with another brand build their own path.
    QString object(const QString &name) const { return m_bucket->filePath("DRAV_Acme/" + name); }
    // A failed QVERIFY is recorded as a failure but returns only from this helper; the calling
    // test runs on.
    void store(const QString &name, const QByteArray &content) { QVERIFY(TestSupport::writeFile(object(name), content)); }
    // Reads the record from the bucket and not from the page. A missing key and an empty value
    // both come back as an empty string, so a test for a removed key searches the raw bytes
    // instead.
    QString storedValue(const QString &key) const
    {
        return QSettings(object("Update.txt"), QSettings::IniFormat).value("Softwareinfo/" + key).toString();
    }
    // The object names and types must match the page's widgets: findChild() returns null for a
    // mismatch, so a widget renamed in the page has to be renamed here too.
    template<typename T> T *child(const char *name) { return m_page->findChild<T *>(name); }
    QLineEdit *line(const char *name) { return child<QLineEdit>(name); }
    // Runs the connected slots before it returns. QPushButton::click() does nothing on a disabled
    // button.
    void click(const char *name) { child<QPushButton>(name)->click(); }
    // Sees just the latest dialog. When one click shows several, as a confirmation followed by a
    // result, tests reach the earlier ones by their index in shown().
    QString lastText() const { return KModal::TestHook::last().text; }
    QString lastTitle() const { return KModal::TestHook::last().title; }

    // A page on the bucket whose upgrade folder was chosen with its button.
    void newPage()
    {
        // Replaces the page of an earlier call, so the new one starts without a brand, a package
        // or typed notes.
        m_page = std::make_unique<KUpgradeWidget>(nullptr);
        m_page->setStorage(KOssFunc::getOssFunc());
        chooseFolder(m_upgradeFolder);
        // Drops what choosing the folder recorded. A test that counts dialogs after opening a page
        // then counts from zero.
        KModal::TestHook::clear();
    }
    void chooseFolder(const QString &folder)
    {
        // The folder is queued as the answer first, since the click is what asks for it.
        KModal::TestHook::pushAnswer(folder);
        click("pushButton_OpenFolder");
    }

    // A page for brand Acme whose records say released (Version only) or
    // testing (test_Version too).
    void openPage(const QByteArray &record, const QByteArray &log = "\n[1.2]\nfirst release")
    {
        // Both records must be in the bucket before updateBrand(), which reads them. The dialog
        // list was emptied in newPage() and not after the load, so messages about a bad record are
        // still there for the test to check.
        store("Update.txt", record);
        store("UpdateLog.txt", log);
        newPage();
        m_page->updateBrand("Acme");
    }

    // Shares its name with the test further down, but stands outside the private slots, so Qt Test
    // does not run it as a test. The path of the package stays in the page afterwards, even when
    // the version box is changed.
    void makePackage(const QString &newVersion)
    {
        line("lineEdit_NewVersion")->setText(newVersion);
        click("pushButton_Make");
        QCOMPARE(lastText(), QString("升级包压缩成功."));
    }

private slots:
    void initTestCase()
    {
        // Has to come before the first init(), because the upgrade folder, the packages and the
        // page's local copies are all addressed through QDir::tempPath().
        QVERIFY(TestSupport::useOwnTempFolder());
        KModal::TestHook::enable();
    }

    void init()
    {
        m_bucket = std::make_unique<QTemporaryDir>();
        TestSupport::useLocalBucket(m_bucket->path());
        // The page keeps local copies of the records here, see localCopiesAreNeverPublished().
        // Removing them keeps one test's copies from reaching the next.
        QDir(QDir::tempPath() + "/UpgradeTempPath").removeRecursively();
        KModal::TestHook::clear();
        m_upgradeFolder = QDir::tempPath() + "/upgrade";
        // Both files are written anew for each test. That matters for readme.txt, whose
        // modification time packageOlderThanTheFolderAsksFirst() moves into the future.
        QVERIFY(TestSupport::writeFile(m_upgradeFolder + "/KvSelect.exe", QByteArray(5000, 'k')));
        QVERIFY(TestSupport::writeFile(m_upgradeFolder + "/data/readme.txt", "new data"));
    }

    void cleanup()
    {
        // The page goes before init() replaces the bucket it works on. Qt Test runs cleanup()
        // after a failed test as well, so a failure does not leave a page behind.
        m_page.reset();
        KModal::TestHook::clear();
    }
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    // The current version is the test version if the record has one, even when it is lower than
    // the released one, and the notes shown are the log entry of that version. The proposal is one
    // step above the highest number used, in that number's own last decimal: 1.21 gives 1.22 and
    // 1.3 gives 1.4.
    void loadShowsTheState_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("state");
        // The log's [1.21] counts as used, so the proposal is above it.
        QTest::newRow("released") << QByteArray("[Softwareinfo]\nVersion=1.2\n") << "1.2" << kBlack << "1.22"
                                  << "first fixes" << "已发布：1.2；没有测试版本；回滚：没有可恢复的版本。";
        QTest::newRow("testing") << QByteArray("[Softwareinfo]\nVersion=1.2\ntest_Version=1.21\n") << "1.21" << kRed
                                 << "1.22" << "second fixes" << "已发布：1.2；测试中：1.21；回滚：没有可恢复的版本。";
        // The two previous_ keys are what makes the state line offer a rollback. The package they
        // name does not exist, yet the load is expected to show no dialog.
        QTest::newRow("released, with one to go back to")
            << QByteArray("[Softwareinfo]\nVersion=1.21\nprevious_Version=1.2\nprevious_packageUrl=file:///x/SP_Acme_1_2.zip\n")
            << "1.21" << kBlack << "1.22" << "second fixes" << "已发布：1.21；没有测试版本；回滚将以新版本 1.22 重新发布版本 1.2。";
        // Versions compare as decimal numbers: 1.21 is below 1.3, although 21 is above 3. The test
        // version is therefore reported as one that cannot be released under its number.
        QTest::newRow("rolled forward, old test version")
            << QByteArray("[Softwareinfo]\nVersion=1.3\nrestored_Version=1.2\ntest_Version=1.21\n") << "1.21" << kRed << "1.4"
            << "second fixes"
            << "已发布：1.3（恢复版本 1.2 的升级包）；测试中：1.21（不高于已发布的版本，须以更高的版本号重新上传才能发布）；"
               "回滚：没有可恢复的版本。";
    }
    void loadShowsTheState()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, current);
        QFETCH(QString, colour);
        QFETCH(QString, proposal);
        QFETCH(QString, log);
        QFETCH(QString, state);
        // Uses its own log with two entries instead of the default one, so the notes box reveals
        // which version's entry was picked.
        openPage(record, "\n[1.2]\nfirst fixes\n[1.21]\nsecond fixes");
        // A load without problems is silent. This also guards the rows against a warning that the
        // field checks below would miss.
        QCOMPARE(KModal::TestHook::shown().size(), 0);
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), current);
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), colour);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), colour);
        QCOMPARE(line("lineEdit_NewVersion")->text(), proposal);
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), log);
        QCOMPARE(child<QLabel>("label_State")->text(), state);
    }

    // Notes shown or typed for one brand are not offered for another: the box
    // shows the other brand's entry of its version, or nothing.
    void brandChangeReplacesTheNotes_data()
    {
        QTest::addColumn<QByteArray>("otherLog");
        QTest::addColumn<QString>("shown");
        // An empty value stands for a log object that does not exist, not for an empty one; the
        // test skips writing it.
        QTest::newRow("no log") << QByteArray() << "";
        QTest::newRow("no entry of its version") << QByteArray("\n[0.9]\nolder") << "";
        QTest::newRow("its entry") << QByteArray("\n[0.9]\nolder\n[1.0]\nbeta one") << "beta one";
    }
    void brandChangeReplacesTheNotes()
    {
        QFETCH(QByteArray, otherLog);
        QFETCH(QString, shown);
        openPage("[Softwareinfo]\nVersion=1.2\n");
        // Typed text is dropped here because the brand changes. When the same brand is merely read
        // again after a refusal, typed notes stay, as refusedPublishKeepsTypedNotes() checks.
        child<QTextEdit>("textEdit_Log")->setPlainText("typed for Acme");
        const QString other = m_bucket->filePath("DRAV_Other/");
        // The other brand has only 1.0 on record, so an entry for 0.9 in its log must not appear
        // in the box.
        QVERIFY(TestSupport::writeFile(other + "Update.txt", "[Softwareinfo]\nVersion=1.0\n"));
        if (!otherLog.isEmpty())
            QVERIFY(TestSupport::writeFile(other + "UpdateLog.txt", otherLog));
        m_page->updateBrand("Other");
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), shown);
    }

    void uninitialisedBrand()
    {
        // The brand's folder exists and can be listed but holds no Update.txt. That is what tells
        // a brand that was never set up from one whose records could not be read.
        store("Splash.jpg", "jpg");
        store("Splash.ini", "[Splash]\nTotalQuantity=1\n");
        newPage();
        // Filled in beforehand so that the check for an empty box shows that the load cleared it,
        // not that it was empty from the start.
        line("lineEdit_NewVersion")->setText("9.9");
        m_page->updateBrand("Acme");
        QCOMPARE(lastTitle(), QString("[DRAV_Acme]提示"));
        QCOMPARE(lastText(), QString("该客牌版本第一次升级,请先联系软件开发商做初始化."));
        QVERIFY(line("lineEdit_CurrentVersion")->text().isEmpty());
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());
    }

    void brokenRecordIsReported_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("message");
        // The rows break at different depths: text without any section, a section header without
        // its closing bracket, and a well-formed record whose Version is a word. Each has its own
        // wording, so the operator learns which it is.
        QTest::newRow("not INI") << QByteArray("<html>Service unavailable</html>") << "not a version record";
        QTest::newRow("bad section") << QByteArray("[Softwareinfo\nVersion=1.2\n") << "not an INI file";
        QTest::newRow("version not a number") << QByteArray("[Softwareinfo]\nVersion=one\n") << "不是数字";
    }
    void brokenRecordIsReported()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, message);
        openPage(record);
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QVERIFY2(lastText().contains(message), qPrintable(lastText()));
        // No proposal is offered, since there is no readable version to count up from.
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());
    }

    void makePackage()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        // The package name joins the brand and the version with the dot turned into an underscore:
        // Acme and 1.3 give SP_Acme_1_3.zip.
        const QString package = QDir::tempPath() + "/SP_Acme_1_3.zip";
        QCOMPARE(line("lineEdit_UpgradeZipFile")->text(), package);
        QVERIFY(QFileInfo(package).size() > 0);

        // Version 1.3 is still in its box, so the missing folder is the one thing that changed
        // since the package was made successfully.
        chooseFolder(QDir::tempPath() + "/no-such-folder");
        click("pushButton_Make");
        QCOMPARE(lastTitle(), QString("Error"));
        QCOMPARE(lastText(), QString("The path does not exist."));
    }

    void uploadFromReleased()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("new features");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        QCOMPARE(readAll(object("SP_Acme_1_3.zip")), readAll(QDir::tempPath() + "/SP_Acme_1_3.zip"));
        // An upload leaves Version alone and enters the new number as test_Version; release()
        // later turns one into the other. The package address, in contrast, is written already at
        // this stage.
        QCOMPARE(storedValue("Version"), QString("1.2"));
        QCOMPARE(storedValue("test_Version"), QString("1.3"));
        QCOMPARE(storedValue("packageUrl"),
                 KOssFunc::getOssFunc()->getPacketUrlPrefix() + "/DRAV_Acme/SP_Acme_1_3.zip");
        // A log entry is a newline, the version in brackets, a newline and the notes, with nothing
        // after them. The leading newline of the next entry ends the last line of the one before,
        // which is why the log starts with a blank line.
        QCOMPARE(readAll(object("UpdateLog.txt")), QByteArray("\n[1.2]\nfirst release\n[1.3]\nnew features"));
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.3"));
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kRed);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), kRed);
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), QString("new features"));
    }

    void uploadWhileTestingAsksToOverwrite()
    {
        const QByteArray log = "\n[1.2]\nfirst release\n[1.3]\nbeta";
        // The record is already testing 1.3 and the same number is uploaded again. This is the one
        // reuse of a number that the page permits, and it asks first.
        openPage("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n", log);
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("beta, fixed");

        // Answering No must stop the step before anything is written, so both the missing package
        // and the unchanged log are checked.
        KModal::TestHook::pushAnswer(QMessageBox::No);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("检查版本号"));
        QCOMPARE(lastText(), QString("版本号没有变化，是否覆盖?"));
        QVERIFY(!QFile::exists(object("SP_Acme_1_3.zip")));
        QCOMPARE(readAll(object("UpdateLog.txt")), log);

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        QVERIFY(QFile::exists(object("SP_Acme_1_3.zip")));
        // The notes of 1.3 are replaced in place. A second [1.3] entry after the first would fail
        // this comparison.
        QCOMPARE(readAll(object("UpdateLog.txt")), QByteArray("\n[1.2]\nfirst release\n[1.3]\nbeta, fixed"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("newVersion");
        QTest::addColumn<bool>("withPackage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // 1.25 is above the released 1.2 but below the test version 1.3. The limit is the highest
        // number used, not the released one.
        QTest::newRow("smaller version") << "1.25" << true << "检查版本号"
                                         << "新的版本号须大于这个客牌用过的所有版本号（最高为 1.3），版本号不能重复使用。\n"
                                            "请以版本号 1.4 上传。";
        // Unlike the test version, a released one cannot be overwritten even after a question, so
        // this row gets a refusal and no choice.
        QTest::newRow("released version") << "1.2" << true << "检查版本号"
                                          << "版本 1.2 已经发布过，已发布的升级包不能覆盖。\n请以新的版本号 1.4 上传。";
        // 1.4 is a valid number, so the step gets as far as looking for the package, and a new
        // page has none.
        QTest::newRow("no package") << "1.4" << false << "压缩包" << "压缩包不存在，请重新压缩。";
        // There is no package in this row either, yet the message is about the version: the number
        // is checked before the package.
        QTest::newRow("not a number") << "1.4 beta" << false << "检查版本号" << "新的版本号“1.4 beta”不是数字。";
    }
    void refusals()
    {
        QFETCH(QString, newVersion);
        QFETCH(bool, withPackage);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n";
        openPage(record);
        if (withPackage)
            makePackage(newVersion);
        // Needed for the rows without a package, where the helper that fills this box was skipped.
        line("lineEdit_NewVersion")->setText(newVersion);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), title);
        QCOMPARE(lastText(), text);
        // entryList() sorts by name, hence the fixed order. A package left behind by a refused
        // upload would show up as a third file.
        QCOMPARE(QDir(m_bucket->filePath("DRAV_Acme")).entryList(QDir::Files), (QStringList{"Update.txt", "UpdateLog.txt"}));
        QCOMPARE(readAll(object("Update.txt")), record);
    }

    // The copies in the temporary folder are for looking at; publishing
    // builds on what was read from storage.
    void localCopiesAreNeverPublished()
    {
        const QByteArray log = "\n[1.2]\nfirst release";
        openPage("[Softwareinfo]\nVersion=1.2\n", log);
        // Proves that the load did write the local copies; without that, spoiling them below would
        // test nothing.
        QCOMPARE(readAll(QDir::tempPath() + "/UpgradeTempPath/Acme/UpdateLog.txt"), log);
        makePackage("1.3");
        // The spoiled record lacks its closing bracket and names 0.9, and the spoiled log holds
        // one stale entry. If the upload built on either, it would fail or the checks on storage
        // below would show it.
        QVERIFY(TestSupport::writeFile(QDir::tempPath() + "/UpgradeTempPath/Acme/Update.txt", "[Softwareinfo\nVersion=0.9\n"));
        QVERIFY(TestSupport::writeFile(QDir::tempPath() + "/UpgradeTempPath/Acme/UpdateLog.txt", "[0.9]\nstale"));
        child<QTextEdit>("textEdit_Log")->setPlainText("new");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        QCOMPARE(storedValue("Version"), QString("1.2"));
        QCOMPARE(readAll(object("UpdateLog.txt")), log + "\n[1.3]\nnew");
    }

    // Nothing is published over records that were not read: upload and release
    // are refused, the version fields are cleared and storage keeps every byte.
    void failedReadRefusesUploadAndRelease_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reported");
        // The first fault goes away during the test and the second stays, so the two rows also
        // cover a second read that succeeds and one that fails again.
        QTest::newRow("brand folder cannot be listed") << "unlistable" << "Cannot list the folder DRAV_Acme";
        QTest::newRow("log above 16 MB") << "huge log" << "DRAV_Acme/UpdateLog.txt 无法读取：is larger than 16 MB";
    }
    void failedReadRefusesUploadAndRelease()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reported);
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n";
        QByteArray log = "\n[1.2]\nfirst release";
        store("Update.txt", record);
        store("UpdateLog.txt", log);
        const QString folder = m_bucket->filePath("DRAV_Acme");
        const QString movedAway = m_bucket->filePath("moved away");
        if (fault == "unlistable") {
            // A link that leads to itself cannot be listed, whoever runs the test.
            QVERIFY(QDir().rename(folder, movedAway));
            // The link target is relative and is resolved from the bucket folder, where DRAV_Acme
            // is the link itself.
            QVERIFY(QFile::link("DRAV_Acme", folder));
        } else {
            QFile huge(object("UpdateLog.txt"));
            // ReadWrite keeps the existing text and resize() extends the file behind it. 17 MB is
            // just past the limit of 16 MB named in the message.
            QVERIFY(huge.open(QIODevice::ReadWrite) && huge.resize(17 * 1024 * 1024));
            huge.close();
            // Storage must keep the enlarged log, so the expected value is read again after the
            // change.
            log = readAll(object("UpdateLog.txt"));
        }
        newPage();
        line("lineEdit_NewVersion")->setText("1.4");
        m_page->updateBrand("Acme");
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QVERIFY2(lastText().contains(reported), qPrintable(lastText()));
        QVERIFY(!lastText().contains("上次"));
        QVERIFY(line("lineEdit_CurrentVersion")->text().isEmpty());
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());
        // Removes the link, not the folder it hides, and puts the real folder back. From here on
        // the records can be read again.
        if (fault == "unlistable") {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().rename(movedAway, folder));
        }

        // The failed load cleared the box, so the version is entered again.
        line("lineEdit_NewVersion")->setText("1.4");
        makePackage("1.4");
        KModal::TestHook::clear();
        click("pushButton_Commit");
        // The first dialog is the refusal; the new read follows it and may add a dialog of its
        // own. value(0) gives an empty entry if nothing was shown, so the comparison fails instead
        // of reading past the end.
        QCOMPARE(KModal::TestHook::shown().value(0).text, QString("版本记录没有读取成功，不能上传。现在重新读取。"));
        if (fault == "unlistable") {
            // Read again, and the next release can go ahead.
            KModal::TestHook::clear();
            click("pushButton_Release");
            // Reaching the release question shows that the refused upload did read the records
            // again. No answer is queued, and the checks below require that nothing is published.
            QCOMPARE(KModal::TestHook::shown().value(0).title, QString("发布"));
        } else {
            click("pushButton_Release");
            // The log is still too large, so reading it again fails and the release ends with the
            // same report as the load.
            QCOMPARE(KModal::TestHook::shown().last().title, QString("版本记录文件"));
        }
        QCOMPARE(readAll(object("Update.txt")), record);
        QCOMPARE(readAll(object("UpdateLog.txt")), log);
        QVERIFY(!QFile::exists(object("SP_Acme_1_4.zip")));
    }

    // Someone else changed the records after the page read them: upload and
    // release refuse, say what changed, and the page shows the records anew.
    void recordsChangedAfterLoad_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("otherRecord");
        QTest::addColumn<QByteArray>("otherLog");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("shownAfter");
        const QByteArray log = "\n[1.2]\nfirst release\n[1.3]\nbeta";
        // Here the record changes while the log stays the same. The message has to name both
        // differences: the new released version and the test version that is gone.
        QTest::newRow("released meanwhile, upload") << "pushButton_Commit" << QByteArray("[Softwareinfo]\nVersion=1.3\n") << log
                                                    << "DRAV_Acme/Update.txt was changed by someone else: version 1.2 is now 1.3, test version 1.3 is gone"
                                                    << "1.3";
        QTest::newRow("newer test version, release") << "pushButton_Release"
                                                     << QByteArray("[Softwareinfo]\nVersion=1.2\ntest_Version=1.4\n")
                                                     << QByteArray(log + "\n[1.4]\nother") << "test version 1.3 is now 1.4" << "1.4";
        // The record is the same as at the load, so this row fails if just Update.txt is compared
        // before publishing.
        QTest::newRow("log only, upload") << "pushButton_Commit" << QByteArray("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n")
                                          << QByteArray(log + "\nmore beta notes") << "DRAV_Acme/UpdateLog.txt was changed by someone else"
                                          << "1.3";
    }
    void recordsChangedAfterLoad()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, otherRecord);
        QFETCH(QByteArray, otherLog);
        QFETCH(QString, named);
        QFETCH(QString, shownAfter);
        openPage("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n", "\n[1.2]\nfirst release\n[1.3]\nbeta");
        // Made before the records change, so that an upload has a fitting package and is stopped
        // by the changed records alone.
        makePackage("1.4");
        store("Update.txt", otherRecord);
        store("UpdateLog.txt", otherLog);
        KModal::TestHook::clear();
        // A release asks for confirmation before it compares the records, so it needs a Yes to get
        // as far as the refusal. An upload refuses here without a question.
        if (button == "pushButton_Release")
            KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click(qPrintable(button));
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QVERIFY(!shown.isEmpty());
        const KModal::Shown refusal = shown.last();
        QVERIFY2(refusal.text.contains(named), qPrintable(refusal.text));
        QVERIFY(refusal.text.contains("页面将重新读取"));
        // The other person's bytes must survive as they are, which rules out both overwriting and
        // merging.
        QCOMPARE(readAll(object("Update.txt")), otherRecord);
        QCOMPARE(readAll(object("UpdateLog.txt")), otherLog);
        QVERIFY(!QFile::exists(object("SP_Acme_1_4.zip")));
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), shownAfter);
    }

    void releaseAnsweredNoChangesNothing()
    {
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n";
        openPage(record);
        KModal::TestHook::pushAnswer(QMessageBox::No);
        click("pushButton_Release");
        // One dialog means the question was the end of it: no result and no new read followed the
        // No.
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(lastTitle(), QString("发布"));
        QCOMPARE(readAll(object("Update.txt")), record);
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kRed);
    }

    void packageMustBeTheOneForTheNewVersion()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        // Only the version box changes; the page still holds the path of SP_Acme_1_3.zip. The name
        // of the package decides whether it fits.
        line("lineEdit_NewVersion")->setText("1.4");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("压缩包"));
        QCOMPARE(lastText(), QString("压缩包 SP_Acme_1_3.zip 不是为版本 1.4 制作的（应为 SP_Acme_1_4.zip），请重新压缩。"));
        QCOMPARE(QDir(m_bucket->filePath("DRAV_Acme")).entryList(QDir::Files), (QStringList{"Update.txt", "UpdateLog.txt"}));
    }

    void packageOlderThanTheFolderAsksFirst()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        QFile changed(m_upgradeFolder + "/data/readme.txt");
        QVERIFY(changed.open(QIODevice::ReadWrite));
        // Two minutes ahead puts the file clearly after the package, however coarse the file
        // system's time stamps are.
        QVERIFY(changed.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
        changed.close();
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QMessageBox::No);
        click("pushButton_Commit");
        // A single dialog, which names both the package and the newer file, so the operator can
        // judge whether to pack again.
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(lastTitle(), QString("压缩包"));
        QVERIFY2(lastText().contains("SP_Acme_1_3.zip") && lastText().contains(QDir::toNativeSeparators(m_upgradeFolder + "/data/readme.txt")),
                 qPrintable(lastText()));
        QVERIFY(!QFile::exists(object("SP_Acme_1_3.zip")));

        // The same package may still be uploaded after a Yes: an older package is a question, not
        // a refusal.
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
    }

    // A stored version that is no number is named, and the brand can still move on.
    void storedVersionThatIsNoNumber()
    {
        // Text such as inf passes a plain conversion to double, so the page has to turn it down by
        // its form.
        openPage("[Softwareinfo]\nVersion=inf\n");
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QVERIFY2(lastText().startsWith(QString("DRAV_Acme/Update.txt 中的版本号“inf”不是数字。")), qPrintable(lastText()));
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());
        // Asking again leaves the box empty too, as there is no number to count up from.
        click("pushButton");
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());

        makePackage("2.0");
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QMessageBox::No);
        click("pushButton_Commit");
        // With inf on record there is no order to check 2.0 against, so the decision is left to
        // the operator instead of being refused.
        QCOMPARE(lastText(), QString("当前版本号“inf”不是数字，无法比较。是否仍上传版本 2.0，取代它?"));
        QVERIFY(!QFile::exists(object("SP_Acme_2_0.zip")));

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        // The release asks as well, and the unreadable number does not block it. Version then
        // holds 2.0 and the brand has a usable number again.
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("发布完成"));
        QCOMPARE(storedValue("Version"), QString("2.0"));
    }

    void typedVersionsThatAreNoNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("typed");
        // A conversion to double alone would let forms such as inf, 1e3 and -1 through. A version
        // also becomes part of a file name and a log header, so only plain digits with a decimal
        // part are wanted.
        for (const char *typed : {"inf", "nan", " 2.5", "1e3", "-1", "1."})
            QTest::newRow(typed) << QString(typed);
    }
    void typedVersionsThatAreNoNumbersAreRefused()
    {
        QFETCH(QString, typed);
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\n";
        openPage(record);
        line("lineEdit_NewVersion")->setText(typed);
        click("pushButton_Make");
        // The text is quoted as typed, including the leading blank of " 2.5". Making and uploading
        // are tried in turn, because both take the version from this box.
        QCOMPARE(lastText(), QString("新的版本号“%1”不是数字。").arg(typed));
        click("pushButton_Commit");
        QCOMPARE(lastText(), QString("新的版本号“%1”不是数字。").arg(typed));
        QCOMPARE(readAll(object("Update.txt")), record);
    }

    void release()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        // Kept to show further down that the release publishes the uploaded address and does not
        // form a new one.
        const QString address = storedValue("packageUrl");
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Release");
        QCOMPARE(KModal::TestHook::shown().value(0).title, QString("发布"));
        QCOMPARE(KModal::TestHook::shown().value(0).text,
                 QString("把客牌 Acme 的测试版本 1.3 发布给所有用户?\n它将取代当前发布的版本 1.2。"));
        QCOMPARE(lastTitle(), QString("发布完成"));
        QCOMPARE(lastText(), QString("设置发布模式成功，客户可以升级."));
        QCOMPARE(storedValue("Version"), QString("1.3"));
        // Searches the raw file, because an emptied key would look the same as a removed one
        // through storedValue().
        QVERIFY(!readAll(object("Update.txt")).contains("test_Version"));
        QCOMPARE(storedValue("packageUrl"), address);
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kBlack);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), kBlack);
        // The starting record held no package address for 1.2, and the state line reports nothing
        // to go back to.
        QCOMPARE(child<QLabel>("label_State")->text(), QString("已发布：1.3；没有测试版本；回滚：没有可恢复的版本。"));

        // The record now has no test version, so a second click is turned down and does not
        // publish 1.3 twice.
        KModal::TestHook::clear();
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("版本"));
        QCOMPARE(lastText(), QString("UpdateLog.txt中测试版本号与当前版本号不一致。"));
    }

    // What customers would download is read before the release: a package
    // that is gone, cut short or other than recorded refuses it, naming the
    // address and what it served.
    void releaseChecksTheDownloadAddress_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("answer");
        QTest::newRow("deleted") << "deleted" << "answered \"no file is there\"";
        QTest::newRow("cut short") << "cut short" << "serves 10 bytes with SHA-256";
    }
    void releaseChecksTheDownloadAddress()
    {
        QFETCH(QString, fault);
        QFETCH(QString, answer);
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        const QString address = storedValue("packageUrl");
        // The package is damaged after the upload, so the record still describes the intact file
        // and the download address is the only place where the fault shows.
        if (fault == "deleted")
            QVERIFY(QFile::remove(object("SP_Acme_1_3.zip")));
        else
            QVERIFY(QFile::resize(object("SP_Acme_1_3.zip"), 10));
        // Taken after the upload, so it includes the test version; the refused release must leave
        // exactly these bytes.
        const QByteArray record = readAll(object("Update.txt"));
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("压缩包"));
        QVERIFY2(lastText().startsWith(address + "：" + answer), qPrintable(lastText()));
        QCOMPARE(readAll(object("Update.txt")), record);
        // Still red: 1.3 remains a test version and can be released once the package is repaired.
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kRed);
    }

    // A rollback names the bad version, the one whose package it restores and
    // the new number before it changes anything; it publishes that package
    // again under the new number, and then there is nothing to roll back to.
    void rollbackRollsForward()
    {
        // The text is 14 bytes long and has to agree with previous_packageSize=14 in the record
        // below. Change one and the other must follow.
        store("SP_Acme_1_2.zip", "package of 1.2");
        store("SP_Acme_1_3.zip", "package of 1.3");
        const QString prefix = KOssFunc::getOssFunc()->getPacketUrlPrefix();
        const QByteArray record = "[Softwareinfo]\nVersion=1.3\npackageUrl=" + prefix.toUtf8() + "/DRAV_Acme/SP_Acme_1_3.zip\n"
                                  "previous_Version=1.2\nprevious_packageUrl=" + prefix.toUtf8() + "/DRAV_Acme/SP_Acme_1_2.zip\n"
                                  "previous_packageSize=14\n";
        openPage(record);
        // 1.3 is the highest number used, so the package of 1.2 would go out as 1.4. A new number
        // is needed because users who already have 1.3 are to receive it as an upgrade.
        QCOMPARE(child<QLabel>("label_State")->text(), QString("已发布：1.3；没有测试版本；回滚将以新版本 1.4 重新发布版本 1.2。"));
        // The first attempt is declined to show that the question comes before any change to the
        // record.
        KModal::TestHook::pushAnswer(QMessageBox::No);
        click("pushButton_Rollback");
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(lastTitle(), QString("回滚"));
        QCOMPARE(lastText(), QString("撤回客牌 Acme 的发布版本 1.3，把版本 1.2 的升级包以新版本 1.4 重新发布?\n"
                                     "用户将从 1.3 升级到 1.4，得到与 1.2 相同的文件。"));
        QCOMPARE(readAll(object("Update.txt")), record);

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Rollback");
        QCOMPARE(lastTitle(), QString("回滚完成"));
        QCOMPARE(lastText(), QString("客牌 Acme 的发布版本现在是 1.4，它的升级包与版本 1.2 相同；版本 1.3 已撤回。"));
        QCOMPARE(storedValue("Version"), QString("1.4"));
        QCOMPARE(storedValue("restored_Version"), QString("1.2"));
        QCOMPARE(storedValue("packageUrl"), prefix + "/DRAV_Acme/SP_Acme_1_4.zip");
        // The old package is stored a second time under the new name, while the withdrawn one
        // stays in the bucket untouched.
        QCOMPARE(readAll(object("SP_Acme_1_4.zip")), QByteArray("package of 1.2"));
        QCOMPARE(readAll(object("SP_Acme_1_3.zip")), QByteArray("package of 1.3"));
        // Dropping the previous_ keys is what limits a rollback to one: the second click below
        // finds nothing to go back to.
        QVERIFY(!readAll(object("Update.txt")).contains("previous_"));
        // Checks the header of the new entry alone, since its text is written by the page and not
        // by this test.
        QVERIFY(readAll(object("UpdateLog.txt")).startsWith("\n[1.2]\nfirst release\n[1.4]\n"));
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.4"));
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kBlack);
        // The rollback used up 1.4, so the next proposal moves on to 1.5.
        QCOMPARE(line("lineEdit_NewVersion")->text(), QString("1.5"));
        QCOMPARE(child<QLabel>("label_State")->text(),
                 QString("已发布：1.4（恢复版本 1.2 的升级包）；没有测试版本；回滚：没有可恢复的版本。"));

        KModal::TestHook::clear();
        const QByteArray rolledForward = readAll(object("Update.txt"));
        click("pushButton_Rollback");
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(lastText(), QString("客牌 Acme 没有可回滚的版本：回滚只能换回上一次发布所取代的版本，且只能回滚一次。"));
        QCOMPARE(readAll(object("Update.txt")), rolledForward);
    }

    // Release notes cannot plant a line that a reader of the log would take
    // for the header of a version.
    void notesThatReadAsAHeaderAreRefused()
    {
        const QByteArray log = "\n[1.2]\nfirst release";
        openPage("[Softwareinfo]\nVersion=1.2\n", log);
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("Coming in [1.5]: faster search\n[9.9]");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("升级日志"));
        QCOMPARE(lastText(), QString("升级日志第 2 行“[9.9]”会被当作版本标题读取，请改写这一行（例如在前面加上文字）。"));
        QCOMPARE(readAll(object("UpdateLog.txt")), log);
        QVERIFY(!QFile::exists(object("SP_Acme_1_3.zip")));
    }

    // A refused step reads the records again: release notes the operator
    // typed stay, a log entry the page showed follows the records.
    void refusedPublishKeepsTypedNotes_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("typed, upload") << "pushButton_Commit" << "notes for 1.4" << "notes for 1.4";
        QTest::newRow("typed, release") << "pushButton_Release" << "notes for 1.4" << "notes for 1.4";
        // An empty value means the box is left as the page filled it. Its text then counts as
        // shown, not typed, and changes from "beta" to the entry of the new test version 1.4.
        QTest::newRow("as shown, release") << "pushButton_Release" << QString() << "other";
    }
    void refusedPublishKeepsTypedNotes()
    {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, shownAfter);
        const QByteArray log = "\n[1.2]\nfirst release\n[1.3]\nbeta";
        openPage("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n", log);
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), QString("beta"));
        makePackage("1.4");
        if (!typed.isEmpty())
            child<QTextEdit>("textEdit_Log")->setPlainText(typed);
        // The test version moves on to 1.4 behind the page's back, which makes either button
        // refuse and read again.
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\ntest_Version=1.4\n");
        store("UpdateLog.txt", log + "\n[1.4]\nother");
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click(qPrintable(button));
        QVERIFY(lastText().contains("页面将重新读取"));
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.4"));
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), shownAfter);
    }

    void releaseRefusedWhenReleased()
    {
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\n";
        openPage(record);
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("版本"));
        QCOMPARE(readAll(object("Update.txt")), record);
    }

    void brandWithBlanksAndAccents()
    {
        // The folder and file names keep the blank and the accent as they are; just the address is
        // encoded.
        const QString folder = m_bucket->filePath(QStringLiteral("DRAV_Nord Kälte"));
        QVERIFY(TestSupport::writeFile(folder + "/Update.txt", "[Softwareinfo]\nVersion=1.2\n"));
        newPage();
        m_page->updateBrand(QStringLiteral("Nord Kälte"));
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("first log entry");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/SP_Nord Kälte_1_3.zip")));
        // The brand had no log before, so the upload creates one, with the same leading newline as
        // an appended entry.
        QCOMPARE(readAll(folder + "/UpdateLog.txt"), QByteArray("\n[1.3]\nfirst log entry"));
        // In the address the blank becomes %20 and ä becomes %C3%A4, its two UTF-8 bytes, in the
        // folder part as well as in the file name.
        QCOMPARE(QSettings(folder + "/Update.txt", QSettings::IniFormat).value("Softwareinfo/packageUrl").toString(),
                 KOssFunc::getOssFunc()->getPacketUrlPrefix()
                     + "/DRAV_Nord%20K%C3%A4lte/SP_Nord%20K%C3%A4lte_1_3.zip");
    }

    void failedUploadStopsBeforeTheRecord()
    {
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\n";
        const QByteArray log = "\n[1.2]\nfirst release";
        openPage(record, log);
        makePackage("1.3");
        // A folder where the log object belongs makes its upload fail.
        QFile::remove(object("UpdateLog.txt"));
        // The inner folder is created along with UpdateLog.txt, which is thus a folder that is not
        // empty and cannot be replaced by a file of that name.
        QVERIFY(QDir().mkpath(object("UpdateLog.txt/blocked")));
        click("pushButton_Commit");

        QCOMPARE(lastTitle(), QString("版本日志文件"));
        // The log is read again before it is written, so the step already stops at that read.
        QVERIFY2(lastText().startsWith("DRAV_Acme/UpdateLog.txt 读取失败："), qPrintable(lastText()));
        // Looks through the whole list, because a success message followed by an error would
        // escape a check of the last dialog.
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.title != QLatin1String("上传成功"));
        // The record names the version being tested, so it must not change when the log could not
        // be updated.
        QCOMPARE(readAll(object("Update.txt")), record);
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.2"));
    }

    void failedRecordUploadKeepsTheLocalRecord()
    {
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n";
        openPage(record);
        // The page has already read the record, so the fault strikes between the load and the
        // release.
        QFile::remove(object("Update.txt"));
        QVERIFY(QDir().mkpath(object("Update.txt/blocked")));
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        click("pushButton_Release");
        // Index 0 is the confirmation answered with Yes and index 1 the failure. Further dialogs
        // may follow from reading the records again, so the last one is not used.
        const KModal::Shown failure = KModal::TestHook::shown().value(1);
        QCOMPARE(failure.title, QString("版本记录文件"));
        QVERIFY2(failure.text.startsWith("DRAV_Acme/Update.txt 读取失败："), qPrintable(failure.text));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.title != QLatin1String("发布完成"));
        // The folder is still in place, so the failed release did not replace it with a record.
        QVERIFY(QFileInfo(object("Update.txt")).isDir());
    }
};

// Creates the application object that the widgets need and runs the private slots. The class is
// declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TestUpgradePage)
#include "tst_upgrade_page.moc"
