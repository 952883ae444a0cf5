/*
 * Turns the backend name of a test row into storage settings. open() records the choice, makes the
 * folder and the run name, and settings() builds a new value from them at each call, so open() has
 * to come first.
 */
#include "TestBucket.h"

#include <QTest>
#include <QUuid>

void TestBucket::addBackends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("local folder") << "local";
    QTest::newRow("S3") << "s3";
}

bool TestBucket::open(const QString &backend, const QString &bucketSuffix)
{
    m_backend = backend;
    m_bucketSuffix = bucketSuffix;
    if (!isLocal() && qEnvironmentVariableIsEmpty("KV_TEST_S3_ENDPOINT")) {
        // qSkip() called as a function only records the skip and returns, so the false is what
        // tells the caller to leave.
        QTest::qSkip("KV_TEST_S3_ENDPOINT is not set: no S3 server to test against (scripts/test.sh starts one)",
                     __FILE__, __LINE__);
        return false;
    }
    m_localFolder = std::make_unique<QTemporaryDir>();
    m_run = QUuid::createUuid().toString(QUuid::Id128).left(8);
    return true;
}

KOssSettings TestBucket::settings() const
{
    KOssSettings settings;
    settings.backend = m_backend;
    if (isLocal()) {
        settings.localFolder = m_localFolder ? m_localFolder->path() : QString();
    } else {
        settings.endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
        settings.bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
        // Suffix "b" with KV_TEST_S3_BUCKET unset gives "kv-test-b".
        if (!m_bucketSuffix.isEmpty())
            settings.bucket += QLatin1Char('-') + m_bucketSuffix;
        settings.region = QStringLiteral("us-east-1");
    }
    return settings;
}
