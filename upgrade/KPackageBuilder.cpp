/*
 * Turns an upgrade folder into a zip and finds the newest file in a folder. Packing runs in two
 * passes: FolderScan walks the tree and gathers entries and problems, then compressDir writes
 * those entries in the same order. The first pass writes nothing, so an entry that cannot be
 * packed is reported before a zip is created. The second writes to a ".part" file beside the
 * target, which is renamed only after the zip has been closed without an error.
 */
#include "KPackageBuilder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextCodec>
#include <QVector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Also sets how often progress is called and how soon a cancel takes effect: once per chunk read.
constexpr qint64 kChunkSize = 256 * 1024;
const QString kStep = QStringLiteral("Compress");

// For a link, source and nameInZip differ: the content comes from the link's canonical target, the
// name from where the link stands. Folder names end in "/" and their size stays 0, so they add
// nothing to the progress total.
struct PackageEntry
{
    QString source; // what is read: the entry itself, or what its link leads to
    QString nameInZip;
    qint64 size = 0;
    bool isFolder = false;
};

// Access as this process has it: root may read what the permissions forbid others.
bool mayAccess(const QString &path, bool isFolder)
{
#ifdef Q_OS_UNIX
    // Listing a folder takes read permission, reaching the entries in it takes execute permission
    // as well.
    const int mode = isFolder ? R_OK | X_OK : R_OK;
    // AT_EACCESS makes the check use the effective user and group, the ones that count when the
    // file is opened; without it the real ones would be asked.
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0;
#else
    Q_UNUSED(isFolder)
    return QFileInfo(path).isReadable();
#endif
}

// Names in folder whose bytes are no valid text in the file names' encoding.
// Qt's own listings leave such entries out without a word.
QStringList undecodableNames(const QString &folder)
{
    QStringList names;
#ifdef Q_OS_UNIX
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        // Skips "." and ".." and also hidden names, which the package leaves out anyway and which
        // therefore need no report.
        if (raw.startsWith('.'))
            continue;
        // Decoding replaces invalid bytes, so encoding the result again gives other bytes. With
        // UTF-8 names a lone byte E9 becomes U+FFFD, which encodes as EF BF BD and no longer
        // matches.
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names.append(QFile::decodeName(raw));
    }
    ::closedir(dir);
#else
    Q_UNUSED(folder)
#endif
    return names;
}

// Walks the upgrade folder in the order JlCompress::compressDir writes it and
// collects the entries, or the reasons why entries cannot go into a package.
class FolderScan
{
public:
    // The whole scan runs here, so entries, problems and fileCount are final once the object
    // exists. The codec is only borrowed.
    FolderScan(const QString &rootFolder, const QStringList &skipped, QTextCodec *nameCodec)
        : m_root(rootFolder)
        , m_rootCanonical(QFileInfo(rootFolder).canonicalFilePath())
        , m_skipped(skipped)
        , m_nameCodec(nameCodec)
    {
        scanFolder(m_root.absolutePath(), m_rootCanonical);
    }

    // A folder comes before its content. The root itself gets no entry.
    QVector<PackageEntry> entries;
    // A problem does not stop the scan, so one run can report several. The entries are then
    // incomplete and must not be packed.
    QStringList problems;
    // Counts files without folders, which tells a tree of empty subfolders from one with content.
    int fileCount = 0;

private:
    QString shown(const QString &path) const
    {
        const QString relative = m_root.relativeFilePath(path);
        return QDir::toNativeSeparators(relative.isEmpty() ? QStringLiteral(".") : relative);
    }

    bool isInside(const QString &canonical) const
    {
        // The added slash keeps a sibling out: with the root /data/up, the path /data/up2/x starts
        // with the root's text but not with "/data/up/".
        return canonical == m_rootCanonical || canonical.startsWith(m_rootCanonical + QLatin1Char('/'));
    }

    void problem(const QString &path, const QString &reason) { problems.append(shown(path) + QStringLiteral(": ") + reason); }

    // Why a link that resolves to nothing does so: a chain of links that
    // comes back to itself, or a target that does not exist.
    QString brokenLinkReason(const QFileInfo &link) const
    {
        // Each step notes the link's own path, so a chain a -> b -> a ends when a comes up the
        // second time.
        QSet<QString> seen;
        QFileInfo current = link;
        while (current.isSymLink()) {
            if (seen.contains(current.absoluteFilePath()))
                return QStringLiteral("is a link loop");
            seen.insert(current.absoluteFilePath());
            current = QFileInfo(current.symLinkTarget());
        }
        const QString target = link.symLinkTarget();
        // The target does not exist and so has no canonical path; its parent folder is tested
        // instead to decide whether a path relative to the root can be shown.
        return QStringLiteral("is a link to %1, which does not exist")
            .arg(isInside(QFileInfo(target).absolutePath()) ? shown(target) : QDir::toNativeSeparators(target));
    }

