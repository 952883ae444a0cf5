#pragma once

#include "KOemConfig.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <memory>

class QAction;
class QKeyEvent;
class KImportActions;
class KInputSQLWidget;
class KRowActions;
class KSchemeBar;
class KSchemeSession;
class KTableBrowser;
class KTableExportAction;

namespace Ui {
class KOEMConfigDialog;
}

// The main window of KvOemConfig. It builds the form, starts the session
// (product database, table configuration, schemes) and hands the form's
// widgets to the parts that run them: the scheme bar, the table browser and
// the row and import actions. Its slots are the window's entry points
// (buttons connected by name, the context menus, the SQL filter dialog);
// each hands its request to the part that owns it.
class KOEMConfigDialog : public QDialog
{
    Q_OBJECT

public:
    explicit KOEMConfigDialog(QWidget *parent = nullptr);
    ~KOEMConfigDialog() override;

    // Folder beside the program that holds oem.json and the schemes.
    static QString configFolder();
    bool findTableConfig(const QString &catalog, KTableConfig &entry) const;
    // The entries that the table view's menu offers for a configured table, in menu order.
    QList<QAction *> tableMenuActionsFor(const KTableConfig &tableConfig);
    // The entries of the further tables' menu; none while the configuration
    // cannot be used, since no table could then be told from a configured one.
    QList<QAction *> listMenuActionsOffered();

public slots:
    void PopTableViewMenu(const QPoint &pos);
    void PopListViewMenu(const QPoint &pos);
    void addRow();
    void deleteCurrentRow();
    void importFromXls();
    void importOldJsonFormat();
    void AddOtherTable();
    void DeleteOtherTable();
    void setAllRowSales();
    void setAllRowNotSales();
    void filter(const QString &sql);
    void PopSchemeMenu(const QPoint &pos);
    void restoreBackup();
    // Compares the open scheme with one of its backups, another scheme or the master.
    void compareScheme();
    // Writes the shown table (all rows, or the rows the filter shows) to a .xlsx or .csv file.
    void exportTable();
    void updateAllSchemes();

protected:
    // Escape does not close the tool: only the window's close button does.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pushButton_Delete_clicked();
    void on_pushButton_New_clicked();
    void on_listView_clicked(const QModelIndex &index);
    void on_pushButton_Find_clicked();
    void on_listView_OtherTables_clicked(const QModelIndex &index);
    void on_pushButton_sqlQuery_clicked();
    void on_pushButton_AddRow_clicked();
    void on_pushButton_DelRow_clicked();
    void on_listView_activated(const QModelIndex &index);
    void on_pushButton_Export_Pic_clicked();
    void on_pushButton_ClearFilter_clicked();
    void on_pushButton_ExportTable_clicked();

private:
    // Opens the scheme chosen in the selector. Connected to currentIndexChanged(int)
    // by the constructor; not a slot, since the connection by name would look for
    // currentIndexChanged(QString), which Qt 6's QComboBox no longer has.
    void on_comboBox_scheme_currentIndexChanged(const QString &text);
    // Names a configuration that cannot be used, once at start.
    void warnOfUnusableConfig();

    Ui::KOEMConfigDialog *ui;
    std::unique_ptr<KSchemeSession> session;
    KTableBrowser *browser;
    KImportActions *imports;
    KRowActions *rowActions;
    KSchemeBar *schemeBar;
    KTableExportAction *tableExport;
    KInputSQLWidget *sqlWidget;
};
