#pragma once

#include "KProgressCallback.h"

#include <QMap>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

class KDatabase;
class KOemConfig;

// Adds to a scheme the product series and products that the master database
// has gained since: rows whose key the scheme lacks are inserted with the
// configured columns; rows already in the scheme are never touched. All
// inserts run in one transaction; a row that fails is counted and skipped.
class KMasterRowMerger
{
public:
    // Column name -> value, ordered by name.
    using RowRecord = QMap<QString, QVariant>;

    KMasterRowMerger(KDatabase &master, KDatabase &scheme);

    // Called once, when the first row is about to be written; returning false
    // ends the merge with nothing written.
    void setBeforeWriting(const std::function<bool()> &beforeWriting) { m_beforeWriting = beforeWriting; }

    // Merges every configured product table; false when the transaction
    // could not be opened or committed. progress counts the rows inserted and
    // cannot cancel.
    bool merge(const KOemConfig &config, const KProgressCallback &progress = KProgressCallback());

    int addedRows() const { return m_added; }
    int failedRows() const { return m_failed; }
    // The statements of the first failed rows and the database's reason for the first.
    QStringList failedStatements() const { return m_failedStatements; }
    QString firstFailure() const { return m_firstFailure; }

    // The statement the row would be inserted with, as the user sees it.
    static QString insertStatement(const QString &table, const RowRecord &record);

    static constexpr int kStatementsKept = 5;

private:
    struct TablePlan
    {
        QString table;
        QStringList columns;
        // Values in the order of columns.
        QList<QVector<QVariant>> missing;
    };
    bool planTable(const QString &table, const QStringList &columns, TablePlan &plan);
    void insertRows(const TablePlan &plan, qint64 &done, qint64 total, const KProgressCallback &progress);
    void noteFailure(const QString &statement, const QString &reason);

    KDatabase &m_master;
    KDatabase &m_scheme;
    std::function<bool()> m_beforeWriting;
    int m_added = 0;
    int m_failed = 0;
    QStringList m_failedStatements;
    QString m_firstFailure;
};
