/*
 * Builds an SQLite file with a single product table, filled in one transaction through one
 * prepared insert. The ok flag carries the outcome from step to step, so the first failure skips
 * the remaining rows and the commit, and the caller gets false.
 */
#include "BenchProducts.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace BenchProducts {

bool writeTable(const QString &path, const QString &table, int rowCount, Rows rows)
{
    const bool varied = rows == Rows::Varied;
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        ok = ok
             && query.exec(QStringLiteral("create table [%1] ([product_code] TEXT, [id_series] INTEGER, [name] TEXT, "
                                          "[price] DOUBLE, [is_not_for_sale] BIT, [category] TEXT, [bmp] TEXT)")
                               .arg(table))
             && query.prepare(QStringLiteral("insert into [%1] values (?, ?, ?, ?, ?, ?, ?)").arg(table));
        for (int row = 0; ok && row < rowCount; ++row) {
            // Zero padding keeps the codes at a fixed width: row 42 becomes "0000042" when varied
            // and "P000042" otherwise.
            query.bindValue(0, varied ? QStringLiteral("%1").arg(row, 7, 10, QLatin1Char('0'))
                                      : QStringLiteral("P%1").arg(row, 6, 10, QLatin1Char('0')));
            // Integer division puts 40 products in a series: rows 0 to 39 get 0, row 40 gets 1.
            query.bindValue(1, row / 40);
            query.bindValue(2, varied ? QStringLiteral("Product %1, size %2").arg(row).arg(row % 7)
                                      : QStringLiteral("Product %1").arg(row));
            query.bindValue(3, (varied ? 100.5 : 100.0) + row % 977);
            query.bindValue(4, varied ? row % 2 : 0);
            query.bindValue(5, row % 3 ? QStringLiteral("R7") : QStringLiteral("R9"));
            query.bindValue(6, QStringLiteral("p%1.bmp").arg(row));
            ok = query.exec();
        }
        // Drops the prepared statement before the commit and the close.
        query = QSqlQuery();
        ok = ok && db.commit();
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection alive when it is removed, hence the
    // inner block.
    QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
    return ok;
}
}
