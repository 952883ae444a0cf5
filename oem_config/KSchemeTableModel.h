#pragma once

#include <QSqlTableModel>

// Table model of the shown scheme table. When the database refuses an edited
// cell, the row is read again so the view shows what is stored, and
// writeFailed carries the database's reason.
class KSchemeTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    KSchemeTableModel(QObject *parent, const QSqlDatabase &db);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void writeFailed(const QString &table, const QString &reason);
};
