/*
 * Checks the bytes of a zip package front to back, without unpacking it to disk. ZipStream is a
 * state machine: it gathers each header until it is complete, unpacks entry data just to count it
 * and take its CRC-32, then matches the central directory with the local entries it saw.
 * KPackageCheck hands incoming bytes to a Worker, which runs a ZipStream on a second thread, while
 * checkFile runs one on the calling thread. The first problem found ends the checking and stays as
 * the result; an empty text means none was found. finish() has to follow the last bytes, as a zip
 * that is cut short is reported there.
 */
#include "KPackageCheck.h"

#include "KFileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextCodec>
#include <QVector>

#include <libdeflate.h>
#include <zlib.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Signatures as le32 returns them: the bytes 'P' 'K' 3 4 read little-endian give 0x04034b50.
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kDescriptorSignature = 0x08074b50;
// In a 32-bit size or offset field this value means that the real one is in a zip64 record.
constexpr quint32 kMax32 = 0xffffffffu;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kHasDescriptor = 0x0008;
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// Deflated entries up to this size are inflated whole by libdeflate, which is
// several times as fast as zlib; larger ones stream through zlib.
constexpr quint64 kWholeEntryLimit = 8 << 20;
constexpr int kInflateBuffer = 256 * 1024;
// How far reading may run ahead of the checking thread, in bytes and in
// pieces; buffers beyond the queue's that are kept for reading into.
constexpr qint64 kQueueLimit = 8 << 20;
constexpr size_t kQueuePieces = 64;
constexpr size_t kSpareBuffers = 4;
constexpr qint64 kFileReadChunk = 1 << 20;

// Goes through uchar because a plain char above 0x7f could be negative and spoil the OR. The bytes
// 0x34 0x12 give 0x1234 whatever the machine's byte order, and p needs no alignment.
quint16 le16(const char *p)
{
    const auto *b = reinterpret_cast<const uchar *>(p);
    return quint16(b[0] | b[1] << 8);
}

quint32 le32(const char *p)
{
    return quint32(le16(p)) | quint32(le16(p + 2)) << 16;
}

quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

// How an unpacker that follows the name would leave the folder it unpacks
// into: by an absolute path (a root, a drive or a network share) or by a ".."
// segment. Both slashes count, as unpackers on Windows take either.
enum class NameEscape { None, Absolute, Parent };

NameEscape nameEscape(const QByteArray &name)
{
    const auto isSlash = [](char c) { return c == '/' || c == '\\'; };
    // Setting bit 0x20 folds ASCII capitals to small letters, 'C' (0x43) to 'c' (0x63), so one
    // range test finds drive letters of either case. No slash is asked for after the colon:
    // "C:file" counts as absolute too.
    const char first = name.isEmpty() ? '\0' : char(name.at(0) | 0x20);
    const bool drive = name.size() >= 2 && name.at(1) == ':' && first >= 'a' && first <= 'z';
    if (drive || (!name.isEmpty() && isSlash(name.at(0))))
        return NameEscape::Absolute;
    int segmentStart = 0;
    // Runs one step past the last character so that a segment without a slash after it is tested
    // as well. In "a/.." the segment starts at 2 and is closed at 4, so its length is 2 and it
    // matches; "a/..b" has a last segment of length 3 and passes.
    for (int at = 0; at <= name.size(); ++at) {
        if (at < name.size() && !isSlash(name.at(at)))
            continue;
        if (at - segmentStart == 2 && name.at(segmentStart) == '.' && name.at(segmentStart + 1) == '.')
            return NameEscape::Parent;
        segmentStart = at + 1;
    }
    return NameEscape::None;
}

// What one header says about an entry. A local entry goes into m_entries once its data has been
// checked, and by then its CRC-32 and sizes are the confirmed ones.
struct Entry
{
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint64 compressedSize = 0;
    quint64 size = 0;
    // Where the local header's signature begins, counted from the start of the zip; the central
    // directory is matched to local entries by this.
    quint64 offset = 0;
    // Set when the local header has a zip64 extra field; the sizes in the data descriptor are then
    // 8 bytes long instead of 4.
    bool zip64 = false;
    // Set once the central directory has named this entry, which shows up both duplicates and
    // entries it leaves out.
    bool listed = false;
};

// Steps from record to record: 2 bytes of id, 2 of length, then the body. Whether a body fits into
// the field is left to readZip64Extra, which localEntry calls on the same bytes.
bool hasZip64Extra(const QByteArray &extra)
{
    for (int at = 0; at + 4 <= extra.size(); at += 4 + le16(extra.constData() + at + 2)) {
        if (le16(extra.constData() + at) == 0x0001)
            return true;
    }
    return false;
}

