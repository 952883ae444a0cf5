#pragma once

#include <QSqlRecord>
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
    void setSort(int column, Qt::SortOrder order) override;
    // The column the rows are ordered by, -1 for the table's own order.
    int sortColumn() const { return m_sortColumn; }

signals:
    void writeFailed(const QString &table, const QString &reason);
    // A value of the column the rows are ordered by was stored: the row,
    // read again, may no longer stand in its place.
    void sortedValueChanged(const QSqlRecord &row, int column);

private:
    int m_sortColumn = -1;
};
