// Exports 5,000 pictures of 16 KB with KPictureExport into an empty folder,
// and has cp copy the same files into another empty folder.
#include "BenchSupport.h"
#include "KPictureExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Writes the source pictures once, then times our exporter and cp three times each, keeping the
// fastest run of either. The target folder is emptied before each run, outside the timed part, so
// neither side pays for deleting old files or meets existing ones. The names and paths gathered
// while writing are the inputs: our side takes names relative to the source folder, cp takes full
// paths.
constexpr int kPictures = 5000;
constexpr int kPictureBytes = 16 * 1024;

QString emptyFolder(const QString &path)
{
    // Removing the whole folder also clears what an earlier run left; mkpath then creates it again
    // with any missing parents.
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString source = emptyFolder(work.filePath(QStringLiteral("bmp")));
    QStringList names;
    QStringList paths;
    QByteArray content(kPictureBytes, Qt::Uninitialized);
    for (int i = 0; i < kPictures; ++i) {
        for (char &byte : content)
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        const QString name = QStringLiteral("picture_%1.bmp").arg(i);
        QFile file(QDir(source).filePath(name));
        // A short write also fails, so the two sides never copy truncated pictures.
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            err << "bench_pictures: cannot write " << file.fileName() << "\n";
            return 1;
        }
        names.append(name);
        paths.append(file.fileName());
    }

    const QString ours = work.filePath(QStringLiteral("ours"));
    int copied = 0;
    double oursSeconds = -1;
    for (int run = 0; run < 3; ++run) {
        emptyFolder(ours);
        const double seconds = BenchSupport::seconds([&]() {
            KPictureExport exporter(source, ours);
            // The callback answers any question about a picture with ReplaceAll, so the run never
            // waits for a user.
            exporter.copy(names, [](const QString &) { return KPictureExport::ReplaceAll; });
            copied = exporter.copied().size();
        });
        if (oursSeconds < 0 || seconds < oursSeconds)
            oursSeconds = seconds;
    }
    // Checks the last run's count; a partial copy would make our time look too good.
    if (copied != kPictures) {
        err << "bench_pictures: copied " << copied << " pictures instead of " << kPictures << "\n";
        return 1;
    }

    const QString peer = work.filePath(QStringLiteral("peer"));
    double peerSeconds = -1;
    for (int run = 0; run < 3; ++run) {
        emptyFolder(peer);
        // With -t the target comes first, so one cp process can take all 5,000 paths after it.
        const double seconds = BenchSupport::commandSeconds(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), peer} + paths);
        if (seconds >= 0 && (peerSeconds < 0 || seconds < peerSeconds))
            peerSeconds = seconds;
    }
    BenchSupport::report(QStringLiteral("export_5000_pictures"), oursSeconds, peerSeconds, 2.0);
    return 0;
}
