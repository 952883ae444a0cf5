// Creates a scheme from a master of 20,000 products and 300 configured series
// tables, and opens a scheme that lacks all 20,000 products (the merge), each
// against the sqlite3 shell doing the same copy or insert with ATTACH and
// INSERT ... SELECT in one transaction on the same files. The merge of
// 200,000 products shows how its cost grows.
#include "BenchSupport.h"
#include "KDatabase.h"
#include "KMasterRowMerger.h"
#include "KOemConfig.h"
#include "KSchemeTableCopier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kSeriesTables = 300;
constexpr int kProducts = 20000;
constexpr int kGrowth = 10;
// Best of a few runs on each side, so that other load on the machine weighs less.
constexpr int kRepeats = 3;
// Both column lists feed the configuration our code reads and the scripts for the shell, so a
// change here reaches both sides of the comparison.
const QStringList kSeriesColumns{"id_series", "product_type", "table_name", "series_name", "is_not_for_sale", "category"};
const QStringList kProductColumns{"product_code", "id_series", "product_name", "price", "is_not_for_sale", "category"};

// The order matters: main picks entries 0 and 1, the series and the products, for the large merge.
// The entries for series_1 to series_300 name no columns.
QJsonArray allTablesConfig()
{
    QJsonArray entries{
        QJsonObject{{"catalog", "Product series"}, {"table_name", "__product_series"},
                    {"col_names", QJsonArray::fromStringList(kSeriesColumns)}},
        QJsonObject{{"catalog", "Products"}, {"table_name", "__product_idx"},
                    {"col_names", QJsonArray::fromStringList(kProductColumns)}},
    };
    for (int s = 1; s <= kSeriesTables; ++s)
        entries.append(QJsonObject{{"catalog", QStringLiteral("Series %1").arg(s)},
                                   {"table_name", QStringLiteral("series_%1").arg(s)}});
    return entries;
}

QString quotedList(const QStringList &names)
{
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(KDatabase::quoteIdentifier(name));
    return quoted.join(QLatin1Char(','));
}

