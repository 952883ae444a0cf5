/*
 * Collects columns as pairs of a name and a finished SQL literal, then joins them into one insert
 * statement. Values are escaped as they are added, since nothing is bound later, and both lists in
 * the statement follow the order of the add calls.
 */
#include "KSqlHelper.h"
#include "KDatabase.h"

#include <QStringList>

#include <cmath>

KSqlHelper::KSqlHelper(const QString &unused)
{
    Q_UNUSED(unused)
}

QString KSqlHelper::textLiteral(const QString &value)
{
    QString escaped = value;
    // Doubling each quote keeps the text inside its literal: O'Brien becomes 'O''Brien'.
    escaped.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

QString KSqlHelper::doubleLiteral(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("NULL");
    // 17 significant digits bring back the same double: 0.1 gives 0.10000000000000001, while 3.0
    // gives 3 and gains its .0 below.
    QString text = QString::number(value, 'g', 17);
    // Keep the value a real number when it reads back, not an integer.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void KSqlHelper::addParameter(const QString &column, bool value)
{
    m_columns.append({column, value ? QStringLiteral("1") : QStringLiteral("0")});
}

void KSqlHelper::addParameter(const QString &column, int value)
{
    m_columns.append({column, QString::number(value)});
}

void KSqlHelper::addParameter(const QString &column, double value)
{
    m_columns.append({column, doubleLiteral(value)});
}

void KSqlHelper::addParameter(const QString &column, const QString &value)
{
    m_columns.append({column, textLiteral(value)});
}

void KSqlHelper::addNull(const QString &column)
{
    m_columns.append({column, QStringLiteral("NULL")});
}

QString KSqlHelper::getInsertRecordSql(const QString &table) const
{
    QStringList names;
    QStringList values;
    for (const auto &column : m_columns) {
        names.append(KDatabase::quoteIdentifier(column.first));
        values.append(column.second);
    }
    // One arg() call fills the three markers in a single pass, so a %2 inside a value stays as it
    // is.
    return QStringLiteral("insert into %1 (%2) values (%3)")
        .arg(KDatabase::quoteIdentifier(table), names.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
}
