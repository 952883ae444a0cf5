/*
 * Runs the row and table commands of the main window and builds the menus that offer them. Menu
 * entries and shortcuts lead to the same methods: each reads the shown table from the browser,
 * asks the user where data would be lost or changed in bulk, lets the session do the writing, then
 * brings the view up to date and reports a failure. The menu actions are created once and filtered
 * anew for each menu, by the table's allow flags and by the state of the session.
 */
#include "KRowActions.h"

#include "KBackupStep.h"
#include "KImportActions.h"
#include "KInputNameWidget.h"
#include "KModal.h"
#include "KProgress.h"
#include "KRowOperations.h"
#include "KSchemeSession.h"
#include "KTableBrowser.h"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMenu>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <functional>
#include <iterator>

namespace {

// Tables that offer the sale operations keep their not-for-sale flag in their fifth column.
constexpr int kNotForSaleColumn = 4;

// Where the table entries' allow flags sit in the order of the table menu's actions.
constexpr bool KTableConfig::*kTableEntryFlags[] = {
    &KTableConfig::allowAdd,          &KTableConfig::allowDelete,      &KTableConfig::allowImport,
    &KTableConfig::allowImportOldJson, &KTableConfig::allowSetAllSales, &KTableConfig::allowSetAllSales,
};

// With nothing to offer, no menu opens. The separator is added only between two groups that both
// have entries.
void showMenu(const QList<QAction *> &actions, const QList<QAction *> &history = QList<QAction *>())
{
    if (actions.isEmpty() && history.isEmpty())
        return;
    QMenu menu;
    menu.addActions(actions);
    if (!actions.isEmpty() && !history.isEmpty())
        menu.addSeparator();
    menu.addActions(history);
    menu.exec(QCursor::pos());
}

}

KRowActions::KRowActions(KSchemeSession &session, KTableBrowser &browser, KImportActions &imports, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_browser(browser)
    , m_imports(imports)
    , m_window(window)
    , m_undoAction(new QAction(tr("Undo"), this))
    , m_redoAction(new QAction(tr("Redo"), this))
{
    m_undoAction->setShortcuts(QKeySequence::Undo);
    // Ctrl+Y everywhere, and the system's own redo key where that differs.
    QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL + Qt::Key_Y)};
    // The system's list can already hold Ctrl+Y, as on Windows, so only keys not yet in the list
    // are added and none is registered twice.
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Redo)) {
        if (!redoKeys.contains(key))
            redoKeys.append(key);
    }
    m_redoAction->setShortcuts(redoKeys);
    connect(m_undoAction, &QAction::triggered, this, &KRowActions::undo);
    connect(m_redoAction, &QAction::triggered, this, &KRowActions::redo);
    // An action's shortcut works only once the action belongs to a widget, so both are added to
    // the window and react without the menu being open.
    window->addAction(m_undoAction);
    window->addAction(m_redoAction);
}

// The menu actions are created without a parent and must be deleted here. Undo and redo have this
// object as parent and go with it.
KRowActions::~KRowActions()
{
    qDeleteAll(m_tableMenuActions);
    qDeleteAll(m_listMenuActions);
}

// Fills both lists in one go. Callers check that their own list is empty first, and since the two
// are filled together, a second run that would double the entries does not happen.
void KRowActions::createMenuActions()
{
    struct MenuEntry
    {
        const char *text;
        std::function<void()> run;
    };
    const MenuEntry tableEntries[] = {
        {QT_TR_NOOP("Add row"), [this]() { addRow(); }},
        {QT_TR_NOOP("Delete row"), [this]() { deleteCurrentRow(); }},
        {QT_TR_NOOP("Import"), [this]() { m_imports.importFromXls(); }},
        {QT_TR_NOOP("Import old json format"), [this]() { m_imports.importOldJsonFormat(); }},
        {QT_TR_NOOP("Set all row: sales"), [this]() { setAllRowsNotForSale(false); }},
        {QT_TR_NOOP("Set all row: not sales"), [this]() { setAllRowsNotForSale(true); }},
    };
    // Entries and flags are paired by position alone. This catches a missing flag but not a wrong
    // order, so a new entry needs its flag at the same index in kTableEntryFlags.
    static_assert(std::size(tableEntries) == std::size(kTableEntryFlags), "one allow flag per table entry");
    const MenuEntry listEntries[] = {
        {QT_TR_NOOP("Add Table"), [this]() { addFurtherTable(); }},
        {QT_TR_NOOP("Delete Table"), [this]() { deleteFurtherTable(); }},
    };
    auto create = [this](const MenuEntry &entry) {
        auto *action = new QAction(tr(entry.text));
        connect(action, &QAction::triggered, this, entry.run);
        return action;
    };
    for (const MenuEntry &entry : tableEntries)
        m_tableMenuActions.append(create(entry));
    for (const MenuEntry &entry : listEntries)
        m_listMenuActions.append(create(entry));
}

