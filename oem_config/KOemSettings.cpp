#include "KOemSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace KOemSettings {

QString settingsFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KvOemConfig.settings.ini"));
}

QString productDbPassword()
{
    const QByteArray fromEnvironment = qgetenv("KV_PRODUCT_DB_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("productDbPassword")).toString();
}

}
