/*
 * Drives the upgrade page and the splash page through their own buttons against a live S3 server
 * and checks what ends up in the bucket. Actions go through the client that KOssFunc holds, while
 * results are mostly read back through a separate peer program, so a mistake shared by writing and
 * reading in one client would still show. Dialog answers are queued in KModal::TestHook before the
 * click that needs them, and the boxes shown are read from it afterwards. The endpoint, bucket and
 * current brand are shared by the tests; a test that needs an empty folder takes a new brand
 * first.
 */
#include "KModal.h"
#include "KOssFunc.h"
#include "KProgress.h"
#include "KSplashScreenWidget.h"
#include "KBrandFolder.h"
#include "KUpgradeWidget.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUuid>
#include <QtTest>

namespace {

// A service that answers every request with 503, as an overloaded one does.
class UnavailableS3 : public QObject
{
public:
    // Needs no Q_OBJECT, because it declares no signals or slots and connects lambdas only. The
    // lambdas run in the test's own thread, so the server answers only while that thread processes
    // events.
    UnavailableS3()
    {
        // With no port given, the system picks a free one; endpoint() reads it back, so the object
        // must be built before endpoint() is called.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray body = "<Error><Code>ServiceUnavailable</Code><Message>Please reduce your request rate.</Message></Error>";
                    // Content-Length is computed from the body, so the text above can change
                    // without making the reply inconsistent.
                    socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/xml\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Closes only after the pending bytes are written, so the client still
                    // receives the whole reply.
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

}

// KvUpgrade's pages on an S3 bucket (s3rver on loopback, KV_TEST_S3_ENDPOINT):
// a release cycle and splash changes, checked with another S3 client
// (the AWS SDK for JavaScript, bench/s3peer.js) and a plain download.
class TestS3Upgrade : public QObject
{
    Q_OBJECT

private:
    QString m_endpoint;
    QString m_bucket;
    QString m_brand;

    QString folder() const { return KBrandFolder(m_brand).name(); }
    QString key(const QString &name) const { return KBrandFolder(m_brand).key(name); }

    // Always asks the server in m_endpoint, even after useServer() has pointed the program's own
    // client elsewhere.
    QByteArray peer(const QStringList &arguments)
    {
        return TestSupport::s3Peer(m_endpoint, m_bucket, arguments);
    }

    // A value of an INI object as the other client reads it.
    QString storedValue(const QString &name, const QString &setting)
    {
        // QSettings parses files, not byte arrays, so the object is first saved under a name made
        // from the object name.
        const QString copy = QDir::tempPath() + "/peer-" + name;
        TestSupport::writeFile(copy, peer({"get", key(name)}));
        return QSettings(copy, QSettings::IniFormat).value(setting).toString();
    }

    // Names relative to the brand's folder: the folder name and its slash are cut off, so
    // "<folder>/Splash.jpg" becomes "Splash.jpg". Sorting makes comparisons independent of the
    // order in which the server lists.
    QStringList storedNames()
    {
        QStringList names;
        const QJsonArray keys = QJsonDocument::fromJson(peer({"list", folder() + "/"})).array();
        for (const QJsonValue &stored : keys)
            names.append(stored.toString().mid(folder().size() + 1));
        names.sort();
        return names;
    }

    // Puts an object in place through the program's own client, which must already be configured
    // for a working server. It returns void because QVERIFY leaves the function with a plain
    // return.
    void store(const QString &name, const QByteArray &content)
    {
        const QString path = QDir::tempPath() + "/initial-" + name;
        QVERIFY(TestSupport::writeFile(path, content));
        KVERIFY_RESULT(KOssFunc::getOssFunc()->put_object_from_file(key(name), path));
    }

    // The shade is the red value of the whole picture, so a picture can still be recognised after
    // it was stored under another name and in another format.
    QString picture(const QString &name, int shade)
    {
        QImage image(QSize(64, 48), QImage::Format_RGB32);
        image.fill(QColor(shade, 0, 0));
        const QString path = QDir::tempPath() + "/" + name;
        image.save(path);
        return path;
    }

