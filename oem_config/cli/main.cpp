// kvoemconfig: KvOemConfig's work on its schemes from a command line, for
// automation. Qt Core and Sql only: it runs without a display.
#include "KOemCommands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>
#include <QTextStream>

namespace {

// These numbers are the exit status of the process and are promised to scripts in usage(), so the
// two must stay in step.
enum ExitStatus { Done = 0, Failed = 1, WrongUsage = 2 };

// Standard error carries one line per failure, for scripts: the libraries'
// own diagnostics are left out, their reasons reach that line through the results.
void leaveOutDiagnostics(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Debug, info and warning messages are dropped. Qt still ends the program after a fatal
    // message, with this handler installed too.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        QTextStream(stderr) << "kvoemconfig: " << message << '\n';
}

QString usage()
{
    return QStringLiteral(
        "usage: kvoemconfig [--folder DIR] COMMAND\n"
        "\n"
        "Commands:\n"
        "  update-all                          add the product database's new rows to every scheme,\n"
        "                                      each backed up first; a scheme another program has\n"
        "                                      open is skipped and named\n"
        "  import [--dry-run] SCHEME TABLE FILE\n"
        "                                      import the two-column Excel list FILE into TABLE (its\n"
        "                                      catalog or table name) of SCHEME (\"Acme\" or \"Acme.db3\"),\n"
        "                                      after a backup; --dry-run prints the counts only\n"
        "  export SCHEME TABLE FILE            write TABLE of SCHEME to FILE (.xlsx, else .csv) with a\n"
        "                                      header row, in the layout the import reads back\n"
        "\n"
        "Options:\n"
        "  --folder DIR   the program folder with product.mdb and config/ (default: the folder of\n"
        "                 this program)\n"
        "  --help         this text\n"
        "\n"
        "Exit status: 0 done, 1 refused or failed (one line on standard error), 2 wrong usage.\n");
}

// What parse() makes of the command line. The first operand is the command and the rest are its
// own operands, so main() finds SCHEME, TABLE and FILE at 1, 2 and 3.
struct Arguments
{
    // Empty until an option sets it; parse() then fills in the folder of the program.
    QString folder;
    bool dryRun = false;
    bool help = false;
    QStringList operands;
};

// Expects problem to be empty on entry, because a text in it is what marks the command line as
// wrong after the command checks. Options may stand before, between or after the operands.
bool parse(const QStringList &arguments, Arguments *parsed, QString *problem)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            // The scan goes on, so an unknown option after --help is still reported as wrong
            // usage.
            parsed->help = true;
        } else if (argument == QLatin1String("--dry-run")) {
            parsed->dryRun = true;
        } else if (argument == QLatin1String("--folder")) {
            // Steps on to the value, which is taken as it is even if it begins with a dash. As the
            // last argument, --folder has no value and is an error.
            if (++i == arguments.size()) {
                *problem = QStringLiteral("--folder needs a folder");
                return false;
            }
            parsed->folder = arguments.at(i);
        } else if (argument.startsWith(QLatin1String("--folder="))) {
            // The prefix is 9 characters long, so "--folder=data" gives "data". An empty value
            // falls back to the default folder below.
            parsed->folder = argument.mid(9);
        } else if (argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            *problem = QStringLiteral("unknown option %1").arg(argument);
            return false;
        } else {
            // A single "-" lands here too, since options need more than one character.
            parsed->operands.append(argument);
        }
    }
    // Help needs neither a command nor an existing folder, so it leaves before those checks.
    if (parsed->help)
        return true;
    if (parsed->operands.isEmpty()) {
        *problem = QStringLiteral("no command given");
        return false;
    }
    const QString command = parsed->operands.constFirst();
    // The command itself is not counted: "import Acme products list.csv" has four operands and a
    // count of 3. main() relies on this check when it reads the operands by position.
    const int operandCount = parsed->operands.size() - 1;
    if (command == QLatin1String("update-all")) {
        if (operandCount != 0)
            *problem = QStringLiteral("update-all takes no operand");
        else if (parsed->dryRun)
            *problem = QStringLiteral("--dry-run is an option of import");
    } else if (command == QLatin1String("import") || command == QLatin1String("export")) {
        if (operandCount != 3)
            *problem = QStringLiteral("%1 needs SCHEME TABLE FILE").arg(command);
        else if (parsed->dryRun && command == QLatin1String("export"))
            *problem = QStringLiteral("--dry-run is an option of import");
    } else {
        *problem = QStringLiteral("unknown command %1").arg(command);
    }
    if (!problem->isEmpty())
        return false;
    if (parsed->folder.isEmpty())
        parsed->folder = QCoreApplication::applicationDirPath();
    // Checked for the default folder as well as a given one, before any session is set up on it.
    if (!QFileInfo(parsed->folder).isDir()) {
        *problem = QStringLiteral("the folder %1 is not there").arg(parsed->folder);
        return false;
    }
    return true;
}

}

int main(int argc, char *argv[])
{
    // Must exist before parse() runs, which asks it for the program's folder.
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(leaveOutDiagnostics);
    // QTextStream writes in the locale's codec, so this makes the output UTF-8 whatever the
    // system's setting is.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF8"));

    Arguments arguments;
    QString problem;
    // The first argument is the program's own name and is left out.
    if (!parse(app.arguments().mid(1), &arguments, &problem)) {
        QTextStream(stderr) << "kvoemconfig: " << problem << "\n\n" << usage();
        return WrongUsage;
    }
    if (arguments.help) {
        QTextStream(stdout) << usage();
        return Done;
    }

    // A relative --folder is resolved against the working directory, so the session gets an
    // absolute path.
    KOemCommands commands(QDir(arguments.folder).absolutePath());
    const QString command = arguments.operands.constFirst();
    const QStringList &operands = arguments.operands;
    // parse() has let through three commands only, so the last branch can be nothing but export.
    const KOemCommandOutcome outcome =
        command == QLatin1String("update-all") ? commands.updateAll()
        : command == QLatin1String("import")   ? commands.importList(operands.at(1), operands.at(2), operands.at(3),
                                                                     arguments.dryRun)
                                               : commands.exportTable(operands.at(1), operands.at(2), operands.at(3));
    // Written before the result is looked at, so a failed command still shows the lines it
    // gathered.
    QTextStream(stdout) << outcome.text;
    if (outcome.result)
        return Done;
    QString line = outcome.result.message();
    // Reasons can span several lines, but scripts are promised one line per failure.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(stderr) << "kvoemconfig: " << line << '\n';
    return Failed;
}
