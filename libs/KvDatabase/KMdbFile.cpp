#include "KMdbFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes of an OLE column's bound buffer: libmdb copies at most one page into it at a time.
constexpr size_t oleChunkBuffer = 64 * 1024;
// libmdb allocates this much for every text it hands out: room for a text
// column's 255 characters in UTF-8. Memos get room of their own.
constexpr size_t textBindSize = 1024;
constexpr int rowOffsetMask = 0x1fff;
constexpr off_t kLargestMappedFile = off_t(256) * 1024 * 1024;

const char *sqlTypeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
        return "BOOLEAN";
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return "INTEGER";
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return "REAL";
    case MDB_BINARY:
    case MDB_OLE:
        return "BLOB";
    default:
        return "TEXT";
    }
}

bool isVariableLength(int mdbType)
{
    return mdbType == MDB_TEXT || mdbType == MDB_MEMO || mdbType == MDB_BINARY || mdbType == MDB_OLE;
}

KMdbFile::Value integerValue(std::int64_t number)
{
    KMdbFile::Value value;
    value.kind = KMdbFile::Value::Integer;
    value.integer = number;
    return value;
}

KMdbFile::Value realValue(double number)
{
    KMdbFile::Value value;
    value.kind = KMdbFile::Value::Real;
    value.real = number;
    return value;
}

KMdbFile::Value bytesValue(KMdbFile::Value::Kind kind, std::string bytes)
{
    KMdbFile::Value value;
    value.kind = kind;
    value.bytes = std::move(bytes);
    return value;
}

// The shortest decimal of at least six digits that reads back as the same
// single, so that 1.1 stays 1.1 and does not become 1.10000002384186 as a double.
double singleAsDouble(float value)
{
    if (value == 0 || !std::isfinite(value))
        return double(value);
    char text[64];
    if (std::isnormal(value)) {
        // Fast, and for normal singles the same as the search below.
        const std::to_chars_result shortest =
            std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
        double number = double(value);
        if (shortest.ec == std::errc())
            std::from_chars(text, shortest.ptr, number);
        return number;
    }
    for (int precision = 6; precision <= 9; ++precision) {
        std::snprintf(text, sizeof text, "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            return std::strtod(text, nullptr);
    }
    return double(value);
}

// Year, month and day of a day counted from 1970-01-01 in the proleptic
// Gregorian calendar, with no year 0 (the year before 1 is -1).
void civilDate(std::int64_t days, std::int64_t *year, int *month, int *day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    *day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *year = yearOfEra + era * 400 + (*month <= 2 ? 1 : 0);
    if (*year <= 0)
        --*year;
}

// Access keeps a date as days since 1899-12-30; the fraction is the time of
// day, counted forward also for days before that date.
KMdbFile::Value dateText(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return KMdbFile::Value();
    constexpr std::int64_t accessEpochFromUnixEpoch = -25569;
    const double days = std::trunc(value);
    std::int64_t seconds = std::llround(std::fabs(value - days) * 86400.0);
    std::int64_t day = accessEpochFromUnixEpoch + std::int64_t(days);
    if (seconds >= 86400) {
        ++day;
        seconds -= 86400;
    }
    std::int64_t year = 0;
    int month = 0;
    int dayOfMonth = 0;
    civilDate(day, &year, &month, &dayOfMonth);
    if (year < 0 || year > 9999) {
        char text[64];
        std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02d", static_cast<long long>(year), month,
                      dayOfMonth, int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
        return bytesValue(KMdbFile::Value::Text, text);
    }
    // Written digit by digit: a copy formats thousands of dates, and printf weighs on that.
    std::string text = "0000-00-00T00:00:00";
    const auto put = [&text](size_t end, std::int64_t number, int digits) {
        for (int i = 1; i <= digits; ++i, number /= 10)
            text[end - size_t(i)] = char('0' + number % 10);
    };
    put(4, year, 4);
    put(7, month, 2);
    put(10, dayOfMonth, 2);
    put(13, seconds / 3600, 2);
    put(16, seconds / 60 % 60, 2);
    put(19, seconds % 60, 2);
    return bytesValue(KMdbFile::Value::Text, std::move(text));
}

double takeNumber(char *text)
{
    const double number = text ? std::strtod(text, nullptr) : 0.0;
    g_free(text);
    return number;
}

std::int64_t littleEndian64(const unsigned char *bytes)
{
    std::uint64_t number = 0;
    for (int i = 7; i >= 0; --i)
        number = (number << 8) | bytes[i];
    return std::int64_t(number);
}

// The null flags of the row that mdb_fetch_row read last. libmdb hands out a
// NULL and an empty text alike, so the row is cracked again to tell them apart.
std::vector<bool> nullFlagsOfCurrentRow(MdbTableDef *table)
{
    MdbHandle *mdb = table->entry->mdb;
    std::vector<bool> nulls(table->num_cols, false);
    int start = 0;
    size_t size = 0;
    if (table->cur_row == 0 || mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0)
        return nulls;
    std::vector<MdbField> fields(table->num_cols);
    const int count = mdb_crack_row(table, start & rowOffsetMask, size, fields.data());
    for (int i = 0; i < count; ++i) {
        if (fields[i].colnum >= 0 && size_t(fields[i].colnum) < nulls.size())
            nulls[fields[i].colnum] = fields[i].is_null;
    }
    return nulls;
}

}

