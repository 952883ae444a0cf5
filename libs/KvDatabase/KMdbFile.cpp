#include "KMdbFile.h"

#include <QDate>
#include <QFile>
#include <QTextCodec>
#include <QtEndian>

#include <cmath>

namespace {

// Bytes of an OLE column's bound buffer: libmdb copies at most one page into it at a time.
constexpr int oleChunkBuffer = 64 * 1024;
// libmdb allocates this much for every text it hands out: room for a text
// column's 255 characters in UTF-8. Memos get room of their own.
constexpr size_t textBindSize = 1024;
constexpr int rowOffsetMask = 0x1fff;

QString sqlTypeOf(int mdbType)
{
    switch (mdbType) {
    case MDB_BOOL:
        return QStringLiteral("BOOLEAN");
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return QStringLiteral("INTEGER");
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_MONEY:
    case MDB_NUMERIC:
        return QStringLiteral("REAL");
    case MDB_BINARY:
    case MDB_OLE:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("TEXT");
    }
}

bool isVariableLength(int mdbType)
{
    return mdbType == MDB_TEXT || mdbType == MDB_MEMO || mdbType == MDB_BINARY || mdbType == MDB_OLE;
}

// The shortest decimal that reads back as the same single, so that 1.1 stays 1.1
// and does not become 1.10000002384186 as a double.
double singleAsDouble(float value)
{
    if (!std::isfinite(value))
        return double(value);
    for (int precision = 6; precision <= 9; ++precision) {
        const QByteArray text = QByteArray::number(double(value), 'g', precision);
        if (text.toFloat() == value)
            return text.toDouble();
    }
    return double(value);
}

// Access keeps a date as days since 1899-12-30; the fraction is the time of
// day, counted forward also for days before that date.
QVariant dateText(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6)
        return QVariant();
    const double days = std::trunc(value);
    qint64 seconds = qRound64(std::fabs(value - days) * 86400.0);
    QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    if (!date.isValid())
        return QVariant();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d", date.year(), date.month(), date.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

double takeNumber(char *text)
{
    const double number = text ? QByteArray(text).toDouble() : 0.0;
    g_free(text);
    return number;
}

// The null flags of the row that mdb_fetch_row read last. libmdb hands out a
// NULL and an empty text alike, so the row is cracked again to tell them apart.
QVector<bool> nullFlagsOfCurrentRow(MdbTableDef *table)
{
    MdbHandle *mdb = table->entry->mdb;
    QVector<bool> nulls(int(table->num_cols), false);
    int start = 0;
    size_t size = 0;
    if (table->cur_row == 0 || mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0)
        return nulls;
    QVector<MdbField> fields(int(table->num_cols));
    const int count = mdb_crack_row(table, start & rowOffsetMask, size, fields.data());
    for (int i = 0; i < count; ++i) {
        if (fields[i].colnum >= 0 && fields[i].colnum < nulls.size())
            nulls[fields[i].colnum] = fields[i].is_null;
    }
    return nulls;
}

}

KMdbFile::~KMdbFile()
{
    close();
}

bool KMdbFile::open(const QString &path)
{
    close();
    m_path = path;
    m_mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_mdb) {
        m_lastError = QStringLiteral("libmdb cannot read the Access file %1").arg(path);
        return false;
    }
    if (!mdb_read_catalog(m_mdb, MDB_TABLE)) {
        m_lastError = QStringLiteral("The Access file %1 has no readable catalog").arg(path);
        close();
        return false;
    }
    const char *charset = mdb_target_charset(m_mdb);
    m_utf8 = !charset || qstricmp(charset, "UTF-8") == 0 || qstricmp(charset, "UTF8") == 0;
    m_lastError.clear();
    return true;
}

void KMdbFile::close()
{
    if (m_mdb)
        mdb_close(m_mdb);
    m_mdb = nullptr;
}

QString KMdbFile::decodeText(const char *text) const
{
    if (m_utf8)
        return QString::fromUtf8(text);
    // libmdb converts text into the character set named by its environment (MDB_ICONV).
    if (QTextCodec *codec = QTextCodec::codecForName(mdb_target_charset(m_mdb)))
        return codec->toUnicode(text);
    return QString::fromLocal8Bit(text);
}

QString KMdbFile::takeText(char *text) const
{
    const QString decoded = decodeText(text ? text : "");
    g_free(text);
    return decoded;
}

