#include "KBrandList.h"
#include "KDisplayCheck.h"
#include "KLanguage.h"
#include "KModal.h"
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
    QTextCodec::setCodecForLocale(KVersionLog::systemCodec());
    KSettingsLayout::Layout settingsLayout = KUpgradeSettings::deploymentLayout();
    settingsLayout[QString()].append(KLanguage::settingKey());
    KSettingsLayout::reportMisplacedKeys(KUpgradeSettings::deploymentSettingsPath(), settingsLayout);
    KLanguage::installForProgram(QStringLiteral("KvUpgrade"), KUpgradeSettings::deploymentSettingsPath());
    KOssFunc::configure(KOssSettings::load(KUpgradeSettings::deploymentSettingsPath()));

    // Packages and work files would otherwise land wherever a wrong TMPDIR leads.
    const QString tempProblem = KUpgradeSettings::tempFolderProblem();
    if (!tempProblem.isEmpty()) {
        KModal::critical(nullptr, QCoreApplication::translate("main", "KvUpgrade"),
                         QCoreApplication::translate("main", "临时文件夹不可用：%1。\nKvUpgrade 在临时文件夹中制作升级包、保存工作文件，"
                                                             "请把 TMPDIR 设为一个存在且可写的文件夹后再启动。")
                             .arg(tempProblem));
        return 1;
    }

    // The name decides the mode, so a copy named after a brand serves that brand.
    MainWindow window(KBrandList::appNameFromArgv0(QString::fromLocal8Bit(argv[0])), nullptr);
    window.show();
    return app.exec();
}
