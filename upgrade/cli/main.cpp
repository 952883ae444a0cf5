// kvupgrade: KvUpgrade's publishing and splash steps from a command line, for
// build pipelines. Qt Core and Network only: it runs without a display.
#include "KBrandList.h"
#include "KCommandLine.h"
#include "KOssFunc.h"
#include "KTerminal.h"
#include "KUpgradeCommands.h"
#include "KUpgradeSettings.h"
#include "KVersionLog.h"
#include "MD5.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTextCodec>
#include <QTextStream>

namespace {

// WrongUsage is returned only when the arguments do not parse; a refused brand, a wrong password
// and a failed command all end as Failed.
enum ExitStatus { Done = 0, Failed = 1, WrongUsage = 2 };

constexpr int kPasswordTries = 3;

// The password from KV_UPGRADE_PASSWORD, else asked on the terminal, checked
// against the digest the window checks.
KResult unlock()
{
    // The path in native form serves only the message; the digest is read with the path as the
    // settings class gives it.
    const QString settingsPath = QDir::toNativeSeparators(KUpgradeSettings::deploymentSettingsPath());
    const QString digest = KUpgradeSettings::unlockPasswordDigest(KUpgradeSettings::deploymentSettingsPath());
    const QString step = QStringLiteral("Unlock");
    if (digest.isEmpty())
        return KResult::failure(step, settingsPath, QStringLiteral("configures no unlock password"));
    // A variable that is set decides alone, even when it is empty: a mismatch fails here and does
    // not fall back to asking on the terminal.
    if (qEnvironmentVariableIsSet("KV_UPGRADE_PASSWORD")) {
        if (md5Matches(qEnvironmentVariable("KV_UPGRADE_PASSWORD"), digest))
            return KResult::success();
        return KResult::failure(step, QStringLiteral("KV_UPGRADE_PASSWORD"), QStringLiteral("is not the unlock password"));
    }
    // With input from a pipe or a file there is nobody to answer, so the run fails at once instead
    // of taking the piped data for a password.
    if (!KTerminal::isTerminal(stdin))
        return KResult::failure(step, QStringLiteral("KV_UPGRADE_PASSWORD"),
                                QStringLiteral("is not set, and there is no terminal to ask for the password on"));
    // Attempt 1 shows the plain prompt; after a mismatch attempt 2 shows "try 2 of 3". A read that
    // fails ends the loop without using up the tries that are left.
    for (int attempt = 1; attempt <= kPasswordTries; ++attempt) {
        QString password;
        const QString prompt = attempt == 1 ? QStringLiteral("Password: ")
                                            : QStringLiteral("Wrong password. Password (try %1 of %2): ").arg(attempt).arg(kPasswordTries);
        if (!KTerminal::readHidden(prompt, &password))
            return KResult::failure(step, QStringLiteral("password"), QStringLiteral("none was entered"));
        if (md5Matches(password, digest))
            return KResult::success();
    }
    return KResult::failure(step, QStringLiteral("password"), QStringLiteral("wrong %1 times").arg(kPasswordTries));
}

// The brands of the schemes beside the program, as the window lists them
// under its own name (the command line has no single-brand copies).
KResult checkBrand(const QString &brand)
{
    if (KBrandList::brands(QStringLiteral("KvUpgrade"), QCoreApplication::applicationDirPath()).contains(brand))
        return KResult::success();
    return KResult::failure(QStringLiteral("Brand"), brand,
                            QStringLiteral("is not a brand of this installation: config/%1.db3 is not beside the program").arg(brand));
}

void printJson(const QJsonObject &object)
{
    // The compact form has no line breaks of its own, so a script can take the object as one line.
    QTextStream(stdout) << QJsonDocument(object).toJson(QJsonDocument::Compact) << '\n';
}

// Prints an outcome and turns it into the exit status. Success writes either the JSON object or
// the text, while failure also writes one line to stderr in both modes.
int finish(const KCommandOutcome &outcome, bool json)
{
    if (outcome.result) {
        if (json) {
            // The outcome's own fields go in first, so the ok set here replaces one of the same
            // name.
            QJsonObject object = outcome.json;
            object.insert(QStringLiteral("ok"), true);
            printJson(object);
        } else {
            QTextStream(stdout) << outcome.text;
        }
        return Done;
    }
    const KResult &result = outcome.result;
    // What a failed command found besides its failure (verify's findings).
    if (!json)
        QTextStream(stdout) << outcome.text;
    QString line = result.message();
    // A message of several lines is joined into one, so each failure is a single line in a build
    // log. The JSON reason below keeps its line breaks.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextStream(stderr) << "kvupgrade: " << line << '\n';
    if (json) {
        QJsonObject object = outcome.json;
        object.insert(QStringLiteral("ok"), false);
        object.insert(QStringLiteral("step"), result.step);
        object.insert(QStringLiteral("object"), result.object);
        object.insert(QStringLiteral("reason"), result.reason);
        printJson(object);
    }
    return Failed;
}

// Wraps a refusal from before any command ran, with json and text left empty, so that finish()
// reports it like a command's own failure.
KCommandOutcome failure(const KResult &result)
{
    KCommandOutcome outcome;
    outcome.result = result;
    return outcome;
}

}

