/*
 * Works on two INI files: the remembered state in the temporary folder, which is loaded and saved
 * here, and the deployment's settings beside the program, which are only read. Each function opens
 * its own QSettings on the path, so no settings object is shared between calls. However the unlock
 * password is configured, the caller gets a digest or an empty string.
 */
#include "KUpgradeSettings.h"

#include "KIniText.h"
#include "KOssSettings.h"
#include "KvNames.h"
#include "MD5.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

namespace {
const QString kBrandKey = QStringLiteral("Upgrade/CurrentBrand");
const QString kFolderKey = QStringLiteral("Upgrade/UpgradeFloder");
const QString kPageKey = QStringLiteral("Upgrade/CurrentWidget");
const QString kDigestPrefix = QStringLiteral("md5:");
const QString kPasswordKey = QStringLiteral("unlockPassword");
const QString kPasswordDigestKey = QStringLiteral("unlockPasswordMd5");
const QString kCheckPackageAddressKey = QStringLiteral("checkPackageAddress");
}

namespace KUpgradeSettings {

QString rememberedStatePath()
{
    return QDir::tempPath() + QStringLiteral("/KvUpgrade.ini");
}

QString tempFolderProblem()
{
    // Qt gives no path at all for a folder that does not exist.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QString named = qEnvironmentVariable("TMPDIR");
        // The value of TMPDIR is named when it is set, because the path from Qt may be empty and
        // would leave the message without a folder.
        return QCoreApplication::translate("KUpgradeSettings", "the temporary folder %1 does not exist").arg(QDir::toNativeSeparators(named.isEmpty() ? folder : named));
    }
    const QString shown = QDir::toNativeSeparators(folder);
    // Making a real file tests what later work needs; the random suffix avoids existing names, and
    // QTemporaryFile removes the probe when it goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/KvUpgrade-XXXXXX"));
    // The two-argument arg() fills both places in one pass, so a "%2" inside the folder name is
    // not replaced.
    if (!probe.open())
        return QCoreApplication::translate("KUpgradeSettings", "no file can be made in the temporary folder %1: %2").arg(shown, probe.errorString());
    return QString();
}

KRememberedState loadRememberedState()
{
    // A missing file or key is no error: the texts come back empty and the page as 0.
    QSettings settings(rememberedStatePath(), QSettings::IniFormat);
    KRememberedState state;
    state.brand = settings.value(kBrandKey).toString();
    state.upgradeFolder = settings.value(kFolderKey).toString();
    state.currentPage = settings.value(kPageKey).toInt();
    return state;
}

void saveRememberedState(const KRememberedState &state)
{
    QSettings settings(rememberedStatePath(), QSettings::IniFormat);
    settings.setValue(kBrandKey, state.brand);
    settings.setValue(kFolderKey, state.upgradeFolder);
    settings.setValue(kPageKey, state.currentPage);
    settings.sync();
}

QString deploymentSettingsPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::upgradeSettingsFileName());
}

KSettingsLayout::Layout deploymentLayout()
{
    return {{QString(), {kPasswordKey, kPasswordDigestKey}},
            {KOssSettings::group(), KOssSettings::keys() << kCheckPackageAddressKey},
            {QStringLiteral("signing"), {QStringLiteral("privateKeyFile"), QStringLiteral("publicKeys")}}};
}

QString unlockPasswordDigest(const QString &deploymentIniPath)
{
    QSettings settings(deploymentIniPath, QSettings::IniFormat);
    const QString digest = settings.value(kPasswordDigestKey).toString().trimmed();
    // The separate digest key wins over unlockPassword when both are set.
    if (!digest.isEmpty())
        return digest.toLower();
    QString password = settings.value(kPasswordKey).toString();
    // QSettings reads a value with a comma outside quotes as a list of
    // values; a password is what was written.
    if (settings.value(kPasswordKey).userType() == QMetaType::QStringList) {
        // toString() gives an empty string for a list of two values, so a password a,b would count
        // as none; it is taken from the file's own text instead.
        QFile file(deploymentIniPath);
        if (file.open(QIODevice::ReadOnly))
            password = QString::fromLatin1(KIniText(file.readAll()).writtenValue(QString(), kPasswordKey));
    }
    // "MD5: 0AF3" gives "0af3"; a password in clear must therefore not begin with this prefix.
    if (password.startsWith(kDigestPrefix, Qt::CaseInsensitive))
        return password.mid(kDigestPrefix.size()).trimmed().toLower();
    if (password.isEmpty())
        return QString();
    return QString::fromStdString(MD5(password.toStdString()).md5());
}

}

namespace KUpgradeSettings {

bool checkPackageAddress(const QString &deploymentIniPath)
{
    // A missing key counts as true; QVariant turns the texts "false" and "0" into false.
    return QSettings(deploymentIniPath, QSettings::IniFormat).value(KOssSettings::group() + QLatin1Char('/') + kCheckPackageAddressKey, true).toBool();
}

}
