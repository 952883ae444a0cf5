#pragma once

#include "KResult.h"

#include <QString>

// SQLite copies of Access files, on which the tools' statements (IN lists,
// bracketed names, joins, ordering) run where no Access driver exists. A copy
// holds every user table of the file and is kept in the cache folder until the
// file's size or time of change differs; the Access file itself is only read.
// The folder and the copies are the owner's alone (0700 and 0600).
namespace KAccessCache {

// What reading one Access file may cost. The reading runs in a child
// process (the tool kv_access_copy beside the program), so that a damaged
// file that makes libmdb loop, grow or crash ends in a message instead of
// taking the program with it.
struct Limits
{
    // Address space of the reader: a sound file needs a few tens of MB.
    qint64 memoryBytes = qint64(1024) * 1024 * 1024;
    // The reader reports progress every few thousand rows and every table.
    int stallSeconds = 15;
    int totalSeconds = 30 * 60;
};
Limits limits();
void setLimits(const Limits &limits);

// Sets copyPath to the up-to-date copy of the Access file at accessPath,
// built when missing; empty on failure.
KResult sqliteCopyOf(const QString &accessPath, QString &copyPath);

// Folder that holds the copies.
QString cacheFolder();

}
