/*
 * Lays out the whole preview in the constructor and asks the question in confirm(). While the
 * widgets are made, the same content is gathered line by line in m_text, which text() returns and
 * which stands in for the screen when a test supplies the answer. Parts with nothing to show are
 * left out of both, so a change to one has to be made in the other too.
 */
#include "KImportPreviewDialog.h"

#include "KModal.h"
#include "KProgress.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

KImportPreviewDialog::KImportPreviewDialog(const QString &summary, const QVector<Row> &rows, int moreRows,
                                           const QString &notFound, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Import preview"));
    auto *layout = new QVBoxLayout(this);
    auto *summaryLabel = new QLabel(summary, this);
    summaryLabel->setWordWrap(true);
    summaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summaryLabel);
    m_text = summary;

    // A single row that names its column is enough to give the whole table four columns and to
    // make the line about further changes speak of cells.
    const bool cells = std::any_of(rows.cbegin(), rows.cend(), [](const Row &row) { return !row.column.isEmpty(); });
    if (!rows.isEmpty()) {
        auto *table = new QTableWidget(rows.size(), cells ? 4 : 3, this);
        if (cells)
            table->setHorizontalHeaderLabels({tr("Key"), tr("Column"), tr("Old value"), tr("New value")});
        else
            table->setHorizontalHeaderLabels({tr("Key"), tr("Old value"), tr("New value")});
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->hide();
        for (int i = 0; i < rows.size(); ++i) {
            const Row &row = rows.at(i);
            // The Column column takes place 1 when present, so the old and new values move from
            // places 1 and 2 to places 2 and 3.
            const int valueColumn = cells ? 2 : 1;
            // The table takes ownership of the items set into it, so they are not deleted here.
            table->setItem(i, 0, new QTableWidgetItem(row.key));
            if (cells)
                table->setItem(i, 1, new QTableWidgetItem(row.column));
            table->setItem(i, valueColumn, new QTableWidgetItem(row.oldValue));
            table->setItem(i, valueColumn + 1, new QTableWidgetItem(row.newValue));
            m_text += cells ? QStringLiteral("\n%1, %2: %3 -> %4").arg(row.key, row.column, row.oldValue, row.newValue)
                            : QStringLiteral("\n%1: %2 -> %3").arg(row.key, row.oldValue, row.newValue);
        }
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table, 1);
    }
    // Zero adds no line. One has a text of its own, because the plural wording would not fit it.
    if (moreRows > 0) {
        const QString more = cells ? (moreRows == 1 ? tr("... and 1 more cell that changes.")
                                                    : tr("... and %1 more cells that change.").arg(moreRows))
                                   : (moreRows == 1 ? tr("... and 1 more row that changes.")
                                                    : tr("... and %1 more rows that change.").arg(moreRows));
        layout->addWidget(new QLabel(more, this));
        m_text += QLatin1Char('\n') + more;
    }
    if (!notFound.isEmpty()) {
        auto *keys = new QPlainTextEdit(notFound, this);
        keys->setReadOnly(true);
        keys->setMaximumHeight(90);
        layout->addWidget(keys);
        m_text += QLatin1Char('\n') + notFound;
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("Import"), QDialogButtonBox::AcceptRole);
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Without a table the height follows the content, so a box with only a summary is not mostly
    // blank.
    resize(640, rows.isEmpty() ? sizeHint().height() : 480);
}

bool KImportPreviewDialog::confirm()
{
    // Held until the function returns, and so for as long as the dialog is open.
    const KProgress::ModalPause pause;
    QVariant answer;
    // With a test answer no dialog opens. Only a valid answer of 0, the place of Import, counts as
    // consent; an invalid one counts as Cancel.
    if (KModal::takeTestAnswer({KModal::Kind::Choice, windowTitle(), m_text, {tr("Import"), tr("Cancel")}}, &answer))
        return answer.isValid() && answer.toInt() == 0;
    return exec() == Accepted;
}
