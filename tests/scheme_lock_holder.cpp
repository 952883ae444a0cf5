// Holds a scheme's lock in a process of its own, for tests where two programs
// open one scheme:
//   kv_scheme_lock_holder <scheme path>
// Prints "held" once it holds the lock and keeps it until its standard input
// ends; prints the failure and ends with 1 when it cannot take it.
#include "KSchemeLock.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() != 1) {
        QTextStream(stderr) << "usage: kv_scheme_lock_holder <scheme path>\n";
        return 2;
    }
    KSchemeLock lock(arguments.constFirst());
    const KResult locked = lock.acquire();
    QTextStream out(stdout);
    if (!locked) {
        out << locked.message() << '\n';
        return 1;
    }
    out << "held" << Qt::endl;
    while (std::getchar() != EOF) {
    }
    return 0;
}
