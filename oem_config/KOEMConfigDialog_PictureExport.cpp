#include "KOEMConfigDialog.h"

void KOEMConfigDialog::on_pushButton_Export_Pic_clicked() {}
