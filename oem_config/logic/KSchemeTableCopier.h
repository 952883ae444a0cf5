#pragma once

#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>

class KDatabase;
class KOemConfig;

// Fills a new scheme with the configured tables of the master database, all
// in one transaction, through KTableCopy (in one statement per table when the
// master is an SQLite file). A table that cannot be copied is left out (its
// partial rows are undone) and named in failures(); the other tables are kept.
class KSchemeTableCopier
{
    Q_DECLARE_TR_FUNCTIONS(KSchemeTableCopier)

public:
    KSchemeTableCopier(KDatabase &master, KDatabase &scheme);

    // False when nothing could be written at all (no transaction, failed commit).
    // progress counts the rows copied and cannot cancel.
    bool copy(const KOemConfig &config, const KProgressCallback &progress = KProgressCallback());
    // One line per table left out: its name as the list shows it and the reason.
    QStringList failures() const { return m_failures; }
    // Tables copied whole.
    int copiedTables() const { return m_copiedTables; }

private:
    qint64 rowCount(const QString &table);

    KDatabase &m_master;
    KDatabase &m_scheme;
    QStringList m_failures;
    int m_copiedTables = 0;
};
