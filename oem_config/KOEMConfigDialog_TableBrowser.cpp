#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

void KOEMConfigDialog::refreshOtherTables() {}
void KOEMConfigDialog::showTable(const QString &tableName, const QJsonObject &columnRules) { Q_UNUSED(tableName) Q_UNUSED(columnRules) }
void KOEMConfigDialog::on_listView_clicked(const QModelIndex &index) { Q_UNUSED(index) }
void KOEMConfigDialog::on_listView_OtherTables_clicked(const QModelIndex &index) { Q_UNUSED(index) }
