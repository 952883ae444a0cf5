/*
 * Starts the configuration dialog, handling the settings file's layout and the interface language
 * before the dialog is built.
 */
#include "KDisplayCheck.h"
#include "KLanguage.h"
#include "KOEMConfigDialog.h"
#include "KOemSettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Has to precede QApplication, which aborts the process when no display can be opened.
    if (KDisplayCheck::reportMissingDisplay(argc, argv))
        return 1;
    QApplication app(argc, argv);
    KSettingsLayout::Layout settingsLayout = KOemSettings::layout();
    settingsLayout[QString()].append(KLanguage::settingKey());
    KSettingsLayout::reportMisplacedKeys(KOemSettings::settingsFilePath(), settingsLayout);
    KLanguage::installForProgram(QStringLiteral("KvOemConfig"), KOemSettings::settingsFilePath());
    KOEMConfigDialog dialog(nullptr);
    dialog.show();
    return app.exec();
}
