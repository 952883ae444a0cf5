/*
 * Starts the program: settings are checked and handed to the language and storage code before the
 * window is built, and the event loop's result becomes the exit code.
 */
#include "KBrandList.h"
#include "KDisplayCheck.h"
#include "KEndSignals.h"
#include "KLanguage.h"
#include "KOssFunc.h"
#include "KUpgradeSettings.h"
#include "KVersionLog.h"
#include "MainWindow.h"

#include <QApplication>
#include <QTextCodec>

int main(int argc, char *argv[])
{
    if (KDisplayCheck::reportMissingDisplay(argc, argv))
        return 1;
    QApplication app(argc, argv);
    // In Qt 5 fromLocal8Bit uses this codec too, so it must be set before argv[0] is converted
    // below.
    QTextCodec::setCodecForLocale(KVersionLog::systemCodec());
    KSettingsLayout::Layout settingsLayout = KUpgradeSettings::deploymentLayout();
    // The empty group name stands for keys above the first group line.
    settingsLayout[QString()].append(KLanguage::settingKey());
    KSettingsLayout::reportMisplacedKeys(KUpgradeSettings::deploymentSettingsPath(), settingsLayout);
    KLanguage::installForProgram(QStringLiteral("KvUpgrade"), KUpgradeSettings::deploymentSettingsPath());
    KOssFunc::configure(KOssSettings::load(KUpgradeSettings::deploymentSettingsPath()));
    const KEndSignals endSignals;

    // The name decides the mode, so a copy named after a brand serves that brand.
    MainWindow window(KBrandList::appNameFromArgv0(QString::fromLocal8Bit(argv[0])), nullptr);
    window.show();
    return app.exec();
}