QList<QAction *> KRowActions::tableMenuActionsFor(const KTableConfig &tableConfig)
{
    if (m_tableMenuActions.isEmpty())
        createMenuActions();
    QList<QAction *> allowed;
    // Action i is offered when flag i is set. A table that allows only adding and the sale
    // operations gets the actions 0, 4 and 5, because the last two share one flag.
    for (int i = 0; i < m_tableMenuActions.size(); ++i) {
        if (tableConfig.*kTableEntryFlags[i])
            allowed.append(m_tableMenuActions.at(i));
    }
    // Each of them writes to the scheme.
    for (QAction *action : qAsConst(allowed))
        action->setEnabled(!m_session.isReadOnly());
    return allowed;
}

QList<QAction *> KRowActions::listMenuActionsOffered()
{
    // The actions are built before the configuration is checked, so that addFurtherTable() and
    // deleteFurtherTable() can look up their entry in a filled list even when nothing is offered.
    if (m_listMenuActions.isEmpty())
        createMenuActions();
    if (!m_session.config().isUsable())
        return {};
    for (QAction *action : qAsConst(m_listMenuActions))
        action->setEnabled(!m_session.isReadOnly());
    // Adding copies from the product database: without it only deleting is offered.
    if (!m_session.isMasterOpen())
        return {m_listMenuActions.at(1)};
    return m_listMenuActions;
}

void KRowActions::popTableMenu()
{
    KTableConfig tableConfig;
    if (!m_browser.currentTableConfig(tableConfig))
        return;
    showMenu(tableMenuActionsFor(tableConfig), historyActionsOffered());
}

QList<QAction *> KRowActions::historyActionsOffered()
{
    QList<QAction *> offered;
    // The steps are asked for at each call and the entry texts set anew, since the labels change
    // with the history. An invalid step means there is nothing to undo or redo, and its entry is
    // left out.
    const KEditHistory::Step undoable = m_session.undoableStep();
    if (undoable.isValid()) {
        m_undoAction->setText(tr("Undo: %1").arg(undoable.label));
        offered.append(m_undoAction);
    }
    const KEditHistory::Step redoable = m_session.redoableStep();
    if (redoable.isValid()) {
        m_redoAction->setText(tr("Redo: %1").arg(redoable.label));
        offered.append(m_redoAction);
    }
    return offered;
}

void KRowActions::undo()
{
    replay(true);
}

void KRowActions::redo()
{
    replay(false);
}

void KRowActions::replay(bool undoing)
{
    // The step is read first and handed back to the session, so the call names the very step that
    // was found here. Without a valid step the shortcut does nothing.
    const KEditHistory::Step step = undoing ? m_session.undoableStep() : m_session.redoableStep();
    if (!step.isValid())
        return;
    const KResult done = undoing ? m_session.undo(step) : m_session.redo(step);
    // The view shows what is stored now, at the cell it showed.
    m_browser.reselect();
    if (!done)
        KModal::warning(m_window, undoing ? tr("Undo") : tr("Redo"), done.message());
}

void KRowActions::popListMenu()
{
    showMenu(listMenuActionsOffered());
}

void KRowActions::addRow()
{
    QSqlTableModel *model = m_browser.model();
    // Without a field there is no first column to serve as the key.
    if (!model || model->record().isEmpty())
        return;
    qint64 key = 0;
    const KResult added = m_session.addRow(model->tableName(), model->record().fieldName(0), &key);
    if (!added) {
        KModal::warning(m_window, tr("Error"), tr("The row with the key %1 was not added:\n%2").arg(key).arg(added.reason));
        return;
    }
    model->select();
    // select() has read the rows again, so the new row is looked up by its key in column 0. A
    // result below 0 means that the model does not show it, and the user is told instead of being
    // left to search.
    const int row = KRowOperations::findRow(model, 0, key);
    if (row < 0) {
        KModal::information(m_window, tr("Notice"),
                            tr("The row with the key %1 was added; the filter in force does not show it.").arg(key));
        return;
    }
    m_browser.showRow(row, 0);
}

void KRowActions::deleteCurrentRow()
{
    QSqlTableModel *model = m_browser.model();
    if (!model)
        return;
    const QModelIndex current = m_browser.currentIndex();
    if (!current.isValid())
        return;
    // The key is taken from the first column of the current row. If it is empty, the question
    // names the row by its position counted from 1: model row 0 is called row 1.
    const QString key = model->index(current.row(), 0).data(Qt::DisplayRole).toString();
    const QString question = key.isEmpty()
                                 ? tr("Do you want to delete row %1, which has no key?").arg(current.row() + 1)
                                 : tr("Do you want to delete the row with the key %1?").arg(key);
    if (KModal::question(m_window, tr("Question"), question) != QMessageBox::Yes)
        return;
    // The whole record is handed over, read before the select() below replaces the model's rows.
    const KResult removed = m_session.deleteRow(model->tableName(), model->record(current.row()));
    // The view shows what is stored, never a row marked as deleted.
    model->select();
    // The old position is shown again. After a successful delete that row number belongs to
    // whichever row moved up, if there is one.
    m_browser.showRow(current.row(), current.column());
    if (!removed)
        KModal::warning(m_window, tr("Error"), tr("The row with the key %1 was not deleted:\n%2").arg(key, removed.reason));
}

