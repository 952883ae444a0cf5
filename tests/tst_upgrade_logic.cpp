#include "KBrandList.h"
#include "KPackageBuilder.h"
#include "KSplashImage.h"
#include "KSplashNaming.h"
#include "KUpgradeSettings.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KVersionRecord.h"
#include "MD5.h"
#include "TestSupport.h"

#include <quazip/JlCompress.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

using Renames = QVector<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Renames)

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

// The work of KvUpgrade that needs no window: names, versions, the version
// log and record, splash numbering, picture scaling and the package zip.
class TestUpgradeLogic : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_work;

    QString path(const QString &name) const { return m_work.filePath(name); }

private slots:
    void appNameFromArgv0_data()
    {
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fullMode");
        QTest::newRow("windows path") << "C:\\tools\\Acme.exe" << "Acme" << false;
        QTest::newRow("two dots") << "Acme.test.exe" << "Acme.test" << false;
        QTest::newRow("own name, other case") << "D:\\kv\\KVUPGRADE.EXE" << "KVUPGRADE" << true;
        QTest::newRow("unix path") << "/opt/kv.tools/KvUpgrade" << "KvUpgrade" << true;
        QTest::newRow("relative, no dot") << "./bin/Brightline" << "Brightline" << false;
    }
    void appNameFromArgv0()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, name);
        QFETCH(bool, fullMode);
        QCOMPARE(KBrandList::appNameFromArgv0(argv0), name);
        QCOMPARE(KBrandList::isFullMode(name), fullMode);
    }

    void brandListByMode()
    {
        const QString app = path("app");
        for (const char *file : {"B.db3", "a.db3", "C.DB3", "Acme.v2.db3", "notes.txt"})
            QVERIFY(TestSupport::writeFile(app + "/config/" + file, "x"));
        QCOMPARE(KBrandList::brands("KvUpgrade", app), (QStringList{"a", "Acme", "B", "C"}));
        QCOMPARE(KBrandList::brands("Zenith", app), QStringList{"Zenith"});
        QCOMPARE(KBrandList::brands("kvupgrade", path("no-such-folder")), QStringList());
    }

    void unlockPasswordForms()
    {
        const QString clear = QString::fromStdString(MD5("sarpo3746").md5());
        QVERIFY(TestSupport::writeFile(path("plain.ini"), "unlockPassword=sarpo3746\n"));
        QVERIFY(TestSupport::writeFile(path("key.ini"), "unlockPasswordMd5=" + clear.toUpper().toLatin1() + "\n"));
        QVERIFY(TestSupport::writeFile(path("prefix.ini"), "unlockPassword=md5:" + clear.toLatin1() + "\n"));
        QVERIFY(TestSupport::writeFile(path("none.ini"), "[storage]\nbackend=local\n"));
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("plain.ini")), clear);
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("key.ini")), clear);
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("prefix.ini")), clear);
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("none.ini")), QString());
    }

    void proposeNextVersion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::newRow("1.23") << "1.23" << "1.24";
        QTest::newRow("1.29") << "1.29" << "1.3";
        QTest::newRow("1.3") << "1.3" << "1.4";
        QTest::newRow("2") << "2" << "2.1";
        QTest::newRow("2.0") << "2.0" << "2.1";
        QTest::newRow("1.005") << "1.005" << "1.006";
        QTest::newRow("12") << "12" << "12.01";
        QTest::newRow("empty") << "" << "";
    }
    void proposeNextVersion()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QCOMPARE(KVersionNumber::proposeNext(current), next);
    }

    void packageNames()
    {
        QCOMPARE(KPackageBuilder::packagePath("/tmp", "Acme", KVersionNumber::tag("1.24")), QString("/tmp/SP_Acme_1_24.zip"));
        QCOMPARE(KPackageBuilder::packageFileName("Acme", KVersionNumber::tag("")), QString("SP_Acme_Unknown.zip"));
        QVERIFY(!KVersionNumber::isNumber("1.2a"));
        QVERIFY(KVersionNumber::isNumber("1.20"));
    }

    void readLogEntry_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("entry");
        QTest::newRow("newest") << "1.21" << "fixed B\n";
        QTest::newRow("older, later entries follow") << "1.2" << "fixed A\n[1.21]\nfixed B\n";
        QTest::newRow("[1.20] is 1.2") << "1.20" << "fixed A\n[1.21]\nfixed B\n";
        QTest::newRow("no version: numbers other than 0 after non-numbers") << "" << "[1.2]\n[1.21]\n";
    }
    void readLogEntry()
    {
        QFETCH(QString, version);
        QFETCH(QString, entry);
        QVERIFY(TestSupport::writeFile(path("log.txt"), "\n[1.2]\nfixed A\n[1.21]\nfixed B\n"));
        QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
        QCOMPARE(KVersionLog::readEntry(path("log.txt"), version, utf8, QTextCodec::codecForName("GBK")), entry);
        QCOMPARE(KVersionLog::readEntry(path("missing.txt"), version, utf8, nullptr), QString());
    }

    void readLogEntryFallsBackToGbk()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        QVERIFY(TestSupport::writeFile(path("gbk.txt"), "[1.3]\n" + gbk->fromUnicode(QStringLiteral("修复了打印问题\n"))));
        QCOMPARE(KVersionLog::readEntry(path("gbk.txt"), "1.3", QTextCodec::codecForName("UTF-8"), gbk),
                 QStringLiteral("修复了打印问题\n"));
    }

    void rewriteLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("append") << QByteArray("\n[1.2]\nA\n") << "1.3" << QByteArray("\n[1.2]\nA\n\n[1.3]\nnew text");
        QTest::newRow("replace from the first entry of the version")
            << QByteArray("\n[1.1]\nA\n[1.2]\nB\n[1.3]\nC\n") << "1.2" << QByteArray("\n[1.1]\nA\n\n[1.2]\nnew text");
        QTest::newRow("cut at a mention inside an older entry")
            << QByteArray("\n[1.2]\nsee [1.3] soon\nmore\n") << "1.3" << QByteArray("\n[1.2]\n\n[1.3]\nnew text");
        QTest::newRow("[1.30] is 1.3") << QByteArray("[1.30]\nold\n") << "1.3" << QByteArray("\n[1.3]\nnew text");
        QTest::newRow("text in brackets that is no number stays")
            << QByteArray("[note]\nkeep\n") << "0" << QByteArray("[note]\nkeep\n\n[0]\nnew text");
        QTest::newRow("no log yet") << QByteArray() << "1.0" << QByteArray("\n[1.0]\nnew text");
    }
    void rewriteLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, version);
        QFETCH(QByteArray, expected);
        const QString file = path("UpdateLog.txt");
        QFile::remove(file);
        if (!log.isEmpty())
            QVERIFY(TestSupport::writeFile(file, log));
        QString error;
        QVERIFY2(KVersionLog::rewrite(file, file, version, "new text", QTextCodec::codecForName("UTF-8"), &error),
                 qPrintable(error));
        QCOMPARE(readAll(file), expected);
    }

    void rewriteLogKeepsLocaleBytes()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        const QByteArray older = "\r\n[1.1]\r\n" + gbk->fromUnicode(QStringLiteral("第一版，支持中文。\r\n"));
        const QString file = path("gbk-log.txt");
        QVERIFY(TestSupport::writeFile(file, older));
        QString error;
        QVERIFY(KVersionLog::rewrite(file, file, "1.2", QStringLiteral("第二版"), gbk, &error));
        QCOMPARE(readAll(file), older + "\n[1.2]\n" + gbk->fromUnicode(QStringLiteral("第二版")));
    }

    void rewriteLogKeepsTheLogWhenTheTargetCannotBeWritten()
    {
        const QString file = path("kept-log.txt");
        QVERIFY(TestSupport::writeFile(file, "\n[1.1]\nA\n"));
        QVERIFY(QDir().mkpath(path("blocked.txt")));
        QString error;
        QVERIFY(!KVersionLog::rewrite(file, path("blocked.txt"), "1.2", "B", QTextCodec::codecForName("UTF-8"), &error));
        QVERIFY(error.contains("blocked.txt"));
        QCOMPARE(readAll(file), QByteArray("\n[1.1]\nA\n"));
    }

    void versionRecord()
    {
        const QString file = path("Update.txt");
        QVERIFY(TestSupport::writeFile(file, "[Softwareinfo]\nVersion=1.2\nChannel=stable\n"));
        KVersionRecord record;
        QVERIFY(record.read(file));
        QCOMPARE(record.shownVersion(), QString("1.2"));
        QVERIFY(!record.isTesting());

        QVERIFY(record.writeTestVersion(file, "1.3", "http://x/DRAV_Acme/SP_Acme_1_3.zip"));
        QCOMPARE(record.shownVersion(), QString("1.3"));
        QCOMPARE(record.version(), QString("1.2"));
        QVERIFY(record.isTesting());

        QVERIFY(record.writeRelease(file, "1.3"));
        QCOMPARE(record.version(), QString("1.3"));
        QVERIFY(!record.isTesting());
        QCOMPARE(record.packageUrl(), QString("http://x/DRAV_Acme/SP_Acme_1_3.zip"));
        QVERIFY(!readAll(file).contains("test_Version"));
        QVERIFY(readAll(file).contains("Channel=stable"));
    }

    void nextSplashName_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("next");
        QTest::newRow("none") << QStringList() << "Splash.jpg";
        QTest::newRow("first gap") << QStringList{"Splash.jpg", "Splash2.jpg"} << "Splash1.jpg";
        QTest::newRow("gap at 0") << QStringList{"Splash1.jpg"} << "Splash.jpg";
        QTest::newRow("full") << QStringList{"Splash1.jpg", "Splash.jpg"} << "Splash2.jpg";
    }
    void nextSplashName()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        QCOMPARE(KSplashNaming::nextFreeName(stored), next);
    }

    void gapClosing_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<Renames>("renames");
        QTest::newRow("first removed") << QStringList{"Splash1.jpg", "Splash2.jpg"}
                                       << Renames{{"Splash1.jpg", "Splash.jpg"}, {"Splash2.jpg", "Splash1.jpg"}};
        QTest::newRow("last removed") << QStringList{"Splash.jpg", "Splash1.jpg"} << Renames{};
        QStringList textOrder{"Splash.jpg"};
        for (int i = 2; i <= 10; ++i)
            textOrder.append(KSplashNaming::nameOf(i));
        std::sort(textOrder.begin(), textOrder.end());
        QTest::newRow("Splash10 moves into Splash1 under text order") << textOrder << Renames{{"Splash10.jpg", "Splash1.jpg"}};
    }
    void gapClosing()
    {
        QFETCH(QStringList, listing);
        QFETCH(Renames, renames);
        QCOMPARE(KSplashNaming::gapClosingRenames(listing), renames);
    }

    void storedSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("stored");
        QTest::newRow("wide") << QSize(1600, 900) << QSize(800, 450);
        QTest::newRow("exact") << QSize(800, 640) << QSize(800, 640);
        QTest::newRow("square") << QSize(700, 700) << QSize(640, 640);
        QTest::newRow("small") << QSize(320, 200) << QSize(320, 200);
    }
    void storedSize()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, stored);
        QCOMPARE(KSplashImage::storedSize(original), stored);
    }

    void loadPictures()
    {
        QImage wide(1600, 900, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(path("wide.png")));
        QVERIFY(wide.save(path("wide.jpg")));
        QString error;
        QCOMPARE(KSplashImage::load(path("wide.png"), &error).size(), QSize(800, 450));
        QCOMPARE(KSplashImage::load(path("wide.jpg"), &error).size(), QSize(800, 450));

        QVERIFY(TestSupport::writeFile(path("fake.jpg"), "just some text"));
        QVERIFY(KSplashImage::load(path("fake.jpg"), &error).isNull());
        QVERIFY(error.contains("fake.jpg"));
        QVERIFY(TestSupport::writeFile(path("notes.txt"), "plain text"));
        QVERIFY(!KSplashImage::isImageFile(path("notes.txt")));
        QVERIFY(KSplashImage::isImageFile(path("wide.png")));
    }

    void hugePictureIsRefusedWithoutDecoding()
    {
        QImage huge(20000, 20000, QImage::Format_Mono);
        huge.fill(0);
        QVERIFY(huge.save(path("huge.png")));
        huge = QImage();
        QString error;
        QVERIFY(KSplashImage::load(path("huge.png"), &error).isNull());
        QVERIFY2(error.contains("20000 x 20000"), qPrintable(error));
    }

    void hugeJpegIsDecodedAtAReducedSize()
    {
        // A small JPEG whose frame header claims 20000 x 20000 pixels.
        QImage small(64, 64, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPEG"));
        QByteArray jpeg = buffer.data();
        const int frame = jpeg.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        for (int offset : {5, 7}) {
            jpeg[frame + offset] = char(20000 >> 8);
            jpeg[frame + offset + 1] = char(20000 & 0xFF);
        }
        QVERIFY(TestSupport::writeFile(path("huge.jpg"), jpeg));
        QString error;
        const QImage image = KSplashImage::load(path("huge.jpg"), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        QCOMPARE(image.size(), QSize(640, 640));
    }

    void packageHasTheLayoutOfJlCompress()
    {
        const QString folder = path("upgrade");
        QVERIFY(TestSupport::writeFile(folder + "/KvSelect.exe", QByteArray(100000, 'x')));
        QVERIFY(TestSupport::writeFile(folder + "/bin/b.dll", "b"));
        QVERIFY(TestSupport::writeFile(folder + "/bin/A.dll", "a"));
        QVERIFY(TestSupport::writeFile(folder + "/bin/lang/zh.qm", "zh"));
        QVERIFY(TestSupport::writeFile(folder + "/docs/read me.txt", "blank in name"));
        QVERIFY(TestSupport::writeFile(folder + "/.hidden", "left out"));
        QVERIFY(QDir().mkpath(folder + "/empty"));

        QVERIFY(JlCompress::compressDir(path("theirs.zip"), folder, true));
        KPackageBuilder builder;
        qint64 lastDone = 0;
        QVERIFY2(builder.compressDir(path("ours.zip"), folder, [&](qint64 done, qint64 total) {
            lastDone = done;
            return done <= total;
        }), qPrintable(builder.lastError()));
        QCOMPARE(JlCompress::getFileList(path("ours.zip")), JlCompress::getFileList(path("theirs.zip")));
        QCOMPARE(lastDone, qint64(100000 + 1 + 1 + 2 + 13));

        const QStringList extracted = JlCompress::extractDir(path("ours.zip"), path("extracted"));
        QVERIFY(!extracted.isEmpty());
        QCOMPARE(readAll(path("extracted/KvSelect.exe")), QByteArray(100000, 'x'));
        QCOMPARE(readAll(path("extracted/docs/read me.txt")), QByteArray("blank in name"));
    }

    void vanishedFolderLeavesNoPackage()
    {
        const QString folder = path("vanishing");
        for (int i = 0; i < 5; ++i)
            QVERIFY(TestSupport::writeFile(folder + QString("/file%1.bin").arg(i), QByteArray(1000, char('a' + i))));
        const QString zip = path("SP_Acme_1_3.zip");
        QVERIFY(TestSupport::writeFile(zip, "the package made before"));
        KPackageBuilder builder;
        QVERIFY(!builder.compressDir(zip, folder, [&](qint64, qint64) {
            QDir(folder).removeRecursively();
            return true;
        }));
        QVERIFY2(builder.lastError().contains("file1.bin"), qPrintable(builder.lastError()));
        QCOMPARE(readAll(zip), QByteArray("the package made before"));
        QVERIFY(!QFile::exists(zip + ".part"));

        QVERIFY(!builder.compressDir(zip, folder));
        QVERIFY(builder.lastError().contains("vanishing"));
    }
};

QTEST_GUILESS_MAIN(TestUpgradeLogic)
#include "tst_upgrade_logic.moc"
