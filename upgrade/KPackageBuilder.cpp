#include "KPackageBuilder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVector>

namespace {

constexpr qint64 kChunkSize = 256 * 1024;

struct PackageEntry
{
    QString path;
    QString nameInZip;
    qint64 size = 0;
    bool isFolder = false;
};

// The entries in the order JlCompress::compressDir writes them.
void collectEntries(const QDir &root, const QString &folder, const QStringList &skipped, QVector<PackageEntry> &entries)
{
    const QDir dir(folder);
    if (folder != root.absolutePath())
        entries.append({folder, root.relativeFilePath(folder) + QLatin1Char('/'), 0, true});
    const QFileInfoList subfolders = dir.entryInfoList(QDir::AllDirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &subfolder : subfolders) {
        if (subfolder.isDir())
            collectEntries(root, subfolder.absoluteFilePath(), skipped, entries);
    }
    const QFileInfoList files = dir.entryInfoList(QDir::Files);
    for (const QFileInfo &file : files) {
        if (file.isFile() && !skipped.contains(file.absoluteFilePath()))
            entries.append({file.absoluteFilePath(), root.relativeFilePath(file.absoluteFilePath()), file.size(), false});
    }
}

}

QString KPackageBuilder::packageFileName(const QString &brand, const QString &versionTag)
{
    return QStringLiteral("SP_%1_%2.zip").arg(brand, versionTag);
}

QString KPackageBuilder::packagePath(const QString &tempFolder, const QString &brand, const QString &versionTag)
{
    return tempFolder + QLatin1Char('/') + packageFileName(brand, versionTag);
}

bool KPackageBuilder::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool KPackageBuilder::compressDir(const QString &zipPath, const QString &folder, const Progress &progress)
{
    m_error.clear();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return fail(QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(folder)));
    const QString target = QFileInfo(zipPath).absoluteFilePath();
    const QString partial = target + QStringLiteral(".part");

    QVector<PackageEntry> entries;
    const QDir root(folderInfo.absoluteFilePath());
    collectEntries(root, root.absolutePath(), {target, partial}, entries);
    qint64 total = 0;
    for (const PackageEntry &entry : entries)
        total += entry.size;

    QDir().mkpath(QFileInfo(target).absolutePath());
    QuaZip zip(partial);
    if (!zip.open(QuaZip::mdCreate))
        return fail(QStringLiteral("Cannot create %1 (error %2).").arg(QDir::toNativeSeparators(partial)).arg(zip.getZipError()));

    auto abandon = [&](const QString &error) {
        zip.close();
        QFile::remove(partial);
        return fail(error);
    };

    QByteArray buffer;
    qint64 done = 0;
    for (const PackageEntry &entry : entries) {
        QuaZipFile member(&zip);
        const QuaZipNewInfo info(entry.nameInZip, entry.path);
        const bool opened = entry.isFolder ? member.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0)
                                           : member.open(QIODevice::WriteOnly, info);
        if (!opened)
            return abandon(QStringLiteral("Cannot add %1 to the package (error %2).").arg(entry.nameInZip).arg(member.getZipError()));
        if (!entry.isFolder) {
            QFile input(entry.path);
            if (!input.open(QIODevice::ReadOnly))
                return abandon(QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(entry.path), input.errorString()));
            while (!input.atEnd()) {
                buffer = input.read(kChunkSize);
                if (buffer.isEmpty())
                    return abandon(QStringLiteral("Reading %1 failed: %2").arg(QDir::toNativeSeparators(entry.path), input.errorString()));
                if (member.write(buffer) != buffer.size())
                    return abandon(QStringLiteral("Writing %1 into the package failed (error %2).").arg(entry.nameInZip).arg(member.getZipError()));
                done += buffer.size();
                if (progress && !progress(done, total))
                    return abandon(QStringLiteral("Compressing was cancelled."));
            }
        }
        member.close();
        if (member.getZipError() != UNZ_OK)
            return abandon(QStringLiteral("Cannot add %1 to the package (error %2).").arg(entry.nameInZip).arg(member.getZipError()));
    }
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        QFile::remove(partial);
        return fail(QStringLiteral("Cannot complete %1 (error %2).").arg(QDir::toNativeSeparators(partial)).arg(zip.getZipError()));
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        return fail(QStringLiteral("Cannot replace %1.").arg(QDir::toNativeSeparators(target)));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return fail(QStringLiteral("Cannot rename %1 to %2.").arg(QDir::toNativeSeparators(partial), QDir::toNativeSeparators(target)));
    }
    return true;
}
