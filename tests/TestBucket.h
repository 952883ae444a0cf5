#pragma once

#include "KOssSettings.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The bucket of one row of a storage test: a fresh local folder, or the S3
// server that KV_TEST_S3_ENDPOINT names (scripts/test.sh starts one) with the
// bucket of KV_TEST_S3_BUCKET. Names made with run() keep this run's objects
// apart in a bucket that other runs share.
class TestBucket
{
public:
    // The column "backend" with the rows "local folder" ("local") and "S3" ("s3").
    static void addBackends();

    // Opens a fresh bucket on backend; false after skipping the row when it is
    // "s3" and no S3 server is set. bucketSuffix picks a bucket of the server
    // beside the usual one ("kv-test-<suffix>").
    bool open(const QString &backend, const QString &bucketSuffix = QString());

    KOssSettings settings() const;
    QString backend() const { return m_backend; }
    bool isLocal() const { return m_backend == QLatin1String("local"); }
    // Eight hex digits of this opening.
    QString run() const { return m_run; }

private:
    QString m_backend;
    QString m_bucketSuffix;
    QString m_run;
    std::unique_ptr<QTemporaryDir> m_localFolder;
};
