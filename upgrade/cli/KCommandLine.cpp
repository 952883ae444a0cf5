/*
 * Turns the arguments of kvupgrade into a KCommandLine or into one problem text. A first pass
 * separates options from positional arguments without knowing the command, so options may stand
 * anywhere. The first positional argument then selects an entry of the shapes() table, against
 * which the options and the number of operands are checked. Commands with rules of their own are
 * handled before the general check of brand and operands, so the order of these blocks matters.
 */
#include "KCommandLine.h"

#include <QMap>

namespace {

// The operand names serve twice: their number is what parse demands, and their text appears in its
// message when the number is wrong.
struct CommandShape
{
    QStringList operands;   // names of the operands after the brand
    QStringList options;    // options the command takes besides --json
};

// The operands of "splash" depend on its action and are checked apart.
const QMap<QString, CommandShape> &shapes()
{
    // One static map, because parse compares an iterator from one call with constEnd() from
    // another; both must belong to the same object.
    static const QMap<QString, CommandShape> commands{
        {QStringLiteral("status"), {{}, {QStringLiteral("--all")}}},
        {QStringLiteral("prune"), {{}, {QStringLiteral("--all"), QStringLiteral("--keep"), QStringLiteral("--apply")}}},
        {QStringLiteral("make"), {{QStringLiteral("FOLDER"), QStringLiteral("VERSION")}, {QStringLiteral("--out")}}},
        {QStringLiteral("upload"),
         {{QStringLiteral("ZIP"), QStringLiteral("VERSION")},
          {QStringLiteral("--notes-file"), QStringLiteral("--replace"), QStringLiteral("--dry-run")}}},
        {QStringLiteral("release"), {{}, {QStringLiteral("--expect"), QStringLiteral("--dry-run")}}},
        {QStringLiteral("rollback"), {{}, {QStringLiteral("--dry-run")}}},
        {QStringLiteral("verify"), {{}, {QStringLiteral("--all")}}},
        {QStringLiteral("keygen"), {{QStringLiteral("FILE")}, {}}},
        {QStringLiteral("splash"), {{}, {}}},
        {QStringLiteral("check-storage"), {{}, {}}},
    };
    return commands;
}

// For these options parse takes the next argument as the value when there is no "=". An option
// listed here counts as known through isKnownOption as well.
bool takesValue(const QString &option)
{
    return option == QLatin1String("--out") || option == QLatin1String("--notes-file") || option == QLatin1String("--expect")
           || option == QLatin1String("--keep");
}

// Tells only whether some command takes the option. Whether the given command does is checked
// against shapes() later, since the command may come after its options. A new option needs a place
// here or in takesValue, in shapes() and in the assignments of parse.
bool isKnownOption(const QString &option)
{
    return takesValue(option) || option == QLatin1String("--json") || option == QLatin1String("--replace")
           || option == QLatin1String("--all") || option == QLatin1String("--apply") || option == QLatin1String("--dry-run");
}

// The operands start with the action, as the brand has already been taken off.
bool checkSplashOperands(const QStringList &operands, QString *problem)
{
    const QString action = operands.value(0);
    // Counts the action too: "add FILE" makes 2. It stays -1 for an unknown or absent action.
    int wanted = -1;
    if (action == QLatin1String("list"))
        wanted = 1;
    else if (action == QLatin1String("add") || action == QLatin1String("delete"))
        wanted = 2;
    if (wanted < 0) {
        *problem = action.isEmpty() ? QStringLiteral("splash needs an action: list, add FILE or delete NAME")
                                    : QStringLiteral("splash has no action \"%1\" (list, add FILE, delete NAME)").arg(action);
        return false;
    }
    if (operands.size() != wanted) {
        *problem = wanted == 1 ? QStringLiteral("splash list takes nothing more")
                               : QStringLiteral("splash %1 takes one %2").arg(action, action == QLatin1String("add") ? QStringLiteral("FILE")
                                                                                                                  : QStringLiteral("NAME"));
        return false;
    }
    return true;
}

}

