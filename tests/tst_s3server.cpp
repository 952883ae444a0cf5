#include "KOssFunc.h"
#include "KS3Backend.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Runs against a real S3-compatible server on loopback (s3rver, started by
// scripts/test.sh), whose endpoint KV_TEST_S3_ENDPOINT names. A second client,
// the AWS SDK for JavaScript (bench/s3peer.js), reads back what this one wrote.
namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(static_cast<int>(size), Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), static_cast<qsizetype>(size / 4));
    return bytes;
}

std::vector<std::string> stdNames(const QStringList &names)
{
    std::vector<std::string> result;
    for (const QString &name : names)
        result.push_back(name.toStdString());
    return result;
}

}

class TestS3Server : public QObject
{
    Q_OBJECT

private:
    QString m_endpoint;
    QString m_bucket;
    QString m_folder;
    QTemporaryDir m_work;

    KOssSettings settings() const
    {
        KOssSettings settings;
        settings.backend = QStringLiteral("s3");
        settings.endpoint = m_endpoint;
        settings.bucket = m_bucket;
        settings.region = QStringLiteral("us-east-1");
        settings.pathStyle = true;
        return settings;
    }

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

private slots:
    void initTestCase()
    {
        m_endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
        if (m_endpoint.isEmpty())
            QSKIP("KV_TEST_S3_ENDPOINT is not set: no S3 server to test against (scripts/test.sh starts one)");
        m_bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
        m_folder = QStringLiteral("DRAV_Größe Test %1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        qunsetenv("AWS_SESSION_TOKEN");
        KOssFunc::resetOssFunc();
        KOssFunc::configure(settings());
    }

    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    void everyOperationWithAwkwardKeys()
    {
        const std::string folder = m_folder.toStdString();
        const QString update = m_folder + "/Update.txt";
        KOssFunc *oss = KOssFunc::getOssFunc();
        QVERIFY2(oss->put_object_from_file(folder + "/Splash 1.jpg", localFile("a.jpg", "one").toStdString()),
                 qPrintable(oss->lastError()));
        QVERIFY(oss->put_object_from_file(folder + "/Größe+2.jpg", localFile("b.jpg", "two").toStdString()));
        QVERIFY(oss->put_object_from_file(folder + "/Splash.JPG", localFile("c.jpg", "zero").toStdString()));
        QVERIFY(oss->put_object_from_file(folder + "/sub/Inner.jpg", localFile("d.jpg", "inner").toStdString()));
        QVERIFY(oss->put_object_from_file(update.toStdString(), localFile("u1.txt", "v1").toStdString()));

        std::vector<std::string> names;
        QVERIFY2(oss->get_all_objects_in_buket(folder, names, "jpg"), qPrintable(oss->lastError()));
        QCOMPARE(names, stdNames({"Größe+2.jpg", "Splash 1.jpg", "Splash.JPG"}));
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "txt"));
        QCOMPARE(names, stdNames({"Update.txt"}));
        QVERIFY(oss->get_all_objects_in_buket(folder + " nobody", names, "txt"));
        QVERIFY(names.empty());

        QVERIFY(oss->put_object_from_file(update.toStdString(), localFile("u2.txt", "v2").toStdString()));
        const QString fetched = localFile("fetched.txt", "older and longer content");
        QVERIFY(oss->get_object_to_file(update.toStdString(), fetched.toStdString()));
        QCOMPARE(readAll(fetched), QByteArray("v2"));
        QVERIFY(oss->get_object_to_file(folder + "/Größe+2.jpg", fetched.toStdString()));
        QCOMPARE(readAll(fetched), QByteArray("two"));
        QVERIFY(!oss->get_object_to_file(folder + "/Missing.txt", fetched.toStdString()));
        QVERIFY(oss->lastError().contains("NoSuchKey"));
        QVERIFY(oss->lastError().contains(m_folder + "/Missing.txt"));
        QCOMPARE(readAll(fetched), QByteArray("two"));