    void badName(const QString &path)
    {
        problem(path, QStringLiteral("the name cannot be stored as it is (not valid in the file names' encoding)"));
    }

    // A name the package's name encoding has no form for.
    bool hasStorableName(const QFileInfo &info)
    {
        if (m_nameCodec->canEncode(info.fileName()))
            return true;
        badName(info.absoluteFilePath());
        return false;
    }

    // Where the entry leads: itself, or for a link its target when that is
    // inside the folder. An empty path after a problem was noted.
    QString resolve(const QFileInfo &info)
    {
        if (!info.isSymLink())
            return info.canonicalFilePath();
        // For a link, exists() asks about the target, so a dangling link ends up here.
        if (!info.exists()) {
            problem(info.absoluteFilePath(), brokenLinkReason(info));
            return QString();
        }
        const QString target = info.canonicalFilePath();
        if (!isInside(target)) {
            problem(info.absoluteFilePath(), QStringLiteral("is a link that leads outside the folder, to %1").arg(QDir::toNativeSeparators(target)));
            return QString();
        }
        // Only a link to a folder now being walked is refused, since following it would never end.
        // While root/a is scanned, a link to root/a or root is a loop; a link to root/b is
        // followed, and b's content is packed under both names.
        if (QFileInfo(target).isDir() && m_descent.contains(target)) {
            problem(info.absoluteFilePath(), QStringLiteral("is a link loop: it leads back to %1").arg(shown(target)));
            return QString();
        }
        return target;
    }

    // Takes one folder under two paths: path, as reached through links, gives the names in the
    // zip, while canonical is the real place and serves the loop check.
    void scanFolder(const QString &path, const QString &canonical)
    {
        if (path != m_root.absolutePath())
            entries.append({canonical, m_root.relativeFilePath(path) + QLatin1Char('/'), 0, true});
        // Checked before listing because Qt returns an empty list for an unreadable folder, which
        // would then be packed as if it were empty.
        if (!mayAccess(path, true)) {
            problem(path, QStringLiteral("the folder cannot be read"));
            return;
        }
        // Paired with the remove at the end, so that m_descent holds just the folders from the
        // root down to this one.
        m_descent.insert(canonical);
        for (const QString &name : undecodableNames(path))
            badName(path + QLatin1Char('/') + name);
        const QDir dir(path);
        // QDir::System brings in dangling links, sockets and devices, which are then reported
        // instead of being passed over. Without QDir::Hidden, dot files stay out.
        const QFileInfoList listed = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // Each pair keeps the entry as listed, for its name, and its resolved target, for its
        // content. Two lists are needed because subfolders are written before files.
        QVector<QPair<QFileInfo, QString>> folders;
        QVector<QPair<QFileInfo, QString>> files;
        for (const QFileInfo &info : listed) {
            if (!hasStorableName(info))
                continue;
            const QString target = resolve(info);
            if (target.isEmpty())
                continue;
            const QFileInfo resolved(target);
            if (resolved.isDir())
                folders.append({info, target});
            else if (resolved.isFile())
                files.append({info, target});
            else
                problem(info.absoluteFilePath(), QStringLiteral("is neither a file nor a folder"));
        }
        for (const auto &folder : qAsConst(folders))
            scanFolder(folder.first.absoluteFilePath(), folder.second);
        for (const auto &file : qAsConst(files)) {
            const QString filePath = file.first.absoluteFilePath();
            // Keeps an earlier package or a leftover ".part" file from being packed into the new
            // one when the zip lies inside the folder.
            if (m_skipped.contains(filePath))
                continue;
            if (!mayAccess(file.second, false)) {
                problem(filePath, QStringLiteral("the file cannot be read"));
                continue;
            }
            entries.append({file.second, m_root.relativeFilePath(filePath), QFileInfo(file.second).size(), false});
            ++fileCount;
        }
        m_descent.remove(canonical);
    }

    QDir m_root;
    QString m_rootCanonical;
    QStringList m_skipped;
    QTextCodec *m_nameCodec;
    QSet<QString> m_descent;
};

}

QString KPackageBuilder::packageFileName(const QString &brand, const QString &versionTag)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the brand is not
    // replaced by the version tag.
    return QStringLiteral("SP_%1_%2.zip").arg(brand, versionTag);
}

QString KPackageBuilder::packagePath(const QString &tempFolder, const QString &brand, const QString &versionTag)
{
    return tempFolder + QLatin1Char('/') + packageFileName(brand, versionTag);
}

