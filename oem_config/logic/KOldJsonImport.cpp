/*
 * Sets the sale flag in two scheme tables from the entries of a JSON file and leaves the matching
 * to SQL. read() fills two arrays; preview() and apply() load them into one temporary table,
 * reduce them to one row per key in a second and count the scheme's rows against that. apply()
 * then updates each table inside a savepoint and falls back to single entries when the bulk
 * statements are refused. loadEntries() must run before countTable() and updateTable(), which read
 * the rows it leaves. A return before commit() leaves the undoing to the transaction object.
 */
#include "KOldJsonImport.h"

#include "KDatabase.h"
#include "KJsonFunc.h"
#include "KWriteTransaction.h"
#include "KvNames.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

// Both arrays are indexed by the Table enum, so their order must stay series first, products
// second.
const QString kTableNames[2] = {KvNames::seriesTable(), KvNames::productTable()};
const QString kKeyColumns[2] = {KDatabase::quoteIdentifier(KvNames::seriesKey()),
                                KDatabase::quoteIdentifier(KvNames::productKey())};

// A whole JSON number; 0 for anything else, also for a number with a fraction.
qint64 wholeNumber(const QJsonValue &value)
{
    const double number = value.toDouble();
    // 12.0 gives 12, while 12.5 and the text "12" give 0. The bound is 2^53: beyond it a double
    // cannot hold every whole number, so different ids could fall together. It also keeps the cast
    // within the range of qint64.
    if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return 0;
    return static_cast<qint64>(number);
}

// Only the JSON literal true counts.
int saleFlag(const QJsonObject &entry)
{
    const QJsonValue flag = entry.value(KvNames::notForSaleColumn());
    return flag.isBool() && flag.toBool() ? 1 : 0;
}

// A missing code is the empty text, which must not be bound as NULL.
QString productCode(const QJsonObject &entry)
{
    const QString code = entry.value(KvNames::productKey()).toString();
    return code.isNull() ? QStringLiteral("") : code;
}

// The variant holds an integer for a series and text for a product. The temporary key column has
// no declared type, so SQLite stores each as it is bound.
QVariant keyOf(KOldJsonImport::Table table, const QJsonObject &entry)
{
    if (table == KOldJsonImport::Series)
        return wholeNumber(entry.value(KvNames::seriesKey()));
    return productCode(entry);
}

// The keys of one flag value in the temporary table. The unary "+" takes
// away the column's affinity, so that a key compares with the scheme's
// column exactly as a value bound into "where key = ?" does.
QString keysWithFlag(KOldJsonImport::Table table, int flag)
{
    return QStringLiteral("(select +key from temp.kv_sale_final where kind = %1 and flag = %2)").arg(table).arg(flag);
}

// *error is set on failure alone, so in a chain joined by && it holds the reason of the statement
// that stopped the chain.
bool run(QSqlDatabase &db, const QString &sql, QString *error)
{
    QSqlQuery query(db);
    if (query.exec(sql))
        return true;
    *error = query.lastError().text();
    return false;
}

}

bool KOldJsonImport::read(const QString &path)
{
    // Cleared first, so that a failed read does not leave the entries of an earlier file to be
    // applied.
    m_series = QJsonArray();
    m_products = QJsonArray();
    m_error.clear();
    QJsonDocument document;
    const KResult read = KJsonFunc::readFileToJsonDoc(path, document);
    if (!read) {
        m_error = read.reason;
        return false;
    }
    if (!document.isObject()) {
        m_error = tr("%1 holds no sale marks: its top level is not a JSON object.").arg(path);
        return false;
    }
    const QJsonObject top = document.object();
    // A missing list, or a value that is not an array, reads as empty. A file with neither list is
    // therefore read successfully with no entries.
    m_series = top.value(KvNames::oldJsonSeries()).toArray();
    m_products = top.value(KvNames::oldJsonProducts()).toArray();
    return true;
}

