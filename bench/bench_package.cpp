// Makes the upgrade package of a 300 MB folder (3,000 files in 30 subfolders,
// half of them text that compresses well, half random bytes that do not) with
// KPackageBuilder, and has two peers pack the same folder: Info-ZIP's zip -r
// at the same compression level (4, the package's), and 7-Zip making a zip
// on all cores at the level whose zip comes nearest ours in size. For
// reference it also times QuaZip's own JlCompress::compressDir, and the limit:
// libdeflate alone at the same level over the same bytes on all cores, which
// a builder that deflates everything cannot beat. Then what the package check
// adds to an upload (to a local folder, where it weighs most, and to the S3
// server that KV_TEST_S3_ENDPOINT names), and the growth
// of our cost: 3,000 small files against 30,000.
#include "BenchSupport.h"
#include "KLocalFolderBackend.h"
#include "KS3Backend.h"
#include "KPackageBuilder.h"
#include "KPackageCheck.h"

#include <quazip/JlCompress.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <libdeflate.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kFolders = 30;
constexpr int kFilesPerFolder = 100;
constexpr qint64 kTotalBytes = 300LL * 1024 * 1024;
constexpr int kGrowthFiles = 3000;
constexpr qint64 kGrowthFileBytes = 10 * 1024;
constexpr int kGrowthFactor = 10;
// The level KPackageBuilder deflates at, which the peers that can be told a level get too.
constexpr int kPackageLevel = 4;

const QList<QByteArray> kWords = {"product ", "series ", "capacity ", "price ", "Acme ", "1.25 ", "heat pump ",
                                  "<item id=\"", "\"/>\n", "model ", "R7 ", "split ", "compact ", "= ", "\n"};

QByteArray textContent(QRandomGenerator &random, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size + 32);
    while (bytes.size() < size)
        bytes += kWords.at(random.bounded(kWords.size()));
    bytes.truncate(size);
    return bytes;
}

QByteArray randomContent(QRandomGenerator &random, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

bool writeUpgradeFolder(const QString &root, int files, qint64 averageSize)
{
    QRandomGenerator random(20261215);
    for (int f = 0; f < files; ++f) {
        const QString folder = QStringLiteral("%1/module%2").arg(root).arg(f % kFolders, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        // Sizes from a few bytes to twice the average, so the total stays near 300 MB.
        const qint64 size = (qint64(random.bounded(int(2 * averageSize))) + 16) & ~qint64(3);
        const bool compressible = f % 2 == 0;
        QFile file(QStringLiteral("%1/file%2.%3").arg(folder).arg(f).arg(compressible ? "xml" : "bin"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(compressible ? textContent(random, size) : randomContent(random, size));
    }
    return true;
}

qint64 folderBytes(const QString &root)
{
    qint64 total = 0;
    QDir dir(root);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot)) {
        total += info.isDir() ? folderBytes(info.absoluteFilePath()) : info.size();
    }
    return total;
}

double megabytes(const QString &path)
{
    return QFileInfo(path).size() / (1024.0 * 1024.0);
}

bool pack(const QString &zip, const QString &folder, QTextStream &out)
{
    QFile::remove(zip);
    const KResult result = KPackageBuilder::compressDir(zip, folder);
    if (!result.ok)
        out << "bench_package: " << result.message() << "\n";
    return result.ok;
}

// 7-Zip's seconds for a zip of folder at level, with all cores; -1 when it failed.
double sevenZipSeconds(const QString &folder, const QString &zip, int level)
{
    QFile::remove(zip);
    return BenchSupport::commandSeconds(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && 7zz a -bd -bso0 -tzip -mx=$2 -mmt \"$1\" ."),
                               folder, zip, QString::number(level)});
}

// The 7-Zip level whose zip of sample comes nearest in size to ours; 7-Zip's
// deflate has fewer distinct levels than zlib (1 to 4 are one, for example).
int sevenZipLevelOfSize(const QString &sample, const QString &work, QTextStream &out)
{
    const QString ours = work + QStringLiteral("/sample-ours.zip");
    if (!pack(ours, sample, out))
        return -1;
    int nearest = -1;
    qint64 nearestDifference = 0;
    for (const int level : {1, 5, 7, 9}) {
        const QString theirs = work + QStringLiteral("/sample-7z-%1.zip").arg(level);
        if (sevenZipSeconds(sample, theirs, level) < 0)
            return -1;
        const qint64 difference = qAbs(QFileInfo(theirs).size() - QFileInfo(ours).size());
        if (nearest < 0 || difference < nearestDifference) {
            nearest = level;
            nearestDifference = difference;
        }
    }
    return nearest;
}

