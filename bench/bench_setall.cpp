// "Set all row: not sales" on a 50,000-row product table shown through a
// QSqlTableModel, against the sqlite3 shell running one UPDATE of the same
// column on a copy of the same file; and, apart, the backup of the scheme
// that the dialog takes first, against `cp` of the same file.
#include "BenchSupport.h"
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
constexpr int kNotForSaleColumn = 4;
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
             && query.prepare(QStringLiteral("insert into [%1] values (?, ?, ?, ?, 0, ?, ?)").arg(kTable));
        for (int row = 0; ok && row < kRows; ++row) {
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

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QTemporaryDir work;
    const QString ourFile = work.filePath(QStringLiteral("ours.db3"));
    const QString peerFile = work.filePath(QStringLiteral("peer.db3"));
    if (!writeScheme(ourFile) || !QFile::copy(ourFile, peerFile)) {
        err << "bench_setall: cannot write the scheme in " << work.path() << "\n";
        return 1;
    }

    KSchemeBackup backups(work.path());
    KResult taken;
    const double oursBackup = BenchSupport::seconds([&] { taken = backups.take(QStringLiteral("ours.db3"), "set-all"); },
                                                    kRepeats);
    if (!taken) {
        err << "bench_setall: " << taken.message() << "\n";
        return 1;
    }
    const QString copied = work.filePath(QStringLiteral("copied.db3"));
    double peerBackup = -1;
    for (int run = 0; run < kRepeats; ++run) {
        QFile::remove(copied);
        const double seconds = BenchSupport::commandSeconds(QStringLiteral("cp"), {ourFile, copied});
        peerBackup = peerBackup < 0 ? seconds : qMin(peerBackup, seconds);
    }
    BenchSupport::report(QStringLiteral("setall_backup_50000_rows"), oursBackup, peerBackup, 2.0);

    double ours = -1;
    int marked = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("scheme"));
        db.setDatabaseName(ourFile);
        db.open();
        // Shown as the table browser shows it.
        QSqlTableModel model(nullptr, db);
        model.setTable(kTable);
        model.select();
        model.setEditStrategy(QSqlTableModel::OnFieldChange);
        QString error;
        bool written = false;
        ours = BenchSupport::seconds([&] {
            written = KRowOperations::setColumnOfAllRows(
                &model, kNotForSaleColumn, true, [](qint64, qint64) { return true; }, &error);
        });
        if (!written) {
            err << "bench_setall: " << error << "\n";
            return 1;
        }
        QSqlQuery count(db);
        count.exec(QStringLiteral("select count(*) from [%1] where [is_not_for_sale] = 1").arg(kTable));
        marked = count.next() ? count.value(0).toInt() : 0;
    }
    QSqlDatabase::removeDatabase(QStringLiteral("scheme"));
    if (marked != kRows) {
        err << "bench_setall: " << marked << " of " << kRows << " rows marked\n";
        return 1;
    }

    const double peer = BenchSupport::commandSeconds(
        QStringLiteral("sqlite3"),
        {peerFile, QStringLiteral("update [%1] set [is_not_for_sale] = 1;").arg(kTable)});
    BenchSupport::report(QStringLiteral("setall_not_sales_50000_rows"), ours, peer, 3.0);
    return 0;
}
