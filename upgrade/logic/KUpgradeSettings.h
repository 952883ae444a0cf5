#pragma once

#include "KSettingsLayout.h"

#include <QString>

// What KvUpgrade remembers between runs, in KvUpgrade.ini in the temporary folder.
struct KRememberedState
{
    QString brand;
    QString upgradeFolder;
    int currentPage = 0;
};

namespace KUpgradeSettings {

QString rememberedStatePath();

// Why the temporary folder (QDir::tempPath(), where packages, work files and
// the remembered state go) cannot be used: it does not exist or no file can be
// made in it. Empty when it can be used.
QString tempFolderProblem();
KRememberedState loadRememberedState();
void saveRememberedState(const KRememberedState &state);

// KvUpgrade.settings.ini beside the program: the deployment's settings.
QString deploymentSettingsPath();
// Its keys by group: the unlock password above the first group line, the storage in its group.
KSettingsLayout::Layout deploymentLayout();

// The MD5 digest of the unlock password configured in the deployment file:
// "unlockPasswordMd5" holds the digest itself, as does an "unlockPassword"
// value written "md5:<digest>"; any other "unlockPassword" is the password in
// clear. Empty when no password is configured.
QString unlockPasswordDigest(const QString &deploymentIniPath);

// "storage/checkPackageAddress" of the deployment file: whether release and
// rollback first read the package through the address customers download it
// from. On unless set to false.
bool checkPackageAddress(const QString &deploymentIniPath);
}