// The values that a zip64 extra field (0x0001) gives for the 32-bit fields set
// to 0xffffffff, in the order the format lists them.
bool readZip64Extra(const QByteArray &extra, quint64 *size, quint64 *compressedSize, quint64 *offset)
{
    int at = 0;
    while (at + 4 <= extra.size()) {
        const quint16 id = le16(extra.constData() + at);
        const int length = le16(extra.constData() + at + 2);
        // A record that claims more bytes than the field has left makes the whole field damaged,
        // and keeps the reads below inside it.
        if (at + 4 + length > extra.size())
            return false;
        if (id == 0x0001) {
            int field = at + 4;
            for (quint64 *value : {size, compressedSize, offset}) {
                // The record has 8 bytes just for those fields that are set to 0xffffffff. If size
                // is 500 and compressedSize is 0xffffffff, the first 8 bytes belong to
                // compressedSize. A null pointer stands for a field the header does not have, such
                // as the offset in a local header.
                if (!value || *value != kMax32)
                    continue;
                if (field + 8 > at + 4 + length)
                    return false;
                *value = le64(extra.constData() + field);
                field += 8;
            }
            return true;
        }
        at += 4 + length;
    }
    // Having no zip64 record is no error: the 32-bit values stand as they are.
    return true;
}

// The zip read as a stream of bytes, front to back.
class ZipStream
{
public:
    // Reading starts with a signature, as it does again after each record.
    ZipStream()
        : m_inflater(libdeflate_alloc_decompressor())
    {
        need(4, State::Signature);
    }
    // The zlib state of the last streamed entry stays open after its data ends; it is closed here
    // or by localEntry when the next streamed entry begins.
    ~ZipStream()
    {
        libdeflate_free_decompressor(m_inflater);
        if (m_zlibOpen)
            inflateEnd(&m_zlib);
    }

    // The first reason for failure, empty while there is none. Once it is set, add() takes no more
    // bytes.
    QString problem;

    // The bytes may be cut into pieces at any point: an unfinished header waits in m_header and
    // entry data keeps its own counters, so the next call goes on where this one stopped. Returns
    // false as soon as there is a problem.
    bool add(const char *data, qint64 size)
    {
        while (size > 0 && problem.isEmpty()) {
            if (m_state == State::Data) {
                const qint64 used = takeData(data, size);
                data += used;
                size -= used;
                m_offset += quint64(used);
                continue;
            }
            if (m_state == State::Done) {
                fail(KPackageCheck::tr("has further bytes after the end of the zip"));
                break;
            }
            // m_header need not be empty here: descriptor() raises m_need and keeps the 4 bytes
            // already read, so with m_need at 12 just 8 more are wanted.
            const int wanted = m_need - m_header.size();
            const int taken = int(qMin<qint64>(wanted, size));
            m_header.append(data, taken);
            data += taken;
            size -= taken;
            // Has to come before headerComplete(), because signature() finds the start of the
            // record by taking 4 from m_offset.
            m_offset += quint64(taken);
            if (m_header.size() == m_need)
                headerComplete();
        }
        return problem.isEmpty();
    }

    // Done is the one good state to end in. For the others, the state tells how far the zip got
    // before it broke off, and so which message fits.
    bool finish()
    {
        if (!problem.isEmpty())
            return false;
        if (m_offset == 0)
            return fail(KPackageCheck::tr("is empty, not a zip package"));
        if (m_state == State::Done)
            return true;
        if (m_state == State::Data || m_state == State::Descriptor)
            return fail(KPackageCheck::tr("is cut short: it ends inside the entry %1").arg(shownName(m_entry)));
        if (m_state == State::LocalHeader || m_state == State::LocalNames)
            return fail(KPackageCheck::tr("is cut short: it ends inside the header of an entry"));
        if (m_offset < 4 && m_entries.isEmpty())
            return fail(KPackageCheck::tr("is not a zip package (%1 bytes)").arg(m_offset));
        return fail(KPackageCheck::tr("is cut short: it ends before the end of its central directory"));
    }

private:
    // What the next bytes are. An entry goes Signature, LocalHeader, LocalNames, Data, then
    // Descriptor if its flags announce one, and back to Signature. The central directory
    // alternates Signature with CentralHeader and CentralNames, and the end record leads through
    // Comment to Done.
    enum class State {
        Signature,
        LocalHeader,
        LocalNames,
        Data,
        Descriptor,
        CentralHeader,
        CentralNames,
        Zip64EndSize,
        Zip64End,
        Zip64Locator,
        End,
        Comment,
        Done
    };

    // Keeps the first reason, as later ones may just follow from it. Returns false so that a
    // caller can fail and return in one statement.
    bool fail(const QString &reason)
    {
        if (problem.isEmpty())
            problem = reason;
        return false;
    }

    // Starts gathering the next record and throws away the bytes of the last one. A record of 0
    // bytes is complete at once: a zip without a comment has to reach Done although no further
    // byte arrives.
    void need(int bytes, State state)
    {
        m_header.clear();
        m_need = bytes;
        m_state = state;
        if (bytes == 0)
            headerComplete();
    }

