#include "KOEMConfigDialog.h"

void KOEMConfigDialog::AddOtherTable() {}
void KOEMConfigDialog::DeleteOtherTable() {}
