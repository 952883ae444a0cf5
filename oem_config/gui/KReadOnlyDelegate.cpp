/*
 * Keeps a view's cells from being edited by offering no editor, and paints unselected ones on the
 * window's ground in greyed text, leaving the drawing itself to QItemDelegate.
 */
#include "KReadOnlyDelegate.h"

#include <QPainter>

KReadOnlyDelegate::KReadOnlyDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *KReadOnlyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    Q_UNUSED(parent)
    Q_UNUSED(option)
    Q_UNUSED(index)
    return nullptr;
}

void KReadOnlyDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem readOnly(option);
    // A selected cell is not shaded, since the base class fills it with the highlight.
    if (!(option.state & QStyle::State_Selected))
        painter->fillRect(option.rect, option.palette.brush(QPalette::Active, QPalette::Window));
    readOnly.palette.setColor(QPalette::Text, option.palette.color(QPalette::Disabled, QPalette::Text));
    QItemDelegate::paint(painter, readOnly, index);
}
