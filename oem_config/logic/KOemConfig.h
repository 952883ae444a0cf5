#pragma once

#include "KResult.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// How a column of a configured table may be edited.
enum class KColumnEdit { ReadOnly, CheckBox, Text };

// One table of oem.json, read leniently: a missing key or a value of another
// JSON type reads as its default, and a flag counts only as the literal true.
struct KTableConfig
{
    // The name under which the list shows the table; empty: not listed.
    QString catalog;
    // The table's name in the master, as written.
    QString tableName;
    // For the two product tables: the columns copied into a new scheme and merged.
    QStringList columnNames;
    // Edit rules by field name; without any rule every column is edited as text.
    QMap<QString, KColumnEdit> columnRules;
    bool allowAdd = false;
    bool allowDelete = false;
    bool allowImport = false;
    bool allowImportOldJson = false;
    bool allowSetAllSales = false;
    // The Excel import's key and value columns (by number from 0), when configured.
    bool hasImportColumns = false;
    int importKeyColumn = 0;
    int importValueColumn = 0;

    // The table as a scheme holds it: lower-cased.
    QString schemeTableName() const { return tableName.toLower(); }
    bool isProductTable() const;
    // The listed columns of the two product tables; for every other table
    // none, which copies all columns.
    QStringList columnsToCopy() const;
    // How the field is edited: its rule; read-only when rules exist but none names it.
    KColumnEdit columnEdit(const QString &field) const;
    // Whether the Excel import has two different columns to work with.
    bool importsFromExcel() const { return hasImportColumns && importKeyColumn != importValueColumn; }
    // The name a user reads: the catalog, else the table name.
    QString displayName() const { return catalog.isEmpty() ? tableName : catalog; }

    static KTableConfig fromJson(const QJsonObject &entry);
};

// The table configuration config/oem.json, read once. A file that cannot be
// used as a whole (missing, unreadable, not JSON, without its table list, an
// entry without a table name) gives no table at all, and result() names the
// file and the reason: a broken configuration is never half applied.
class KOemConfig
{
    Q_DECLARE_TR_FUNCTIONS(KOemConfig)

public:
    // No configuration read: no table, and result() says so.
    KOemConfig();

    static KOemConfig load(const QString &path);
    // The configuration of a table list, checked as load() checks the file's.
    static KOemConfig fromEntries(const QJsonArray &entries, const QString &path = QString());

    // Failure when the configuration cannot be used; then tables() is empty.
    KResult result() const { return m_result; }
    bool isUsable() const { return m_result.ok; }
    const QVector<KTableConfig> &tables() const { return m_tables; }
    // The first table listed under catalog (exact, with case); null when none is.
    const KTableConfig *find(const QString &catalog) const;
    // Whether a scheme table of this name is configured (letter case ignored).
    bool isConfigured(const QString &tableName) const;
    // The name a user reads for a scheme table: its catalog when it is listed, else the name.
    QString displayName(const QString &tableName) const;

private:
    static KOemConfig failure(const QString &path, const QString &reason);

    KResult m_result;
    QVector<KTableConfig> m_tables;
};