        // s3rver reads x-amz-copy-source with decodeURI, which leaves "%2B" alone, so no "+" here.
        QVERIFY2(oss->renameObject(folder + "/Splash 1.jpg", folder + "/Splash Ü.jpg"), qPrintable(oss->lastError()));
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "jpg"));
        QCOMPARE(names, stdNames({"Größe+2.jpg", "Splash Ü.jpg", "Splash.JPG"}));
        QVERIFY(oss->get_object_to_file(folder + "/Splash Ü.jpg", fetched.toStdString()));
        QCOMPARE(readAll(fetched), QByteArray("one"));
        QVERIFY(oss->renameObject(folder + "/Splash Ü.jpg", folder + "/Splash Ü.jpg"));
        QVERIFY(!oss->renameObject(folder + "/Nope.jpg", folder + "/Nope.jpg"));
        QVERIFY(!oss->renameObject(folder + "/Nope.jpg", folder + "/Other.jpg"));
        QVERIFY(oss->lastError().contains("NoSuchKey"));

        QVERIFY(oss->delete_object(folder + "/Splash Ü.jpg"));
        QVERIFY(oss->delete_object(folder + "/Größe+2.jpg"));
        QVERIFY(oss->get_all_objects_in_buket(folder, names, "jpg"));
        QCOMPARE(names, stdNames({"Splash.JPG"}));
    }

    void listingGoesPastAThousandObjects()
    {
        const QString folder = m_folder + " many";
        QCOMPARE(peer({"fill", folder + "/Bild ", "1500"}), QByteArray());
        KOssFunc *oss = KOssFunc::getOssFunc();
        QVERIFY(oss->put_object_from_file((folder + "/Update.txt").toStdString(), localFile("tiny.txt", "t").toStdString()));
        QVERIFY(oss->put_object_from_file((folder + "/sub/Inner.jpg").toStdString(), localFile("tiny.jpg", "j").toStdString()));

        std::vector<std::string> names;
        QVERIFY2(oss->get_all_objects_in_buket(folder.toStdString(), names, "jpg"), qPrintable(oss->lastError()));
        QCOMPARE(names.size(), size_t(1500));
        QCOMPARE(names.front(), std::string("Bild 0000.jpg"));
        QCOMPARE(names.back(), std::string("Bild 1499.jpg"));
        QVERIFY(oss->get_all_objects_in_buket(folder.toStdString(), names, "txt"));
        QCOMPARE(names, stdNames({"Update.txt"}));
    }

    void multipartUploadRoundTrip()
    {
        auto s3 = backend();
        s3->setMultipart(5 << 20, 5 << 20);
        const QByteArray content = randomBytes((12 << 20) + 4);
        const QString key = m_folder + "/SP_Größe 1_3.zip";
        qint64 lastDone = 0;
        int reports = 0;
        QVERIFY2(s3->upload(key, localFile("big.zip", content),
                            [&](qint64 done, qint64 total) {
                                ++reports;
                                lastDone = total == content.size() && done >= lastDone ? done : -1;
                                return true;
                            }),
                 qPrintable(s3->lastError()));
        QVERIFY(reports > 3);
        QCOMPARE(lastDone, qint64(content.size()));

        const QString back = m_work.filePath("back.zip");
        QVERIFY(s3->download(key, back, nullptr));
        QVERIFY(readAll(back) == content);
        QVERIFY(peer({"get", key}) == content);

        const QByteArray replacement = randomBytes(11 << 20);
        QVERIFY(!s3->upload(key, localFile("other.zip", replacement),
                            [](qint64 done, qint64) { return done < (7 << 20); }));
        QVERIFY(s3->lastError().contains("was cancelled"));
        QVERIFY(s3->download(key, back, nullptr));
        QVERIFY(readAll(back) == content);
    }

    // What KvUpgrade publishes: the version record names the package by the client's URL prefix.
    void anotherClientReadsThePublishedRecord()
    {
        KOssFunc *oss = KOssFunc::getOssFunc();
        const QString packageKey = m_folder + "/SP_Größe Test_1_3.zip";
        const QByteArray package = randomBytes(300000);
        QVERIFY(oss->put_object_from_file(packageKey.toStdString(), localFile("pkg.zip", package).toStdString()));

        const QString record = m_work.filePath("Update.txt");
        {
            QSettings ini(record, QSettings::IniFormat);
            ini.setValue("Softwareinfo/Version", "1.2");
            ini.setValue("Softwareinfo/test_Version", "1.3");
            ini.setValue("Softwareinfo/packageUrl", QString::fromStdString(oss->getPacketUrlPrefix()) + "/" + packageKey);
        }
        QVERIFY(oss->put_object_from_file((m_folder + "/Update.txt").toStdString(), record.toStdString()));
        QCOMPARE(peer({"get", m_folder + "/Update.txt"}), readAll(record));

        const QJsonArray keys = QJsonDocument::fromJson(peer({"list", m_folder + "/"})).array();
        QVERIFY(keys.contains(packageKey));
        QVERIFY(keys.contains(m_folder + "/Update.txt"));

        const QString packageUrl = QSettings(record, QSettings::IniFormat).value("Softwareinfo/packageUrl").toString();
        QVERIFY(packageUrl.startsWith(m_endpoint + "/" + m_bucket + "/"));
        QNetworkAccessManager network;
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(packageUrl)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(30000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->readAll() == package);
        delete reply;

        const QString peerKey = m_folder + "/from peer ö+1.txt";
        QCOMPARE(peer({"put", peerKey, localFile("peer.txt", "written by the SDK")}), QByteArray());
        std::vector<std::string> names;
        QVERIFY(oss->get_all_objects_in_buket(m_folder.toStdString(), names, "txt"));
        QVERIFY(std::find(names.begin(), names.end(), "from peer ö+1.txt") != names.end());
        const QString fetched = m_work.filePath("peer-back.txt");
        QVERIFY(oss->get_object_to_file(peerKey.toStdString(), fetched.toStdString()));
        QCOMPARE(readAll(fetched), QByteArray("written by the SDK"));
    }

    void serverErrorsBecomeReasons()
    {
        QStringList names;
        auto stranger = backend(QStringLiteral("AKIDUNKNOWN"));
        QVERIFY(!stranger->list(m_folder, QStringLiteral("jpg"), names));
        QVERIFY2(stranger->lastError().contains("InvalidAccessKeyId"), qPrintable(stranger->lastError()));

        auto skewed = backend();
        skewed->transport().setClock([] { return QDateTime::currentDateTimeUtc().addSecs(-3600); });
        QVERIFY(!skewed->upload(m_folder + "/late.txt", localFile("late.txt", "x"), nullptr));
        QVERIFY2(skewed->lastError().contains("RequestTimeTooSkewed"), qPrintable(skewed->lastError()));
        QVERIFY(skewed->lastError().contains("Check the date, time and time zone"));

        KOssSettings noBucket = settings();
        noBucket.bucket = QStringLiteral("kv-no-such-bucket");
        KS3Backend missing(noBucket, KAwsCredentials("S3RVER", "S3RVER"));
        QVERIFY(!missing.list(m_folder, QStringLiteral("jpg"), names));
        QVERIFY2(missing.lastError().contains("NoSuchBucket"), qPrintable(missing.lastError()));
    }
};

QTEST_GUILESS_MAIN(TestS3Server)
#include "tst_s3server.moc"
