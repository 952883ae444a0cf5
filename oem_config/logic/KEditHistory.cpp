/*
 * Records changes to the scheme's tables in a second SQLite database attached to the scheme's
 * connection, and plays them back for undo and redo. Each recording opens with startStep() and
 * closes with endStep(); between them the values go into edit_cell, or into edit_run for stretches
 * of rows given one value. Updates are recorded in two halves around the caller's write, which
 * finishChange() closes. replay() runs a step in a write transaction of its own and ends in a
 * conflict when the rows do not hold what the step left.
 */
#include "KEditHistory.h"

#include "KDatabase.h"
#include "KSchemeBackup.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVector>

namespace {

// The name the history is attached under; isOpen() recognises an attached history by it alone.
const QString kSchema = QStringLiteral("edit_history");
const QString kFileName = QStringLiteral("edit-history.sqlite");

// Doubling the single quotes makes any text a literal: O'Neil becomes 'O''Neil'. It lets a column
// name stand in a select as a constant without taking up a bound value.
QString sqlText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

// Without the prefix SQLite looks for the name in the temporary schema first, so a temporary table
// of the same name would be taken for the scheme's.
QString mainTable(const QString &table)
{
    return QStringLiteral("main.") + KDatabase::quoteIdentifier(table);
}

QString keyName(int i)
{
    return QStringLiteral("key%1").arg(i);
}

// The key columns of edit_cell for an identity of count parts, in the order of those parts: a
// count of 2 gives "key0,key1".
QString keyNames(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(keyName(i));
    return names.join(QLatin1Char(','));
}

// SQLite's own row id rather than primary key columns: it is no column, so a
// row put back names it apart.
bool isRowId(const QStringList &identity)
{
    // One part that does not start with a quote character is taken as the row id. Two or more
    // parts are key columns whatever they look like.
    return identity.size() == 1 && !identity.first().startsWith(QLatin1Char('['))
           && !identity.first().startsWith(QLatin1Char('"'));
}

// "target.rowid = h.key0 and ..."
QString keysMatch(const QStringList &identity, const QString &target, const QString &history)
{
    // The parts are compared with =, under which a null key part matches no row.
    QStringList parts;
    for (int i = 0; i < identity.size(); ++i)
        parts.append(QStringLiteral("%1.%2 = %3.%4").arg(target, identity.at(i), history, keyName(i)));
    return parts.join(QStringLiteral(" and "));
}

// SQLite's type affinity of a column declared as type, under a type name that has only it.
QString affinityOf(const QString &declared)
{
    // The order of the tests matters, because the first hit decides: a type that holds both INT
    // and TEXT is integer. VARCHAR(20) gives text, DECIMAL(10,2) falls through to numeric, and a
    // column declared without a type gives blob.
    const QString type = declared.toUpper();
    if (type.contains(QLatin1String("INT")))
        return QStringLiteral("integer");
    for (const char *text : {"CHAR", "CLOB", "TEXT"}) {
        if (type.contains(QLatin1String(text)))
            return QStringLiteral("text");
    }
    if (type.isEmpty() || type.contains(QLatin1String("BLOB")))
        return QStringLiteral("blob");
    for (const char *real : {"REAL", "FLOA", "DOUB"}) {
        if (type.contains(QLatin1String(real)))
            return QStringLiteral("real");
    }
    return QStringLiteral("numeric");
}

KResult failed(const QSqlQuery &query)
{
    return KResult::failure(query.lastError().text());
}

// Values fill the question marks from left to right, so callers keep the list in the order in
// which the marks stand in the SQL. The query is left on its result for the caller to step
// through.
KResult run(QSqlQuery &query, const QString &sql, const QVariantList &bound = QVariantList())
{
    if (!query.prepare(sql))
        return failed(query);
    for (const QVariant &value : bound)
        query.addBindValue(value);
    return query.exec() ? KResult::success() : failed(query);
}

}

// Each scheme has its own folder below the backups folder, so the histories of two schemes do not
// meet although the file name is fixed.
QString KEditHistory::pathFor(const QString &configFolder, const QString &schemeFileName)
{
    return QDir(configFolder).filePath(KvNames::backupsFolder() + QLatin1Char('/')
                                       + KSchemeBackup::schemeOf(schemeFileName) + QLatin1Char('/') + kFileName);
}

// The journal and log files go with the database, since SQLite would otherwise find leftovers of
// the old file beside a new one of the same name. Files that do not exist are passed over. The
// first one that cannot be removed ends the loop, and those before it are already gone.
KResult KEditHistory::discard(const QString &path)
{
    for (const QString &file : {path, path + QStringLiteral("-journal"), path + QStringLiteral("-wal"),
                                path + QStringLiteral("-shm")}) {
        QFile removed(file);
        if (removed.exists() && !removed.remove())
            return KResult::failure(tr("Removing the edit history"), file, removed.errorString());
    }
    return KResult::success();
}

// Opening a scheme does not create a history: without a file the call succeeds and isOpen() stays
// false. The file comes into being in prepare(), when a change is to be recorded.
KResult KEditHistory::open(const QSqlDatabase &scheme, const QString &path)
{
    close();
    if (!scheme.isOpen())
        return KResult::failure(tr("Opening the edit history"), path, tr("the scheme is not open"));
    // Both members have to be set before isOpen() is asked, because it looks the connection up by
    // name and answers false for an empty path. It then also finds a history that an earlier path
    // left attached.
    m_connection = scheme.connectionName();
    m_path = path;
    // A history attached before on the same connection is let go of first.
    if (isOpen()) {
        QSqlQuery detach(scheme);
        if (!detach.exec(QStringLiteral("detach database %1").arg(kSchema))) {
            close();
            return KResult::failure(tr("Opening the edit history"), path, detach.lastError().text());
        }
    }
    return QFileInfo(path).isFile() ? attach() : KResult::success();
}

