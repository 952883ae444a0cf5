// The export of a 50,000-row product table to ".csv" and to ".xlsx", both
// against the sqlite3 shell writing the same table with ".mode csv" into a
// file. Usage: bench_export [folder]: with a folder the files written stay
// there to be looked at.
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

// A scheme table as a copy from the master leaves it: declared types, no key.
bool writeScheme(const QString &path)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        ok = ok
             && query.exec(QStringLiteral("create table [%1] ([product_code] TEXT, [id_series] INTEGER, [name] TEXT, "
                                          "[price] DOUBLE, [is_not_for_sale] BIT, [category] TEXT, [bmp] TEXT)")
                               .arg(kTable))
             && query.prepare(QStringLiteral("insert into [%1] values (?, ?, ?, ?, ?, ?, ?)").arg(kTable));
        for (int row = 0; ok && row < kRows; ++row) {
            query.bindValue(0, QStringLiteral("%1").arg(row, 7, 10, QLatin1Char('0')));
            query.bindValue(1, row / 40);
            query.bindValue(2, QStringLiteral("Product %1, size %2").arg(row).arg(row % 7));
            query.bindValue(3, 100.5 + row % 977);
            query.bindValue(4, row % 2);
            query.bindValue(5, row % 3 ? QStringLiteral("R7") : QStringLiteral("R9"));
            query.bindValue(6, QStringLiteral("p%1.bmp").arg(row));
            ok = query.exec();
        }
        query = QSqlQuery();
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

double bestOf(double best, double seconds)
{
    return best < 0 || seconds < 0 ? qMax(best, seconds) : qMin(best, seconds);
}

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
    if (!writeScheme(scheme)) {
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
        oursCsv = bestOf(oursCsv, BenchSupport::seconds([&] {
            written = KTableExport(scheme, kTable, QString(), QStringLiteral("product_code"))
                          .write(csv, KTableExport::Format::Csv);
        }));
        if (written)
            oursXlsx = bestOf(oursXlsx, BenchSupport::seconds([&] {
                written = KTableExport(scheme, kTable, QString(), QStringLiteral("product_code"))
                              .write(xlsx, KTableExport::Format::Xlsx);
            }));
        if (!written) {
            err << "bench_export: " << written.message() << "\n";
            return 1;
        }
        peer = bestOf(peer, BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {scheme}, peerScript));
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
