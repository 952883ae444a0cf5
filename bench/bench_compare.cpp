// Comparing two schemes of 20,000 products and 300 series tables, as the
// compare dialog does, against SQLite's own sqldiff --primarykey on the same
// two files. The second scheme differs in a few rows of every table: added,
// removed, changed names and sale flags.
#include "BenchSupport.h"
#include "KOemConfig.h"
#include "KSchemeComparison.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kProducts = 20000;
constexpr int kSeriesTables = 300;
// Integer division gives 66, and 300 times 66 covers only 19,800 products. The last 200 therefore
// carry id_series 300 to 303, which have no row in __product_series.
constexpr int kRowsPerSeries = kProducts / kSeriesTables;
constexpr int kRepeats = 5;

// Pads to three digits, so series 7 is series_007. The scheme writer and the configuration both
// take their names from here and so cannot drift apart.
QString seriesTable(int series)
{
    return QStringLiteral("series_%1").arg(series, 3, 10, QLatin1Char('0'));
}

// The tables as a copy from the master leaves them: declared types, no key.
// changed: the second scheme, which differs from the first in known rows.
bool writeScheme(const QString &path, bool changed)
{
    bool ok = false;
    const QString connection = QStringLiteral("fixture");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        // One transaction spans all the tables; without it SQLite would commit after each insert,
        // which is far slower.
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        ok = ok
             && query.exec(QStringLiteral("create table [__product_idx] ([product_code] TEXT, [id_series] INTEGER, "
                                          "[name] TEXT, [price] DOUBLE, [is_not_for_sale] BIT, [category] TEXT, "
                                          "[bmp] TEXT)"))
             && query.prepare(QStringLiteral("insert into [__product_idx] values (?, ?, ?, ?, ?, ?, ?)"));
        // Each scheme lacks 50 products: the second rows 7, 407 and so on to 19607, the first rows
        // 9, 410 and so on to 19658. No row below 20,000 meets both conditions, so the two sets
        // stay apart. main counts on these numbers, so a change to the moduli or to kProducts has
        // to be carried over there.
        for (int row = 0; ok && row < kProducts; ++row) {
            // Every 400th product only in the first, every 401st only in the second.
            if (changed ? row % 400 == 7 : row % 401 == 9)
                continue;
            query.bindValue(0, QStringLiteral("P%1").arg(row, 6, 10, QLatin1Char('0')));
            query.bindValue(1, row / kRowsPerSeries);
            // Names change in every 97th row and sale flags in every 53rd, so a row such as 5141
            // (53 times 97) differs in both columns.
            query.bindValue(2, changed && row % 97 == 0 ? QStringLiteral("Renamed %1").arg(row)
                                                        : QStringLiteral("Product %1").arg(row));
            query.bindValue(3, 100.0 + row % 977);
            query.bindValue(4, changed && row % 53 == 0 ? 1 : 0);
            query.bindValue(5, row % 3 ? QStringLiteral("R7") : QStringLiteral("R9"));
            query.bindValue(6, QStringLiteral("p%1.bmp").arg(row));
            ok = query.exec();
        }
        ok = ok
             && query.exec(QStringLiteral("create table [__product_series] ([id_series] INTEGER, [product_type] "
                                          "INTEGER, [table_name] TEXT, [series_name] TEXT, [is_not_for_sale] BIT)"))
             && query.prepare(QStringLiteral("insert into [__product_series] values (?, ?, ?, ?, ?)"));
        for (int series = 0; ok && series < kSeriesTables; ++series) {
            query.bindValue(0, series);
            query.bindValue(1, series % 2);
            query.bindValue(2, seriesTable(series));
            query.bindValue(3, QStringLiteral("Series %1").arg(series));
            // Flags series 0, 7, 14 up to 294, which changes 43 rows of this table.
            query.bindValue(4, changed && series % 7 == 0 ? 1 : 0);
            ok = query.exec();
        }
        // A table name cannot be bound as a parameter, so every series table needs its own create
        // statement and a newly prepared insert.
        for (int series = 0; ok && series < kSeriesTables; ++series) {
            ok = query.exec(QStringLiteral("create table [%1] ([id] INTEGER, [model] TEXT, [power] DOUBLE, "
                                           "[voltage] INTEGER, [weight] DOUBLE, [size] TEXT, [remark] TEXT)")
                                .arg(seriesTable(series)))
                 && query.prepare(QStringLiteral("insert into [%1] values (?, ?, ?, ?, ?, ?, ?)").arg(seriesTable(series)));
            // Series 0, 5, 10 and so on get a 67th row in the second scheme, which makes 60 added
            // rows over the 300 tables.
            const int rows = kRowsPerSeries + (changed && series % 5 == 0 ? 1 : 0);
            for (int row = 0; ok && row < rows; ++row) {
                query.bindValue(0, row);
                query.bindValue(1, QStringLiteral("M%1-%2").arg(series).arg(row));
                query.bindValue(2, 0.5 * row);
                query.bindValue(3, 220);
                // Changes one weight in each series table: for series 70 it is row 4 (70 % 66),
                // where 6.0 becomes 9.5. No multiple of 1.5 equals 9.5, so the value always
                // differs from the first scheme's.
                query.bindValue(4, changed && row == series % kRowsPerSeries ? 9.5 : 1.5 * row);
                query.bindValue(5, QStringLiteral("%1x%2").arg(row).arg(series));
                // A null QString is stored as SQL NULL, not as empty text.
                query.bindValue(6, QString());
                ok = query.exec();
            }
        }
        // Releases the last prepared insert, so that no statement is pending at the commit and the
        // close.
        query = QSqlQuery();
        ok = ok && db.commit();
        db.close();
    }
    // Has to come after the block, once db and query are gone. It also frees the connection name,
    // which the second call of writeScheme uses again.
    QSqlDatabase::removeDatabase(connection);
    return ok;
}

