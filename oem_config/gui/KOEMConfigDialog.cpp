/*
 * Builds the main window and wires it to the parts that do the work: the table browser, the
 * imports, the row actions, the table export and the scheme bar, all sharing one session. Most
 * slots only pass the call on to one of these parts. The constructor sets the parts up before it
 * opens the master scheme and loads the configuration, and the destructor takes them down before
 * the session goes.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KImportActions.h"
#include "KInputSQLWidget.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KRowActions.h"
#include "KSchemeBar.h"
#include "KSchemeSession.h"
#include "KTableBrowser.h"
#include "KTableExportAction.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTextCodec>

KOEMConfigDialog::KOEMConfigDialog(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KOEMConfigDialog)
    , session(std::make_unique<KSchemeSession>(QCoreApplication::applicationDirPath()))
    , sqlWidget(nullptr)
{
    ui->setupUi(this);
    browser = new KTableBrowser(*session,
                                {ui->listView, ui->listView_OtherTables, ui->tableView, ui->label_status,
                                 ui->pushButton_ClearFilter, ui->pushButton_AddRow, ui->pushButton_DelRow},
                                this);
    imports = new KImportActions(*session, *browser, this);
    rowActions = new KRowActions(*session, *browser, *imports, this);
    tableExport = new KTableExportAction(*session, *browser, this);
    schemeBar = new KSchemeBar(*session, *browser,
                               {ui->comboBox_scheme, ui->pushButton_New, ui->pushButton_Delete,
                                ui->pushButton_Export_Pic, ui->label_notice, ui->label_readOnly},
                               this);
    // The signal gives an index while the slot wants the text, so the lambda looks it up. With
    // nothing chosen the index is -1 and the text is empty. Connected only now, because the slot
    // uses schemeBar.
    connect(ui->comboBox_scheme, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this](int index) { on_comboBox_scheme_currentIndexChanged(ui->comboBox_scheme->itemText(index)); });

    // Shown only while a filter is in force.
    ui->pushButton_ClearFilter->hide();
    // Shown only while the open scheme is read-only.
    ui->label_readOnly->hide();
    // Holds for the whole process, not just this dialog: conversions to and from the local 8-bit
    // encoding use UTF-8 from here on.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));
    ui->verticalLayout->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout);

    // The order matters: the configuration is loaded before the catalog is shown, and
    // warnOfUnusableConfig reads the result of that loading.
    schemeBar->openMaster();
    session->loadConfig();
    browser->showCatalog();
    warnOfUnusableConfig();
    schemeBar->showNotices();
    setWindowTitle(TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "OEM config")));
    schemeBar->refreshSchemeList();

    // Changing the flags hides a window that is already visible, so this comes before
    // showMaximized.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    showMaximized();

    // No column is sorted until the user clicks one: the arrow never claims an order the rows lack.
    ui->tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Switching sorting on sorts at once by the column of the indicator, so the indicator has to
    // be set to -1 beforehand.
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

    // Null until this point, which is why the slot that shows it tests the pointer.
    sqlWidget = new KInputSQLWidget(this);
    connect(sqlWidget, &KInputSQLWidget::filter, this, &KOEMConfigDialog::filter);

    ui->buttonBox->hide();
}

KOEMConfigDialog::~KOEMConfigDialog()
{
    // The shown table lets go of the scheme before the session closes it,
    // and the parts go before the session they work on.
    browser->releaseTable();
    // Deleted by hand because the base class would delete child objects only after the session
    // member is gone. rowActions goes before imports, which it was given by reference.
    delete schemeBar;
    delete rowActions;
    delete imports;
    delete browser;
    // Frees only the structure of pointers. The widgets themselves belong to the dialog and go
    // with it.
    delete ui;
    delete sqlWidget;
    sqlWidget = nullptr;
}

// Resolved against the folder of the executable and not the working directory, so the result does
// not depend on where the program is started from.
QString KOEMConfigDialog::configFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::configFolder());
}

void KOEMConfigDialog::warnOfUnusableConfig()
{
    const KOemConfig &config = session->config();
    if (config.isUsable())
        return;
    const KResult problem = config.result();
    KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                    tr("The table configuration %1 cannot be used: %2.\n\nNo table of the schemes is shown "
                       "until it is mended, no new scheme can be made and no table can be added or deleted.")
                        .arg(problem.object, problem.reason));
}

// entry receives a copy and is written only when the catalog is found; on false it keeps what the
// caller had in it.
bool KOEMConfigDialog::findTableConfig(const QString &catalog, KTableConfig &entry) const
{
    const KTableConfig *found = session->config().find(catalog);
    if (!found)
        return false;
    entry = *found;
    return true;
}

QList<QAction *> KOEMConfigDialog::tableMenuActionsFor(const KTableConfig &tableConfig)
{
    return rowActions->tableMenuActionsFor(tableConfig);
}

QList<QAction *> KOEMConfigDialog::listMenuActionsOffered()
{
    return rowActions->listMenuActionsOffered();
}

// Takes the Cancel key, normally Escape, away from QDialog, which would close the window on it.
// Other keys keep their usual handling.
void KOEMConfigDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void KOEMConfigDialog::PopTableViewMenu(const QPoint &)
{
    rowActions->popTableMenu();
}

void KOEMConfigDialog::PopListViewMenu(const QPoint &)
{
    rowActions->popListMenu();
}

void KOEMConfigDialog::PopSchemeMenu(const QPoint &)
{
    schemeBar->popMenu();
}

void KOEMConfigDialog::addRow()
{
    rowActions->addRow();
}

void KOEMConfigDialog::deleteCurrentRow()
{
    rowActions->deleteCurrentRow();
}

void KOEMConfigDialog::importFromXls()
{
    imports->importFromXls();
}

void KOEMConfigDialog::importOldJsonFormat()
{
    imports->importOldJsonFormat();
}

void KOEMConfigDialog::AddOtherTable()
{
    rowActions->addFurtherTable();
}

void KOEMConfigDialog::DeleteOtherTable()
{
    rowActions->deleteFurtherTable();
}

// The flag passed on means "not for sale", so false puts the rows on sale and setAllRowNotSales
// passes true.
void KOEMConfigDialog::setAllRowSales()
{
    rowActions->setAllRowsNotForSale(false);
}

void KOEMConfigDialog::setAllRowNotSales()
{
    rowActions->setAllRowsNotForSale(true);
}

// Receives the condition from the SQL dialog, and an empty text when that dialog is closed with
// its Close button.
void KOEMConfigDialog::filter(const QString &sql)
{
    browser->filterBy(sql);
}

void KOEMConfigDialog::restoreBackup()
{
    schemeBar->restoreBackup();
}

void KOEMConfigDialog::compareScheme()
{
    schemeBar->compareScheme();
}

void KOEMConfigDialog::updateAllSchemes()
{
    schemeBar->updateAllSchemes();
}

void KOEMConfigDialog::on_pushButton_Delete_clicked()
{
    schemeBar->deleteScheme();
}

void KOEMConfigDialog::on_pushButton_New_clicked()
{
    schemeBar->createScheme();
}

void KOEMConfigDialog::on_comboBox_scheme_currentIndexChanged(const QString &text)
{
    schemeBar->schemeChosen(text);
}

void KOEMConfigDialog::on_listView_clicked(const QModelIndex &index)
{
    browser->showConfiguredTable(index);
}

void KOEMConfigDialog::on_listView_OtherTables_clicked(const QModelIndex &index)
{
    browser->showFurtherTable(index);
}

void KOEMConfigDialog::on_pushButton_Find_clicked()
{
    browser->find();
}

// show() does not block, so the table stays usable while a condition is typed and tried.
void KOEMConfigDialog::on_pushButton_sqlQuery_clicked()
{
    if (sqlWidget)
        sqlWidget->show();
}

void KOEMConfigDialog::on_pushButton_AddRow_clicked()
{
    rowActions->addRow();
}

void KOEMConfigDialog::on_pushButton_DelRow_clicked()
{
    rowActions->deleteCurrentRow();
}

void KOEMConfigDialog::on_listView_activated(const QModelIndex &)
{
    // The click before it has shown the table already.
}

void KOEMConfigDialog::on_pushButton_Export_Pic_clicked()
{
    schemeBar->exportPictures();
}

void KOEMConfigDialog::on_pushButton_ClearFilter_clicked()
{
    browser->clearFilter();
}

void KOEMConfigDialog::exportTable()
{
    tableExport->exportShownTable();
}

// Goes through exportTable, so the button and a direct call take the same path.
void KOEMConfigDialog::on_pushButton_ExportTable_clicked()
{
    exportTable();
}
