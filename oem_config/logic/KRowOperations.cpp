/*
 * Adds, deletes, edits, counts and finds rows of SQLite tables, for callers that hold a connection
 * or a table model. The functions that write begin a transaction, read what identifies the rows,
 * write, and commit last; calls to the optional history fall between begin and commit, and an
 * early return skips the commit. Rows are identified by the rowid or by the columns that
 * KDatabase::rowIdentity gives. Failures come back as a KResult with a reason, while the two find
 * functions return -1.
 */
#include "KRowOperations.h"

#include "KDatabase.h"
#include "KEditHistory.h"
#include "KWriteTransaction.h"

#include <QElapsedTimer>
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
    // A column called RowId hides that name in any case, so _rowid_ is tried next. If all three
    // are taken the result is empty, and deleteRow then refuses to work.
    for (const QString &name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        bool hidden = false;
        for (int i = 0; i < columns.count() && !hidden; ++i)
            hidden = columns.fieldName(i).compare(name, Qt::CaseInsensitive) == 0;
        if (!hidden)
            return name;
    }
    return QString();
}

KResult fail(const QString &reason)
{
    return KResult::failure(reason);
}

}

// The cast makes keys stored as text compare as numbers: 9 and 10 give 11, where text order would
// put 9 last. An empty table yields one row holding NULL, so numbering starts at 0. Gaps are not
// filled. The call reserves nothing by itself, so the insert must follow in the same transaction,
// as in addRow.
KResult nextRowKey(const QSqlDatabase &db, const QString &table, const QString &keyColumn, qint64 *key)
{
    QSqlQuery largest(db);
    if (!largest.exec(QStringLiteral("select max(cast(%1 as integer)) from %2")
                          .arg(KDatabase::quoteIdentifier(keyColumn), KDatabase::quoteIdentifier(table)))
        || !largest.next())
        return fail(largest.lastError().text());
    *key = largest.isNull(0) ? 0 : largest.value(0).toLongLong() + 1;
    return KResult::success();
}

KResult addRow(const QSqlDatabase &db, const QString &table, const QString &keyColumn, qint64 *key,
               KEditHistory *history)
{
    // The key read and the row written in one transaction: no other writer
    // can take the key in between.
    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun)
        return fail(begun.reason);
    const KResult numbered = nextRowKey(db, table, keyColumn, key);
    if (!numbered)
        return numbered;
    QSqlQuery insert(db);
    // Only the key is given; the other columns take their defaults, so the insert fails if one
    // demands a value and has no default.
    insert.prepare(QStringLiteral("insert into %1 (%2) values (?)")
                       .arg(KDatabase::quoteIdentifier(table), KDatabase::quoteIdentifier(keyColumn)));
    insert.addBindValue(*key);
    if (!insert.exec())
        return fail(insert.lastError().text());
    // For SQLite this is the new row's rowid, which need not equal the value in the key column.
    const QVariant rowId = insert.lastInsertId();
    insert.finish();
    if (history) {
        QStringList identity;
        KDatabase::rowIdentity(db, table, identity);
        // The history gets the rowid if that alone identifies the table's rows, and otherwise the
        // key just written. Condition and value must follow the same test, or the value would be
        // compared with the wrong column.
        const bool byRowId = identity.size() == 1 && identity.first() == rowIdName(db.record(table)) && rowId.isValid();
        const KResult recorded = history->recordAddedRows(
            table, (byRowId ? identity.first() : KDatabase::quoteIdentifier(keyColumn)) + QStringLiteral(" = ?"),
            {byRowId ? rowId : QVariant(*key)}, QObject::tr("Add the row with the key %1 to %2").arg(*key).arg(table));
        if (!recorded)
            return recorded;
    }
    const KResult committed = transaction.commit();
    if (!committed)
        return fail(committed.reason);
    return KResult::success();
}

