/*
 * Derives the program's mode and its brands from the executable's name: the name cut from argv[0]
 * either selects full mode, where the scheme files in the config folder name the brands, or is
 * itself the only brand.
 */
#include "KBrandList.h"

#include "KvNames.h"

#include <QDir>

namespace KBrandList {

QString appNameFromArgv0(const QString &argv0)
{
    // Without a separator both searches give -1, so mid(0) keeps the whole string.
    const int separator = qMax(argv0.lastIndexOf(QLatin1Char('\\')), argv0.lastIndexOf(QLatin1Char('/')));
    QString name = argv0.mid(separator + 1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

bool isFullMode(const QString &appName)
{
    return appName.compare(QLatin1String("KvUpgrade"), Qt::CaseInsensitive) == 0;
}

QStringList brands(const QString &appName, const QString &appFolder)
{
    if (!isFullMode(appName))
        return {appName};
    QDir config(QDir(appFolder).filePath(KvNames::configFolder()));
    const QStringList files = config.entryList({QLatin1Char('*') + KvNames::schemeEnding()}, QDir::Files,
                                               QDir::Name | QDir::IgnoreCase);
    QStringList result;
    for (const QString &file : files)
        result.append(file.section(QLatin1Char('.'), 0, 0));
    return result;
}

}
