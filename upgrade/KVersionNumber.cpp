/*
 * Reads a version as one decimal number, so that "1.10" equals "1.1", and derives the next
 * proposal or a tag from its text.
 */
#include "KVersionNumber.h"

namespace KVersionNumber {

double value(const QString &version)
{
    return version.toDouble();
}

bool isNumber(const QString &version)
{
    bool ok = false;
    version.toDouble(&ok);
    return ok;
}

QString proposeNext(const QString &current)
{
    if (current.isEmpty())
        return QString();
    // The step is one unit of the last decimal: "1.25" gives zeros 1, step 0.01 and the proposal
    // "1.26".
    const int zeros = current.size() - current.indexOf(QLatin1Char('.')) - 2;
    const double step = (QStringLiteral("0.") + QString(qMax(0, zeros), QLatin1Char('0')) + QLatin1Char('1')).toDouble();
    return QString::number(value(current) + step, 'g', 6);
}

QString tag(const QString &version)
{
    if (version.isEmpty())
        return QStringLiteral("Unknown");
    return QString(version).replace(QLatin1Char('.'), QLatin1Char('_'));
}

}
