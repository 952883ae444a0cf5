#include "KEndSignals.h"

#include "KProgress.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Written by the signal handler, read in the event loop.
int signalPipe[2] = {-1, -1};

extern "C" void onEndSignal(int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(signalPipe[1], &number, 1);
    Q_UNUSED(written)
}

void handleEndSignals(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : kEndSignals)
        ::sigaction(signal, &action, nullptr);
}
#endif
}

KEndSignals::KEndSignals()
{
#ifdef Q_OS_UNIX
    if (::pipe(signalPipe) != 0)
        return;
    for (const int end : signalPipe)
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KEndSignals::signalled);
    handleEndSignals(onEndSignal);
#endif
    m_poll.setInterval(50);
    connect(&m_poll, &QTimer::timeout, this, &KEndSignals::endWhenIdle);
}

KEndSignals::~KEndSignals()
{
#ifdef Q_OS_UNIX
    if (m_notifier) {
        handleEndSignals(SIG_DFL);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
    }
#endif
}

void KEndSignals::signalled()
{
#ifdef Q_OS_UNIX
    unsigned char number = 0;
    if (::read(signalPipe[0], &number, 1) != 1)
        return;
    handleEndSignals(SIG_DFL);
    m_notifier->setEnabled(false);
    m_signal = number;
#endif
    KProgress::cancelAll();
    m_poll.start();
}

// Waits for the cancelled work to end and for every local event loop but the
// main one to return: ending the application from inside one would end a
// transfer's loop as if the transfer were done.
void KEndSignals::endWhenIdle()
{
    if (KProgress::isBusy())
        return;
    if (QWidget *box = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(box))
            dialog->reject();
        else
            box->close();
        return;
    }
    if (QThread::currentThread()->loopLevel() > 1)
        return;
    QApplication::closeAllWindows();
    QCoreApplication::exit(128 + m_signal);
}
