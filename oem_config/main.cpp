#include "KOEMConfigDialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    KOEMConfigDialog dialog(nullptr);
    dialog.show();
    return app.exec();
}
