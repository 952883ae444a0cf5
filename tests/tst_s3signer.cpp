#include "KAwsCredentials.h"
#include "KS3Backend.h"
#include "KS3Signer.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime kExampleTime(QDate(2013, 5, 24), QTime(0, 0), Qt::UTC);
const QString kExampleSecret = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");

KS3Signer exampleSigner()
{
    return KS3Signer(KAwsCredentials(QStringLiteral("AKIAIOSFODNN7EXAMPLE"), kExampleSecret), QStringLiteral("us-east-1"));
}

QByteArray signatureOf(const KS3Request &request)
{
    const QByteArray authorization = request.headerValue("authorization");
    return authorization.mid(authorization.indexOf("Signature=") + 10);
}

KOssSettings s3Settings(const QString &endpoint, bool pathStyle)
{
    KOssSettings settings;
    settings.backend = QStringLiteral("s3");
    settings.endpoint = endpoint;
    settings.bucket = QStringLiteral("brand-bucket");
    settings.region = QStringLiteral("eu-central-1");
    settings.pathStyle = pathStyle;
    return settings;
}

// Sets or clears environment variables for the lifetime of one test.
class EnvironmentScope
{
public:
    void set(const char *name, const QByteArray &value)
    {
        m_saved.append({name, qgetenv(name)});
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
    }

private:
    QList<QPair<const char *, QByteArray>> m_saved;
};

}

class TestS3Signer : public QObject
{
    Q_OBJECT

private slots:
    // The examples of Amazon's Signature Version 4 documentation for S3 (header authentication).
    void publishedExamples_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("query");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("signature");

