#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <mdbtools.h>

// Reads the tables of an Access file (Jet 3, Jet 4 or ACE) through libmdb,
// read-only. Values come out as SQLite stores them: integers and booleans
// (1/0) as integers, all other numbers as reals, dates as ISO text
// "yyyy-MM-ddTHH:mm:ss", text in UTF-8, binary and OLE data as blobs, NULL
// as null. Plain C++ without Qt, so that the helper that uses it starts as
// quickly as libmdb's own tools.
class KMdbFile
{
public:
    struct Value
    {
        enum Kind { Null, Integer, Real, Text, Blob };
        Kind kind = Null;
        std::int64_t integer = 0;
        double real = 0;
        // The UTF-8 text or the bytes of a blob.
        std::string bytes;
    };
    struct Column
    {
        std::string name;
        const char *sqlType; // INTEGER, BOOLEAN, REAL, TEXT or BLOB
    };
    using ColumnsHandler = std::function<bool(const std::vector<Column> &columns)>;
    using RowHandler = std::function<bool(const std::vector<Value> &row)>;

    KMdbFile() = default;
    ~KMdbFile();
    KMdbFile(const KMdbFile &) = delete;
    KMdbFile &operator=(const KMdbFile &) = delete;

    // Opens the file and checks that its list of tables reads whole.
    bool open(const std::string &path);
    void close();
    std::string lastError() const { return m_lastError; }

    // The user tables, without system and linked tables.
    std::vector<std::string> tableNames();
    // Hands the columns of table to onColumns, then each of its rows to onRow
    // in file order; stops with false as soon as a handler returns false.
    // A table that cannot be read whole gives false with the table and the
    // reason in lastError(), possibly after some of its rows went to onRow.
    bool readTable(const std::string &table, const ColumnsHandler &onColumns, const RowHandler &onRow);

private:
    bool readRows(MdbCatalogEntry *entry, const ColumnsHandler *onColumns, const RowHandler *onRow);
    bool tablePages(MdbTableDef *table, std::vector<unsigned long> *pages);
    bool readValue(MdbColumn *column, int start, int length, Value *value);

    std::string decodeText(const char *text) const;
    // Decodes a text that libmdb allocated, and frees it.
    std::string takeText(char *text) const;

    void mapFile(const std::string &path);
    void unmapFile();

    MdbHandle *m_mdb = nullptr;
    // The file's bytes, when libmdb reads them from memory.
    void *m_mapped = nullptr;
    size_t m_mappedBytes = 0;
    std::string m_path;
    std::string m_lastError;
    std::uint64_t m_pageCount = 0;
    // A handler ended the reading: its own reason stands.
    bool m_handlerStopped = false;
    bool m_utf8 = true;
};
