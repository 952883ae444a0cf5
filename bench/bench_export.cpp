// The export of a 50,000-row product table to ".csv" and to ".xlsx", both
// against the sqlite3 shell writing the same table with ".mode csv" into a
// file. Usage: bench_export [folder]: with a folder the files written stay
// there to be looked at.
#include "BenchProducts.h"
#include "BenchSupport.h"
#include "KExcelHelper.h"
#include "KTableExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRows = 50000;
constexpr int kRepeats = 5;
const QString kTable = QStringLiteral("__product_idx");

// The rows the file holds below its header, as the import reads it.
int rowsInFile(const QString &path)
{
    KExcelHelper helper(path);
    KExcelSheet *sheet = helper.sheet(1);
    return sheet ? sheet->rowCount() - 1 : -1;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir temporary;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
    QDir().mkpath(folder);
    const QDir work(folder);
    const QString scheme = work.filePath(QStringLiteral("scheme.db3"));
    QFile::remove(scheme);
    if (!BenchProducts::writeTable(scheme, kTable, kRows, BenchProducts::Rows::Varied)) {
        err << "bench_export: cannot write the scheme in " << folder << "\n";
        return 1;
    }

    const QString csv = work.filePath(QStringLiteral("ours.csv"));
    const QString xlsx = work.filePath(QStringLiteral("ours.xlsx"));
    const QString peerCsv = work.filePath(QStringLiteral("peer.csv"));
    const QByteArray peerScript = QStringLiteral(".headers on\n.mode csv\n.once '%1'\nselect * from [%2];\n")
                                      .arg(peerCsv, kTable)
                                      .toUtf8();
    // The three take turns, so that other load slows each alike.
    double oursCsv = -1;
    double oursXlsx = -1;
    double peer = -1;
    for (int run = 0; run < kRepeats; ++run) {
        KResult written;
        oursCsv = BenchSupport::bestOf(oursCsv, BenchSupport::seconds([&] {
            written = KTableExport(scheme, kTable, QString(), QStringLiteral("product_code"))
                          .write(csv, KTableExport::Format::Csv);
        }));
        if (written)
            oursXlsx = BenchSupport::bestOf(oursXlsx, BenchSupport::seconds([&] {
                written = KTableExport(scheme, kTable, QString(), QStringLiteral("product_code"))
                              .write(xlsx, KTableExport::Format::Xlsx);
            }));
        if (!written) {
            err << "bench_export: " << written.message() << "\n";
            return 1;
        }
        peer = BenchSupport::bestOf(peer, BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {scheme}, peerScript));
    }
    for (const QString &file : {csv, xlsx}) {
        if (rowsInFile(file) != kRows) {
            err << "bench_export: " << file << " holds " << rowsInFile(file) << " rows, not " << kRows << "\n";
            return 1;
        }
    }
    BenchSupport::report(QStringLiteral("export_csv_50000_rows"), oursCsv, peer, 1.5);
    BenchSupport::report(QStringLiteral("export_xlsx_50000_rows"), oursXlsx, peer, 3.0);
    return 0;
}