// Attaches the history, and creates it if need be. Call it before the write transaction begins,
// since SQLite does not switch a database to the write-ahead log inside one.
KResult KEditHistory::prepare()
{
    if (m_path.isEmpty() || !db().isOpen())
        return KResult::failure(tr("Opening the edit history"), m_path, tr("the scheme is not open"));
    return isOpen() ? KResult::success() : attach();
}

// Makes an absent history and takes on an existing one by the same statements, as each create says
// "if not exists". After a failure the database is detached again, so that isOpen() does not
// report a history with only some of its tables.
KResult KEditHistory::attach()
{
    const QString step = tr("Opening the edit history");
    // SQLite creates a missing database file but not the folders above it.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return KResult::failure(step, QFileInfo(m_path).absolutePath(), tr("the folder cannot be made"));
    QSqlQuery query(db());
    // The path is bound as a value, so a quote in a folder name needs no escaping.
    KResult done = run(query, QStringLiteral("attach database ? as %1").arg(kSchema), {m_path});
    // The order counts: exclusive locking has to be in force before the log is first used, or the
    // shared-memory index is made after all. The key, name and value columns have no declared
    // type, so SQLite keeps each value as it was: the text "01" does not turn into the number 1.
    const QStringList statements{
        // The history sits in the config folder, which may be a network
        // share: SQLite's write-ahead log works there only without its
        // shared-memory index, that is with the file locked by this one
        // connection (the scheme's lock makes it the only writer anyway).
        QStringLiteral("pragma %1.locking_mode = exclusive"),
        QStringLiteral("pragma %1.journal_mode = wal"),
        QStringLiteral("create table if not exists %1.edit_step (id integer primary key autoincrement, "
                       "kind integer not null, table_name text not null, label text not null, "
                       "identity text not null, cells integer not null, done integer not null)"),
        QStringLiteral("create table if not exists %1.edit_cell (step_id integer not null, key0, row_name, "
                       "column_name text not null, old_value, new_value)"),
        QStringLiteral("create index if not exists %1.edit_cell_by_step on edit_cell (step_id, column_name, key0)"),
        // Rows next to each other in the table (by row id) that one value was
        // written into, from the same old value: one entry each run.
        QStringLiteral("create table if not exists %1.edit_run (step_id integer not null, column_name text not null, "
                       "first_key integer not null, last_key integer not null, row_count integer not null, "
                       "old_value, new_value)"),
        QStringLiteral("create index if not exists %1.edit_run_by_step on edit_run (step_id)"),
    };
    for (const QString &statement : statements) {
        // The first failure stays in done and the remaining statements are skipped, so the reason
        // reported is that of the statement that failed.
        if (done)
            done = run(query, statement.arg(kSchema));
    }
    // An existing file may already have been widened by ensureKeyColumns(), so the key columns are
    // counted from the table itself. A new file gives 1, for key0.
    int keys = 0;
    if (done && (done = run(query, QStringLiteral("pragma %1.table_info(edit_cell)").arg(kSchema)))) {
        while (query.next())
            keys += query.value(1).toString().startsWith(QStringLiteral("key")) ? 1 : 0;
    }
    // Lets go of the statement on the attached database; SQLite refuses to detach one that is
    // still being read.
    query = QSqlQuery();
    if (!done) {
        QSqlQuery detach(db());
        detach.exec(QStringLiteral("detach database %1").arg(kSchema));
        return KResult::failure(step, m_path, done.reason);
    }
    m_keyColumns = keys;
    return KResult::success();
}

// The connection is looked up by name on each call and not kept as a member, since a kept copy
// would hold it in use when it is to be removed. The false stops the lookup from opening a closed
// connection. An unknown name gives an invalid database whose isOpen() is false, so callers test
// only that.
QSqlDatabase KEditHistory::db() const
{
    return QSqlDatabase::contains(m_connection) ? QSqlDatabase::database(m_connection, false) : QSqlDatabase();
}

// Only forgets the connection and the path. The database stays attached until open() detaches it
// or the connection closes.
void KEditHistory::close()
{
    m_connection.clear();
    m_path.clear();
    m_keyColumns = 0;
}

// Asks SQLite for its attached databases and keeps no flag, because closing the connection drops
// them without telling this class. A query that fails counts as not open.
bool KEditHistory::isOpen() const
{
    if (m_path.isEmpty() || !db().isOpen())
        return false;
    QSqlQuery list(db());
    if (!list.exec(QStringLiteral("pragma database_list")))
        return false;
    while (list.next()) {
        if (list.value(1).toString() == kSchema)
            return true;
    }
    return false;
}

// The newest step that is done. The test on cells passes over a step still being recorded, which
// startStep() enters with -1. A failed query gives the same empty step as a history with nothing
// to undo.
KEditHistory::Step KEditHistory::undoable() const
{
    Step step;
    if (!isOpen())
        return step;
    QSqlQuery query(db());
    if (query.exec(QStringLiteral("select id, label, table_name from %1.edit_step where done = 1 and cells > 0 "
                                  "order by id desc limit 1")
                       .arg(kSchema))
        && query.next())
        step = {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()};
    return step;
}

