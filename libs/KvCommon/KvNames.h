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

// A brand's version record and version log in storage.
inline QString versionRecordFileName() { return QStringLiteral("Update.txt"); }
inline QString versionLogFileName() { return QStringLiteral("UpdateLog.txt"); }

}
