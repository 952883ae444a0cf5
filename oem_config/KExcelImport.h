#pragma once

#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <functional>

class KExcelSheet;

// Fills one column of a scheme table from a two-column list (key, value):
// every row whose key column matches a key of the list receives its value.
class KExcelImport
{
public:
    // Told how many of the matched rows are written; returning false cancels,
    // keeping what was written.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // A table key as the list names it: trimmed, then every "50HZ_" removed
    // when it begins with one, then every "60HZ_" when the result begins with one.
    static QString normalisedKey(const QString &key);
    // Column 1 (key) and column 2 (value) from row 1 down to the first row
    // whose key or value is empty after trimming; a later key wins.
    static QHash<QString, QString> readList(KExcelSheet *sheet);

    // The rows of table that pass filter (an SQL condition, may be empty);
    // columns by number from 0, as the table shows them.
    KExcelImport(const QSqlDatabase &db, const QString &table, const QString &filter, int keyColumn,
                 int valueColumn);

    // Writes the values in one transaction. False when nothing could be
    // written at all (error() says why); failed rows are counted otherwise.
    bool apply(const QHash<QString, QString> &list, const Progress &progress = Progress());

    int rowCount() const { return m_rowCount; }
    int written() const { return m_written; }
    int failed() const { return m_failed; }
    bool wasCanceled() const { return m_canceled; }
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    QString m_table;
    QString m_filter;
    int m_keyColumn;
    int m_valueColumn;
    int m_rowCount = 0;
    int m_written = 0;
    int m_failed = 0;
    bool m_canceled = false;
    QString m_error;
};
