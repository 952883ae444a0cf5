#include "KPackageBuilder.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <quazip/zip.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QMutex>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QThread>
#include <QThreadPool>
#include <QVector>
#include <QWaitCondition>

#include <libdeflate.h>
#include <zlib.h>

#include <deque>
#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString kStep = QStringLiteral("Compress");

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
    const int mode = isFolder ? R_OK | X_OK : R_OK;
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
        if (raw.startsWith('.'))
            continue;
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
    FolderScan(const QString &rootFolder, const QStringList &skipped, QTextCodec *nameCodec)
        : m_root(rootFolder)
        , m_rootCanonical(QFileInfo(rootFolder).canonicalFilePath())
        , m_skipped(skipped)
        , m_nameCodec(nameCodec)
    {
        scanFolder(m_root.absolutePath(), m_rootCanonical);
    }

    QVector<PackageEntry> entries;
    QStringList problems;
    int fileCount = 0;

private:
    QString shown(const QString &path) const
    {
        const QString relative = m_root.relativeFilePath(path);
        return QDir::toNativeSeparators(relative.isEmpty() ? QStringLiteral(".") : relative);
    }

    bool isInside(const QString &canonical) const
    {
        return canonical == m_rootCanonical || canonical.startsWith(m_rootCanonical + QLatin1Char('/'));
    }

    void problem(const QString &path, const QString &reason) { problems.append(shown(path) + QStringLiteral(": ") + reason); }

    // Why a link that resolves to nothing does so: a chain of links that
    // comes back to itself, or a target that does not exist.
    QString brokenLinkReason(const QFileInfo &link) const
    {
        QSet<QString> seen;
        QFileInfo current = link;
        while (current.isSymLink()) {
            if (seen.contains(current.absoluteFilePath()))
                return KPackageBuilder::tr("is a link loop");
            seen.insert(current.absoluteFilePath());
            current = QFileInfo(current.symLinkTarget());
        }
        const QString target = link.symLinkTarget();
        return KPackageBuilder::tr("is a link to %1, which does not exist")
            .arg(isInside(QFileInfo(target).absolutePath()) ? shown(target) : QDir::toNativeSeparators(target));
    }

    void badName(const QString &path)
    {
        problem(path, KPackageBuilder::tr("the name cannot be stored as it is (not valid in the file names' encoding)"));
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
        if (!info.exists()) {
            problem(info.absoluteFilePath(), brokenLinkReason(info));
            return QString();
        }
        const QString target = info.canonicalFilePath();
        if (!isInside(target)) {
            problem(info.absoluteFilePath(), KPackageBuilder::tr("is a link that leads outside the folder, to %1").arg(QDir::toNativeSeparators(target)));
            return QString();
        }
        if (QFileInfo(target).isDir() && m_descent.contains(target)) {
            problem(info.absoluteFilePath(), KPackageBuilder::tr("is a link loop: it leads back to %1").arg(shown(target)));
            return QString();
        }
        return target;
    }

    void scanFolder(const QString &path, const QString &canonical)
    {
        if (path != m_root.absolutePath())
            entries.append({canonical, m_root.relativeFilePath(path) + QLatin1Char('/'), 0, true});
        if (!mayAccess(path, true)) {
            problem(path, KPackageBuilder::tr("the folder cannot be read"));
            return;
        }
        m_descent.insert(canonical);
        for (const QString &name : undecodableNames(path))
            badName(path + QLatin1Char('/') + name);
        const QDir dir(path);
        const QFileInfoList listed = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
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
                problem(info.absoluteFilePath(), KPackageBuilder::tr("is neither a file nor a folder"));
        }
        for (const auto &folder : qAsConst(folders))
            scanFolder(folder.first.absoluteFilePath(), folder.second);
        for (const auto &file : qAsConst(files)) {
            const QString filePath = file.first.absoluteFilePath();
            if (m_skipped.contains(filePath))
                continue;
            if (!mayAccess(file.second, false)) {
                problem(filePath, KPackageBuilder::tr("the file cannot be read"));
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


// zlib's default level, which packages have always had (and Info-ZIP's zip too).
constexpr int kLevel = 6;
// A file up to this size is read and deflated in one piece; a larger one in
// pieces of this size, each primed with the end of the one before so that
// the pieces join into one deflate stream. Fixed sizes keep a package the
// same bytes however many threads made it.
constexpr qint64 kPieceSize = 4 << 20;
constexpr int kWindowSize = 32 * 1024;
// How far reading may run ahead of writing: bounds the memory, whatever the folder holds.
constexpr qint64 kReadAhead = 8 * kPieceSize;
constexpr qint64 kCopyChunk = 1 << 20;
// Deflate pays for an entry when it shrinks the data by at least this many
// percent; other entries are stored as they are, which every reader takes and
// which spares the time of compressing bytes that do not shrink (already
// compressed pictures, archives, installers). It is decided on the file's
// first bytes: a sixteenth of it, 4 to 64 KiB, so that the trial costs a
// file that does deflate little more than it would cost anyway.
constexpr int kMinimumGainPercent = 3;
constexpr qint64 kProbeMinimum = 4 * 1024;
constexpr qint64 kProbeMaximum = 64 * 1024;

// A file, or one piece of a larger file, deflated on a worker thread.
struct Piece
{
    QByteArray input;
    QByteArray window; // the 32 KiB of the file before input, for a piece after the first
    bool whole = false;
    bool last = false;
    bool stored = false; // input goes into the package as it is
    QByteArray output;
    quint32 crc = 0;
    bool failed = false;
    bool finished = false; // guarded by the packer's mutex
};

libdeflate_compressor *threadCompressor()
{
    struct Owner
    {
        libdeflate_compressor *compressor = libdeflate_alloc_compressor(kLevel);
        ~Owner() { libdeflate_free_compressor(compressor); }
    };
    thread_local Owner owner;
    return owner.compressor;
}

bool deflatePays(qint64 size, qint64 deflated)
{
    return deflated * 100 <= size * (100 - kMinimumGainPercent);
}

qint64 probeSize(qint64 fileSize)
{
    return qBound(kProbeMinimum, fileSize / 16, kProbeMaximum);
}

// Whether the first bytes of a file shrink enough under deflate at the package's level.
bool probePays(const char *data, qint64 size)
{
    libdeflate_compressor *compressor = threadCompressor();
    if (!compressor)
        return true; // the deflate that follows reports it
    thread_local QByteArray output;
    output.resize(int(libdeflate_deflate_compress_bound(compressor, size_t(size))));
    const size_t written = libdeflate_deflate_compress(compressor, data, size_t(size), output.data(), size_t(output.size()));
    return written != 0 && deflatePays(size, qint64(written));
}

// A whole file goes through libdeflate, which is two to three times as fast
// as zlib at the same level but cannot continue a stream; pieces go through
// zlib, whose sync flush ends a piece on a byte boundary for the next to follow.
// The pieces of a stored file are only summed up.
void deflatePiece(Piece &piece)
{
    const auto *data = reinterpret_cast<const uint8_t *>(piece.input.constData());
    const size_t size = size_t(piece.input.size());
    piece.crc = libdeflate_crc32(0, data, size);
    if (piece.stored)
        return;
    if (piece.whole) {
        const qint64 probe = probeSize(qint64(size));
        if (qint64(size) > probe && !probePays(piece.input.constData(), probe)) {
            piece.stored = true;
            return;
        }
        libdeflate_compressor *compressor = threadCompressor();
        if (!compressor) {
            piece.failed = true;
            return;
        }
        piece.output.resize(int(libdeflate_deflate_compress_bound(compressor, size)));
        const size_t written = libdeflate_deflate_compress(compressor, data, size, piece.output.data(), size_t(piece.output.size()));
        piece.failed = written == 0;
        piece.output.resize(int(written));
        if (!piece.failed && !deflatePays(qint64(size), qint64(written))) {
            piece.stored = true;
            piece.output.clear();
        }
        return;
    }
    z_stream stream{};
    if (deflateInit2(&stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        piece.failed = true;
        return;
    }
    if (!piece.window.isEmpty())
        deflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(piece.window.constData()), uInt(piece.window.size()));
    piece.output.resize(int(deflateBound(&stream, uLong(size))) + 64);
    stream.next_in = const_cast<Bytef *>(data);
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef *>(piece.output.data());
    stream.avail_out = uInt(piece.output.size());
    const int flush = piece.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int status = deflate(&stream, flush);
        if (piece.last ? status == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out > 0)
            break;
        if (status != Z_OK && !(status == Z_BUF_ERROR && stream.avail_out == 0)) {
            piece.failed = true;
            break;
        }
        const int used = int(stream.total_out);
        piece.output.resize(piece.output.size() * 2);
        stream.next_out = reinterpret_cast<Bytef *>(piece.output.data()) + used;
        stream.avail_out = uInt(piece.output.size() - used);
    }
    piece.output.resize(int(stream.total_out));
    deflateEnd(&stream);
}

bool isAscii(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() > 0x7f)
            return false;
    }
    return true;
}

