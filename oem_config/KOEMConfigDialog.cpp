/*
 * Sets up the OEM configuration window, tears it down and decides which of its actions are
 * available. Construction opens the product database and loads the table configuration;
 * updateNoticeLine() then turns the state of both into a notice text, enabled controls and tool
 * tips, so it has to run after them. A problem with either one disables the controls that depend
 * on it and leaves the window usable for the rest. The catalog names put in the list are also the
 * keys by which findTableConfig() looks up a table's settings.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputSQLWidget.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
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
    // This codec is global to the process: conversions to and from local 8-bit text use UTF-8
    // everywhere from here on, not just in this dialog.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));
    ui->verticalLayout->setContentsMargins(10, 10, 10, 10);
    setLayout(ui->verticalLayout);

    openProductDatabase();
    tableModel = nullptr;
    loadTableConfig();
    updateNoticeLine();
    setWindowTitle(TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "OEM config")));
    refreshSchemeList();

    // Changing the flags of a visible window hides it, so they are set before it is shown.
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    showMaximized();

    // No column is sorted until the user clicks one: the arrow never claims an order the rows lack.
    ui->tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the indicator's column, so the indicator has to be cleared
    // first.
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
    // The table model is let go before the database closes, so that it does not outlive the
    // connection.
    releaseTableModel();
    schemeDb.closeDatabase();
    delete ui;
    // The widget is a child of this dialog. Deleting it here takes it off the child list, so the
    // base destructor does not delete it again.
    delete sqlWidget;
    sqlWidget = nullptr;
}

QString KOEMConfigDialog::configFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::configFolder());
}

void KOEMConfigDialog::loadTableConfig()
{
    tableConfigs = KOemConfig::load(QDir(configFolder()).filePath(KvNames::oemConfigFileName()));
    for (const KTableConfig &table : tableConfigs.tables()) {
        // Tables without a catalog get no list entry, so a list row is not an index into tables():
        // with catalogs "A", "" and "B", "B" is row 1 but table 2. The model owns the appended
        // items.
        if (!table.catalog.isEmpty())
            catalogModel.appendRow(new QStandardItem(table.catalog));
    }
    ui->listView->setModel(&catalogModel);
    if (!tableConfigs.isUsable()) {
        const KResult problem = tableConfigs.result();
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The table configuration %1 cannot be used: %2.\n\nNo table of the schemes is shown "
                           "until it is mended, no new scheme can be made and no table can be added or deleted.")
                            .arg(problem.object, problem.reason));
    }
}

// Copies the settings out, so the caller holds no pointer into tableConfigs. When the catalog is
// unknown, entry keeps what it had.
bool KOEMConfigDialog::findTableConfig(const QString &catalog, KTableConfig &entry) const
{
    const KTableConfig *found = tableConfigs.find(catalog);
    if (!found)
        return false;
    entry = *found;
    return true;
}

void KOEMConfigDialog::updateNoticeLine()
{
    const bool masterOpen = masterDb.getSqlDatabase().isOpen();
    const bool configUsable = tableConfigs.isUsable();
    QStringList notices;
    // This notice has to be added before the configuration's, because the export button's tool tip
    // below takes the first entry as the reason the database is missing.
    if (!masterOpen) {
        const QString master = QDir::toNativeSeparators(
            QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::masterFileName()));
        notices.append(QFileInfo::exists(master)
                           ? tr("The product database %1 could not be opened: schemes can be opened and edited, "
                                "but making a new scheme, adding a table and exporting pictures need it.")
                                 .arg(master)
                           : tr("No product database (%1): schemes can be opened and edited, but making a new "
                                "scheme, adding a table and exporting pictures need it.")
                                 .arg(master));
    }
    if (!configUsable) {
        notices.append(tr("The table configuration %1 cannot be used: %2.")
                           .arg(tableConfigs.result().object, tableConfigs.result().reason));
    }
    ui->label_notice->setText(notices.join(QLatin1Char('\n')));
    ui->label_notice->setVisible(!notices.isEmpty());

    // A new scheme needs both the database and the configuration, so this button is enabled
    // exactly when there are no notices. With both missing, its tool tip shows two lines while the
    // export button shows just the database's.
    ui->pushButton_New->setEnabled(masterOpen && configUsable);
    ui->pushButton_New->setToolTip(ui->pushButton_New->isEnabled() ? QString() : notices.join(QLatin1Char('\n')));
    ui->pushButton_Export_Pic->setEnabled(masterOpen);
    ui->pushButton_Export_Pic->setToolTip(masterOpen ? QString() : notices.constFirst());
    ui->listView_OtherTables->setEnabled(configUsable);
}

void KOEMConfigDialog::on_listView_activated(const QModelIndex &index)
{
    Q_UNUSED(index)
}

void KOEMConfigDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject the dialog on the cancel key, normally Escape. Accepting the event here
    // keeps the window open and stops the key from travelling on to a parent; other keys keep
    // their usual handling.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
