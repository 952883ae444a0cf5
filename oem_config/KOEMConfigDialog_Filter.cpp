#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputSQLWidget.h"

void KOEMConfigDialog::filter(const QString &sql) { Q_UNUSED(sql) }
void KOEMConfigDialog::on_pushButton_Find_clicked() {}
void KOEMConfigDialog::on_pushButton_sqlQuery_clicked()
{
    if (sqlWidget)
        sqlWidget->show();
}