    // For messages only; names are compared as raw bytes. Without the UTF-8 flag the zip does not
    // say how a name is encoded, so the system's codec is used.
    static QString shownName(const Entry &entry)
    {
        const QString name = entry.flags & kUtf8Names ? QString::fromUtf8(entry.name)
                                                      : QTextCodec::codecForLocale()->toUnicode(entry.name);
        return QLatin1Char('"') + name + QLatin1Char('"');
    }

    void headerComplete()
    {
        // Points into m_header, which need() clears, so each case takes its values out before it
        // calls need().
        const char *h = m_header.constData();
        switch (m_state) {
        case State::Signature:
            signature(le32(h));
            break;
        // Offsets count from behind the 4-byte signature, which was read separately: the flags, at
        // 6 in the zip format's local header, are at 2 here. The same holds for the central header
        // and the end record.
        case State::LocalHeader:
            m_entry = Entry();
            m_entry.offset = m_recordStart;
            m_entry.flags = le16(h + 2);
            m_entry.method = le16(h + 4);
            m_entry.crc = le32(h + 10);
            m_entry.compressedSize = le32(h + 14);
            m_entry.size = le32(h + 18);
            m_nameLength = le16(h + 22);
            m_extraLength = le16(h + 24);
            need(m_nameLength + m_extraLength, State::LocalNames);
            break;
        case State::LocalNames:
            localEntry();
            break;
        case State::Descriptor:
            descriptor();
            break;
        case State::CentralHeader:
            m_central = Entry();
            m_central.flags = le16(h + 4);
            m_central.method = le16(h + 6);
            m_central.crc = le32(h + 12);
            m_central.compressedSize = le32(h + 16);
            m_central.size = le32(h + 20);
            m_nameLength = le16(h + 24);
            m_extraLength = le16(h + 26);
            m_commentLength = le16(h + 28);
            m_central.offset = le32(h + 38);
            need(m_nameLength + m_extraLength + m_commentLength, State::CentralNames);
            break;
        case State::CentralNames:
            centralEntry();
            break;
        case State::Zip64EndSize: {
            const quint64 size = le64(h);
            // The size leaves out the signature and itself, so the fixed part alone makes 44; with
            // less, the reads up to byte 43 in the next state would run past the end. The upper
            // limit of 1 MiB bounds what a header can make this class gather.
            if (size < 44 || size > 1 << 20) {
                fail(KPackageCheck::tr("has a damaged zip64 end record"));
                break;
            }
            need(int(size), State::Zip64End);
            break;
        }
        case State::Zip64End:
            m_zip64 = true;
            // Offsets here count from behind the signature and the 8-byte size field, 12 bytes in
            // all.
            m_zip64Entries = le64(h + 20);
            m_zip64CentralSize = le64(h + 28);
            m_zip64CentralOffset = le64(h + 36);
            need(4, State::Signature);
            break;
        // The locator's content is not used; reading it just keeps the stream in step.
        case State::Zip64Locator:
            need(4, State::Signature);
            break;
        case State::End:
            endRecord();
            break;
        case State::Comment:
            m_state = State::Done;
            break;
        case State::Data:
        case State::Done:
            break;
        }
    }

    // Also enforces the order of the records: no local entry after the central directory has
    // begun, no central entry after the zip64 end record, and a locator only behind such a record.
    // A known signature in the wrong place ends in the same message as unknown bytes.
    void signature(quint32 signature)
    {
        m_recordStart = m_offset - 4;
        const bool inCentral = m_centralStart >= 0;
        if (signature == kLocalSignature && !inCentral) {
            need(26, State::LocalHeader);
        } else if (signature == kCentralSignature && !m_zip64) {
            if (!inCentral)
                m_centralStart = qint64(m_recordStart);
            need(42, State::CentralHeader);
        } else if (signature == kZip64EndSignature && !m_zip64) {
            // With zip64 the central directory ends where this record begins, not at the plain end
            // record, which is why the branch for kEndSignature leaves m_centralEnd alone when
            // m_zip64 is set.
            m_centralEnd = qint64(m_recordStart);
            need(8, State::Zip64EndSize);
        } else if (signature == kZip64LocatorSignature && m_zip64) {
            need(16, State::Zip64Locator);
        } else if (signature == kEndSignature) {
            if (!m_zip64)
                m_centralEnd = qint64(m_recordStart);
            need(18, State::End);
        } else if (m_recordStart == 0) {
            fail(KPackageCheck::tr("is not a zip package: it does not begin with a zip entry"));
        } else {
            fail(KPackageCheck::tr("is damaged: the bytes at offset %1 are no part of a zip").arg(m_recordStart));
        }
    }

