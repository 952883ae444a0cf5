#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// On Linux a program with windows needs an X11 or Wayland display; without
// one Qt aborts with advice about reinstalling the application. The programs
// check first and tell the user what is missing and how to run them instead.
class KDisplayCheck
{
public:
    // What to tell the user when a program started with these arguments (its
    // own path first) in this environment has no display to show its window
    // on; empty when it has one or its platform plugin needs none (offscreen,
    // minimal, vnc and the like).
    static QString missingDisplayMessage(const QStringList &arguments, const QProcessEnvironment &environment);

    // Call before QApplication: prints the message to standard error and
    // returns true when this process has no display. Always false on Windows
    // and macOS.
    static bool reportMissingDisplay(int argc, char *argv[]);
};
