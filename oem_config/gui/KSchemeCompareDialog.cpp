/*
 * Lists what the open scheme can be compared with, has the session compare it and shows the result
 * as a list of tables with the rows of the current table. on_pushButton_compare_clicked() fills
 * m_comparison and m_compared, showTables() rebuilds the table list, and its current item drives
 * showRows(), whose selection decides whether flags can be copied. The lists are tied together by
 * position: a combo box entry has the number of its m_others entry, and a table item that of its
 * table in m_comparison. Reordering either side alone would pick the wrong entry.
 */
#include "KSchemeCompareDialog.h"
#include "ui_KSchemeCompareDialog.h"

#include "KModal.h"
#include "KProgress.h"
#include "KRestoreBackupDialog.h"
#include "KSchemeBackup.h"
#include "KSchemeSession.h"

#include <QPushButton>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

enum RowKind { KindAdded, KindRemoved, KindChanged };
// Item data of the row list: the kind and the number of a changed row.
constexpr int kKindRole = Qt::UserRole;
// The position in Table::changed, or -1 for an added or removed row, so that a selected item leads
// back to its data whatever its place in the list.
constexpr int kChangedRole = Qt::UserRole + 1;

// The key note, then the columns that only one side has, each side named only when it has some.
QString noteWithColumns(const QString &keyNote, const KSchemeComparison::Table &table)
{
    QStringList parts{keyNote};
    if (!table.columnsOnlyHere.isEmpty())
        parts << KSchemeCompareDialog::tr("Columns only here: %1.").arg(table.columnsOnlyHere.join(QStringLiteral(", ")));
    if (!table.columnsOnlyThere.isEmpty())
        parts << KSchemeCompareDialog::tr("Columns only there: %1.").arg(table.columnsOnlyThere.join(QStringLiteral(", ")));
    // An empty key note would leave a leading space: with no note and the columns A and B only
    // here, the result is "Columns only here: A, B."
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

}

