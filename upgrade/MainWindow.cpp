/*
 * Sets up the main window and ends the process from the constructor unless the password dialog
 * accepts.
 */
#include "MainWindow.h"
#include "ui_MainWindow.h"

#include "KInputPasswordDialog.h"
#include "MD5.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdlib>

namespace {
QString unlockPassword()
{
    // Looked up beside the program, so the working directory does not matter.
    QSettings settings(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KvUpgrade.settings.ini")),
                       QSettings::IniFormat);
    return settings.value(QStringLiteral("unlockPassword")).toString();
}
}

MainWindow::MainWindow(const QString &appName, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_appName(appName)
{
    ui->setupUi(this);
    // The dialog receives the MD5 digest of the configured password, not its text.
    const QString digest = QString::fromStdString(MD5(unlockPassword().toStdString()).md5());
    if (!KInputPasswordDialog::PlsInputPassword(nullptr, digest))
        std::exit(0);
}

MainWindow::~MainWindow()
{
    delete ui;
}
