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

    if (!rows.isEmpty()) {
        auto *table = new QTableWidget(rows.size(), 3, this);
        table->setHorizontalHeaderLabels({tr("Key"), tr("Old value"), tr("New value")});
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->hide();
        for (int i = 0; i < rows.size(); ++i) {
            const Row &row = rows.at(i);
            table->setItem(i, 0, new QTableWidgetItem(row.key));
            table->setItem(i, 1, new QTableWidgetItem(row.oldValue));
            table->setItem(i, 2, new QTableWidgetItem(row.newValue));
            m_text += QStringLiteral("\n%1: %2 -> %3").arg(row.key, row.oldValue, row.newValue);
        }
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table, 1);
    }
    if (moreRows > 0) {
        const QString more = moreRows == 1 ? tr("... and 1 more row that changes.")
                                           : tr("... and %1 more rows that change.").arg(moreRows);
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
    resize(640, rows.isEmpty() ? sizeHint().height() : 480);
}

bool KImportPreviewDialog::confirm()
{
    const KProgress::ModalPause pause;
    QVariant answer;
    if (KModal::takeTestAnswer({KModal::Kind::Choice, windowTitle(), m_text, {tr("Import"), tr("Cancel")}}, &answer))
        return answer.isValid() && answer.toInt() == 0;
    return exec() == Accepted;
}
