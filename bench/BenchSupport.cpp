/*
 * Times work done in this process and in external programs, and prints the results as lines that
 * end in ok or MISSED. A program that fails gives -1 instead of a time, and the report functions
 * turn a time they cannot divide by into a negative ratio, which counts as MISSED. The data
 * generator runs through the same timed call, with only its success looked at.
 */
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextStream>

#include <limits>

namespace BenchSupport {

double seconds(const std::function<void()> &fn, int repeats)
{
    // Starts above any real time so that the first run replaces it; with repeats of 0 this huge
    // value is returned.
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = qMin(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

double commandSeconds(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    // Started before the process, so the time includes launching it.
    timer.start();
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    if (!input.isEmpty())
        process.write(input);
    // A program that reads its standard input until the end would otherwise wait for more, and the
    // unlimited wait below would not return.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    const double elapsed = timer.nsecsElapsed() / 1e9;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? elapsed : -1;
}

double bestOf(double best, double seconds)
{
    // With a negative argument the larger one is taken, so a start value of -1 gives way to the
    // first time: -1 and 0.4 give 0.4, then 0.4 and 0.3 give 0.3.
    return best < 0 || seconds < 0 ? qMax(best, seconds) : qMin(best, seconds);
}

void report(const QString &name, double ours, double peer, double goal)
{
    QTextStream out(stdout);
    const double ratio = peer > 0 ? ours / peer : -1;
    out << QStringLiteral("BENCH %1 ours=%2 peer=%3 ratio=%4 goal=%5 %6\n")
               .arg(name)
               .arg(ours, 0, 'f', 3)
               .arg(peer, 0, 'f', 3)
               .arg(ratio, 0, 'f', 2)
               .arg(goal, 0, 'f', 2)
               .arg(ratio >= 0 && ratio <= goal ? QStringLiteral("ok") : QStringLiteral("MISSED"));
}

void reportGrowth(const QString &name, double small, double large, int factor, double goal)
{
    QTextStream out(stdout);
    // factor is only printed and does not enter the ratio: 0.2 s growing to 2.2 s gives 11.00, to
    // be held against goal.
    const double ratio = small > 0 && large > 0 ? large / small : -1;
    out << QStringLiteral("GROWTH %1 small=%2 large=%3 factor=%4 ratio=%5 goal=%6 %7\n")
               .arg(name)
               .arg(small, 0, 'f', 3)
               .arg(large, 0, 'f', 3)
               .arg(factor)
               .arg(ratio, 0, 'f', 2)
               .arg(goal, 0, 'f', 1)
               .arg(ratio >= 0 && ratio <= goal ? QStringLiteral("ok") : QStringLiteral("MISSED"));
}

QString demoDataTool()
{
    // Resolved from the folder of the running program, so the current directory does not matter.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../../tools/kv_demo_data"));
}

bool generateData(const QString &folder, const QStringList &arguments)
{
    return commandSeconds(demoDataTool(), QStringList{QStringLiteral("--out"), folder} + arguments) >= 0;
}

}
