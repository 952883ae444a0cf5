#include "KDisplayCheck.h"
#include "KOEMConfigDialog.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    if (KDisplayCheck::reportMissingDisplay(argc, argv))
        return 1;
    QApplication app(argc, argv);
    KOEMConfigDialog dialog(nullptr);
    dialog.show();
    return app.exec();
}
