#pragma once

#include "KResult.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

class KWriteTransaction;

// The edit history of one scheme, for undo and redo: an SQLite file of its
// own beside the scheme's backups (<config>/backups/<scheme>/edit-history.sqlite,
// an ending no backup list takes for a copy), never in the scheme file
// itself, which the selection application reads.
//
// The file is attached to the scheme's connection while the scheme is open
// (made at the first step: a scheme never edited has none), so that a step is
// recorded in the very transaction that writes the rows, and is undone or
// redone in one transaction with its check. The history file keeps SQLite's
// write-ahead log, so that committing both files needs no super-journal: the
// history commits first, then the scheme. A crash between the two leaves a
// step marked against rows that do not match it, which the checks below then
// refuse; no row is ever written from a step it does not match. The history is
// one line of steps shared by every program that opens the scheme: undo takes
// the newest step done, redo the oldest step undone, and a new step drops the
// steps undone. It survives a restart; the newest kKeptSteps steps are kept.
//
// Each step records a table, the identity of each row it touched (SQLite's
// row id or the primary key, see KDatabase::rowIdentity), the row's first
// column as its name for messages, and per column the old and the new
// value as stored. One value written into many rows is kept as runs of rows
// next to each other by row id, so that a set-all of a whole table takes a
// few entries and is undone by a few range updates. Undo sets the old values back only where every touched
// row still holds the new ones, redo the other way round; when a row was
// changed meanwhile (by another program, or by an edit that no longer is in
// the history) nothing is changed and the failure names the row by its key.
//
// Recording a change of column values (cell edits, set-all, imports, copied
// flags): prepare() before the write transaction begins, then inside the
// write transaction that the caller holds on the scheme connection
// (KWriteTransaction),
//     KEditHistory::Change change;
//     KResult r = history.beginChange(table, {"is_not_for_sale"}, condition, bound, label, &change);
//     ... the caller's updates of those columns in rows that pass condition ...
//     r = history.finishChange(change);
//     ... commit ...
// beginChange takes the old values of the rows that pass condition (every row
// when it is empty; ? in it are bound to bound), finishChange their new
// values; rows whose value did not change are not kept, and a step that
// changed nothing is dropped. A rollback drops the step with the writes.
// beginSetColumn() does the same for a caller that writes one value into one
// column of those rows ("update ... set column = ?"): it takes old and new
// values in one pass, and only of the rows that do not hold the value yet.
class KEditHistory
{
    Q_DECLARE_TR_FUNCTIONS(KEditHistory)

public:
    static constexpr int kKeptSteps = 100;

    // The history file of a scheme file ("Acme.db3") in configFolder.
    static QString pathFor(const QString &configFolder, const QString &schemeFileName);
    // Removes the history file at path, for a scheme deleted or replaced.
    static KResult discard(const QString &path);

    // The history of the scheme open on the connection scheme is the file at
    // path: attached at once when it is there, else by prepare(). No
    // transaction may be open on the connection.
    KResult open(const QSqlDatabase &scheme, const QString &path);
    // Forgets the connection (closing it detaches the file).
    void close();
    // Open, and the file attached to the connection's open database.
    bool isOpen() const;
    // Makes and attaches the file when it is not yet, ready to record; call
    // it before the write transaction begins.
    KResult prepare();
    QString path() const { return m_path; }

    struct Step
    {
        qint64 id = 0;
        QString label;
        QString table;
        bool isValid() const { return id > 0; }
    };
    // The step undo would undo, invalid when none.
    Step undoable() const;
    // The step redo would redo, invalid when none.
    Step redoable() const;
    // Undoes step, which must still be the newest step done, in one
    // transaction. A row changed since fails with the kind Conflict, naming
    // it, and nothing changes.
    KResult undo(const Step &step);
    // Redoes step, which must still be the oldest step undone.
    KResult redo(const Step &step);

    // A change of column values being recorded, between beginChange() and finishChange().
    struct Change
    {
        qint64 step = 0;
        QString table;
        QStringList identity;
        QStringList columns;
        // Old and new values taken at the beginning (beginSetColumn).
        bool complete = false;
    };
    KResult beginChange(const QString &table, const QStringList &columns, const QString &condition,
                        const QVariantList &bound, const QString &label, Change *change);
    KResult beginSetColumn(const QString &table, const QString &column, const QVariant &value,
                           const QString &condition, const QVariantList &bound, const QString &label, Change *change);
    KResult finishChange(const Change &change);
    // Ends a write that may carry a change being recorded: finishes change when
    // history is given, then commits transaction; the first failure as it came.
    static KResult finishAndCommit(KEditHistory *history, const Change &change, KWriteTransaction &transaction);
    // Records, after inserting them and inside the same transaction, the rows
    // of table that pass condition as added: undo deletes them again.
    KResult recordAddedRows(const QString &table, const QString &condition, const QVariantList &bound,
                            const QString &label);
    // Records, before deleting them and inside the same transaction, the rows
    // of table that pass condition as deleted: undo puts them back under
    // their identity.
    KResult recordRemovedRows(const QString &table, const QString &condition, const QVariantList &bound,
                              const QString &label);

private:
    enum class Kind { Update, Insert, Delete };

    KResult startStep(Kind kind, const QString &table, const QString &label, QStringList *identity, qint64 *id);
    KResult snapshot(qint64 id, const QString &table, const QStringList &identity, const QStringList &columns,
                     const QString &condition, const QVariantList &bound, const QString &valueColumn);
    // value as column of table stores it, after the column's type affinity.
    KResult storedForm(const QString &table, const QString &column, const QVariant &value, QVariant *stored);
    KResult endStep(qint64 id);
    KResult ensureKeyColumns(int count);
    KResult attach();
    KResult recordRuns(qint64 id, const QString &table, const QString &rowId, const QString &column,
                       const QVariant &stored, const QString &condition, const QVariantList &bound, bool *recorded);
    KResult replay(const Step &step, bool undoing);
    KResult setRuns(KWriteTransaction &transaction, qint64 id, const QString &table, const QStringList &identity,
                    const QString &from, const QString &to, bool undoing);
    KResult runChangedSince(const QString &table, const QString &rowId, const QString &column, const QVariant &first,
                            const QVariant &last, const QVariant &expected, bool undoing) const;
    KResult setColumns(KWriteTransaction &transaction, qint64 id, const QString &table, const QStringList &identity,
                       const QString &from, const QString &to, bool undoing);
    // A row that a step added or deleted: its key, and its columns with their
    // values as the step's old or new values hold them.
    struct StoredRow
    {
        QVariantList key;
        QStringList columns;
        QVariantList values;
        QString name;
    };
    KResult storedRows(qint64 id, int keyCount, const QString &values, QList<StoredRow> *rows) const;
    KResult removeRows(qint64 id, const QString &table, const QStringList &identity, const QString &values,
                       bool undoing);
    KResult restoreRows(qint64 id, const QString &table, const QStringList &identity, const QString &values,
                        bool undoing);
    KResult changedSince(const QString &table, const QString &rowName, const QVariantList &key, bool undoing) const;

    // The scheme's connection, looked up by name: a handle kept here would
    // hold the connection open past the scheme's closing.
    QSqlDatabase db() const;

    QString m_connection;
    QString m_path;
    int m_keyColumns = 0;
};