    // Decides from the complete local header whether the entry is acceptable and how its data will
    // be read. The name is set first because the messages show it.
    void localEntry()
    {
        m_entry.name = m_header.left(m_nameLength);
        const QByteArray extra = m_header.mid(m_nameLength);
        m_entry.zip64 = hasZip64Extra(extra);
        if (!readZip64Extra(extra, &m_entry.size, &m_entry.compressedSize, nullptr)) {
            fail(KPackageCheck::tr("the entry %1 has a damaged extra field").arg(shownName(m_entry)));
            return;
        }
        switch (nameEscape(m_entry.name)) {
        case NameEscape::Absolute:
            fail(KPackageCheck::tr("the entry %1 would land outside the folder the package is unpacked into: its name is an absolute path")
                     .arg(shownName(m_entry)));
            return;
        case NameEscape::Parent:
            fail(KPackageCheck::tr("the entry %1 would land outside the folder the package is unpacked into: its name goes up with \"..\"")
                     .arg(shownName(m_entry)));
            return;
        case NameEscape::None:
            break;
        }
        if (m_entry.flags & kEncrypted) {
            fail(KPackageCheck::tr("the entry %1 is encrypted").arg(shownName(m_entry)));
            return;
        }
        if (m_entry.method != kStored && m_entry.method != kDeflated) {
            fail(KPackageCheck::tr("the entry %1 uses compression method %2; a package holds stored or deflated entries only")
                     .arg(shownName(m_entry))
                     .arg(m_entry.method));
            return;
        }
        // Sizes given by a data descriptor are read after the data; writers
        // that can go back (minizip, for one) still put them here as well.
        m_sizeKnown = !(m_entry.flags & kHasDescriptor) || m_entry.compressedSize != 0;
        // Stored data has no end mark of its own, so its length must be known before it is read.
        // Deflated data marks its own end and may come without sizes.
        if (m_entry.method == kStored && !m_sizeKnown && m_entry.size != 0) {
            fail(KPackageCheck::tr("the entry %1 is stored without its size").arg(shownName(m_entry)));
            return;
        }
        m_remaining = m_entry.compressedSize;
        m_crc = 0;
        m_produced = 0;
        m_consumed = 0;
        m_whole.clear();
        // Needs both sizes within the limit, as the compressed bytes may have to be gathered and
        // the unpacked ones are held whole. An entry of 3 MiB that unpacks to 10 MiB streams
        // through zlib.
        m_useWhole = m_entry.method == kDeflated && m_sizeKnown && m_entry.size <= kWholeEntryLimit
                     && m_entry.compressedSize <= kWholeEntryLimit;
        if (m_entry.method == kDeflated && !m_useWhole) {
            // The state of an earlier entry must be released before m_zlib is overwritten, or its
            // memory would be lost.
            if (m_zlibOpen)
                inflateEnd(&m_zlib);
            m_zlib = z_stream();
            // Negative window bits tell zlib to expect raw deflate data, which is what a zip
            // holds, without zlib's own header and checksum.
            m_zlibOpen = inflateInit2(&m_zlib, -MAX_WBITS) == Z_OK;
            if (!m_zlibOpen) {
                fail(KPackageCheck::tr("cannot be checked: out of memory"));
                return;
            }
        }
        m_state = State::Data;
        m_header.clear();
        // An entry without data, such as a folder, is completed here, since takeData is not called
        // until more bytes arrive.
        if (m_sizeKnown && m_remaining == 0)
            dataComplete();
    }

    // Takes the entry's data from the front of data; returns how much it took.
    qint64 takeData(const char *data, qint64 size)
    {
        if (m_entry.method == kStored) {
            // A stored entry with a descriptor and sizes of 0 gets here with nothing left to take:
            // used is 0 and dataComplete() changes the state, so the loop in add() still moves on.
            const qint64 used = qint64(qMin<quint64>(quint64(size), m_remaining));
            m_crc = libdeflate_crc32(m_crc, data, size_t(used));
            m_consumed += quint64(used);
            m_produced += quint64(used);
            m_remaining -= quint64(used);
            if (m_remaining == 0)
                dataComplete();
            return used;
        }
        if (m_useWhole) {
            const qint64 used = qint64(qMin<quint64>(quint64(size), m_remaining));
            m_remaining -= quint64(used);
            m_consumed += quint64(used);
            // When all compressed data lies in this one piece it is inflated straight from the
            // caller's memory; otherwise the parts are gathered in m_whole first.
            if (m_whole.isEmpty() && m_remaining == 0) {
                inflateWhole(data, used);
            } else {
                m_whole.append(data, int(used));
                if (m_remaining == 0)
                    inflateWhole(m_whole.constData(), m_whole.size());
            }
            return used;
        }
        return inflatePiece(data, size);
    }

