/*
 * Explains in words why a path cannot be used as a regular file, going from Qt's general tests to
 * the system's file type; an empty answer means that it can.
 */
#include "KFileKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace KFileKind {

QString notAFile(const QString &path)
{
    const QFileInfo info(path);
    // QFileInfo follows links, so a link to a regular file passes.
    if (info.isFile())
        return QString();
    if (info.isDir())
        return QCoreApplication::translate("KFileKind", "is a folder, not a file");
    // Must precede the plain existence test, which is also false for a broken link and would hide
    // its target.
    if (info.isSymLink() && !info.exists())
        return QCoreApplication::translate("KFileKind", "is a link to %1, which does not exist")
            .arg(QDir::toNativeSeparators(info.symLinkTarget()));
    if (!info.exists())
        return QCoreApplication::translate("KFileKind", "does not exist");
#ifndef Q_OS_WIN
    struct stat status;
    // If stat fails, the general answer below is used.
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        if (S_ISFIFO(status.st_mode))
            return QCoreApplication::translate("KFileKind", "is a named pipe (FIFO), not a file");
        if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
            return QCoreApplication::translate("KFileKind", "is a device, not a file");
        if (S_ISSOCK(status.st_mode))
            return QCoreApplication::translate("KFileKind", "is a socket, not a file");
    }
#endif
    return QCoreApplication::translate("KFileKind", "is not a regular file");
}

}
