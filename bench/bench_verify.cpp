// Verifies a brand whose released package is 200 MB on a loopback S3 server
// (s3rver): kvupgrade's verify (record, signed statement, the package read
// through its download address and hashed) against what a person would do by
// hand: download the package with rclone (Debian's, default settings) and run
// sha256sum on the file. Medians of 3 alternated runs. Uses
// KV_TEST_S3_ENDPOINT when set, otherwise starts its own server through
// scripts/s3rver.sh.
#include "BenchSupport.h"
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KReleasePublisher.h"
#include "KReleaseSigning.h"
#include "KReleaseVerifier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

// The shift gives 209,715,200 bytes, a whole number of the 1 MiB chunks written below, so the
// write loop ends on exactly this size after 200 rounds.
constexpr qint64 kProgramSize = 200LL << 20;

QString serverScript()
{
    return QStringLiteral(KV_SOURCE_DIR "/scripts/s3rver.sh");
}

// A failed run is recorded as -1. Sorting brings it to the front, so one failure makes the whole
// result -1 instead of hiding beside the good runs: {4.1, 3.9, 4.0} gives 4.0, but {4.1, -1, 4.0}
// gives -1. An empty list gives -1 too.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() || values.first() < 0 ? -1 : values.at(values.size() / 2);
}