// countTable() appends to the unmatched keys, so without this a second run would list them twice.
// The applied, failed and canceled results are reset by apply() itself.
void KOldJsonImport::clearCounts()
{
    for (int table = Series; table <= Products; ++table) {
        m_changing[table] = 0;
        m_unchanged[table] = 0;
        m_unmatched[table].clear();
    }
    m_error.clear();
}

bool KOldJsonImport::createTemporaryTables(QSqlDatabase &db)
{
    QString reason;
    // kind holds the Table value and seq the entry's position in its array, which later decides
    // between entries with the same key.
    const QString columns = QStringLiteral("(kind integer, seq integer, key, flag integer)");
    // Temporary tables last as long as the connection, so a later run finds them in place;
    // loadEntries() empties them before use.
    if (run(db, QStringLiteral("create temp table if not exists kv_sale_marks ") + columns, &reason)
        && run(db, QStringLiteral("create temp table if not exists kv_sale_final ") + columns, &reason))
        return true;
    m_error = tr("Cannot hold the sale marks in a temporary table: %1").arg(reason);
    return false;
}

// Fills the first table with all entries, then the second with one row per kind and key. If key 7
// stands at position 0 with flag 1 and at position 4 with flag 0, the row kept is position 4 with
// flag 0. False means either an error, with m_error set, or a cancel, with m_canceled set.
bool KOldJsonImport::loadEntries(QSqlDatabase &db, const KProgressCallback &progress)
{
    QString reason;
    const bool created = run(db, QStringLiteral("delete from temp.kv_sale_marks"), &reason)
                         && run(db, QStringLiteral("delete from temp.kv_sale_final"), &reason);
    QSqlQuery insert(db);
    if (!created || !insert.prepare(QStringLiteral("insert into temp.kv_sale_marks values (?, ?, ?, ?)"))) {
        m_error = tr("Cannot hold the sale marks in a temporary table: %1")
                      .arg(created ? insert.lastError().text() : reason);
        return false;
    }
    const qint64 total = entryCount();
    qint64 done = 0;
    for (int table = Series; table <= Products; ++table) {
        const QJsonArray &entries = table == Series ? m_series : m_products;
        for (int seq = 0; seq < entries.size(); ++seq) {
            // Called before the entry is stored: three entries report 0, 1 and 2 of 3. Without a
            // callback the load cannot be canceled.
            if (progress && !progress(done++, total)) {
                m_canceled = true;
                return false;
            }
            // An entry that is not an object reads as an empty one, with key 0 or the empty text
            // and flag 0.
            const QJsonObject entry = entries.at(seq).toObject();
            insert.bindValue(0, table);
            insert.bindValue(1, seq);
            insert.bindValue(2, keyOf(static_cast<Table>(table), entry));
            insert.bindValue(3, saleFlag(entry));
            if (!insert.exec()) {
                m_error = tr("Cannot hold the sale marks in a temporary table: %1")
                              .arg(insert.lastError().text());
                return false;
            }
        }
    }
    insert.finish();
    // Of the entries with the same key the last one wins; SQLite takes the
    // other columns of a max() group from the row that holds the maximum.
    if (!run(db, QStringLiteral("insert into temp.kv_sale_final select kind, max(seq), key, flag "
                                "from temp.kv_sale_marks group by kind, key"),
             &reason)) {
        m_error = tr("Cannot hold the sale marks in a temporary table: %1").arg(reason);
        return false;
    }
    return true;
}