        QTest::newRow("GET Object") << QByteArray("GET") << "test.txt" << QStringList()
                                    << QStringList{"Range", "bytes=0-9"} << QByteArray()
                                    << QByteArray("f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
        QTest::newRow("PUT Object") << QByteArray("PUT") << "test$file.text" << QStringList()
                                    << QStringList{"Date", "Fri, 24 May 2013 00:00:00 GMT", "x-amz-storage-class",
                                                   "REDUCED_REDUNDANCY"}
                                    << QByteArray("Welcome to Amazon S3.")
                                    << QByteArray("98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd");
        QTest::newRow("GET Bucket") << QByteArray("GET") << "" << QStringList{"max-keys", "2", "prefix", "J"}
                                    << QStringList() << QByteArray()
                                    << QByteArray("34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7");
    }
    void publishedExamples()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, key);
        QFETCH(QStringList, query);
        QFETCH(QStringList, headers);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, signature);

        KS3Request request;
        request.method = method;
        request.host = "examplebucket.s3.amazonaws.com";
        request.encodedPath = '/' + KS3Signer::uriEncode(key, true);
        for (int i = 0; i + 1 < query.size(); i += 2)
            request.query.append({query.at(i), query.at(i + 1)});
        for (int i = 0; i + 1 < headers.size(); i += 2)
            request.headers.append({headers.at(i).toLatin1(), headers.at(i + 1).toLatin1()});
        request.payloadHash = QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();

        exampleSigner().sign(request, kExampleTime);
        QCOMPARE(signatureOf(request), signature);
        QCOMPARE(request.headerValue("x-amz-date"), QByteArray("20130524T000000Z"));
        QVERIFY(request.headerValue("authorization")
                    .startsWith("AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
                                "SignedHeaders="));
        QVERIFY(!request.headerValue("authorization").contains(kExampleSecret.toLatin1()));
    }

    void signingAgainReplacesTheSignature()
    {
        KS3Request request;
        request.method = "GET";
        request.host = "examplebucket.s3.amazonaws.com";
        request.encodedPath = "/test.txt";
        request.payloadHash = KS3Signer::emptyPayloadHash();
        const KS3Signer signer = exampleSigner();
        signer.sign(request, kExampleTime);
        const QByteArray first = signatureOf(request);
        signer.sign(request, kExampleTime.addSecs(1));
        QCOMPARE(request.headers.size(), 3);
        QCOMPARE(request.headerValue("x-amz-date"), QByteArray("20130524T000001Z"));
        QVERIFY(signatureOf(request) != first);
        signer.sign(request, kExampleTime);
        QCOMPARE(signatureOf(request), first);
    }

    void temporaryCredentialsSendTheirToken()
    {
        KS3Request request;
        request.method = "GET";
        request.host = "h";
        request.encodedPath = "/k";
        request.payloadHash = KS3Signer::emptyPayloadHash();
        KS3Signer(KAwsCredentials("id", "secret", "token/+="), "us-east-1").sign(request, kExampleTime);
        QCOMPARE(request.headerValue("x-amz-security-token"), QByteArray("token/+="));
        QVERIFY(request.headerValue("authorization").contains("x-amz-security-token"));
    }

    void keysAreEncodedOnceAndNeverNormalised_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("blank and plus") << "DRAV_Acme/Splash 1+2.jpg" << QByteArray("DRAV_Acme/Splash%201%2B2.jpg");
        QTest::newRow("non-ASCII") << "DRAV_Größe/Ünïcode.txt" << QByteArray("DRAV_Gr%C3%B6%C3%9Fe/%C3%9Cn%C3%AFcode.txt");
        QTest::newRow("double slash") << "a//b" << QByteArray("a//b");
        QTest::newRow("dot segments") << "a/./b/../c" << QByteArray("a/./b/../c");
        QTest::newRow("percent") << "100%.zip" << QByteArray("100%25.zip");
        QTest::newRow("reserved") << "x$&=;,@:'()!*?#[]~_-.txt"
                                  << QByteArray("x%24%26%3D%3B%2C%40%3A%27%28%29%21%2A%3F%23%5B%5D~_-.txt");
    }
    void keysAreEncodedOnceAndNeverNormalised()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, encoded);
        QCOMPARE(KS3Signer::uriEncode(key, true), encoded);
        QCOMPARE(KS3Signer::uriEncode("a/b", false), QByteArray("a%2Fb"));

        KS3Backend backend(s3Settings("http://127.0.0.1:9000", true), KAwsCredentials("id", "secret"));
        QCOMPARE(backend.requestFor("GET", key).encodedPath, "/brand-bucket/" + encoded);
    }

    void addressing_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<bool>("pathStyle");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QByteArray>("bucketPath");
        QTest::addColumn<QByteArray>("objectPath");
        QTest::addColumn<QString>("urlPrefix");

        QTest::newRow("path style, own port") << "http://127.0.0.1:9000" << true << QByteArray("127.0.0.1:9000")
                                             << QByteArray("/brand-bucket") << QByteArray("/brand-bucket/D/a%20b.zip")
                                             << "http://127.0.0.1:9000/brand-bucket";
        QTest::newRow("virtual hosted") << "https://s3.eu-central-1.amazonaws.com/" << false
                                        << QByteArray("brand-bucket.s3.eu-central-1.amazonaws.com") << QByteArray("/")
                                        << QByteArray("/D/a%20b.zip")
                                        << "https://brand-bucket.s3.eu-central-1.amazonaws.com";
        QTest::newRow("default port dropped") << "https://storage.example:443" << true << QByteArray("storage.example")
                                              << QByteArray("/brand-bucket") << QByteArray("/brand-bucket/D/a%20b.zip")
                                              << "https://storage.example/brand-bucket";
        QTest::newRow("IPv6 and base path") << "http://[::1]:4568/s3/" << true << QByteArray("[::1]:4568")
                                            << QByteArray("/s3/brand-bucket") << QByteArray("/s3/brand-bucket/D/a%20b.zip")
                                            << "http://[::1]:4568/s3/brand-bucket";
        QTest::newRow("no endpoint: the region's") << "" << false
                                                   << QByteArray("brand-bucket.s3.eu-central-1.amazonaws.com")
                                                   << QByteArray("/") << QByteArray("/D/a%20b.zip")
                                                   << "https://brand-bucket.s3.eu-central-1.amazonaws.com";
    }
    void addressing()
    {
        QFETCH(QString, endpoint);
        QFETCH(bool, pathStyle);
        QFETCH(QByteArray, host);
        QFETCH(QByteArray, bucketPath);
        QFETCH(QByteArray, objectPath);
        QFETCH(QString, urlPrefix);

        KS3Backend backend(s3Settings(endpoint, pathStyle), KAwsCredentials("id", "secret"));
        QCOMPARE(backend.requestFor("GET", QString()).host, host);
        QCOMPARE(backend.requestFor("GET", QString()).encodedPath, bucketPath);
        QCOMPARE(backend.requestFor("PUT", "D/a b.zip").encodedPath, objectPath);
        QCOMPARE(backend.urlPrefix(), urlPrefix);

        KOssSettings withPublicPrefix = s3Settings(endpoint, pathStyle);
        withPublicPrefix.publicUrlPrefix = QStringLiteral("https://cdn.example/packages/");
        QCOMPARE(KS3Backend(withPublicPrefix, KAwsCredentials("id", "secret")).urlPrefix(),
                 QStringLiteral("https://cdn.example/packages"));
    }

    void settingsComeFromTheIniAndTheEnvironment()
    {
        QTemporaryDir folder;
        const QString ini = folder.filePath("KvUpgrade.settings.ini");
        TestSupport::writeFile(ini, "[storage]\nbackend=S3\nendpoint=http://127.0.0.1:9000\nbucket=packages\n"
                                    "region=eu-west-1\npathStyle=false\npublicUrlPrefix=https://dl.example\n");
        EnvironmentScope environment;
        for (const char *name : {"KV_OSS_BACKEND", "KV_OSS_ENDPOINT", "KV_OSS_BUCKET", "KV_OSS_REGION",
                                 "KV_OSS_PUBLIC_URL", "KV_OSS_PATH_STYLE", "AWS_PROFILE"})
            environment.set(name, QByteArray());
        KOssSettings settings = KOssSettings::load(ini);
        QCOMPARE(settings.backend, QStringLiteral("s3"));
        QCOMPARE(settings.endpoint, QStringLiteral("http://127.0.0.1:9000"));
        QCOMPARE(settings.bucket, QStringLiteral("packages"));
        QCOMPARE(settings.region, QStringLiteral("eu-west-1"));
        QCOMPARE(settings.pathStyle, false);
        QCOMPARE(settings.publicUrlPrefix, QStringLiteral("https://dl.example"));

        environment.set("KV_OSS_BUCKET", "other");
        environment.set("KV_OSS_PATH_STYLE", "true");
        environment.set("AWS_PROFILE", "ops");
        settings = KOssSettings::load(ini);
        QCOMPARE(settings.bucket, QStringLiteral("other"));
        QCOMPARE(settings.pathStyle, true);
        QCOMPARE(settings.profile, QStringLiteral("ops"));
    }

    void credentialsComeFromTheEnvironmentOrAProfile()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath("credentials");
        TestSupport::writeFile(file, "# shared file\n[default]\naws_access_key_id = DEFAULTID\n"
                                     "aws_secret_access_key = default/secret+key\n\n"
                                     "[ops]\naws_access_key_id=OPSID\naws_secret_access_key=ops-secret\n"
                                     "aws_session_token = ops-token\n\n[broken]\naws_secret_access_key = hidden-secret\n");
        EnvironmentScope environment;
        environment.set("AWS_ACCESS_KEY_ID", QByteArray());
        environment.set("AWS_SECRET_ACCESS_KEY", QByteArray());
        environment.set("AWS_SESSION_TOKEN", QByteArray());
        environment.set("AWS_PROFILE", QByteArray());
        environment.set("AWS_SHARED_CREDENTIALS_FILE", file.toLocal8Bit());

        KAwsCredentials credentials;
        KVERIFY_RESULT(KAwsCredentials::resolve(QString(), &credentials));
        QCOMPARE(credentials.accessKeyId(), QStringLiteral("DEFAULTID"));
        QCOMPARE(credentials.secretAccessKey(), QByteArray("default/secret+key"));

        KVERIFY_RESULT(KAwsCredentials::resolve(QStringLiteral("ops"), &credentials));
        QCOMPARE(credentials.accessKeyId(), QStringLiteral("OPSID"));
        QCOMPARE(credentials.sessionToken(), QStringLiteral("ops-token"));

        environment.set("AWS_PROFILE", "broken");
        KResult resolved = KAwsCredentials::resolve(QStringLiteral("ops"), &credentials);
        QVERIFY(!resolved && !credentials.isValid());
        QVERIFY(resolved.reason.contains("broken"));
        QVERIFY(!resolved.reason.contains("hidden-secret"));
        environment.set("AWS_PROFILE", "missing");
        resolved = KAwsCredentials::resolve(QString(), &credentials);
        QVERIFY(!resolved && !credentials.isValid());
        QVERIFY(resolved.reason.contains("missing"));

        environment.set("AWS_ACCESS_KEY_ID", "ENVID");
        environment.set("AWS_SECRET_ACCESS_KEY", "env-secret");
        KVERIFY_RESULT(KAwsCredentials::resolve(QStringLiteral("ops"), &credentials));
        QCOMPARE(credentials.accessKeyId(), QStringLiteral("ENVID"));
        QCOMPARE(credentials.origin(), QStringLiteral("environment"));
        QVERIFY(credentials.sessionToken().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestS3Signer)
#include "tst_s3signer.moc"
