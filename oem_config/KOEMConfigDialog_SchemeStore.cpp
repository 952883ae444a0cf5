#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

void KOEMConfigDialog::openProductDatabase() {}
void KOEMConfigDialog::extendSeriesTables() {}
QStringList KOEMConfigDialog::schemeFileNames() const { return {}; }
void KOEMConfigDialog::refreshSchemeList() {}
void KOEMConfigDialog::on_comboBox_scheme_currentIndexChanged(const QString &text) { Q_UNUSED(text) }
void KOEMConfigDialog::openScheme(const QString &fileName) { Q_UNUSED(fileName) }
bool KOEMConfigDialog::schemeExists(const QString &fileName) const { Q_UNUSED(fileName) return false; }
void KOEMConfigDialog::createScheme(const QString &name) { Q_UNUSED(name) }
void KOEMConfigDialog::copyConfiguredTables(KDatabase &destination) { Q_UNUSED(destination) }
void KOEMConfigDialog::mergeNewMasterRows() {}
void KOEMConfigDialog::on_pushButton_New_clicked() {}
void KOEMConfigDialog::on_pushButton_Delete_clicked() {}
