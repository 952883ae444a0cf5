// An operator in a process of its own, so that tests can have two work on one
// brand at once, as on two computers.
//   kv_operator local <folder> <command...>
//   kv_operator s3 <endpoint> <bucket> <command...>
// Commands, each of which prints "ready" and waits until go-file exists:
//   publish <brand> <package> <version> <go-file>
//       loads the brand's records first, then uploads the package as test
//       version <version>; prints "published" (exit 0) or what refused it (exit 1)
//   splash <brand> <image> <times> <go-file>
//       adds the image as a splash image <times> times; prints each name taken
#include "KOssFunc.h"
#include "KReleasePublisher.h"
#include "KSplashStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>

namespace {

void waitFor(const QString &goFile, QTextStream &out)
{
    out << "ready\n";
    out.flush();
    while (!QFileInfo::exists(goFile))
        QThread::msleep(2);
}

int publish(KOssFunc &storage, const QStringList &arguments, QTextStream &out)
{
    KReleasePublisher publisher(&storage, arguments.at(0));
    const KResult loaded = publisher.load();
    if (!loaded) {
        out << loaded.message() << "\n";
        return 1;
    }
    waitFor(arguments.at(3), out);
    KUploadRequest request;
    request.packagePath = arguments.at(1);
    request.version = arguments.at(2);
    request.notes = QStringLiteral("notes of %1").arg(request.version);
    const KResult published = publisher.upload(request, QTextCodec::codecForName("UTF-8"));
    out << (published ? QStringLiteral("published") : published.message()) << "\n";
    return published ? 0 : 1;
}

int addSplashImages(KOssFunc &storage, const QStringList &arguments, QTextStream &out)
{
    KSplashStore store(&storage, arguments.at(0));
    waitFor(arguments.at(3), out);
    for (int i = 0; i < arguments.at(2).toInt(); ++i) {
        QString name;
        const KResult added = store.add(arguments.at(1), &name);
        if (!added) {
            out << added.message() << "\n";
            return 1;
        }
        out << name << "\n";
    }
    return 0;
}

}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    KOssSettings settings;
    settings.backend = arguments.value(0);
    if (settings.backend == QLatin1String("local") && arguments.size() >= 2) {
        settings.localFolder = arguments.at(1);
        arguments = arguments.mid(2);
    } else if (settings.backend == QLatin1String("s3") && arguments.size() >= 3) {
        settings.endpoint = arguments.at(1);
        settings.bucket = arguments.at(2);
        settings.region = QStringLiteral("us-east-1");
        arguments = arguments.mid(3);
    } else {
        arguments.clear();
    }
    const QString command = arguments.value(0);
    arguments = arguments.mid(1);
    QTextStream out(stdout);
    const std::unique_ptr<KOssFunc> storage = KOssFunc::create(settings);
    if (command == QLatin1String("publish") && arguments.size() == 4)
        return publish(*storage, arguments, out);
    if (command == QLatin1String("splash") && arguments.size() == 4)
        return addSplashImages(*storage, arguments, out);
    QTextStream(stderr) << "usage: kv_operator local <folder> | s3 <endpoint> <bucket>, then\n"
                           "  publish <brand> <package> <version> <go-file>\n"
                           "  splash <brand> <image> <times> <go-file>\n";
    return 2;
}