// The oldest undone step, since undo works from the newest down and redo has to climb back the
// same way. With steps 1 to 3 of which 3 and then 2 were undone, undoable() gives 1 and this gives
// 2.
KEditHistory::Step KEditHistory::redoable() const
{
    Step step;
    if (!isOpen())
        return step;
    QSqlQuery query(db());
    if (query.exec(QStringLiteral("select id, label, table_name from %1.edit_step where done = 0 and cells > 0 "
                                  "order by id limit 1")
                       .arg(kSchema))
        && query.next())
        step = {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString()};
    return step;
}

KResult KEditHistory::undo(const Step &step)
{
    return replay(step, true);
}

KResult KEditHistory::redo(const Step &step)
{
    return replay(step, false);
}

// Widens edit_cell for tables with longer keys: with key0 present and a count of 3 it adds key1
// and key2. Steps of tables with shorter keys leave the further columns null.
KResult KEditHistory::ensureKeyColumns(int count)
{
    QSqlQuery query(db());
    for (; m_keyColumns < count; ++m_keyColumns) {
        const KResult added =
            run(query, QStringLiteral("alter table %1.edit_cell add column %2").arg(kSchema, keyName(m_keyColumns)));
        if (!added)
            return added;
    }
    return KResult::success();
}

// Opens a step inside the caller's transaction and hands back its id and the table's identity. The
// step is entered as done with a cell count of -1, which marks it as unfinished until endStep()
// puts the real count there.
KResult KEditHistory::startStep(Kind kind, const QString &table, const QString &label, QStringList *identity,
                                qint64 *id)
{
    if (!isOpen())
        return KResult::failure(tr("The edit history is not open."));
    const KResult identified = KDatabase::rowIdentity(db(), table, *identity);
    if (!identified)
        return identified;
    KResult done = ensureKeyColumns(identity->size());
    QSqlQuery query(db());
    // A new step ends what could be redone, and what a step cut short left.
    const QString gone = QStringLiteral("select id from %1.edit_step where done = 0 or cells < 0").arg(kSchema);
    // The cells and runs go before their steps, because the subquery finds them through edit_step.
    // Once the steps were deleted, nothing would lead to their entries.
    for (const QString &changes : {QStringLiteral("edit_cell"), QStringLiteral("edit_run")}) {
        if (done)
            done = run(query, QStringLiteral("delete from %1.%2 where step_id in (%3)").arg(kSchema, changes, gone));
    }
    if (done)
        done = run(query, QStringLiteral("delete from %1.edit_step where done = 0 or cells < 0").arg(kSchema));
    // The identity is kept with one part to a line and replay() splits it the same way, so a step
    // is played back with the parts it was recorded with.
    if (done)
        done = run(query,
                   QStringLiteral("insert into %1.edit_step (kind, table_name, label, identity, cells, done) "
                                  "values (?, ?, ?, ?, -1, 1)")
                       .arg(kSchema),
                   {static_cast<int>(kind), table, label, identity->join(QLatin1Char('\n'))});
    if (done)
        *id = query.lastInsertId().toLongLong();
    return done;
}

// Copies the present values into old_value or new_value, as valueColumn says, with one entry for
// each cell: three rows and two columns give six. Whether these are the values before or after a
// change depends only on when the caller runs it. The table's first column is kept as row_name,
// which the conflict messages use.
KResult KEditHistory::snapshot(qint64 id, const QString &table, const QStringList &identity,
                               const QStringList &columns, const QString &condition, const QVariantList &bound,
                               const QString &valueColumn)
{
    const QSqlRecord fields = db().record(table);
    if (fields.isEmpty())
        return KResult::failure(tr("The table %1 is not in the scheme.").arg(table));
    QSqlQuery query(db());
    for (const QString &column : columns) {
        if (!fields.contains(column))
            return KResult::failure(tr("The table %1 has no column %2.").arg(table, column));
        // The id and the column name stand in the SQL as literals, so the only question marks are
        // those of the caller's condition and bound fits without additions.
        QString sql = QStringLiteral("insert into %1.edit_cell (step_id, %2, row_name, column_name, %3) "
                                     "select %4, %5, %6, %7, %8 from %9")
                          .arg(kSchema, keyNames(identity.size()), valueColumn, QString::number(id),
                               identity.join(QLatin1Char(',')), KDatabase::quoteIdentifier(fields.fieldName(0)),
                               sqlText(column), KDatabase::quoteIdentifier(column), mainTable(table));
        // Added after arg() has run, so that a text such as %1 inside the condition is not
        // replaced.
        if (!condition.isEmpty())
            sql += QStringLiteral(" where (%1)").arg(condition);
        const KResult taken = run(query, sql, bound);
        if (!taken)
            return taken;
    }
    return KResult::success();
}

// Replaces the -1 of startStep() with the number of entries, from which moment undoable() can find
// the step. A run counts as one entry however many rows it spans.
KResult KEditHistory::endStep(qint64 id)
{
    QSqlQuery query(db());
    KResult done = run(query, QStringLiteral("select (select count(*) from %1.edit_cell where step_id = ?) + "
                                             "(select count(*) from %1.edit_run where step_id = ?)")
                                  .arg(kSchema),
                       {id, id});
    const qint64 cells = done && query.next() ? query.value(0).toLongLong() : 0;
    // Nothing differed, so the step is removed and undo does not offer a change without effect.
    if (done && cells == 0)
        return run(query, QStringLiteral("delete from %1.edit_step where id = ?").arg(kSchema), {id});
    if (done)
        done = run(query, QStringLiteral("update %1.edit_step set cells = ? where id = ?").arg(kSchema), {cells, id});
    // The oldest steps go once there are more than kept.
    const QString old = QStringLiteral("select id from %1.edit_step order by id desc limit -1 offset %2")
                            .arg(kSchema)
                            .arg(kKeptSteps);
    // The limit of -1 means no limit, and the offset skips the newest steps. If three were kept
    // out of the ids 1 to 5, then 5, 4 and 3 would be skipped and 2 and 1 deleted.
    for (const QString &changes : {QStringLiteral("edit_cell"), QStringLiteral("edit_run")}) {
        if (done)
            done = run(query, QStringLiteral("delete from %1.%2 where step_id in (%3)").arg(kSchema, changes, old));
    }
    if (done)
        done = run(query, QStringLiteral("delete from %1.edit_step where id in (%2)").arg(kSchema, old));
    return done;
}