    QString lastTitle() const { return KModal::TestHook::last().title; }

    KOssSettings s3Settings(const QString &endpoint) const
    {
        KOssSettings settings;
        settings.backend = QStringLiteral("s3");
        settings.endpoint = endpoint;
        settings.bucket = m_bucket;
        settings.region = QStringLiteral("us-east-1");
        // Puts the bucket in the path of the URL; a bucket put in front of the host name could not
        // work with an endpoint such as 127.0.0.1.
        settings.pathStyle = true;
        return settings;
    }
    // Call it before setStorage(): a page is handed the client that getOssFunc() returns at that
    // moment.
    void useServer(const QString &endpoint)
    {
        KOssFunc::resetOssFunc();
        KOssFunc::configure(s3Settings(endpoint));
    }
    void useNewBrand()
    {
        // Six hex digits make the folder new for each call, and the umlaut, the sharp s and the
        // space make every key need encoding in URLs.
        m_brand = QStringLiteral("Größe %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(6));
    }
    // The page on the client in use, with its upgrade folder chosen through its button.
    void preparePage(KUpgradeWidget &page, const QString &upgradeFolder)
    {
        page.setStorage(KOssFunc::getOssFunc());
        // The answer must be queued before the click that opens the folder dialog. Clearing
        // afterwards keeps this dialog out of what the test inspects later.
        KModal::TestHook::pushAnswer(upgradeFolder);
        page.findChild<QPushButton *>("pushButton_OpenFolder")->click();
        KModal::TestHook::clear();
    }

private slots:
    void initTestCase()
    {
        m_endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
        // A skip in initTestCase skips all tests of the class, so they need not check the endpoint
        // themselves.
        if (m_endpoint.isEmpty())
            QSKIP("KV_TEST_S3_ENDPOINT is not set: no S3 server to test against (scripts/test.sh starts one)");
        m_bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
        QVERIFY(TestSupport::useOwnTempFolder());
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        // A session token left in the environment would belong to other keys than the two set
        // above.
        qunsetenv("AWS_SESSION_TOKEN");
        KModal::TestHook::enable();

        useServer(m_endpoint);
        useNewBrand();
    }

    // Each test starts on the loopback server, whichever service the one before used.
    void init() { useServer(m_endpoint); }
    void cleanup() { KModal::TestHook::clear(); }
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    void uploadAndRelease()
    {
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\n");
        store("UpdateLog.txt", "\n[1.2]\nfirst release");
        const QString upgradeFolder = QDir::tempPath() + "/upgrade";
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/KvSelect.exe", QByteArray(300000, 'k')));
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/data/readme.txt", "new data"));

        KUpgradeWidget page(nullptr);
        preparePage(page, upgradeFolder);
        page.updateBrand(m_brand);
        // The 1.2 comes from the record stored above, which shows that updateBrand() has read it
        // before the new version is typed in.
        QCOMPARE(page.findChild<QLineEdit *>("lineEdit_CurrentVersion")->text(), QString("1.2"));
        page.findChild<QLineEdit *>("lineEdit_NewVersion")->setText("1.3");
        page.findChild<QPushButton *>("pushButton_Make")->click();
        const QString package = page.findChild<QLineEdit *>("lineEdit_UpgradeZipFile")->text();
        QVERIFY(QFileInfo(package).size() > 0);
        page.findChild<QTextEdit *>("textEdit_Log")->setPlainText("new features");
        page.findChild<QPushButton *>("pushButton_Commit")->click();
        QCOMPARE(lastTitle(), QString("上传成功"));

        // An upload announces 1.3 under test_Version; it becomes Version only with the release
        // further down.
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/test_Version"), QString("1.3"));
        const QString packageUrl = storedValue("Update.txt", "Softwareinfo/packageUrl");
        // Compared as QUrl, so a percent-encoded and a plain spelling of the brand's special
        // letters count as the same address.
        QCOMPARE(QUrl(packageUrl), QUrl(KOssFunc::getOssFunc()->getPacketUrlPrefix() + "/"
                                        + key(QFileInfo(package).fileName())));
        // The new entry must be the last one in the log, after the one for 1.2.
        QVERIFY(peer({"get", key("UpdateLog.txt")}).endsWith("[1.3]\nnew features"));

        // The address in the record is what the selection application downloads.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(packageUrl))));
        // The reply finishes only once events are processed, so a spy made here cannot miss the
        // signal.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QFile local(package);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QVERIFY(reply->readAll() == local.readAll());

        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        page.findChild<QPushButton *>("pushButton_Release")->click();
        QCOMPARE(lastTitle(), QString("发布完成"));
        // The release moves 1.3 from test_Version to Version and leaves the package address as the
        // upload wrote it.
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/Version"), QString("1.3"));
        QVERIFY(storedValue("Update.txt", "Softwareinfo/test_Version").isEmpty());
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/packageUrl"), packageUrl);
    }

    // Packages of a real size go up through the page while its progress dialog
    // is on screen, and arrive whole.
    void largePackagesWithTheProgressShown_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::newRow("12 MB") << 12;
        QTest::newRow("40 MB, in parts") << 40;
    }
    void largePackagesWithTheProgressShown()
    {
        QFETCH(int, megabytes);
        useNewBrand();
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\n");
        store("UpdateLog.txt", "\n[1.2]\nfirst release");
        const QString upgradeFolder = QDir::tempPath() + QStringLiteral("/large-%1").arg(megabytes);
        QByteArray content(megabytes * 1024 * 1024, Qt::Uninitialized);
        // Random bytes hardly compress, so the package stays as large as its content. 12 MB is
        // 12,582,912 bytes here, and the check after Make asks for more than 12,000,000. The size
        // is a multiple of 4, so whole quint32 values fill it.
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/KvSelect.exe", content));
        content.clear();

        KUpgradeWidget page(nullptr);
        preparePage(page, upgradeFolder);
        page.show();
        page.updateBrand(m_brand);
        page.findChild<QLineEdit *>("lineEdit_NewVersion")->setText("1.3");
        page.findChild<QPushButton *>("pushButton_Make")->click();
        const QString package = page.findChild<QLineEdit *>("lineEdit_UpgradeZipFile")->text();
        QVERIFY(QFileInfo(package).size() > megabytes * 1000 * 1000);

        // Once the upload runs, hold it up past the moment its dialog appears.
        bool heldUp = false;
        // Set by the timer while click() is still running, which needs the upload to process
        // events. Looking for the dialog after click() would be too late, as the upload is over by
        // then.
        bool dialogShown = false;
        QTimer watcher;
        watcher.setInterval(10);
        connect(&watcher, &QTimer::timeout, this, [&] {
            // Sleeps once, at the first tick that finds work in progress; without heldUp every
            // tick would add another 450 ms.
            if (!heldUp && KProgress::isBusy()) {
                heldUp = true;
                QThread::msleep(450);
            }
            for (const QProgressDialog *dialog : page.findChildren<QProgressDialog *>())
                dialogShown = dialogShown || dialog->isVisible();
        });
        watcher.start();
        page.findChild<QPushButton *>("pushButton_Commit")->click();
        watcher.stop();
        QCOMPARE(lastTitle(), QString("上传成功"));
        QVERIFY(dialogShown);

        QByteArray stored;
        QByteArray etag;
        // The limit of 64 MB must stay above the largest row, 40 MB, or the package could not be
        // read back.
        KVERIFY_RESULT(KOssFunc::getOssFunc()->readObject(key(QFileInfo(package).fileName()), 64 * 1024 * 1024, stored, etag));
        QFile local(package);
        QVERIFY(local.open(QIODevice::ReadOnly));
        QVERIFY(stored == local.readAll());
        // Taken while the parts went up, and what the stored object holds.
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/test_packageSha256"),
                 QString(QCryptographicHash::hash(stored, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/test_packageSize"), QString::number(stored.size()));
    }

    // A brand read from a service that answers 503 can be neither uploaded nor released.
    void unavailableServiceRefusesPublishing()
    {
        useNewBrand();
        // The record has a test_Version waiting, so a release would have something to do. It must
        // be stored before the client is switched to the failing server.
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\n");
        UnavailableS3 unavailable;
        useServer(unavailable.endpoint());
        KUpgradeWidget page(nullptr);
        page.setStorage(KOssFunc::getOssFunc());
        page.updateBrand(m_brand);
        QCOMPARE(lastTitle(), QString("版本记录文件"));
        QVERIFY2(KModal::TestHook::last().text.contains("ServiceUnavailable"), qPrintable(KModal::TestHook::last().text));
        QVERIFY(page.findChild<QLineEdit *>("lineEdit_CurrentVersion")->text().isEmpty());
        KModal::TestHook::clear();
        page.findChild<QPushButton *>("pushButton_Release")->click();
        // value(0) gives an empty box if none was shown, so the comparison fails instead of
        // reading past the list.
        QCOMPARE(KModal::TestHook::shown().value(0).text, QString("版本记录没有读取成功，不能发布。现在重新读取。"));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.title != QLatin1String("发布"));
        // Read from the working server through the peer: 1.3 is still only the test version.
        QCOMPARE(storedValue("Update.txt", "Softwareinfo/test_Version"), QString("1.3"));
    }

    void splashAdditionsAndRemoval()
    {
        useNewBrand();
        KSplashScreenWidget page(nullptr);
        page.setStorage(KOssFunc::getOssFunc());
        page.updateBrand(m_brand);
        QCOMPARE(page.findChild<QListWidget *>("listWidget")->count(), 0);
        for (int shade : {40, 120, 200}) {
            KModal::TestHook::pushAnswer(picture(QStringLiteral("bild %1.png").arg(shade), shade));
            page.findChild<QPushButton *>("pushButton_Add")->click();
        }
        // The PNG pictures are stored as JPEG; the first has no number and the next two are 1 and
        // 2.
        QCOMPARE(storedNames().filter(".jpg"), (QStringList{"Splash.jpg", "Splash1.jpg", "Splash2.jpg"}));
        QCOMPARE(storedValue("Splash.ini", "Splash/TotalQuantity"), QString("3"));

        QListWidget *list = page.findChild<QListWidget *>("listWidget");
        list->setCurrentItem(list->findItems("Splash.jpg", Qt::MatchExactly).value(0));
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        page.findChild<QPushButton *>("pushButton_Del")->click();
        QCOMPARE(KModal::TestHook::last().text, QString("Deleted successfully."));
        // The files after the removed one move up: Splash1.jpg becomes Splash.jpg and Splash2.jpg
        // becomes Splash1.jpg, so the numbering has no gap.
        QCOMPARE(storedNames().filter(".jpg"), (QStringList{"Splash.jpg", "Splash1.jpg"}));
        QCOMPARE(storedValue("Splash.ini", "Splash/TotalQuantity"), QString("2"));
        QCOMPARE(list->count(), 2);

        const QString moved = QDir::tempPath() + "/moved.jpg";
        TestSupport::writeFile(moved, peer({"get", key("Splash.jpg")}));
        // Splash.jpg must now be the second picture, with red 120 instead of 40. JPEG is lossy,
        // hence the tolerance of 3.
        QVERIFY(qAbs(QImage(moved).pixelColor(2, 2).red() - 120) <= 3);
    }
};

// Creates the application object that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestS3Upgrade)
#include "tst_s3upgrade.moc"