// Finds a row whose columns all equal the shown ones, then deletes it by its rowid. Where several
// rows are identical, limit 1 picks one and the others stay.
KResult deleteRow(const QSqlDatabase &db, const QString &table, const QSqlRecord &row, KEditHistory *history)
{
    const QString rowId = rowIdName(row);
    if (rowId.isEmpty())
        return fail(QObject::tr("The rows of the table %1 cannot be told apart.").arg(table));
    QStringList matches;
    // Unlike =, the operator "is" also matches NULL with NULL; with = a row holding a NULL would
    // never be found.
    for (int i = 0; i < row.count(); ++i)
        matches.append(KDatabase::quoteIdentifier(row.fieldName(i)) + QStringLiteral(" is ?"));
    const QString quoted = KDatabase::quoteIdentifier(table);
    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun)
        return fail(begun.reason);
    QSqlQuery found(db);
    found.prepare(QStringLiteral("select %2 from %1 where %3 limit 1")
                      .arg(quoted, rowId, matches.join(QStringLiteral(" and "))));
    for (int i = 0; i < row.count(); ++i)
        found.addBindValue(row.value(i));
    if (!found.exec())
        return fail(found.lastError().text());
    if (!found.next())
        return fail(QObject::tr("The row is no longer stored as shown."));
    const QVariant id = found.value(0);
    // Ends the read before the row it stands on is deleted.
    found.finish();
    if (history) {
        // Must come before the delete: the history gets a condition and the id, not the values, so
        // the row has to be there still.
        const KResult recorded =
            history->recordRemovedRows(table, rowId + QStringLiteral(" = ?"), {id},
                                       QObject::tr("Delete the row with the key %1 from %2").arg(row.value(0).toString(), table));
        if (!recorded)
            return recorded;
    }
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("delete from %1 where %2 = ?").arg(quoted, rowId));
    remove.addBindValue(id);
    if (!remove.exec())
        return fail(remove.lastError().text());
    // A trigger can make the delete skip the row without an error, so the count is checked before
    // the commit.
    if (remove.numRowsAffected() != 1)
        return fail(QObject::tr("The row is no longer stored as shown."));
    remove.finish();
    const KResult committed = transaction.commit();
    if (!committed)
        return fail(committed.reason);
    return KResult::success();
}

// match holds the values that find the row, values the new ones, of which only fields marked as
// generated are written. The update itself goes by the identity of the row found, so a twin with
// the same values stays untouched.
KResult updateRow(const QSqlDatabase &db, const QString &table, const QSqlRecord &match, const QSqlRecord &values,
                  KEditHistory *history)
{
    QStringList columns;
    QStringList assignments;
    QVariantList newValues;
    for (int i = 0; i < values.count(); ++i) {
        if (!values.isGenerated(i))
            continue;
        columns.append(values.fieldName(i));
        assignments.append(KDatabase::quoteIdentifier(values.fieldName(i)) + QStringLiteral(" = ?"));
        newValues.append(values.value(i));
    }
    // Nothing to write counts as success, before a transaction or a history entry is begun.
    if (columns.isEmpty())
        return KResult::success();
    QStringList identity;
    const KResult identified = KDatabase::rowIdentity(db, table, identity);
    if (!identified)
        return fail(identified.reason);
    const QString quoted = KDatabase::quoteIdentifier(table);
    // Serves two ends: an empty record shows that the table does not exist, and the first column
    // supplies the row's name for the history label.
    const QSqlRecord fields = db.record(table);
    if (fields.isEmpty())
        return fail(QObject::tr("The table %1 is not in the scheme.").arg(table));
    QStringList matches;
    for (int i = 0; i < match.count(); ++i)
        matches.append(KDatabase::quoteIdentifier(match.fieldName(i)) + QStringLiteral(" is ?"));
    // An empty match would leave the where clause below without a condition.
    if (matches.isEmpty())
        return fail(QObject::tr("The row is no longer stored as shown."));

    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun)
        return fail(begun.reason);
    QSqlQuery found(db);
    // For the identity columns a and b the select gives a, b and the table's first column: values
    // 0 and 1 become the key, and value 2, at identity.size(), the row's name.
    found.prepare(QStringLiteral("select %1, %2 from %3 where %4 limit 1")
                      .arg(identity.join(QLatin1Char(',')), KDatabase::quoteIdentifier(fields.fieldName(0)), quoted,
                           matches.join(QStringLiteral(" and "))));
    for (int i = 0; i < match.count(); ++i)
        found.addBindValue(match.value(i));
    if (!found.exec())
        return fail(found.lastError().text());
    if (!found.next())
        return fail(QObject::tr("The row is no longer stored as shown."));
    QVariantList key;
    QStringList keyConditions;
    for (int i = 0; i < identity.size(); ++i) {
        key.append(found.value(i));
        keyConditions.append(identity.at(i) + QStringLiteral(" = ?"));
    }
    const QString rowName = found.value(identity.size()).toString();
    found.finish();
    const QString condition = keyConditions.join(QStringLiteral(" and "));

    KEditHistory::Change change;
    if (history) {
        // The change is opened before the update and closed by finishChange after it, so the order
        // of the three must stay.
        const KResult begunChange = history->beginChange(
            table, columns, condition, key,
            QObject::tr("Edit %1 of the row with the key %2 in %3").arg(columns.join(QStringLiteral(", ")), rowName, table),
            &change);
        if (!begunChange)
            return begunChange;
    }
    QSqlQuery update(db);
    update.prepare(QStringLiteral("update %1 set %2 where %3").arg(quoted, assignments.join(QStringLiteral(", ")), condition));
    // Values are bound in the order of the markers: first those of the set part, then the key of
    // the where part.
    for (const QVariant &value : qAsConst(newValues))
        update.addBindValue(value);
    for (const QVariant &value : qAsConst(key))
        update.addBindValue(value);
    if (!update.exec())
        return fail(update.lastError().text());
    if (update.numRowsAffected() != 1)
        return fail(QObject::tr("The row is no longer stored as shown."));
    update.finish();
    if (history) {
        const KResult finished = history->finishChange(change);
        if (!finished)
            return finished;
    }
    const KResult committed = transaction.commit();
    if (!committed)
        return fail(committed.reason);
    return KResult::success();
}

