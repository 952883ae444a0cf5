/*
 * Turns a sheet with named columns into single-cell updates of a scheme table. read() gathers the
 * sheet's texts by key, compare() matches them with the table's rows and lists the cells that
 * differ, and apply() writes that list in one transaction. preview() runs the same comparison
 * without writing. read() has to come first, since compare() works from the stored texts and not
 * from the sheet; the results of the last comparison stay in the members for the getters.
 */
#include "KColumnsImport.h"

#include "KDatabase.h"
#include "KEditHistory.h"
#include "KExcelImport.h"
#include "KExcelSheet.h"
#include "KWriteTransaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

namespace {

// The sheet's columns by number (from 1) that hold a name in row 1, up to the last one.
QStringList headerOf(KExcelSheet *sheet)
{
    QStringList names;
    int lastNamed = 0;
    // A sheet holds no more columns than this; an export writes far fewer.
    constexpr int kMaxColumns = 16384;
    // Gaps keep their place, so a name's index stays its column less one. Names in columns 1, 2
    // and 5 give five entries, the third and fourth empty; the search runs on until 64 empty cells
    // follow each other, and the cut at lastNamed drops those.
    for (int column = 1, empty = 0; column <= kMaxColumns && empty < 64; ++column) {
        const QString name = sheet->cell(1, column).trimmed();
        names.append(name);
        if (name.isEmpty()) {
            ++empty;
        } else {
            empty = 0;
            lastNamed = column;
        }
    }
    return names.mid(0, lastNamed);
}

// The sheet's cell equals the table's value: an empty cell matches a value
// that is null or empty.
bool sameValue(const QVariant &stored, const QString &cell)
{
    if (stored.isNull())
        return cell.isEmpty();
    // The comparison is by text: a stored number 5 equals the cell "5" but not "5.0", which counts
    // as a change.
    return stored.toString() == cell;
}

}

bool KColumnsImport::hasHeader(KExcelSheet *sheet, const QStringList &tableColumns, const QString &keyColumn)
{
    if (!sheet || keyColumn.isEmpty())
        return false;
    const QStringList names = headerOf(sheet);
    if (names.size() < 2 || names.constFirst() != keyColumn)
        return false;
    for (const QString &name : names) {
        if (!name.isEmpty() && !tableColumns.contains(name))
            return false;
    }
    return true;
}

KColumnsImport::KColumnsImport(const QSqlDatabase &db, const QString &table, const QString &filter,
                               const QString &keyColumn, const QStringList &editableColumns)
    : m_db(db)
    , m_table(table)
    , m_filter(filter)
    , m_keyColumn(keyColumn)
    , m_editable(editableColumns)
{
}

void KColumnsImport::read(KExcelSheet *sheet)
{
    m_values.clear();
    m_imported.clear();
    m_ignored.clear();
    if (!sheet)
        return;
    // The sheet's column (from 1) of each imported column; a name given twice counts where it comes first.
    QVector<int> sheetColumns;
    const QStringList names = headerOf(sheet);
    // Index 0 is the key column, so the value columns start at index 1, which is column 2 of the
    // sheet.
    for (int i = 1; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.isEmpty() || name == m_keyColumn || m_imported.contains(name) || m_ignored.contains(name))
            continue;
        if (m_editable.contains(name)) {
            m_imported.append(name);
            sheetColumns.append(i + 1);
        } else {
            m_ignored.append(name);
        }
    }
    m_trimmedKeys.clear();
    for (int row = 2; row <= sheet->rowCount(); ++row) {
        const QString key = sheet->cell(row, 1);
        if (key.trimmed().isEmpty())
            continue;
        QStringList values;
        values.reserve(sheetColumns.size());
        for (const int column : qAsConst(sheetColumns))
            values.append(sheet->cell(row, column));
        // The texts stand in the order of m_imported, which lets compare() use one index for both.
        m_values[key].append(values);
        // Keys that differ only in blanks at their ends share one entry here, and the later one in
        // the sheet replaces the earlier.
        m_trimmedKeys.insert(key.trimmed(), key);
    }
}