    void inflateWhole(const char *data, qint64 size)
    {
        // At least one byte, so that there is a buffer to point to for an entry of size 0; the
        // space offered to libdeflate is still the recorded size.
        m_output.resize(int(qMax<quint64>(m_entry.size, 1)));
        size_t inputUsed = 0;
        size_t produced = 0;
        const libdeflate_result result = libdeflate_deflate_decompress_ex(
            m_inflater, data, size_t(size), m_output.data(), size_t(m_entry.size), &inputUsed, &produced);
        // Not before the call above, as data may point into m_whole.
        m_whole.clear();
        // Catches more output than recorded. Less output is no error to this call, which reports
        // the amount in produced; entryComplete() compares that with the recorded size.
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            fail(KPackageCheck::tr("the entry %1 holds more than the %2 bytes its header gives").arg(shownName(m_entry)).arg(m_entry.size));
            return;
        }
        if (result != LIBDEFLATE_SUCCESS) {
            fail(KPackageCheck::tr("the entry %1 is damaged: its compressed data cannot be read").arg(shownName(m_entry)));
            return;
        }
        if (qint64(inputUsed) != size) {
            fail(KPackageCheck::tr("the entry %1 is damaged: its compressed data ends before its recorded size").arg(shownName(m_entry)));
            return;
        }
        m_crc = libdeflate_crc32(0, m_output.constData(), produced);
        m_produced = produced;
        dataComplete();
    }

    // Unpacks into a buffer that is overwritten on each round, keeping just the CRC-32 and the
    // count, so an entry of any size needs little memory. Returns how much input was used; what
    // lies behind the end of the deflate data goes back to add() as the next record.
    qint64 inflatePiece(const char *data, qint64 size)
    {
        // Without a known size all bytes are offered, as zlib alone can tell where the data stops.
        const qint64 offered = m_sizeKnown ? qint64(qMin<quint64>(quint64(size), m_remaining)) : size;
        // inflateWhole may have left the buffer at a few bytes, or larger than this; a larger one
        // is used in full.
        if (m_output.size() < kInflateBuffer)
            m_output.resize(kInflateBuffer);
        m_zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
        m_zlib.avail_in = uInt(offered);
        int status = Z_OK;
        // A full output buffer means another round even when the input is used up, as zlib may
        // hold more output. If it turns out to hold none, inflate returns Z_BUF_ERROR, which below
        // means no more than that further input is wanted.
        do {
            m_zlib.next_out = reinterpret_cast<Bytef *>(m_output.data());
            m_zlib.avail_out = uInt(m_output.size());
            status = inflate(&m_zlib, Z_NO_FLUSH);
            const uInt produced = uInt(m_output.size()) - m_zlib.avail_out;
            m_crc = libdeflate_crc32(m_crc, m_output.constData(), produced);
            m_produced += produced;
        } while (status == Z_OK && (m_zlib.avail_in > 0 || m_zlib.avail_out == 0));
        const qint64 used = offered - qint64(m_zlib.avail_in);
        m_consumed += quint64(used);
        if (m_sizeKnown)
            m_remaining -= quint64(used);
        if (status == Z_STREAM_END) {
            if (m_sizeKnown && m_remaining != 0)
                fail(KPackageCheck::tr("the entry %1 is damaged: its compressed data ends before its recorded size").arg(shownName(m_entry)));
            else
                dataComplete();
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            fail(KPackageCheck::tr("the entry %1 is damaged: its compressed data cannot be read").arg(shownName(m_entry)));
        } else if (m_sizeKnown && m_remaining == 0) {
            // All recorded bytes are used but the deflate data has no end yet, and the bytes that
            // follow belong to another record.
            fail(KPackageCheck::tr("the entry %1 is damaged: its compressed data does not end at its recorded size").arg(shownName(m_entry)));
        }
        return used;
    }

    void dataComplete()
    {
        m_descriptorSigned = false;
        if (m_entry.flags & kHasDescriptor)
            need(4, State::Descriptor);
        else
            entryComplete(m_entry.crc, m_entry.compressedSize, m_entry.size);
    }

    // The signature of a data descriptor is optional: the first four bytes
    // are either it or the CRC-32.
    void descriptor()
    {
        // Length without the signature: the CRC-32 and two sizes, 4 + 4 + 4 = 12 bytes, or 4 + 8 +
        // 8 = 20 with zip64.
        const int length = m_entry.zip64 ? 20 : 12;
        if (!m_descriptorSigned && m_header.size() == 4 && le32(m_header.constData()) == kDescriptorSignature) {
            m_descriptorSigned = true;
            need(length, State::Descriptor);
            return;
        }
        if (m_header.size() < length) {
            // The 4 bytes read so far are the CRC-32, so m_need is raised without calling need(),
            // which would clear them. add() appends the rest and comes back here with all 12 or
            // 20.
            m_need = length;
            return;
        }
        const char *h = m_header.constData();
        const quint32 crc = le32(h);
        const quint64 compressed = m_entry.zip64 ? le64(h + 4) : le32(h + 4);
        const quint64 size = m_entry.zip64 ? le64(h + 12) : le32(h + 8);
        // A writer that cannot go back leaves all three fields at 0, and then there is nothing to
        // compare; if one is set, all three must agree with the descriptor.
        const bool localGiven = m_entry.crc != 0 || m_entry.compressedSize != 0 || m_entry.size != 0;
        if (localGiven && (m_entry.crc != crc || m_entry.compressedSize != compressed || m_entry.size != size)) {
            fail(KPackageCheck::tr("the local header and the data descriptor of the entry %1 disagree").arg(shownName(m_entry)));
            return;
        }
        entryComplete(crc, compressed, size);
    }

    // Compares what was counted while reading with what the header or the descriptor gives, the
    // sizes before the CRC-32, so that a wrong length is named as such.
    void entryComplete(quint32 crc, quint64 compressed, quint64 size)
    {
        if (m_consumed != compressed) {
            fail(KPackageCheck::tr("the entry %1 is damaged: it holds %2 compressed bytes, its header gives %3")
                     .arg(shownName(m_entry))
                     .arg(m_consumed)
                     .arg(compressed));
            return;
        }
        if (m_produced != size) {
            fail(KPackageCheck::tr("the entry %1 is damaged: it unpacks to %2 bytes, its header gives %3")
                     .arg(shownName(m_entry))
                     .arg(m_produced)
                     .arg(size));
            return;
        }
        if (m_crc != crc) {
            fail(KPackageCheck::tr("the entry %1 is damaged: its CRC-32 is %2, its header gives %3")
                     .arg(shownName(m_entry))
                     .arg(m_crc, 8, 16, QLatin1Char('0'))
                     .arg(crc, 8, 16, QLatin1Char('0')));
            return;
        }
        // Takes over the descriptor's values, as the local header may have held zeros and
        // centralEntry() compares with these fields.
        m_entry.crc = crc;
        m_entry.compressedSize = compressed;
        m_entry.size = size;
        // The index is the size before the append, so these two lines must stay in this order.
        m_byOffset.insert(m_entry.offset, m_entries.size());
        m_entries.append(m_entry);
        need(4, State::Signature);
    }

    void centralEntry()
    {
        m_central.name = m_header.left(m_nameLength);
        // Cut to m_extraLength because the entry's comment follows in the same bytes.
        const QByteArray extra = m_header.mid(m_nameLength, m_extraLength);
        if (!readZip64Extra(extra, &m_central.size, &m_central.compressedSize, &m_central.offset)) {
            fail(KPackageCheck::tr("the central directory's entry %1 has a damaged extra field").arg(shownName(m_central)));
            return;
        }
        // Matched by offset and not by name, so that a different name at the same place is
        // reported as a difference.
        const auto found = m_byOffset.constFind(m_central.offset);
        if (found == m_byOffset.constEnd()) {
            fail(KPackageCheck::tr("the central directory lists the entry %1 at offset %2, where no entry begins")
                     .arg(shownName(m_central))
                     .arg(m_central.offset));
            return;
        }
        Entry &local = m_entries[found.value()];
        if (local.listed) {
            fail(KPackageCheck::tr("the central directory lists the entry %1 twice").arg(shownName(local)));
            return;
        }
        local.listed = true;
        ++m_centralCount;
        // Gathered first, so that one message names all the fields that disagree.
        QStringList differences;
        if (local.name != m_central.name)
            differences << KPackageCheck::tr("name %1 against %2").arg(shownName(m_central), shownName(local));
        if (local.method != m_central.method)
            differences << KPackageCheck::tr("compression method");
        // Only these two flags must be equal; the XOR leaves the bits that differ and the mask
        // drops the others.
        if ((local.flags ^ m_central.flags) & (kEncrypted | kUtf8Names))
            differences << KPackageCheck::tr("flags");
        if (local.crc != m_central.crc)
            differences << KPackageCheck::tr("CRC-32");
        if (local.compressedSize != m_central.compressedSize || local.size != m_central.size)
            differences << KPackageCheck::tr("size");
        if (!differences.isEmpty()) {
            fail(KPackageCheck::tr("the central directory and the local header of the entry %1 disagree (%2)")
                     .arg(shownName(local), differences.join(QStringLiteral(", "))));
            return;
        }
        need(4, State::Signature);
    }

    void endRecord()
    {
        const char *h = m_header.constData();
        const quint16 disk = le16(h);
        const quint16 centralDisk = le16(h + 2);
        quint64 entries = le16(h + 6);
        quint64 centralSize = le32(h + 8);
        quint64 centralOffset = le32(h + 12);
        // A field at its highest value refers to the zip64 record; other values count as they are,
        // even when there is such a record.
        if (m_zip64) {
            if (entries == 0xffff)
                entries = m_zip64Entries;
            if (centralSize == kMax32)
                centralSize = m_zip64CentralSize;
            if (centralOffset == kMax32)
                centralOffset = m_zip64CentralOffset;
        }
        const quint64 start = m_centralStart >= 0 ? quint64(m_centralStart) : quint64(m_centralEnd);
        if (m_entries.isEmpty()) {
            fail(KPackageCheck::tr("is an empty zip: it holds no entries"));
            return;
        }
        if (disk != 0 || centralDisk != 0) {
            fail(KPackageCheck::tr("is one part of a zip split over several files"));
            return;
        }
        // centralEntry() makes sure that what is listed exists; this makes sure that what exists
        // is listed. An unpacker that goes by the central directory would pass over such an entry.
        for (const Entry &entry : qAsConst(m_entries)) {
            if (!entry.listed) {
                fail(KPackageCheck::tr("holds the entry %1, which its central directory does not list").arg(shownName(entry)));
                return;
            }
        }
        // Checked against where the records were really found. If the first central header began
        // at 1000 and the directory ended at 1146, the offset must be 1000 and the size 146.
        if (entries != quint64(m_centralCount) || centralOffset != start || centralSize != quint64(m_centralEnd) - start) {
            fail(KPackageCheck::tr("is damaged: its end record does not describe its central directory"));
            return;
        }
        need(le16(h + 16), State::Comment);
    }

    libdeflate_decompressor *m_inflater;
    z_stream m_zlib{};
    bool m_zlibOpen = false;
    State m_state = State::Signature;
    QByteArray m_header;
    // How many bytes m_header must hold in all, not how many are still missing.
    int m_need = 0;
    // Bytes taken from the stream so far.
    quint64 m_offset = 0;
    quint64 m_recordStart = 0;
    int m_nameLength = 0;
    int m_extraLength = 0;
    int m_commentLength = 0;
    // The entry being read.
    Entry m_entry;
    bool m_sizeKnown = false;
    bool m_descriptorSigned = false;
    bool m_useWhole = false;
    // Compressed bytes still to come; for deflated data this has a meaning only when m_sizeKnown
    // is set.
    quint64 m_remaining = 0;
    quint64 m_consumed = 0;
    quint64 m_produced = 0;
    quint32 m_crc = 0;
    QByteArray m_whole;
    // Scratch space for unpacked data, kept from entry to entry to save allocations.
    QByteArray m_output;
    QVector<Entry> m_entries;
    QHash<quint64, int> m_byOffset;
    Entry m_central;
    int m_centralCount = 0;
    // -1 until the first central header is met; signature() also uses this to tell whether the
    // local entries are over.
    qint64 m_centralStart = -1;
    qint64 m_centralEnd = -1;
    bool m_zip64 = false;
    quint64 m_zip64Entries = 0;
    quint64 m_zip64CentralSize = 0;
    quint64 m_zip64CentralOffset = 0;
};

}