// On false, problem is set and line may be filled in part, so it should be used only after true.
// On true, an empty command means that help was asked for.
bool KCommandLine::parse(const QStringList &arguments, KCommandLine *line, QString *problem)
{
    *line = KCommandLine();
    QStringList positional;
    QStringList optionsGiven;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString argument = arguments.at(i);
        // A lone "-" is an operand, and after "--" everything is, so a file named "-x.zip" can be
        // given as "-- -x.zip".
        if (optionsEnded || !argument.startsWith(QLatin1String("-")) || argument == QLatin1String("-")) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Drops what was read so far and skips the remaining checks, so "upload --help" succeeds
        // without a brand. Arguments are read from left to right: an unknown option before --help
        // still fails.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            *line = KCommandLine();
            return true;
        }
        QString option = argument;
        QString value;
        bool hasValue = false;
        // Split at the first "=", so "--out=a=b" gives the option "--out" with the value "a=b".
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals > 0) {
            option = argument.left(equals);
            value = argument.mid(equals + 1);
            hasValue = true;
        }
        if (!isKnownOption(option)) {
            *problem = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
        // Compared without the value, so "--out=a --out b" is refused too.
        if (optionsGiven.contains(option)) {
            *problem = QStringLiteral("%1 is given twice").arg(option);
            return false;
        }
        optionsGiven << option;
        if (takesValue(option)) {
            if (!hasValue) {
                if (i + 1 >= arguments.size()) {
                    *problem = QStringLiteral("%1 needs a value").arg(option);
                    return false;
                }
                // Advancing i keeps the loop from reading the value as an argument of its own. The
                // value is taken whatever it looks like: in "--out --json" the folder is "--json".
                value = arguments.at(++i);
            }
            // Catches "--out=" as well as an empty next argument. An empty notesFile or outFolder
            // therefore means that the option was not given.
            if (value.isEmpty()) {
                *problem = QStringLiteral("%1 needs a value").arg(option);
                return false;
            }
        } else if (hasValue) {
            *problem = QStringLiteral("%1 takes no value").arg(option);
            return false;
        }
        if (option == QLatin1String("--json"))
            line->json = true;
        else if (option == QLatin1String("--replace"))
            line->replace = true;
        else if (option == QLatin1String("--all"))
            line->all = true;
        else if (option == QLatin1String("--apply"))
            line->apply = true;
        else if (option == QLatin1String("--keep")) {
            bool isNumber = false;
            line->keep = value.toInt(&isNumber);
            // Refusing 0 and negative numbers leaves keep at 0 only when the option is absent.
            // Text that is no number, or one too large for int, fails through isNumber.
            if (!isNumber || line->keep < 1) {
                *problem = QStringLiteral("--keep takes a number of versions of at least 1, not \"%1\"").arg(value);
                return false;
            }
        }
        else if (option == QLatin1String("--dry-run"))
            line->dryRun = true;
        else if (option == QLatin1String("--notes-file"))
            line->notesFile = value;
        else if (option == QLatin1String("--out"))
            line->outFolder = value;
        else if (option == QLatin1String("--expect")) {
            line->expectedVersion = value;
            line->hasExpectedVersion = true;
        }
    }

    if (positional.isEmpty()) {
        *problem = QStringLiteral("no command given");
        return false;
    }
    // Taken off the list, so that positional now starts with the brand, for commands that have
    // one.
    line->command = positional.takeFirst();
    const auto shape = shapes().constFind(line->command);
    if (shape == shapes().constEnd()) {
        *problem = QStringLiteral("unknown command \"%1\"").arg(line->command);
        return false;
    }
    // "release X --keep 3" passes the first loop, as --keep is a known option, and is refused
    // here. --json is exempt because every command takes it, and shapes() does not list it.
    for (const QString &option : qAsConst(optionsGiven)) {
        if (option != QLatin1String("--json") && !shape->options.contains(option)) {
            *problem = QStringLiteral("%1 does not take %2").arg(line->command, option);
            return false;
        }
    }
    // The storage is the same for every brand.
    if (line->command == QLatin1String("check-storage")) {
        if (!positional.isEmpty())
            *problem = QStringLiteral("check-storage takes nothing more");
        return positional.isEmpty();
    }
    // A key pair belongs to no brand.
    if (line->command == QLatin1String("keygen")) {
        // Handled before the brand is taken, or the file name would end up as the brand.
        const bool oneFile = positional.size() == 1 && !positional.first().isEmpty();
        if (!oneFile)
            *problem = QStringLiteral("keygen takes one FILE, the private key file to create");
        line->operands = positional;
        return oneFile;
    }
    // verify --all checks everything of one brand; status and prune --all every brand.
    if (line->all && line->command != QLatin1String("verify")) {
        // The brand stays empty on success, so callers must look at all before they use brand.
        if (!positional.isEmpty())
            *problem = QStringLiteral("%1 --all takes no BRAND").arg(line->command);
        return positional.isEmpty();
    }
    // An empty argument counts as a missing brand, as when a script passes a quoted variable that
    // is not set.
    if (positional.isEmpty() || positional.first().isEmpty()) {
        *problem = line->command == QLatin1String("status") || line->command == QLatin1String("prune")
                       ? QStringLiteral("%1 needs a BRAND or --all").arg(line->command)
                       : QStringLiteral("%1 needs a BRAND").arg(line->command);
        return false;
    }
    line->brand = positional.takeFirst();
    // For "upload X a.zip 1.3" this leaves "a.zip" and "1.3", in the order of the names in
    // shapes().
    line->operands = positional;
    // Must come before the count below: the entry of splash lists no operands, so any action would
    // be refused there.
    if (line->command == QLatin1String("splash"))
        return checkSplashOperands(line->operands, problem);
    // "make X dir" has one operand where two are wanted, and the message reads "make takes BRAND
    // FOLDER VERSION".
    if (line->operands.size() != shape->operands.size()) {
        const QString names = shape->operands.isEmpty() ? QStringLiteral("nothing after BRAND")
                                                         : QStringLiteral("BRAND %1").arg(shape->operands.join(QLatin1Char(' ')));
        *problem = QStringLiteral("%1 takes %2").arg(line->command, names);
        return false;
    }
    if (line->command == QLatin1String("upload") && line->notesFile.isEmpty()) {
        *problem = QStringLiteral("upload needs --notes-file FILE, the text of the version's log entry");
        return false;
    }
    return true;
}

