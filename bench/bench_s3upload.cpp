// Uploads a 200 MB package to a loopback S3 server (s3rver) with KvOss and with
// the AWS SDK for JavaScript (@aws-sdk/lib-storage Upload, its multipart
// uploader with default settings: 5 MiB parts, 4 at a time), and reports both
// times and our peak memory; then how our time grows with a package ten times
// as large, when the disk has room for it. Uses KV_TEST_S3_ENDPOINT when set,
// otherwise starts its own server through scripts/s3rver.sh. Then, when run as
// root, the 200 MB upload again against Ceph's radosgw (scripts/radosgw.sh), a
// server that is not ours, with lib-storage and rclone (Debian's, default
// settings: 5 MiB parts, 4 at a time) as peers, medians of 3 alternated runs.
#include "BenchSupport.h"
#include "KS3Backend.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QVector>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <unistd.h>

namespace {

// 200LL << 20 is 209,715,200 bytes. The 64-bit type matters further down, where four times the
// tenfold package, 8,388,608,000 bytes, is compared with the free disk space.
constexpr qint64 kPackageSize = 200LL << 20;
constexpr int kGrowthFactor = 10;

// Writes in 1 MiB chunks, so that the fixture adds little to the peak memory measured in this same
// process. Only whole chunks are written, so a size that is not a multiple of 1 MiB is rounded up;
// 200 MiB takes exactly 200 turns. False means that the open, a write, the flush or the sync
// failed.
bool writePackage(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run of the benchmark. The generator lives
    // outside the loop, so that each chunk continues the sequence instead of repeating the first
    // one.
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
    // Files under /proc report a size of 0, so a loop that asks atEnd() would stop before the
    // first line; readAll() reads until nothing more comes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        // The value is in kB after the label: "VmHWM: 51200 kB" is cut to "51200" and gives 50.0
        // MiB.
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    // No reading is -1, which the callers test for, so that it counts as a missed goal and not as
    // a very small peak.
    return -1;
}

QString serverScript()
{
    return QStringLiteral(KV_SOURCE_DIR "/scripts/s3rver.sh");
}

// Takes a copy because it sorts. A negative time marks a failed run and sorts to the front, so one
// failure makes the whole result -1: 4.1, 3.7, 3.9 gives 3.9, but 4.1, -1, 3.9 gives -1.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() || values.first() < 0 ? -1 : values.at(values.size() / 2);
}

