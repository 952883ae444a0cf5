/*
 * Shows one scheme table at a time in the dialog's table view, picked from the list of configured
 * tables or from the list of the others. Both click handlers go through showTable, which drops the
 * old model, opens the table in a new one and gives each column the delegate that its
 * configuration asks for. The shared tableModel is null while no table is shown, so
 * updateStatusLine and showRow test it first. What has to follow an edit is queued on a zero timer
 * and runs once control is back in the event loop.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KCheckBoxDelegate.h"
#include "KModal.h"
#include "KReadOnlyDelegate.h"
#include "KRowOperations.h"
#include "KSchemeTableModel.h"
#include "KvNames.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSqlRecord>
#include <QTimer>

void KOEMConfigDialog::refreshOtherTables()
{
    ui->listView_OtherTables->reset();
    otherTablesModel.clear();

    // Without a usable configuration no table can be told from a configured
    // one: none is offered, so none can be dropped through this list.
    if (tableConfigs.isUsable()) {
        QStringList names = schemeDb.getSqlDatabase().tables(QSql::Tables);
        for (const KTableConfig &table : tableConfigs.tables()) {
            for (int i = 0; i < names.size(); ++i) {
                // SQLite ignores case in table names, so a configured "Orders" also takes "orders"
                // off the list. The loop stops at the first match, before the shortened list could
                // be indexed further.
                if (names.at(i).compare(table.tableName, Qt::CaseInsensitive) == 0) {
                    names.removeAt(i);
                    break;
                }
            }
        }
        for (const QString &name : qAsConst(names))
            otherTablesModel.appendRow(new QStandardItem(name));
    }
    ui->listView_OtherTables->setModel(&otherTablesModel);
}

void KOEMConfigDialog::releaseTableModel()
{
    // The delegates of the table are children of its model and go with it;
    // the view lets go of them first.
    if (tableModel) {
        for (int column = 0; column < tableModel->columnCount(); ++column)
            ui->tableView->setItemDelegateForColumn(column, nullptr);
        delete tableModel;
        // Null means that no table is shown; updateStatusLine then empties the text and hides the
        // button that clears the filter.
        tableModel = nullptr;
    }
    updateStatusLine();
}

void KOEMConfigDialog::showTable(const QString &tableName, const KTableConfig &config)
{
    releaseTableModel();
    shownTableTitle = config.catalog.isEmpty() ? tableName : config.catalog;

    auto *model = new KSchemeTableModel(this, schemeDb.getSqlDatabase());
    // The title is copied when the write fails, so the message names the right table even if
    // another one is opened before the timer fires.
    connect(model, &KSchemeTableModel::writeFailed, this, [this](const QString &, const QString &reason) {
        // Reported once the edit has finished, not from inside the editor's commit.
        QTimer::singleShot(0, this, [this, table = shownTableTitle, reason]() {
            KModal::warning(this, tr("Error"),
                            tr("The value could not be saved in the table %1:\n%2").arg(table, reason));
        });
    });
    connect(model, &KSchemeTableModel::sortedValueChanged, this, [this, model](const QSqlRecord &row, int column) {
        // Ordered again once the edit has finished, so the rows match the sort
        // arrow; the edited row stays the current one.
        QTimer::singleShot(0, this, [this, shown = QPointer<QSqlTableModel>(model), row, column]() {
            // The user may have opened another table since the edit. The guarded pointer turns
            // null when its model is deleted, and the comparison rules out a model that is no
            // longer the shown one.
            if (!shown || shown != tableModel)
                return;
            tableModel->select();
            // Sorting may have moved the row, so its old number is useless and it is looked up by
            // its record. showRow ignores a negative row.
            showRow(KRowOperations::findRecord(tableModel, row), column);
        });
    });
    connect(model, &QAbstractItemModel::modelReset, this, &KOEMConfigDialog::updateStatusLine);
    // A table opens in its stored order: no sort arrow of the table shown before.
    ui->tableView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Set before select(), whose reset already runs updateStatusLine, and that reads tableModel.
    tableModel = model;
    tableModel->setTable(tableName);
    tableModel->select();
    // A changed field goes to the database at once, without waiting for a change of row or a call
    // of submitAll.
    tableModel->setEditStrategy(QSqlTableModel::OnFieldChange);
    ui->tableView->setModel(tableModel);

    const int columnCount = tableModel->columnCount();
    for (int column = 0; column < columnCount; ++column)
        ui->tableView->setItemDelegateForColumn(column, nullptr);

    for (int column = 0; column < columnCount; ++column) {
        // The header text is the key by which the configuration is asked for the column.
        const QString field = tableModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // Null leaves a Text column to the view's default delegate.
        QAbstractItemDelegate *delegate = nullptr;
        switch (config.columnEdit(field)) {
        case KColumnEdit::ReadOnly:
            delegate = new KReadOnlyDelegate(tableModel);
            break;
        case KColumnEdit::CheckBox:
            delegate = new KCheckBoxDelegate(tableModel);
            break;
        case KColumnEdit::Text:
            break;
        }
        ui->tableView->setItemDelegateForColumn(column, delegate);
    }
    // Comes after the delegates are set, because the column widths are computed from their size
    // hints.
    ui->tableView->resizeColumnsToContents();
    ui->tableView->scrollToTop();
    ui->tableView->horizontalScrollBar()->setValue(0);
    updateStatusLine();
}

// Counts with queries of its own, because the model's rowCount covers only the rows fetched so
// far. The cases build on each other: the table must exist, then the total must be countable, and
// only with a filter is a second count made for the rows that pass it.
void KOEMConfigDialog::updateStatusLine()
{
    const QString condition = tableModel ? tableModel->filter() : QString();
    ui->pushButton_ClearFilter->setVisible(!condition.isEmpty());
    QString text;
    if (tableModel) {
        const QString table = tableModel->tableName();
        const QString title = shownTableTitle;
        const QSqlDatabase db = tableModel->database();
        qint64 total = 0;
        qint64 shown = 0;
        QString reason;
        // A table that the database does not have yields a record without fields; counting its
        // rows would only give a less clear error.
        if (tableModel->record().isEmpty()) {
            text = tr("The table %1 is not in the scheme.").arg(title);
        } else if (!KRowOperations::countRows(db, table, QString(), &total, &reason)) {
            text = tr("%1 - the rows could not be counted: %2").arg(title, reason);
        } else if (condition.isEmpty()) {
            text = tr("%1 - %2").arg(title, KRowOperations::rowsText(total));
        } else if (!KRowOperations::countRows(db, table, condition, &shown, &reason)) {
            text = tr("%1 - filter: %2 - the rows could not be counted: %3").arg(title, filterText(), reason);
        } else {
            text = tr("%1 - filter: %2 - %3 of %4").arg(title, filterText()).arg(shown).arg(KRowOperations::rowsText(total));
        }
    }
    ui->label_status->setText(text);
    ui->label_status->setToolTip(text);
}

void KOEMConfigDialog::showRow(int row, int column)
{
    if (!tableModel || row < 0)
        return;
    // The model fetches its rows in batches, so a row further down may not be there yet. The loop
    // also ends when nothing is left to fetch.
    while (row >= tableModel->rowCount() && tableModel->canFetchMore())
        tableModel->fetchMore();
    // A row past the end falls back to the last one: row 10 in a table of 8 rows selects index 7.
    // An empty table gives row -1 and so an invalid index.
    const QModelIndex index = tableModel->index(qMin(row, tableModel->rowCount() - 1), column);
    if (!index.isValid())
        return;
    ui->tableView->setCurrentIndex(index);
    ui->tableView->scrollTo(index);
}

void KOEMConfigDialog::on_listView_clicked(const QModelIndex &index)
{
    KTableConfig entry;
    if (findTableConfig(index.data(Qt::DisplayRole).toString(), entry))
        showTable(entry.tableName, entry);
    // Both buttons belong to the tables of the other list, whose click handler shows them again.
    ui->pushButton_AddRow->hide();
    ui->pushButton_DelRow->hide();
}

void KOEMConfigDialog::on_listView_OtherTables_clicked(const QModelIndex &index)
{
    // These tables have no configuration, so an entry with nothing but the name stands in for it.
    KTableConfig further;
    further.tableName = index.data(Qt::DisplayRole).toString();
    showTable(further.tableName, further);
    ui->pushButton_AddRow->show();
    ui->pushButton_DelRow->show();
}
