#pragma once

#include <QDialog>
#include <QModelIndex>
#include <QStandardItemModel>

namespace Ui {
class KInputSQLWidget;
}

// Non-modal dialog in which the user types an SQL condition for the shown table.
class KInputSQLWidget : public QDialog
{
    Q_OBJECT

public:
    explicit KInputSQLWidget(QWidget *parent = nullptr);
    ~KInputSQLWidget() override;

    static QStringList exampleConditions();

signals:
    void filter(const QString &sql);

private slots:
    void on_pushButton_query_clicked();
    void on_pushButton_Close_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    QString m_sql;
    Ui::KInputSQLWidget *ui;
    QStandardItemModel m_examples;
};
