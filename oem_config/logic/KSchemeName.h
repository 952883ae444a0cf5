#pragma once

#include <QString>

// Checks a scheme name typed by the user before it becomes a file in the
// config folder: the name (with or without its ".db3" ending) must be a plain
// file name on every system the schemes travel to.
namespace KSchemeName {
// Empty when name can be used; otherwise why not, for the user.
QString problem(const QString &name);
}
