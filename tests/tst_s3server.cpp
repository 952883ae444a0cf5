/*
 * Checks the storage client end to end: it writes, lists, copies, locks and cancels through
 * KOssFunc and KS3Backend, then judges the outcome by reading the server again, often through the
 * independent peer client. initTestCase() picks the endpoint, bucket and a random folder, and
 * settings(), backend(), peer() and the tests build on these. Tests share that folder and run in
 * the order they are declared, so objects left by one are still there for the next. Network calls
 * block the test function while Qt events go on being delivered, which the relay server, the
 * progress dialogs and the timed click depend on.
 */
#include "KOssFunc.h"
#include "KProgress.h"
#include "KS3Backend.h"
#include "StorageContract.h"
#include "TestSupport.h"

#include <QApplication>
#include <QXmlStreamReader>
#include <QProgressDialog>
#include <QPushButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Runs against a real S3-compatible server on loopback (s3rver, started by
// scripts/test.sh), whose endpoint KV_TEST_S3_ENDPOINT names. A second client,
// the AWS SDK for JavaScript (bench/s3peer.js), reads back what this one wrote.
namespace {

// The marker text keeps a file that can't be opened apart from an empty one, so a comparison with
// expected content fails in both cases for a visible reason.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    // The fixed seed repeats the same sequence in each run, and a shorter result starts with the
    // same words as a longer one. Contents meant to differ therefore need different sizes, as with
    // the 12 MB and 11 MB files in multipartUploadRoundTrip().
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), static_cast<qsizetype>(size / 4));
    return bytes;
}

// The progress dialog that KProgress shows, when it is on screen.
QProgressDialog *shownProgressDialog()
{
    // KProgress doesn't hand out its dialog, so it is looked up among the application's top-level
    // windows. A dialog that exists but is still hidden doesn't count.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QProgressDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}


}

// Stands in front of the S3 server on a port of its own and passes every
// connection through, until restart() makes it what a restarting server is
// for a moment: the connections under way dropped, new ones refused, then
// the same port answering again.
class RestartingServer : public QObject
{
public:
    RestartingServer(const QUrl &target)
        : m_target(target)
    {
        connect(&m_listener, &QTcpServer::newConnection, this, &RestartingServer::passOn);
    }

    // The first call listens on port 0, which lets the system pick a free port. The number is then
    // kept in m_port, so the call made after a restart asks for the same port and the endpoint
    // given to the client stays valid.
    bool listen() { return m_listener.listen(QHostAddress::LocalHost, m_port) && (m_port = m_listener.serverPort()) != 0; }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    void restart(int downMilliseconds)
    {
        // Closing the listener comes first, so no new connection can slip in while the old ones
        // are dropped. abort() discards unsent data at once, unlike disconnectFromHost(), which
        // would let a transfer finish politely.
        m_listener.close();
        for (QTcpSocket *socket : findChildren<QTcpSocket *>())
            socket->abort();
        // Both halves of each relayed connection are children of this object and are deleted here,
        // so a second restart would find only connections made since.
        qDeleteAll(findChildren<QTcpSocket *>());
        // Passing this as the context cancels the timer if the object is destroyed before the port
        // is opened again.
        QTimer::singleShot(downMilliseconds, this, [this] { listen(); });
    }

private:
    void passOn()
    {
        while (QTcpSocket *client = m_listener.nextPendingConnection()) {
            // A pending socket belongs to the listener at first. Taking it over lets
            // findChildren() in restart() reach it, together with the outgoing socket created
            // below.
            client->setParent(this);
            auto *server = new QTcpSocket(this);
            // QUrl::port() gives -1 when the URL names no port, so the endpoint under test has to
            // spell its port out.
            server->connectToHost(m_target.host(), quint16(m_target.port()));
            // The same two connections are made in each direction: once for requests from client
            // to server, once for replies back. Data that arrives before the outgoing socket is
            // connected waits in that socket's write buffer.
            for (auto pair : {qMakePair(client, server), qMakePair(server, client)}) {
                QTcpSocket *from = pair.first;
                QTcpSocket *to = pair.second;
                // With the receiving socket as context, the connection ends when that socket is
                // deleted, so the lambda can't run with a dangling pointer to it.
                connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
                // disconnectFromHost() sends what is still buffered before it closes, so the last
                // bytes of a reply get through when the other side hangs up first.
                connect(from, &QTcpSocket::disconnected, to, [to] { to->disconnectFromHost(); });
            }
        }
    }

    QUrl m_target;
    QTcpServer m_listener;
    quint16 m_port = 0;
};

class TestS3Server : public QObject
{
    Q_OBJECT

private:
    QString m_endpoint;
    QString m_bucket;
    // Begins the keys of the tests. Its spaces and umlaut mean that each of them has to be encoded
    // correctly in URLs and signatures.
    QString m_folder;
    // Holds the local files of the tests and is removed with its content when the test object is
    // destroyed.
    QTemporaryDir m_work;

