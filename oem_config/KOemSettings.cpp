/*
 * Finds the settings file and takes the password from the environment or else from that file, read
 * anew at each call.
 */
#include "KOemSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace KOemSettings {

QString settingsFilePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KvOemConfig.settings.ini"));
}

namespace {
const QString kPasswordKey = QStringLiteral("productDbPassword");
}

KSettingsLayout::Layout layout()
{
    return {{QString(), {kPasswordKey}}};
}

QString productDbPassword()
{
    const QByteArray fromEnvironment = qgetenv("KV_PRODUCT_DB_PASSWORD");
    // An unset variable and an empty one look the same here; both fall through to the file.
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    return settings.value(kPasswordKey).toString();
}

}
