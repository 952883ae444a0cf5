#pragma once

#include "KOemConfig.h"

#include <QList>
#include <QObject>

class KImportActions;
class KSchemeSession;
class KTableBrowser;
class QAction;
class QWidget;

// The row and table actions of the main window: the context menus of the
// shown table and of the further tables' list with the entries the table's
// configuration allows, adding and deleting rows, marking all rows for sale
// or not, adding and dropping further tables, and undo and redo of the
// scheme's edit history (Ctrl+Z and Ctrl+Y on the window, and at the end of
// the table's menu while there is a step to undo or redo). Each asks, has the
// session do the work and shows the outcome.
class KRowActions : public QObject
{
    Q_OBJECT

public:
    // window is the parent of the boxes and progress shown.
    KRowActions(KSchemeSession &session, KTableBrowser &browser, KImportActions &imports, QWidget *window);
    ~KRowActions() override;

    // The entries that the table view's menu offers for a configured table, in menu order.
    QList<QAction *> tableMenuActionsFor(const KTableConfig &tableConfig);
    // The entries of the further tables' menu; none while the configuration
    // cannot be used, since no table could then be told from a configured one.
    QList<QAction *> listMenuActionsOffered();
    // The menu of the shown configured table, at the mouse.
    void popTableMenu();
    void popListMenu();

    void addRow();
    void deleteCurrentRow();
    void setAllRowsNotForSale(bool notForSale);
    void addFurtherTable();
    void deleteFurtherTable();
    // Undoes the newest step of the edit history, or redoes the oldest one
    // undone; nothing happens when there is none.
    void undo();
    void redo();
    // The undo and redo entries the table's menu offers now, named after their steps.
    QList<QAction *> historyActionsOffered();

private:
    void createMenuActions();
    void replay(bool undoing);

    KSchemeSession &m_session;
    KTableBrowser &m_browser;
    KImportActions &m_imports;
    QWidget *m_window;
    // Built on first use; they outlive every menu, belong to no widget and go with this.
    QList<QAction *> m_tableMenuActions;
    QList<QAction *> m_listMenuActions;
    // The window's own actions, for their shortcuts; also the menu's entries.
    QAction *m_undoAction;
    QAction *m_redoAction;
};
