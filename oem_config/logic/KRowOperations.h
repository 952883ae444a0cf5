#pragma once

#include "KProgressCallback.h"
#include "KResult.h"

#include <QString>
#include <QVariant>

#include <functional>

class KEditHistory;
class QSqlDatabase;
class QSqlRecord;
class QSqlTableModel;

// Work on the rows of the shown table that needs no widget.
namespace KRowOperations {

// The key of a new row of table: the largest value of keyColumn in the whole
// table, as an integer (a text that is no number counts as 0), plus one; 0
// when the table has no row. A failure with the database's reason when it cannot be read.
KResult nextRowKey(const QSqlDatabase &db, const QString &table, const QString &keyColumn, qint64 *key);

// Stores a new row of table with the next key in keyColumn and nothing else;
// key is set to that key also when the row is refused. With a history the
// row is recorded as added in the same transaction (also below).
KResult addRow(const QSqlDatabase &db, const QString &table, const QString &keyColumn, qint64 *key,
               KEditHistory *history = nullptr);

// Deletes one row of table whose columns hold exactly the values of row
// (NULL matching NULL), also when other rows hold the same values.
KResult deleteRow(const QSqlDatabase &db, const QString &table, const QSqlRecord &row,
                  KEditHistory *history = nullptr);

// Writes the generated fields of values into one row of table whose fields
// of match hold exactly match's values (NULL matching NULL), also when other
// rows hold the same values; a failure when no row does any more.
KResult updateRow(const QSqlDatabase &db, const QString &table, const QSqlRecord &match, const QSqlRecord &values,
                  KEditHistory *history = nullptr);

// A condition that holds where field contains key, every character of key
// matching itself (also %, _, backslash and ').
QString containsCondition(const QString &field, const QString &key);

// "1 row", "2 rows".
QString rowsText(qint64 count);

// The first row of model whose column holds key, fetching rows as needed; -1 when none does.
int findRow(QSqlTableModel *model, int column, qint64 key);

// The first row of model that holds exactly the values of row, fetching rows as needed; -1 when none does.
int findRecord(QSqlTableModel *model, const QSqlRecord &row);

// The number of rows of table that pass condition (every row when it is
// empty), counted by the database.
KResult countRows(const QSqlDatabase &db, const QString &table, const QString &condition, qint64 *count);

// Writes value into column of every row of the model's table that passes the
// model's filter, fetched or not, all rows in one transaction; rows are told
// apart by KDatabase::rowIdentity. Then selects the model again. On failure or cancel the
// transaction is rolled back, nothing changes, and the failure gives the
// reason (of the kind Cancelled, with no reason, when progress cancelled).
// With a history the change is recorded under label in the same transaction.
KResult setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value, const KProgressCallback &progress,
                           KEditHistory *history = nullptr, const QString &label = QString());
}
