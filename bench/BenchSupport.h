#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace BenchSupport {

// Wall-clock seconds of fn, best of repeats runs.
double seconds(const std::function<void()> &fn, int repeats = 1);
// Wall-clock seconds of an external program (the peer); -1 when it failed.
double commandSeconds(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray());
// The smaller of two times, where a negative time (a run that failed) wins:
// the best of several runs, or the failure when one failed.
double bestOf(double best, double seconds);
// Prints one result line in the runner's format.
void report(const QString &name, double ours, double peer, double goal);
// Prints how a cost grows: the same work at factor times the size should take
// about factor times as long; goal is the largest ratio large / small accepted.
void reportGrowth(const QString &name, double small, double large, int factor, double goal);
// Folder of the kv_demo_data generator, to make data sets.
QString demoDataTool();
bool generateData(const QString &folder, const QStringList &arguments);
}
