#pragma once

#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <functional>

class KDatabase;
class QSqlDatabase;

// Carries the sale marks of the old JSON format ("series_table" and
// "idx_table") into a scheme's __product_series and __product_idx. The
// entries go into a temporary table first; each scheme table is then updated
// by one statement per flag value, so that the work grows with the size of
// the file and of the table, not with their product.
class KOldJsonImport
{
    Q_DECLARE_TR_FUNCTIONS(KOldJsonImport)

public:
    enum Table { Series = 0, Products = 1 };

    // False with error() when the file is not readable JSON or its top level
    // is not an object.
    bool read(const QString &path);
    int entryCount() const { return m_series.size() + m_products.size(); }
    int entryCount(Table table) const { return table == Series ? m_series.size() : m_products.size(); }

    // Counts what apply() would do, without writing: changingRows(),
    // unchangedRows() and unmatchedKeys() of each table that the file has
    // entries for. False with error() when such a table cannot be read.
    bool preview(KDatabase &scheme);

    // Takes the write lock first, so that a scheme another program holds
    // locked is refused before anything is written, then applies every entry
    // in one transaction; of entries with the same key the last one wins.
    // Fills the same counts as preview(). False when nothing was written
    // (error() says why); entries whose update failed are counted otherwise.
    // progress counts the entries read into a temporary table; its false
    // cancels, and nothing is written.
    bool apply(KDatabase &scheme, const KProgressCallback &progress = KProgressCallback());

    // Rows whose flag the file changes, and the other rows of the table.
    int changingRows(Table table) const { return m_changing[table]; }
    int unchangedRows(Table table) const { return m_unchanged[table]; }
    // Keys of the file that match no row: series ids in decimal and product
    // codes, in the order of the file.
    QStringList unmatchedKeys(Table table) const { return m_unmatched[table]; }

    int applied() const { return m_applied; }
    int failed() const { return m_failed; }
    bool wasCanceled() const { return m_canceled; }
    QString error() const { return m_error; }

private:
    void clearCounts();
    bool createTemporaryTables(QSqlDatabase &db);
    bool loadEntries(QSqlDatabase &db, const KProgressCallback &progress);
    bool countTable(QSqlDatabase &db, Table table);
    bool updateTable(KDatabase &scheme, Table table);
    void applyOneByOne(KDatabase &scheme, Table table);
    void countResult(bool ok, const QString &error);

    QJsonArray m_series;
    QJsonArray m_products;
    int m_changing[2] = {0, 0};
    int m_unchanged[2] = {0, 0};
    QStringList m_unmatched[2];
    int m_applied = 0;
    int m_failed = 0;
    bool m_canceled = false;
    QString m_error;
};
