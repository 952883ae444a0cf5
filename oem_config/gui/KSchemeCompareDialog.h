#pragma once

#include "KSchemeComparison.h"

#include <QDialog>
#include <QList>
#include <QString>

class KSchemeSession;
class QTreeWidgetItem;

namespace Ui {
class KSchemeCompareDialog;
}

// Compares the open scheme with one of its backups, another scheme or the
// master and shows per configured table the rows added, removed and
// changed; the sale flags of chosen changed rows can be copied from the
// other side into the open scheme. The work is the session's.
class KSchemeCompareDialog : public QDialog
{
    Q_OBJECT

public:
    KSchemeCompareDialog(KSchemeSession &session, QWidget *parent = nullptr);
    ~KSchemeCompareDialog() override;

    // The entries of the other side, in the order the selector lists them.
    QStringList otherSides() const;
    // True once sale flags were copied into the open scheme.
    bool changedScheme() const { return m_changedScheme; }

private slots:
    void on_pushButton_compare_clicked();
    void on_pushButton_copyFlags_clicked();
    void on_treeWidget_tables_currentItemChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void on_treeWidget_rows_itemSelectionChanged();

private:
    struct OtherSide
    {
        QString label;
        // Empty for the master.
        QString path;
    };

    void fillOtherSides();
    void showTables();
    void showRows(int table);
    // The changed rows chosen in the row list whose sale flag differs.
    QList<int> chosenFlagRows() const;
    int currentTable() const;

    KSchemeSession &m_session;
    KSchemeComparison m_comparison;
    QList<OtherSide> m_others;
    // What the comparison shown was made with: an entry of m_others.
    int m_compared = -1;
    bool m_changedScheme = false;
    Ui::KSchemeCompareDialog *ui;
};
