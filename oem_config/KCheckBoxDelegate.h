#pragma once

#include <QItemDelegate>

// Column delegate that edits a 0/1 cell with a check box. The base class loads
// and stores the box through its user property "checked", so a cleared box is
// written back as false.
class KCheckBoxDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit KCheckBoxDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
};
