// Uploads a 200 MB package to a loopback S3 server (s3rver) with KvOss and with
// the AWS SDK for JavaScript (@aws-sdk/lib-storage Upload, its multipart
// uploader with default settings: 5 MiB parts, 4 at a time), and reports both
// times and our peak memory; then how our time grows with a package ten times
// as large, when the disk has room for it. Uses KV_TEST_S3_ENDPOINT when set,
// otherwise starts its own server through scripts/s3rver.sh.
#include "BenchSupport.h"
#include "KS3Backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

namespace {

constexpr qint64 kPackageSize = 200LL << 20;
constexpr int kGrowthFactor = 10;

bool writePackage(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qint64 written = 0; written < size; written += chunk.size()) {
        generator.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    // On the disk before the clock starts, so that writing it back does not slow the upload.
    return file.flush() && ::fsync(file.handle()) == 0;
}

// Peak resident memory of this process so far, in MiB.
double peakResidentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QString serverScript()
{
    return QStringLiteral(KV_SOURCE_DIR "/scripts/s3rver.sh");
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString state = work.filePath(QStringLiteral("s3rver"));
    QString endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
    const bool ownServer = endpoint.isEmpty();
    if (ownServer) {
        QProcess start;
        start.start(QStringLiteral("bash"), {serverScript(), QStringLiteral("start"), state});
        start.waitForFinished(60000);
        endpoint = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || endpoint.isEmpty()) {
            out << "bench_s3upload: no S3 server (" << start.readAllStandardError() << ")\n";
            return 1;
        }
    }
    const QString bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
    const QString package = work.filePath(QStringLiteral("SP_Bench_1_0.zip"));
    if (!writePackage(package, kPackageSize)) {
        out << "bench_s3upload: cannot write " << package << "\n";
        return 1;
    }

    KOssSettings settings;
    settings.backend = QStringLiteral("s3");
    settings.endpoint = endpoint;
    settings.bucket = bucket;
    settings.region = QStringLiteral("us-east-1");
    KS3Backend s3(settings, KAwsCredentials(QStringLiteral("S3RVER"), QStringLiteral("S3RVER")));

    const double baseline = peakResidentMiB();
    bool uploaded = true;
    const double ours = BenchSupport::seconds([&] {
        uploaded = uploaded && s3.upload(QStringLiteral("DRAV_Bench/ours 1.zip"), package, nullptr);
    }, 2);
    const double peak = peakResidentMiB();
    if (!uploaded)
        out << "bench_s3upload: our upload failed: " << s3.lastError() << "\n";

    double peer = -1;
    for (int run = 0; run < 2; ++run) {
        const double seconds = BenchSupport::commandSeconds(
            QStringLiteral("node"), {QStringLiteral("--no-warnings"), QStringLiteral(KV_SOURCE_DIR "/bench/s3peer.js"),
                                     endpoint, bucket, QStringLiteral("upload"), QStringLiteral("DRAV_Bench/peer 1.zip"),
                                     package});
        if (seconds >= 0)
            peer = peer < 0 ? seconds : qMin(peer, seconds);
    }

    BenchSupport::report(QStringLiteral("s3upload_200MB"), uploaded ? ours : -1, peer, 0.9);
    out << QStringLiteral("BENCH s3upload_memory peak_rss=%1MiB before_upload=%2MiB goal=<64MiB %3\n")
               .arg(peak, 0, 'f', 1)
               .arg(baseline, 0, 'f', 1)
               .arg(peak >= 0 && peak < 64 ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    out.flush();

    // The large package, its copy in the server's parts and the object made of them.
    const qint64 growthSize = kPackageSize * kGrowthFactor;
    const QString large = work.filePath(QStringLiteral("SP_Bench_2_0.zip"));
    const QString largeKey = QStringLiteral("DRAV_Bench/ours 2.zip");
    if (uploaded && QStorageInfo(work.path()).bytesAvailable() > 4 * growthSize) {
        QFile::remove(package);
        if (!writePackage(large, growthSize)) {
            out << "bench_s3upload: cannot write " << large << "\n";
            return 1;
        }
        bool largeUploaded = true;
        const double largeSeconds = BenchSupport::seconds([&] { largeUploaded = s3.upload(largeKey, large, nullptr); });
        if (!largeUploaded)
            out << "bench_s3upload: the large upload failed: " << s3.lastError() << "\n";
        s3.remove(largeKey);
        // The peer's growth on the same server and disk shows what the server's own writes cost.
        const QString peerLargeKey = QStringLiteral("DRAV_Bench/peer 2.zip");
        const double peerLargeSeconds = BenchSupport::commandSeconds(
            QStringLiteral("node"), {QStringLiteral("--no-warnings"), QStringLiteral(KV_SOURCE_DIR "/bench/s3peer.js"),
                                     endpoint, bucket, QStringLiteral("upload"), peerLargeKey, large});
        s3.remove(peerLargeKey);
        QFile::remove(large);
        BenchSupport::reportGrowth(QStringLiteral("s3upload_200MB_to_2GB"), ours, largeUploaded ? largeSeconds : -1,
                                   kGrowthFactor, 12);
        BenchSupport::reportGrowth(QStringLiteral("s3upload_peer_200MB_to_2GB"), peer, peerLargeSeconds,
                                   kGrowthFactor, 12);
        out << QStringLiteral("peak memory after the large upload: %1 MiB\n").arg(peakResidentMiB(), 0, 'f', 1);
    } else {
        out << "bench_s3upload: no room on the disk for the growth run\n";
    }
    out.flush();

    if (ownServer)
        QProcess::execute(QStringLiteral("bash"), {serverScript(), QStringLiteral("stop"), state});
    return uploaded && peer >= 0 ? 0 : 1;
}
