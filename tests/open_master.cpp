// Opens an Access master in a process of its own, for tests where two
// programs open one master at once.
//   kv_open_master count <access file> <table>   opens it as the tools do and
//                                                prints the table's row count
//   kv_open_master copy <access file>            prints the path and file id of
//                                                its SQLite copy
//   kv_open_master hold <access file>            as copy, then waits until its
//                                                input closes
// Ends with 1 and the reason on standard error when the master does not open.
#include "KAccessCache.h"
#include "KDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <sys/stat.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("count")) {
        KDatabase master;
        if (!master.openMdbDatabase(arguments.at(1), QString())) {
            err << master.lastError() << "\n";
            return 1;
        }
        QSqlQuery query = master.query(QStringLiteral("select count(*) from %1").arg(KDatabase::quoteIdentifier(arguments.at(2))));
        if (!query.next()) {
            err << "the count failed: " << master.lastError() << "\n";
            return 1;
        }
        out << query.value(0).toLongLong() << "\n";
        return 0;
    }
    if (arguments.size() == 2 && (arguments.at(0) == QLatin1String("copy") || arguments.at(0) == QLatin1String("hold"))) {
        QString copy;
        const KResult copied = KAccessCache::sqliteCopyOf(arguments.at(1), copy);
        struct stat status;
        if (!copied || ::stat(QFile::encodeName(copy).constData(), &status) != 0) {
            err << (copied ? copy + QStringLiteral(" is gone") : copied.reason) << "\n";
            return 1;
        }
        out << copy << " " << quint64(status.st_ino) << "\n";
        out.flush();
        if (arguments.at(0) == QLatin1String("hold")) {
            while (std::fgetc(stdin) != EOF) {
            }
        }
        return 0;
    }
    err << "usage: kv_open_master count <file> <table> | copy <file> | hold <file>\n";
    return 2;
}
