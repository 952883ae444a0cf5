/*
 * Forms a brand's folder name by prefix alone: X gives DRAV_X.
 */
#include "KUpgradeContext.h"

QString brandFolderOf(const QString &brand)
{
    return QStringLiteral("DRAV_") + brand;
}