KSchemeCompareDialog::KSchemeCompareDialog(KSchemeSession &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_comparison(session.config())
    , ui(new Ui::KSchemeCompareDialog)
{
    // setupUi() also connects the on_<object>_<signal> slots by name, so renaming a widget in the
    // form without its slot cuts the connection and still compiles. It must come before
    // fillOtherSides(), which adds to the combo box.
    ui->setupUi(this);
    setWindowTitle(tr("Compare %1").arg(session.schemeFileName()));
    fillOtherSides();
    ui->pushButton_compare->setEnabled(!m_others.isEmpty());
}

KSchemeCompareDialog::~KSchemeCompareDialog()
{
    delete ui;
}

QStringList KSchemeCompareDialog::otherSides() const
{
    QStringList labels;
    for (const OtherSide &other : m_others)
        labels << other.label;
    return labels;
}

// Gathers the backups of the open scheme, then the other schemes, then the master if it is open.
// The combo box is filled from m_others at the end, in the same order, which is what makes its
// index usable as an index into m_others.
void KSchemeCompareDialog::fillOtherSides()
{
    const QString open = m_session.schemeFileName();
    const QString openScheme = KSchemeBackup::schemeOf(open);
    for (const KSchemeBackup::Entry &backup : m_session.backups()) {
        if (backup.scheme.compare(openScheme, Qt::CaseInsensitive) == 0)
            m_others.append({tr("Backup: %1").arg(KRestoreBackupDialog::describe(backup)), backup.path});
    }
    for (const QString &fileName : m_session.schemeFileNames()) {
        if (fileName != open)
            m_others.append({tr("Scheme: %1").arg(fileName), m_session.schemePath(fileName)});
    }
    if (m_session.isMasterOpen())
        m_others.append({tr("Master: %1").arg(m_session.masterPath()), QString()});
    for (const OtherSide &other : qAsConst(m_others))
        ui->comboBox_other->addItem(other.label);
}

void KSchemeCompareDialog::on_pushButton_compare_clicked()
{
    // The index is -1 when nothing is chosen.
    const int chosen = ui->comboBox_other->currentIndex();
    if (chosen < 0 || chosen >= m_others.size())
        return;
    KResult compared;
    {
        // The block ends the life of the progress before a warning can be shown.
        KProgress progress(this, tr("Comparing with %1...").arg(m_others.at(chosen).label),
                           m_session.config().tables().size());
        compared = m_session.compareScheme(m_others.at(chosen).path, m_comparison, progress.callback());
        progress.finish();
    }
    // After a failure or a cancel m_comparison may not match any side, so -1 makes showTables()
    // empty both lists instead of showing it. A cancel gets no message, since the user asked for
    // it.
    m_compared = compared ? chosen : -1;
    showTables();
    if (!compared && !compared.is(KResult::Kind::Cancelled))
        KModal::warning(this, tr("Compare schemes"), tr("The schemes were not compared.\n%1").arg(compared.message()));
}

void KSchemeCompareDialog::showTables()
{
    ui->treeWidget_tables->clear();
    ui->treeWidget_rows->clear();
    if (m_compared < 0) {
        ui->label_summary->clear();
        ui->pushButton_copyFlags->setEnabled(false);
        return;
    }
    int differing = 0;
    for (const KSchemeComparison::Table &table : m_comparison.tables()) {
        QString note = table.keyNote;
        if (table.missingHere)
            note = tr("Not in the open scheme");
        else if (table.missingThere)
            note = tr("Not on the other side");
        else
            note = noteWithColumns(note, table);
        // Tables without differences get an item too. Leaving them out would shift the positions
        // that currentTable() and on_pushButton_copyFlags_clicked() rely on.
        auto *item = new QTreeWidgetItem(
            ui->treeWidget_tables,
            {table.displayName, QString::number(table.added.size()), QString::number(table.removed.size()),
             QString::number(table.changed.size()), QString::number(table.saleFlagChanges), note});
        for (int column = 1; column <= 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        if (table.hasDifferences())
            ++differing;
    }
    ui->label_summary->setText(tr("%1 (added: only in the open scheme; removed: only in %2). "
                                  "%3 of %4 tables differ.")
                                   .arg(m_session.schemeFileName(), m_others.at(m_compared).label)
                                   .arg(differing)
                                   .arg(m_comparison.tables().size()));
    for (int column = 0; column < ui->treeWidget_tables->columnCount(); ++column)
        ui->treeWidget_tables->resizeColumnToContents(column);
    // Making the first table current fires the currentItemChanged slot, and that fills the row
    // list.
    if (ui->treeWidget_tables->topLevelItemCount() > 0)
        ui->treeWidget_tables->setCurrentItem(ui->treeWidget_tables->topLevelItem(0));
}

void KSchemeCompareDialog::on_treeWidget_tables_currentItemChanged(QTreeWidgetItem *, QTreeWidgetItem *)
{
    showRows(currentTable());
}

// Gives the number of the current table in m_comparison, or -1 when there is none. The upper bound
// matters because the list keeps its old items from the moment the session has compared anew until
// showTables() clears them.
int KSchemeCompareDialog::currentTable() const
{
    QTreeWidgetItem *item = ui->treeWidget_tables->currentItem();
    const int number = item ? ui->treeWidget_tables->indexOfTopLevelItem(item) : -1;
    return number < m_comparison.tables().size() ? number : -1;
}

void KSchemeCompareDialog::showRows(int number)
{
    ui->treeWidget_rows->clear();
    if (number < 0)
        return;
    const KSchemeComparison::Table &table = m_comparison.tables().at(number);
    const int keySize = table.keyColumns.size();
    QList<QTreeWidgetItem *> items;
    // Builds the items without a parent and collects them, so that the tree takes them all in one
    // insertion.
    auto addRow = [&](RowKind kind, const QString &kindText, const QVariantList &key, const QString &values,
                      int changed) {
        auto *item = new QTreeWidgetItem({kindText, KSchemeComparison::keyText(key), values});
        item->setData(0, kKindRole, kind);
        item->setData(0, kChangedRole, changed);
        items << item;
    };
    // A row starts with its key values: with two key columns, the row (7, A, 10, 20) has the key
    // (7, A). Added rows are read with the columns of this side and removed rows with those of the
    // other, because the two can differ.
    for (const QVariantList &row : table.added)
        addRow(KindAdded, tr("Added"), row.mid(0, keySize), KSchemeComparison::valuesText(table.columnsHere, row, keySize),
               -1);
    for (const QVariantList &row : table.removed)
        addRow(KindRemoved, tr("Removed"), row.mid(0, keySize),
               KSchemeComparison::valuesText(table.columnsThere, row, keySize), -1);
    for (int i = 0; i < table.changed.size(); ++i) {
        const KSchemeComparison::ChangedRow &row = table.changed.at(i);
        addRow(KindChanged, tr("Changed"), row.key, KSchemeComparison::changesText(row), i);
    }
    ui->treeWidget_rows->addTopLevelItems(items);
    ui->treeWidget_rows->setHeaderLabels({tr("Row"), table.keyColumns.join(QStringLiteral(", ")), tr("Values")});
    for (int column = 0; column < 2; ++column)
        ui->treeWidget_rows->resizeColumnToContents(column);
    // Called directly so that the copy button follows the new rows even when no selection signal
    // comes. Nothing in the fresh list is selected yet, which turns the button off.
    on_treeWidget_rows_itemSelectionChanged();
}

// Keeps the selected rows that are changed rows and also listed by saleFlagRows(). With the
// changed rows 5, 2 and 3 selected and flag differences in 2 and 5, the result is 2, 5.
QList<int> KSchemeCompareDialog::chosenFlagRows() const
{
    QList<int> rows;
    const int number = currentTable();
    if (number < 0)
        return rows;
    const QList<int> flagRows = m_comparison.tables().at(number).saleFlagRows();
    for (QTreeWidgetItem *item : ui->treeWidget_rows->selectedItems()) {
        const int changed = item->data(0, kChangedRole).toInt();
        if (item->data(0, kKindRole).toInt() == KindChanged && flagRows.contains(changed))
            rows << changed;
    }
    // selectedItems() promises no useful order, so the numbers are sorted to make the result
    // independent of how the user selected.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void KSchemeCompareDialog::on_treeWidget_rows_itemSelectionChanged()
{
    ui->pushButton_copyFlags->setEnabled(!chosenFlagRows().isEmpty());
}

void KSchemeCompareDialog::on_pushButton_copyFlags_clicked()
{
    const QList<int> rows = chosenFlagRows();
    const int number = currentTable();
    if (rows.isEmpty() || number < 0 || m_compared < 0)
        return;
    // A copy, so that the rows confirmed by the user and the names in the messages do not depend
    // on m_comparison, which the comparison further down fills again.
    const KSchemeComparison::Table table = m_comparison.tables().at(number);
    const QString other = m_others.at(m_compared).label;
    if (KModal::question(this, tr("Question"),
                         tr("Set the sale flag (%1) of %n row(s) of %2 in %3 to the value in %4?\n"
                            "The scheme is backed up first.",
                            nullptr, rows.size())
                             .arg(table.saleColumn, table.displayName, m_session.schemeFileName(), other))
        != QMessageBox::Yes)
        return;
    KResult copied;
    int count = 0;
    {
        KProgress progress(this, tr("Copying sale flags..."), 1, false);
        copied = m_session.copySaleFlags(table, rows, &count);
        progress.finish();
    }
    if (!copied) {
        KModal::warning(this, tr("Compare schemes"), tr("No sale flag was copied.\n%1").arg(copied.message()));
        return;
    }
    // Set before comparing again, so that changedScheme() tells of the copied flags even if that
    // comparison fails or is cancelled.
    m_changedScheme = true;
    KModal::information(this, tr("Notice"), tr("The sale flags of %n row(s) were copied.", nullptr, count));
    const QString shownTable = table.name;
    // The user may have picked another entry since the comparison was made. The compare slot reads
    // the combo box, so it is first put back to the side that the flags came from.
    ui->comboBox_other->setCurrentIndex(m_compared);
    on_pushButton_compare_clicked();
    // showTables() has made the first table current; this returns to the table the flags were
    // copied in, found by name.
    for (int i = 0; i < m_comparison.tables().size(); ++i) {
        if (m_comparison.tables().at(i).name == shownTable)
            ui->treeWidget_tables->setCurrentItem(ui->treeWidget_tables->topLevelItem(i));
    }
}