// Feeds the stream on a thread of its own, through a bounded queue of shared
// buffers: the reader hands over the buffer it read into and reads on into
// one the stream is done with, so no bytes are copied between the threads.
class KPackageCheck::Worker
{
public:
    // Drops what is queued, so that the thread stops after the piece it is working on. After
    // finish() the thread is already joined and there is nothing to wait for.
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.clear();
            m_ended = true;
        }
        m_work.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }

    // The buffer may be larger than asked for, and its content is undefined. Spare buffers that
    // are too small are dropped on the way, so after a change to larger pieces they are soon
    // replaced.
    QByteArray emptyBuffer(qint64 size)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            while (!m_spare.empty()) {
                QByteArray buffer = std::move(m_spare.back());
                m_spare.pop_back();
                if (buffer.size() >= size)
                    return buffer;
            }
        }
        return QByteArray(int(size), Qt::Uninitialized);
    }

    // Copies the data, because the thread may read it after this call has returned.
    bool add(const char *data, qint64 size)
    {
        QByteArray buffer = emptyBuffer(size);
        memcpy(buffer.data(), data, size_t(size));
        return addBuffer(buffer, size);
    }

    bool addBuffer(const QByteArray &buffer, qint64 size)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The thread starts with the first bytes, so a check that is never fed costs none.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
        // The limit is tested before the piece is added, so one piece may go beyond it: with 7 MiB
        // queued a piece of 12 MiB is still let in, and no size can block for ever. A problem ends
        // the wait too, since the thread is then gone and would free no more room.
        m_room.wait(lock, [&] {
            return (m_queued < kQueueLimit && m_queue.size() < kQueuePieces) || !m_problem.isEmpty();
        });
        if (!m_problem.isEmpty())
            return false;
        m_queue.push_back({buffer, size});
        m_queued += size;
        lock.unlock();
        m_work.notify_one();
        return true;
    }

    // Waits until the queued pieces are checked. If no bytes were ever added there is no thread,
    // and the stream is finished here, which reports an empty package.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_ended = true;
        }
        m_work.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        else
            m_stream.finish();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_problem.isEmpty())
            m_problem = m_stream.problem;
        return m_problem.isEmpty();
    }

    // Takes the lock because the thread may be setting the text at the same moment.
    QString problem() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_problem;
    }

