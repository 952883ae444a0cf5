/*
 * Reads a key and value sheet into a hash and writes its values into one column of a database
 * table. apply() makes two passes: it first selects the filtered rows and notes the rowid and new
 * value of each match, then updates those rows inside one transaction. Table keys pass through
 * normalisedKey() before the lookup while readList() only trims the list's keys, so the two sides
 * are prepared differently. The counters and error text describe the latest apply() only.
 */
#include "KExcelImport.h"

#include "KDatabase.h"
#include "KExcelHelper.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>

QString KExcelImport::normalisedKey(const QString &key)
{
    QString normalised = key.trimmed();
    // The order of the two tests matters: "50HZ_60HZ_A" loses both prefixes and becomes "A", but
    // "60HZ_50HZ_A" fails the first test and ends as "50HZ_A".
    if (normalised.startsWith(QLatin1String("50HZ_")))
        normalised.remove(QStringLiteral("50HZ_"));
    if (normalised.startsWith(QLatin1String("60HZ_")))
        normalised.remove(QStringLiteral("60HZ_"));
    return normalised;
}

QHash<QString, QString> KExcelImport::readList(KExcelSheet *sheet)
{
    QHash<QString, QString> list;
    // A null sheet skips the loop and gives an empty list. Row 1 counts as data, so a heading with
    // both cells filled becomes an entry.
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

bool KExcelImport::apply(const QHash<QString, QString> &list, const Progress &progress)
{
    m_rowCount = m_written = m_failed = 0;
    m_canceled = false;
    m_error.clear();

    const QSqlRecord columns = m_db.record(m_table);
    // fieldName() gives an empty string for a number outside the table, which is how a missing
    // column is recognised below.
    const QString keyName = columns.fieldName(m_keyColumn);
    const QString valueName = columns.fieldName(m_valueColumn);
    const QString table = KDatabase::quoteIdentifier(m_table);
    const QString where = m_filter.isEmpty() ? QString() : QStringLiteral(" where ") + m_filter;

    // The rows by rowid, so that each matched row is written by itself
    // however many rows hold the same values.
    QSqlQuery rows(m_db);
    rows.setForwardOnly(true);
    const QString key = keyName.isEmpty() ? QStringLiteral("null") : KDatabase::quoteIdentifier(keyName);
    // The three-argument arg() fills all places in one pass, so a "%1" inside the filter's own
    // text is left alone.
    if (!rows.exec(QStringLiteral("select rowid, %1 from %2%3").arg(key, table, where))) {
        m_error = QStringLiteral("Cannot read the table %1: %2").arg(m_table, rows.lastError().text());
        return false;
    }
    QVector<QPair<qint64, QString>> matches;
    while (rows.next()) {
        ++m_rowCount;
        const auto found = list.constFind(normalisedKey(rows.value(1).toString()));
        if (found != list.constEnd())
            matches.append({rows.value(0).toLongLong(), found.value()});
    }
    // Ends the read before the transaction starts, so no open select stands beside the updates.
    rows.finish();
    if (matches.isEmpty())
        return true;
    if (valueName.isEmpty()) {
        m_failed = matches.size();
        m_error = QStringLiteral("The table %1 has no column number %2 to receive the values.")
                      .arg(m_table)
                      .arg(m_valueColumn);
        return true;
    }

    if (!m_db.transaction()) {
        m_error = QStringLiteral("Cannot write to the table %1: %2").arg(m_table, m_db.lastError().text());
        return false;
    }
    QSqlQuery update(m_db);
    if (!update.prepare(QStringLiteral("update %1 set %2 = ? where rowid = ?")
                            .arg(table, KDatabase::quoteIdentifier(valueName)))) {
        m_error = QStringLiteral("Cannot write to the table %1: %2").arg(m_table, update.lastError().text());
        m_db.rollback();
        return false;
    }
    for (int i = 0; i < matches.size(); ++i) {
        // Asked before each row, so done runs from 0 to total - 1 and includes failed rows. A
        // cancel leaves the loop but still reaches the commit; rows not yet tried count as neither
        // written nor failed.
        if (progress && !progress(i, matches.size())) {
            m_canceled = true;
            break;
        }
        update.bindValue(0, matches.at(i).second);
        update.bindValue(1, matches.at(i).first);
        if (update.exec() && update.numRowsAffected() == 1) {
            ++m_written;
        } else {
            ++m_failed;
            if (m_error.isEmpty())
                m_error = update.lastError().isValid() ? update.lastError().text()
                                                       : QStringLiteral("A row is no longer in the table %1.").arg(m_table);
        }
    }
    update.finish();
    // A failed commit undoes every update, so the written rows move to the failed ones: 3 written
    // and 2 failed become 0 and 5.
    if (!m_db.commit()) {
        m_error = QStringLiteral("Cannot save the changes to the table %1: %2").arg(m_table, m_db.lastError().text());
        m_db.rollback();
        m_failed += m_written;
        m_written = 0;
    }
    return true;
}