// Must run before the table is updated, because afterwards the rows would already hold the new
// flags and none would count as changing. With 10 rows, 3 of them named by the file and 1 of those
// already right, 2 are changing and 8 unchanged.
bool KOldJsonImport::countTable(QSqlDatabase &db, Table table)
{
    const QString name = kTableNames[table];
    const QString key = kKeyColumns[table];
    auto fail = [&](const QSqlQuery &query) {
        m_error = tr("Cannot read the table %1 of the scheme: %2").arg(name, query.lastError().text());
        return false;
    };
    QSqlQuery count(db);
    if (!count.exec(QStringLiteral("select count(*) from %1").arg(name)) || !count.next())
        return fail(count);
    const int total = count.value(0).toInt();
    // "is not" treats NULL as an ordinary value, so a row without a flag counts as changing for
    // either flag. With "<>" the comparison would yield NULL and the row would be missed.
    if (!count.exec(QStringLiteral("select count(*) from %1 where (%2 in %3 and [is_not_for_sale] is not 1) "
                                   "or (%2 in %4 and [is_not_for_sale] is not 0)")
                        .arg(name, key, keysWithFlag(table, 1), keysWithFlag(table, 0)))
        || !count.next())
        return fail(count);
    m_changing[table] = count.value(0).toInt();
    m_unchanged[table] = total - m_changing[table];

    QSqlQuery unmatched(db);
    unmatched.setForwardOnly(true);
    // NULL keys are left out of the list because "not in" against a list holding a NULL is never
    // true; a single one would hide all unmatched keys.
    if (!unmatched.exec(QStringLiteral("select key from temp.kv_sale_final where kind = %1 "
                                       "and +key not in (select %2 from %3 where %2 is not null) order by seq")
                            .arg(table)
                            .arg(key, name)))
        return fail(unmatched);
    while (unmatched.next())
        m_unmatched[table].append(unmatched.value(0).toString());
    return true;
}

bool KOldJsonImport::preview(KDatabase &scheme)
{
    clearCounts();
    QSqlDatabase db = scheme.getSqlDatabase();
    // Only the temporary tables are written, and that is undone at the end.
    // They are made outside the transaction: undoing a change of the schema
    // would break off the reads of the shown table that are still going on.
    if (!createTemporaryTables(db))
        return false;
    KWriteTransaction reading(db);
    const KResult begun = reading.beginDeferred();
    if (!begun) {
        m_error = begun.reason;
        return false;
    }
    bool counted = loadEntries(db, KProgressCallback());
    for (int table = Series; counted && table <= Products; ++table) {
        // A table without entries is skipped and keeps the zero counts set by clearCounts(); it is
        // not read at all.
        if (entryCount(static_cast<Table>(table)) > 0)
            counted = countTable(db, static_cast<Table>(table));
    }
    return counted;
}

// Keeps the text of the first failure. apply() can therefore return true and still have error()
// set, when some entries were refused and the others were saved.
void KOldJsonImport::countResult(bool ok, const QString &error)
{
    if (ok) {
        ++m_applied;
        return;
    }
    ++m_failed;
    if (m_error.isEmpty())
        m_error = error;
}

// Used when a table refuses the update of all its rows at once (a trigger or
// a constraint): each entry is then applied by itself in the order of the
// file, so that the entries the table accepts still take effect.
void KOldJsonImport::applyOneByOne(KDatabase &scheme, Table table)
{
    // A series id is a whole number and can stand in the statement's text; a product code is free
    // text and is bound below.
    if (table == Series) {
        // Repeated keys are all applied in turn, so the last one the table accepts decides the
        // flag.
        for (const QJsonValue &value : qAsConst(m_series)) {
            const QJsonObject entry = value.toObject();
            const bool ok =
                scheme.exec(QStringLiteral("update %1 set [is_not_for_sale] = %2 where %3 = %4")
                                .arg(kTableNames[Series])
                                .arg(saleFlag(entry))
                                .arg(kKeyColumns[Series])
                                .arg(wholeNumber(entry.value(KvNames::seriesKey()))));
            countResult(ok, scheme.lastError());
        }
        return;
    }
    // One statement per flag value, prepared once and picked by saleFlag(), so the loop binds just
    // the code.
    QSqlQuery updates[2] = {QSqlQuery(scheme.getSqlDatabase()), QSqlQuery(scheme.getSqlDatabase())};
    for (int flag = 0; flag < 2; ++flag)
        updates[flag].prepare(
            QStringLiteral("update %1 set [is_not_for_sale] = %2 where %3 = ?")
                .arg(kTableNames[Products])
                .arg(flag)
                .arg(kKeyColumns[Products]));
    for (const QJsonValue &value : qAsConst(m_products)) {
        const QJsonObject entry = value.toObject();
        QSqlQuery &update = updates[saleFlag(entry)];
        update.bindValue(0, productCode(entry));
        // An update that matches no row also succeeds, so an entry with an unknown key is counted
        // as applied, as in the bulk update.
        const bool ok = update.exec();
        countResult(ok, update.lastError().text());
    }
}

