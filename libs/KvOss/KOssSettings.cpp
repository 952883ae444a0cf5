/*
 * Builds the storage settings in layers: defaults, then the group "storage" of an INI file, then
 * environment variables, each replacing single values of the layer before. The bucket folder is
 * made absolute last, so a relative one counts from the INI file's folder whichever layer it came
 * from.
 */
#include "KOssSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// An empty variable counts as unset, so the environment can replace a value of the file but not
// blank it.
QString environment(const char *name, const QString &fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? fallback : QString::fromLocal8Bit(value);
}

}

QString KOssSettings::group()
{
    return QStringLiteral("storage");
}

QStringList KOssSettings::keys()
{
    return {QStringLiteral("backend"),  QStringLiteral("localFolder"), QStringLiteral("endpoint"),
            QStringLiteral("bucket"),   QStringLiteral("region"),      QStringLiteral("pathStyle"),
            QStringLiteral("publicUrlPrefix"), QStringLiteral("profile")};
}

KOssSettings KOssSettings::load(const QString &iniPath)
{
    KOssSettings settings;
    // A missing file is no error to QSettings: the defaults given below then apply.
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(group());
    settings.backend = ini.value(QStringLiteral("backend"), settings.backend).toString();
    // With an INI file in /srv/kv, the default ends up as /srv/kv/bucket.
    settings.localFolder = ini.value(QStringLiteral("localFolder"), QStringLiteral("bucket")).toString();
    settings.endpoint = ini.value(QStringLiteral("endpoint")).toString();
    settings.bucket = ini.value(QStringLiteral("bucket")).toString();
    settings.region = ini.value(QStringLiteral("region"), QStringLiteral("us-east-1")).toString();
    settings.pathStyle = ini.value(QStringLiteral("pathStyle"), true).toBool();
    settings.publicUrlPrefix = ini.value(QStringLiteral("publicUrlPrefix")).toString();
    settings.profile = ini.value(QStringLiteral("profile")).toString();
    settings.acceptUnguardedWrites = ini.value(QStringLiteral("acceptUnguardedWrites"), false).toBool();
    ini.endGroup();

    // Lower-cased because the backend is chosen by exact comparison: "S3" becomes "s3".
    settings.backend = environment("KV_OSS_BACKEND", settings.backend).toLower();
    settings.localFolder = environment("KV_OSS_LOCAL_FOLDER", settings.localFolder);
    settings.endpoint = environment("KV_OSS_ENDPOINT", settings.endpoint);
    settings.bucket = environment("KV_OSS_BUCKET", settings.bucket);
    settings.region = environment("KV_OSS_REGION", settings.region);
    settings.publicUrlPrefix = environment("KV_OSS_PUBLIC_URL", settings.publicUrlPrefix);
    settings.profile = environment("AWS_PROFILE", settings.profile);
    // The empty fallback tells unset from set, so an unset variable leaves the file's choice
    // alone. A set one turns path style on with "1" or "true" in any case; other text, such as
    // "yes", turns it off.
    const QString pathStyle = environment("KV_OSS_PATH_STYLE", QString());
    if (!pathStyle.isEmpty())
        settings.pathStyle = pathStyle == QLatin1String("1") || pathStyle.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    const QString accept = environment("KV_OSS_ACCEPT_UNGUARDED_WRITES", QString());
    if (!accept.isEmpty())
        settings.acceptUnguardedWrites = accept == QLatin1String("1") || accept.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;

    // A relative bucket folder lies beside the settings file.
    if (!settings.localFolder.isEmpty() && QDir::isRelativePath(settings.localFolder))
        settings.localFolder = QFileInfo(iniPath).absoluteDir().filePath(settings.localFolder);
    return settings;
}