// Reads the files in package order on the calling thread (which reports the
// progress and sees a cancel, as before), deflates them on a thread pool and
// writes the entries in the same order, so the package's bytes do not depend
// on which thread finished first.
class ParallelPacker
{
public:
    ParallelPacker(QuaZip &zip, const QString &spillFolder, const QString &shownFolder, const KPackageBuilder::Progress &progress)
        : m_zip(zip)
        , m_spillFolder(spillFolder)
        , m_shownFolder(shownFolder)
        , m_progress(progress)
    {
        m_pool.setMaxThreadCount(QThread::idealThreadCount());
    }

    ~ParallelPacker() { m_pool.waitForDone(); }

    KResult pack(const QVector<PackageEntry> &entries, qint64 total)
    {
        m_total = total;
        for (const PackageEntry &entry : entries) {
            if (entry.isFolder) {
                m_queue.push_back({&entry, nullptr});
                continue;
            }
            const KResult read = readFile(entry);
            if (!read)
                return read;
        }
        while (!m_queue.empty()) {
            const KResult written = writeNext();
            if (!written)
                return written;
        }
        return KResult::success();
    }

private:
    struct Queued
    {
        const PackageEntry *entry;
        std::shared_ptr<Piece> piece; // none for a folder
    };

    KResult readFile(const PackageEntry &entry)
    {
        const QString shownEntry = QDir::toNativeSeparators(entry.source);
        QFile input(entry.source);
        if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return KResult::failure(kStep, shownEntry, KPackageBuilder::tr("cannot be read: %1").arg(input.errorString()));
        QByteArray window;
        bool stored = false;
        for (bool first = true;; first = false) {
            const qint64 wanted = qBound<qint64>(0, input.size() - input.pos(), kPieceSize);
            const KResult room = makeRoom(wanted);
            if (!room)
                return room;
            auto piece = std::make_shared<Piece>();
            piece->input.resize(int(wanted));
            qint64 got = 0;
            while (got < wanted) {
                const qint64 count = input.read(piece->input.data() + got, wanted - got);
                if (count < 0)
                    return KResult::failure(kStep, shownEntry, KPackageBuilder::tr("reading failed: %1").arg(input.errorString()));
                if (count == 0)
                    break;
                got += count;
            }
            piece->input.resize(int(got));
            piece->last = got < wanted || input.atEnd();
            piece->whole = first && piece->last;
            // A file in pieces is judged here, so that all its pieces go the same way.
            if (first && !piece->last)
                stored = !probePays(piece->input.constData(), probeSize(input.size()));
            piece->stored = stored;
            piece->window = window;
            if (!piece->last)
                window = piece->input.right(kWindowSize);
            submit(entry, piece);
            m_done += got;
            if (m_progress && !m_progress(m_done, m_total))
                return KResult::failure(kStep, m_shownFolder, KPackageBuilder::tr("compressing was cancelled"));
            if (piece->last)
                return KResult::success();
        }
    }