// Names all 302 tables that writeScheme creates. Only the two index tables get a catalog and
// is_all_set_sales; the series tables are given by name alone.
KOemConfig benchConfig()
{
    QJsonArray entries{
        QJsonObject{{QStringLiteral("catalog"), QStringLiteral("Products")},
                    {QStringLiteral("table_name"), QStringLiteral("__product_idx")},
                    {QStringLiteral("is_all_set_sales"), true}},
        QJsonObject{{QStringLiteral("catalog"), QStringLiteral("Series")},
                    {QStringLiteral("table_name"), QStringLiteral("__product_series")},
                    {QStringLiteral("is_all_set_sales"), true}},
    };
    for (int series = 0; series < kSeriesTables; ++series)
        entries.append(QJsonObject{{QStringLiteral("table_name"), seriesTable(series)}});
    return KOemConfig::fromEntries(entries);
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString first = work.filePath(QStringLiteral("first.db3"));
    const QString second = work.filePath(QStringLiteral("second.db3"));
    // The order matters for the counts below: first is the base and second holds the changes.
    if (!writeScheme(first, false) || !writeScheme(second, true)) {
        err << "bench_compare: cannot write the schemes in " << work.path() << "\n";
        return 1;
    }
    const KOemConfig config = benchConfig();
    KSchemeComparison comparison(config);
    double ours = -1;
    double peer = -1;
    // Ours and the peer take turns, so that other load slows both alike.
    for (int run = 0; run < kRepeats; ++run) {
        KResult compared;
        // The changed scheme is the first argument, and rows found only there are expected as
        // added. sqldiff gets the files the other way round, since it prints the SQL that turns
        // its first file into its second.
        ours = BenchSupport::bestOf(ours, BenchSupport::seconds([&] { compared = comparison.compare(second, first); }));
        if (!compared) {
            err << "bench_compare: " << compared.message() << "\n";
            return 1;
        }
        peer = BenchSupport::bestOf(peer, BenchSupport::commandSeconds(QStringLiteral("sqldiff"),
                                                         {QStringLiteral("--primarykey"), first, second}));
    }
    // Summed over the tables of the last comparison, as a check that the timed work found the
    // differences written above.
    int added = 0;
    int removed = 0;
    int changed = 0;
    for (const KSchemeComparison::Table &table : comparison.tables()) {
        added += table.added.size();
        removed += table.removed.size();
        changed += table.changed.size();
    }
    // Products: 50 only in each; series tables: one row more in every fifth.
    const int expectedAdded = 50 + kSeriesTables / 5;
    // Expects 302 tables, 110 added rows (50 products and 60 series rows) and 50 removed ones. For
    // changed rows it is enough that there are some.
    if (comparison.tables().size() != kSeriesTables + 2 || added != expectedAdded || removed != 50 || changed == 0) {
        err << "bench_compare: unexpected differences: " << added << " added, " << removed << " removed, " << changed
            << " changed\n";
        return 1;
    }
    // A peer that did not run does not end the benchmark: the report then shows a negative ratio
    // and MISSED, and the exit code stays 0.
    if (peer < 0)
        err << "bench_compare: sqldiff (Debian package sqlite3-tools) did not run\n";
    BenchSupport::report(QStringLiteral("compare_20000_products_300_series"), ours, peer, 1.5);
    return 0;
}