// First half of recording an update whose new values are not known yet: it notes what the rows
// hold now. It has to run in the write transaction before the write, and finishChange() has to
// follow with the same change. The change is filled in only when both the step and the snapshot
// succeeded.
KResult KEditHistory::beginChange(const QString &table, const QStringList &columns, const QString &condition,
                                  const QVariantList &bound, const QString &label, Change *change)
{
    *change = Change();
    qint64 id = 0;
    QStringList identity;
    KResult done = startStep(Kind::Update, table, label, &identity, &id);
    if (done)
        done = snapshot(id, table, identity, columns, condition, bound, QStringLiteral("old_value"));
    if (done)
        *change = {id, table, identity, columns};
    return done;
}

// Lets SQLite itself convert the value, by writing it to a temporary column of the same affinity
// and reading it back. The text "12" meant for an integer column comes back as the number 12. The
// history needs this form, because replay compares it with the table's content, where 12 and "12"
// are different values.
KResult KEditHistory::storedForm(const QString &table, const QString &column, const QVariant &value, QVariant *stored)
{
    // A column of the same declared type in a table of the connection's own
    // temporary schema stores the value as the table's column does.
    QString type;
    QSqlQuery query(db());
    KResult done = run(query, QStringLiteral("pragma main.table_info(%1)").arg(KDatabase::quoteIdentifier(table)));
    while (done && query.next()) {
        if (query.value(1).toString() == column)
            type = query.value(2).toString();
    }
    // One column per affinity: a table cannot be made or dropped while the
    // connection's models read.
    const QString affinity = affinityOf(type);
    if (done)
        done = run(query, QStringLiteral("create temp table if not exists edit_history_value "
                                         "(integer_value integer, text_value text, blob_value blob, "
                                         "real_value real, numeric_value numeric)"));
    // Emptied first, so that the select below, which has no condition, finds just the one row.
    if (done)
        done = run(query, QStringLiteral("delete from temp.edit_history_value"));
    if (done)
        done = run(query, QStringLiteral("insert into temp.edit_history_value (%1_value) values (?)").arg(affinity),
                   {value});
    if (done)
        done = run(query, QStringLiteral("select %1_value from temp.edit_history_value").arg(affinity));
    if (done && query.next())
        *stored = query.value(0);
    return done;
}

// Records the writing of one value into many rows. The new value is known beforehand, so old and
// new are noted together and the change is marked complete, which leaves finishChange() only the
// closing. Rows that already hold the value are left out.
KResult KEditHistory::beginSetColumn(const QString &table, const QString &column, const QVariant &value,
                                     const QString &condition, const QVariantList &bound, const QString &label,
                                     Change *change)
{
    *change = Change();
    qint64 id = 0;
    QStringList identity;
    KResult done = startStep(Kind::Update, table, label, &identity, &id);
    const QSqlRecord fields = db().record(table);
    if (done && !fields.contains(column))
        done = KResult::failure(tr("The table %1 has no column %2.").arg(table, column));
    QVariant stored;
    if (done)
        done = storedForm(table, column, value, &stored);
    // Runs need a single row id to span a range, so tables told apart by key columns go straight
    // to single cells. recordRuns() can also decline, which leaves inRuns false and leads to the
    // same insert.
    bool inRuns = false;
    if (done && isRowId(identity))
        done = recordRuns(id, table, identity.first(), column, stored, condition, bound, &inRuns);
    if (done && !inRuns) {
        // "is not" treats null as a value, so a null that becomes 5 is recorded, which <> would
        // miss. The stored value is bound twice, as new_value and for the comparison, ahead of the
        // condition's own values.
        QString sql = QStringLiteral("insert into %1.edit_cell (step_id, %2, row_name, column_name, old_value, new_value) "
                                     "select %3, %4, %5, %6, %7, ? from %8 where %7 is not ?")
                          .arg(kSchema, keyNames(identity.size()), QString::number(id), identity.join(QLatin1Char(',')),
                               KDatabase::quoteIdentifier(fields.fieldName(0)), sqlText(column),
                               KDatabase::quoteIdentifier(column), mainTable(table));
        if (!condition.isEmpty())
            sql += QStringLiteral(" and (%1)").arg(condition);
        QSqlQuery query(db());
        done = run(query, sql, QVariantList{stored, stored} + bound);
    }
    if (done)
        *change = {id, table, identity, {column}, true};
    return done;
}

