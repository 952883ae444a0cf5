#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputNameWidget.h"
#include "KInputSQLWidget.h"

#include <QDebug>
#include <QSqlTableModel>

void KOEMConfigDialog::filter(const QString &sql)
{
    // The user's own condition, applied as typed: that is what the SQL dialog is for.
    const QString condition = sql.trimmed();
    qDebug().noquote() << "filter:" << condition;
    if (!tableModel)
        return;
    tableModel->setFilter(condition);
    tableModel->select();
}

void KOEMConfigDialog::on_pushButton_Find_clicked()
{
    if (!tableModel)
        return;
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid())
        return;

    KInputNameWidget input(QString(), QStringLiteral("Find"), QStringLiteral("Find Key:"), nullptr);
    input.exec();
    if (input.result() != QDialog::Accepted)
        return;
    QString key = input.inputText.trimmed();
    if (key.isEmpty())
        return;

    const QString field = tableModel->headerData(current.column(), Qt::Horizontal, Qt::DisplayRole).toString();
    key.replace(QLatin1Char('\''), QStringLiteral("''"));
    tableModel->setFilter(QStringLiteral("%1 like '%%%2%%'").arg(KDatabase::quoteIdentifier(field), key));
    tableModel->select();
}

void KOEMConfigDialog::on_pushButton_sqlQuery_clicked()
{
    if (sqlWidget)
        sqlWidget->show();
}
