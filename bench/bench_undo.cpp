// Undo of "Set all row: not sales" on a 50,000-row product table, recorded in
// the scheme's edit history, against the sqlite3 shell running one UPDATE of
// the same column on a copy of the same file. The undo checks every row and
// sets it back in one transaction; redo runs between the turns, untimed.
#include "BenchProducts.h"
#include "BenchSupport.h"
#include "KEditHistory.h"
#include "KRowOperations.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

constexpr int kRows = 50000;
constexpr int kNotForSaleColumn = 4;
constexpr int kRepeats = 5;
const QString kTable = QStringLiteral("__product_idx");

int markedRows(const QSqlDatabase &db)
{
    QSqlQuery count(db);
    count.exec(QStringLiteral("select count(*) from [%1] where [is_not_for_sale] = 1").arg(kTable));
    return count.next() ? count.value(0).toInt() : -1;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString ourFile = work.filePath(QStringLiteral("ours.db3"));
    const QString peerFile = work.filePath(QStringLiteral("peer.db3"));
    if (!BenchProducts::writeTable(ourFile, kTable, kRows) || !QFile::copy(ourFile, peerFile)) {
        err << "bench_undo: cannot write the scheme in " << work.path() << "\n";
        return 1;
    }

    double ours = -1;
    double peer = -1;
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scheme"));
        db.setDatabaseName(ourFile);
        db.open();
        KEditHistory history;
        KResult done = history.open(db, work.filePath(QStringLiteral("backups/ours/edit-history.sqlite")));
        if (done)
            done = history.prepare();
        {
            // Shown as the table browser shows it.
            QSqlTableModel model(nullptr, db);
            model.setTable(kTable);
            model.select();
            model.setEditStrategy(QSqlTableModel::OnFieldChange);
            if (done)
                done = KRowOperations::setColumnOfAllRows(&model, kNotForSaleColumn, true,
                                                          [](qint64, qint64) { return true; }, &history,
                                                          QStringLiteral("set-all"));
        }
        if (done && markedRows(db) != kRows)
            error = QStringLiteral("set-all marked %1 of %2 rows").arg(markedRows(db)).arg(kRows);
        // The undo and the shell's UPDATE take turns, so that other load slows both alike.
        for (int run = 0; run < kRepeats && done && error.isEmpty(); ++run) {
            const KEditHistory::Step step = history.undoable();
            ours = BenchSupport::bestOf(ours, BenchSupport::seconds([&] { done = history.undo(step); }));
            if (done && markedRows(db) != 0)
                error = QStringLiteral("undo left %1 rows marked").arg(markedRows(db));
            if (done && error.isEmpty())
                done = history.redo(history.redoable());
            // Every turn of the peer changes every row, as the undo does: SQLite
            // writes no page for a row set to the value it holds, so a first
            // turn writing the fixture's 0 again would time nothing.
            peer = BenchSupport::bestOf(peer, BenchSupport::commandSeconds(
                                    QStringLiteral("sqlite3"),
                                    {peerFile, QStringLiteral("update [%1] set [is_not_for_sale] = %2;")
                                                   .arg(kTable)
                                                   .arg((run + 1) % 2)}));
        }
        if (!done)
            error = done.message();
        history.close();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scheme"));
    if (!error.isEmpty()) {
        err << "bench_undo: " << error << "\n";
        return 1;
    }
    BenchSupport::report(QStringLiteral("undo_setall_50000_rows"), ours, peer, 2.0);
    return 0;
}
