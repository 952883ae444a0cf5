#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputSQLWidget.h"
#include "KJsonFunc.h"
#include "KLanguage.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QSqlTableModel>
#include <QTextCodec>

KOEMConfigDialog::KOEMConfigDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KOEMConfigDialog)
    , tableModel(nullptr)
    , sqlWidget(nullptr)
    , store(masterDb, schemeDb, configFolder())
{
    ui->setupUi(this);
    // Shown only while a filter is in force.
    ui->pushButton_ClearFilter->hide();
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));
    ui->verticalLayout->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout);

    openProductDatabase();
    ui->pushButton_New->setEnabled(masterDb.getSqlDatabase().isOpen());
    tableModel = nullptr;
    loadTableConfig();
    setWindowTitle(TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "OEM config")));
    refreshSchemeList();

    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    showMaximized();

    ui->tableView->setSortingEnabled(true);
    // The first table was sized before its headers had room for the sort arrow.
    ui->tableView->resizeColumnsToContents();
    ui->tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableView, &QWidget::customContextMenuRequested, this, &KOEMConfigDialog::PopTableViewMenu);
    ui->listView_OtherTables->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->listView_OtherTables, &QWidget::customContextMenuRequested, this,
            &KOEMConfigDialog::PopListViewMenu);
    ui->comboBox_scheme->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->comboBox_scheme, &QWidget::customContextMenuRequested, this, &KOEMConfigDialog::PopSchemeMenu);

    sqlWidget = new KInputSQLWidget(this);
    connect(sqlWidget, &KInputSQLWidget::filter, this, &KOEMConfigDialog::filter);

    ui->buttonBox->hide();
}

KOEMConfigDialog::~KOEMConfigDialog()
{
    releaseTableModel();
    schemeDb.closeDatabase();
    delete ui;
    delete sqlWidget;
    sqlWidget = nullptr;
}

QString KOEMConfigDialog::configFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::configFolder());
}

void KOEMConfigDialog::loadTableConfig()
{
    QJsonDocument document;
    KJsonFunc::readFileToJsonDoc(QDir(configFolder()).filePath(KvNames::oemConfigFileName()), document);
    tableConfigs = document.object().value(KvNames::configEntries()).toArray();
    for (const QJsonValue &value : qAsConst(tableConfigs)) {
        const QString catalog = value.toObject().value(KvNames::configCatalog()).toString();
        if (!catalog.isEmpty())
            catalogModel.appendRow(new QStandardItem(catalog));
    }
    ui->listView->setModel(&catalogModel);
}

bool KOEMConfigDialog::findTableConfig(const QString &catalog, QJsonObject &entry) const
{
    if (catalog.isEmpty())
        return false;
    for (const QJsonValue &value : tableConfigs) {
        const QJsonObject candidate = value.toObject();
        if (candidate.value(KvNames::configCatalog()).toString() == catalog) {
            entry = candidate;
            return true;
        }
    }
    return false;
}

void KOEMConfigDialog::on_listView_activated(const QModelIndex &index)
{
    Q_UNUSED(index)
}

void KOEMConfigDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
