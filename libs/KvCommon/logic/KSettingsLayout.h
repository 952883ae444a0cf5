#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Which keys of a settings file are read from which group: "" for the keys
// above the first [group] line. QSettings finds nothing for a key written in
// another group, without a word; these name such keys.
namespace KSettingsLayout {

using Layout = QMap<QString, QStringList>;

// One line for each key of layout that stands in a group it is not read from.
QStringList misplacedKeys(const QString &iniPath, const Layout &layout);

// Writes misplacedKeys to standard error, once per file in a process.
void reportMisplacedKeys(const QString &iniPath, const Layout &layout);

}
