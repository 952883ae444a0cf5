#pragma once

#include "KResult.h"

#include <QString>

namespace KFileReplace {

// Moves the finished file from onto to in one step of the file system,
// replacing a file (or link) of that name: to is always either the old file
// or the new one, and an existing file stays as it was when the move fails.
// The failure gives the system's reason.
KResult replace(const QString &from, const QString &to);
}