    KOssSettings settings() const
    {
        KOssSettings settings;
        settings.backend = QStringLiteral("s3");
        settings.endpoint = m_endpoint;
        settings.bucket = m_bucket;
        settings.region = QStringLiteral("us-east-1");
        // Puts the bucket in the URL path instead of the host name, since a loopback address can't
        // carry a bucket as a subdomain. anotherClientReadsThePublishedRecord() relies on the
        // resulting form, endpoint/bucket/key.
        settings.pathStyle = true;
        return settings;
    }

    // Each call makes a new backend, so changes to part size, timeout, retries or clock stay
    // within one test. Another access key id gives a client the server doesn't know, as
    // serverErrorsBecomeReasons() needs.
    std::unique_ptr<KS3Backend> backend(const QString &accessKeyId = QStringLiteral("S3RVER"))
    {
        return std::make_unique<KS3Backend>(settings(), KAwsCredentials(accessKeyId, QStringLiteral("S3RVER")));
    }

    QString localFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_work.filePath(name);
        TestSupport::writeFile(path, content);
        return path;
    }

    QByteArray peer(const QStringList &arguments)
    {
        return TestSupport::s3Peer(m_endpoint, m_bucket, arguments);
    }

    // The multipart uploads of key that are neither completed nor aborted.
    QStringList openUploads(KS3Backend &s3, const QString &key)
    {
        KS3Transport::Exchange listing;
        // An empty key addresses the bucket itself, and the "uploads" query turns the GET into
        // S3's listing of unfinished multipart uploads. The prefix matches beginnings, so uploads
        // of longer keys that start with this one would be listed too.
        listing.request = s3.requestFor("GET", QString());
        listing.request.query = {{"uploads", QString()}, {"prefix", key}};
        const KS3Transport::Result result = s3.transport().send(listing);
        // A failed listing comes back as one entry rather than an empty list. Callers compare with
        // an empty list, so the failure can't pass for "nothing left open" and its reason shows in
        // the test output.
        if (!result.ok)
            return {"<listing failed> " + result.reason};
        QStringList ids;
        QXmlStreamReader xml(result.body);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("UploadId"))
                ids.append(xml.readElementText());
        }
        return ids;
    }

