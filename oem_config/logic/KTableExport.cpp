/*
 * Exports the rows of one SQLite table, all or those a condition selects, as CSV or XLSX.
 * KTableExport::write() opens its own read-only connection, puts the key column first, counts the
 * rows for progress and streams them through CsvOutput or KXlsxWriter into a temporary file. The
 * target is replaced only after the rows were read to the end and the output was completed, so an
 * earlier return leaves it as it was. Cleanup on those returns rests on the destructors of the
 * statements, the connection and the temporary file.
 */
#include "KTableExport.h"

#include "KDatabase.h"
#include "KExcelCellText.h"
#include "KFileReplace.h"
#include "KXlsxWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cmath>
#include <memory>

namespace {

// A cancel is noticed only when progress is called, so up to this many rows are still written
// after the user asks for it.
constexpr int kRowsPerProgressReport = 1024;
constexpr int kCsvFlushBytes = 256 * 1024;
// Integers up to this many digits are numbers a spreadsheet shows exactly.
constexpr int kExactDigits = 15;

struct StatementDeleter
{
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// sqlite3_close refuses to close while statements are still open. A Connection must therefore be
// declared before the Statements made from it, so that it is destroyed after them.
struct ConnectionDeleter
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionDeleter>;

// The message describes the connection's latest call, so it has to be fetched before any further
// call on it.
QString errorOf(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// A value as the import reads it back from the database: a REAL as its
// shortest exact decimal, everything else as SQLite gives its text. The
// text stays valid until the row's next column is read; converted holds it
// where it had to be made.
QByteArray valueText(sqlite3_stmt *row, int column, int type, QByteArray *converted)
{
    if (type == SQLITE_FLOAT) {
        *converted = QByteArray::number(sqlite3_column_double(row, column), 'g', QLocale::FloatingPointShortest);
        return *converted;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    // Asked after sqlite3_column_text, which may convert the value: the size must be that of the
    // converted text.
    const int size = sqlite3_column_bytes(row, column);
    if (type == SQLITE_BLOB) {
        // A blob's bytes may be no valid UTF-8, which neither format can hold.
        *converted = QString::fromUtf8(text, size).toUtf8();
        return *converted;
    }
    // Nothing is copied here: the array points into the statement's memory, which the next
    // sqlite3_step invalidates.
    return QByteArray::fromRawData(text ? text : "", size);
}

// Whether a spreadsheet shows value, stored as a number, as text (its
// shortest exact decimal): only then is it written as a number.
bool showsAsStored(double value, const QByteArray &text)
{
    // Infinity and NaN have no numeric cell form, and negative zero would lose its sign.
    if (!std::isfinite(value) || (value == 0 && std::signbit(value)))
        return false;
    // Up to 15 significant digits in plain notation, which both print alike;
    // anything else is compared with what the sheet would show.
    int digits = 0;
    // Leading zeros are not significant: 0.00125 counts 3 digits and passes at once, while
    // 0.30000000000000004 counts 17 and goes on to the comparison below.
    bool leading = true;
    bool plain = true;
    for (const char c : text) {
        if (c == 'e' || c == 'E') {
            plain = false;
            break;
        }
        if (c < '0' || c > '9' || (leading && c == '0'))
            continue;
        leading = false;
        ++digits;
    }
    if (plain && digits <= kExactDigits)
        return true;
    return KExcelCellText::number(value) == QLatin1String(text);
}

// Collects CSV rows in memory and hands them to the file in large blocks. Each row must be closed
// with endRow(), and the rows after the last full block reach the file only through a final
// flush().
class CsvOutput
{
public:
    explicit CsvOutput(QFile &file)
        : m_file(file)
    {
        // The size is checked only at row ends, so the buffer can pass the flush size by one row;
        // the extra 64 KB is room for that.
        m_buffer.reserve(kCsvFlushBytes + 64 * 1024);
        // The byte-order mark makes spreadsheet programs read the file as UTF-8.
        m_buffer += "\xEF\xBB\xBF";
    }

    void add(const char *data, int size, bool quoted)
    {
        if (m_column++ > 0)
            m_buffer += ',';
        // Blanks at either end are kept only inside quotes by some readers.
        quoted = quoted || (size > 0 && (data[0] == ' ' || data[size - 1] == ' '));
        if (!quoted) {
            // Scanning single bytes is enough in UTF-8, because no byte of a multi-byte character
            // equals one of these ASCII characters.
            for (int i = 0; i < size && !quoted; ++i) {
                const char c = data[i];
                quoted = c == ',' || c == '"' || c == '\n' || c == '\r';
            }
        }
        if (!quoted) {
            m_buffer.append(data, size);
            return;
        }
        // Inner quotes are doubled, so a"b becomes "a""b".
        m_buffer += '"';
        for (int i = 0; i < size; ++i) {
            if (data[i] == '"')
                m_buffer += '"';
            m_buffer += data[i];
        }
        m_buffer += '"';
    }
    void add(const QByteArray &text, bool quoted) { add(text.constData(), text.size(), quoted); }

    bool endRow()
    {
        m_buffer += "\r\n";
        m_column = 0;
        // True also when the row was merely buffered; false means that a block could not be
        // written whole.
        return m_buffer.size() < kCsvFlushBytes || flush();
    }
    bool flush()
    {
        // The file object may buffer the block itself, so write() still has to flush the file at
        // the end.
        const bool written = m_file.write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return written;
    }

private:
    QFile &m_file;
    QByteArray m_buffer;
    int m_column = 0;
};

}

KTableExport::Format KTableExport::formatOf(const QString &path)
{
    // Letter case is ignored, so "List.XLSX" gives a workbook; every other ending gives CSV.
    return path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? Format::Xlsx : Format::Csv;
}

// The condition is the SQL text that follows "where", and a blank one selects every row. With an
// empty or unknown key column the table's own column order is kept.
KTableExport::KTableExport(const QString &databasePath, const QString &table, const QString &condition,
                           const QString &keyColumn)
    : m_databasePath(databasePath)
    , m_table(table)
    , m_condition(condition)
    , m_keyColumn(keyColumn)
{
}

KResult KTableExport::write(const QString &path, Format format, const KProgressCallback &progress)
{
    // Both describe the latest run, and after a failed or cancelled one they may be partly filled
    // although no file was produced.
    m_rowsWritten = 0;
    m_columns.clear();
    const QString writeStep = tr("Cannot write the export");
    const QString readStep = tr("Cannot read the table %1").arg(m_table);

    sqlite3 *opened = nullptr;
    const int openedCode = sqlite3_open_v2(m_databasePath.toUtf8().constData(), &opened,
                                           SQLITE_OPEN_READONLY, nullptr);
    // SQLite usually hands out a connection even when opening fails, and that one must be closed
    // too, so it gets its owner before the code is checked.
    Connection db(opened);
    if (openedCode != SQLITE_OK)
        return KResult::failure(readStep, m_databasePath, opened ? errorOf(opened) : QString::fromUtf8(sqlite3_errstr(openedCode)));
    // Waits up to five seconds for another connection's lock instead of failing at once.
    sqlite3_busy_timeout(db.get(), 5000);
    // The count and the rows come from one snapshot of the file.
    if (sqlite3_exec(db.get(), "begin", nullptr, nullptr, nullptr) != SQLITE_OK)
        return KResult::failure(readStep, m_databasePath, errorOf(db.get()));

    const QString from = QStringLiteral(" from ") + KDatabase::quoteIdentifier(m_table)
                         + (m_condition.trimmed().isEmpty() ? QString() : QStringLiteral(" where ") + m_condition);
    const auto prepare = [&db](const QString &sql, Statement *statement) {
        sqlite3_stmt *prepared = nullptr;
        const QByteArray text = sql.toUtf8();
        const int code = sqlite3_prepare_v2(db.get(), text.constData(), text.size(), &prepared, nullptr);
        statement->reset(prepared);
        // Text without any statement compiles to a null statement and still returns SQLITE_OK,
        // hence both checks.
        return code == SQLITE_OK && prepared;
    };

    Statement all;
    // This statement is never stepped; only its column names are wanted.
    if (!prepare(QStringLiteral("select *") + from, &all))
        return KResult::failure(readStep, m_table, errorOf(db.get()));
    int keyIndex = -1;
    QStringList tableColumns;
    for (int i = 0; i < sqlite3_column_count(all.get()); ++i) {
        tableColumns.append(QString::fromUtf8(sqlite3_column_name(all.get(), i)));
        if (keyIndex < 0 && !m_keyColumn.isEmpty() && tableColumns.constLast() == m_keyColumn)
            keyIndex = i;
    }
    all.reset();
    m_columns = tableColumns;
    // With columns A, B, Id and Id as the key, index 2 moves to the front and gives Id, A, B.
    // Index 0 is in place already, and -1 means no key.
    if (keyIndex > 0)
        m_columns.move(keyIndex, 0);

    qint64 total = 0;
    {
        Statement count;
        if (!prepare(QStringLiteral("select count(*)") + from, &count) || sqlite3_step(count.get()) != SQLITE_ROW)
            return KResult::failure(readStep, m_table, errorOf(db.get()));
        total = sqlite3_column_int64(count.get(), 0);
    }
    // Naming the columns in the new order makes result column i match m_columns[i], so the loop
    // below can take column 0 as the key.
    QStringList selected;
    for (const QString &column : qAsConst(m_columns))
        selected.append(KDatabase::quoteIdentifier(column));
    Statement rows;
    if (!prepare(QStringLiteral("select ") + selected.join(QLatin1Char(',')) + from, &rows))
        return KResult::failure(readStep, m_table, errorOf(db.get()));

    // Written beside the target, so that the finished file replaces it in one step.
    const QFileInfo target(path);
    QTemporaryFile temporary(QDir(target.absolutePath()).filePath(QStringLiteral(".%1.XXXXXX.part").arg(target.fileName())));
    if (!temporary.open())
        return KResult::failure(writeStep, path, temporary.errorString());
    // A temporary file is the owner's alone; the export is an ordinary file.
    temporary.setPermissions(target.exists() ? QFile::permissions(path)
                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const bool hasKey = keyIndex >= 0;
    const int columnCount = m_columns.size();
    std::unique_ptr<KXlsxWriter> xlsx;
    std::unique_ptr<CsvOutput> csv;
    if (format == Format::Xlsx) {
        // KXlsxWriter writes to the file by its name; the temporary object still owns it and
        // removes it if the export fails.
        temporary.close();
        xlsx = std::make_unique<KXlsxWriter>(temporary.fileName());
        if (!xlsx->open(m_table, hasKey ? 1 : 0))
            return KResult::failure(writeStep, path, xlsx->errorString());
        for (const QString &column : qAsConst(m_columns))
            xlsx->addText(column);
        xlsx->endRow();
    } else {
        csv = std::make_unique<CsvOutput>(temporary);
        for (int i = 0; i < columnCount; ++i)
            csv->add(m_columns.at(i).toUtf8(), hasKey && i == 0);
        csv->endRow();
    }

    // The separate kind lets a caller tell a cancel from an error.
    const auto cancelled = [&]() {
        return KResult::failure(tr("Export cancelled"), path, tr("nothing was written"), KResult::Kind::Cancelled);
    };
    int stepped = SQLITE_ROW;
    bool written = true;
    QByteArray converted;
    // The loop ends on a failed write, a read error or the last row. The write is checked first
    // afterwards, because stepped still holds SQLITE_ROW in that case.
    while (written && (stepped = sqlite3_step(rows.get())) == SQLITE_ROW) {
        for (int i = 0; i < columnCount; ++i) {
            // The type is read before the value, since it is no longer defined once SQLite has
            // converted the column.
            const int type = sqlite3_column_type(rows.get(), i);
            const bool isKey = hasKey && i == 0;
            if (csv) {
                // NULL becomes an empty field without quotes, even in the key column, where an
                // empty string is written as a pair of quotes.
                if (type == SQLITE_NULL)
                    csv->add(nullptr, 0, false);
                else
                    csv->add(valueText(rows.get(), i, type, &converted), isKey);
                continue;
            }
            if (type == SQLITE_NULL) {
                xlsx->addEmpty();
                continue;
            }
            const QByteArray text = valueText(rows.get(), i, type, &converted);
            // The sign does not count as a digit: -123456789012345 has 15 and stays a number,
            // 1234567890123456 has 16 and becomes text.
            bool asNumber = false;
            if (!isKey && type == SQLITE_INTEGER)
                asNumber = text.size() - (text.startsWith('-') ? 1 : 0) <= kExactDigits;
            else if (!isKey && type == SQLITE_FLOAT)
                asNumber = showsAsStored(sqlite3_column_double(rows.get(), i), text);
            if (asNumber)
                xlsx->addNumber(text);
            else
                xlsx->addText(text.constData(), text.size());
        }
        // Only CSV reports a failed write here; the workbook's errors are checked when it is
        // closed.
        if (csv)
            written = csv->endRow();
        else
            xlsx->endRow();
        ++m_rowsWritten;
        if (progress && m_rowsWritten % kRowsPerProgressReport == 0 && !progress(m_rowsWritten, total))
            return cancelled();
    }
    if (!written || (csv && !csv->flush()))
        return KResult::failure(writeStep, path, temporary.errorString());
    if (stepped != SQLITE_DONE)
        return KResult::failure(readStep, m_table, errorOf(db.get()));
    // The statement is finalized first so that no open read outlasts the commit. Nothing was
    // changed in the database, so the commit merely ends the snapshot and its result is not
    // needed.
    rows.reset();
    sqlite3_exec(db.get(), "commit", nullptr, nullptr, nullptr);

    if (xlsx && !xlsx->close())
        return KResult::failure(writeStep, path, xlsx->errorString());
    if (csv) {
        // Flushed explicitly because close() returns no result, and a full disk may show only now.
        if (!temporary.flush())
            return KResult::failure(writeStep, path, temporary.errorString());
        temporary.close();
    }
    // Reports the final count, which is rarely a multiple of 1024, and is the last chance to
    // cancel before the target changes.
    if (progress && !progress(m_rowsWritten, total))
        return cancelled();
    const KResult replaced = KFileReplace::replace(temporary.fileName(), path);
    if (!replaced)
        return KResult::failure(writeStep, path, replaced.reason);
    // Switched off only after the replacement succeeded, so a failed one still has its temporary
    // file removed.
    temporary.setAutoRemove(false);
    return KResult::success();
}
