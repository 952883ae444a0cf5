#pragma once

#include "KOemConfig.h"
#include "KResult.h"

#include <QCoreApplication>
#include <QModelIndex>
#include <QObject>
#include <QStandardItemModel>
#include <QString>

class KSchemeSession;
class QLabel;
class QListView;
class QPushButton;
class QSqlTableModel;
class QTableView;
class QWidget;

// The table browser of the main window: the list of configured tables, the
// list of further tables, the shown table with its column delegates, its
// filter (SQL condition, Find, Clear filter) and the status line under it.
// It runs the widgets of the window's form that it is handed and owns the
// model of the shown table; the rows it shows are those of the session's
// open scheme.
class KTableBrowser : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QListView *configuredTables;
        QListView *furtherTables;
        QTableView *table;
        QLabel *status;
        QPushButton *clearFilter;
        // Shown with a further table only.
        QPushButton *addRow;
        QPushButton *deleteRow;
    };
    // window is the parent of the boxes shown.
    KTableBrowser(KSchemeSession &session, const Widgets &widgets, QWidget *window);

    // Lists the configured tables of the session's configuration.
    void showCatalog();
    // Lists the tables of the open scheme that are not configured.
    void refreshFurtherTables();
    // Shows the configured table of the list's row index (nothing when the row names none).
    void showConfiguredTable(const QModelIndex &index);
    // Shows the first configured table and makes it the list's current row.
    void showFirstConfiguredTable();
    void showFurtherTable(const QModelIndex &index);
    // Shows the current configured table again, from the first row.
    void reshowConfiguredTable();
    // Lets go of the shown table before the scheme's connection closes.
    void releaseTable();
    // Offers editing of the shown table, and its add and delete buttons, only
    // while the open scheme is not read-only.
    void showReadOnlyState();

    // The configuration of the configured table that the list's current row names.
    bool currentTableConfig(KTableConfig &entry) const;
    // The further table that its list's current row names; empty when none.
    QString currentFurtherTable() const;

    // The shown table, null when none is shown.
    QSqlTableModel *model() const { return m_model; }
    // The shown table as the lists name it.
    QString shownTitle() const { return m_shownTitle; }
    QModelIndex currentIndex() const;
    // Makes row of the shown table current and visible, fetching up to it.
    void showRow(int row, int column);
    // Reads the shown table again and keeps its current cell.
    void reselect();

    // Applies the user's own condition as typed.
    void filterBy(const QString &sql);
    // Asks for a key and keeps the rows whose current column holds it.
    void find();
    void clearFilter();
    // Applies condition, or keeps the previous one when the database refuses
    // it. caption, when given, is what the status line shows for it.
    bool applyFilter(const QString &condition, const QString &caption = QString());
    // The filter in force as the status line shows it.
    QString filterText() const;

    // Drops a further table of the open scheme, letting go of it first when it is shown.
    KResult dropFurtherTable(const QString &name);

private:
    void showTable(const QString &tableName, const KTableConfig &config);
    void updateStatusLine();

    KSchemeSession &m_session;
    Widgets m_widgets;
    QWidget *m_window;
    QStandardItemModel m_catalogModel;
    QStandardItemModel m_furtherTablesModel;
    QSqlTableModel *m_model = nullptr;
    QString m_shownTitle;
    // Shown for the filter in force instead of its condition (set with it, empty for a typed one).
    QString m_filterCaption;
    // The field that Find searched last, searched again when no cell is current.
    QString m_lastFindField;
};
