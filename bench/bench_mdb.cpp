// Reads a real Access file: opens nwind.mdb and copies its "Order Details"
// (2155 rows) into a new scheme, against mdb-export writing the same table.
// "cold" opens with no SQLite copy of the file in the cache, so it includes
// reading every table of the file; "warm" finds the copy there. How the cold
// open grows is measured from the 274 KB DateTestDatabase.mdb to the 3 MB
// nwind.mdb, eleven times its size (no larger Access sample is at hand).
#include "BenchSupport.h"
#include "KCopyDbHelper.h"
#include "KDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#ifndef Q_OS_WIN
#include "KAccessCache.h"
#endif

namespace {

QString samplesFolder()
{
    const QString configured = qEnvironmentVariable("KV_TESTDATA_ACCESS");
    if (!configured.isEmpty())
        return configured;
    return QDir(QStringLiteral(KV_SOURCE_DIR)).absoluteFilePath(QStringLiteral("../shared/testdata/access"));
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QString nwind = QDir(samplesFolder()).absoluteFilePath(QStringLiteral("nwind.mdb"));
    if (!QFileInfo::exists(nwind)) {
        err << "bench_mdb: " << nwind << " is not there; set KV_TESTDATA_ACCESS to the folder of the Access samples\n";
        return 0;
    }
    const QString table = QStringLiteral("Order Details");
    QTemporaryDir work;
    int run = 0;
    KResult copied;
    const auto openAndCopy = [&] {
        KDatabase master;
        KDatabase scheme;
        if (!master.openMdbDatabase(nwind, QString()))
            copied = KResult::failure(QStringLiteral("Opening"), nwind, master.lastError());
        else if (!scheme.openSqliteDatabase(work.filePath(QStringLiteral("scheme%1.db3").arg(++run)), QString()))
            copied = KResult::failure(QStringLiteral("Opening"), QStringLiteral("the scheme"), scheme.lastError());
        else if (const KResult once = KCopyDbHelper::copyTableContent(master, scheme, table, QStringList()); !once)
            copied = once;
    };

    // Ours and the peer take turns, so that a busy machine slows both alike.
    const int repeats = 7;
    double cold = 1e9;
    double warm = 1e9;
    double peer = 1e9;
    for (int i = 0; i < repeats && peer >= 0; ++i) {
#ifndef Q_OS_WIN
        QDir(KAccessCache::cacheFolder()).removeRecursively();
#endif
        cold = qMin(cold, BenchSupport::seconds(openAndCopy));
        warm = qMin(warm, BenchSupport::seconds(openAndCopy));
        const double once = BenchSupport::commandSeconds(QStringLiteral("mdb-export"), {nwind, table});
        peer = once < 0 ? once : qMin(peer, once);
    }
    if (!copied) {
        err << "bench_mdb: the copy failed: " << copied.message() << "\n";
        return 1;
    }
    BenchSupport::report(QStringLiteral("nwind_order_details_cold_open"), cold, peer, 1.5);
    BenchSupport::report(QStringLiteral("nwind_order_details_warm_open"), warm, peer, 2.0);

    const QString small = QDir(samplesFolder()).absoluteFilePath(QStringLiteral("DateTestDatabase.mdb"));
    if (!QFileInfo::exists(small))
        return 0;
    bool opened = true;
    const auto coldOpen = [&](const QString &path) {
        return BenchSupport::seconds(
            [&] {
#ifndef Q_OS_WIN
                QDir(KAccessCache::cacheFolder()).removeRecursively();
#endif
                KDatabase master;
                opened = master.openMdbDatabase(path, QString()) && opened;
            },
            repeats);
    };
    const double smallOpen = coldOpen(small);
    const double largeOpen = coldOpen(nwind);
    if (!opened) {
        err << "bench_mdb: opening " << small << " or " << nwind << " failed\n";
        return 1;
    }
    const int factor = int(QFileInfo(nwind).size() / QFileInfo(small).size());
    BenchSupport::reportGrowth(QStringLiteral("access_cold_open_274KB_to_3MB_file"), smallOpen, largeOpen, factor,
                               12.0 * factor / 10);
    return 0;
}
