#pragma once

#include <QString>

// Deployment settings of KvOemConfig, read from "KvOemConfig.settings.ini"
// beside the program; an environment variable overrides the file.
namespace KOemSettings {
QString settingsFilePath();
// Password of the master product database (KV_PRODUCT_DB_PASSWORD overrides).
QString productDbPassword();
}