QStringList KMdbFile::tableNames()
{
    QStringList names;
    if (!m_mdb)
        return names;
    for (unsigned int i = 0; i < m_mdb->num_catalog; ++i) {
        auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(m_mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            names.append(decodeText(entry->object_name));
    }
    return names;
}

bool KMdbFile::readTable(const QString &tableName, const ColumnsHandler &onColumns, const RowHandler &onRow)
{
    if (!m_mdb) {
        m_lastError = QStringLiteral("No Access file is open");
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
        m_lastError = QStringLiteral("The Access file %1 has no readable table %2").arg(m_path, tableName);
        return false;
    }
    mdb_read_columns(table);
    mdb_rewind_table(table);

    const int count = int(table->num_cols);
    QVector<Column> columns;
    QVector<MdbColumn *> mdbColumns(count);
    QVector<QByteArray> oleBuffers(count);
    for (int i = 0; i < count; ++i) {
        mdbColumns[i] = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        columns.append({decodeText(mdbColumns[i]->name), sqlTypeOf(mdbColumns[i]->col_type)});
        if (mdbColumns[i]->col_type == MDB_OLE) {
            oleBuffers[i] = QByteArray(oleChunkBuffer, '\0');
            mdb_bind_column(table, i + 1, oleBuffers[i].data(), nullptr);
        }
    }

    if (!onColumns(columns)) {
        mdb_free_tabledef(table);
        return false;
    }

    const size_t defaultBindSize = m_mdb->bind_size;
    mdb_set_bind_size(m_mdb, textBindSize);
    const unsigned char *page = m_mdb->pg_buf;
    QVector<QVariant> row(count);
    bool complete = true;
    while (mdb_fetch_row(table)) {
        QVector<bool> nulls;
        bool nullsKnown = false;
        for (int i = 0; i < count; ++i) {
            MdbColumn *column = mdbColumns[i];
            const int start = column->cur_value_start;
            const int length = column->cur_value_len;
            QVariant &value = row[i];
            if (column->col_type == MDB_BOOL) {
                // libmdb keeps a boolean's value in the null flag, which it hands out as the length.
                value = length ? 0 : 1;
                continue;
            }
            if (length == 0) {
                if (isVariableLength(column->col_type)) {
                    if (!nullsKnown) {
                        nulls = nullFlagsOfCurrentRow(table);
                        nullsKnown = true;
                    }
                    if (!nulls.value(i, true)) {
                        value = column->col_type == MDB_BINARY || column->col_type == MDB_OLE
                                    ? QVariant(QByteArray(""))
                                    : QVariant(QStringLiteral(""));
                        continue;
                    }
                }
                value = QVariant();
                continue;
            }
            switch (column->col_type) {
            case MDB_BYTE:
                value = int(mdb_get_byte(m_mdb->pg_buf, start));
                break;
            case MDB_INT:
                value = int(qint16(mdb_get_int16(m_mdb->pg_buf, start)));
                break;
            case MDB_LONGINT:
            case MDB_COMPLEX:
                value = int(qint32(mdb_get_int32(m_mdb->pg_buf, start)));
                break;
            case MDB_FLOAT:
                value = singleAsDouble(mdb_get_single(m_mdb->pg_buf, start));
                break;
            case MDB_DOUBLE:
                value = mdb_get_double(m_mdb->pg_buf, start);
                break;
            case MDB_MONEY:
                // A currency is a 64-bit integer of ten-thousandths.
                value = double(qFromLittleEndian<qint64>(page + start)) / 10000.0;
                break;
            case MDB_NUMERIC:
                value = takeNumber(mdb_numeric_to_string(m_mdb, start, column->col_scale, column->col_prec));
                break;
            case MDB_DATETIME:
                value = dateText(mdb_get_double(m_mdb->pg_buf, start));
                break;
            case MDB_BINARY:
                value = QByteArray(reinterpret_cast<const char *>(page + start), length);
                break;
            case MDB_OLE: {
                size_t size = 0;
                void *data = mdb_ole_read_full(m_mdb, column, &size);
                value = QByteArray(static_cast<const char *>(data), data ? int(size) : 0);
                free(data);
                break;
            }
            case MDB_MEMO: {
                // libmdb cuts a text at its bind size: make room for the whole memo.
                const size_t memoBytes = size_t(mdb_get_int32(m_mdb->pg_buf, start)) & 0x3fffffffu;
                mdb_set_bind_size(m_mdb, qMax(textBindSize, memoBytes * 3 + 16));
                value = takeText(mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, MDB_MEMO, length));
                mdb_set_bind_size(m_mdb, textBindSize);
                break;
            }
            default:
                value = takeText(mdb_col_to_string(m_mdb, m_mdb->pg_buf, start, column->col_type, length));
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
