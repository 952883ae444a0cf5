/*
 * Copies a further table from the product database into the open scheme, or drops one from it.
 * Both slots first ask listMenuActionsOffered() whether their menu entry is available, so they
 * obey the menu's conditions even when called in another way. Both refresh the list of further
 * tables afterwards, on failure as well.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KCopyDbHelper.h"
#include "KInputNameWidget.h"
#include "KModal.h"

#include <QSqlTableModel>

namespace {

// SQLite ignores letter case in table names, so "Prices" and "prices" must count as the same table
// here.
bool containsIgnoringCase(const QStringList &tables, const QString &name)
{
    return tables.contains(name, Qt::CaseInsensitive);
}

}

void KOEMConfigDialog::AddOtherTable()
{
    // This call comes first because it also creates the actions on first use; position 0 of
    // listMenuActions is the Add entry, position 1 the Delete entry.
    const QList<QAction *> offered = listMenuActionsOffered();
    if (!offered.contains(listMenuActions.value(0)))
        return;
    KInputNameWidget input(QString(), tr("Input Table Name"), tr("Name"), nullptr);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.inputText;
    if (name.isEmpty())
        return;
    if (!containsIgnoringCase(masterDb.getSqlDatabase().tables(QSql::Tables), name)) {
        KModal::information(this, tr("Notice"),
                            tr("The database(Product.mdb) do not have the table.\n Please check table name."),
                            QMessageBox::Ok);
        return;
    }
    if (containsIgnoringCase(schemeDb.getSqlDatabase().tables(QSql::Tables), name)) {
        KModal::information(this, tr("Notice"), tr("The table exists."), QMessageBox::Ok);
        return;
    }
    const KResult copied = KCopyDbHelper::copyTableContent(masterDb, schemeDb, name, QStringList());
    if (!copied)
        KModal::warning(this, tr("Error"), tr("The table %1 was not copied:\n%2").arg(name, copied.reason));
    refreshOtherTables();
}

void KOEMConfigDialog::DeleteOtherTable()
{
    const QModelIndex current = ui->listView_OtherTables->currentIndex();
    const QList<QAction *> offered = listMenuActionsOffered();
    if (!current.isValid() || !offered.contains(listMenuActions.value(1)))
        return;
    const QString name = current.data(Qt::DisplayRole).toString();
    // A configured table is never dropped from here, whatever the list shows.
    if (tableConfigs.isConfigured(name))
        return;
    if (KModal::question(this, tr("Question"), tr("Do you want to delete the table?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    if (!backUpScheme(QStringLiteral("drop-table")))
        return;

    // SQLite refuses to drop a table while a statement of the connection is
    // still reading: the shown model lets go of the dropped table, and reads
    // any other table to its end.
    const bool showsDroppedTable = tableModel && tableModel->tableName().compare(name, Qt::CaseInsensitive) == 0;
    // Decided before the model is cleared, since clear() also empties the table name that this
    // test compares.
    if (showsDroppedTable) {
        tableModel->clear();
    } else if (tableModel) {
        while (tableModel->canFetchMore())
            tableModel->fetchMore();
    }
    // The name is quoted because it comes from the list and may hold spaces or be a keyword.
    const bool dropped = schemeDb.exec(QStringLiteral("Drop table %1").arg(KDatabase::quoteIdentifier(name)));
    refreshOtherTables();
    if (showsDroppedTable) {
        // The model was cleared for the drop, so a table that survived a failed drop is loaded
        // again here.
        tableModel->setTable(name);
        tableModel->select();
    }
    if (!dropped)
        KModal::warning(this, tr("Error"), tr("The table %1 was not deleted:\n%2").arg(name, schemeDb.lastError()));
}
