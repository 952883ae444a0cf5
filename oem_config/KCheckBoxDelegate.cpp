/*
 * Makes the check box editor for a cell: the displayed value is read as an integer and exactly 1
 * starts it checked.
 */
#include "KCheckBoxDelegate.h"

#include <QCheckBox>

KCheckBoxDelegate::KCheckBoxDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *KCheckBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    Q_UNUSED(option)
    auto *box = new QCheckBox(parent);
    box->setChecked(index.data(Qt::DisplayRole).toInt() == 1);
    return box;
}
