#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

void KOEMConfigDialog::createMenuActions() {}
void KOEMConfigDialog::PopTableViewMenu(const QPoint &pos) { Q_UNUSED(pos) }
void KOEMConfigDialog::PopListViewMenu(const QPoint &pos) { Q_UNUSED(pos) }
void KOEMConfigDialog::addRow() {}
void KOEMConfigDialog::deleteCurrentRow() {}
void KOEMConfigDialog::setAllRowSales() {}
void KOEMConfigDialog::setAllRowNotSales() {}
void KOEMConfigDialog::setAllRowsNotForSale(bool notForSale) { Q_UNUSED(notForSale) }
void KOEMConfigDialog::on_pushButton_AddRow_clicked() {}
void KOEMConfigDialog::on_pushButton_DelRow_clicked() {}
