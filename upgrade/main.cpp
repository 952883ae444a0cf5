#include "MainWindow.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window(QFileInfo(QString::fromLocal8Bit(argv[0])).completeBaseName(), nullptr);
    window.show();
    return app.exec();
}
