/*
 * Offers the context menus and edits rows of the shown table. The menu actions are created once,
 * on first use, and each menu then shows the subset that the table's configuration or the state of
 * the databases allows. Adding and deleting go to the database through KRowOperations instead of
 * through the model, so the model has to be reloaded afterwards. Marking all rows for sale or not
 * counts, asks and backs up before it writes.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KModal.h"
#include "KProgress.h"
#include "KRowOperations.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <iterator>

namespace {

// Tables that offer the sale operations keep their not-for-sale flag in their fifth column.
constexpr int kNotForSaleColumn = 4;

// One menu entry before its action exists: the untranslated text, which tr() translates on
// creation, and the slot to call.
struct MenuEntry
{
    const char *text;
    void (KOEMConfigDialog::*slot)();
};

// Where the table entries' allow flags sit in the order of tableMenuActions.
constexpr bool KTableConfig::*kTableEntryFlags[] = {
    &KTableConfig::allowAdd,          &KTableConfig::allowDelete,      &KTableConfig::allowImport,
    &KTableConfig::allowImportOldJson, &KTableConfig::allowSetAllSales, &KTableConfig::allowSetAllSales,
};

void showMenu(const QList<QAction *> &actions)
{
    if (actions.isEmpty())
        return;
    QMenu menu;
    // The menu does not take ownership of added actions, so they survive the end of this local
    // menu and can be shown again.
    menu.addActions(actions);
    menu.exec(QCursor::pos());
}


}

// Fills both lists in a fixed order that other methods rely on: the index in tableMenuActions
// selects the allow flag, and listMenuActions holds Add at 0 and Delete at 1.
void KOEMConfigDialog::createMenuActions()
{
    static const MenuEntry tableEntries[] = {
        {QT_TR_NOOP("Add row"), &KOEMConfigDialog::addRow},
        {QT_TR_NOOP("Delete row"), &KOEMConfigDialog::deleteCurrentRow},
        {QT_TR_NOOP("Import"), &KOEMConfigDialog::importFromXls},
        {QT_TR_NOOP("Import old json format"), &KOEMConfigDialog::importOldJsonFormat},
        {QT_TR_NOOP("Set all row: sales"), &KOEMConfigDialog::setAllRowSales},
        {QT_TR_NOOP("Set all row: not sales"), &KOEMConfigDialog::setAllRowNotSales},
    };
    // This compares the counts only. A seventh entry without a flag stops the build, but two
    // swapped entries would compile and each follow the other's flag.
    static_assert(std::size(tableEntries) == std::size(kTableEntryFlags), "one allow flag per table entry");
    static const MenuEntry listEntries[] = {
        {QT_TR_NOOP("Add Table"), &KOEMConfigDialog::AddOtherTable},
        {QT_TR_NOOP("Delete Table"), &KOEMConfigDialog::DeleteOtherTable},
    };
    auto create = [this](const MenuEntry &entry) {
        // The actions outlive every menu: they belong to no widget.
        auto *action = new QAction(tr(entry.text));
        connect(action, &QAction::triggered, this, entry.slot);
        return action;
    };
    for (const MenuEntry &entry : tableEntries)
        tableMenuActions.append(create(entry));
    for (const MenuEntry &entry : listEntries)
        listMenuActions.append(create(entry));
}

QList<QAction *> KOEMConfigDialog::tableMenuActionsFor(const KTableConfig &tableConfig)
{
    if (tableMenuActions.isEmpty())
        createMenuActions();
    QList<QAction *> allowed;
    for (int i = 0; i < tableMenuActions.size(); ++i) {
        // With only allowAdd and allowSetAllSales set, indexes 0, 4 and 5 pass: "Add row" and both
        // sale entries, which share one flag.
        if (tableConfig.*kTableEntryFlags[i])
            allowed.append(tableMenuActions.at(i));
    }
    return allowed;
}

QList<QAction *> KOEMConfigDialog::listMenuActionsOffered()
{
    if (listMenuActions.isEmpty())
        createMenuActions();
    // Tested before the product database, because an unusable configuration rules out deleting as
    // well as adding.
    if (!tableConfigs.isUsable())
        return {};
    // Adding copies from the product database: without it only deleting is offered.
    if (!masterDb.getSqlDatabase().isOpen())
        return {listMenuActions.at(1)};
    return listMenuActions;
}

void KOEMConfigDialog::PopTableViewMenu(const QPoint &pos)
{
    Q_UNUSED(pos)
    KTableConfig tableConfig;
    // The menu follows the current entry of the configured tables' list; without a configuration
    // for that name no menu opens.
    if (!findTableConfig(ui->listView->currentIndex().data(Qt::DisplayRole).toString(), tableConfig))
        return;
    showMenu(tableMenuActionsFor(tableConfig));
}

void KOEMConfigDialog::PopListViewMenu(const QPoint &pos)
{
    Q_UNUSED(pos)
    showMenu(listMenuActionsOffered());
}

void KOEMConfigDialog::addRow()
{
    // An empty record means the model has no table, and so no first field to use as the key.
    if (!tableModel || tableModel->record().isEmpty())
        return;
    qint64 key = 0;
    QString reason;
    if (!KRowOperations::addRow(tableModel->database(), tableModel->tableName(), tableModel->record().fieldName(0),
                                &key, &reason)) {
        KModal::warning(this, tr("Error"), tr("The row with the key %1 was not added:\n%2").arg(key).arg(reason));
        return;
    }
    // The row was written past the model, so only a reload makes it known; it is then looked up by
    // its key, as its position is not known.
    tableModel->select();
    const int row = KRowOperations::findRow(tableModel, 0, key);
    if (row < 0) {
        KModal::information(this, tr("Notice"),
                            tr("The row with the key %1 was added; the filter in force does not show it.").arg(key));
        return;
    }
    showRow(row, 0);
}

void KOEMConfigDialog::on_pushButton_AddRow_clicked()
{
    addRow();
}

void KOEMConfigDialog::deleteCurrentRow()
{
    if (!tableModel)
        return;
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;
    // Read before the deletion, because the messages need the key when the row may already be
    // gone.
    const QString key = tableModel->index(current.row(), 0).data(Qt::DisplayRole).toString();
    const QString question = key.isEmpty()
                                 ? tr("Do you want to delete row %1, which has no key?").arg(current.row() + 1)
                                 : tr("Do you want to delete the row with the key %1?").arg(key);
    if (KModal::question(this, tr("Question"), question) != QMessageBox::Yes)
        return;
    QString reason;
    // The whole record is passed, not just the key, as a row may have no key.
    const bool removed = KRowOperations::deleteRow(tableModel->database(), tableModel->tableName(),
                                                   tableModel->record(current.row()), &reason);
    // The view shows what is stored, never a row marked as deleted.
    tableModel->select();
    // The index is used only for its numbers here. After deleting row 3, the former row 4 has
    // moved up to 3 and becomes current, so the user stays at the same place.
    showRow(current.row(), current.column());
    if (!removed)
        KModal::warning(this, tr("Error"), tr("The row with the key %1 was not deleted:\n%2").arg(key, reason));
}

void KOEMConfigDialog::on_pushButton_DelRow_clicked()
{
    deleteCurrentRow();
}

void KOEMConfigDialog::setAllRowSales()
{
    setAllRowsNotForSale(false);
}

void KOEMConfigDialog::setAllRowNotSales()
{
    setAllRowsNotForSale(true);
}

// Writes the flag to the rows that pass the filter in force, or to the whole table when there is
// none. Nothing is written until the rows are counted, the user has agreed and a backup exists.
void KOEMConfigDialog::setAllRowsNotForSale(bool notForSale)
{
    if (!tableModel)
        return;
    const QString table = shownTableTitle;
    const QString condition = tableModel->filter();
    qint64 rows = 0;
    QString reason;
    // Counted by the database and not with rowCount(), since a model on SQLite fetches its rows in
    // portions and would name too small a number in the question for a large table.
    if (!KRowOperations::countRows(tableModel->database(), tableModel->tableName(), condition, &rows, &reason)) {
        KModal::warning(this, tr("Error"), tr("The rows of %1 were not changed:\n%2").arg(table, reason));
        return;
    }
    if (rows == 0) {
        KModal::information(this, tr("Notice"), tr("The table %1 shows no row to change.").arg(table));
        return;
    }
    const QString mark = notForSale ? tr("not for sale") : tr("for sale");
    const QString question =
        condition.isEmpty()
            ? tr("Mark all %1 of the table %2 as %3?").arg(KRowOperations::rowsText(rows), table, mark)
            : tr("Mark the %1 of the table %2 that pass the filter\n%3\nas %4?")
                  .arg(KRowOperations::rowsText(rows), table, filterText(), mark);
    if (KModal::question(this, tr("Question"), question) != QMessageBox::Yes)
        return;
    // Taken after the question, so that a declined change leaves no backup behind.
    if (!backUpScheme(QStringLiteral("set-all")))
        return;

    bool written = false;
    {
        // A maximum of 0 stands until the first report brings the real total.
        KProgress progress(this, notForSale ? tr("Marking all rows not for sale...") : tr("Marking all rows for sale..."),
                           0);
        written = KRowOperations::setColumnOfAllRows(
            tableModel, kNotForSaleColumn, notForSale,
            [&progress](qint64 done, qint64 total) {
                progress.setMaximum(total);
                return progress.step(done);
            },
            &reason);
    }
    // A false result without a reason passes silently; only a stated reason is worth a warning.
    if (!written && !reason.isEmpty())
        KModal::warning(this, tr("Error"), tr("The rows of %1 were not changed:\n%2").arg(table, reason));
}
