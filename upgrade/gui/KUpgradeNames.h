#pragma once

#include <QString>

// Names that several files of KvUpgrade share; those the other tools share
// too are in KvNames.h.
namespace KUpgradeNames {

// The version number while the uploaded version is in its test state, and after its release.
inline QString testingStyle() { return QStringLiteral("color: rgb(255, 0, 0);"); }
inline QString releasedStyle() { return QStringLiteral("color: rgb(0, 0, 0);"); }

}