KMdbFile::~KMdbFile()
{
    close();
}

bool KMdbFile::open(const std::string &path)
{
    close();
    m_path = path;
    mapFile(path);
    if (m_mapped)
        m_mdb = mdb_open_buffer(m_mapped, m_mappedBytes, MDB_NOFLAGS);
    if (!m_mdb) {
        unmapFile();
        m_mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
    }
    if (!m_mdb) {
        m_lastError = "libmdb cannot read the Access file " + path;
        return false;
    }
    if (!mdb_read_catalog(m_mdb, MDB_TABLE)) {
        m_lastError = "The Access file " + path + " has no readable catalog";
        close();
        return false;
    }
    const char *charset = mdb_target_charset(m_mdb);
    m_utf8 = !charset || strcasecmp(charset, "UTF-8") == 0 || strcasecmp(charset, "UTF8") == 0;
    m_lastError.clear();
    return true;
}

void KMdbFile::close()
{
    if (m_mdb)
        mdb_close(m_mdb);
    m_mdb = nullptr;
    unmapFile();
}

// libmdb reads a file page by page, with three system calls for each page;
// from memory it needs none. A file too large to map within the reader's
// memory limit is read from disk.
void KMdbFile::mapFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0
        && status.st_size <= kLargestMappedFile) {
        void *mapped = ::mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED) {
            m_mapped = mapped;
            m_mappedBytes = size_t(status.st_size);
        }
    }
    ::close(fd);
}

void KMdbFile::unmapFile()
{
    if (m_mapped)
        ::munmap(m_mapped, m_mappedBytes);
    m_mapped = nullptr;
    m_mappedBytes = 0;
}

std::string KMdbFile::decodeText(const char *text) const
{
    if (m_utf8)
        return text;
    // libmdb converts text into the character set named by its environment (MDB_ICONV).
    gchar *converted = g_convert(text, -1, "UTF-8", mdb_target_charset(m_mdb), nullptr, nullptr, nullptr);
    if (!converted)
        return text;
    std::string decoded(converted);
    g_free(converted);
    return decoded;
}

std::string KMdbFile::takeText(char *text) const
{
    std::string decoded = decodeText(text ? text : "");
    g_free(text);
    return decoded;
}

std::vector<std::string> KMdbFile::tableNames()
{
    std::vector<std::string> names;
    if (!m_mdb)
        return names;
    for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names.push_back(decodeText(entry->object_name));
    }
    return names;
}

