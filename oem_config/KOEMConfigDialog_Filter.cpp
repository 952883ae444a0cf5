/*
 * Narrows the shown table to the rows that meet a condition. Typed SQL, Find and the clear button
 * all end in applyFilter(), which reloads the model and returns to the previous filter when the
 * database refuses the new one. The caption travels with the filter, and filterText() prefers it
 * to the raw condition.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputNameWidget.h"
#include "KInputSQLWidget.h"
#include "KModal.h"
#include "KRowOperations.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

void KOEMConfigDialog::filter(const QString &sql)
{
    // The user's own condition, applied as typed: that is what the SQL dialog is for.
    const QString condition = sql.trimmed();
    qDebug().noquote() << "filter:" << condition;
    if (!tableModel)
        return;
    // The notice is for accepted conditions only: a refused one has already been reported, and an
    // empty one excludes no row.
    if (applyFilter(condition) && !condition.isEmpty() && tableModel->rowCount() == 0)
        KModal::information(this, tr("Notice"),
                            tr("No row of the table %1 matches the condition\n%2").arg(shownTableTitle, condition));
}

bool KOEMConfigDialog::applyFilter(const QString &condition, const QString &caption)
{
    // Both are kept as a pair, so a refused condition cannot leave the old filter with the new
    // caption.
    const QString previous = tableModel->filter();
    const QString previousCaption = filterCaption;
    filterCaption = caption;
    tableModel->setFilter(condition);
    if (tableModel->select())
        return true;
    filterCaption = previousCaption;
    // An empty view would look like "no row matches": the previous rows stay.
    const QString reason = tableModel->lastError().text();
    // The error text had to be read before this second select(), which may replace it.
    tableModel->setFilter(previous);
    tableModel->select();
    KModal::warning(this, tr("Warning"),
                    tr("The database refused the condition\n%1\n\n%2\n\nThe table shows the rows it showed before.")
                        .arg(condition, reason));
    return false;
}

QString KOEMConfigDialog::filterText() const
{
    if (!filterCaption.isEmpty())
        return filterCaption;
    // simplified() puts a condition typed over several lines on one: "a =\n 1" is shown as "a =
    // 1".
    return tableModel ? tableModel->filter().simplified() : QString();
}

void KOEMConfigDialog::on_pushButton_Find_clicked()
{
    if (!tableModel)
        return;
    const QModelIndex current = ui->tableView->currentIndex();
    QString field;
    if (current.isValid())
        field = tableModel->headerData(current.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    else if (tableModel->record().contains(lastFindField))
        field = lastFindField;
    // Reached on a first Find without a current cell, and when the field searched last does not
    // exist in the table now shown.
    if (field.isEmpty()) {
        KModal::information(this, tr("Find"), tr("Click a cell of the column to search in first."));
        return;
    }

    KInputNameWidget input(QString(), tr("Find"), tr("Find Key:"), nullptr);
    input.exec();
    if (input.result() != QDialog::Accepted)
        return;
    const QString key = input.inputText.trimmed();
    if (key.isEmpty())
        return;

    // Stored before the reload, which resets the view and loses its current cell; the next Find
    // can then still use this column.
    lastFindField = field;
    if (applyFilter(KRowOperations::containsCondition(field, key)) && tableModel->rowCount() == 0)
        KModal::information(this, tr("Find"),
                            tr("No row of the table %1 holds \"%2\" in the column %3.").arg(shownTableTitle, key, field));
}

void KOEMConfigDialog::on_pushButton_sqlQuery_clicked()
{
    if (sqlWidget)
        sqlWidget->show();
}

void KOEMConfigDialog::on_pushButton_ClearFilter_clicked()
{
    if (tableModel)
        applyFilter(QString());
}