QString createStatement(KDatabase &master, const QString &table, const QStringList &columns)
{
    QStringList definitions;
    QSqlQuery info = master.query(QStringLiteral("pragma table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
    while (info.next()) {
        if (columns.isEmpty() || columns.contains(info.value(1).toString()))
            definitions.append(KDatabase::quoteIdentifier(info.value(1).toString()) + QLatin1Char(' ')
                               + info.value(2).toString());
    }
    return QStringLiteral("create table %1 (%2);\n").arg(KDatabase::quoteIdentifier(table), definitions.join(','));
}

// A single quote in the path is doubled, as an SQL string needs: /tmp/it's becomes '/tmp/it''s'.
// replace() changes the string it is called on, hence the copy. The shell can attach the master
// only because that file is an SQLite database, despite its name ending in .mdb.
QString attachStatement(const QString &masterPath)
{
    return QStringLiteral("attach database '%1' as master;\n").arg(QString(masterPath).replace("'", "''"));
}

QByteArray peerCopyScript(KDatabase &master, const QString &masterPath)
{
    QString script = attachStatement(masterPath) + QStringLiteral("begin;\n");
    const KOemConfig config = KOemConfig::fromEntries(allTablesConfig());
    for (const KTableConfig &entry : config.tables()) {
        const QString table = entry.tableName;
        const QStringList columns = entry.columnsToCopy();
        const QString selected = columns.isEmpty() ? QStringLiteral("*") : quotedList(columns);
        // The insert names no target columns, so values land by position: the selected columns
        // must come in the order in which createStatement wrote them. With no columns configured,
        // both the create and the select take the whole table.
        script += createStatement(master, table, columns)
                  + QStringLiteral("insert into main.%1 select %2 from master.%1;\n")
                        .arg(KDatabase::quoteIdentifier(table), selected);
    }
    return (script + QStringLiteral("commit;\n")).toUtf8();
}

// Here main is the scheme file the shell was started on. Rows with the series id -1 or an empty
// product code are left out, and so are those whose key the scheme already has. Each %1 is
// replaced in both places, so the insert and select lists always agree in order.
QByteArray peerMergeScript(const QString &masterPath)
{
    const QString columns = quotedList(kProductColumns);
    const QString seriesColumns = quotedList(kSeriesColumns);
    return (attachStatement(masterPath) + QStringLiteral("begin;\n")
            + QStringLiteral("insert into main.__product_series (%1) select %1 from master.__product_series "
                             "where id_series <> -1 and id_series not in (select id_series from main.__product_series);\n")
                  .arg(seriesColumns)
            + QStringLiteral("insert into main.__product_idx (%1) select %1 from master.__product_idx "
                             "where product_code <> '' and product_code not in "
                             "(select product_code from main.__product_idx);\n")
                  .arg(columns)
            + QStringLiteral("commit;\n"))
        .toUtf8();
}

// Returns the shortest of kRepeats runs, but -1 as soon as one fails, since a command that stops
// early could otherwise win with a very short time. 0.42, 0.40, 0.45 gives 0.40.
double bestPeer(const std::function<double()> &run)
{
    double best = -1;
    for (int i = 0; i < kRepeats; ++i) {
        const double seconds = run();
        if (seconds < 0)
            return -1;
        best = best < 0 ? seconds : qMin(best, seconds);
    }
    return best;
}

// Best of kRepeats merges into copies of emptyScheme; added is set to the rows
// the last one added.
double timeMerge(KDatabase &master, const KOemConfig &configs, const QString &emptyScheme, const QString &scheme,
                 int &added)
{
    double best = -1;
    for (int run = 0; run < kRepeats; ++run) {
        // Each run needs a scheme still without the products, or the second merge would find
        // nothing to add. QFile::copy() does not overwrite, so the file of the last run is removed
        // first. Both steps stay outside the clock.
        QFile::remove(scheme);
        QFile::copy(emptyScheme, scheme);
        const double seconds = BenchSupport::seconds([&] {
            // Opening the scheme belongs to the measured time, and so does the destruction of both
            // objects at the end of the lambda. The merger is declared after the database it works
            // on and is therefore destroyed before it.
            KDatabase opened;
            opened.openSqliteDatabase(scheme, QString());
            KMasterRowMerger merger(master, opened);
            merger.merge(configs);
            added = merger.addedRows();
        });
        best = best < 0 ? seconds : qMin(best, seconds);
    }
    return best;
}

// Opens a connection of its own, so it sees what the shell has committed to the file. The table
// name goes in unquoted, so pass plain names only. -1 means no answer and can never match an
// expected number of rows.
int count(const QString &path, const QString &table)
{
    KDatabase db;
    db.openSqliteDatabase(path, QString());
    QSqlQuery query = db.query(QStringLiteral("select count(*) from %1").arg(table));
    return query.next() ? query.value(0).toInt() : -1;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    // The pictures and prepared schemes are set to 0 because nothing below reads them. The 300
    // series tables of 200 rows add 60,000 rows to the copy.
    if (!BenchSupport::generateData(data, {"--products", QString::number(kProducts), "--series-tables",
                                           QString::number(kSeriesTables),
                                           "--rows-per-series", "200", "--pictures", "0", "--schemes", "0"})) {
        err << "bench_scheme: cannot generate the data with " << BenchSupport::demoDataTool() << "\n";
        return 1;
    }
    const QString masterPath = QDir(data).filePath(QStringLiteral("product.mdb"));
    KDatabase master;
    if (!master.openMdbDatabase(masterPath, QString())) {
        err << "bench_scheme: " << master.lastError() << "\n";
        return 1;
    }
    const KOemConfig configs = KOemConfig::fromEntries(allTablesConfig());

    // Creating a scheme.
    const QString oursNew = work.filePath(QStringLiteral("ours_new.db3"));
    bool copied = false;
    QStringList failures;
    const double oursCopy = BenchSupport::seconds([&] {
        // Without this the second run would open the file of the first, with its tables already in
        // it.
        QFile::remove(oursNew);
        KDatabase scheme;
        scheme.openSqliteDatabase(oursNew, QStringLiteral("ours_new"));
        KSchemeTableCopier copier(master, scheme);
        copied = copier.copy(configs);
        failures = copier.failures();
    }, kRepeats);
    // Checked after the timing; both values come from the last run, as each run overwrites them.
    if (!copied || !failures.isEmpty()) {
        err << "bench_scheme: copy failed: " << failures.join("; ") << "\n";
        return 1;
    }
    const QString peerNew = work.filePath(QStringLiteral("peer_new.db3"));
    // Built once, ahead of the clock, because the script is the same for every run.
    const QByteArray copyScript = peerCopyScript(master, masterPath);
    const double peerCopy = bestPeer([&] {
        QFile::remove(peerNew);
        return BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {peerNew}, copyScript);
    });
    BenchSupport::report(QStringLiteral("create_scheme_20000_products_300_series_tables"), oursCopy, peerCopy, 3.0);

    // Opening a scheme that lacks every product of the master.
    const QString oursOpen = work.filePath(QStringLiteral("ours_open.db3"));
    const QString peerOpen = work.filePath(QStringLiteral("peer_open.db3"));
    {
        // The block ends the connection before the file is copied as the starting point of both
        // merges. Only the products are deleted; the series rows and series tables stay.
        KDatabase scheme;
        scheme.openSqliteDatabase(oursNew, QString());
        scheme.exec(QStringLiteral("delete from __product_idx"));
    }
    int added = 0;
    const double oursMerge = timeMerge(master, configs, oursNew, oursOpen, added);
    const QByteArray mergeScript = peerMergeScript(masterPath);
    const double peerMerge = bestPeer([&] {
        QFile::remove(peerOpen);
        // The shell starts from the same emptied scheme as our merge, and the copying is not part
        // of its time.
        QFile::copy(oursNew, peerOpen);
        return BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {peerOpen}, mergeScript);
    });
    // The times can be compared only if both sides did the same work, so each must have brought in
    // exactly 20,000 products.
    if (added != kProducts || count(peerOpen, "__product_idx") != kProducts) {
        err << "bench_scheme: the merge added " << added << " rows, the shell "
            << count(peerOpen, "__product_idx") << "\n";
        return 1;
    }
    BenchSupport::report(QStringLiteral("open_scheme_merging_20000_products"), oursMerge, peerMerge, 2.0);

    // The same merge with ten times the products, as many series.
    const QString largeData = work.filePath(QStringLiteral("large"));
    // The number of series tables stays at 300 so that the products alone grow, to 200,000. One
    // row in each is enough, because the large run does not copy those tables.
    if (!BenchSupport::generateData(largeData, {"--products", QString::number(kProducts * kGrowth), "--series-tables",
                                                QString::number(kSeriesTables), "--rows-per-series", "1",
                                                "--pictures", "0", "--schemes", "0"})) {
        err << "bench_scheme: cannot generate the data with " << BenchSupport::demoDataTool() << "\n";
        return 1;
    }
    KDatabase largeMaster;
    if (!largeMaster.openMdbDatabase(QDir(largeData).filePath(QStringLiteral("product.mdb")), QString())) {
        err << "bench_scheme: " << largeMaster.lastError() << "\n";
        return 1;
    }
    // Only the series and the products, which saves copying 300 tables that the merge of products
    // does not need.
    const KOemConfig productConfigs = KOemConfig::fromEntries({allTablesConfig().at(0), allTablesConfig().at(1)});
    const QString largeEmpty = work.filePath(QStringLiteral("large_empty.db3"));
    {
        KDatabase scheme;
        scheme.openSqliteDatabase(largeEmpty, QString());
        KSchemeTableCopier copier(largeMaster, scheme);
        // The scheme is first copied whole and then emptied of products, so that it has the tables
        // and series a real one would have. This is preparation and is not timed; the block again
        // closes the connection before timeMerge copies the file.
        if (!copier.copy(productConfigs) || !scheme.exec(QStringLiteral("delete from __product_idx"))) {
            err << "bench_scheme: cannot write the large scheme: " << copier.failures().join("; ") << "\n";
            return 1;
        }
    }
    const double largeMerge =
        timeMerge(largeMaster, productConfigs, largeEmpty, work.filePath(QStringLiteral("large_open.db3")), added);
    // timeMerge has overwritten the count of the small merge, so this compares the last large run
    // with 200,000.
    if (added != kProducts * kGrowth) {
        err << "bench_scheme: the large merge added " << added << " rows\n";
        return 1;
    }
    // Both times are ours, for 20,000 and 200,000 products; a cost in step with the number of rows
    // would make the second about ten times the first.
    BenchSupport::reportGrowth(QStringLiteral("open_scheme_merging_20000_to_200000_products"), oursMerge, largeMerge,
                               kGrowth, 12.0);
    return 0;
}
