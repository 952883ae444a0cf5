#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractItemModel;
class QAction;
class QJsonObject;
class QSqlTableModel;

// Work on the rows of the shown table that needs no widget.
namespace KRowOperations {

// True only when key holds the JSON literal true; 1, "true" or a missing key do not count.
bool isFlagSet(const QJsonObject &tableConfig, const QString &key);

// The actions whose flag key (kept in QAction::data()) is set in tableConfig, in
// their order; an action without a flag key is always allowed.
QList<QAction *> actionsAllowedBy(const QList<QAction *> &actions, const QJsonObject &tableConfig);

// The key of a new row: the first column of the last row that the model holds,
// as an integer (a text that is no number counts as 0), plus one; 0 when the
// model holds no row. Rows the model has not fetched yet are not looked at.
int nextRowKey(const QAbstractItemModel &model);

// Told the rows written so far and their total; returns false to cancel.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// Writes value into column of every row of the model's table that passes the
// model's filter, fetched or not, each row by its own update and all rows in
// one transaction; then selects the model again. On failure or cancel the
// transaction is rolled back, nothing changes, and false is returned with
// error set to the reason (empty when cancelled).
bool setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value, const Progress &progress,
                        QString *error);
}
