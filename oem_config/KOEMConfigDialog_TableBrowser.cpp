#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KCheckBoxDelegate.h"
#include "KModal.h"
#include "KReadOnlyDelegate.h"
#include "KRowOperations.h"
#include "KSchemeTableModel.h"
#include "KvNames.h"

#include <QSqlRecord>
#include <QTimer>

void KOEMConfigDialog::refreshOtherTables()
{
    ui->listView_OtherTables->reset();
    otherTablesModel.clear();

    QStringList names = schemeDb.getSqlDatabase().tables(QSql::Tables);
    for (const QJsonValue &value : qAsConst(tableConfigs)) {
        const QString configured = value.toObject().value(KvNames::configTableName()).toString();
        if (configured.isEmpty())
            continue;
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).compare(configured, Qt::CaseInsensitive) == 0) {
                names.removeAt(i);
                break;
            }
        }
    }
    for (const QString &name : qAsConst(names))
        otherTablesModel.appendRow(new QStandardItem(name));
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
        tableModel = nullptr;
    }
    updateStatusLine();
}

void KOEMConfigDialog::showTable(const QString &tableName, const QJsonObject &columnRules)
{
    releaseTableModel();

    auto *model = new KSchemeTableModel(this, schemeDb.getSqlDatabase());
    connect(model, &KSchemeTableModel::writeFailed, this, [this](const QString &table, const QString &reason) {
        // Reported once the edit has finished, not from inside the editor's commit.
        QTimer::singleShot(0, this, [this, table, reason]() {
            KModal::warning(this, tr("Error"),
                            tr("The value could not be saved in the table %1:\n%2").arg(table, reason));
        });
    });
    connect(model, &QAbstractItemModel::modelReset, this, &KOEMConfigDialog::updateStatusLine);
    tableModel = model;
    tableModel->setTable(tableName);
    tableModel->select();
    tableModel->setEditStrategy(QSqlTableModel::OnFieldChange);
    ui->tableView->setModel(tableModel);

    const int columnCount = tableModel->columnCount();
    for (int column = 0; column < columnCount; ++column)
        ui->tableView->setItemDelegateForColumn(column, nullptr);

    if (!columnRules.isEmpty()) {
        for (int column = 0; column < columnCount; ++column) {
            const QString field = tableModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            const QJsonObject rule = columnRules.value(field).toObject();
            const QString type = rule.value(QStringLiteral("type")).toString();
            QAbstractItemDelegate *delegate = nullptr;
            if (rule.isEmpty())
                delegate = new KReadOnlyDelegate(tableModel);
            else if (type == QLatin1String("bool"))
                delegate = new KCheckBoxDelegate(tableModel);
            else if (type != QLatin1String("string"))
                delegate = new KReadOnlyDelegate(tableModel);
            ui->tableView->setItemDelegateForColumn(column, delegate);
        }
    }
    ui->tableView->resizeColumnsToContents();
    updateStatusLine();
}

void KOEMConfigDialog::updateStatusLine()
{
    const QString condition = tableModel ? tableModel->filter() : QString();
    ui->pushButton_ClearFilter->setVisible(!condition.isEmpty());
    QString text;
    if (tableModel) {
        const QString table = tableModel->tableName();
        const QSqlDatabase db = tableModel->database();
        qint64 total = 0;
        qint64 shown = 0;
        QString reason;
        if (tableModel->record().isEmpty()) {
            text = tr("The table %1 is not in the scheme.").arg(table);
        } else if (!KRowOperations::countRows(db, table, QString(), &total, &reason)) {
            text = tr("%1 - the rows could not be counted: %2").arg(table, reason);
        } else if (condition.isEmpty()) {
            text = tr("%1 - %2").arg(table, KRowOperations::rowsText(total));
        } else if (!KRowOperations::countRows(db, table, condition, &shown, &reason)) {
            text = tr("%1 - filter: %2 - the rows could not be counted: %3").arg(table, condition.simplified(), reason);
        } else {
            text = tr("%1 - filter: %2 - %3 of %4").arg(table, condition.simplified()).arg(shown).arg(KRowOperations::rowsText(total));
        }
    }
    ui->label_status->setText(text);
    ui->label_status->setToolTip(text);
}

void KOEMConfigDialog::showRow(int row, int column)
{
    if (!tableModel || row < 0)
        return;
    while (row >= tableModel->rowCount() && tableModel->canFetchMore())
        tableModel->fetchMore();
    const QModelIndex index = tableModel->index(qMin(row, tableModel->rowCount() - 1), column);
    if (!index.isValid())
        return;
    ui->tableView->setCurrentIndex(index);
    ui->tableView->scrollTo(index);
}

void KOEMConfigDialog::on_listView_clicked(const QModelIndex &index)
{
    QJsonObject entry;
    if (findTableConfig(index.data(Qt::DisplayRole).toString(), entry)) {
        showTable(entry.value(KvNames::configTableName()).toString(),
                  entry.value(KvNames::configColumnRules()).toObject());
    }
    ui->pushButton_AddRow->hide();
    ui->pushButton_DelRow->hide();
}

void KOEMConfigDialog::on_listView_OtherTables_clicked(const QModelIndex &index)
{
    showTable(index.data(Qt::DisplayRole).toString(), QJsonObject());
    ui->pushButton_AddRow->show();
    ui->pushButton_DelRow->show();
}