    void submit(const PackageEntry &entry, const std::shared_ptr<Piece> &piece)
    {
        m_queuedBytes += piece->input.size();
        m_queue.push_back({&entry, piece});
        m_pool.start([this, piece] {
            deflatePiece(*piece);
            QMutexLocker lock(&m_mutex);
            piece->finished = true;
            m_pieceDone.wakeAll();
        });
    }

    KResult makeRoom(qint64 bytes)
    {
        while (!m_queue.empty() && m_queuedBytes + bytes > kReadAhead) {
            const KResult written = writeNext();
            if (!written)
                return written;
        }
        return KResult::success();
    }

    KResult writeNext()
    {
        const Queued item = m_queue.front();
        m_queue.pop_front();
        const PackageEntry &entry = *item.entry;
        if (!item.piece)
            return writeMember(entry, nullptr, 0, 0);
        {
            QMutexLocker lock(&m_mutex);
            while (!item.piece->finished)
                m_pieceDone.wait(&m_mutex);
        }
        const Piece &piece = *item.piece;
        m_queuedBytes -= piece.input.size();
        if (piece.failed)
            return KResult::failure(kStep, entry.nameInZip, KPackageBuilder::tr("cannot be compressed (out of memory?)"));
        const QByteArray &data = piece.stored ? piece.input : piece.output;
        if (piece.whole) {
            QBuffer content;
            content.setData(data);
            content.open(QIODevice::ReadOnly);
            return writeMember(entry, &content, piece.crc, piece.input.size(), piece.stored);
        }

        // The pieces of a larger file wait in a file of their own until the
        // last one gives the CRC that the entry's header needs.
        if (!m_spill) {
            m_spill = std::make_unique<QTemporaryFile>(m_spillFolder + QStringLiteral("/.kvpackage-XXXXXX"));
            if (!m_spill->open())
                return KResult::failure(kStep, QDir::toNativeSeparators(m_spill->fileTemplate()),
                                        KPackageBuilder::tr("cannot be created: %1").arg(m_spill->errorString()));
            m_entryCrc = piece.crc;
            m_entrySize = 0;
        } else {
            m_entryCrc = quint32(crc32_combine(m_entryCrc, piece.crc, piece.input.size()));
        }
        m_entrySize += piece.input.size();
        if (m_spill->write(data) != data.size())
            return KResult::failure(kStep, QDir::toNativeSeparators(m_spill->fileName()),
                                    KPackageBuilder::tr("writing failed: %1").arg(m_spill->errorString()));
        if (!piece.last)
            return KResult::success();
        const KResult written = writeMember(entry, m_spill.get(), m_entryCrc, m_entrySize, piece.stored);
        m_spill.reset();
        return written;
    }

