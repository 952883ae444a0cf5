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
// Flag of a row offset: the row is deleted, or only points to its data elsewhere.
constexpr int rowDeletedFlag = 0x4000;
constexpr unsigned char dataPageType = 0x01;
// A table's first page, MSysObjects', which lists every object of the file.
constexpr unsigned long catalogTablePage = 2;
// Access allows no more columns in a table.
constexpr size_t maxColumns = 255;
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

// The bytes a value of a fixed-size type takes, or 0 for other types.
int fixedSizeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BYTE:
        return 1;
    case MDB_INT:
        return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT:
        return 4;
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_DATETIME:
        return 8;
    case MDB_REPID:
        return 16;
    case MDB_NUMERIC:
        return 17;
    default:
        return 0;
    }
}

std::string numberText(std::uint64_t number)
{
    return std::to_string(number);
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
    struct stat status;
    const ssize_t pageSize = m_mdb->fmt->pg_size;
    if (::stat(path.c_str(), &status) != 0 || pageSize <= 0 || status.st_size % pageSize != 0) {
        m_lastError = "The Access file " + path + " ends within a page: it is cut short";
        close();
        return false;
    }
    m_pageCount = std::uint64_t(status.st_size / pageSize);
    // libmdb passes over rows and pages it cannot read: its list of tables is
    // whole only when the catalogue table reads whole, which is checked first.
    MdbCatalogEntry catalog{};
    catalog.mdb = m_mdb;
    catalog.object_type = MDB_TABLE;
    catalog.table_pg = catalogTablePage;
    std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
    if (!readRows(&catalog, nullptr, nullptr)) {
        m_lastError = "The catalogue of the Access file " + path + " cannot be read whole: " + m_lastError;
        close();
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
    if (!entry) {
        m_lastError = "The Access file " + m_path + " has no table " + tableName;
        return false;
    }
    if (readRows(entry, &onColumns, &onRow))
        return true;
    if (!m_handlerStopped)
        m_lastError = "The table " + tableName + " of the Access file " + m_path + " cannot be read whole: " + m_lastError;
    return false;
}

// Reads the table of entry row by row, checking what libmdb leaves
// unchecked: every page the table's usage map names lies in the file and
// every row on the table's pages is whole (libmdb would pass over it), each
// value lies within its row and has its type's size, and the rows read are
// as many as the table's definition counts. Without handlers it only checks.
bool KMdbFile::readRows(MdbCatalogEntry *entry, const ColumnsHandler *onColumns, const RowHandler *onRow)
{
    m_handlerStopped = false;
    MdbTableDef *table = mdb_read_table(entry);
    if (!table) {
        m_lastError = "its definition cannot be read";
        return false;
    }
    struct FreeTable
    {
        MdbTableDef *table;
        ~FreeTable() { mdb_free_tabledef(table); }
    } freeTable{table};

    GPtrArray *mdbColumnArray = mdb_read_columns(table);
    if (!mdbColumnArray || mdbColumnArray != table->columns || mdbColumnArray->len != table->num_cols) {
        m_lastError = "its columns cannot be read";
        return false;
    }
    const size_t count = table->num_cols;
    if (count == 0 || count > maxColumns) {
        m_lastError = "its definition counts " + numberText(count) + " columns";
        return false;
    }
    std::vector<Column> columns;
    std::vector<MdbColumn *> mdbColumns(count);
    std::vector<std::vector<char>> oleBuffers(count);
    for (size_t i = 0; i < count; ++i) {
        mdbColumns[i] = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        if (!mdbColumns[i] || mdbColumns[i]->name[0] == '\0' || mdbColumns[i]->col_type == 0) {
            m_lastError = "the definition of its column " + numberText(i + 1) + " is damaged";
            return false;
        }
        columns.push_back({decodeText(mdbColumns[i]->name), sqlTypeOf(mdbColumns[i]->col_type)});
        if (mdbColumns[i]->col_type == MDB_OLE && onRow) {
            oleBuffers[i].assign(oleChunkBuffer, '\0');
            if (mdb_bind_column(table, int(i) + 1, oleBuffers[i].data(), nullptr) != int(i) + 1) {
                m_lastError = "its column " + columns.back().name + " cannot be bound";
                return false;
            }
        }
    }
    if (onColumns && !(*onColumns)(columns)) {
        m_handlerStopped = true;
        return false;
    }

    std::vector<unsigned long> pages;
    if (!tablePages(table, &pages))
        return false;

    const size_t defaultBindSize = m_mdb->bind_size;
    mdb_set_bind_size(m_mdb, textBindSize);
    struct RestoreBindSize
    {
        MdbHandle *mdb;
        size_t size;
        ~RestoreBindSize() { mdb_set_bind_size(mdb, size); }
    } restoreBindSize{m_mdb, defaultBindSize};

    const ssize_t pageSize = m_mdb->fmt->pg_size;
    const int rowCountOffset = m_mdb->fmt->row_count_offset;
    const unsigned char *page = m_mdb->pg_buf;
    std::vector<Value> row(count);
    std::vector<MdbField> fields(count);
    std::uint64_t rowsRead = 0;
    for (const unsigned long pageNumber : pages) {
        if (mdb_read_pg(m_mdb, pageNumber) != pageSize) {
            m_lastError = "its page " + numberText(pageNumber) + " cannot be read";
            return false;
        }
        // libmdb, too, passes over pages that its usage map names but that
        // belong elsewhere.
        if (page[0] != dataPageType || std::uint32_t(mdb_get_int32(m_mdb->pg_buf, 4)) != entry->table_pg)
            continue;
        const int rowsOnPage = mdb_get_int16(m_mdb->pg_buf, rowCountOffset);
        const int rowsStart = rowCountOffset + 2 + 2 * rowsOnPage;
        if (rowsStart > pageSize) {
            m_lastError = "its page " + numberText(pageNumber) + " counts " + numberText(std::uint64_t(rowsOnPage))
                          + " rows, more than it can hold";
            return false;
        }
        int end = int(pageSize);
        for (int r = 0; r < rowsOnPage; ++r) {
            const int offset = mdb_get_int16(m_mdb->pg_buf, rowCountOffset + 2 + 2 * r);
            const int start = offset & rowOffsetMask;
            const int rowEnd = end;
            end = start;
            if (offset & rowDeletedFlag)
                continue;
            const std::string where = "row " + numberText(std::uint64_t(r)) + " of its page " + numberText(pageNumber);
            if (start < rowsStart || start >= rowEnd || rowEnd > pageSize) {
                m_lastError = where + " lies outside the page's rows";
                return false;
            }
            const int fieldCount = mdb_crack_row(table, start, size_t(rowEnd - start), fields.data());
            if (fieldCount <= 0 || !mdb_read_row(table, unsigned(r))) {
                m_lastError = where + " is damaged";
                return false;
            }
            ++rowsRead;
            if (!onRow)
                continue;
            for (size_t i = 0; i < count; ++i) {
                MdbColumn *column = mdbColumns[i];
                const int valueStart = column->cur_value_start;
                const int length = column->cur_value_len;
                Value &value = row[i];
                if (column->col_type == MDB_BOOL) {
                    // libmdb keeps a boolean's value in the null flag, which it hands out as the length.
                    value = integerValue(length ? 0 : 1);
                    continue;
                }
                if (length == 0) {
                    // An empty text and a NULL both have no bytes; the null flag tells them apart.
                    if (isVariableLength(column->col_type) && !fields[i].is_null)
                        value = bytesValue(column->col_type == MDB_BINARY || column->col_type == MDB_OLE ? Value::Blob
                                                                                                       : Value::Text,
                                           std::string());
                    else
                        value = Value();
                    continue;
                }
                if (length < 0 || valueStart < start || valueStart + length > rowEnd
                    || length < fixedSizeOf(column->col_type)
                    || ((column->col_type == MDB_MEMO || column->col_type == MDB_OLE) && length < MDB_MEMO_OVERHEAD)) {
                    m_lastError = "the value of its column " + columns[i].name + " in " + where + " is damaged";
                    return false;
                }
                if (!readValue(column, valueStart, length, &value)) {
                    m_lastError = "the value of its column " + columns[i].name + " in " + where + " cannot be read";
                    return false;
                }
            }
            if (!(*onRow)(row)) {
                m_handlerStopped = true;
                return false;
            }
        }
    }
    // The definition counts the rows; files closed in a crash may count 0.
    if (table->num_rows != 0 && table->num_rows != rowsRead) {
        m_lastError = "its definition counts " + numberText(table->num_rows) + " rows, its pages hold "
                      + numberText(rowsRead);
        return false;
    }
    return true;
}

// The pages that the table's usage map names, in order; false when the map
// cannot be read or names a page beyond the end of the file.
bool KMdbFile::tablePages(MdbTableDef *table, std::vector<unsigned long> *pages)
{
    const unsigned char *map = table->usage_map;
    const size_t mapSize = table->map_sz;
    const auto add = [&](std::uint64_t pageNumber) {
        if (pageNumber >= m_pageCount) {
            m_lastError = "its usage map names page " + numberText(pageNumber) + ", but the file ends after "
                          + numberText(m_pageCount) + " pages: it is cut short";
            return false;
        }
        pages->push_back(static_cast<unsigned long>(pageNumber));
        return true;
    };
    if (!map || mapSize < 1) {
        m_lastError = "its usage map is missing";
        return false;
    }
    if (map[0] == 0) {
        // The first page it covers, then one bit per page.
        if (mapSize < 5) {
            m_lastError = "its usage map is cut short";
            return false;
        }
        const std::uint64_t first = std::uint32_t(mdb_get_int32(const_cast<unsigned char *>(map), 1));
        for (size_t bit = 0; bit < (mapSize - 5) * 8; ++bit) {
            if ((map[5 + bit / 8] & (1u << (bit % 8))) && !add(first + bit))
                return false;
        }
        return true;
    }
    if (map[0] == 1) {
        // Numbers of map pages, each a 4-byte header and one bit per page.
        const ssize_t pageSize = m_mdb->fmt->pg_size;
        const std::uint64_t bitsPerMapPage = std::uint64_t(pageSize - 4) * 8;
        for (size_t index = 0; 1 + 4 * index + 4 <= mapSize; ++index) {
            const std::uint64_t mapPage = std::uint32_t(mdb_get_int32(const_cast<unsigned char *>(map), int(1 + 4 * index)));
            if (mapPage == 0)
                continue;
            if (mapPage >= m_pageCount || mdb_read_alt_pg(m_mdb, mapPage) != pageSize) {
                m_lastError = "its usage map page " + numberText(mapPage) + " cannot be read: the file seems cut short";
                return false;
            }
            const unsigned char *bits = m_mdb->alt_pg_buf + 4;
            for (std::uint64_t bit = 0; bit < bitsPerMapPage; ++bit) {
                if ((bits[bit / 8] & (1u << (bit % 8))) && !add(index * bitsPerMapPage + bit))
                    return false;
            }
        }
        return true;
    }
    m_lastError = "its usage map is of an unknown kind " + numberText(map[0]);
    return false;
}

// Reads the value of column that lies at start on the current page.
bool KMdbFile::readValue(MdbColumn *column, int start, int length, Value *value)
{
    const unsigned char *page = m_mdb->pg_buf;
    switch (column->col_type) {
    case MDB_BYTE:
        *value = integerValue(mdb_get_byte(m_mdb->pg_buf, start));
        return true;
    case MDB_INT:
        *value = integerValue(std::int16_t(mdb_get_int16(m_mdb->pg_buf, start)));
        return true;
    case MDB_LONGINT:
    case MDB_COMPLEX:
        *value = integerValue(std::int32_t(mdb_get_int32(m_mdb->pg_buf, start)));
        return true;
    case MDB_FLOAT:
        *value = realValue(singleAsDouble(mdb_get_single(m_mdb->pg_buf, start)));
        return true;
    case MDB_DOUBLE:
        *value = realValue(mdb_get_double(m_mdb->pg_buf, start));
        return true;
    case MDB_MONEY:
        // A currency is a 64-bit integer of ten-thousandths.
        *value = realValue(double(littleEndian64(page + start)) / 10000.0);
        return true;
    case MDB_NUMERIC: {
        char *text = mdb_numeric_to_string(m_mdb, start, column->col_scale, column->col_prec);
        if (!text)
            return false;
        *value = realValue(takeNumber(text));
        return true;
    }
    case MDB_DATETIME:
        *value = dateText(mdb_get_double(m_mdb->pg_buf, start));
        return true;
    case MDB_BINARY:
        *value = bytesValue(Value::Blob, std::string(reinterpret_cast<const char *>(page + start), size_t(length)));
        return true;
    case MDB_OLE: {
        size_t size = 0;
        void *data = mdb_ole_read_full(m_mdb, column, &size);
        if (!data)
            return false;
        *value = bytesValue(Value::Blob, std::string(static_cast<const char *>(data), size));
        free(data);
        return true;
    }
    case MDB_MEMO: {
        // libmdb cuts a text at its bind size: make room for the whole memo,
        // which no file holds more of than it has bytes.
        const std::uint64_t memoBytes = std::uint64_t(mdb_get_int32(m_mdb->pg_buf, start)) & 0x3fffffffu;
        if (memoBytes > m_pageCount * std::uint64_t(m_mdb->fmt->pg_size))
            return false;
        mdb_set_bind_size(m_mdb, std::max(textBindSize, size_t(memoBytes) * 3 + 16));
        char *text = mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, MDB_MEMO, length);
        mdb_set_bind_size(m_mdb, textBindSize);
        if (!text || (memoBytes > 0 && text[0] == '\0')) {
            g_free(text);
            return false;
        }
        *value = bytesValue(Value::Text, takeText(text));
        return true;
    }
    default: {
        char *text = mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, column->col_type, length);
        if (!text)
            return false;
        *value = bytesValue(Value::Text, takeText(text));
        return true;
    }
    }
}