// An upgrade folder with one 200 MB program of random bytes, which the package stores as it is.
bool writeUpgradeFolder(const QString &folder)
{
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/KvSelect.bin"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // The fixed seed makes the same bytes in each run, so results of different runs compare like
    // with like.
    QRandomGenerator generator(11);
    for (qint64 written = 0; written < kProgramSize; written += chunk.size()) {
        // fillRange counts 32-bit words, hence the division by 4: 1,048,576 bytes are 262,144
        // words. That covers the whole chunk, which was left uninitialized.
        generator.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    return true;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString state = work.filePath(QStringLiteral("s3rver"));
    QString endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
    // Decides whether the server is ours to stop; one named by the environment is left running.
    const bool ownServer = endpoint.isEmpty();
    if (ownServer) {
        QProcess start;
        start.start(QStringLiteral("bash"), {serverScript(), QStringLiteral("start"), state});
        start.waitForFinished(60000);
        endpoint = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
        if (start.exitCode() != 0 || endpoint.isEmpty()) {
            out << "bench_verify: no S3 server (" << start.readAllStandardError() << ")\n";
            return 1;
        }
    }
    // Each return below has to call this first. The server's state lies in the temporary folder,
    // which is deleted when main returns.
    auto stopServer = [&] {
        if (ownServer)
            QProcess::execute(QStringLiteral("bash"), {serverScript(), QStringLiteral("stop"), state});
    };
    // Checked before the package is built and uploaded, so that a missing tool is reported without
    // that long preparation.
    if (QStandardPaths::findExecutable(QStringLiteral("rclone")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty()) {
        out << "bench_verify: the peer needs rclone and sha256sum (scripts/setup.sh installs rclone)\n";
        stopServer();
        return 1;
    }
    const QString bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
    qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
    qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
    KOssSettings settings;
    settings.backend = QStringLiteral("s3");
    settings.endpoint = endpoint;
    settings.bucket = bucket;
    settings.region = QStringLiteral("us-east-1");
    // Path style puts the bucket into the URL's path. The other style puts it into the host name,
    // which a loopback address cannot serve.
    settings.pathStyle = true;
    std::unique_ptr<KOssFunc> storage = KOssFunc::create(settings);

    // A released version, signed with a key of this run.
    const QString brand = QStringLiteral("Bench%1").arg(QCoreApplication::applicationPid());
    const QString keyFile = work.filePath(QStringLiteral("release.key"));
    QByteArray publicKey;
    KReleaseSigning signing;
    const QString packagePath = KPackageBuilder::packagePath(work.path(), brand, QStringLiteral("1_0"));
    // From here on made carries the first failure: each later step runs only while it is still
    // good, so the message printed at the end names the step that broke the chain.
    KResult made = KReleaseSigning::generateKeyPair(keyFile, &publicKey);
    if (made)
        made = signing.addPrivateKeyFile(keyFile);
    signing.setTrustedKeys({publicKey}, QStringLiteral("bench"));
    if (made)
        made = writeUpgradeFolder(work.filePath(QStringLiteral("upgrade")))
                   ? KPackageBuilder::compressDir(packagePath, work.filePath(QStringLiteral("upgrade")))
                   : KResult::failure(QStringLiteral("Bench"), work.path(), QStringLiteral("cannot write the upgrade folder"));
    KReleasePublisher publisher(storage.get(), brand);
    publisher.setSigning(signing);
    if (made)
        made = publisher.load();
    if (made) {
        KUploadRequest request;
        request.packagePath = packagePath;
        request.version = QStringLiteral("1.0");
        request.notes = QStringLiteral("bench");
        made = publisher.upload(request, QTextCodec::codecForName("UTF-8"));
    }
    if (made)
        made = publisher.release(QStringLiteral("1.0"));
    if (!made) {
        out << "bench_verify: the released version could not be made: " << made.message() << "\n";
        stopServer();
        return 1;
    }
    // The size has to be read before the file is removed. Afterwards the package exists only in
    // storage, and packagePath serves just for its file name.
    const qint64 packageSize = QFileInfo(packagePath).size();
    QFile::remove(packagePath);

    qunsetenv("AWS_CA_BUNDLE");
    // The empty configuration keeps the user's own rclone remotes out of the measurement. The
    // RCLONE_CONFIG_BENCH_ variables then define a remote called "bench", which the child
    // processes inherit and the path below refers to.
    qputenv("RCLONE_CONFIG", "/dev/null");
    qputenv("RCLONE_CONFIG_BENCH_TYPE", "s3");
    qputenv("RCLONE_CONFIG_BENCH_PROVIDER", "Other");
    qputenv("RCLONE_CONFIG_BENCH_ENDPOINT", endpoint.toUtf8());
    qputenv("RCLONE_CONFIG_BENCH_ACCESS_KEY_ID", "S3RVER");
    qputenv("RCLONE_CONFIG_BENCH_SECRET_ACCESS_KEY", "S3RVER");
    qputenv("RCLONE_CONFIG_BENCH_REGION", "us-east-1");
    qputenv("RCLONE_CONFIG_BENCH_FORCE_PATH_STYLE", "true");
    // With bucket kv-test and process id 4711 this starts with bench:kv-test/DRAV_Bench4711/ and
    // ends with the package's file name.
    const QString remote = QStringLiteral("bench:%1/DRAV_%2/%3").arg(bucket, brand, QFileInfo(packagePath).fileName());
    const QString download = work.filePath(QStringLiteral("download.zip"));

    QVector<double> ours;
    QVector<double> peer;
    bool verified = true;
    QString problem;
    // Both sides run in each round, so a slow spell of the machine does not fall on one of them
    // alone.
    for (int round = 0; round < 3; ++round) {
        ours << BenchSupport::seconds([&] {
            // A new verifier for each round, so no state held in the object carries over from the
            // round before.
            KReleaseVerifier verifier(storage.get(), brand);
            verifier.setTrustedKeys({publicKey});
            const KResult result = verifier.verify();
            if (!result) {
                // One failure is enough: verified is never set back to true, and the final report
                // then shows -1 for our side.
                verified = false;
                problem = result.message();
            }
        });
        const double fetched = BenchSupport::commandSeconds(
            QStringLiteral("rclone"), {QStringLiteral("copyto"), QStringLiteral("--ignore-times"), remote, download});
        // Without a download there is nothing to hash, so the failure mark is passed on rather
        // than added to a time.
        const double hashed = fetched < 0 ? -1 : BenchSupport::commandSeconds(QStringLiteral("sha256sum"), {download});
        peer << (hashed < 0 ? -1 : fetched + hashed);
        // The next round then has to write the file anew instead of meeting an existing one.
        QFile::remove(download);
    }
    if (!verified)
        out << "bench_verify: verify failed: " << problem << "\n";
    out << QStringLiteral("bench_verify: package of %1 MB\n").arg(packageSize / double(1 << 20), 0, 'f', 1);
    // The stream is buffered; flushing puts its lines out before BenchSupport reports.
    out.flush();
    BenchSupport::report(QStringLiteral("verify_200MB"), verified ? median(ours) : -1, median(peer), 1.0);
    // The storage client goes first, while the server it talks to is still up.
    storage.reset();
    stopServer();
    // Success needs three good verifications and three good peer runs, since a single -1 turns the
    // peer's median negative.
    return verified && median(peer) >= 0 ? 0 : 1;
}
