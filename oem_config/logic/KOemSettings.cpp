/*
 * Locates an INI file beside the program and reads or writes single keys in it. The functions that
 * need the file open their own QSettings and keep no state between calls. startFolder() finds what
 * rememberFolder() stored because both take the key from folderKey().
 */
#include "KOemSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace KOemSettings {

namespace {

// A new kind needs its own case here; without one it would get the null key.
QString folderKey(FileKind kind)
{
    switch (kind) {
    case FileKind::ExcelList:
        return QStringLiteral("lastFolders/excelList");
    case FileKind::OldJson:
        return QStringLiteral("lastFolders/oldJson");
    case FileKind::PictureExport:
        return QStringLiteral("lastFolders/pictureExport");
    }
    return QString();
}

}

QString settingsFilePath()
{
    return settingsFilePath(QCoreApplication::applicationDirPath());
}

QString settingsFilePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("KvOemConfig.settings.ini"));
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
    return productDbPassword(QCoreApplication::applicationDirPath());
}

QString productDbPassword(const QString &programFolder)
{
    const QByteArray fromEnvironment = qgetenv("KV_PRODUCT_DB_PASSWORD");
    // A variable that is set but empty counts as not set, and the file's value is used.
    if (!fromEnvironment.isEmpty())
        return QString::fromUtf8(fromEnvironment);
    QSettings settings(settingsFilePath(programFolder), QSettings::IniFormat);
    return settings.value(kPasswordKey).toString();
}

QString startFolder(FileKind kind)
{
    const QSettings settings(settingsFilePath(), QSettings::IniFormat);
    const QString remembered = settings.value(folderKey(kind)).toString();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir())
        return remembered;
    // A folder that is not there would be offered as a file name.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void rememberFolder(FileKind kind, const QString &path)
{
    const QFileInfo chosen(path);
    // For a picture export the path is itself the folder and is stored whole; for a file such as
    // "D:/lists/a.xlsx" the stored folder is "D:/lists".
    const QString folder = kind == FileKind::PictureExport ? chosen.absoluteFilePath() : chosen.absolutePath();
    // The change is written to the file at the latest when this object goes out of scope.
    QSettings settings(settingsFilePath(), QSettings::IniFormat);
    settings.setValue(folderKey(kind), folder);
}

}
