/*
 * Renames a file over another with the system's own call and turns a failure into a result
 * carrying the system's error text.
 */
#include "KFileReplace.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#endif

namespace KFileReplace {

KResult replace(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Neither branch asks for a copy, so both paths must lie on the same volume; a move across
    // volumes fails.
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return KResult::success();
    return KResult::failure(qt_error_string(int(GetLastError())));
#else
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return KResult::success();
    return KResult::failure(qt_error_string(errno));
#endif
}

}
