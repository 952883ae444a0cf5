// Copies a master's product table (20,000 rows) and 300 series tables of 200
// rows into a new scheme with KCopyDbHelper, and has the sqlite3 shell do the
// same copy (ATTACH, then per table one transaction with CREATE TABLE and
// INSERT ... SELECT) on the same files.
#include "BenchSupport.h"
#include "KCopyDbHelper.h"
#include "KDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// Rebuilds a create statement from the column names and declared types alone. Keys, defaults and
// NOT NULL are not carried over, so the shell's inserts have no index to maintain.
QString createStatement(KDatabase &master, const QString &table)
{
    QStringList columns;
    QSqlQuery info = master.query(QStringLiteral("pragma table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
    // In a row of table_info, field 1 is the column name and field 2 its declared type.
    while (info.next())
        columns.append(KDatabase::quoteIdentifier(info.value(1).toString()) + QLatin1Char(' ') + info.value(2).toString());
    return QStringLiteral("create table %1 (%2);").arg(KDatabase::quoteIdentifier(table), columns.join(QLatin1Char(',')));
}

// Writes the shell's script: attach the master, then for each table begin, create, insert and
// commit. The new tables land in main, the file named on the sqlite3 command line.
QByteArray peerScript(KDatabase &master, const QStringList &tables)
{
    // A single quote in the path is doubled, as it would otherwise end the SQL string early.
    QString script = QStringLiteral("attach database '%1' as master;\n").arg(master.filePath().replace(QLatin1Char('\''), QStringLiteral("''")));
    for (const QString &table : tables) {
        const QString quoted = KDatabase::quoteIdentifier(table);
        script += QStringLiteral("begin;\n") + createStatement(master, table)
                  + QStringLiteral("\ninsert into main.%1 select * from master.%1;\ncommit;\n").arg(quoted);
    }
    return script.toUtf8();
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString data = work.filePath(QStringLiteral("data"));
    const QStringList generatorArguments{QStringLiteral("--products"), QStringLiteral("20000"),
                                         QStringLiteral("--series-tables"), QStringLiteral("300"),
                                         QStringLiteral("--rows-per-series"), QStringLiteral("200"),
                                         QStringLiteral("--pictures"), QStringLiteral("0"),
                                         QStringLiteral("--schemes"), QStringLiteral("0")};
    if (!BenchSupport::generateData(data, generatorArguments)) {
        err << "bench_copy: cannot generate the data with " << BenchSupport::demoDataTool() << "\n";
        return 1;
    }

    KDatabase master;
    if (!master.openMdbDatabase(QDir(data).filePath(QStringLiteral("product.mdb")), QString())) {
        err << "bench_copy: " << master.lastError() << "\n";
        return 1;
    }
    // Both sides work through this one list, so they copy the same tables in the same order.
    QStringList tables{QStringLiteral("__product_idx")};
    for (int series = 1; series <= 300; ++series)
        tables.append(QStringLiteral("series_%1").arg(series));

    // Two separate targets, so that each side starts from a file that does not exist yet.
    const QString oursPath = work.filePath(QStringLiteral("ours.db3"));
    const QString peerPath = work.filePath(QStringLiteral("peer.db3"));
    KResult copied;
    // Runs once, as a second run would find the tables already there. Opening the scheme and
    // destroying its object fall within the time, just as the shell's time includes its start and
    // exit.
    const double ours = BenchSupport::seconds([&] {
        KDatabase scheme;
        scheme.openSqliteDatabase(oursPath, QStringLiteral("ours"));
        for (const QString &table : tables) {
            // Only a failure is stored, so a later table that succeeds cannot hide it. The loop
            // goes on with the remaining tables, and the last failure is the one printed.
            if (const KResult once = KCopyDbHelper::copyTableContent(master, scheme, table, QStringList()); !once)
                copied = once;
        }
    });
    if (!copied) {
        err << "bench_copy: " << copied.message() << "\n";
        return 1;
    }
    // The script is built before commandSeconds is entered, so reading the column lists does not
    // count towards the peer's time.
    const double peer = BenchSupport::commandSeconds(QStringLiteral("sqlite3"), {peerPath}, peerScript(master, tables));
    // Passes up to three times the shell's time: with a peer of 0.5 s, ours may take 1.5 s.
    BenchSupport::report(QStringLiteral("copy_20000_rows_and_300_tables"), ours, peer, 3.0);
    return 0;
}
