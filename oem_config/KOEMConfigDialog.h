#pragma once

#include "KDatabase.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QStringList>

class QAction;
class QSqlTableModel;
class KInputSQLWidget;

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
    bool findTableConfig(const QString &catalog, QJsonObject &entry) const;
    // The entries that the table view's menu offers for a configured table, in menu order.
    QList<QAction *> tableMenuActionsFor(const QJsonObject &tableConfig);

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

private:
    // Table configuration
    void loadTableConfig();

    // Scheme store
    void openProductDatabase();
    void extendSeriesTables();
    QStringList schemeFileNames() const;
    void refreshSchemeList();
    void openScheme(const QString &fileName);
    bool schemeExists(const QString &fileName) const;
    void createScheme(const QString &name);
    bool copyConfiguredTables(KDatabase &destination);
    void mergeNewMasterRows();

    // Table browser
    void refreshOtherTables();
    void showTable(const QString &tableName, const QJsonObject &columnRules);

    // Context menus
    void createMenuActions();
    void setAllRowsNotForSale(bool notForSale);

    Ui::KOEMConfigDialog *ui;
    KDatabase masterDb;
    QJsonArray tableConfigs;
    QStandardItemModel catalogModel;
    QStandardItemModel otherTablesModel;
    QSqlTableModel *tableModel;
    QList<QAction *> tableMenuActions;
    QList<QAction *> listMenuActions;
    KInputSQLWidget *sqlWidget;
    KDatabase schemeDb;
};