private:
    // size may be less than the buffer's own, as a reader can fill just the front of it.
    struct Piece
    {
        QByteArray buffer;
        qint64 size;
    };

    void run()
    {
        for (;;) {
            Piece piece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_work.wait(lock, [&] { return !m_queue.empty() || m_ended; });
                // An empty queue here means that m_ended is set and every piece has been through
                // the stream, so it is time to judge how the zip ended.
                if (m_queue.empty()) {
                    lock.unlock();
                    m_stream.finish();
                    lock.lock();
                    m_problem = m_stream.problem;
                    return;
                }
                piece = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // Done without the lock, so that the reader can queue more pieces during the slow
            // part.
            const bool accepted = m_stream.add(piece.buffer.constData(), piece.size);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                // Subtracted after the check, so m_queued includes the piece in work and the limit
                // covers it as well.
                m_queued -= piece.size;
                if (m_spare.size() < kSpareBuffers)
                    m_spare.push_back(std::move(piece.buffer));
                if (!accepted) {
                    m_problem = m_stream.problem;
                    // The rest no longer matters. The wake-up below lets a waiting addBuffer() see
                    // the problem and return false.
                    m_queue.clear();
                    m_queued = 0;
                }
            }
            m_room.notify_one();
            if (!accepted)
                return;
        }
    }

    // Used by the thread alone while it runs; finish() reads it after the join, or uses it
    // directly when no thread was started.
    ZipStream m_stream;
    mutable std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_room;
    std::deque<Piece> m_queue;
    qint64 m_queued = 0;
    std::vector<QByteArray> m_spare;
    bool m_ended = false;
    QString m_problem;
    std::thread m_thread;
};