// Keeps the change as ranges of row ids. It declines, with success and recorded left false, when
// there are more than 64 runs of fewer than four rows on average: 100 runs over 300 rows are
// declined, as 400 exceeds 300, while 100 runs over 400 rows are kept. When no row changes it
// records nothing, and endStep() then drops the step.
KResult KEditHistory::recordRuns(qint64 id, const QString &table, const QString &rowId, const QString &column,
                                 const QVariant &stored, const QString &condition, const QVariantList &bound,
                                 bool *recorded)
{
    *recorded = false;
    // A run: rows that follow each other in the table, all to be written,
    // all from the same old value (of the same type). One pass in row id order.
    const QString quoted = KDatabase::quoteIdentifier(column);
    QString written = QStringLiteral("%1 is not ?").arg(quoted);
    if (!condition.isEmpty())
        written += QStringLiteral(" and (%1)").arg(condition);
    struct Run
    {
        qint64 first;
        qint64 last;
        qint64 rows;
        QVariant old;
    };
    QVector<Run> runs;
    qint64 rows = 0;
    {
        // The block ends the scan before the inserts start, so that no select is open while the
        // history is written.
        QSqlQuery scan(db());
        scan.setForwardOnly(true);
        // The rows that are not written are read as well, because they break a run. A condition
        // that comes out null counts as not written, just as it would in a where clause.
        const KResult done = run(scan, QStringLiteral("select %1, %2, coalesce(%3, 0) from %4 order by %1")
                                           .arg(rowId, quoted, written, mainTable(table)),
                                 QVariantList{stored} + bound);
        if (!done)
            return done;
        // Say the ids 1 to 6 hold A, except 4, which already has the new value. Row 4 ends the
        // first run, and the result is 1 to 3 with three rows and 5 to 6 with two. Gaps in the ids
        // do not end a run: 1, 2 and 9 in sequence give 1 to 9 with three rows, which is why the
        // rows are counted.
        bool extending = false;
        while (scan.next()) {
            if (!scan.value(2).toBool()) {
                extending = false;
                continue;
            }
            const qint64 key = scan.value(0).toLongLong();
            const QVariant old = scan.value(1);
            ++rows;
            // QVariant may convert when it compares, so the number 5 could equal the text "5".
            // Undo writes one old value over the whole run, so type and null state have to agree
            // as well.
            if (extending && runs.last().old.userType() == old.userType() && runs.last().old == old
                && runs.last().old.isNull() == old.isNull()) {
                runs.last().last = key;
                ++runs.last().rows;
            } else {
                runs.append({key, key, 1, old});
                extending = true;
            }
        }
        // next() also returns false after an error; without this test a scan cut short would be
        // recorded as the whole change.
        if (scan.lastError().isValid())
            return failed(scan);
    }
    // Rows scattered among others are kept one by one instead.
    if (runs.size() > 64 && runs.size() * 4 > rows)
        return KResult::success();
    QSqlQuery insert(db());
    if (!insert.prepare(QStringLiteral("insert into %1.edit_run (step_id, column_name, first_key, last_key, row_count, "
                                       "old_value, new_value) values (?, ?, ?, ?, ?, ?, ?)")
                            .arg(kSchema)))
        return failed(insert);
    for (const Run &range : qAsConst(runs)) {
        // The values follow the column list of the insert. After each exec() addBindValue() starts
        // at the first mark again, so the one prepared statement serves all runs.
        for (const QVariant &value : {QVariant(id), QVariant(column), QVariant(range.first), QVariant(range.last),
                                      QVariant(range.rows), range.old, stored})
            insert.addBindValue(value);
        if (!insert.exec())
            return failed(insert);
    }
    *recorded = true;
    return KResult::success();
}

// The step is closed before the commit, so the table's change and its record belong to one
// transaction. If closing fails, the commit is not reached. A null history means that nothing was
// recorded, and only the commit remains.
KResult KEditHistory::finishAndCommit(KEditHistory *history, const Change &change, KWriteTransaction &transaction)
{
    if (history) {
        const KResult finished = history->finishChange(change);
        if (!finished)
            return finished;
    }
    return transaction.commit();
}

// Second half of recording an update, to be run after the write and before the commit. It finds
// the rows by their recorded keys and not by the caller's condition, which the write itself may
// have made false.
KResult KEditHistory::finishChange(const Change &change)
{
    if (change.step <= 0)
        return KResult::failure(tr("No change is being recorded."));
    // beginSetColumn() has already noted old and new values, so only the count is still to be set.
    if (change.complete)
        return endStep(change.step);
    QSqlQuery query(db());
    for (const QString &column : change.columns) {
        KResult done = run(query, QStringLiteral("update %1.edit_cell as h set new_value = target.%2 from %3 as target "
                                                 "where h.step_id = ? and h.column_name = ? and %4")
                                      .arg(kSchema, KDatabase::quoteIdentifier(column), mainTable(change.table),
                                           keysMatch(change.identity, QStringLiteral("target"), QStringLiteral("h"))),
                           {change.step, column});
        // beginChange() notes every given column of every chosen row, though often only some of
        // the cells change. Those left as they were go here, and "is" also removes a null that
        // stayed null.
        if (done)
            done = run(query, QStringLiteral("delete from %1.edit_cell where step_id = ? and column_name = ? "
                                             "and new_value is old_value")
                                  .arg(kSchema),
                       {change.step, column});
        if (!done)
            return done;
    }
    return endStep(change.step);
}

// Run it after the rows were inserted, in the same transaction, with a condition that picks just
// those rows. All columns are kept, since redo has to build the rows again, and the step is closed
// at once.
KResult KEditHistory::recordAddedRows(const QString &table, const QString &condition, const QVariantList &bound,
                                      const QString &label)
{
    qint64 id = 0;
    QStringList identity;
    KResult done = startStep(Kind::Insert, table, label, &identity, &id);
    QStringList columns;
    const QSqlRecord fields = db().record(table);
    for (int i = 0; i < fields.count(); ++i)
        columns.append(fields.fieldName(i));
    if (done)
        done = snapshot(id, table, identity, columns, condition, bound, QStringLiteral("new_value"));
    return done ? endStep(id) : done;
}

