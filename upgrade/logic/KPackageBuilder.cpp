#include "KPackageBuilder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QMutex>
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
    QDateTime modified;
    QFile::Permissions permissions;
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

    // Where the entry of the folder whose canonical path is given leads:
    // itself, or for a link its target when that is inside the folder. An
    // empty path after a problem was noted.
    QString resolve(const QFileInfo &info, const QString &canonicalFolder)
    {
        if (!info.isSymLink())
            return canonicalFolder + QLatin1Char('/') + info.fileName();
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
        if (path != m_root.absolutePath()) {
            const QFileInfo info(canonical);
            entries.append({canonical, m_root.relativeFilePath(path) + QLatin1Char('/'), 0, true, info.lastModified(), info.permissions()});
        }
        if (!mayAccess(path, true)) {
            problem(path, KPackageBuilder::tr("the folder cannot be read"));
            return;
        }
        m_descent.insert(canonical);
        for (const QString &name : undecodableNames(path))
            badName(path + QLatin1Char('/') + name);
        const QDir dir(path);
        const QFileInfoList listed = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        // Each entry with what it leads to, whose metadata is read once.
        QVector<QPair<QFileInfo, QFileInfo>> folders;
        QVector<QPair<QFileInfo, QFileInfo>> files;
        for (const QFileInfo &info : listed) {
            if (!hasStorableName(info))
                continue;
            const QString target = resolve(info, canonical);
            if (target.isEmpty())
                continue;
            const QFileInfo resolved(target);
            if (resolved.isDir())
                folders.append({info, resolved});
            else if (resolved.isFile())
                files.append({info, resolved});
            else
                problem(info.absoluteFilePath(), KPackageBuilder::tr("is neither a file nor a folder"));
        }
        for (const auto &folder : qAsConst(folders))
            scanFolder(folder.first.absoluteFilePath(), folder.second.filePath());
        for (const auto &file : qAsConst(files)) {
            const QString filePath = file.first.absoluteFilePath();
            if (m_skipped.contains(filePath))
                continue;
            const QFileInfo &resolved = file.second;
            if (!mayAccess(resolved.filePath(), false)) {
                problem(filePath, KPackageBuilder::tr("the file cannot be read"));
                continue;
            }
            entries.append({resolved.filePath(), m_root.relativeFilePath(filePath), resolved.size(), false, resolved.lastModified(),
                            resolved.permissions()});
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


// Level 4 rather than zlib's default 6: libdeflate's 4 deflates text two to
// three times as fast as its 6, for deflated entries some 7% bigger (about
// what zlib's own 4 makes).
constexpr int kLevel = 4;
// A file up to this size is read and deflated in one piece; a larger one in
// pieces of this size, each primed with the end of the one before so that
// the pieces join into one deflate stream. Fixed sizes keep a package the
// same bytes however many threads made it.
constexpr qint64 kPieceSize = 4 << 20;
constexpr int kWindowSize = 32 * 1024;
// How far reading may run ahead of writing: bounds the memory, whatever the folder holds.
constexpr qint64 kReadAhead = 8 * kPieceSize;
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

void putLe16(QByteArray &out, quint32 value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void putLe32(QByteArray &out, quint32 value)
{
    putLe16(out, value & 0xffff);
    putLe16(out, value >> 16);
}

void putLe64(QByteArray &out, quint64 value)
{
    putLe32(out, quint32(value));
    putLe32(out, quint32(value >> 32));
}

// MS-DOS date and time as zip headers keep them: local time, two-second steps, from 1980.
quint32 dosDateTime(const QDateTime &modified)
{
    const QDate date = modified.date();
    const QTime time = modified.time();
    if (!modified.isValid() || date.year() < 1980)
        return (1 << 21) | (1 << 16);
    const int year = qMin(date.year(), 2107) - 1980;
    return quint32(year << 25 | date.month() << 21 | date.day() << 16 | time.hour() << 11 | time.minute() << 5 | time.second() / 2);
}

// Unix file type and permission bits in the high half, as Info-ZIP and QuaZip store them.
quint32 unixAttributes(QFile::Permissions permissions, bool isFolder)
{
    quint32 mode = isFolder ? 0040000 : 0100000;
    const QPair<QFile::Permission, quint32> bits[] = {
        {QFile::ReadOwner, 0400}, {QFile::WriteOwner, 0200}, {QFile::ExeOwner, 0100},
        {QFile::ReadGroup, 0040}, {QFile::WriteGroup, 0020}, {QFile::ExeGroup, 0010},
        {QFile::ReadOther, 0004}, {QFile::WriteOther, 0002}, {QFile::ExeOther, 0001}};
    for (const auto &bit : bits) {
        if (permissions & bit.first)
            mode |= bit.second;
    }
    return mode << 16;
}

// Writes the zip format straight into the package file. The CRC and sizes
// of a whole file are known before its data, so its header is final when
// written; a file in pieces gets its header patched once the last piece is
// out. No data descriptors then, and the bytes written are not read again.
// Zip64 records are added only where a size, an offset or the count of
// entries does not fit the classic fields.
class ZipWriter
{
public:
    explicit ZipWriter(QFileDevice &file)
        : m_file(file)
    {
    }

    struct Entry
    {
        QByteArray name;
        bool utf8 = false;
        bool deflated = false;
        quint32 dosTime = 0;
        quint32 attributes = 0;
        quint32 crc = 0;
        quint64 size = 0;
        quint64 compressedSize = 0;
        quint64 offset = 0;
        bool zip64Header = false; // the local header carries a zip64 field for the sizes
    };

    // Writes the local header of entry; for sizesLater, with room for the
    // CRC and sizes that finishEntry fills in.
    bool beginEntry(Entry entry, bool sizesLater)
    {
        entry.offset = m_offset;
        entry.zip64Header = sizesLater ? entry.size >= kZip64Margin : entry.size >= kMax32 || entry.compressedSize >= kMax32;
        QByteArray header;
        header.reserve(30 + entry.name.size() + 20);
        putLe32(header, 0x04034b50);
        putLe16(header, versionNeeded(entry, entry.zip64Header));
        putLe16(header, flags(entry));
        putLe16(header, entry.deflated ? 8 : 0);
        putLe32(header, entry.dosTime);
        putLe32(header, entry.crc);
        putLe32(header, entry.zip64Header ? kMax32 : quint32(entry.compressedSize));
        putLe32(header, entry.zip64Header ? kMax32 : quint32(entry.size));
        putLe16(header, quint32(entry.name.size()));
        putLe16(header, entry.zip64Header ? 20 : 0);
        header.append(entry.name);
        if (entry.zip64Header) {
            putLe16(header, 0x0001);
            putLe16(header, 16);
            putLe64(header, entry.size);
            putLe64(header, entry.compressedSize);
        }
        m_entries.append(entry);
        return write(header.constData(), header.size());
    }

    bool write(const char *data, qint64 size)
    {
        if (m_file.write(data, size) != size)
            return false;
        m_offset += quint64(size);
        return true;
    }

    // Sets the CRC and sizes of the entry begun last into its local header.
    // False when they do not fit the header written (the file grew past 4 GiB
    // while it was being read) or the file cannot be written.
    bool finishEntry(quint32 crc, quint64 size, quint64 compressedSize)
    {
        Entry &entry = m_entries.last();
        entry.crc = crc;
        entry.size = size;
        entry.compressedSize = compressedSize;
        if (!entry.zip64Header && (size >= kMax32 || compressedSize >= kMax32))
            return false;
        QByteArray fields;
        putLe32(fields, crc);
        putLe32(fields, entry.zip64Header ? kMax32 : quint32(compressedSize));
        putLe32(fields, entry.zip64Header ? kMax32 : quint32(size));
        QByteArray zip64Sizes;
        putLe64(zip64Sizes, size);
        putLe64(zip64Sizes, compressedSize);
        const qint64 end = m_file.pos();
        const qint64 zip64At = qint64(entry.offset) + 30 + entry.name.size() + 4;
        return m_file.seek(qint64(entry.offset) + 14) && m_file.write(fields) == fields.size()
               && (!entry.zip64Header || (m_file.seek(zip64At) && m_file.write(zip64Sizes) == zip64Sizes.size()))
               && m_file.seek(end);
    }

    // The central directory and its end records.
    bool finish()
    {
        const quint64 centralOffset = m_offset;
        QByteArray central;
        for (const Entry &entry : qAsConst(m_entries)) {
            const bool bigSizes = entry.zip64Header;
            const bool bigOffset = entry.offset >= kMax32;
            QByteArray zip64;
            if (bigSizes || bigOffset) {
                QByteArray values;
                if (bigSizes) {
                    putLe64(values, entry.size);
                    putLe64(values, entry.compressedSize);
                }
                if (bigOffset)
                    putLe64(values, entry.offset);
                putLe16(zip64, 0x0001);
                putLe16(zip64, quint32(values.size()));
                zip64.append(values);
            }
            putLe32(central, 0x02014b50);
            putLe16(central, kMadeByUnix);
            putLe16(central, versionNeeded(entry, !zip64.isEmpty()));
            putLe16(central, flags(entry));
            putLe16(central, entry.deflated ? 8 : 0);
            putLe32(central, entry.dosTime);
            putLe32(central, entry.crc);
            putLe32(central, bigSizes ? kMax32 : quint32(entry.compressedSize));
            putLe32(central, bigSizes ? kMax32 : quint32(entry.size));
            putLe16(central, quint32(entry.name.size()));
            putLe16(central, quint32(zip64.size()));
            putLe16(central, 0); // comment
            putLe16(central, 0); // disk
            putLe16(central, 0); // internal attributes
            putLe32(central, entry.attributes);
            putLe32(central, bigOffset ? kMax32 : quint32(entry.offset));
            central.append(entry.name);
            central.append(zip64);
            if (central.size() >= 1 << 20) {
                if (!write(central.constData(), central.size()))
                    return false;
                central.clear();
            }
        }
        const quint64 centralSize = m_offset + quint64(central.size()) - centralOffset;
        const quint64 count = quint64(m_entries.size());
        QByteArray end;
        if (count >= 0xffff || centralOffset >= kMax32 || centralSize >= kMax32) {
            const quint64 zip64EndOffset = centralOffset + centralSize;
            putLe32(end, 0x06064b50);
            putLe64(end, 44);
            putLe16(end, kMadeByUnix);
            putLe16(end, 45);
            putLe32(end, 0); // this disk
            putLe32(end, 0); // disk of the central directory
            putLe64(end, count);
            putLe64(end, count);
            putLe64(end, centralSize);
            putLe64(end, centralOffset);
            putLe32(end, 0x07064b50);
            putLe32(end, 0);
            putLe64(end, zip64EndOffset);
            putLe32(end, 1);
        }
        putLe32(end, 0x06054b50);
        putLe16(end, 0);
        putLe16(end, 0);
        putLe16(end, quint32(qMin<quint64>(count, 0xffff)));
        putLe16(end, quint32(qMin<quint64>(count, 0xffff)));
        putLe32(end, quint32(qMin<quint64>(centralSize, kMax32)));
        putLe32(end, quint32(qMin<quint64>(centralOffset, kMax32)));
        putLe16(end, 0); // comment
        central.append(end);
        return write(central.constData(), central.size());
    }

private:
    static constexpr quint32 kMax32 = 0xffffffffu;
    // A file read in pieces whose size comes near 4 GiB gets zip64 sizes from
    // the start: deflate may add a little, and the file may grow while read.
    static constexpr quint64 kZip64Margin = 0xf0000000u;
    static constexpr quint32 kMadeByUnix = 3 << 8 | 30;

    static quint32 versionNeeded(const Entry &entry, bool zip64) { return zip64 ? 45 : entry.deflated ? 20 : 10; }
    // Bit 11: the name is UTF-8; set only where it matters, so that readers
    // that do not know the bit see ASCII names as before.
    static quint32 flags(const Entry &entry) { return entry.utf8 ? 0x0800 : 0; }

    QFileDevice &m_file;
    quint64 m_offset = 0;
    QVector<Entry> m_entries;
};

// Reads the files in package order on the calling thread (which reports the
// progress and sees a cancel, as before), deflates them on a thread pool and
// writes the entries in the same order, so the package's bytes do not depend
// on which thread finished first.
class ParallelPacker
{
public:
    ParallelPacker(QFile &package, const QString &shownFolder, const KProgressCallback &progress)
        : m_package(package)
        , m_zip(package)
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
        if (!m_zip.finish())
            return writeFailure();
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

    static ZipWriter::Entry zipEntry(const PackageEntry &entry, bool deflated)
    {
        ZipWriter::Entry zipEntry;
        zipEntry.name = entry.nameInZip.toUtf8();
        zipEntry.utf8 = !isAscii(entry.nameInZip);
        zipEntry.deflated = deflated;
        zipEntry.dosTime = dosDateTime(entry.modified);
        zipEntry.attributes = unixAttributes(entry.permissions, entry.isFolder);
        return zipEntry;
    }

    KResult writeFailure() const
    {
        return KResult::failure(kStep, QDir::toNativeSeparators(m_package.fileName()),
                                KPackageBuilder::tr("writing failed: %1").arg(m_package.errorString()));
    }

    KResult writeNext()
    {
        const Queued item = m_queue.front();
        m_queue.pop_front();
        const PackageEntry &entry = *item.entry;
        if (!item.piece)
            return m_zip.beginEntry(zipEntry(entry, false), false) ? KResult::success() : writeFailure();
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
            ZipWriter::Entry whole = zipEntry(entry, !piece.stored);
            whole.crc = piece.crc;
            whole.size = quint64(piece.input.size());
            whole.compressedSize = quint64(data.size());
            if (!m_zip.beginEntry(whole, false) || !m_zip.write(data.constData(), data.size()))
                return writeFailure();
            return KResult::success();
        }

        // A file in pieces: its header gets the CRC and sizes after the last piece.
        if (!m_inEntry) {
            ZipWriter::Entry pieces = zipEntry(entry, !piece.stored);
            pieces.size = quint64(entry.size);
            if (!m_zip.beginEntry(pieces, true))
                return writeFailure();
            m_inEntry = true;
            m_entryCrc = piece.crc;
            m_entrySize = 0;
            m_entryCompressedSize = 0;
        } else {
            m_entryCrc = quint32(crc32_combine(m_entryCrc, piece.crc, piece.input.size()));
        }
        m_entrySize += quint64(piece.input.size());
        m_entryCompressedSize += quint64(data.size());
        if (!m_zip.write(data.constData(), data.size()))
            return writeFailure();
        if (!piece.last)
            return KResult::success();
        m_inEntry = false;
        if (!m_zip.finishEntry(m_entryCrc, m_entrySize, m_entryCompressedSize)) {
            if (m_package.error() != QFileDevice::NoError)
                return writeFailure();
            return KResult::failure(kStep, QDir::toNativeSeparators(entry.source),
                                    KPackageBuilder::tr("grew past 4 GiB while it was being packed"));
        }
        return KResult::success();
    }

    QFile &m_package;
    ZipWriter m_zip;
    QString m_shownFolder;
    KProgressCallback m_progress;
    qint64 m_total = 0;
    qint64 m_done = 0;
    std::deque<Queued> m_queue;
    qint64 m_queuedBytes = 0;
    bool m_inEntry = false;
    quint32 m_entryCrc = 0;
    quint64 m_entrySize = 0;
    quint64 m_entryCompressedSize = 0;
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

KResult KPackageBuilder::compressDir(const QString &zipPath, const QString &folder, const KProgressCallback &progress)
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

    const FolderScan scan(folderInfo.absoluteFilePath(), {target, partial}, QTextCodec::codecForName("UTF-8"));
    if (!scan.problems.isEmpty())
        return KResult::failure(kStep, shownFolder,
                                KPackageBuilder::tr("these entries cannot go into a package:\n%1").arg(scan.problems.join(QLatin1Char('\n'))));
    if (scan.fileCount == 0)
        return KResult::failure(kStep, shownFolder, KPackageBuilder::tr("the folder holds no files"));
    qint64 total = 0;
    for (const PackageEntry &entry : scan.entries)
        total += entry.size;

    QFile package(partial);
    if (!package.open(QIODevice::WriteOnly))
        return KResult::failure(kStep, QDir::toNativeSeparators(partial), KPackageBuilder::tr("cannot be created: %1").arg(package.errorString()));
    KResult made = ParallelPacker(package, shownFolder, progress).pack(scan.entries, total);
    package.close();
    if (made && package.error() != QFileDevice::NoError)
        made = KResult::failure(kStep, QDir::toNativeSeparators(partial), KPackageBuilder::tr("writing failed: %1").arg(package.errorString()));
    if (!made) {
        package.remove();
        return made;
    }
    if (QFile::exists(target) && !QFile::remove(target)) {
        package.remove();
        return KResult::failure(kStep, shownTarget, KPackageBuilder::tr("the package made before cannot be replaced"));
    }
    if (!package.rename(target)) {
        package.remove();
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
