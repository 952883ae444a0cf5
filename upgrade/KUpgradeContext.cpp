/*
 * Keeps the brand and folder shared by the pages and derives storage keys: brand "X" and "a.jpg"
 * give "DRAV_X/a.jpg".
 */
#include "KUpgradeContext.h"

QString upgradeFolder;

QString &currentBrand()
{
    static QString brand;
    return brand;
}

QString brandFolder()
{
    return QStringLiteral("DRAV_") + currentBrand();
}

QString brandObjectKey(const QString &name)
{
    return brandFolder() + QLatin1Char('/') + name;
}