// Returns SQL text that countRows can take as its condition. The key 5% becomes the pattern 5\%
// and gives like '%5\%%' escape '\', which finds 5% anywhere in the field. An empty key gives
// '%%', which matches any value but NULL.
QString containsCondition(const QString &field, const QString &key)
{
    // like's own wildcards are escaped with a backslash, and the text's quotes doubled.
    QString pattern;
    for (const QChar c : key) {
        // The backslash needs escaping too, or one in the key would act on the character after it.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("%1 like '%%2%' escape '\\'").arg(KDatabase::quoteIdentifier(field), pattern);
}

QString rowsText(qint64 count)
{
    return count == 1 ? QObject::tr("1 row") : QObject::tr("%1 rows").arg(count);
}

// The model loads its rows in batches, so reaching the last loaded row asks for more before giving
// up. The first match wins, and rows fetched on the way stay loaded.
int findRow(QSqlTableModel *model, int column, qint64 key)
{
    for (int row = 0;; ++row) {
        if (row >= model->rowCount()) {
            if (!model->canFetchMore())
                return -1;
            model->fetchMore();
            // If the fetch brought no row, the search must end here, as the loop has no bound of
            // its own.
            if (row >= model->rowCount())
                return -1;
        }
        bool isNumber = false;
        const qint64 value = model->index(row, column).data(Qt::EditRole).toLongLong(&isNumber);
        // Text that is no number converts to 0; isNumber keeps it from matching the key 0.
        if (isNumber && value == key)
            return row;
    }
}

// Searches in batches like findRow, but compares whole records, column by column in their order.
// Of identical rows the first is returned.
int findRecord(QSqlTableModel *model, const QSqlRecord &row)
{
    for (int candidate = 0;; ++candidate) {
        if (candidate >= model->rowCount()) {
            if (!model->canFetchMore())
                return -1;
            model->fetchMore();
            if (candidate >= model->rowCount())
                return -1;
        }
        const QSqlRecord values = model->record(candidate);
        bool same = values.count() == row.count();
        // NULL is compared separately, since a null text and an empty one can be equal as QVariant
        // values.
        for (int i = 0; same && i < row.count(); ++i)
            same = values.value(i) == row.value(i) && values.isNull(i) == row.isNull(i);
        if (same)
            return candidate;
    }
}

// condition is SQL text without the word where; an empty one counts the whole table. *count is
// written only on success.
KResult countRows(const QSqlDatabase &db, const QString &table, const QString &condition, qint64 *count)
{
    QString sql = QStringLiteral("select count(*) from %1").arg(KDatabase::quoteIdentifier(table));
    if (!condition.isEmpty())
        sql += QStringLiteral(" where ") + condition;
    QSqlQuery counted(db);
    counted.setForwardOnly(true);
    if (!counted.exec(sql) || !counted.next())
        return fail(counted.lastError().text());
    *count = counted.value(0).toLongLong();
    return KResult::success();
}

// Writes one value into a column of every row under the model's filter, straight to the database
// and in runs, so that progress can report and cancel. All runs share one transaction, so a cancel
// or failure never commits part of them.
KResult setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value, const KProgressCallback &progress,
                           KEditHistory *history, const QString &label)
{
    const QString tableName = model->tableName();
    const QSqlRecord columns = model->record();
    if (column < 0 || column >= columns.count())
        return fail(QObject::tr("The table %1 has no column %2.").arg(tableName).arg(column + 1));
    QSqlDatabase db = model->database();
    QStringList identity;
    const KResult identified = KDatabase::rowIdentity(db, tableName, identity);
    if (!identified)
        return fail(identified.reason);
    // Stays empty while all goes well. The first failure fills it, and the later steps, down to
    // the commit, run only while it is empty.
    QString reason;

    const QString table = KDatabase::quoteIdentifier(tableName);
    const QString filter = model->filter();
    // Must be at least 1, as the number of rows is found below by dividing by it.
    const int keyCount = identity.size();
    const QString keyList = identity.join(QLatin1Char(','));
    // The key columns a and b give (a,b) with the markers (?,?), a row value that SQLite compares
    // from left to right.
    const QString key = keyCount == 1 ? keyList : QStringLiteral("(%1)").arg(keyList);
    const QString placeholders = keyCount == 1 ? QStringLiteral("?")
                                               : QStringLiteral("(?%1)").arg(QStringLiteral(",?").repeated(keyCount - 1));

    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun)
        return fail(begun.reason);
    KEditHistory::Change change;
    if (history) {
        const KResult recording =
            history->beginSetColumn(tableName, columns.fieldName(column), value, filter, {}, label, &change);
        if (!recording)
            return recording;
    }
    // The keys of the model's rows (this table under the model's filter) in
    // key order, read inside the transaction so that they stay what they are.
    QVector<QVariant> keys;
    {
        QSqlQuery rows(db);
        rows.setForwardOnly(true);
        QString selectRows = QStringLiteral("select %1 from %2").arg(keyList, table);
        if (!filter.isEmpty())
            selectRows += QStringLiteral(" where ") + filter;
        // Must be the order that between uses below, so that a stretch of this list is the same as
        // a range of keys.
        selectRows += QStringLiteral(" order by ") + keyList;
        if (rows.exec(selectRows)) {
            while (rows.next()) {
                // Keys lie flat: with 2 key columns, 3 rows give 6 values, and the row with index
                // 2 starts at 4.
                for (int i = 0; i < keyCount; ++i)
                    keys.append(rows.value(i));
            }
        } else {
            reason = rows.lastError().text();
        }
    }
    {
        // Rows go in runs of consecutive keys, one update each: a run between
        // its first and last key under the filter is exactly those rows. Runs
        // grow while they take little time, so progress still comes often.
        QSqlQuery update(db);
        QString sql = QStringLiteral("update %1 set %2 = ? where %3 between %4 and %4")
                          .arg(table, KDatabase::quoteIdentifier(columns.fieldName(column)), key, placeholders);
        // Without the brackets an "or" in the filter would reach past the key range. A filter on
        // the changed column still works, as the rows of later runs are not changed yet.
        if (!filter.isEmpty())
            sql += QStringLiteral(" and (%1)").arg(filter);
        if (reason.isEmpty() && !update.prepare(sql))
            reason = update.lastError().text();
        const qint64 total = keys.size() / keyCount;
        qint64 run = 64;
        QElapsedTimer timer;
        for (qint64 done = 0; reason.isEmpty() && done < total;) {
            // With 100 rows the first run goes from 0 to 63 and must change 64 rows; the next ends
            // at 99 at the latest, where 36 are left.
            const qint64 last = qMin(total, done + run) - 1;
            // With 2 key columns, marker 0 is the new value, 1 and 2 the run's first key, 3 and 4
            // its last.
            update.bindValue(0, value);
            for (int i = 0; i < keyCount; ++i) {
                update.bindValue(1 + i, keys.at(done * keyCount + i));
                update.bindValue(1 + keyCount + i, keys.at(last * keyCount + i));
            }
            timer.start();
            if (!update.exec()) {
                reason = update.lastError().text();
            } else if (update.numRowsAffected() != last + 1 - done) {
                // A key that equals nothing (NULL), or a trigger that skipped a row.
                reason = QObject::tr("Not every row of the table %1 could be changed.").arg(tableName);
            } else {
                done = last + 1;
                // done already includes this run. A cancel returns before the commit, with an
                // empty reason and the kind Cancelled to tell it from a failure.
                if (progress && !progress(done, total))
                    return KResult::failure(QString(), KResult::Kind::Cancelled);
                const qint64 elapsed = timer.elapsed();
                // Under 10 ms the next run doubles, up to 65536 rows; over 50 ms it halves, but
                // not below 1, as a run of no rows would never move on.
                if (elapsed < 10)
                    run = qMin<qint64>(run * 2, 65536);
                else if (elapsed > 50)
                    run = qMax<qint64>(run / 2, 1);
            }
        }
    }
    if (reason.isEmpty() && history)
        reason = history->finishChange(change).reason;
    if (reason.isEmpty())
        reason = transaction.commit().reason;
    if (!reason.isEmpty())
        return fail(reason);
    // The updates bypassed the model, so it has to read its rows again to show the new value.
    model->select();
    return KResult::success();
}

}
