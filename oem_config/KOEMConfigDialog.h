#pragma once

#include "KDatabase.h"
#include "KOemConfig.h"
#include "KSchemeStore.h"

#include <QDialog>
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QStringList>

class QAction;
class QKeyEvent;
class QSqlTableModel;
class KInputSQLWidget;
class KProgress;

namespace Ui {
class KOEMConfigDialog;
}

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

protected:
    // Escape does not close the tool: only the window's close button does.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    void on_pushButton_Delete_clicked();
    void on_pushButton_New_clicked();
    void on_comboBox_scheme_currentIndexChanged(const QString &text);
    void on_listView_clicked(const QModelIndex &index);
    void on_pushButton_Find_clicked();
    void on_listView_OtherTables_clicked(const QModelIndex &index);
    void on_pushButton_sqlQuery_clicked();
    void on_pushButton_AddRow_clicked();
    void on_pushButton_DelRow_clicked();
    void on_listView_activated(const QModelIndex &index);
    void on_pushButton_Export_Pic_clicked();
    void on_pushButton_ClearFilter_clicked();

private:
    // Table configuration
    void loadTableConfig();
    // The line under the scheme selector: what the tool works without, and why.
    void updateNoticeLine();

    // Scheme store
    void openProductDatabase();
    void extendSeriesTables();
    QStringList schemeFileNames() const;
    void refreshSchemeList();
    void openScheme(const QString &fileName);
    bool schemeExists(const QString &fileName) const;
    void createScheme(const QString &name);
    // Adds the master's new rows to the open scheme; the message for the user
    // when some could not be added, else empty.
    QString mergeNewMasterRows(KProgress &progress);

    // Backups of the open scheme
    KResult takeBackup(const QString &step);
    // Backs the open scheme up before step; false (after telling the user why) when it failed.
    bool backUpScheme(const QString &step);
    // The configured tables' names as a scheme holds them (lower case).
    QStringList configuredTableNames() const;
    // Fills the scheme list and opens fileName, or the first scheme when it is not listed.
    void showSchemes(const QString &fileName);

    // Table browser
    void refreshOtherTables();
    // Shows tableName of the open scheme, its columns edited as config says
    // (a further table: a config without rules, every column as text).
    void showTable(const QString &tableName, const KTableConfig &config);
    // Lets go of the shown table before the scheme's connection closes.
    void releaseTableModel();
    void updateStatusLine();
    // Makes row of the shown table current and visible, fetching up to it.
    void showRow(int row, int column);

    // Filter and Find: applies condition, or keeps the previous one when the
    // database refuses it. caption, when given, is what the status line shows for it.
    bool applyFilter(const QString &condition, const QString &caption = QString());
    // The filter in force as the status line shows it.
    QString filterText() const;

    // Context menus
    void createMenuActions();
    void setAllRowsNotForSale(bool notForSale);

    Ui::KOEMConfigDialog *ui;
    KDatabase masterDb;
    KOemConfig tableConfigs;
    QStandardItemModel catalogModel;
    QStandardItemModel otherTablesModel;
    QSqlTableModel *tableModel;
    QList<QAction *> tableMenuActions;
    QList<QAction *> listMenuActions;
    KInputSQLWidget *sqlWidget;
    KDatabase schemeDb;
    // The schemes of configFolder() on masterDb and schemeDb.
    KSchemeStore store;
    // The field that Find searched last, searched again when no cell is current.
    QString lastFindField;
    // The shown table as the lists name it.
    QString shownTableTitle;
    // Shown for the filter in force instead of its condition (set with it, empty for a typed one).
    QString filterCaption;
};
