#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <mdbtools.h>

// Reads the tables of an Access file (Jet 3, Jet 4 or ACE) through libmdb,
// read-only. Values come out as SQLite stores them: integers and booleans
// (1/0) as integers, all other numbers as doubles, dates as ISO text
// "yyyy-MM-ddTHH:mm:ss", text as QString, binary and OLE data as byte arrays,
// NULL as a null QVariant.
class KMdbFile
{
public:
    struct Column
    {
        QString name;
        QString sqlType; // INTEGER, BOOLEAN, REAL, TEXT or BLOB
    };
    using ColumnsHandler = std::function<bool(const QVector<Column> &columns)>;
    using RowHandler = std::function<bool(const QVector<QVariant> &row)>;

    KMdbFile() = default;
    ~KMdbFile();
    KMdbFile(const KMdbFile &) = delete;
    KMdbFile &operator=(const KMdbFile &) = delete;

    bool open(const QString &path);
    void close();
    QString lastError() const { return m_lastError; }

    // The user tables, without system and linked tables.
    QStringList tableNames();
    // Hands the columns of table to onColumns, then each of its rows to onRow
    // in file order; stops with false as soon as a handler returns false.
    bool readTable(const QString &table, const ColumnsHandler &onColumns, const RowHandler &onRow);

private:
    QString decodeText(const char *text) const;
    // Decodes a text that libmdb allocated, and frees it.
    QString takeText(char *text) const;

    MdbHandle *m_mdb = nullptr;
    QString m_path;
    QString m_lastError;
    bool m_utf8 = true;
};