bool KColumnsImport::compare(QVector<RowChange> *rows)
{
    // Clears an earlier comparison: preview() followed by apply() on one object would otherwise
    // count the changes twice.
    m_rowCount = m_changedCells = m_changingRows = 0;
    m_changes.clear();
    m_changedIdentities.clear();
    m_unmatchedKeys.clear();
    rows->clear();

    const KResult identified = KDatabase::rowIdentity(m_db, m_table, m_identity);
    if (!identified) {
        m_error = identified.reason;
        return false;
    }
    // The result's columns are the identity parts, then the key, then the imported columns. With
    // one identity part and two imported columns these are 0, 1, and 2 to 3.
    QStringList selected = m_identity;
    selected.append(KDatabase::quoteIdentifier(m_keyColumn));
    for (const QString &column : qAsConst(m_imported))
        selected.append(KDatabase::quoteIdentifier(column));
    QString select = QStringLiteral("select %1 from %2")
                         .arg(selected.join(QLatin1Char(',')), KDatabase::quoteIdentifier(m_table));
    if (!m_filter.isEmpty())
        select += QStringLiteral(" where ") + m_filter;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(select)) {
        m_error = tr("Cannot read the table %1: %2").arg(m_table, query.lastError().text());
        return false;
    }

    const int identityCount = m_identity.size();
    const int keyIndex = identityCount;
    // How many rows of each key of the sheet were matched so far.
    QHash<QString, int> matchedKeys;
    while (query.next()) {
        ++m_rowCount;
        const QString tableKey = query.value(keyIndex).toString();
        // The key as exported, else as typed without its blanks, else as a list names it.
        auto found = m_values.constFind(tableKey);
        // The fallbacks are tried only after an exact miss, so "A" and "A " stay apart when the
        // sheet holds both.
        if (found == m_values.constEnd()) {
            const auto typed = m_trimmedKeys.constFind(tableKey.trimmed());
            const auto listed = m_trimmedKeys.constFind(KExcelImport::normalisedKey(tableKey));
            if (typed != m_trimmedKeys.constEnd())
                found = m_values.constFind(typed.value());
            else if (listed != m_trimmedKeys.constEnd())
                found = m_values.constFind(listed.value());
        }
        if (found == m_values.constEnd())
            continue;
        // The table's n-th row of a key takes the sheet's n-th row of that key, or its last.
        int &occurrence = matchedKeys[found.key()];
        // With two sheet rows and three table rows of a key, the indexes are 0, 1 and 1, since
        // min(2, 1) is 1.
        const QStringList &cells = found.value().at(qMin(occurrence, found.value().size() - 1));
        ++occurrence;
        RowChange row;
        for (int i = 0; i < m_imported.size(); ++i) {
            const QVariant stored = query.value(keyIndex + 1 + i);
            const QString &cell = cells.at(i);
            if (sameValue(stored, cell))
                continue;
            const QVariant value = cell.isEmpty() ? QVariant() : QVariant(cell);
            row.columns.append(i);
            row.values.append(value);
            ++m_changedCells;
            // Only this list is capped; the counts and the rows to write go on.
            if (m_changes.size() < kChangesKept)
                m_changes.append({tableKey, m_imported.at(i), stored, value});
        }
        if (row.columns.isEmpty())
            continue;
        ++m_changingRows;
        for (int i = 0; i < identityCount; ++i)
            row.identity.append(query.value(i));
        // The identities of all changing rows lie here end to end, identityCount values for each
        // row.
        m_changedIdentities += row.identity;
        rows->append(row);
    }
    // Ends the select so that it is no longer active when apply() writes on the same connection.
    query.finish();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        if (!matchedKeys.contains(it.key()))
            m_unmatchedKeys.append(it.key());
    }
    // QHash keeps no fixed order, so without sorting the list could differ from run to run.
    std::sort(m_unmatchedKeys.begin(), m_unmatchedKeys.end());
    return true;
}

QString KColumnsImport::changedRowsCondition() const
{
    return KExcelImport::identityCondition(m_db, m_identity, m_changedIdentities);
}

bool KColumnsImport::preview()
{
    m_error.clear();
    QVector<RowChange> rows;
    return compare(&rows);
}

bool KColumnsImport::apply(const KProgressCallback &progress, KEditHistory *history, const QString &label)
{
    m_written = m_failed = 0;
    m_canceled = false;
    m_error.clear();

    // The rows are compared under the write lock, so that they are still the
    // same rows when they are written.
    KWriteTransaction transaction(m_db);
    const KResult begun = transaction.begin();
    if (!begun) {
        m_error = begun.reason;
        return false;
    }
    QVector<RowChange> rows;
    if (!compare(&rows))
        return false;
    if (rows.isEmpty())
        return true;
    KEditHistory::Change change;
    if (history) {
        // The history notes the old values here, so this has to come before the first update;
        // finishAndCommit() reads the new ones after the last.
        const KResult recording =
            history->beginChange(m_table, m_imported, changedRowsCondition(), {}, label, &change);
        if (!recording) {
            m_error = recording.message();
            return false;
        }
    }

    QString condition;
    for (const QString &column : qAsConst(m_identity))
        condition += (condition.isEmpty() ? QString() : QStringLiteral(" and ")) + column + QStringLiteral(" = ?");
    // One statement for each imported column, at its index in m_imported, so that row.columns
    // picks the statement directly. Mark 0 takes the new value and the marks from 1 on the
    // identity.
    QVector<QSqlQuery> updates;
    for (const QString &column : qAsConst(m_imported)) {
        QSqlQuery update(m_db);
        if (!update.prepare(QStringLiteral("update %1 set %2 = ? where %3")
                                .arg(KDatabase::quoteIdentifier(m_table), KDatabase::quoteIdentifier(column),
                                     condition))) {
            m_error = tr("Cannot write to the table %1: %2").arg(m_table, update.lastError().text());
            return false;
        }
        updates.append(update);
    }
    for (int r = 0; r < rows.size(); ++r) {
        // Returning here skips the commit, so the updates already run do not count and written()
        // goes back to 0.
        if (progress && !progress(r, rows.size())) {
            m_canceled = true;
            m_written = 0;
            return true;
        }
        const RowChange &row = rows.at(r);
        for (int c = 0; c < row.columns.size(); ++c) {
            QSqlQuery &update = updates[row.columns.at(c)];
            update.bindValue(0, row.values.at(c));
            for (int i = 0; i < row.identity.size(); ++i)
                update.bindValue(i + 1, row.identity.at(i));
            // An update that runs but does not hit exactly one row counts as failed too. A failed
            // cell does not stop the others, which are still committed.
            if (update.exec() && update.numRowsAffected() == 1) {
                ++m_written;
            } else {
                ++m_failed;
                if (m_error.isEmpty())
                    m_error = update.lastError().isValid() ? update.lastError().text()
                                                           : tr("A row is no longer in the table %1.").arg(m_table);
            }
        }
    }
    if (progress)
        progress(rows.size(), rows.size());
    for (QSqlQuery &update : updates)
        update.finish();
    const KResult committed = KEditHistory::finishAndCommit(history, change, transaction);
    if (!committed) {
        m_error = committed.message();
        m_written = 0;
        return false;
    }
    return true;
}
