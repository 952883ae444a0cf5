/*
 * Turns the sale marks of a JSON file into updates of two scheme tables. read() parses the file
 * and keeps its two arrays; apply() then runs one update per entry inside a single transaction,
 * where a failing entry is counted and does not stop the rest. Both report through m_error:
 * apply() clears it and keeps the first entry's error, unless a failed commit replaces it.
 */
#include "KOldJsonImport.h"

#include "KDatabase.h"
#include "KJsonFunc.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

namespace {

// A whole JSON number; 0 for anything else, also for a number with a fraction.
qint64 wholeNumber(const QJsonValue &value)
{
    const double number = value.toDouble();
    // Above this limit a double no longer holds every whole number, so an id could silently become
    // its neighbour. 12.0 gives 12, while 12.5 and the text "12" give 0.
    if (!value.isDouble() || number != std::floor(number) || std::fabs(number) > 9007199254740992.0)
        return 0;
    return static_cast<qint64>(number);
}

// Only the JSON literal true counts.
int saleFlag(const QJsonObject &entry)
{
    const QJsonValue flag = entry.value(QStringLiteral("is_not_for_sale"));
    return flag.isBool() && flag.toBool() ? 1 : 0;
}

// A missing code is the empty text, which must not be bound as NULL.
QString productCode(const QJsonObject &entry)
{
    const QString code = entry.value(QStringLiteral("product_code")).toString();
    // Bound as NULL, the code would match no row at all, since a comparison with NULL is never
    // true in SQL.
    return code.isNull() ? QStringLiteral("") : code;
}

}

bool KOldJsonImport::read(const QString &path)
{
    // Emptied first, so that a failed read leaves no entries of an earlier file for apply().
    m_series = QJsonArray();
    m_products = QJsonArray();
    m_error.clear();
    QJsonDocument document;
    if (!KJsonFunc::readFileToJsonDoc(path, document, &m_error))
        return false;
    if (!document.isObject()) {
        m_error = QStringLiteral("%1 holds no sale marks: its top level is not a JSON object.").arg(path);
        return false;
    }
    const QJsonObject top = document.object();
    // A missing key or a value that is no array gives an empty array, so such a file is read
    // successfully with fewer or no entries.
    m_series = top.value(QStringLiteral("series_table")).toArray();
    m_products = top.value(QStringLiteral("idx_table")).toArray();
    return true;
}

void KOldJsonImport::countResult(bool ok, const QString &error)
{
    // Success means that the statement ran; an update that matches no row counts as applied too.
    if (ok) {
        ++m_applied;
        return;
    }
    ++m_failed;
    if (m_error.isEmpty())
        m_error = error;
}

bool KOldJsonImport::apply(KDatabase &scheme, const Progress &progress)
{
    m_applied = m_failed = 0;
    m_canceled = false;
    m_error.clear();
    if (!scheme.transaction()) {
        m_error = scheme.lastError();
        return false;
    }

    const qint64 total = entryCount();
    qint64 done = 0;
    for (const QJsonValue &value : qAsConst(m_series)) {
        // Reports the entries finished before this one: three entries give 0, 1 and 2 of 3.
        if (progress && !progress(done++, total)) {
            m_canceled = true;
            break;
        }
        const QJsonObject entry = value.toObject();
        // Both inserted values are integers, so no text from the file gets into the statement.
        const bool ok = scheme.exec(QStringLiteral("update __product_series set [is_not_for_sale] = %1 where [id_series] = %2")
                                        .arg(saleFlag(entry))
                                        .arg(wholeNumber(entry.value(QStringLiteral("id_series")))));
        countResult(ok, scheme.lastError());
    }

    // One prepared statement per flag value; the code is always a bound value.
    QSqlQuery updates[2] = {QSqlQuery(scheme.getSqlDatabase()), QSqlQuery(scheme.getSqlDatabase())};
    for (int flag = 0; flag < 2; ++flag)
        updates[flag].prepare(
            QStringLiteral("update __product_idx set [is_not_for_sale] = %1 where [product_code] = ?").arg(flag));
    for (int i = 0; i < m_products.size() && !m_canceled; ++i) {
        if (progress && !progress(done++, total)) {
            m_canceled = true;
            break;
        }
        const QJsonObject entry = m_products.at(i).toObject();
        QSqlQuery &update = updates[saleFlag(entry)];
        update.bindValue(0, productCode(entry));
        const bool ok = update.exec();
        countResult(ok, update.lastError().text());
    }
    // A statement that is still active can keep SQLite from committing.
    for (QSqlQuery &update : updates)
        update.finish();

    if (!scheme.commit()) {
        m_error = QStringLiteral("Cannot save the sale marks in the scheme: %1")
                      .arg(scheme.getSqlDatabase().lastError().text());
        scheme.rollback();
        // The rollback undid the applied entries as well: 5 applied and 2 failed become 0 and 7.
        m_failed += m_applied;
        m_applied = 0;
        return false;
    }
    return true;
}
