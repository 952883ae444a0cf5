#pragma once

#include "KSettingsLayout.h"

#include <QString>

// Deployment settings of KvOemConfig, read from "KvOemConfig.settings.ini"
// beside the program; an environment variable overrides the file. The file
// also remembers the folders last used in the file dialogs.
namespace KOemSettings {
QString settingsFilePath();
// The settings file of the program folder programFolder.
QString settingsFilePath(const QString &programFolder);
// Its keys by group: all above the first group line.
KSettingsLayout::Layout layout();
// Password of the master product database (KV_PRODUCT_DB_PASSWORD overrides).
QString productDbPassword();
QString productDbPassword(const QString &programFolder);

// The kinds of file the dialogs ask for, each with its own remembered folder.
enum class FileKind { ExcelList, OldJson, PictureExport };
// Where a file dialog for kind starts: the folder last used for it while it
// still exists, else the user's documents folder, else the home folder.
QString startFolder(FileKind kind);
// Remembers the folder of path (a file, or a folder for the picture export) for kind.
void rememberFolder(FileKind kind, const QString &path);
}
