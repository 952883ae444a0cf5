#pragma once

#include "KSettingsLayout.h"

#include <QString>

// Deployment settings of KvOemConfig, read from "KvOemConfig.settings.ini"
// beside the program; an environment variable overrides the file.
namespace KOemSettings {
QString settingsFilePath();
// Its keys by group: all above the first group line.
KSettingsLayout::Layout layout();
// Password of the master product database (KV_PRODUCT_DB_PASSWORD overrides).
QString productDbPassword();
}