bool KMdbFile::readTable(const std::string &tableName, const ColumnsHandler &onColumns, const RowHandler &onRow)
{
    if (!m_mdb) {
        m_lastError = "No Access file is open";
        return false;
    }
    MdbCatalogEntry *entry = nullptr;
    for (unsigned int i = 0; i < m_mdb->num_catalog && !entry; ++i) {
        auto *candidate = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (candidate->object_type == MDB_TABLE && decodeText(candidate->object_name) == tableName)
            entry = candidate;
    }
    MdbTableDef *table = entry ? mdb_read_table(entry) : nullptr;
    if (!table) {
        m_lastError = "The Access file " + m_path + " has no readable table " + tableName;
        return false;
    }
    mdb_read_columns(table);
    mdb_rewind_table(table);

    const size_t count = table->num_cols;
    std::vector<Column> columns;
    std::vector<MdbColumn *> mdbColumns(count);
    std::vector<std::vector<char>> oleBuffers(count);
    for (size_t i = 0; i < count; ++i) {
        mdbColumns[i] = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        columns.push_back({decodeText(mdbColumns[i]->name), sqlTypeOf(mdbColumns[i]->col_type)});
        if (mdbColumns[i]->col_type == MDB_OLE) {
            oleBuffers[i].assign(oleChunkBuffer, '\0');
            mdb_bind_column(table, int(i) + 1, oleBuffers[i].data(), nullptr);
        }
    }

    if (!onColumns(columns)) {
        mdb_free_tabledef(table);
        return false;
    }

    const size_t defaultBindSize = m_mdb->bind_size;
    mdb_set_bind_size(m_mdb, textBindSize);
    const unsigned char *page = m_mdb->pg_buf;
    std::vector<Value> row(count);
    bool complete = true;
    while (mdb_fetch_row(table)) {
        std::vector<bool> nulls;
        bool nullsKnown = false;
        for (size_t i = 0; i < count; ++i) {
            MdbColumn *column = mdbColumns[i];
            const int start = column->cur_value_start;
            const int length = column->cur_value_len;
            Value &value = row[i];
            if (column->col_type == MDB_BOOL) {
                // libmdb keeps a boolean's value in the null flag, which it hands out as the length.
                value = integerValue(length ? 0 : 1);
                continue;
            }
            if (length == 0) {
                if (isVariableLength(column->col_type)) {
                    if (!nullsKnown) {
                        nulls = nullFlagsOfCurrentRow(table);
                        nullsKnown = true;
                    }
                    if (i < nulls.size() && !nulls[i]) {
                        value = bytesValue(column->col_type == MDB_BINARY || column->col_type == MDB_OLE ? Value::Blob
                                                                                                       : Value::Text,
                                           std::string());
                        continue;
                    }
                }
                value = Value();
                continue;
            }
            switch (column->col_type) {
            case MDB_BYTE:
                value = integerValue(mdb_get_byte(m_mdb->pg_buf, start));
                break;
            case MDB_INT:
                value = integerValue(std::int16_t(mdb_get_int16(m_mdb->pg_buf, start)));
                break;
            case MDB_LONGINT:
            case MDB_COMPLEX:
                value = integerValue(std::int32_t(mdb_get_int32(m_mdb->pg_buf, start)));
                break;
            case MDB_FLOAT:
                value = realValue(singleAsDouble(mdb_get_single(m_mdb->pg_buf, start)));
                break;
            case MDB_DOUBLE:
                value = realValue(mdb_get_double(m_mdb->pg_buf, start));
                break;
            case MDB_MONEY:
                // A currency is a 64-bit integer of ten-thousandths.
                value = realValue(double(littleEndian64(page + start)) / 10000.0);
                break;
            case MDB_NUMERIC:
                value = realValue(takeNumber(mdb_numeric_to_string(m_mdb, start, column->col_scale, column->col_prec)));
                break;
            case MDB_DATETIME:
                value = dateText(mdb_get_double(m_mdb->pg_buf, start));
                break;
            case MDB_BINARY:
                value = bytesValue(Value::Blob, std::string(reinterpret_cast<const char *>(page + start), size_t(length)));
                break;
            case MDB_OLE: {
                size_t size = 0;
                void *data = mdb_ole_read_full(m_mdb, column, &size);
                value = bytesValue(Value::Blob, data ? std::string(static_cast<const char *>(data), size) : std::string());
                free(data);
                break;
            }
            case MDB_MEMO: {
                // libmdb cuts a text at its bind size: make room for the whole memo.
                const size_t memoBytes = size_t(mdb_get_int32(m_mdb->pg_buf, start)) & 0x3fffffffu;
                mdb_set_bind_size(m_mdb, std::max(textBindSize, memoBytes * 3 + 16));
                value = bytesValue(Value::Text, takeText(mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, MDB_MEMO, length)));
                mdb_set_bind_size(m_mdb, textBindSize);
                break;
            }
            default:
                value = bytesValue(Value::Text,
                                   takeText(mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, column->col_type, length)));
                break;
            }
        }
        if (!onRow(row)) {
            complete = false;
            break;
        }
    }
    mdb_set_bind_size(m_mdb, defaultBindSize);
    mdb_free_tabledef(table);
    return complete;
}
