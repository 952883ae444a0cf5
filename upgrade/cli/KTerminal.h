#pragma once

#include <QString>

#include <cstdio>

// What kvupgrade needs of the terminal: whether there is one, a prompt that
// does not show what is typed, a progress line, and Ctrl-C that stops a
// transfer cleanly.
namespace KTerminal {

bool isTerminal(FILE *stream);

// Asks on standard error and reads a line from standard input (a terminal)
// without echo. False when standard input is not a terminal or has ended.
bool readHidden(const QString &prompt, QString *line);

}

// One line on standard error, rewritten in place, while stderr is a terminal;
// nothing otherwise.
class KProgressLine
{
public:
    KProgressLine();
    ~KProgressLine();
    KProgressLine(const KProgressLine &) = delete;
    KProgressLine &operator=(const KProgressLine &) = delete;

    // Returns false once the user pressed Ctrl-C (see KInterruptGuard).
    bool show(const QString &what, qint64 done, qint64 total);
    // Ends the line, so that what follows starts on a line of its own.
    void finish();

private:
    bool m_enabled;
    bool m_shown = false;
    QString m_lastWhat;
    int m_lastPercent = -1;
};

// While one exists, the first Ctrl-C, SIGTERM or SIGHUP asks the running
// transfer to stop (KProgressLine::show returns false), so that no half-made
// upload or package is left behind; a second one ends the program.
class KInterruptGuard
{
public:
    KInterruptGuard();
    ~KInterruptGuard();
    KInterruptGuard(const KInterruptGuard &) = delete;
    KInterruptGuard &operator=(const KInterruptGuard &) = delete;

    static bool interrupted();
};
