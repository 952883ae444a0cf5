// `kvupgrade status --all` over 200 brands on a loopback S3 server (s3rver),
// against `rclone cat` of the same 200 version records (Debian's rclone,
// default settings). Each brand holds a released version with its record,
// log, release statement and package, and two splash images. Ours reads every
// record and checks every released version's statement and package; its first
// run downloads the packages to hash them (cold), later runs find their digests
// kept by ETag (warm). Uses KV_TEST_S3_ENDPOINT when set, otherwise starts
// its own server through scripts/s3rver.sh. Medians of three alternated runs.
#include "BenchSupport.h"
#include "KOssFunc.h"
#include "KStatementVerifier.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace {

constexpr int kBrands = 200;

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() || values.first() < 0 ? -1 : values.at(values.size() / 2);
}

QString brandName(int index)
{
    return QStringLiteral("Bench%1").arg(index, 3, 10, QLatin1Char('0'));
}

// Stores the brands' objects from a few threads, each with a client of its own.
bool storeBrands(const KOssSettings &settings, QTextStream &out)
{
    QAtomicInt next(0);
    QAtomicInt failed(0);
    auto work = [&] {
        std::unique_ptr<KOssFunc> storage = KOssFunc::create(settings);
        for (int i = next.fetchAndAddOrdered(1); i < kBrands && !failed.loadAcquire(); i = next.fetchAndAddOrdered(1)) {
            const QString folder = QStringLiteral("DRAV_") + brandName(i) + QLatin1Char('/');
            const QString package = QStringLiteral("SP_%1_1_2.zip").arg(brandName(i));
            const QByteArray bytes = QByteArray("PK package of ") + brandName(i).toLatin1() + QByteArray(4096, 'x');
            const QString prefix = storage->getPacketUrlPrefix() + QLatin1Char('/') + folder;
            KReleaseStatement statement;
            statement.brand = brandName(i);
            statement.version = QStringLiteral("1.2");
            statement.state = QStringLiteral("released");
            statement.packageUrl = prefix + package;
            statement.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
            statement.size = bytes.size();
            statement.time = QDateTime::currentDateTimeUtc();
            statement.sequence = 1;
            statement.buildPayload();
            const QByteArray record = "[Softwareinfo]\nVersion=1.2\npackageUrl=" + statement.packageUrl.toUtf8()
                                      + "\npackageSha256=" + statement.sha256.toLatin1()
                                      + "\npackageSize=" + QByteArray::number(bytes.size())
                                      + "\nstatementUrl=" + prefix.toUtf8() + "releases/1.2.released.json"
                                      + "\nprevious_Version=1.1\n";
            const QList<QPair<QString, QByteArray>> objects{
                {package, bytes},
                {QStringLiteral("Update.txt"), record},
                {QStringLiteral("releases/1.2.released.json"), statement.toBytes()},
                {QStringLiteral("UpdateLog.txt"), "\n[1.1]\nfirst\n[1.2]\nsecond"},
                {QStringLiteral("Splash.jpg"), QByteArray(2048, 'j')},
                {QStringLiteral("Splash1.jpg"), QByteArray(2048, 'k')},
                {QStringLiteral("Splash.ini"), "[Splash]\nTotalQuantity=2\n"},
            };
            for (const auto &object : objects) {
                const KResult written = storage->writeObject(folder + object.first, object.second, KOssCondition::always());
                if (!written) {
                    out << "bench_brandstatus: cannot store " << folder << object.first << ": " << written.reason << "\n";
                    failed.storeRelease(1);
                    return;
                }
            }
        }
    };
    QVector<QThread *> threads;
    for (int i = 0; i < 4; ++i) {
        threads << QThread::create(work);
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    return !failed.loadAcquire();
}

// A folder holding kvupgrade with its settings and one scheme per brand, as an installation has them.
bool layOutInstallation(const QString &folder, const QString &endpoint, const QString &bucket)
{
    QDir().mkpath(folder + QStringLiteral("/config"));
    for (int i = 0; i < kBrands; ++i) {
        QFile scheme(folder + QStringLiteral("/config/") + brandName(i) + QStringLiteral(".db3"));
        if (!scheme.open(QIODevice::WriteOnly))
            return false;
    }
    QFile settings(folder + QStringLiteral("/KvUpgrade.settings.ini"));
    if (!settings.open(QIODevice::WriteOnly))
        return false;
    settings.write("unlockPassword=bench\n[storage]\nbackend=s3\nendpoint=" + endpoint.toUtf8() + "\nbucket="
                   + bucket.toUtf8() + "\nregion=us-east-1\npathStyle=true\n");
    settings.close();
    const QString program = folder + QStringLiteral("/kvupgrade");
    return QFile::copy(QStringLiteral(KVUPGRADE_PROGRAM), program)
           && QFile::setPermissions(program, QFile::permissions(QStringLiteral(KVUPGRADE_PROGRAM)));
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty()) {
        out << "bench_brandstatus: rclone is not installed (scripts/setup.sh installs it)\n";
        BenchSupport::report(QStringLiteral("status_all_200_brands"), -1, -1, 1.0);
        return 1;
    }
    QTemporaryDir work;
    const QString state = work.filePath(QStringLiteral("s3rver"));
    QString endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
    const bool ownServer = endpoint.isEmpty();
    if (ownServer) {
        QProcess start;
        start.start(QStringLiteral("bash"), {QStringLiteral(KV_SOURCE_DIR "/scripts/s3rver.sh"), QStringLiteral("start"), state});
        start.waitForFinished(60000);
        endpoint = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || endpoint.isEmpty()) {
            out << "bench_brandstatus: no S3 server (" << start.readAllStandardError() << ")\n";
            return 1;
        }
    }
    const QString bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
    qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
    qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
    qunsetenv("AWS_SESSION_TOKEN");
    KOssSettings settings;
    settings.backend = QStringLiteral("s3");
    settings.endpoint = endpoint;
    settings.bucket = bucket;
    settings.region = QStringLiteral("us-east-1");

    const QString installation = work.filePath(QStringLiteral("installation"));
    int status = 0;
    if (!storeBrands(settings, out) || !layOutInstallation(installation, endpoint, bucket)) {
        out << "bench_brandstatus: cannot lay out the brands\n";
        status = 1;
    } else {
        // The digests ours keeps between runs, in a cache folder of this run.
        const QString cache = work.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        qputenv("KV_UPGRADE_PASSWORD", "bench");
        // rclone from its environment alone; its build here refuses an empty CA bundle setting.
        qunsetenv("AWS_CA_BUNDLE");
        qputenv("RCLONE_CONFIG", "/dev/null");
        qputenv("RCLONE_CONFIG_BENCH_TYPE", "s3");
        qputenv("RCLONE_CONFIG_BENCH_PROVIDER", "Other");
        qputenv("RCLONE_CONFIG_BENCH_ENDPOINT", endpoint.toUtf8());
        qputenv("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", "S3RVER");
        qputenv("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", "S3RVER");
        qputenv("RCLONE_CONFIG_BENCH_REGION", "us-east-1");
        const QString program = installation + QStringLiteral("/kvupgrade");
        const QStringList ours{QStringLiteral("status"), QStringLiteral("--all"), QStringLiteral("--json")};
        const QStringList peer{QStringLiteral("cat"), QStringLiteral("--include"), QStringLiteral("/DRAV_Bench*/Update.txt"),
                               QStringLiteral("bench:") + bucket};
        // Rounds alternate: a first run (no digests kept), the peer, a run with the digests that the first one kept.
        QVector<double> cold;
        QVector<double> warm;
        QVector<double> rclone;
        for (int round = 0; round < 3; ++round) {
            QDir(cache).removeRecursively();
            cold << BenchSupport::commandSeconds(program, ours);
            rclone << BenchSupport::commandSeconds(QStringLiteral("rclone"), peer);
            warm << BenchSupport::commandSeconds(program, ours);
        }
        BenchSupport::report(QStringLiteral("status_all_200_brands"), median(warm), median(rclone), 1.0);
        BenchSupport::report(QStringLiteral("status_all_200_brands_first_run"), median(cold), median(rclone), 1.0);
    }
    if (ownServer)
        QProcess::execute(QStringLiteral("bash"), {QStringLiteral(KV_SOURCE_DIR "/scripts/s3rver.sh"), QStringLiteral("stop"), state});
    return status;
}
