#pragma once

#include "KResult.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

class KDatabase;
class KWriteTransaction;

// Copies tables of one database into another: each copy is created with the
// source's declared column types and filled with its rows. When the source is
// attached (both are SQLite files) the rows go over in one INSERT ... SELECT;
// otherwise they are read and written one by one through a prepared insert.
// It holds no transaction of its own: the caller's transaction decides what
// stays when a copy fails.
class KTableCopy
{
    Q_DECLARE_TR_FUNCTIONS(KTableCopy)

public:
    // Called now and then with the rows of the table copied so far.
    using Progress = std::function<void(qint64 copiedRows)>;

    KTableCopy(KDatabase &source, KDatabase &destination);
    ~KTableCopy();
    KTableCopy(const KTableCopy &) = delete;
    KTableCopy &operator=(const KTableCopy &) = delete;

    // Attaches the source's file to the destination's connection until the
    // copy ends; only outside a transaction. False when either is no SQLite
    // file or the attaching failed: rows are then copied one by one.
    bool attachSource();
    bool isSourceAttached() const { return m_attached; }
    // Attaches the source when it can and begins transaction on the
    // destination: deferred when attached, so that only the destination's
    // write lock is taken (at its first write), never the source's.
    KResult begin(KWriteTransaction &transaction);

    // Creates table in the destination (under that name, also when the
    // source spells it in other letter case) and copies the source's rows:
    // the listed columns in list order, or all columns when the list is empty.
    // A failure names the table and the reason.
    KResult copyTable(const QString &table, const QStringList &columns, const Progress &progress = Progress());

    // The step every failure of copyTable() carries.
    static QString copyStep() { return tr("Copying a table"); }

private:
    QString sourceTableName(const QString &table) const;

    KDatabase &m_source;
    KDatabase &m_destination;
    bool m_attached = false;
};
