#pragma once

#include <QItemDelegate>

// Column delegate that offers no editor, so the column's cells stay
// read-only, and draws them as such: greyed text on a shaded ground.
class KReadOnlyDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit KReadOnlyDelegate(QObject *parent = nullptr);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