// The checks run from cheap to costly: arguments, work folder, brand, password, and only then the
// storage client. Each one ends the run through its own return, so nothing after a refusal is
// started.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // QTextStream takes the locale codec by default, so this has to come before the first output.
    QTextCodec::setCodecForLocale(KVersionLog::systemCodec());

    KCommandLine line;
    QString problem;
    const QStringList arguments = app.arguments().mid(1);
    // Looked up apart from parse(), because the answer is needed even when parsing fails and line
    // cannot be relied on.
    const bool json = KCommandLine::asksForJson(arguments);
    if (!KCommandLine::parse(arguments, &line, &problem)) {
        // Scripts get their one JSON object; people the usage text.
        QTextStream(stderr) << "kvupgrade: " << problem << '\n';
        if (json)
            printJson({{QStringLiteral("ok"), false},
                       {QStringLiteral("step"), QStringLiteral("Usage")},
                       {QStringLiteral("object"), QStringLiteral("command line")},
                       {QStringLiteral("reason"), problem}});
        else
            QTextStream(stderr) << '\n' << KCommandLine::usage();
        return WrongUsage;
    }
    // Calling the program without a command is not an error: it prints the usage to stdout and
    // exits with 0.
    if (line.command.isEmpty()) {
        if (json)
            printJson({{QStringLiteral("ok"), true}, {QStringLiteral("usage"), KCommandLine::usage()}});
        else
            QTextStream(stdout) << KCommandLine::usage();
        return Done;
    }

    KSettingsLayout::reportMisplacedKeys(KUpgradeSettings::deploymentSettingsPath(), KUpgradeSettings::deploymentLayout());
    // Version records pass through work files there, as in the window.
    const QString tempProblem = KUpgradeSettings::tempFolderProblem();
    if (!tempProblem.isEmpty())
        return finish(failure(KResult::failure(QStringLiteral("Start"), QStringLiteral("TMPDIR"), tempProblem)), line.json);
    // A key pair is made on this computer alone: no brand, storage or password.
    if (line.command == QLatin1String("keygen")) {
        // The null storage and the empty brand are enough for keygen, and returning here keeps it
        // ahead of the brand check and the password.
        KProgressLine progress;
        return finish(KUpgradeCommands(nullptr, QString(), progress).run(line), line.json);
    }
    // verify --all is about one brand.
    const bool everyBrand = line.all && line.command != QLatin1String("verify");
    // check-storage and the commands over every brand do not depend on line.brand, so it is not
    // checked for them. verify keeps the check even with --all.
    const KResult brandServed = line.command == QLatin1String("check-storage") || everyBrand ? KResult::success()
                                                                                             : checkBrand(line.brand);
    if (!brandServed)
        return finish(failure(brandServed), line.json);
    // Asked after the brand check, so a mistyped brand is refused without a password prompt.
    const KResult unlocked = unlock();
    if (!unlocked)
        return finish(failure(unlocked), line.json);

    // Owns the client that commands holds as a plain pointer. Being declared earlier, storage and
    // progress outlive commands.
    std::unique_ptr<KOssFunc> storage;
    const KOssSettings settings = KOssSettings::load(KUpgradeSettings::deploymentSettingsPath());
    // For make the pointer stays null, which the commands' constructor allows.
    if (line.command != QLatin1String("make"))
        storage = KOssFunc::create(settings);
    KProgressLine progress;
    KUpgradeCommands commands(storage.get(), line.brand, progress);
    // The lambda holds its own copy of the settings and makes a new client on each call, so the
    // clients for reading at once are separate from storage.
    if (everyBrand)
        commands.setAllBrands(KBrandList::brands(QStringLiteral("KvUpgrade"), QCoreApplication::applicationDirPath()),
                              [settings] { return KOssFunc::create(settings); });
    return finish(commands.run(line), line.json);
}