// Looks at the raw arguments, so it also answers when parse stopped before reaching --json. It
// does not know about option values: for "--out --json" it returns true, although parse takes
// "--json" as the folder.
bool KCommandLine::asksForJson(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--json"))
            return true;
    }
    return false;
}

// Written by hand, apart from shapes(), so a change to a command has to be made in both. The
// default of 3 for --keep is not applied by parse, which leaves keep at 0.
QString KCommandLine::usage()
{
    return QStringLiteral(
        "usage: kvupgrade COMMAND BRAND ... [--json]\n"
        "\n"
        "  status BRAND                         the brand's released, test and previous versions\n"
        "  status --all                         every brand in one table: versions, release time,\n"
        "                                       whether the released package is stored as recorded,\n"
        "                                       splash images\n"
        "  make BRAND FOLDER VERSION [--out DIR]\n"
        "                                       packs FOLDER into SP_<BRAND>_<VERSION>.zip in DIR\n"
        "                                       (default: the temporary folder)\n"
        "  upload BRAND ZIP VERSION --notes-file FILE [--replace] [--dry-run]\n"
        "                                       stores the package as test version VERSION with the\n"
        "                                       log entry in FILE (UTF-8); VERSION must be above every\n"
        "                                       number the brand has used; --replace allows the pending\n"
        "                                       test version again (never a released one), or over a\n"
        "                                       stored version that is no number\n"
        "  release BRAND [--expect VERSION] [--dry-run]\n"
        "                                       releases the test version (only if it is VERSION) once\n"
        "                                       its download address serves the recorded package\n"
        "  rollback BRAND [--dry-run]           publishes the package of the version the last release\n"
        "                                       replaced again, as a new version above every number used\n"
        "  splash BRAND list                    the brand's splash images\n"
        "  splash BRAND add FILE                adds a JPEG picture of at most 800 x 640\n"
        "  splash BRAND delete NAME             deletes an image and closes the gap in the numbering\n"
        "  prune BRAND|--all [--keep N] [--apply]\n"
        "                                       lists the packages that nothing names any more (no\n"
        "                                       key of the record, not the pending test version, not\n"
        "                                       one of the newest N versions, default 3) and uploads\n"
        "                                       left unfinished for a day; --apply removes them\n"
        "  verify BRAND [--all]                 checks the record, the signed release statements it\n"
        "                                       names and the packages' bytes; --all also every stored\n"
        "                                       statement and the package it names; fails on a mismatch\n"
        "  keygen FILE                          makes a signing key pair: the private key in FILE\n"
        "                                       (readable by its owner only), the public key in FILE.pub\n"
        "  check-storage                        tries out on scratch objects what the storage service\n"
        "                                       guarantees of conditional writes; fails when publishing\n"
        "                                       there is not guarded against a second publisher\n"
        "\n"
        "  --json     prints one JSON object (with \"ok\") on standard output\n"
        "  --dry-run  reads and checks, then prints the objects the step would write with their\n"
        "             conditions and the record before and after; writes nothing\n"
        "\n"
        "Storage and password come from KvUpgrade.settings.ini beside the program and the\n"
        "environment, as for KvUpgrade. The password is taken from KV_UPGRADE_PASSWORD or asked\n"
        "on the terminal. Exit status: 0 done, 1 refused or failed (the reason on standard\n"
        "error), 2 wrong usage.\n");
}
