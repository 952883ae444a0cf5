#pragma once

#include <QString>

// The names that both programs, the libraries and the data generator share:
// files and folders beside the programs, the master database's tables and
// columns, the keys of oem.json and a brand's records in storage. Each is
// spelled here only.
namespace KvNames {

// Beside the programs.
inline QString configFolder() { return QStringLiteral("config"); }
inline QString schemeEnding() { return QStringLiteral(".db3"); }
// Copies of the schemes, in the config folder.
inline QString backupsFolder() { return QStringLiteral("backups"); }
inline QString masterFileName() { return QStringLiteral("product.mdb"); }
inline QString oemConfigFileName() { return QStringLiteral("oem.json"); }
inline QString picturesFolder() { return QStringLiteral("bmp"); }
inline QString upgradeSettingsFileName() { return QStringLiteral("KvUpgrade.settings.ini"); }

// Tables and columns of the master database and the schemes.
inline QString seriesTable() { return QStringLiteral("__product_series"); }
inline QString productTable() { return QStringLiteral("__product_idx"); }
inline QString seriesKey() { return QStringLiteral("id_series"); }
inline QString productKey() { return QStringLiteral("product_code"); }
// The column of the series list that names each series' own table.
inline QString seriesTableColumn() { return QStringLiteral("table_name"); }
inline QString productTypeColumn() { return QStringLiteral("product_type"); }
inline QString notForSaleColumn() { return QStringLiteral("is_not_for_sale"); }
inline QString pictureColumn() { return QStringLiteral("bmp"); }

// Keys of oem.json.
inline QString configEntries() { return QStringLiteral("array_config"); }
inline QString configCatalog() { return QStringLiteral("catalog"); }
inline QString configTableName() { return QStringLiteral("table_name"); }
inline QString configColumnNames() { return QStringLiteral("col_names"); }
inline QString configColumnRules() { return QStringLiteral("table_col_info"); }
// Inside a column rule: how the column is edited, "bool" or "string" (anything else: read-only).
inline QString configColumnType() { return QStringLiteral("type"); }
inline QString configCheckBoxType() { return QStringLiteral("bool"); }
inline QString configTextType() { return QStringLiteral("string"); }
// The operations a table's menu offers.
inline QString configAllowAdd() { return QStringLiteral("is_allow_add"); }
inline QString configAllowDelete() { return QStringLiteral("is_allow_del"); }
inline QString configAllowImport() { return QStringLiteral("is_allow_import"); }
inline QString configAllowImportOldJson() { return QStringLiteral("is_allow_import_old_json"); }
inline QString configAllowSetAllSales() { return QStringLiteral("is_all_set_sales"); }
// The Excel import's columns: an object holding the key column and the value column.
inline QString configImportColumns() { return QStringLiteral("import_column_idx"); }
inline QString configImportKeyColumn() { return QStringLiteral("id_column_idx"); }
inline QString configImportValueColumn() { return QStringLiteral("import_column_idx"); }

// Keys of the old JSON sale-mark files.
inline QString oldJsonSeries() { return QStringLiteral("series_table"); }
inline QString oldJsonProducts() { return QStringLiteral("idx_table"); }

// A brand's version record and version log in storage.
inline QString versionRecordFileName() { return QStringLiteral("Update.txt"); }
inline QString versionLogFileName() { return QStringLiteral("UpdateLog.txt"); }

}
