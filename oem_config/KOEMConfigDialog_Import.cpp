/*
 * Slots of the two import menu entries; both bodies are empty.
 */
#include "KOEMConfigDialog.h"

void KOEMConfigDialog::importFromXls() {}
void KOEMConfigDialog::importOldJsonFormat() {}
