#include "KSchemeTableModel.h"

#include <QSqlError>

KSchemeTableModel::KSchemeTableModel(QObject *parent, const QSqlDatabase &db)
    : QSqlTableModel(parent, db)
{
}

bool KSchemeTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    setLastError(QSqlError());
    if (QSqlTableModel::setData(index, value, role))
        return true;
    const QSqlError error = lastError();
    if (role != Qt::EditRole || !error.isValid())
        return false;
    // The refused value still sits in the model's cache; drop it so the view
    // shows the stored value again.
    revertRow(index.row());
    emit writeFailed(tableName(), error.text());
    return false;
}
