/*
 * Builds the window around the brand selector and its pages, and gates the start: the password and
 * the temporary folder are checked before the storage client is created and handed to the pages. A
 * change in the selector goes through on_comboBox_currentIndexChanged, which records the brand and
 * emits brandChanged to the Splash Screen and Upgrade pages. The check box asks for the password
 * again before it enables the selector. The remembered page, folder and brand are restored in full
 * mode, and the destructor saves them.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "KBrandList.h"
#include "KBrandsWidget.h"
#include "KInputPasswordDialog.h"
#include "KModal.h"
#include "KOssFunc.h"
#include "KSplashScreenWidget.h"
#include "KUpgradeSettings.h"
#include "KUpgradeWidget.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>

#include <cstdlib>

MainWindow::MainWindow(const QString &appName, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_splashWidget(nullptr)
    , m_upgradeWidget(nullptr)
    , m_appName(appName)
    , m_brandsWidget(nullptr)
{
    ui->setupUi(this);
    // Connected before the selector is filled, so m_brand is recorded as soon as loadBrandList
    // adds the first entry.
    connect(ui->comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { on_comboBox_currentIndexChanged(ui->comboBox->itemText(index)); });
    // Read once here; on_checkBox_clicked compares with the same digest later.
    m_passwordDigest = KUpgradeSettings::unlockPasswordDigest(KUpgradeSettings::deploymentSettingsPath());
    setWindowTitle(tr("SplashScreen & 升级维护"));

    // Created without a parent; addTab makes the tab widget the owner of each page, so the
    // destructor deletes none of them.
    m_splashWidget = new KSplashScreenWidget(nullptr);
    m_upgradeWidget = new KUpgradeWidget(nullptr);
    ui->tabWidget->addTab(m_splashWidget, tr("Splash Screen"));
    ui->tabWidget->addTab(m_upgradeWidget, tr("Upgrade"));
    m_brandsWidget = new KBrandsWidget(nullptr);
    ui->tabWidget->addTab(m_brandsWidget, tr("Brands"));
    ui->tabWidget->setCurrentIndex(1);

    ui->verticalLayout->setContentsMargins(5, 5, 5, 5);
    ui->centralWidget->setLayout(ui->verticalLayout);
    ui->comboBox->setEnabled(false);

    // The password comes before anything is read from storage or written to
    // the temporary folder: a refused password leaves nothing behind.
    if (m_passwordDigest.isEmpty()) {
        KModal::critical(nullptr, tr("Password"),
                         tr("No unlock password is configured in %1.")
                             .arg(QDir::toNativeSeparators(KUpgradeSettings::deploymentSettingsPath())));
        // std::exit does not unwind the stack, so a window held in a local variable is not
        // destroyed and saveSettings does not overwrite the remembered state.
        std::exit(0);
    }
    if (!KInputPasswordDialog::PlsInputPassword(nullptr, m_passwordDigest))
        std::exit(0);
    // Packages and work files would otherwise land wherever a wrong TMPDIR leads.
    const QString tempProblem = KUpgradeSettings::tempFolderProblem();
    if (!tempProblem.isEmpty()) {
        KModal::critical(nullptr, tr("KvUpgrade"),
                         tr("临时文件夹不可用：%1。\nKvUpgrade 在临时文件夹中制作升级包、保存工作文件，"
                            "请把 TMPDIR 设为一个存在且可写的文件夹后再启动。")
                             .arg(tempProblem));
        std::exit(1);
    }

    KOssFunc *storage = KOssFunc::getOssFunc();
    m_splashWidget->setStorage(storage);
    m_upgradeWidget->setStorage(storage);
    m_brandsWidget->setStorage(storage);
    // The pages hear of a brand only once the window has recorded it.
    loadBrandList();
    connect(this, &MainWindow::brandChanged, m_splashWidget, &KSplashScreenWidget::updateBrand);
    connect(this, &MainWindow::brandChanged, m_upgradeWidget, &KUpgradeWidget::updateBrand);
    connect(this, &MainWindow::checkBoxStatusChange, this, &MainWindow::updateComboxStatus);
    // Must stand before restoreSettings is called below, since that emits the remembered folder
    // through this connection.
    connect(this, &MainWindow::currentUpgradeFloderChange, m_upgradeWidget, &KUpgradeWidget::initControlStatus);

    // Setting the entry that is already current emits nothing. With entry 0 shown, a remembered
    // brand at entry 3 reaches the pages through brandChanged; one at entry 0 does not, so the
    // pages are then told directly.
    const int shownBefore = ui->comboBox->currentIndex();
    if (KBrandList::isFullMode(m_appName))
        ui->comboBox->setCurrentText(restoreSettings());
    else
        ui->comboBox->setCurrentIndex(0);
    if (ui->comboBox->count() > 0 && ui->comboBox->currentIndex() == shownBefore) {
        m_splashWidget->updateBrand(ui->comboBox->currentText());
        m_upgradeWidget->updateBrand(ui->comboBox->currentText());
    }

}

MainWindow::~MainWindow()
{
    // Reads the selector and the Upgrade page, so it has to run before ui is deleted.
    saveSettings();
    KOssFunc::resetOssFunc();
    delete ui;
}

void MainWindow::loadBrandList()
{
    const QStringList brands = KBrandList::brands(m_appName, QCoreApplication::applicationDirPath());
    ui->comboBox->addItems(brands);
    m_brandsWidget->setBrands(brands);
}

QString MainWindow::restoreSettings()
{
    const KRememberedState state = KUpgradeSettings::loadRememberedState();
    // A remembered page outside the present tabs is ignored: with three tabs 0 to 2 are accepted,
    // and 3 leaves the current page in front.
    if (state.currentPage >= 0 && state.currentPage < ui->tabWidget->count())
        ui->tabWidget->setCurrentIndex(state.currentPage);
    emit currentUpgradeFloderChange(state.upgradeFolder);
    return state.brand;
}

void MainWindow::saveSettings()
{
    KRememberedState state;
    state.brand = ui->comboBox->currentText();
    state.upgradeFolder = m_upgradeWidget->upgradeFolder();
    state.currentPage = ui->tabWidget->currentIndex();
    KUpgradeSettings::saveRememberedState(state);
}

void MainWindow::on_comboBox_currentIndexChanged(const QString &arg1)
{
    // An unchanged brand is not announced twice, but an empty one passes each time.
    if (arg1 == m_brand && !m_brand.isEmpty())
        return;
    m_brand = arg1;
    emit brandChanged(m_brand);
}

// Connected by name like the other slots; unlocking reacts to clicks only.
void MainWindow::on_checkBox_stateChanged(int)
{
}

void MainWindow::on_checkBox_clicked(bool checked)
{
    if (!checked) {
        emit checkBoxStatusChange(0);
        return;
    }
    if (KInputPasswordDialog::PlsInputPassword(nullptr, m_passwordDigest)) {
        emit checkBoxStatusChange(1);
        return;
    }
    // setChecked does not emit clicked, so clearing the box after a refusal does not call this
    // slot again.
    ui->checkBox->setChecked(false);
    emit checkBoxStatusChange(0);
}

void MainWindow::updateComboxStatus(int isEnable)
{
    ui->comboBox->setEnabled(isEnable != 0);
}
