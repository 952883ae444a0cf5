// "Set all row: not sales" on a 50,000-row product table shown through a
// QSqlTableModel, recorded in the scheme's edit history as the tool records
// it, against the sqlite3 shell running one UPDATE of the same column on a
// copy of the same file; and, apart, the backup of the scheme
// that the dialog takes first, against `cp` of the same file. The same
// set-all on 500,000 rows shows how its cost grows.
#include "BenchSupport.h"
#include "KEditHistory.h"
#include "KRowOperations.h"
#include "KSchemeBackup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRows = 50000;
constexpr int kGrowth = 10;
constexpr int kNotForSaleColumn = 4;
constexpr int kRepeats = 5;
const QString kTable = QStringLiteral("__product_idx");

// A scheme table as a copy from the master leaves it: declared types, no key.
bool writeScheme(const QString &path, int rowCount)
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
             && query.prepare(QStringLiteral("insert into [%1] values (?, ?, ?, ?, 0, ?, ?)").arg(kTable));
        for (int row = 0; ok && row < rowCount; ++row) {
            query.bindValue(0, QStringLiteral("P%1").arg(row, 6, 10, QLatin1Char('0')));
            query.bindValue(1, row / 40);
            query.bindValue(2, QStringLiteral("Product %1").arg(row));
            query.bindValue(3, 100.0 + row % 977);
            query.bindValue(4, row % 3 ? QStringLiteral("R7") : QStringLiteral("R9"));
            query.bindValue(5, QStringLiteral("p%1.bmp").arg(row));
            ok = query.exec();
        }
        query = QSqlQuery();
        ok = ok && db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}

// Best of kRepeats turns of set-all on the file, marking alternately not for
// sale and for sale, and of the shell's UPDATE doing the same on peerFile
// (when given), taken in turn so that other load slows both alike.
struct SetAllTimes {
    double ours = -1;
    double peer = -1;
    QString error;
};

double bestOf(double best, double seconds)
{
    return best < 0 || seconds < 0 ? qMax(best, seconds) : qMin(best, seconds);
}

SetAllTimes timeSetAll(const QString &file, const QString &peerFile, int rowCount)
{
    SetAllTimes times;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scheme"));
        db.setDatabaseName(file);
        db.open();
        KEditHistory history;
        KResult recording = history.open(db, file + QStringLiteral(".history"));
        if (recording)
            recording = history.prepare();
        if (!recording)
            times.error = recording.message();
        // Shown as the table browser shows it.
        QSqlTableModel model(nullptr, db);
        model.setTable(kTable);
        model.select();
        model.setEditStrategy(QSqlTableModel::OnFieldChange);
        for (int run = 0; run < kRepeats && times.error.isEmpty(); ++run) {
            const int mark = run % 2 ? 0 : 1;
            KResult written;
            times.ours = bestOf(times.ours, BenchSupport::seconds([&] {
                written = KRowOperations::setColumnOfAllRows(&model, kNotForSaleColumn, mark, [](qint64, qint64) { return true; },
                                                             &history, QStringLiteral("set-all"));
            }));
            if (!written)
                times.error = written.reason;
            QSqlQuery count(db);
            count.exec(QStringLiteral("select count(*) from [%1] where [is_not_for_sale] = %2").arg(kTable).arg(mark));
            const int marked = count.next() ? count.value(0).toInt() : 0;
            if (written && marked != rowCount)
                times.error = QStringLiteral("%1 of %2 rows marked").arg(marked).arg(rowCount);
            if (!peerFile.isEmpty())
                times.peer = bestOf(times.peer, BenchSupport::commandSeconds(
                                                    QStringLiteral("sqlite3"),
                                                    {peerFile, QStringLiteral("update [%1] set [is_not_for_sale] = %2;")
                                                                   .arg(kTable)
                                                                   .arg(mark)}));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scheme"));
    return times;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString ourFile = work.filePath(QStringLiteral("ours.db3"));
    const QString peerFile = work.filePath(QStringLiteral("peer.db3"));
    const QString largeFile = work.filePath(QStringLiteral("large.db3"));
    if (!writeScheme(ourFile, kRows) || !QFile::copy(ourFile, peerFile) || !writeScheme(largeFile, kRows * kGrowth)) {
        err << "bench_setall: cannot write the scheme in " << work.path() << "\n";
        return 1;
    }

    // The backup and cp take turns, so that other load slows both alike.
    KSchemeBackup backups(work.path());
    KResult taken;
    const QString copied = work.filePath(QStringLiteral("copied.db3"));
    double oursBackup = -1;
    double peerBackup = -1;
    for (int run = 0; run < kRepeats; ++run) {
        oursBackup = bestOf(oursBackup, BenchSupport::seconds([&] {
            taken = backups.take(QStringLiteral("ours.db3"), "set-all");
        }));
        if (!taken) {
            err << "bench_setall: " << taken.message() << "\n";
            return 1;
        }
        QFile::remove(copied);
        peerBackup = bestOf(peerBackup, BenchSupport::commandSeconds(QStringLiteral("cp"), {ourFile, copied}));
    }
    BenchSupport::report(QStringLiteral("setall_backup_50000_rows"), oursBackup, peerBackup, 2.0);

    const SetAllTimes small = timeSetAll(ourFile, peerFile, kRows);
    if (!small.error.isEmpty()) {
        err << "bench_setall: " << small.error << "\n";
        return 1;
    }
    BenchSupport::report(QStringLiteral("setall_not_sales_50000_rows"), small.ours, small.peer, 2.0);

    const SetAllTimes large = timeSetAll(largeFile, QString(), kRows * kGrowth);
    if (!large.error.isEmpty()) {
        err << "bench_setall: " << large.error << "\n";
        return 1;
    }
    BenchSupport::reportGrowth(QStringLiteral("setall_not_sales_50000_to_500000_rows"), small.ours, large.ours,
                               kGrowth, 12.0);
    return 0;
}
