#pragma once

#include <QDialog>
#include <QStringList>
#include <QVector>

// Shows what an import would change before anything is written: a summary,
// the changing rows (or, for an import of several columns, cells) with their
// old and new values, and the keys of the list that match no row; the user
// imports or cancels.
class KImportPreviewDialog : public QDialog
{
    Q_OBJECT
public:
    struct Row
    {
        QString key;
        QString oldValue;
        QString newValue;
        // The column that changes, where the import fills several.
        QString column = QString();
    };

    // rows are the first changing rows (cells when they name their columns);
    // moreRows says how many further rows (or cells) change.
    KImportPreviewDialog(const QString &summary, const QVector<Row> &rows, int moreRows, const QString &notFound,
                         QWidget *parent = nullptr);

    // True when the user chose to import.
    bool confirm();
    // Everything the dialog shows, as text: the summary, one line per row
    // ("key: old -> new", or "key, column: old -> new") and the keys not found.
    QString text() const { return m_text; }

private:
    QString m_text;
};