// Run it before the delete, because the values are read from the rows themselves. They are kept as
// old values, from which undo inserts the rows again.
KResult KEditHistory::recordRemovedRows(const QString &table, const QString &condition, const QVariantList &bound,
                                        const QString &label)
{
    qint64 id = 0;
    QStringList identity;
    KResult done = startStep(Kind::Delete, table, label, &identity, &id);
    QStringList columns;
    const QSqlRecord fields = db().record(table);
    for (int i = 0; i < fields.count(); ++i)
        columns.append(fields.fieldName(i));
    if (done)
        done = snapshot(id, table, identity, columns, condition, bound, QStringLiteral("old_value"));
    return done ? endStep(id) : done;
}

// Only builds the message and the conflict result; ending the transaction is left to the callers.
// A row without a name and with the key parts 7 and B is called "7, B".
KResult KEditHistory::changedSince(const QString &table, const QString &rowName, const QVariantList &key,
                                   bool undoing) const
{
    // A row without a name is named by its identity.
    QString name = rowName;
    if (name.isEmpty()) {
        QStringList values;
        for (const QVariant &value : key)
            values.append(value.toString());
        name = values.join(QStringLiteral(", "));
    }
    return KResult::failure(undoing ? tr("The row with the key %1 of the table %2 has been changed since; "
                                         "nothing was undone.")
                                          .arg(name, table)
                                    : tr("The row with the key %1 of the table %2 has been changed since; "
                                         "nothing was redone.")
                                          .arg(name, table),
                            KResult::Kind::Conflict);
}

// Undo and redo are the same work with the old and new values exchanged. The write lock is taken
// before the step is looked up again, so the history cannot move on between the check and the
// writing. The kind of the step then picks the work, and a failure in it rolls everything back.
KResult KEditHistory::replay(const Step &step, bool undoing)
{
    const QString what = undoing ? tr("Undoing") : tr("Redoing");
    if (!isOpen())
        return KResult::failure(what, step.label, tr("The edit history is not open."));
    KWriteTransaction transaction(db());
    KResult done = transaction.begin();
    if (!done)
        return KResult::failure(what, step.label, done.reason);
    // Another program sharing the scheme may have moved the history on.
    const Step current = undoing ? undoable() : redoable();
    // Steps go back strictly in order, because a later one may have written to the same cells. If
    // step 4 was offered and a step 5 has been added since, the ids differ and nothing is touched.
    if (!step.isValid() || current.id != step.id)
        return KResult::failure(what, step.label,
                                undoing ? tr("The edit history has changed meanwhile; nothing was undone.")
                                        : tr("The edit history has changed meanwhile; nothing was redone."),
                                KResult::Kind::Conflict);
    int kind = 0;
    QString table;
    QStringList identity;
    {
        // The query ends with this block and is not open while the step's rows are written.
        QSqlQuery query(db());
        done = run(query, QStringLiteral("select kind, table_name, identity from %1.edit_step where id = ?").arg(kSchema),
                   {step.id});
        if (done && query.next()) {
            kind = query.value(0).toInt();
            table = query.value(1).toString();
            identity = query.value(2).toString().split(QLatin1Char('\n'));
        }
    }
    if (done) {
        switch (static_cast<Kind>(kind)) {
        case Kind::Update:
            // The first of the two names is the value the rows must hold now, the second the one
            // they receive.
            done = undoing ? setColumns(transaction, step.id, table, identity, QStringLiteral("new_value"),
                                        QStringLiteral("old_value"), true)
                           : setColumns(transaction, step.id, table, identity, QStringLiteral("old_value"),
                                        QStringLiteral("new_value"), false);
            break;
        case Kind::Insert:
            // Undoing an insert takes the rows out and redoing it puts them back. A deletion below
            // is the mirror image and reads its rows from old_value, where recordRemovedRows() put
            // them.
            done = undoing ? removeRows(step.id, table, identity, QStringLiteral("new_value"), true)
                           : restoreRows(step.id, table, identity, QStringLiteral("new_value"), false);
            break;
        case Kind::Delete:
            done = undoing ? restoreRows(step.id, table, identity, QStringLiteral("old_value"), true)
                           : removeRows(step.id, table, identity, QStringLiteral("old_value"), false);
            break;
        }
    }
    if (done) {
        QSqlQuery mark(db());
        // The flag changes in the same transaction as the rows, so a step is not marked undone
        // while the table still holds its values.
        done = run(mark, QStringLiteral("update %1.edit_step set done = ? where id = ?").arg(kSchema),
                   {undoing ? 0 : 1, step.id});
    }
    if (done)
        done = transaction.commit();
    if (!done) {
        // This is also reached after setColumns() or setRuns() has rolled back for a conflict, so
        // rollback() has to accept a transaction that has already ended. The kind is passed on so
        // that a conflict stays one for the caller.
        transaction.rollback();
        return KResult::failure(what, step.label, done.reason, done.kind);
    }
    return KResult::success();
}

