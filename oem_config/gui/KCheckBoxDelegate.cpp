/*
 * Shows a cell as a centred check box and toggles it in place, without opening an editor. paint(),
 * createEditor() and editorEvent() all read the state through isChecked(), and a toggle goes
 * straight to the model.
 */
#include "KCheckBoxDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

KCheckBoxDelegate::KCheckBoxDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

// Only the number 1 is checked. An empty cell, text that is no number, or 2 shows as unchecked,
// and toggling it writes true.
bool KCheckBoxDelegate::isChecked(const QModelIndex &index)
{
    return index.data(Qt::DisplayRole).toInt() == 1;
}

QWidget *KCheckBoxDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                         const QModelIndex &index) const
{
    Q_UNUSED(option)
    auto *box = new QCheckBox(parent);
    box->setChecked(isChecked(index));
    return box;
}

QRect KCheckBoxDelegate::checkRect(const QStyleOptionViewItem &option) const
{
    const QWidget *widget = option.widget;
    // Views normally set the widget; without one the application's style gives the size.
    QStyle *style = widget ? widget->style() : QApplication::style();
    const QSize size(style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget),
                     style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget));
    return QStyle::alignedRect(option.direction, Qt::AlignCenter, size, option.rect);
}

void KCheckBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Adds the index's own font, colours and alignment to the option before anything is drawn.
    const QStyleOptionViewItem item = setOptions(index, option);
    drawBackground(painter, item, index);
    drawCheck(painter, item, checkRect(item), isChecked(index) ? Qt::Checked : Qt::Unchecked);
    drawFocus(painter, item, option.rect);
}

// Leaves a margin around the box: an indicator of 13 by 13 asks for 21 by 17.
QSize KCheckBoxDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    return checkRect(option).size() + QSize(8, 4);
}

bool KCheckBoxDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    // False leaves the event unhandled, so a read-only cell never toggles.
    if (!(model->flags(index) & Qt::ItemIsEditable))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // Taken here so that no editor opens; each release toggles.
        return static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The whole cell reacts, not just the box, but a release outside the cell does nothing.
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->pos()))
            return false;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // The model's answer is passed on, so a refused write returns false.
    return model->setData(index, !isChecked(index), Qt::EditRole);
}
