#include "KSchemeTableModel.h"

#include <QSqlError>

KSchemeTableModel::KSchemeTableModel(QObject *parent, const QSqlDatabase &db)
    : QSqlTableModel(parent, db)
{
}

void KSchemeTableModel::setSort(int column, Qt::SortOrder order)
{
    m_sortColumn = column;
    QSqlTableModel::setSort(column, order);
}

bool KSchemeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (m_readOnly)
        return false;
    setLastError(QSqlError());
    if (QSqlTableModel::setData(index, value, role)) {
        // A stored field is read back in its row only; the rows are not ordered again.
        if (role == Qt::EditRole && index.column() == m_sortColumn && editStrategy() == OnFieldChange)
            emit sortedValueChanged(record(index.row()), index.column());
        return true;
    }
    const QSqlError error = lastError();
    if (role != Qt::EditRole || !error.isValid())
        return false;
    // The refused value still sits in the model's cache; drop it so the view
    // shows the stored value again.
    revertRow(index.row());
    emit writeFailed(tableName(), error.text());
    return false;
}

bool KSchemeTableModel::updateRowInTable(int row, const QSqlRecord &values)
{
    if (!m_rowWriter)
        return QSqlTableModel::updateRowInTable(row, values);
    const KResult written = m_rowWriter(tableName(), primaryValues(row), values);
    if (!written)
        setLastError(QSqlError(QString(), written.reason, QSqlError::StatementError));
    return bool(written);
}

Qt::ItemFlags KSchemeTableModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QSqlTableModel::flags(index);
    return m_readOnly ? flags & ~Qt::ItemIsEditable : flags;
}
