/*
 * Picks the actions that a table's configuration allows, works out the key for a new row and
 * writes one value into a column of many rows. That write first collects the ids of the rows, then
 * updates them one by one in a transaction, and selects the model again only after the commit. Its
 * failures and a cancel leave through fail(), which stores the reason if the caller wants it and
 * returns false.
 */
#include "KRowOperations.h"

#include "KDatabase.h"

#include <QAction>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QVector>

namespace KRowOperations {

namespace {

// SQLite's name for a row's own id that no column of the table hides.
QString rowIdName(const QSqlRecord &columns)
{
    // A column of the same name takes precedence over SQLite's own id. A table with a column
    // "RowID" therefore gives "_rowid_", and only when all three names are taken is the result
    // empty, which the caller refuses.
    for (const QString &name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        bool hidden = false;
        for (int i = 0; i < columns.count() && !hidden; ++i)
            hidden = columns.fieldName(i).compare(name, Qt::CaseInsensitive) == 0;
        if (!hidden)
            return name;
    }
    return QString();
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

}

bool isFlagSet(const QJsonObject &tableConfig, const QString &key)
{
    const QJsonValue value = tableConfig.value(key);
    return value.isBool() && value.toBool();
}

QList<QAction *> actionsAllowedBy(const QList<QAction *> &actions, const QJsonObject &tableConfig)
{
    QList<QAction *> allowed;
    for (QAction *action : actions) {
        const QString flag = action->data().toString();
        if (flag.isEmpty() || isFlagSet(tableConfig, flag))
            allowed.append(action);
    }
    return allowed;
}

int nextRowKey(const QAbstractItemModel &model)
{
    const int rows = model.rowCount();
    // The -1 of an empty model becomes key 0 below; a last key of 7 gives 8.
    const int lastKey = rows > 0 ? model.index(rows - 1, 0).data(Qt::DisplayRole).toInt() : -1;
    return lastKey + 1;
}

bool setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value, const Progress &progress,
                        QString *error)
{
    const QString tableName = model->tableName();
    const QSqlRecord columns = model->record();
    if (column < 0 || column >= columns.count())
        return fail(error, QObject::tr("The table %1 has no column %2.").arg(tableName).arg(column + 1));
    const QString rowId = rowIdName(columns);
    if (rowId.isEmpty())
        return fail(error, QObject::tr("The rows of the table %1 cannot be told apart.").arg(tableName));

    QSqlDatabase db = model->database();
    const QString table = KDatabase::quoteIdentifier(tableName);
    // The same rows as the model's own select: this table under the model's filter.
    QString selectRows = QStringLiteral("select %1 from %2").arg(rowId, table);
    if (!model->filter().isEmpty())
        selectRows += QStringLiteral(" where ") + model->filter();
    // The ids are collected before anything is written, because the new value can change which
    // rows pass the filter, as when state is set to 1 under the filter "state = 0".
    QVector<qint64> rowIds;
    {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        if (!rows.exec(selectRows))
            return fail(error, rows.lastError().text());
        while (rows.next())
            rowIds.append(rows.value(0).toLongLong());
    }

    if (!db.transaction())
        return fail(error, db.lastError().text());
    QString reason;
    {
        QSqlQuery update(db);
        if (!update.prepare(QStringLiteral("update %1 set %2 = ? where %3 = ?")
                                .arg(table, KDatabase::quoteIdentifier(columns.fieldName(column)), rowId))) {
            reason = update.lastError().text();
        }
        const qint64 total = rowIds.size();
        // A reason left by prepare skips the loop, and one left by an update ends it; both lead to
        // the rollback below.
        for (qint64 done = 0; reason.isEmpty() && done < total; ++done) {
            update.bindValue(0, value);
            update.bindValue(1, rowIds.at(done));
            if (!update.exec()) {
                reason = update.lastError().text();
            } else if (progress && !progress(done + 1, total)) {
                // Progress is asked after the last row too, so even then a cancel undoes all the
                // updates.
                db.rollback();
                return fail(error, QString());
            }
        }
    }
    if (reason.isEmpty() && !db.commit())
        reason = db.lastError().text();
    if (!reason.isEmpty()) {
        // A failed commit can leave the transaction open, so it is rolled back like a failed
        // update.
        db.rollback();
        return fail(error, reason);
    }
    // The updates went past the model, which would otherwise go on showing the old values.
    model->select();
    return true;
}

}