// Seconds that libdeflate takes at the package's level for every file of
// folder, one file at a time per core, the files read into memory first.
double libdeflateLimitSeconds(const QString &folder)
{
    QVector<QByteArray> files;
    QDirIterator iterator(folder, QDir::Files, QDirIterator::Subdirectories);
    while (iterator.hasNext()) {
        QFile file(iterator.next());
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        files.append(file.readAll());
    }
    return BenchSupport::seconds([&] {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int core = 0; core < QThread::idealThreadCount(); ++core) {
            workers.emplace_back([&] {
                libdeflate_compressor *compressor = libdeflate_alloc_compressor(kPackageLevel);
                QByteArray output;
                for (int index = next++; index < files.size(); index = next++) {
                    const QByteArray &input = files.at(index);
                    output.resize(int(libdeflate_deflate_compress_bound(compressor, size_t(input.size()))));
                    libdeflate_deflate_compress(compressor, input.constData(), size_t(input.size()), output.data(),
                                                size_t(output.size()));
                }
                libdeflate_free_compressor(compressor);
            });
        }
        for (std::thread &worker : workers)
            worker.join();
    });
}

// Seconds of uploading zip, with the package check and without, alternated, best
// of five each: single uploads into the page cache vary by a tenth and more.
QPair<double, double> uploadSeconds(const QString &zip, KOssBackend &storage, QTextStream &out)
{
    const QString key = QStringLiteral("DRAV_Bench/") + QFileInfo(zip).fileName();
    double checked = -1;
    double unchecked = -1;
    for (int round = 0; round < 5; ++round) {
        for (const bool check : {true, false}) {
            storage.remove(key);
            KResult uploaded;
            const double seconds = BenchSupport::seconds([&] {
                KPackageCheck packageCheck;
                uploaded = storage.upload(key, zip, nullptr, KOssCondition::always(), nullptr, check ? &packageCheck : nullptr);
            });
            if (!uploaded) {
                out << "bench_package: the upload failed: " << uploaded.reason << "\n";
                return {-1, -1};
            }
            double &best = check ? checked : unchecked;
            best = best < 0 ? seconds : qMin(best, seconds);
        }
    }
    return {checked, unchecked};
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("upgrade"));
    const int files = kFolders * kFilesPerFolder;
    if (!writeUpgradeFolder(folder, files, kTotalBytes / files)) {
        out << "bench_package: cannot write the upgrade folder\n";
        return 1;
    }
    out << QStringLiteral("upgrade folder: %1 files, %2 MB\n").arg(files).arg(folderBytes(folder) / (1024.0 * 1024.0), 0, 'f', 1);

    const QString ours = work.filePath(QStringLiteral("ours.zip"));
    const QString theirs = work.filePath(QStringLiteral("theirs.zip"));
    const QString sevenZip = work.filePath(QStringLiteral("7zip.zip"));
    const QString jl = work.filePath(QStringLiteral("jlcompress.zip"));

    // Warm the page cache once so that every side reads from memory.
    BenchSupport::commandSeconds(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\"/*/* > /dev/null"), folder});

    bool made = true;
    const double oursSeconds = BenchSupport::seconds([&] { made = made && pack(ours, folder, out); });
    const double peerSeconds = BenchSupport::commandSeconds(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && zip -r -q -$2 \"$1\" ."), folder, theirs,
                               QString::number(kPackageLevel)});
    const int sevenZipLevel = sevenZipLevelOfSize(folder + QStringLiteral("/module00"), work.path(), out);
    const double sevenZipPeerSeconds = sevenZipLevel < 0 ? -1 : sevenZipSeconds(folder, sevenZip, sevenZipLevel);
    const double jlSeconds = BenchSupport::seconds([&] { JlCompress::compressDir(jl, folder, true); });
    const double limitSeconds = libdeflateLimitSeconds(folder);
    if (!made)
        return 1;

    out << QStringLiteral("zip sizes: ours %1 MB, zip -r %2 MB, 7-Zip (level %3) %4 MB, JlCompress %5 MB\n")
               .arg(megabytes(ours), 0, 'f', 1)
               .arg(megabytes(theirs), 0, 'f', 1)
               .arg(sevenZipLevel)
               .arg(megabytes(sevenZip), 0, 'f', 1)
               .arg(megabytes(jl), 0, 'f', 1);
    out << QStringLiteral("JlCompress::compressDir: %1 s\n").arg(jlSeconds, 0, 'f', 3);
    out.flush();
    BenchSupport::report(QStringLiteral("package_300mb"), oursSeconds, peerSeconds, 0.6);
    BenchSupport::report(QStringLiteral("package_300mb_7zip"), oursSeconds, sevenZipPeerSeconds, 0.35);
    BenchSupport::report(QStringLiteral("package_300mb_limit"), oursSeconds, limitSeconds, 1.0);

    // The package check runs on a thread of its own beside the read that
    // uploads: what it adds to the upload, against 5% allowed.
    const double checkAloneSeconds = BenchSupport::seconds([&] { KPackageCheck::checkFile(ours); });
    out << QStringLiteral("package check alone: %1 s\n").arg(checkAloneSeconds, 0, 'f', 3);
    auto reportUpload = [&](const QString &name, const QString &where, KOssBackend &storage) {
        const QPair<double, double> upload = uploadSeconds(ours, storage, out);
        out << QStringLiteral("upload to %1: %2 s with the check, %3 s without\n")
                   .arg(where)
                   .arg(upload.first, 0, 'f', 3)
                   .arg(upload.second, 0, 'f', 3);
        const double addedShare = upload.second > 0 ? (upload.first - upload.second) / upload.second : -1;
        out << QStringLiteral("BENCH %1 added=%2% goal=<5% %3\n")
                   .arg(name)
                   .arg(addedShare * 100, 0, 'f', 1)
                   .arg(upload.first >= 0 && addedShare <= 0.05 ? QStringLiteral("ok") : QStringLiteral("MISSED"));
        out.flush();
    };
    KLocalFolderBackend localFolder(work.filePath(QStringLiteral("bucket")));
    reportUpload(QStringLiteral("package_check_share_of_local_upload"), QStringLiteral("a local folder"), localFolder);
    // The upload that publishing makes: to S3, when a loopback server is given.
    if (!qEnvironmentVariableIsEmpty("KV_TEST_S3_ENDPOINT")) {
        KOssSettings settings;
        settings.backend = QStringLiteral("s3");
        settings.endpoint = qEnvironmentVariable("KV_TEST_S3_ENDPOINT");
        settings.bucket = qEnvironmentVariable("KV_TEST_S3_BUCKET", QStringLiteral("kv-test"));
        settings.region = QStringLiteral("us-east-1");
        KS3Backend s3(settings, KAwsCredentials(QStringLiteral("S3RVER"), QStringLiteral("S3RVER")));
        reportUpload(QStringLiteral("package_check_share_of_s3_upload"), settings.endpoint, s3);
    } else {
        out << "bench_package: KV_TEST_S3_ENDPOINT is not set: no S3 upload measured\n";
    }

    // Growth: ten times as many small files.
    QDir(folder).removeRecursively();
    QFile::remove(ours);
    double growth[2] = {-1, -1};
    for (int run = 0; run < 2; ++run) {
        const int count = run == 0 ? kGrowthFiles : kGrowthFiles * kGrowthFactor;
        const QString small = work.filePath(QStringLiteral("small%1").arg(run));
        if (!writeUpgradeFolder(small, count, kGrowthFileBytes))
            return 1;
        BenchSupport::commandSeconds(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\"/*/* > /dev/null"), small});
        const QString zip = work.filePath(QStringLiteral("small%1.zip").arg(run));
        growth[run] = BenchSupport::seconds([&] { made = made && pack(zip, small, out); });
        QDir(small).removeRecursively();
    }
    BenchSupport::reportGrowth(QStringLiteral("package_small_files"), growth[0], growth[1], kGrowthFactor, 12);
    return made ? 0 : 1;
}
