/*
 * Handles the terminal side of the command line: a prompt without echo, a progress line on
 * standard error and a clean stop on end signals. While a KInterruptGuard lives, a signal only
 * sets a flag; KProgressLine::show reports it by returning false, so that the caller can stop its
 * work. The flag and the signal handlers are shared by the whole process.
 */
#include "KTerminal.h"

#include <QTextStream>

#include <csignal>
#include <iostream>
#include <string>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

volatile std::sig_atomic_t interruptRequested = 0;

// Ctrl-C, and how a pipeline is cancelled or a terminal closed: each ends a
// transfer the same clean way.
#ifdef Q_OS_WIN
const int kEndSignals[] = {SIGINT, SIGTERM};
#else
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif

void handleEndSignals(void (*handler)(int))
{
    for (const int signal : kEndSignals)
        std::signal(signal, handler);
}

// Restoring the default handling lets a second signal end the process at once if the work does not
// stop.
extern "C" void onInterrupt(int)
{
    interruptRequested = 1;
    handleEndSignals(SIG_DFL);
}

#ifndef Q_OS_WIN
// The terminal's settings while echo is off, put back should Ctrl-C end the prompt.
struct termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

// Raises the signal again under default handling, so the process still ends by that signal once
// the echo is back.
extern "C" void onInterruptWhileHidden(int signal)
{
    if (echoIsOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

// Kilobytes are rounded up: 1 byte shows as 1 KB, 1025 bytes as 2 KB.
QString byteCount(qint64 bytes)
{
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
}

}

namespace KTerminal {

bool isTerminal(FILE *stream)
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stream)) != 0;
#else
    return isatty(fileno(stream)) != 0;
#endif
}

// Returns false and leaves line alone when standard input is no terminal or ends before a line.
// Outside Windows it resets the end signals to their defaults, so it must not run while a
// KInterruptGuard lives.
bool readHidden(const QString &prompt, QString *line)
{
    if (!isTerminal(stdin))
        return false;
    std::cerr << prompt.toLocal8Bit().constData() << std::flush;
    std::string typed;
    bool read = false;
#ifdef Q_OS_WIN
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool hidden = GetConsoleMode(input, &mode) && SetConsoleMode(input, mode & ~ENABLE_ECHO_INPUT);
    read = static_cast<bool>(std::getline(std::cin, typed));
    if (hidden)
        SetConsoleMode(input, mode);
#else
    bool hidden = false;
    if (tcgetattr(STDIN_FILENO, &savedTerminal) == 0) {
        struct termios quiet = savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still shows the newline of Enter, so later output starts on a fresh line.
        quiet.c_lflag |= ECHONL;
        // Flag and handlers are set before echo goes off, so a signal arriving in between still
        // restores the terminal.
        echoIsOff = 1;
        handleEndSignals(onInterruptWhileHidden);
        hidden = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    read = static_cast<bool>(std::getline(std::cin, typed));
    if (hidden)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    echoIsOff = 0;
    handleEndSignals(SIG_DFL);
#endif
    if (!read)
        return false;
    if (!typed.empty() && typed.back() == '\r')
        typed.pop_back();
    *line = QString::fromLocal8Bit(typed.data(), int(typed.size()));
    return true;
}

}

KProgressLine::KProgressLine()
    : m_enabled(KTerminal::isTerminal(stderr))
{
}

KProgressLine::~KProgressLine()
{
    finish();
}

bool KProgressLine::show(const QString &what, qint64 done, qint64 total)
{
    // Written again only when the percentage moves, so a terminal is not flooded.
    const int percent = total > 0 ? int(done * 100 / total) : -1;
    if (m_enabled && (what != m_lastWhat || percent != m_lastPercent)) {
        QString text = what;
        if (total > 0)
            text += QStringLiteral("  %1%  (%2 of %3)").arg(percent).arg(byteCount(done), byteCount(total));
        QTextStream(stderr) << "\r\033[K" << text << Qt::flush;
        m_lastWhat = what;
        m_lastPercent = percent;
        m_shown = true;
    }
    // Reported even when no line is shown, so redirected output can be interrupted too.
    return !KInterruptGuard::interrupted();
}

void KProgressLine::finish()
{
    if (m_shown)
        QTextStream(stderr) << "\n" << Qt::flush;
    m_shown = false;
    m_lastWhat.clear();
    m_lastPercent = -1;
}

// Clears an earlier request. Guards must not be nested, as the inner destructor would remove the
// outer one's handling.
KInterruptGuard::KInterruptGuard()
{
    interruptRequested = 0;
    handleEndSignals(onInterrupt);
}

KInterruptGuard::~KInterruptGuard()
{
    handleEndSignals(SIG_DFL);
}

bool KInterruptGuard::interrupted()
{
    return interruptRequested != 0;
}
