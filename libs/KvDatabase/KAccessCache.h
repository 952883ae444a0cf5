#pragma once

#include <QString>

// SQLite copies of Access files, on which the tools' statements (IN lists,
// bracketed names, joins, ordering) run where no Access driver exists. A copy
// holds every user table of the file and is kept in the cache folder until the
// file's size or time of change differs; the Access file itself is only read.
namespace KAccessCache {

// Path of the up-to-date copy of the Access file at accessPath, built when
// missing; empty on failure, with the reason in *error.
QString sqliteCopyOf(const QString &accessPath, QString *error);

// Folder that holds the copies.
QString cacheFolder();

}