    // A folder entry (no content), or a file entry of the bytes that content
    // holds: deflated, or the file itself when stored.
    KResult writeMember(const PackageEntry &entry, QIODevice *content, quint32 crc, qint64 size, bool stored = false)
    {
        // Names are UTF-8; the flag says so wherever it matters, so that no
        // reader takes them for its own code page.
        if (isAscii(entry.nameInZip))
            zipClearFlags(m_zip.getZipFile(), ZIP_ENCODING_UTF8);
        else
            zipSetFlags(m_zip.getZipFile(), ZIP_ENCODING_UTF8);
        QuaZipFile member(&m_zip);
        QuaZipNewInfo info(entry.nameInZip, entry.source);
        info.uncompressedSize = ulong(size);
        const bool opened = !content ? member.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0)
                            : stored ? member.open(QIODevice::WriteOnly, info, nullptr, crc, 0, 0, true)
                                     : member.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_DEFAULT_COMPRESSION, true);
        if (!opened)
            return KResult::failure(kStep, entry.nameInZip, KPackageBuilder::tr("cannot be added to the package (error %1)").arg(member.getZipError()));
        bool copied = !content || content->seek(0);
        while (copied && content && !content->atEnd()) {
            const QByteArray bytes = content->read(kCopyChunk);
            copied = !bytes.isEmpty() && member.write(bytes) == bytes.size();
        }
        if (!copied)
            return KResult::failure(kStep, entry.nameInZip, KPackageBuilder::tr("writing into the package failed (error %1)").arg(member.getZipError()));
        member.close();
        if (member.getZipError() != UNZ_OK)
            return KResult::failure(kStep, entry.nameInZip, KPackageBuilder::tr("cannot be added to the package (error %1)").arg(member.getZipError()));
        return KResult::success();
    }

    QuaZip &m_zip;
    QString m_spillFolder;
    QString m_shownFolder;
    KPackageBuilder::Progress m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
    std::deque<Queued> m_queue;
    qint64 m_queuedBytes = 0;
    std::unique_ptr<QTemporaryFile> m_spill;
    quint32 m_entryCrc = 0;
    qint64 m_entrySize = 0;
    QMutex m_mutex;
    QWaitCondition m_pieceDone;
    // Last, so that it is gone before what its jobs use.
    QThreadPool m_pool;
};
}

