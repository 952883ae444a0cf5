#include "KEndSignals.h"
#include "KProgress.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <csignal>

// The window ends on SIGTERM, SIGINT (Ctrl-C) and SIGHUP the way its own
// buttons would: the work under way is cancelled through its progress, a box
// left open is closed unanswered, then the windows close and the program
// ends with 128 + the signal's number. Its own executable: a signal's
// handling cannot be undone within one process, so each signal but SIGTERM
// is raised in a run of this executable of its own.
namespace {
const char kSignalVariable[] = "KV_TEST_END_SIGNAL";
}

class TestEndSignals : public QObject
{
    Q_OBJECT

private slots:
    void aSignalEndsTheWorkThenTheWindow()
    {
        const int signal = qEnvironmentVariableIsSet(kSignalVariable) ? qEnvironmentVariableIntValue(kSignalVariable) : SIGTERM;
        const KEndSignals endSignals;
        QWidget window;
        window.show();

        bool cancelled = false;
        {
            KProgress progress(&window, QStringLiteral("Uploading"), 1000);
            QVERIFY(progress.step(1));
            QCOMPARE(::raise(signal), 0);
            for (int step = 2; step < 1000 && !cancelled; ++step) {
                QTest::qWait(10);
                cancelled = !progress.step(step);
            }
        }
        QVERIFY(cancelled);

        QMessageBox box(QMessageBox::Question, QStringLiteral("Release"), QStringLiteral("Release version 1.3?"),
                        QMessageBox::Yes | QMessageBox::No, &window);
        QTimer::singleShot(5000, &box, [&box] { box.done(QMessageBox::Yes); });
        QVERIFY(box.exec() != QMessageBox::Yes);

        QEventLoop mainLoop;
        QTimer::singleShot(5000, &mainLoop, [&mainLoop] { mainLoop.exit(-1); });
        QCOMPARE(mainLoop.exec(), 128 + signal);
        QVERIFY(!window.isVisible());
    }

    void everyEndSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void everyEndSignal()
    {
        if (qEnvironmentVariableIsSet(kSignalVariable))
            QSKIP("run for one signal");
        QFETCH(int, signal);
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kSignalVariable), QString::number(signal));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("aSignalEndsTheWorkThenTheWindow")});
        QVERIFY(run.waitForFinished(60000));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, run.readAll().constData());
    }
};

QTEST_MAIN(TestEndSignals)
#include "tst_endsignals.moc"