// Plays back an update, first the single cells column by column and then the runs. A step recorded
// in runs has no cells, so the loop does nothing for it and setRuns() does the work.
KResult KEditHistory::setColumns(KWriteTransaction &transaction, qint64 id, const QString &table,
                                 const QStringList &identity, const QString &from, const QString &to, bool undoing)
{
    QStringList columns;
    QSqlQuery query(db());
    KResult done = run(query, QStringLiteral("select distinct column_name from %1.edit_cell where step_id = ?").arg(kSchema),
                       {id});
    // The names are read to the end first, because the loop below uses the same query again.
    while (done && query.next())
        columns.append(query.value(0).toString());
    const QString match = keysMatch(identity, QStringLiteral("target"), QStringLiteral("h"));
    for (const QString &column : qAsConst(columns)) {
        if (!done)
            break;
        // The number of cells is the number of rows the update has to hit. With five cells, one of
        // them edited since, the update changes four rows and the step is refused.
        done = run(query, QStringLiteral("select count(*) from %1.edit_cell where step_id = ? and column_name = ?").arg(kSchema),
                   {id, column});
        const qint64 expected = done && query.next() ? query.value(0).toLongLong() : -1;
        // One statement sets the rows back where they hold what the step
        // left; a row that does not is counted short, and the transaction is
        // rolled back before that row is looked for.
        const QString quoted = KDatabase::quoteIdentifier(column);
        if (done)
            done = run(query, QStringLiteral("update %1 as target set %2 = h.%3 from %4.edit_cell as h "
                                             "where h.step_id = ? and h.column_name = ? and %5 and target.%2 is h.%6")
                                  .arg(mainTable(table), quoted, to, kSchema, match, from),
                       {id, column});
        if (done && query.numRowsAffected() != expected) {
            // Resets the update so that it is not active when the transaction is rolled back.
            query.finish();
            transaction.rollback();
            // The search runs on the table as it was before this call. Without the rollback the
            // rows just set would no longer hold the from value either, and the wrong one could be
            // named.
            QSqlQuery conflict(db());
            const KResult found = run(conflict,
                                      QStringLiteral("select h.row_name, %1 from %2.edit_cell as h where h.step_id = ? "
                                                     "and h.column_name = ? and not exists (select 1 from %3 as target "
                                                     "where %4 and target.%5 is h.%6) limit 1")
                                          .arg(keyNames(identity.size()), kSchema, mainTable(table), match, quoted, from),
                                      {id, column});
            QVariantList key;
            QString rowName;
            // If the search finds no row, the conflict is still returned, only without a key to
            // name.
            if (found && conflict.next()) {
                rowName = conflict.value(0).toString();
                for (int i = 0; i < identity.size(); ++i)
                    key.append(conflict.value(1 + i));
            }
            return changedSince(table, rowName, key, undoing);
        }
    }
    if (done)
        done = setRuns(transaction, id, table, identity, from, to, undoing);
    return done;
}

// Sets each run with one range update and checks the number of rows hit. In a run from 1 to 9 with
// three rows, an edited or deleted row gives two, and a row added at 5 with the same value gives
// four; both are refused.
KResult KEditHistory::setRuns(KWriteTransaction &transaction, qint64 id, const QString &table,
                              const QStringList &identity, const QString &from, const QString &to, bool undoing)
{
    struct Run
    {
        QString column;
        QVariant first;
        QVariant last;
        qint64 rows;
        QVariant from;
        QVariant to;
    };
    QList<Run> runs;
    {
        // All runs are read into the list before the first update, so that no select is open when
        // a conflict rolls the transaction back.
        QSqlQuery query(db());
        KResult done = run(query, QStringLiteral("select column_name, first_key, last_key, row_count, %1, %2 "
                                                 "from %3.edit_run where step_id = ? order by first_key")
                                      .arg(from, to, kSchema),
                           {id});
        if (!done)
            return done;
        while (query.next())
            runs.append({query.value(0).toString(), query.value(1), query.value(2), query.value(3).toLongLong(),
                         query.value(4), query.value(5)});
    }
    // Runs are recorded only for tables told apart by a row id, so past this point the identity
    // has exactly the one part taken below.
    if (runs.isEmpty())
        return KResult::success();
    // A run that does not hold what the step left is written short: the
    // transaction is rolled back before the run is looked into.
    const QString rowId = identity.first();
    for (const Run &range : qAsConst(runs)) {
        const QString quoted = KDatabase::quoteIdentifier(range.column);
        QSqlQuery update(db());
        // "is" lets a run of nulls match as well, which = would not.
        const KResult done = run(update, QStringLiteral("update %1 set %2 = ? where %3 between ? and ? and %2 is ?")
                                             .arg(mainTable(table), quoted, rowId),
                                 {range.to, range.first, range.last, range.from});
        if (!done)
            return done;
        if (update.numRowsAffected() != range.rows) {
            update.finish();
            transaction.rollback();
            return runChangedSince(table, rowId, range.column, range.first, range.last, range.from, undoing);
        }
    }
    return KResult::success();
}

// Finds out whom the message should name, once the transaction is rolled back. A row in the range
// that holds another value is named itself. If there is none, the number of rows must have
// changed, and the rows at the two ends stand for the place.
KResult KEditHistory::runChangedSince(const QString &table, const QString &rowId, const QString &column,
                                      const QVariant &first, const QVariant &last, const QVariant &expected,
                                      bool undoing) const
{
    const QSqlRecord fields = db().record(table);
    const QString name = KDatabase::quoteIdentifier(fields.fieldName(0));
    QSqlQuery changed(db());
    if (run(changed, QStringLiteral("select %1, %2 from %3 where %2 between ? and ? and %4 is not ? limit 1")
                         .arg(name, rowId, mainTable(table), KDatabase::quoteIdentifier(column)),
            {first, last, expected})
        && changed.next())
        return changedSince(table, changed.value(0).toString(), {changed.value(1)}, undoing);
    // No row there holds another value: one was added or deleted. The rows at
    // the run's ends name it, by their keys while they are there.
    QStringList ends;
    // An end row that is itself gone is named by its row id.
    for (const QVariant &key : {first, last}) {
        QSqlQuery end(db());
        ends.append(run(end, QStringLiteral("select %1 from %2 where %3 = ?").arg(name, mainTable(table), rowId), {key})
                            && end.next()
                        ? end.value(0).toString()
                        : key.toString());
    }
    // A run of one row has no "between", so that row is named as the changed one.
    if (first == last)
        return changedSince(table, ends.first(), {first}, undoing);
    return KResult::failure(undoing ? tr("A row of the table %1 between the rows with the keys %2 and %3 has been "
                                         "added or deleted since; nothing was undone.")
                                          .arg(table, ends.first(), ends.last())
                                    : tr("A row of the table %1 between the rows with the keys %2 and %3 has been "
                                         "added or deleted since; nothing was redone.")
                                          .arg(table, ends.first(), ends.last()),
                            KResult::Kind::Conflict);
}