// Checks and scans first, then writes. A false result from progress counts as a failure and
// removes the partial zip like the other errors.
KResult KPackageBuilder::compressDir(const QString &zipPath, const QString &folder, const Progress &progress)
{
    const QFileInfo folderInfo(folder);
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (!folderInfo.isDir())
        return KResult::failure(kStep, shownFolder, QStringLiteral("the folder does not exist"));
    const QString target = QFileInfo(zipPath).absoluteFilePath();
    const QString partial = target + QStringLiteral(".part");
    const QString shownTarget = QDir::toNativeSeparators(target);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return KResult::failure(kStep, shownTarget, QStringLiteral("the folder for the package does not exist"));

    // Constructed before the scan only to supply its name codec; the file on disk is not created
    // until open().
    QuaZip zip(partial);
    const FolderScan scan(folderInfo.absoluteFilePath(), {target, partial}, zip.getFileNameCodec());
    if (!scan.problems.isEmpty())
        return KResult::failure(kStep, shownFolder,
                                QStringLiteral("these entries cannot go into a package:\n%1").arg(scan.problems.join(QLatin1Char('\n'))));
    if (scan.fileCount == 0)
        return KResult::failure(kStep, shownFolder, QStringLiteral("the folder holds no files"));
    qint64 total = 0;
    for (const PackageEntry &entry : scan.entries)
        total += entry.size;

    if (!zip.open(QuaZip::mdCreate))
        return KResult::failure(kStep, QDir::toNativeSeparators(partial), QStringLiteral("cannot be created (error %1)").arg(zip.getZipError()));

    // The zip is closed before the removal because an open file cannot be deleted on every
    // platform.
    auto abandon = [&](const QString &object, const QString &reason) {
        zip.close();
        QFile::remove(partial);
        return KResult::failure(kStep, object, reason);
    };

    QByteArray buffer;
    qint64 done = 0;
    for (const PackageEntry &entry : scan.entries) {
        QuaZipFile member(&zip);
        // The entry's modification time is taken from source, so a link gets its target's time.
        const QuaZipNewInfo info(entry.nameInZip, entry.source);
        // Method 0 and level 0 store the folder entry without compression, as it has no data.
        const bool opened = entry.isFolder ? member.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0)
                                           : member.open(QIODevice::WriteOnly, info);
        if (!opened)
            return abandon(entry.nameInZip, QStringLiteral("cannot be added to the package (error %1)").arg(member.getZipError()));
        if (!entry.isFolder) {
            const QString shownEntry = QDir::toNativeSeparators(entry.source);
            QFile input(entry.source);
            if (!input.open(QIODevice::ReadOnly))
                return abandon(shownEntry, QStringLiteral("cannot be read: %1").arg(input.errorString()));
            while (!input.atEnd()) {
                buffer = input.read(kChunkSize);
                // Nothing read before the end is reached means an error. An empty file never
                // enters the loop and becomes an empty entry without a progress call.
                if (buffer.isEmpty())
                    return abandon(shownEntry, QStringLiteral("reading failed: %1").arg(input.errorString()));
                if (member.write(buffer) != buffer.size())
                    return abandon(entry.nameInZip, QStringLiteral("writing into the package failed (error %1)").arg(member.getZipError()));
                // Counts uncompressed bytes, like total. For one file of 300 KiB read in full
                // chunks, progress gets 262144 and then 307200, both of 307200.
                done += buffer.size();
                if (progress && !progress(done, total))
                    return abandon(shownFolder, QStringLiteral("compressing was cancelled"));
            }
        }
        // Closing flushes what the compressor still holds, so a write error may show only now and
        // has to be asked for afterwards.
        member.close();
        if (member.getZipError() != UNZ_OK)
            return abandon(entry.nameInZip, QStringLiteral("cannot be added to the package (error %1)").arg(member.getZipError()));
    }
    // Writes the zip's central directory, without which the file cannot be read as a zip; a full
    // disk can still make this fail.
    zip.close();
    if (zip.getZipError() != UNZ_OK) {
        QFile::remove(partial);
        return KResult::failure(kStep, QDir::toNativeSeparators(partial), QStringLiteral("cannot be completed (error %1)").arg(zip.getZipError()));
    }
    // QFile::rename does not overwrite, so the earlier package has to go first. That happens only
    // once the new one is complete.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        return KResult::failure(kStep, shownTarget, QStringLiteral("the package made before cannot be replaced"));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return KResult::failure(kStep, shownTarget, QStringLiteral("cannot be renamed from %1").arg(QDir::toNativeSeparators(partial)));
    }
    return KResult::success();
}

// Looks through subfolders but not at links or hidden files. If no file is found, the result is a
// default NewestFile.
KPackageBuilder::NewestFile KPackageBuilder::newestFile(const QString &folder)
{
    NewestFile newest;
    QDirIterator files(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QDateTime modified = files.fileInfo().lastModified();
        // The first file is taken because no valid time is set yet. Among files with equal times
        // the one met first stays.
        if (!newest.modified.isValid() || modified > newest.modified)
            newest = {files.filePath(), modified};
    }
    return newest;
}