void KRowActions::setAllRowsNotForSale(bool notForSale)
{
    QSqlTableModel *model = m_browser.model();
    if (!model)
        return;
    const QString table = m_browser.shownTitle();
    // The model's filter limits the change to the rows in view. An empty filter means the whole
    // table, and the question is worded to match.
    const QString condition = model->filter();
    qint64 rows = 0;
    // Counting comes first so that the question can name the number of rows, and so that a table
    // showing none ends here without a question or a backup.
    const KResult counted = m_session.countRows(model->tableName(), condition, &rows);
    if (!counted) {
        KModal::warning(m_window, tr("Error"), tr("The rows of %1 were not changed:\n%2").arg(table, counted.reason));
        return;
    }
    if (rows == 0) {
        KModal::information(m_window, tr("Notice"), tr("The table %1 shows no row to change.").arg(table));
        return;
    }
    const QString mark = notForSale ? tr("not for sale") : tr("for sale");
    const QString question =
        condition.isEmpty()
            ? tr("Mark all %1 of the table %2 as %3?").arg(KRowOperations::rowsText(rows), table, mark)
            : tr("Mark the %1 of the table %2 that pass the filter\n%3\nas %4?")
                  .arg(KRowOperations::rowsText(rows), table, m_browser.filterText(), mark);
    if (KModal::question(m_window, tr("Question"), question) != QMessageBox::Yes)
        return;
    // Comes after the user's yes and before the first write; a false result ends the method with
    // the rows untouched. KRestoreBackupDialog::stepText() words "set-all" as "Set all", so a new
    // step name should get an entry there.
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("set-all")))
        return;

    // The result is declared outside the block so that the progress is gone before a warning
    // opens.
    KResult written;
    {
        KProgress progress(m_window,
                           notForSale ? tr("Marking all rows not for sale...") : tr("Marking all rows for sale..."), 0);
        const QString label = notForSale ? tr("Mark the %1 of %2 not for sale").arg(KRowOperations::rowsText(rows), table)
                                         : tr("Mark the %1 of %2 for sale").arg(KRowOperations::rowsText(rows), table);
        written = m_session.setColumnOfAllRows(model, kNotForSaleColumn, notForSale, progress.callback(), label);
    }
    // A cancel leaves the rows as they were and has no reason to show.
    if (!written && !written.is(KResult::Kind::Cancelled))
        KModal::warning(m_window, tr("Error"), tr("The rows of %1 were not changed:\n%2").arg(table, written.reason));
}

void KRowActions::addFurtherTable()
{
    // This call must come first, as it also builds the actions looked up on the next line. It
    // repeats the menu's rule for callers that did not come through the menu: with no product
    // database or no usable configuration, the add entry is missing and nothing happens.
    const QList<QAction *> offered = listMenuActionsOffered();
    if (!offered.contains(m_listMenuActions.value(0)))
        return;
    KInputNameWidget input(QString(), tr("Input Table Name"), tr("Name"), nullptr);
    if (input.exec() != QDialog::Accepted)
        return;
    const QString name = input.inputText;
    if (name.isEmpty())
        return;
    // The table is copied from the product database, so it must exist there, and it must not exist
    // in the scheme yet. Both are checked before anything is written.
    if (!m_session.masterHasTable(name)) {
        KModal::information(m_window, tr("Notice"),
                            tr("The database(Product.mdb) do not have the table.\n Please check table name."),
                            QMessageBox::Ok);
        return;
    }
    if (m_session.schemeHasTable(name)) {
        KModal::information(m_window, tr("Notice"), tr("The table exists."), QMessageBox::Ok);
        return;
    }
    const KResult copied = m_session.copyFurtherTable(name);
    if (!copied)
        KModal::warning(m_window, tr("Error"), tr("The table %1 was not copied:\n%2").arg(name, copied.reason));
    m_browser.refreshFurtherTables();
}

void KRowActions::deleteFurtherTable()
{
    // The name is taken once, before the question, so the table dropped is the one that was
    // current when the command began.
    const QString name = m_browser.currentFurtherTable();
    const QList<QAction *> offered = listMenuActionsOffered();
    if (name.isEmpty() || !offered.contains(m_listMenuActions.value(1)))
        return;
    // A configured table is never dropped from here, whatever the list shows.
    if (m_session.config().isConfigured(name))
        return;
    if (KModal::question(m_window, tr("Question"), tr("Do you want to delete the table?"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton)
        != QMessageBox::Yes)
        return;
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("drop-table")))
        return;
    // The browser, which shows the table, does the drop, whereas the copy in addFurtherTable()
    // goes straight to the session.
    const KResult dropped = m_browser.dropFurtherTable(name);
    if (!dropped)
        KModal::warning(m_window, tr("Error"), tr("The table %1 was not deleted:\n%2").arg(name, dropped.reason));
}
