/*
 * Matches a key-to-value list against the rows of one table and writes the values into one of its
 * columns. The dry run and the real run share one matching pass, which reads the filtered rows,
 * looks up each row's normalised key and collects identities and counts. The real run makes that
 * pass inside its write transaction, then updates row by row by identity, and can record the
 * change as one undo step. Counts and changed rows are members that the next run overwrites.
 */
#include "KExcelImport.h"

#include "KDatabase.h"
#include "KEditHistory.h"
#include "KExcelHelper.h"
#include "KWriteTransaction.h"

#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

// The order of the two steps shows in the result: "50HZ_60HZ_A1" becomes "A1", but "60HZ_50HZ_A1"
// becomes "50HZ_A1", since the first test is not made again. The matching pass applies this to the
// table's keys only and takes the list's keys as they stand.
QString KExcelImport::normalisedKey(const QString &key)
{
    QString normalised = key.trimmed();
    if (normalised.startsWith(QLatin1String("50HZ_")))
        normalised.remove(QStringLiteral("50HZ_"));
    if (normalised.startsWith(QLatin1String("60HZ_")))
        normalised.remove(QStringLiteral("60HZ_"));
    return normalised;
}

QHash<QString, QString> KExcelImport::readList(KExcelSheet *sheet)
{
    QHash<QString, QString> list;
    for (int row = 1; sheet; ++row) {
        const QString key = KExcelHelper::cellValue(sheet, row, 1).trimmed();
        const QString value = KExcelHelper::cellValue(sheet, row, 2).trimmed();
        if (key.isEmpty() || value.isEmpty())
            break;
        list.insert(key, value);
    }
    return list;
}

KExcelImport::KExcelImport(const QSqlDatabase &db, const QString &table, const QString &filter, int keyColumn,
                           int valueColumn)
    : m_db(db)
    , m_table(table)
    , m_filter(filter)
    , m_keyColumn(keyColumn)
    , m_valueColumn(valueColumn)
{
}

bool KExcelImport::readMatches(const QHash<QString, QString> &list, QVector<Match> *matches)
{
    m_rowCount = m_matched = m_changing = 0;
    m_unmatchedKeys.clear();
    m_changes.clear();
    m_changedIdentities.clear();
    matches->clear();

    // Each matched row is written by itself, however many rows hold the same
    // values, so it needs an identity that no column of the table can hide.
    const KResult identified = KDatabase::rowIdentity(m_db, m_table, m_identity);
    if (!identified) {
        m_error = identified.reason;
        return false;
    }
    const QSqlRecord columns = m_db.record(m_table);
    const QString keyName = columns.fieldName(m_keyColumn);
    m_valueName = columns.fieldName(m_valueColumn);
    // A column number out of range gives an empty name. Selecting null in its place keeps the
    // positions below fixed: with a two-column identity, values 0 and 1 are the identity, 2 the
    // key and 3 the current value.
    const auto columnOrNull = [](const QString &name) {
        return name.isEmpty() ? QStringLiteral("null") : KDatabase::quoteIdentifier(name);
    };
    QString select = QStringLiteral("select %1, %2, %3 from %4")
                         .arg(m_identity.join(QLatin1Char(',')), columnOrNull(keyName), columnOrNull(m_valueName),
                              KDatabase::quoteIdentifier(m_table));
    if (!m_filter.isEmpty())
        select += QStringLiteral(" where ") + m_filter;

    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    if (!rows.exec(select)) {
        m_error = tr("Cannot read the table %1: %2").arg(m_table, rows.lastError().text());
        return false;
    }
    const int identityCount = m_identity.size();
    QSet<QString> matchedKeys;
    while (rows.next()) {
        ++m_rowCount;
        const QString tableKey = rows.value(identityCount).toString();
        const QString key = normalisedKey(tableKey);
        // Several rows may share one list entry: "50HZ_A1" and "60HZ_A1" both take the value of
        // "A1".
        const auto found = list.constFind(key);
        if (found == list.constEnd())
            continue;
        ++m_matched;
        matchedKeys.insert(key);
        Match match;
        match.identity.reserve(identityCount);
        for (int i = 0; i < identityCount; ++i)
            match.identity.append(rows.value(i));
        const QVariant current = rows.value(identityCount + 1);
        // NULL reads as empty text, so it is tested by itself to count as a change even against an
        // empty value. The rest compares as text: a stored 1.5 against "1.50" counts as changing.
        if (!m_valueName.isEmpty() && (current.isNull() || current.toString() != found.value())) {
            ++m_changing;
            if (m_changes.size() < kChangesKept)
                m_changes.append({tableKey.trimmed(), current, found.value()});
            m_changedIdentities += match.identity;
        }
        // Rows that already hold the value are kept too, so apply() goes over the matched rows,
        // not just the changing ones.
        match.value = found.value();
        matches->append(match);
    }
    rows.finish();
    for (auto it = list.cbegin(); it != list.cend(); ++it) {
        if (!matchedKeys.contains(it.key()))
            m_unmatchedKeys.append(it.key());
    }
    std::sort(m_unmatchedKeys.begin(), m_unmatchedKeys.end());
    return true;
}