private slots:
    void initTestCase()
    {
        m_endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
        // Skipping in initTestCase() makes Qt Test skip the remaining test functions as well, so a
        // run without a server doesn't fail.
        if (m_endpoint.isEmpty())
            QSKIP("KV_TEST_S3_ENDPOINT is not set: no S3 server to test against (scripts/test.sh starts one)");
        m_bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
        // Eight hex digits of a random UUID give each run its own folder. Tests that compare whole
        // listings would otherwise trip over objects from an earlier run in the same bucket.
        m_folder = QStringLiteral("DRAV_Größe Test %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        // settings() carries no credentials, so the standard AWS variables are set before the
        // shared client is configured. A session token inherited from the shell would belong to
        // other credentials, so it is removed.
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        qunsetenv("AWS_SESSION_TOKEN");
        KOssFunc::resetOssFunc();
        KOssFunc::configure(settings());
    }

    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    // Compares the complete list of .jpg names directly in m_folder, so a test placed before this
    // one must not leave such an object there. Later tests keep theirs in folders of their own or
    // use other suffixes.
    void everyOperationWithAwkwardKeys()
    {
        const QString folder = m_folder;
        const QString update = m_folder + "/Update.txt";
        KOssFunc *oss = KOssFunc::getOssFunc();
        KVERIFY_RESULT(oss->put_object_from_file(folder + "/Splash 1.jpg", localFile("a.jpg", "one")));
        QVERIFY(oss->put_object_from_file(folder + "/Größe+2.jpg", localFile("b.jpg", "two")));
        QVERIFY(oss->put_object_from_file(folder + "/Splash.JPG", localFile("c.jpg", "zero")));
        QVERIFY(oss->put_object_from_file(folder + "/sub/Inner.jpg", localFile("d.jpg", "inner")));
        QVERIFY(oss->put_object_from_file(update, localFile("u1.txt", "v1")));

        QStringList names;
        KVERIFY_RESULT(oss->get_all_objects_in_buket(folder, names, "jpg"));
        // Three rules in one comparison: the suffix matches in either case, sub/Inner.jpg is left
        // out because it lies deeper, and the order is by character code. A space (0x20) sorts
        // before a dot (0x2E), hence "Splash 1.jpg" before "Splash.JPG".
        QCOMPARE(names, QStringList({"Größe+2.jpg", "Splash 1.jpg", "Splash.JPG"}));
        // The list still holds the .jpg names from the call before. Expecting just Update.txt
        // shows that a listing replaces the content of names instead of adding to it.
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "txt"));
        QCOMPARE(names, QStringList({"Update.txt"}));
        // A folder without objects is a successful listing with no names, not an error.
        QVERIFY(oss->get_all_objects_in_buket(folder + " nobody", names, "txt"));
        QVERIFY(names.isEmpty());

        QVERIFY(oss->put_object_from_file(update, localFile("u2.txt", "v2")));
        // The target file starts out longer than the two bytes to be fetched, so a download that
        // overwrote without truncating would leave a visible tail.
        const QString fetched = localFile("fetched.txt", "older and longer content");
        QVERIFY(oss->get_object_to_file(update, fetched));
        QCOMPARE(readAll(fetched), QByteArray("v2"));
        QVERIFY(oss->get_object_to_file(folder + "/Größe+2.jpg", fetched));
        QCOMPARE(readAll(fetched), QByteArray("two"));
        const KResult downloaded = oss->get_object_to_file(folder + "/Missing.txt", fetched);
        QVERIFY(!downloaded);
        QVERIFY(downloaded.reason.contains("NoSuchKey"));
        QVERIFY(downloaded.reason.contains(m_folder + "/Missing.txt"));
        // A failed download must leave the local file as it was, here with the content of the
        // download before.
        QCOMPARE(readAll(fetched), QByteArray("two"));

        // s3rver reads x-amz-copy-source with decodeURI, which leaves "%2B" alone, so no "+" here.
        KVERIFY_RESULT(oss->renameObject(folder + "/Splash 1.jpg", folder + "/Splash Ü.jpg"));
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "jpg"));
        QCOMPARE(names, QStringList({"Größe+2.jpg", "Splash Ü.jpg", "Splash.JPG"}));
        QVERIFY(oss->get_object_to_file(folder + "/Splash Ü.jpg", fetched));
        QCOMPARE(readAll(fetched), QByteArray("one"));
        // Renaming an object to its own name succeeds and keeps it, but the same call for a
        // missing object has to fail. A shortcut that merely compared the two names would break
        // the second check.
        QVERIFY(oss->renameObject(folder + "/Splash Ü.jpg", folder + "/Splash Ü.jpg"));
        QVERIFY(!oss->renameObject(folder + "/Nope.jpg", folder + "/Nope.jpg"));
        const KResult renamed = oss->renameObject(folder + "/Nope.jpg", folder + "/Other.jpg");
        QVERIFY(!renamed);
        QVERIFY(renamed.reason.contains("NoSuchKey"));

        QVERIFY(oss->delete_object(folder + "/Splash Ü.jpg"));
        QVERIFY(oss->delete_object(folder + "/Größe+2.jpg"));
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "jpg"));
        QCOMPARE(names, QStringList({"Splash.JPG"}));
    }

    // S3 returns at most 1000 keys per page, so 1500 pictures force the client to ask for a second
    // one.
    void listingGoesPastAThousandObjects()
    {
        const QString folder = m_folder + " many";
        QCOMPARE(peer({"fill", folder + "/Bild ", "1500"}), QByteArray());
        KOssFunc *oss = KOssFunc::getOssFunc();
        QVERIFY(oss->put_object_from_file((folder + "/Update.txt"), localFile("tiny.txt", "t")));
        QVERIFY(oss->put_object_from_file((folder + "/sub/Inner.jpg"), localFile("tiny.jpg", "j")));

        QStringList names;
        KVERIFY_RESULT(oss->get_all_objects_in_buket(folder, names, "jpg"));
        // sub/Inner.jpg would make it 1501 if deeper objects were counted.
        QCOMPARE(names.size(), 1500);
        QCOMPARE(names.front(), QStringLiteral("Bild 0000.jpg"));
        QCOMPARE(names.back(), QStringLiteral("Bild 1499.jpg"));
        // Update.txt sorts after the 1500 "Bild" names, so it is found only if the search goes on
        // past a first page without a single match.
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "txt"));
        QCOMPARE(names, QStringList({"Update.txt"}));
    }

    void multipartUploadRoundTrip()
    {
        auto s3 = backend();
        // 5 MiB is the smallest size S3 accepts for any part but the last. The 12 MiB and 4 bytes
        // below make two parts of 5 MiB and a last one of 2 MiB and 4 bytes.
        s3->setMultipart(5 << 20, 5 << 20);
        const QByteArray content = randomBytes((12 << 20) + 4);
        const QString key = m_folder + "/SP_Größe 1_3.zip";
        qint64 lastDone = 0;
        int reportsBeforeTheEnd = 0;
        KVERIFY_RESULT(s3->upload(key, localFile("big.zip", content), [&](qint64 done, qint64 total) {
            if (done < total)
                ++reportsBeforeTheEnd;
            // A report with the wrong total, or with less done than the report before it, stores
            // -1. The comparison after the upload then fails if the last report was such a one.
            lastDone = total == content.size() && done >= lastDone ? done : -1;
            return true;
        }));
        // How often progress comes depends on how the parts' bytes reach the
        // socket; it comes while they go, and last with the whole size.
        QVERIFY(reportsBeforeTheEnd >= 1);
        QCOMPARE(lastDone, qint64(content.size()));

        const QString back = m_work.filePath("back.zip");
        QVERIFY(s3->download(key, back, nullptr));
        QVERIFY(readAll(back) == content);
        QVERIFY(peer({"get", key}) == content);

        // Returning false from the callback cancels the upload. The limit of 7 MiB lies beyond one
        // 5 MiB part and short of the 11 MiB total, so it stops with data already sent. The object
        // must still hold the earlier content, since a multipart upload takes effect only when it
        // is completed.
        const QByteArray replacement = randomBytes(11 << 20);
        const KResult cancelled =
            s3->upload(key, localFile("other.zip", replacement), [](qint64 done, qint64) { return done < (7 << 20); });
        QVERIFY(!cancelled);
        QVERIFY(cancelled.reason.contains("was cancelled"));
        QVERIFY(s3->download(key, back, nullptr));
        QVERIFY(readAll(back) == content);
    }

    // A server that restarts in the middle of a multipart upload refuses
    // connections for a moment: they are tried again, and the upload succeeds.
    void uploadOutlivesAServerRestart()
    {
        RestartingServer restarting{QUrl(m_endpoint)};
        QVERIFY(restarting.listen());
        KOssSettings through = settings();
        through.endpoint = restarting.endpoint();
        // This client talks to the relay, whose sockets live in this same thread. They move data
        // only while upload() lets events be processed.
        KS3Backend s3(through, KAwsCredentials(QStringLiteral("S3RVER"), QStringLiteral("S3RVER")));
        s3.setMultipart(5 << 20, 5 << 20);
        const QByteArray content = randomBytes(60 << 20);
        const QString key = m_folder + "/SP_Restart_1_3.zip";
        bool restarted = false;
        const KResult uploaded = s3.upload(key, localFile("restart.zip", content), [&](qint64 done, qint64 total) {
            // Of 60 MiB, the restart comes once more than 20 MiB are done. The flag limits it to
            // one restart, as later reports meet the same condition.
            if (!restarted && done > total / 3) {
                restarted = true;
                restarting.restart(400);
            }
            return true;
        });
        QVERIFY(restarted);
        QVERIFY2(uploaded, qPrintable(uploaded.reason));
        const QString back = m_work.filePath("restart-back.zip");
        // The check reads from the real server through a new backend, so it doesn't depend on the
        // relay.
        QVERIFY(backend()->download(key, back, nullptr));
        QVERIFY(readAll(back) == content);
    }

    // What KvUpgrade publishes: the version record names the package by the client's URL prefix.
    void anotherClientReadsThePublishedRecord()
    {
        KOssFunc *oss = KOssFunc::getOssFunc();
        const QString packageKey = m_folder + "/SP_Größe Test_1_3.zip";
        const QByteArray package = randomBytes(300000);
        QVERIFY(oss->put_object_from_file(packageKey, localFile("pkg.zip", package)));

        const QString record = m_work.filePath("Update.txt");
        {
            // QSettings writes its file at the latest when destroyed. The inner block ends its
            // life before the record is uploaded, otherwise the file could still be missing or
            // incomplete.
            QSettings ini(record, QSettings::IniFormat);
            ini.setValue("Softwareinfo/Version", "1.2");
            ini.setValue("Softwareinfo/test_Version", "1.3");
            ini.setValue("Softwareinfo/packageUrl", oss->getPacketUrlPrefix() + "/" + packageKey);
        }
        QVERIFY(oss->put_object_from_file((m_folder + "/Update.txt"), record));
        // The peer's bytes are compared with the local file, so a change of encoding or line ends
        // on the way would show.
        QCOMPARE(peer({"get", m_folder + "/Update.txt"}), readAll(record));

        const QJsonArray keys = QJsonDocument::fromJson(peer({"list", m_folder + "/"})).array();
        QVERIFY(keys.contains(packageKey));
        QVERIFY(keys.contains(m_folder + "/Update.txt"));

        // The URL is read back from the record, as a client would do it, so the escaping of
        // umlauts in the INI file is tested along with it.
        const QString packageUrl = QSettings(record, QSettings::IniFormat).value("Softwareinfo/packageUrl").toString();
        QVERIFY(packageUrl.startsWith(m_endpoint + "/" + m_bucket + "/"));
        QNetworkAccessManager network;
        // A plain GET without a signature, as a downloader without credentials sends it. QUrl
        // percent-encodes the spaces and umlauts of the key.
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(packageUrl)));
        // Creating the spy after get() misses nothing, because finished() is delivered through the
        // event loop, which first runs in wait().
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll() == package);
        delete reply;

        const QString peerKey = m_folder + "/from peer ö+1.txt";
        QCOMPARE(peer({"put", peerKey, localFile("peer.txt", "written by the SDK")}), QByteArray());
        QStringList names;
        QVERIFY(oss->get_all_objects_in_buket(m_folder, names, "txt"));
        // Looks for the one name instead of comparing the whole list, because m_folder also holds
        // text files from other steps and tests.
        QVERIFY(std::find(names.begin(), names.end(), "from peer ö+1.txt") != names.end());
        const QString fetched = m_work.filePath("peer-back.txt");
        QVERIFY(oss->get_object_to_file(peerKey, fetched));
        QCOMPARE(readAll(fetched), QByteArray("written by the SDK"));
    }

    // The transfer's progress drives a real progress dialog, as the upgrade
    // page's does; the dialog's events must not disturb the upload under way.
    void uploadsWithTheProgressDialogShown_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("12 MB in one request") << qint64(12 << 20);
        QTest::newRow("40 MB in parts") << qint64(40 << 20);
    }
    void uploadsWithTheProgressDialogShown()
    {
        QFETCH(qint64, size);
        auto s3 = backend();
        // A stalled upload fails in seconds rather than after minutes.
        s3->transport().setTimeout(10000);
        s3->transport().setRetries(1, 0);
        const QByteArray content = randomBytes(size + 3);
        // remove() applies to the part after m_folder only. The first row gives
        // "/SP_Progress_12MBinonerequest.zip", while the spaces in the folder name stay.
        const QString key = m_folder + QStringLiteral("/SP_Progress_%1.zip").arg(QTest::currentDataTag()).remove(' ');
        const QString file = localFile("progress.zip", content);

        KProgress progress(nullptr, QStringLiteral("Uploading"), 1);
        QTest::qWait(450); // long enough for the dialog to show at the first step
        bool shown = false;
        qint64 lastDone = 0;
        const KResult uploaded = s3->upload(key, file, [&](qint64 done, qint64 total) {
            // The dialog was created with a maximum of 1, as the total is first known inside the
            // callback. It has to be set before step() so that done is measured against the right
            // range.
            progress.setMaximum(total);
            // Once seen, the dialog counts as shown, even if it is gone by the time of the last
            // report.
            shown = shown || shownProgressDialog();
            lastDone = done;
            return progress.step(done);
        });
        progress.finish();
        QVERIFY2(uploaded, qPrintable(uploaded.reason));
        QVERIFY(shown);
        QCOMPARE(lastDone, content.size());
        QVERIFY(peer({"get", key}) == content);
    }

    void cancelOfTheProgressDialogStopsTheUpload_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("12 MB in one request") << qint64(12 << 20);
        QTest::newRow("40 MB in parts") << qint64(40 << 20);
    }
    void cancelOfTheProgressDialogStopsTheUpload()
    {
        QFETCH(qint64, size);
        auto s3 = backend();
        s3->transport().setTimeout(10000);
        const QString key = m_folder + QStringLiteral("/SP_Cancel_%1.zip").arg(QTest::currentDataTag()).remove(' ');
        const QString file = localFile("cancel.zip", randomBytes(size));

        KProgress progress(nullptr, QStringLiteral("Uploading"), 1);
        QTest::qWait(450);
        // After the wait, this step makes the dialog appear, so its button can be found before the
        // upload starts.
        progress.step(0);
        QProgressDialog *dialog = shownProgressDialog();
        QVERIFY(dialog);
        QPushButton *cancel = dialog->findChild<QPushButton *>();
        QVERIFY(cancel);
        // The click arrives while the upload waits for the server, and the
        // first step of the upload is not held back by the dialog's throttle.
        QTest::qWait(60);
        // A timer of 0 ms fires when events are next processed, which happens inside upload(). The
        // click thus reaches a running transfer, and step() then returns false to the upload.
        QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
        int steps = 0;
        const KResult uploaded = s3->upload(key, file, [&](qint64 done, qint64 total) {
            progress.setMaximum(total);
            ++steps;
            return progress.step(done);
        });
        progress.finish();
        // Without a report there would have been no way for the cancel to reach the upload through
        // step(), and the test would prove nothing about it.
        QVERIFY(steps > 0);
        QVERIFY(!uploaded);
        QCOMPARE(uploaded.kind, KResult::Kind::Cancelled);
        QVERIFY2(uploaded.reason.contains("was cancelled"), qPrintable(uploaded.reason));
        KOssObjectInfo info;
        // stat() succeeds for a missing object and says so in info.exists, so a failed request
        // isn't mistaken for an absent object.
        QVERIFY(s3->stat(key, info));
        QVERIFY2(!info.exists, qPrintable(QString::number(info.size)));
        // A cancelled upload must also be aborted on the server. Parts already sent would
        // otherwise stay stored there without appearing in any object listing.
        QCOMPARE(openUploads(*s3, key), QStringList());
    }

    void listingFollowsTheContract_data() { StorageContract::listingCases(); }
    void listingFollowsTheContract()
    {
        int files = 0;
        // The cases are shared with the other storage tests, and the row's tag gives each a
        // separate folder. The callback turns content into a local file, numbered so that files of
        // one case don't overwrite each other.
        StorageContract::checkListing(*KOssFunc::getOssFunc(), m_folder + " List " + QTest::currentDataTag(),
                                      [&](const QByteArray &content) {
                                          return localFile(QStringLiteral("listed-%1").arg(++files), content);
                                      });
    }

    void conditionalWrites_data() { StorageContract::conditionalWriteCases(); }
    // Bytes, a file in one request and a file in parts, each under a condition.
    void conditionalWrites()
    {
        QFETCH(bool, stored);
        QFETCH(KOssCondition::Kind, kind);
        QFETCH(bool, staleEtag);
        QFETCH(bool, holds);
        auto s3 = backend();
        s3->setMultipart(5 << 20, 5 << 20);
        // Only commas are taken out of the tag, so rows stay in separate folders and a condition
        // never meets an object from another row.
        const QString folder = m_folder + QStringLiteral(" W%1").arg(QTest::currentDataTag()).remove(',');
        const QByteArray oldContent = "[Softwareinfo]\nVersion=1.2\n";
        const QByteArray newContent = randomBytes((11 << 20) + 1);
        for (const QString &name : {QStringLiteral("Update.txt"), QStringLiteral("Splash.jpg"), QStringLiteral("SP.zip")}) {
            const QString key = folder + '/' + name;
            // A well-formed ETag that matches no object, for the rows where nothing is stored.
            // Otherwise write() replaces it with the real one.
            QByteArray etag = "\"9e107d9d372bb6826bd81d3542a419d6\"";
            if (stored) {
                QVERIFY(s3->write(key, oldContent, KOssCondition::always(), &etag));
                // The peer overwrites the object after its ETag was noted, so the object exists
                // but the noted ETag no longer fits.
                if (staleEtag)
                    QVERIFY(peer({"put", key, localFile("replacement.txt", "someone else's")}).isEmpty());
            }
            KOssCondition condition;
            condition.kind = kind;
            condition.etag = etag;
            // Update.txt goes out through write() as 1000 bytes and Splash.jpg through upload() as
            // a file of that size. SP.zip, with 11 MiB and one byte, needs three parts.
            const QByteArray content = name == "SP.zip" ? newContent : newContent.left(1000);
            QByteArray newEtag;
            const KResult written = name == "Update.txt" ? s3->write(key, content, condition, &newEtag)
                                                         : s3->upload(key, localFile("new", content), nullptr, condition);
            QVERIFY2(written.ok == holds, qPrintable(name + ": " + written.reason));
            // A condition that doesn't hold has to be reported as a conflict, so that callers can
            // tell it from a network or server failure.
            QCOMPARE(written.kind, holds ? KResult::Kind::None : KResult::Kind::Conflict);
            KOssObjectInfo info;
            QVERIFY(s3->stat(key, info));
            // A refused write neither creates an object nor removes the stored one.
            QCOMPARE(info.exists, holds || stored);
            // The expected content is the new one if the condition holds, else the peer's if it
            // replaced the object, else the first one.
            if (info.exists)
                QVERIFY2(peer({"get", key}) == (holds ? content : staleEtag ? "someone else's" : oldContent), qPrintable(name));
            QByteArray readBack;
            QByteArray readEtag;
            // Only write() fills newEtag here, so the uploaded files pass by this check. The ETag
            // returned must equal the one a later read gives, or it couldn't serve as the
            // condition of the next write.
            if (holds && !newEtag.isEmpty() && s3->read(key, 1 << 20, readBack, readEtag))
                QCOMPARE(readEtag, newEtag);
            // For SP.zip a refusal must also abort the upload, or its parts would remain on the
            // server.
            QCOMPARE(openUploads(*s3, key), QStringList());
        }
    }

    // The folder lock is an object that only one client creates; another is
    // refused naming its holder, the lock left by a client of this same
    // process is taken over, and destroying the lock removes the object.
    // Each write leaves an id of its own on the object, by which a write sent
    // again tells an earlier attempt of its own from another client's write of
    // the same bytes; a copy carries its own id and keeps its content type.
    void everyWriteLeavesItsId()
    {
        auto s3 = backend();
        s3->setMultipart(5 << 20, 5 << 20);
        KOssGuarantees guarantees;
        KVERIFY_RESULT(s3->checkGuarantees(guarantees));
        QVERIFY(guarantees.keepsWriteIds);
        const QString folder = m_folder + QStringLiteral("/Ids");
        const QByteArray small = "[Softwareinfo]\nVersion=1.2\n";
        QVERIFY(s3->write(folder + "/Update.txt", small, KOssCondition::ifNoneExists()));
        QVERIFY(s3->upload(folder + "/Splash.jpg", localFile("splash", small), nullptr, KOssCondition::ifNoneExists()));
        QVERIFY(s3->upload(folder + "/SP.zip", localFile("parts", randomBytes((11 << 20) + 1)), nullptr,
                           KOssCondition::ifNoneExists()));
        QVERIFY(s3->copy(folder + "/SP.zip", folder + "/SP copy.zip", QByteArray(), KOssCondition::ifNoneExists()));
        QSet<QByteArray> ids;
        for (const QString name : {"Update.txt", "Splash.jpg", "SP.zip", "SP copy.zip"}) {
            KS3Transport::Exchange head;
            head.request = s3->requestFor("HEAD", folder + '/' + name);
            const KS3Transport::Result found = s3->transport().send(head);
            QVERIFY2(found.ok, qPrintable(found.reason));
            const QByteArray id = found.metadata.value("kv-write-id");
            QVERIFY2(id.size() == 32, qPrintable(name));
            ids.insert(id);
        }
        // Four different ids from four objects. Had the copy taken over the id of its source, the
        // set would hold three.
        QCOMPARE(ids.size(), 4);
        QCOMPARE(peer({"get", folder + "/SP copy.zip"}), peer({"get", folder + "/SP.zip"}));
        KS3Transport::Exchange head;
        head.request = s3->requestFor("HEAD", folder + "/SP copy.zip");
        // S3 either copies an object's metadata unchanged or replaces it as a whole. A copy with
        // an id of its own therefore has to state the content type anew.
        QCOMPARE(s3->transport().send(head).contentType, QByteArray("application/zip"));
    }

    void folderLockIsAnObjectOfOneHolder()
    {
        auto first = KOssFunc::create(settings());
        auto second = KOssFunc::create(settings());
        const QString folder = m_folder + "/Locked";
        const QString lockKey = folder + "/.kvupgrade.lock";
        KOssObjectInfo info;
        {
            std::unique_ptr<KOssFolderLock> lock;
            KVERIFY_RESULT(first->lockFolder(folder, lock));
            QVERIFY(first->statObject(lockKey, info) && info.exists);
            // Another computer's program holding it.
            QVERIFY(second->writeObject(lockKey, "KvUpgrade on elsewhere, process 1\n", KOssCondition::always()));
            std::unique_ptr<KOssFolderLock> refusedLock;
            const KResult refused = second->lockFolder(folder, refusedLock);
            QVERIFY(!refused);
            QCOMPARE(refused.kind, KResult::Kind::Conflict);
            QVERIFY2(refused.reason.contains("is held since") && refused.reason.contains("KvUpgrade on elsewhere"),
                     qPrintable(refused.reason));
            // The foreign lock has to go before the next block, which expects to lock the same
            // folder.
            QVERIFY(second->delete_object(lockKey));
        }
        {
            std::unique_ptr<KOssFolderLock> lock;
            QVERIFY(first->lockFolder(folder, lock));
            QVERIFY(lock);
            // Declared after lock, so it is destroyed first. By the end of the block both have
            // been released, and the object must be gone.
            std::unique_ptr<KOssFolderLock> leftOver;
            KVERIFY_RESULT(second->lockFolder(folder, leftOver));
        }
        QVERIFY(first->statObject(lockKey, info));
        QVERIFY(!info.exists);
    }

    // Lock objects of each state: one that names no holder (empty, or not a
    // lock of ours) keeps others out only for a few seconds by the service's
    // clock; one naming another program holds, and the refusal names it.
    void lockStatesOnS3()
    {
        struct State
        {
            QByteArray body;
            // Whether the second attempt, after the wait, gets the lock.
            bool takenOverLater;
            // Text that the reason of the first refusal must contain.
            QString refusal;
        };
        const QList<State> states{
            {"", true, "names no holder"},
            {"\x00\x01 garbled", true, "names no holder"},
            {"KvUpgrade on elsewhere, process 7\n", false, "by KvUpgrade on elsewhere, process 7"},
        };
        auto client = KOssFunc::create(settings());
        auto folderOf = [this](int state) { return m_folder + "/LockState" + QString::number(state); };
        // The lock objects are written before the first attempt, so one wait further down serves
        // them together instead of one wait per state.
        for (int i = 0; i < states.size(); ++i)
            QVERIFY(client->writeObject(folderOf(i) + "/.kvupgrade.lock", states[i].body, KOssCondition::always()));
        for (int i = 0; i < states.size(); ++i) {
            std::unique_ptr<KOssFolderLock> lock;
            const KResult refused = client->lockFolder(folderOf(i), lock);
            QVERIFY(!refused);
            QCOMPARE(refused.kind, KResult::Kind::Conflict);
            QVERIFY2(refused.reason.contains(states[i].refusal), qPrintable(refused.reason));
        }
        // Two seconds beyond the limit leave room for times given in whole seconds and for the
        // delay of the requests.
        QTest::qWait((KOssFolderLock::kUnnamedLockSeconds + 2) * 1000);
        for (int i = 0; i < states.size(); ++i) {
            std::unique_ptr<KOssFolderLock> lock;
            const KResult locked = client->lockFolder(folderOf(i), lock);
            // A lock that names another program must still be refused after the wait, as age alone
            // doesn't release it.
            QVERIFY2(bool(lock) == states[i].takenOverLater, qPrintable(QString::number(i) + ": " + locked.reason));
        }
    }

    // Two operators read the same record and both write it back: one wins,
    // the other is told, and what the winner wrote stays.
    void twoOperatorsRaceAndOneWins()
    {
        auto first = KOssFunc::create(settings());
        auto second = KOssFunc::create(settings());
        const QString key = m_folder + "/Race/Update.txt";
        QVERIFY(first->writeObject(key, "Version=1.2", KOssCondition::ifNoneExists()));
        QByteArray content;
        QByteArray firstEtag;
        QByteArray secondEtag;
        QVERIFY(first->readObject(key, 1 << 20, content, firstEtag));
        QVERIFY(second->readObject(key, 1 << 20, content, secondEtag));
        // Equal ETags prove that both clients hold the same version, so the conflict below comes
        // from the first one's write alone.
        QCOMPARE(firstEtag, secondEtag);
        KVERIFY_RESULT(first->writeObject(key, "Version=1.3", KOssCondition::ifMatch(firstEtag)));
        const KResult written = second->writeObject(key, "Version=1.4", KOssCondition::ifMatch(secondEtag));
        QVERIFY(!written);
        QCOMPARE(written.kind, KResult::Kind::Conflict);
        QVERIFY2(written.reason.contains("another client changed " + key), qPrintable(written.reason));
        QVERIFY(second->readObject(key, 1 << 20, content, secondEtag));
        QCOMPARE(content, QByteArray("Version=1.3"));

        const QStringList storage{"s3", m_endpoint, m_bucket};
        // Two clients add 40 each to one counter. A lost update would leave it below 80, so a
        // client that meets a conflict has to read again and retry.
        const QList<QByteArray> counts = TestSupport::runOssClients(
            storage, {{"count", m_folder + "/Race/Counter.txt", "40"}, {"count", m_folder + "/Race/Counter.txt", "40"}});
        for (const QByteArray &output : counts)
            QVERIFY2(output.startsWith("conflicts "), output.constData());
        QCOMPARE(peer({"get", m_folder + "/Race/Counter.txt"}), QByteArray("80"));

        const QList<QByteArray> won = TestSupport::runOssClients(
            storage, {{"create", m_folder + "/Race/Splash", "25", "first"}, {"create", m_folder + "/Race/Splash", "25", "second"}});
        // Checked first, because the output of a failed client would otherwise look like one that
        // won no names.
        QVERIFY2(!won.at(0).startsWith("<failed>") && !won.at(1).startsWith("<failed>"), (won.at(0) + won.at(1)).constData());
        for (int number = 0; number < 25; ++number) {
            const bool byFirst = won.at(0).split('\n').contains(QByteArray::number(number));
            // Each name must have exactly one winner. If number 7 is listed by the first client
            // alone, byFirst is true and the other side false, which passes; listed by both or by
            // neither, it fails. Splitting into lines keeps 1 from matching inside 12.
            QVERIFY(byFirst != won.at(1).split('\n').contains(QByteArray::number(number)));
            QCOMPARE(peer({"get", m_folder + QStringLiteral("/Race/Splash%1").arg(number)}),
                     QByteArray(byFirst ? "first" : "second"));
        }
    }

    void serverErrorsBecomeReasons()
    {
        QStringList names;
        auto stranger = backend(QStringLiteral("AKIDUNKNOWN"));
        const KResult listed = stranger->list(m_folder, QStringLiteral("jpg"), names);
        QVERIFY(!listed);
        QVERIFY2(listed.reason.contains("InvalidAccessKeyId"), qPrintable(listed.reason));

        auto skewed = backend();
        // A clock one hour slow dates the request 3600 seconds back, well past the 15 minutes S3
        // tolerates.
        skewed->transport().setClock([] { return QDateTime::currentDateTimeUtc().addSecs(-3600); });
        const KResult uploaded = skewed->upload(m_folder + "/late.txt", localFile("late.txt", "x"), nullptr);
        QVERIFY(!uploaded);
        QVERIFY2(uploaded.reason.contains("RequestTimeTooSkewed"), qPrintable(uploaded.reason));
        // The server's error code alone would tell an operator little, so the reason also has to
        // say what to look at on the computer.
        QVERIFY(uploaded.reason.contains("Check the date, time and time zone"));

        KOssSettings noBucket = settings();
        noBucket.bucket = QStringLiteral("kv-no-such-bucket");
        KS3Backend missing(noBucket, KAwsCredentials("S3RVER", "S3RVER"));
        const KResult noSuchBucket = missing.list(m_folder, QStringLiteral("jpg"), names);
        QVERIFY(!noSuchBucket);
        QVERIFY2(noSuchBucket.reason.contains("NoSuchBucket"), qPrintable(noSuchBucket.reason));
    }
};

// Creates a QApplication when built with Qt Widgets, which the progress dialogs need; a main
// function without a GUI wouldn't do. As the Q_OBJECT class is defined in a .cpp file, its moc
// output is included after it.
QTEST_MAIN(TestS3Server)
#include "tst_s3server.moc"
