/*
 * Collects an SQL condition and hands it on through the filter signal, without running or checking
 * it here. setupUi connects the on_... slots by their names, so renaming a widget or a slot breaks
 * the link without a compile error.
 */
#include "KInputSQLWidget.h"
#include "ui_KInputSQLWidget.h"

KInputSQLWidget::KInputSQLWidget(QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::KInputSQLWidget)
{
    ui->setupUi(this);
    ui->verticalLayout->setContentsMargins(5, 5, 5, 5);
    setLayout(ui->verticalLayout);
    setWindowTitle(tr("Input Sql"));
    for (const QString &example : exampleConditions()) {
        auto *item = new QStandardItem(example);
        item->setEditable(false);
        m_examples.appendRow(item);
    }
    ui->listView->setModel(&m_examples);
    ui->listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

KInputSQLWidget::~KInputSQLWidget()
{
    delete ui;
}

QStringList KInputSQLWidget::exampleConditions()
{
    return {QStringLiteral("product_type = 0"),
            QStringLiteral("id_series  in (2242,2243)"),
            QStringLiteral("id_series = 2242 or id_series = 2243"),
            QStringLiteral("product_type = 1 and is_not_for_sale = 1"),
            QStringLiteral("category like '%R7%'"),
            QStringLiteral("category not like '%R7%'")};
}

void KInputSQLWidget::on_pushButton_query_clicked()
{
    m_sql = ui->textEdit->toPlainText();
    emit filter(m_sql);
}

void KInputSQLWidget::on_pushButton_Close_clicked()
{
    // The dialog is only hidden and keeps its text for the next time. The empty condition tells
    // the receiver that the typed one no longer applies.
    hide();
    emit filter(QString());
}

void KInputSQLWidget::on_listView_doubleClicked(const QModelIndex &index)
{
    // Replaces what was typed. Nothing is emitted until the query button is clicked.
    ui->textEdit->setPlainText(index.data(Qt::DisplayRole).toString());
}
