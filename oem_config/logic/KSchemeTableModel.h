#pragma once

#include "KResult.h"

#include <QSqlRecord>
#include <QSqlTableModel>

#include <functional>

// Table model of the shown scheme table. When the database refuses an edited
// cell, the row is read again so the view shows what is stored, and
// writeFailed carries the database's reason.
class KSchemeTableModel : public QSqlTableModel
{
    Q_OBJECT
public:
    KSchemeTableModel(QObject *parent, const QSqlDatabase &db);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A read-only model offers no cell for editing and takes no value.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void setSort(int column, Qt::SortOrder order) override;
    // The column the rows are ordered by, -1 for the table's own order.
    int sortColumn() const { return m_sortColumn; }

    // Writes an edited row instead of the model's own update: the table, the
    // values that find the row as read (its primary key, else every field)
    // and the record whose generated fields changed.
    using RowWriter = std::function<KResult(const QString &table, const QSqlRecord &match, const QSqlRecord &values)>;
    void setRowWriter(const RowWriter &writer) { m_rowWriter = writer; }

signals:
    void writeFailed(const QString &table, const QString &reason);
    // A value of the column the rows are ordered by was stored: the row,
    // read again, may no longer stand in its place.
    void sortedValueChanged(const QSqlRecord &row, int column);

protected:
    bool updateRowInTable(int row, const QSqlRecord &values) override;

private:
    int m_sortColumn = -1;
    RowWriter m_rowWriter;
    bool m_readOnly = false;
};
