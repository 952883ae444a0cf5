/*
 * Turns numbers into splash image names and plans the renames for a listing, without touching the
 * storage.
 */
#include "KSplashNaming.h"

namespace KSplashNaming {

QString nameOf(int number)
{
    return number == 0 ? QStringLiteral("Splash.jpg") : QStringLiteral("Splash%1.jpg").arg(number);
}

QString nextFreeName(const QStringList &names)
{
    for (int number = 0;; ++number) {
        if (!names.contains(nameOf(number)))
            return nameOf(number);
    }
}

QVector<QPair<QString, QString>> gapClosingRenames(const QStringList &listing)
{
    QVector<QPair<QString, QString>> renames;
    QStringList remaining = listing;
    for (int number = 0; !remaining.isEmpty(); ++number) {
        const QString expected = nameOf(number);
        if (remaining.removeOne(expected))
            continue;
        // Order counts: for Splash1.jpg and Splash3.jpg, the first rename frees the name
        // Splash1.jpg, which the second then takes.
        renames.append({remaining.takeFirst(), expected});
    }
    return renames;
}

}
