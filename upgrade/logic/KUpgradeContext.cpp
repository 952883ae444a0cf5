#include "KUpgradeContext.h"

QString upgradeFolder;

QString &currentBrand()
{
    static QString brand;
    return brand;
}

QString brandFolderOf(const QString &brand)
{
    return QStringLiteral("DRAV_") + brand;
}

QString brandFolder()
{
    return brandFolderOf(currentBrand());
}

QString brandObjectKey(const QString &name)
{
    return brandFolder() + QLatin1Char('/') + name;
}
