#include "KLocalFolderBackend.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr qint64 kChunkSize = 1 << 20;

bool isSafeKey(const QString &key)
{
    if (key.isEmpty() || key.startsWith(QLatin1Char('/')) || key.contains(QLatin1Char('\\')) || key.contains(QChar(0)))
        return false;
    if (key.size() >= 2 && key.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = key.split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

bool replaceFile(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    return MoveFileExW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(from).utf16()),
                       reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(to).utf16()),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

}

KLocalFolderBackend::KLocalFolderBackend(const QString &rootFolder)
    : m_root(rootFolder)
{
}

QString KLocalFolderBackend::pathOf(const QString &key) const
{
    return isSafeKey(key) ? m_root.absoluteFilePath(key) : QString();
}

QString KLocalFolderBackend::urlPrefix() const
{
    QString url = QUrl::fromLocalFile(m_root.absolutePath()).toString();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url;
}

bool KLocalFolderBackend::list(const QString &folder, const QString &suffix, QStringList &names)
{
    names.clear();
    if (!isSafeKey(folder))
        return fail(QStringLiteral("The folder name \"%1\" is not allowed").arg(folder));
    QDir dir(m_root.absoluteFilePath(folder));
    if (!dir.exists())
        return succeed();
    const QString ending = QLatin1Char('.') + suffix;
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &name : entries) {
        if (suffix.isEmpty() || name.endsWith(ending, Qt::CaseInsensitive))
            names.append(name);
    }
    std::sort(names.begin(), names.end());
    return succeed();
}

bool KLocalFolderBackend::copyStream(const QString &fromPath, const QString &toPath, const QString &what,
                                     const KOssProgress &progress)
{
    QFile source(fromPath);
    if (!source.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Cannot read %1: %2").arg(fromPath, source.errorString()));
    QSaveFile target(toPath);
    if (!target.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Cannot write %1: %2").arg(toPath, target.errorString()));

    const qint64 total = source.size();
    qint64 done = 0;
    QByteArray buffer;
    while (!source.atEnd()) {
        buffer = source.read(kChunkSize);
        if (buffer.isEmpty() && source.error() != QFileDevice::NoError) {
            target.cancelWriting();
            return fail(QStringLiteral("Reading %1 failed: %2").arg(fromPath, source.errorString()));
        }
        if (target.write(buffer) != buffer.size()) {
            target.cancelWriting();
            return fail(QStringLiteral("Writing %1 failed: %2").arg(toPath, target.errorString()));
        }
        done += buffer.size();
        if (progress && !progress(done, total)) {
            target.cancelWriting();
            return fail(QStringLiteral("The transfer of %1 was cancelled").arg(what));
        }
    }
    if (!target.commit())
        return fail(QStringLiteral("Cannot store %1: %2").arg(toPath, target.errorString()));
    return succeed();
}

bool KLocalFolderBackend::download(const QString &key, const QString &filePath, const KOssProgress &progress)
{
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(QStringLiteral("The object name \"%1\" is not allowed").arg(key));
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("The object %1 does not exist").arg(key));
    return copyStream(path, filePath, key, progress);
}

bool KLocalFolderBackend::upload(const QString &key, const QString &filePath, const KOssProgress &progress)
{
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(QStringLiteral("The object name \"%1\" is not allowed").arg(key));
    if (!QFileInfo(filePath).isFile())
        return fail(QStringLiteral("The file %1 does not exist").arg(filePath));
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("Cannot create the folder of %1").arg(key));
    return copyStream(filePath, path, key, progress);
}

bool KLocalFolderBackend::rename(const QString &key, const QString &newKey)
{
    const QString from = pathOf(key);
    const QString to = pathOf(newKey);
    if (from.isEmpty() || to.isEmpty())
        return fail(QStringLiteral("The object name \"%1\" is not allowed").arg(from.isEmpty() ? key : newKey));
    if (!QFileInfo(from).isFile())
        return fail(QStringLiteral("The object %1 does not exist").arg(key));
    if (from == to)
        return succeed();
    if (!QDir().mkpath(QFileInfo(to).absolutePath()))
        return fail(QStringLiteral("Cannot create the folder of %1").arg(newKey));
    if (!replaceFile(from, to))
        return fail(QStringLiteral("Cannot rename %1 to %2").arg(key, newKey));
    return succeed();
}

bool KLocalFolderBackend::remove(const QString &key)
{
    const QString path = pathOf(key);
    if (path.isEmpty())
        return fail(QStringLiteral("The object name \"%1\" is not allowed").arg(key));
    QFile file(path);
    if (!file.exists())
        return succeed();
    if (!file.remove())
        return fail(QStringLiteral("Cannot delete %1: %2").arg(key, file.errorString()));
    return succeed();
}
