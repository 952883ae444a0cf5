#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>

class KDatabase;

// Carries the sale marks of the old JSON format ("series_table" and
// "idx_table") into a scheme's __product_series and __product_idx.
class KOldJsonImport
{
public:
    // Told how many entries are applied; returning false cancels, keeping
    // what was applied.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // False with error() when the file is not readable JSON or its top level
    // is not an object.
    bool read(const QString &path);
    int entryCount() const { return m_series.size() + m_products.size(); }

    // Applies every entry, series first, in one transaction. False when the
    // transaction could not be begun or committed; failed entries are counted.
    bool apply(KDatabase &scheme, const Progress &progress = Progress());

    int applied() const { return m_applied; }
    int failed() const { return m_failed; }
    bool wasCanceled() const { return m_canceled; }
    QString error() const { return m_error; }

private:
    void countResult(bool ok, const QString &error);

    QJsonArray m_series;
    QJsonArray m_products;
    int m_applied = 0;
    int m_failed = 0;
    bool m_canceled = false;
    QString m_error;
};
