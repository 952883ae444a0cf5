#pragma once

#include <QString>

// What stands at a path that should be a file to read, in words for messages.
namespace KFileKind {

// Empty when path is a regular file (or a link to one); otherwise what it is:
// "does not exist", "is a folder, not a file", "is a named pipe (FIFO), not a
// file", "is a device, not a file", ...
QString notAFile(const QString &path);
}
