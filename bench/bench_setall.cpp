// "Set all row: not sales" on a 50,000-row product table shown through a
// QSqlTableModel, recorded in the scheme's edit history as the tool records
// it, against the sqlite3 shell running one UPDATE of the same column on a
// copy of the same file; and, apart, the backup of the scheme
// that the dialog takes first, against `cp` of the same file. The same
// set-all on 500,000 rows shows how its cost grows.
#include "BenchProducts.h"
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

// Best of kRepeats turns of set-all on the file, marking alternately not for
// sale and for sale, and of the shell's UPDATE doing the same on peerFile
// (when given), taken in turn so that other load slows both alike.
struct SetAllTimes {
    double ours = -1;
    double peer = -1;
    QString error;
};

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
            times.ours = BenchSupport::bestOf(times.ours, BenchSupport::seconds([&] {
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
                times.peer = BenchSupport::bestOf(times.peer, BenchSupport::commandSeconds(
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
    if (!BenchProducts::writeTable(ourFile, kTable, kRows) || !QFile::copy(ourFile, peerFile) || !BenchProducts::writeTable(largeFile, kTable, kRows * kGrowth)) {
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
        oursBackup = BenchSupport::bestOf(oursBackup, BenchSupport::seconds([&] {
            taken = backups.take(QStringLiteral("ours.db3"), "set-all");
        }));
        if (!taken) {
            err << "bench_setall: " << taken.message() << "\n";
            return 1;
        }
        QFile::remove(copied);
        peerBackup = BenchSupport::bestOf(peerBackup, BenchSupport::commandSeconds(QStringLiteral("cp"), {ourFile, copied}));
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