KPackageCheck::KPackageCheck()
    : m_worker(std::make_unique<Worker>())
{
}

KPackageCheck::~KPackageCheck() = default;

// May block while the queue is full. A false result can be about bytes from an earlier call, as
// the checking runs behind.
bool KPackageCheck::add(const char *data, qint64 size)
{
    return m_worker->add(data, size);
}

// Only the first size bytes of the buffer are checked. The buffer is shared, not copied, so leave
// its bytes alone after this call and ask emptyBuffer() for the next one.
bool KPackageCheck::addBuffer(const QByteArray &buffer, qint64 size)
{
    return m_worker->addBuffer(buffer, size);
}

QByteArray KPackageCheck::emptyBuffer(qint64 size)
{
    return m_worker->emptyBuffer(size);
}

bool KPackageCheck::finish()
{
    return m_worker->finish();
}

QString KPackageCheck::problem() const
{
    return m_worker->problem();
}

// Makes the same checks on the calling thread and returns the problem, or an empty text. No queue
// is needed, as each block is checked before the next is read.
QString KPackageCheck::checkFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("cannot be read: %1").arg(file.errorString());
    ZipStream stream;
    QByteArray buffer(int(kFileReadChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read < 0)
            return tr("cannot be read: %1").arg(file.errorString());
        if (read == 0 || !stream.add(buffer.constData(), read))
            break;
    }
    // Needed after a normal end of file to notice a zip that is cut short; after a failed add() it
    // changes nothing, as the first problem is kept.
    stream.finish();
    return stream.problem;
}

// Looks at the path, not at the zip's content. Returns an empty text when the file can be opened,
// and sets readPath only then.
QString KPackageCheck::fileProblem(const QString &path, QString *readPath)
{
    const QFileInfo info(path);
    if (info.isSymLink() && info.exists()) {
        const QString target = info.canonicalFilePath();
        // The folder is resolved as well, so that links higher up in the path do not make the two
        // differ. The added slash keeps similar names apart: for a link in /data/pkg, a target in
        // /data/pkg2 does not match "/data/pkg/".
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        if (!target.startsWith(folder + QLatin1Char('/')))
            return tr("is a symbolic link to %1, outside the package's folder; give the package file itself")
                .arg(QDir::toNativeSeparators(target));
    }
    const QString notAFile = KFileKind::notAFile(path);
    if (!notAFile.isEmpty())
        return notAFile;
    // Opens what the path resolves to, so the caller gets the name of the file itself and not of a
    // link to it.
    QFile file(info.canonicalFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return tr("cannot be read: %1").arg(file.errorString());
    *readPath = file.fileName();
    return QString();
}
