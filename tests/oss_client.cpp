// A storage client in a process of its own, so that tests can run two at once
// against one bucket, as two operators on two computers would.
//   kv_oss_client local <folder> <command> <arguments...>
//   kv_oss_client s3 <endpoint> <bucket> <command> <arguments...>
// Commands:
//   list <folder> <suffix>           prints the names, one a line
//   count <key> <times>              adds 1 to the number stored under key, times
//                                    times, each as read and conditional write
//   create <prefix> <count> <tag>    stores tag under prefix0 .. prefix<count-1>,
//                                    each only if the name is free; prints the
//                                    numbers it won
//   hold <folder>                    locks the folder, prints "locked" and waits
//                                    until its input closes
#include "KOssFunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace {

int failWith(const KResult &failure, const QString &what)
{
    QTextStream(stderr) << what << ": " << failure.reason << "\n";
    return 1;
}

int count(KOssFunc &oss, const QString &key, int times)
{
    int conflicts = 0;
    for (int done = 0; done < times;) {
        QByteArray content;
        QByteArray etag;
        int value = 0;
        KOssCondition condition = KOssCondition::ifNoneExists();
        const KResult read = oss.readObject(key, 64, content, etag);
        if (read) {
            value = content.toInt();
            condition = KOssCondition::ifMatch(etag);
        } else if (!read.is(KResult::Kind::NotFound)) {
            return failWith(read, QStringLiteral("read"));
        }
        const KResult written = oss.writeObject(key, QByteArray::number(value + 1), condition);
        if (written) {
            ++done;
        } else if (written.is(KResult::Kind::Conflict)) {
            ++conflicts;
        } else {
            return failWith(written, QStringLiteral("write"));
        }
    }
    QTextStream(stdout) << "conflicts " << conflicts << "\n";
    return 0;
}

int create(KOssFunc &oss, const QString &prefix, int count, const QByteArray &tag)
{
    QTextStream out(stdout);
    for (int number = 0; number < count; ++number) {
        const KResult written = oss.writeObject(prefix + QString::number(number), tag, KOssCondition::ifNoneExists());
        if (written)
            out << number << "\n";
        else if (!written.is(KResult::Kind::Conflict))
            return failWith(written, QStringLiteral("create"));
    }
    return 0;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    KOssSettings settings;
    settings.backend = arguments.value(0);
    if (settings.backend == QLatin1String("local")) {
        settings.localFolder = arguments.value(1);
        arguments = arguments.mid(2);
    } else if (settings.backend == QLatin1String("s3")) {
        settings.endpoint = arguments.value(1);
        settings.bucket = arguments.value(2);
        settings.region = QStringLiteral("us-east-1");
        settings.pathStyle = true;
        arguments = arguments.mid(3);
    } else {
        QTextStream(stderr) << "usage: kv_oss_client local <folder> | s3 <endpoint> <bucket>, then a command\n";
        return 2;
    }
    std::unique_ptr<KOssFunc> oss = KOssFunc::create(settings);
    const QString command = arguments.value(0);

    if (command == QLatin1String("list")) {
        QStringList names;
        const KResult listed = oss->get_all_objects_in_buket(arguments.value(1), names, arguments.value(2));
        if (!listed)
            return failWith(listed, QStringLiteral("list"));
        for (const QString &name : qAsConst(names))
            std::printf("%s\n", name.toUtf8().constData());
        return 0;
    }
    if (command == QLatin1String("count"))
        return count(*oss, arguments.value(1), arguments.value(2).toInt());
    if (command == QLatin1String("create"))
        return create(*oss, arguments.value(1), arguments.value(2).toInt(), arguments.value(3).toUtf8());
    if (command == QLatin1String("hold")) {
        std::unique_ptr<KOssFolderLock> lock;
        const KResult locked = oss->lockFolder(arguments.value(1), lock);
        if (!locked)
            return failWith(locked, QStringLiteral("hold"));
        std::printf("locked\n");
        std::fflush(stdout);
        QFile input;
        input.open(stdin, QIODevice::ReadOnly);
        input.readAll();
        return 0;
    }
    QTextStream(stderr) << "unknown command " << command << "\n";
    return 2;
}
