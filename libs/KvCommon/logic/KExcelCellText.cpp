/*
 * Converts a stored cell value to the text shown for it. kindOfFormat() sorts a number format into
 * plain number, date, time or both, and that kind tells serialDate() which parts to write; serials
 * outside its range are written by number() instead. The functions keep no state.
 */
#include "KExcelCellText.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>

namespace KExcelCellText {

QString number(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    // Whole numbers take the integer path, which never writes an exponent; the bound keeps the
    // cast within qint64. Other values are rounded to 15 digits, so 0.1 + 0.2 reads "0.3".
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'g', 15);
}

QString serialDate(double serial, NumberKind kind, bool date1904)
{
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return number(serial);
    // The whole serial is rounded to seconds before it is split, so a time just short of midnight
    // carries into the next day: 0.999999 becomes 86400 seconds, which is day 1 at 00:00:00.
    // Rounding the time alone could give 86400 seconds within the old day.
    qint64 seconds = std::llround(serial * 86400.0);
    const qint64 day = seconds / 86400;
    seconds %= 86400;
    const QString time = QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("hh:mm:ss"));
    // The day is dropped here, so 1.25 as a time reads "06:00:00".
    if (kind == NumberKind::Time)
        return time;

    QString date;
    if (date1904) {
        date = QDate(1904, 1, 1).addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
    } else if (day == 60) {
        // The 1900 system counts a 29 February 1900 that never was, as the spreadsheet shows it.
        date = QStringLiteral("1900-02-29");
    } else {
        // The base moves back by one day after the extra 29 February: day 59 is 1900-02-28 and day
        // 61 is 1900-03-01.
        const QDate base = day < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
        date = base.addDays(day).toString(QStringLiteral("yyyy-MM-dd"));
    }
    return kind == NumberKind::Date ? date : date + QLatin1Char(' ') + time;
}

// A format code, when there is one, decides alone and the id is ignored. The scan only collects
// which letters occur; the kind is chosen after it.
NumberKind kindOfFormat(int builtinId, const QString &formatCode)
{
    if (formatCode.isEmpty()) {
        if ((builtinId >= 14 && builtinId <= 17) || (builtinId >= 27 && builtinId <= 36)
            || (builtinId >= 50 && builtinId <= 58))
            return NumberKind::Date;
        if ((builtinId >= 18 && builtinId <= 21) || (builtinId >= 45 && builtinId <= 47))
            return NumberKind::Time;
        if (builtinId == 22)
            return NumberKind::DateTime;
        return NumberKind::Number;
    }

    // Only the letters of the first section count; quoted text, escaped
    // characters and bracketed colours or locales do not.
    bool hasDate = false;
    bool hasTime = false;
    bool hasMonthOrMinute = false;
    bool quoted = false;
    for (int i = 0; i < formatCode.size(); ++i) {
        const QChar c = formatCode.at(i).toLower();
        if (quoted) {
            quoted = c != QLatin1Char('"');
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after one of these is literal, padding or fill, so it is skipped even
            // when it is a date letter.
            ++i;
        } else if (c == QLatin1Char('[')) {
            const int end = formatCode.indexOf(QLatin1Char(']'), i);
            // Bracketed hours, minutes or seconds mean elapsed time. Other brackets are skipped
            // whole, or the d of "[Red]" would count as a day.
            const QString inside = formatCode.mid(i + 1, end < 0 ? -1 : end - i - 1).toLower();
            if (inside == QLatin1String("h") || inside == QLatin1String("hh") || inside == QLatin1String("mm")
                || inside == QLatin1String("ss"))
                hasTime = true;
            if (end < 0)
                break;
            i = end;
        } else if (c == QLatin1Char(';')) {
            break;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y')) {
            hasDate = true;
        } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
            hasTime = true;
        } else if (c == QLatin1Char('m')) {
            hasMonthOrMinute = true;
        } else if (c == QLatin1Char('g') && formatCode.mid(i, 7).compare(QLatin1String("general"), Qt::CaseInsensitive) == 0) {
            i += 6;
        }
    }
    // The letter m is a month or a minute, settled once the other letters are known: "hh:mm" is a
    // time, while "mm" alone is a date.
    if (hasMonthOrMinute && !hasTime)
        hasDate = true;
    if (hasDate && hasTime)
        return NumberKind::DateTime;
    if (hasDate)
        return NumberKind::Date;
    if (hasTime)
        return NumberKind::Time;
    return NumberKind::Number;
}

QString boolean(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

}
