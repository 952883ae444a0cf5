#pragma once

#include <QString>
#include <QStringList>

// The arguments of kvupgrade, checked against the command they belong to.
struct KCommandLine
{
    QString command;        // status, make, upload, release, rollback, splash, verify, keygen, check-storage; empty for --help
    QString brand;
    QStringList operands;   // what follows the brand, in order
    bool json = false;
    bool replace = false;
    bool dryRun = false;    // upload, release, rollback: read and plan, write nothing
    QString notesFile;
    QString outFolder;
    QString expectedVersion;
    bool hasExpectedVersion = false;
    bool all = false;       // status and prune: every brand instead of one; verify: everything of the brand
    bool apply = false;     // prune: remove, not only list
    int keep = 0;           // prune --keep; 0 when not given

    // False, with the problem, when the arguments do not make a command.
    static bool parse(const QStringList &arguments, KCommandLine *line, QString *problem);
    // Whether --json is among the options, also of arguments that make no command.
    static bool asksForJson(const QStringList &arguments);
    static QString usage();
};
