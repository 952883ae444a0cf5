#pragma once

#include <QItemDelegate>

// Column delegate for 0/1 cells: paints a check box instead of the number and
// toggles it with one click or Space, storing true or false. The editor, when
// one is opened, is a check box too; the base class loads and stores it
// through its user property "checked", so a cleared box is written back as false.
class KCheckBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit KCheckBoxDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // A cell counts as checked when its value is 1.
    static bool isChecked(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    QRect checkRect(const QStyleOptionViewItem &option) const;
};