bool KOldJsonImport::updateTable(KDatabase &scheme, Table table)
{
    QSqlDatabase db = scheme.getSqlDatabase();
    // The update for flag 0 may succeed and the one for flag 1 fail. The savepoint undoes both, so
    // that the fallback starts from the table as it was, without giving up the other table's work.
    KSavepoint savepoint(db, QStringLiteral("kv_sale_marks"));
    if (!savepoint.started()) {
        m_error = savepoint.started().reason;
        return false;
    }
    QSqlQuery update(db);
    bool updated = true;
    for (int flag = 0; flag < 2 && updated; ++flag) {
        updated = update.exec(QStringLiteral("update %1 set [is_not_for_sale] = %2 where %3 in %4")
                                  .arg(kTableNames[table])
                                  .arg(flag)
                                  .arg(kKeyColumns[table], keysWithFlag(table, flag)));
    }
    if (updated) {
        const KResult released = savepoint.release();
        if (!released) {
            m_error = released.reason;
            return false;
        }
        // Counts entries, not rows: repeated and unmatched keys are included.
        m_applied += entryCount(table);
        return true;
    }
    // The error is copied first, since finish() can clear it; the statement is then ended before
    // the savepoint is rolled back.
    const QSqlError failure = update.lastError();
    update.finish();
    const KResult undone = savepoint.rollback();
    if (!undone) {
        m_error = undone.reason;
        return false;
    }
    // A lock would stop the single updates too, so the fallback is kept for refusals by the table
    // itself.
    if (KWriteTransaction::isLockError(failure)) {
        m_error = KWriteTransaction::lockedMessage(scheme.filePath());
        return false;
    }
    applyOneByOne(scheme, table);
    // True even when single entries failed; their number is in m_failed, and the caller goes on to
    // commit the rest.
    return true;
}

bool KOldJsonImport::apply(KDatabase &scheme, const KProgressCallback &progress)
{
    clearCounts();
    m_applied = m_failed = 0;
    m_canceled = false;
    QSqlDatabase db = scheme.getSqlDatabase();
    if (!createTemporaryTables(db))
        return false;
    KWriteTransaction transaction(db);
    const KResult begun = transaction.begin();
    if (!begun) {
        m_error = begun.reason;
        return false;
    }
    if (!loadEntries(db, progress))
        return m_canceled;
    for (int table = Series; table <= Products; ++table) {
        if (entryCount(static_cast<Table>(table)) == 0)
            continue;
        if (!countTable(db, static_cast<Table>(table)) || !updateTable(scheme, static_cast<Table>(table))) {
            // The uncommitted transaction also drops the entries counted so far. If 40 series
            // entries were applied and the products then fail, the result is 0 applied and 40
            // failed.
            m_failed += m_applied;
            m_applied = 0;
            return false;
        }
    }
    const KResult committed = transaction.commit();
    // Until the commit succeeds nothing is saved, so a failure here turns the applied entries into
    // failed ones as well.
    if (!committed) {
        m_error = tr("Cannot save the sale marks in the scheme: %1").arg(committed.reason);
        m_failed += m_applied;
        m_applied = 0;
        return false;
    }
    return true;
}
