#include "KModal.h"
#include "KOssFunc.h"
#include "KUpgradeContext.h"
#include "KUpgradeWidget.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {
const QString kRed = QStringLiteral("color: rgb(255, 0, 0);");
const QString kBlack = QStringLiteral("color: rgb(0, 0, 0);");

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
    std::unique_ptr<QTemporaryDir> m_bucket;
    std::unique_ptr<KUpgradeWidget> m_page;

    QString object(const QString &name) const { return m_bucket->filePath("DRAV_Acme/" + name); }
    void store(const QString &name, const QByteArray &content) { QVERIFY(TestSupport::writeFile(object(name), content)); }
    QString storedValue(const QString &key) const
    {
        return QSettings(object("Update.txt"), QSettings::IniFormat).value("Softwareinfo/" + key).toString();
    }
    template<typename T> T *child(const char *name) { return m_page->findChild<T *>(name); }
    QLineEdit *line(const char *name) { return child<QLineEdit>(name); }
    void click(const char *name) { child<QPushButton>(name)->click(); }
    QString lastText() const { return KModal::TestHook::last().text; }
    QString lastTitle() const { return KModal::TestHook::last().title; }

    // A page for brand Acme whose records say released (Version only) or
    // testing (test_Version too).
    void openPage(const QByteArray &record, const QByteArray &log = "\n[1.2]\nfirst release")
    {
        store("Update.txt", record);
        store("UpdateLog.txt", log);
        m_page = std::make_unique<KUpgradeWidget>(nullptr);
        m_page->updateBrand("Acme");
    }

    void makePackage(const QString &newVersion)
    {
        line("lineEdit_NewVersion")->setText(newVersion);
        click("pushButton_Make");
        QCOMPARE(lastText(), QString("升级包压缩成功."));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::useOwnTempFolder());
        KModal::TestHook::enable();
    }

    void init()
    {
        m_bucket = std::make_unique<QTemporaryDir>();
        TestSupport::useLocalBucket(m_bucket->path());
        QDir(QDir::tempPath() + "/UpgradeTempPath").removeRecursively();
        KModal::TestHook::clear();
        currentBrand() = "Acme";
        upgradeFolder = QDir::tempPath() + "/upgrade";
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/KvSelect.exe", QByteArray(5000, 'k')));
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/data/readme.txt", "new data"));
    }

    void cleanup() { m_page.reset(); }
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    void loadShowsTheState_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("proposal");
        QTest::addColumn<QString>("log");
        QTest::newRow("released") << QByteArray("[Softwareinfo]\nVersion=1.2\n") << "1.2" << kBlack << "1.3"
                                  << "first fixes\n[1.21]\nsecond fixes";
        QTest::newRow("testing") << QByteArray("[Softwareinfo]\nVersion=1.2\ntest_Version=1.21\n") << "1.21" << kRed
                                 << "1.22" << "second fixes";
    }
    void loadShowsTheState()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, current);
        QFETCH(QString, colour);
        QFETCH(QString, proposal);
        QFETCH(QString, log);
        openPage(record, "\n[1.2]\nfirst fixes\n[1.21]\nsecond fixes");
        QCOMPARE(KModal::TestHook::shown().size(), 0);
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), current);
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), colour);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), colour);
        QCOMPARE(line("lineEdit_NewVersion")->text(), proposal);
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), log);
    }

    void uninitialisedBrand()
    {
        store("Splash.jpg", "jpg");
        store("Splash.ini", "[Splash]\nTotalQuantity=1\n");
        m_page = std::make_unique<KUpgradeWidget>(nullptr);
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
        QVERIFY(line("lineEdit_NewVersion")->text().isEmpty());
    }

    void makePackage()
    {
        openPage("[Softwareinfo]\nVersion=1.2\n");
        makePackage("1.3");
        const QString package = QDir::tempPath() + "/SP_Acme_1_3.zip";
        QCOMPARE(line("lineEdit_UpgradeZipFile")->text(), package);
        QVERIFY(QFileInfo(package).size() > 0);

        upgradeFolder = QDir::tempPath() + "/no-such-folder";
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
        QCOMPARE(storedValue("Version"), QString("1.2"));
        QCOMPARE(storedValue("test_Version"), QString("1.3"));
        QCOMPARE(storedValue("packageUrl"),
                 QString::fromStdString(KOssFunc::getOssFunc()->getPacketUrlPrefix()) + "/DRAV_Acme/SP_Acme_1_3.zip");
        QCOMPARE(readAll(object("UpdateLog.txt")), QByteArray("\n[1.2]\nfirst release\n[1.3]\nnew features"));
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.3"));
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kRed);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), kRed);
        QCOMPARE(child<QTextEdit>("textEdit_Log")->toPlainText(), QString("new features"));
    }

    void uploadWhileTestingAsksToOverwrite()
    {
        const QByteArray log = "\n[1.2]\nfirst release\n[1.3]\nbeta";
        openPage("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n", log);
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("beta, fixed");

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
        QCOMPARE(readAll(object("UpdateLog.txt")), QByteArray("\n[1.2]\nfirst release\n\n[1.3]\nbeta, fixed"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("newVersion");
        QTest::addColumn<bool>("withPackage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("smaller version") << "1.25" << true << "检查版本号" << "新的版本号须大于当前版本号。";
        QTest::newRow("no package") << "1.4" << false << "压缩包" << "压缩包不存在，请重新压缩。";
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
        line("lineEdit_NewVersion")->setText(newVersion);
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), title);
        QCOMPARE(lastText(), text);
        QCOMPARE(QDir(m_bucket->filePath("DRAV_Acme")).entryList(QDir::Files), (QStringList{"Update.txt", "UpdateLog.txt"}));
        QCOMPARE(readAll(object("Update.txt")), record);
    }

    void brokenLocalRecordStopsTheUploadBeforeAnything()
    {
        const QByteArray log = "\n[1.2]\nfirst release";
        openPage("[Softwareinfo]\nVersion=1.2\n", log);
        makePackage("1.3");
        QVERIFY(TestSupport::writeFile(QDir::tempPath() + "/UpgradeTempPath/Acme/Update.txt", "[Softwareinfo\nVersion=1.2\n"));
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QVERIFY(!QFile::exists(object("SP_Acme_1_3.zip")));
        QCOMPARE(readAll(object("UpdateLog.txt")), log);
    }

    void release()
    {
        openPage("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\npackageUrl=http://x/SP_Acme_1_3.zip\n");
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("发布完成"));
        QCOMPARE(lastText(), QString("设置发布模式成功，客户可以升级."));
        QCOMPARE(storedValue("Version"), QString("1.3"));
        QVERIFY(!readAll(object("Update.txt")).contains("test_Version"));
        QCOMPARE(storedValue("packageUrl"), QString("http://x/SP_Acme_1_3.zip"));
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kBlack);
        QCOMPARE(child<QPushButton>("pushButton_Release")->styleSheet(), kBlack);

        KModal::TestHook::clear();
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("版本"));
        QCOMPARE(lastText(), QString("UpdateLog.txt中测试版本号与当前版本号不一致。"));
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
        currentBrand() = QStringLiteral("Nord Kälte");
        const QString folder = m_bucket->filePath(QStringLiteral("DRAV_Nord Kälte"));
        QVERIFY(TestSupport::writeFile(folder + "/Update.txt", "[Softwareinfo]\nVersion=1.2\n"));
        m_page = std::make_unique<KUpgradeWidget>(nullptr);
        m_page->updateBrand(currentBrand());
        makePackage("1.3");
        child<QTextEdit>("textEdit_Log")->setPlainText("first log entry");
        click("pushButton_Commit");
        QCOMPARE(lastTitle(), QString("上传成功"));
        QVERIFY(QFile::exists(folder + QStringLiteral("/SP_Nord Kälte_1_3.zip")));
        QCOMPARE(readAll(folder + "/UpdateLog.txt"), QByteArray("\n[1.3]\nfirst log entry"));
        QCOMPARE(QSettings(folder + "/Update.txt", QSettings::IniFormat).value("Softwareinfo/packageUrl").toString(),
                 QString::fromStdString(KOssFunc::getOssFunc()->getPacketUrlPrefix())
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
        QVERIFY(QDir().mkpath(object("UpdateLog.txt/blocked")));
        click("pushButton_Commit");

        QCOMPARE(lastTitle(), QString("版本日志文件"));
        QVERIFY2(lastText().startsWith("DRAV_Acme/UpdateLog.txt 上传失败："), qPrintable(lastText()));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.title != QLatin1String("上传成功"));
        QCOMPARE(readAll(object("Update.txt")), record);
        QCOMPARE(readAll(QDir::tempPath() + "/UpgradeTempPath/Acme/UpdateLog.txt"), log);
        QCOMPARE(line("lineEdit_CurrentVersion")->text(), QString("1.2"));
    }

    void failedRecordUploadKeepsTheLocalRecord()
    {
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n";
        openPage(record);
        QFile::remove(object("Update.txt"));
        QVERIFY(QDir().mkpath(object("Update.txt/blocked")));
        click("pushButton_Release");
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QCOMPARE(readAll(QDir::tempPath() + "/UpgradeTempPath/Acme/Update.txt"), record);
        QCOMPARE(line("lineEdit_CurrentVersion")->styleSheet(), kRed);
    }
};

QTEST_MAIN(TestUpgradePage)
#include "tst_upgrade_page.moc"