QString KPackageBuilder::packageFileName(const QString &brand, const QString &versionTag)
{
    return QStringLiteral("SP_%1_%2.zip").arg(brand, versionTag);
}

QString KPackageBuilder::packagePath(const QString &tempFolder, const QString &brand, const QString &versionTag)
{
    return tempFolder + QLatin1Char('/') + packageFileName(brand, versionTag);
}

KResult KPackageBuilder::compressDir(const QString &zipPath, const QString &folder, const Progress &progress)
{
    const QFileInfo folderInfo(folder);
    const QString shownFolder = QDir::toNativeSeparators(folder);
    if (!folderInfo.isDir())
        return KResult::failure(kStep, shownFolder, KPackageBuilder::tr("the folder does not exist"));
    const QString target = QFileInfo(zipPath).absoluteFilePath();
    const QString partial = target + QStringLiteral(".part");
    const QString shownTarget = QDir::toNativeSeparators(target);
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return KResult::failure(kStep, shownTarget, KPackageBuilder::tr("the folder for the package does not exist"));

    QuaZip zip(partial);
    zip.setFileNameCodec("UTF-8");
    const FolderScan scan(folderInfo.absoluteFilePath(), {target, partial}, zip.getFileNameCodec());
    if (!scan.problems.isEmpty())
        return KResult::failure(kStep, shownFolder,
                                KPackageBuilder::tr("these entries cannot go into a package:\n%1").arg(scan.problems.join(QLatin1Char('\n'))));
    if (scan.fileCount == 0)
        return KResult::failure(kStep, shownFolder, KPackageBuilder::tr("the folder holds no files"));
    qint64 total = 0;
    for (const PackageEntry &entry : scan.entries)
        total += entry.size;

    // QuaZip tells only an error number; the file system says what is wrong.
    QFile probe(partial);
    if (!probe.open(QIODevice::WriteOnly))
        return KResult::failure(kStep, QDir::toNativeSeparators(partial), KPackageBuilder::tr("cannot be created: %1").arg(probe.errorString()));
    probe.close();
    if (!zip.open(QuaZip::mdCreate)) {
        QFile::remove(partial);
        return KResult::failure(kStep, QDir::toNativeSeparators(partial), KPackageBuilder::tr("cannot be created (error %1)").arg(zip.getZipError()));
    }

    KResult made = ParallelPacker(zip, QFileInfo(target).absolutePath(), shownFolder, progress).pack(scan.entries, total);
    zip.close();
    if (made && zip.getZipError() != UNZ_OK)
        made = KResult::failure(kStep, QDir::toNativeSeparators(partial), KPackageBuilder::tr("cannot be completed (error %1)").arg(zip.getZipError()));
    if (!made) {
        QFile::remove(partial);
        return made;
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(partial);
        return KResult::failure(kStep, shownTarget, KPackageBuilder::tr("the package made before cannot be replaced"));
    }
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        return KResult::failure(kStep, shownTarget, KPackageBuilder::tr("cannot be renamed from %1").arg(QDir::toNativeSeparators(partial)));
    }
    return KResult::success();
}

KPackageBuilder::NewestFile KPackageBuilder::newestFile(const QString &folder)
{
    NewestFile newest;
    QDirIterator files(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        const QDateTime modified = files.fileInfo().lastModified();
        if (!newest.modified.isValid() || modified > newest.modified)
            newest = {files.filePath(), modified};
    }
    return newest;
}
