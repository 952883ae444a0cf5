#pragma once

#include <QString>
#include <QStringList>

// Which brands the program serves, decided by the name of its executable.
namespace KBrandList {

// The program name from argv[0]: the part after the last "\" or "/",
// without its last "." and what follows.
QString appNameFromArgv0(const QString &argv0);

// Under its own name (any letter case) the program serves every brand.
bool isFullMode(const QString &appName);

// Full mode: the names before the first "." of the "*.db3" files in
// appFolder/config, in name order with case ignored. Otherwise appName alone.
QStringList brands(const QString &appName, const QString &appFolder);
}