// Returns nothing, so a failure here shows in the printed rows but does not change the exit code
// of main. The environment variables it sets stay set for the rest of the process.
void benchOnRadosgw(const QString &workFolder, const QString &package, QTextStream &out)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("radosgw")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty()) {
        out << "bench_s3upload: the radosgw rows need root and the packages radosgw and rclone (scripts/setup.sh)\n";
        return;
    }
    const QString script = QStringLiteral(KV_SOURCE_DIR "/scripts/radosgw.sh");
    const QString state = workFolder + QStringLiteral("/radosgw");
    QProcess start;
    start.start(QStringLiteral("bash"), {script, QStringLiteral("start"), state});
    start.waitForFinished(300000);
    const QString endpoint = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
    // The script prints the endpoint on its standard output, so an exit code of 0 with no output
    // is a failed start too.
    if (start.exitCode() != 0 || endpoint.isEmpty()) {
        out << "bench_s3upload: radosgw did not start (" << start.readAllStandardError() << ")\n";
        BenchSupport::report(QStringLiteral("s3upload_200MB_radosgw"), -1, -1, 0.9);
        return;
    }
    KOssSettings settings;
    settings.backend = QStringLiteral("s3");
    settings.endpoint = endpoint;
    settings.bucket = QStringLiteral("kv-test");
    settings.region = QStringLiteral("us-east-1");
    KS3Backend s3(settings, KAwsCredentials(QStringLiteral("S3RVER"), QStringLiteral("S3RVER")));
    // rclone from its environment alone; its build here refuses an empty CA bundle setting.
    qunsetenv("AWS_CA_BUNDLE");
    qputenv("RCLONE_CONFIG", "/dev/null");
    // Variables named RCLONE_CONFIG_RGW_* define a remote called rgw, the one the copyto target
    // "rgw:kv-test/..." refers to. They must be set before rclone starts, because a child inherits
    // the environment as it is at that moment.
    qputenv("RCLONE_CONFIG_RGW_TYPE", "s3");
    qputenv("RCLONE_CONFIG_RGW_PROVIDER", "Ceph");
    qputenv("RCLONE_CONFIG_RGW_ENDPOINT", endpoint.toUtf8());
    qputenv("RCLONE_CONFIG_RGW_ACCESS_KEY_ID", "S3RVER");
    qputenv("RCLONE_CONFIG_RGW_SECRET_ACCESS_KEY", "S3RVER");
    qputenv("RCLONE_CONFIG_RGW_REGION", "us-east-1");

    QVector<double> ours;
    QVector<double> libStorage;
    QVector<double> rclone;
    KResult uploaded;
    for (int round = 0; round < 3; ++round) {
        // After a failed upload the later rounds do nothing and take almost no time; the reports
        // below then pass -1 instead of the median of such times.
        ours << BenchSupport::seconds([&] {
            if (uploaded)
                uploaded = s3.upload(QStringLiteral("DRAV_Bench/ours 1.zip"), package, nullptr);
        });
        libStorage << BenchSupport::commandSeconds(
            QStringLiteral("node"), {QStringLiteral("--no-warnings"), QStringLiteral(KV_SOURCE_DIR "/bench/s3peer.js"),
                                     endpoint, settings.bucket, QStringLiteral("upload"),
                                     QStringLiteral("DRAV_Bench/peer 1.zip"), package});
        // Without --ignore-times rclone would find its object from the first round unchanged and
        // skip the transfer in the second and third.
        rclone << BenchSupport::commandSeconds(
            QStringLiteral("rclone"), {QStringLiteral("copyto"), QStringLiteral("--ignore-times"), QStringLiteral("--s3-no-check-bucket"), package,
                                       QStringLiteral("rgw:kv-test/DRAV_Bench/rclone 1.zip")});
    }
    if (!uploaded)
        out << "bench_s3upload: our upload to radosgw failed: " << uploaded.reason << "\n";
    BenchSupport::report(QStringLiteral("s3upload_200MB_radosgw"), uploaded ? median(ours) : -1, median(libStorage), 0.9);
    BenchSupport::report(QStringLiteral("s3upload_200MB_radosgw_rclone"), uploaded ? median(ours) : -1, median(rclone), 0.9);
    // The high-water mark never falls, so this figure also includes the earlier uploads to the
    // first server. Node and rclone are separate processes and do not count.
    const double peak = peakResidentMiB();
    out << QStringLiteral("BENCH s3upload_memory_radosgw peak_rss=%1MiB goal=<64MiB %2\n")
               .arg(peak, 0, 'f', 1)
               .arg(peak >= 0 && peak < 64 ? QStringLiteral("ok") : QStringLiteral("MISSED"));
    // The stop script writes to the same standard output, so our buffered lines go out before it
    // runs.
    out.flush();
    QProcess::execute(QStringLiteral("bash"), {script, QStringLiteral("stop"), state});
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString state = work.filePath(QStringLiteral("s3rver"));
    QString endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
    // A server named by the environment was started elsewhere, so it is neither started nor
    // stopped here.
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

    // Read before the upload to show how much of the later peak the process had already reached
    // without it.
    const double baseline = peakResidentMiB();
    KResult uploaded;
    const double ours = BenchSupport::seconds([&] {
        // The guard keeps the first failure, so that a later successful run cannot hide it.
        if (uploaded)
            uploaded = s3.upload(QStringLiteral("DRAV_Bench/ours 1.zip"), package, nullptr);
    }, 2);
    const double peak = peakResidentMiB();
    if (!uploaded)
        out << "bench_s3upload: our upload failed: " << uploaded.reason << "\n";

    // Stays -1 until a run succeeds. A single failed run is passed over: -1 and then 5.2 seconds
    // gives 5.2, while 5.2 and 4.9 gives 4.9.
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

    // Has to run before the growth part, which deletes the 200 MB package.
    benchOnRadosgw(work.path(), package, out);

    // The large package, its copy in the server's parts and the object made of them.
    const qint64 growthSize = kPackageSize * kGrowthFactor;
    const QString large = work.filePath(QStringLiteral("SP_Bench_2_0.zip"));
    const QString largeKey = QStringLiteral("DRAV_Bench/ours 2.zip");
    // Those three copies take 6,291,456,000 bytes; asking for four leaves one package's size to
    // spare. The growth is measured from our small upload, so that must have succeeded as well.
    if (uploaded && QStorageInfo(work.path()).bytesAvailable() > 4 * growthSize) {
        QFile::remove(package);
        if (!writePackage(large, growthSize)) {
            out << "bench_s3upload: cannot write " << large << "\n";
            return 1;
        }
        KResult largeUploaded;
        const double largeSeconds = BenchSupport::seconds([&] { largeUploaded = s3.upload(largeKey, large, nullptr); });
        if (!largeUploaded)
            out << "bench_s3upload: the large upload failed: " << largeUploaded.reason << "\n";
        // Our object goes before the peer uploads its own, so that the disk does not have to hold
        // both.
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
    // The exit code rests on the 200 MB uploads to the first server; a failed large upload is
    // printed but does not change it.
    return uploaded && peer >= 0 ? 0 : 1;
}
