// Makes the upgrade package of a 300 MB folder (3,000 files in 30 subfolders,
// half of them text that compresses well, half random bytes that do not) with
// KPackageBuilder, and has Info-ZIP's zip -r pack the same folder at the same
// compression level (6, zlib's default, which QuaZip uses). For reference it
// also times QuaZip's own JlCompress::compressDir.
#include "BenchSupport.h"
#include "KPackageBuilder.h"

#include <quazip/JlCompress.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kFolders = 30;
constexpr int kFilesPerFolder = 100;
constexpr qint64 kTotalBytes = 300LL * 1024 * 1024;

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

bool writeUpgradeFolder(const QString &root)
{
    QRandomGenerator random(20261215);
    const int files = kFolders * kFilesPerFolder;
    const qint64 averageSize = kTotalBytes / files;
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

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("upgrade"));
    if (!writeUpgradeFolder(folder)) {
        out << "bench_package: cannot write the upgrade folder\n";
        return 1;
    }
    out << QStringLiteral("upgrade folder: %1 files, %2 MB\n")
               .arg(kFolders * kFilesPerFolder)
               .arg(folderBytes(folder) / (1024.0 * 1024.0), 0, 'f', 1);

    const QString ours = work.filePath(QStringLiteral("ours.zip"));
    const QString theirs = work.filePath(QStringLiteral("theirs.zip"));
    const QString jl = work.filePath(QStringLiteral("jlcompress.zip"));

    // Warm the page cache once so that both sides read from memory.
    BenchSupport::commandSeconds(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cat \"$0\"/*/* > /dev/null"), folder});

    bool made = true;
    const double oursSeconds = BenchSupport::seconds([&] {
        QFile::remove(ours);
        const KResult result = KPackageBuilder::compressDir(ours, folder);
        made = result.ok;
        if (!made)
            out << "bench_package: " << result.message() << "\n";
    });
    const double peerSeconds = BenchSupport::commandSeconds(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd \"$0\" && zip -r -q -6 \"$1\" ."), folder, theirs});
    const double jlSeconds = BenchSupport::seconds([&] { JlCompress::compressDir(jl, folder, true); });
    if (!made)
        return 1;

    out << QStringLiteral("zip sizes: ours %1 MB, zip -r %2 MB, JlCompress %3 MB\n")
               .arg(QFileInfo(ours).size() / (1024.0 * 1024.0), 0, 'f', 1)
               .arg(QFileInfo(theirs).size() / (1024.0 * 1024.0), 0, 'f', 1)
               .arg(QFileInfo(jl).size() / (1024.0 * 1024.0), 0, 'f', 1);
    out << QStringLiteral("JlCompress::compressDir: %1 s\n").arg(jlSeconds, 0, 'f', 3);
    out.flush();
    BenchSupport::report(QStringLiteral("package_300mb"), oursSeconds, peerSeconds, 1.2);
    return 0;
}
