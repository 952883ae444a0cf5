// Scheme backups in a process of their own, for tests that run them where the
// test itself cannot, such as on a small file system of their own.
//   kv_backup_tool take <config folder> <scheme file> <step>
//   kv_backup_tool restore <config folder> <scheme> <backup path> [configured table...]
// Prints the failure's message and ends with 1, or ends with 0.
#include "KSchemeBackup.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    KResult result = KResult::failure(QStringLiteral("usage"), QString(),
                                      QStringLiteral("take <config> <scheme file> <step> | "
                                                     "restore <config> <scheme> <backup> [table...]"));
    if (arguments.size() == 4 && arguments.at(0) == QLatin1String("take")) {
        result = KSchemeBackup(arguments.at(1)).take(arguments.at(2), arguments.at(3));
    } else if (arguments.size() >= 4 && arguments.at(0) == QLatin1String("restore")) {
        KSchemeBackup::Entry backup;
        backup.scheme = arguments.at(2);
        backup.path = arguments.at(3);
        result = KSchemeBackup(arguments.at(1)).restore(backup, arguments.mid(4));
    }
    if (result)
        return 0;
    QTextStream(stdout) << result.message() << "\n";
    return 1;
}
