// The backup taken before a step that changes many rows: a scheme of 20,000
// products and 300 series tables of 200 rows, copied by KSchemeBackup against
// `cp` of the same file.
#include "BenchSupport.h"
#include "KDatabase.h"
#include "KSchemeBackup.h"
#include "KOemConfig.h"
#include "KSchemeTableCopier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Used both for the generator's --series-tables and for the table list, so that the two agree.
constexpr int kSeriesTables = 300;
constexpr int kRepeats = 5;

// Lists the tables to copy: the two index tables, then series_1 to series_300. The numbering
// starts at 1 and has no leading zeros.
QJsonArray allTablesConfig()
{
    QJsonArray entries{QJsonObject{{"table_name", "__product_series"}}, QJsonObject{{"table_name", "__product_idx"}}};
    for (int s = 1; s <= kSeriesTables; ++s)
        entries.append(QJsonObject{{"table_name", QStringLiteral("series_%1").arg(s)}});
    return entries;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // Deletes the generated data, the scheme and the copies when main returns, on the error paths
    // too.
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    if (!BenchSupport::generateData(data, {"--products", "20000", "--series-tables", QString::number(kSeriesTables),
                                           "--rows-per-series", "200", "--pictures", "0", "--schemes", "0"})) {
        err << "bench_backup: cannot generate the data with " << BenchSupport::demoDataTool() << "\n";
        return 1;
    }
    const QString config = work.filePath(QStringLiteral("config"));
    const QString scheme = QDir(config).filePath(QStringLiteral("brand.db3"));
    {
        // The block ends the life of both database objects before the scheme file is backed up and
        // copied.
        KDatabase master;
        KDatabase copy;
        // The scheme is opened only when the master could be, and the message joins the errors of
        // both.
        if (!master.openMdbDatabase(QDir(data).filePath(QStringLiteral("product.mdb")), QString())
            || !copy.openSqliteDatabase(scheme, QStringLiteral("brand"))) {
            err << "bench_backup: " << master.lastError() << copy.lastError() << "\n";
            return 1;
        }
        KSchemeTableCopier copier(master, copy);
        // A listed failure ends the run as well as a failed result: a scheme that lacks tables
        // would be smaller and make the backup look cheaper.
        if (!copier.copy(KOemConfig::fromEntries(allTablesConfig())) || !copier.failures().isEmpty()) {
            err << "bench_backup: the scheme was not written: " << copier.failures().join("; ") << "\n";
            return 1;
        }
    }

    KSchemeBackup backups(config);
    KResult taken;
    // The lambda hands its result out through taken, as seconds() returns nothing but the best
    // time.
    const double ours = BenchSupport::seconds([&] { taken = backups.take(QStringLiteral("brand.db3"), "set-all"); },
                                              kRepeats);
    if (!taken) {
        err << "bench_backup: " << taken.message() << "\n";
        return 1;
    }
    const QString peerCopy = work.filePath(QStringLiteral("peer.db3"));
    // Negative until a run has given a time. From then on the smaller one stays: 0.050 followed by
    // 0.040 leaves 0.040.
    double peer = -1;
    for (int run = 0; run < kRepeats; ++run) {
        // Makes each cp create its target anew instead of overwriting the copy of the run before.
        // In the first round there is nothing to remove.
        QFile::remove(peerCopy);
        const double seconds = BenchSupport::commandSeconds(QStringLiteral("cp"), {scheme, peerCopy});
        peer = peer < 0 ? seconds : qMin(peer, seconds);
    }
    err << "bench_backup: a scheme of " << QFileInfo(scheme).size() / 1024 << " KiB\n";
    // Puts the size out before the result line, which goes through a separate stream to standard
    // output.
    err.flush();
    // The backup may take up to twice as long as cp: 0.080 s against 0.040 s gives a ratio of 2.00
    // and still passes.
    BenchSupport::report(QStringLiteral("backup_scheme_20000_products_300_series_tables"), ours, peer, 2.0);
    return 0;
}
