#include "KVersionNumber.h"

namespace KVersionNumber {

bool isValid(const QString &version)
{
    const int point = version.indexOf(QLatin1Char('.'));
    const QStringView text(version);
    const QStringView whole = point < 0 ? text : text.left(point);
    const QStringView fraction = point < 0 ? QStringView() : text.mid(point + 1);
    auto allDigits = [](QStringView part) {
        for (const QChar c : part) {
            // Compares with ASCII digits because QChar::isDigit would also accept digits of other
            // scripts.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        return true;
    };
    return !whole.isEmpty() && allDigits(whole) && (point < 0 || (!fraction.isEmpty() && allDigits(fraction)));
}

double value(const QString &version)
{
    return isValid(version) ? version.toDouble() : 0.0;
}

QString proposeNext(const QString &current)
{
    if (current.isEmpty())
        return QString();
    // For "1.23" this is 4 - 1 - 2 = 1, a step of 0.01. Without a point indexOf gives -1, so "12"
    // also gets 1 and becomes 12.01.
    const int zeros = current.size() - current.indexOf(QLatin1Char('.')) - 2;
    const double step = (QStringLiteral("0.") + QString(qMax(0, zeros), QLatin1Char('0')) + QLatin1Char('1')).toDouble();
    return QString::number(value(current) + step, 'g', 6);
}

QString highest(const QStringList &versions)
{
    QString found;
    for (const QString &version : versions) {
        if (isValid(version) && (found.isEmpty() || value(version) > value(found)))
            found = version;
    }
    return found;
}

QString tag(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("Unknown");
    return QString(version).replace(QLatin1Char('.'), QLatin1Char('_'));
}

}