QString KExcelImport::changedRowsCondition() const
{
    return identityCondition(m_db, m_identity, m_changedIdentities);
}

// The values go in as literals, so the condition needs no bound values. One identity column with 3
// and 7 gives "rowid in (3,7)"; two columns a and b with 1, 2, 3, 4 give "(a,b) in (values
// (1,2),(3,4))".
QString KExcelImport::identityCondition(const QSqlDatabase &db, const QStringList &identity,
                                        const QVector<QVariant> &identities)
{
    if (identities.isEmpty() || identity.isEmpty())
        return QString();
    QSqlDriver *driver = db.driver();
    auto literal = [driver](const QVariant &value) {
        QSqlField field(QString(), value.type());
        field.setValue(value);
        return driver->formatValue(field);
    };
    const int identityCount = identity.size();
    QStringList rows;
    for (int start = 0; start + identityCount <= identities.size(); start += identityCount) {
        QStringList values;
        for (int i = 0; i < identityCount; ++i)
            values.append(literal(identities.at(start + i)));
        rows.append(identityCount == 1 ? values.constFirst() : QStringLiteral("(%1)").arg(values.join(QLatin1Char(','))));
    }
    if (identityCount == 1)
        return QStringLiteral("%1 in (%2)").arg(identity.constFirst(), rows.join(QLatin1Char(',')));
    return QStringLiteral("(%1) in (values %2)").arg(identity.join(QLatin1Char(',')), rows.join(QLatin1Char(',')));
}

bool KExcelImport::preview(const QHash<QString, QString> &list)
{
    m_error.clear();
    QVector<Match> matches;
    return readMatches(list, &matches);
}

// Failed rows, a missing value column and a cancel all still return true, so the caller has to
// look at failed(), error() and wasCanceled() as well.
bool KExcelImport::apply(const QHash<QString, QString> &list, const KProgressCallback &progress, KEditHistory *history,
                         const QString &label)
{
    m_written = m_failed = 0;
    m_canceled = false;
    m_error.clear();

    // The rows are read under the write lock, so that they are still the
    // same rows when they are written.
    KWriteTransaction transaction(m_db);
    const KResult begun = transaction.begin();
    if (!begun) {
        m_error = begun.reason;
        return false;
    }
    QVector<Match> matches;
    if (!readMatches(list, &matches))
        return false;
    if (matches.isEmpty())
        return true;
    if (m_valueName.isEmpty()) {
        m_failed = matches.size();
        m_error = tr("The table %1 has no column number %2 to receive the values.")
                      .arg(m_table)
                      .arg(m_valueColumn);
        return true;
    }

    // The old values are taken here, so this has to come before the first update. The condition
    // covers the changing rows only; rows that already hold their value stay out of the step.
    KEditHistory::Change change;
    const bool recording = history && m_changing > 0;
    if (recording) {
        const KResult begunChange =
            history->beginChange(m_table, {m_valueName}, changedRowsCondition(), {}, label, &change);
        if (!begunChange) {
            m_error = begunChange.message();
            return false;
        }
    }

    QStringList conditions;
    for (const QString &column : qAsConst(m_identity))
        conditions.append(column + QStringLiteral(" = ?"));
    QSqlQuery update(m_db);
    if (!update.prepare(QStringLiteral("update %1 set %2 = ? where %3")
                            .arg(KDatabase::quoteIdentifier(m_table), KDatabase::quoteIdentifier(m_valueName),
                                 conditions.join(QStringLiteral(" and "))))) {
        m_error = tr("Cannot write to the table %1: %2").arg(m_table, update.lastError().text());
        return false;
    }
    for (int i = 0; i < matches.size(); ++i) {
        // Asked before row i is written, so a false at i = 3 leaves three rows tried. The break
        // leads on to the commit below, which keeps them.
        if (progress && !progress(i, matches.size())) {
            m_canceled = true;
            break;
        }
        const Match &match = matches.at(i);
        // Position 0 is the value; the identity follows from 1, in the order of the conditions.
        // The value is bound as text, and SQLite's column affinity decides how it is stored.
        update.bindValue(0, match.value);
        for (int column = 0; column < match.identity.size(); ++column)
            update.bindValue(column + 1, match.identity.at(column));
        // An update that runs but hits no row counts as failed too. One failure does not stop the
        // others, and only the first reason is kept.
        if (update.exec() && update.numRowsAffected() == 1) {
            ++m_written;
        } else {
            ++m_failed;
            if (m_error.isEmpty())
                m_error = update.lastError().isValid() ? update.lastError().text()
                                                       : tr("A row is no longer in the table %1.").arg(m_table);
        }
    }
    update.finish();
    const KResult committed = KEditHistory::finishAndCommit(recording ? history : nullptr, change, transaction);
    if (!committed) {
        m_error = committed.message();
        m_written = 0;
        return false;
    }
    return true;
}