// Puts the single cells of a step back together into rows: first the distinct keys, then for each
// key its columns, their values and the row's name. The order of the columns is whatever the query
// returns, so names and values are kept side by side.
KResult KEditHistory::storedRows(qint64 id, int keyCount, const QString &values, QList<StoredRow> *rows) const
{
    QSqlQuery query(db());
    KResult done = run(query, QStringLiteral("select distinct %1 from %2.edit_cell where step_id = ?")
                                  .arg(keyNames(keyCount), kSchema),
                       {id});
    // The keys are gathered completely before the second loop runs the same query for each of
    // them.
    while (done && query.next()) {
        StoredRow row;
        for (int i = 0; i < keyCount; ++i)
            row.key.append(query.value(i));
        rows->append(row);
    }
    QStringList keyMatch;
    // Compared with "is", so that a key with a null part still finds its cells.
    for (int i = 0; i < keyCount; ++i)
        keyMatch.append(QStringLiteral("%1 is ?").arg(keyName(i)));
    for (StoredRow &row : *rows) {
        if (!done)
            break;
        QVariantList bound{id};
        bound.append(row.key);
        done = run(query, QStringLiteral("select column_name, %1, row_name from %2.edit_cell where step_id = ? and %3")
                              .arg(values, kSchema, keyMatch.join(QStringLiteral(" and "))),
                   bound);
        while (done && query.next()) {
            row.columns.append(query.value(0).toString());
            row.values.append(query.value(1));
            row.name = query.value(2).toString();
        }
    }
    return done;
}

// Deletes the recorded rows one at a time, each only while its key and all its recorded columns
// hold what the step left. For a key of one part and two columns the condition has three terms,
// one with = and two with "is", so that null values match.
KResult KEditHistory::removeRows(qint64 id, const QString &table, const QStringList &identity, const QString &values,
                                 bool undoing)
{
    QList<StoredRow> rows;
    KResult done = storedRows(id, identity.size(), values, &rows);
    for (const StoredRow &row : qAsConst(rows)) {
        if (!done)
            break;
        QStringList conditions;
        for (const QString &expression : identity)
            conditions.append(expression + QStringLiteral(" = ?"));
        // Key parts first and column values after them, in the order in which the conditions were
        // added.
        QVariantList bound = row.key;
        for (int i = 0; i < row.columns.size(); ++i) {
            conditions.append(KDatabase::quoteIdentifier(row.columns.at(i)) + QStringLiteral(" is ?"));
            bound.append(row.values.at(i));
        }
        QSqlQuery remove(db());
        done = run(remove, QStringLiteral("delete from %1 where %2").arg(mainTable(table), conditions.join(QStringLiteral(" and "))),
                   bound);
        // No row hit means that it was edited or is gone. The rows deleted before it come back
        // when replay() rolls back.
        if (done && remove.numRowsAffected() != 1)
            return changedSince(table, row.name, row.key, undoing);
    }
    return done;
}

// Inserts the recorded rows one at a time. Each identity is looked up first, so that a row which
// has taken it since is reported as a conflict and not as a database error.
KResult KEditHistory::restoreRows(qint64 id, const QString &table, const QStringList &identity, const QString &values,
                                  bool undoing)
{
    QList<StoredRow> rows;
    KResult done = storedRows(id, identity.size(), values, &rows);
    QStringList identityMatch;
    for (const QString &expression : identity)
        identityMatch.append(expression + QStringLiteral(" = ?"));
    for (const StoredRow &row : qAsConst(rows)) {
        if (!done)
            break;
        QStringList columns;
        QVariantList rowValues;
        // The row id is not among the table's recorded columns, so it is added here. With its old
        // id the row can still be found by other steps that name it; SQLite would otherwise choose
        // a new one.
        if (isRowId(identity)) {
            columns.append(identity.first());
            rowValues.append(row.key.first());
        }
        for (int i = 0; i < row.columns.size(); ++i) {
            columns.append(KDatabase::quoteIdentifier(row.columns.at(i)));
            rowValues.append(row.values.at(i));
        }
        // A row that took the identity meanwhile is never overwritten.
        QSqlQuery taken(db());
        done = run(taken, QStringLiteral("select count(*) from %1 where %2")
                              .arg(mainTable(table), identityMatch.join(QStringLiteral(" and "))),
                   row.key);
        if (done && taken.next() && taken.value(0).toLongLong() > 0)
            return changedSince(table, row.name, row.key, undoing);
        QStringList placeholders;
        // One mark for each column, the row id included: a row id and two columns give three.
        for (int i = 0; i < columns.size(); ++i)
            placeholders.append(QStringLiteral("?"));
        QSqlQuery insert(db());
        if (done)
            done = run(insert, QStringLiteral("insert into %1 (%2) values (%3)")
                                   .arg(mainTable(table), columns.join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))),
                       rowValues);
    }
    return done;
}
