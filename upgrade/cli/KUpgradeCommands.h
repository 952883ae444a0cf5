#pragma once

#include "KCommandLine.h"
#include "KResult.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class KOssFunc;
class KProgressLine;
class KReleasePublisher;

// How a command ended: on success what it reports, for scripts (json) and
// for people (text); on failure the step, object and reason.
struct KCommandOutcome
{
    KResult result;
    QJsonObject json;
    QString text;
};

// The commands of kvupgrade on one brand, on the publishing and splash
// classes of the window, with the same checks.
class KUpgradeCommands
{
public:
    // storage may be null for commands that do not reach it (make).
    KUpgradeCommands(KOssFunc *storage, const QString &brand, KProgressLine &progress);

    KCommandOutcome run(const KCommandLine &line);

    // The brands that --all covers, and how to make further clients for reading them at once.
    void setAllBrands(const QStringList &brands, const std::function<std::unique_ptr<KOssFunc>()> &clients);

    // The release notes in a UTF-8 text file, with Windows line ends made
    // plain and the line breaks at the end dropped. False with the reason.
    static KResult readNotes(const QString &path, QString *notes);

private:
    KCommandOutcome status();
    KCommandOutcome statusAll();
    KCommandOutcome prune(const KCommandLine &line);
    KCommandOutcome make(const QString &folder, const QString &version, const QString &outFolder);
    KCommandOutcome upload(const QString &packagePath, const QString &version, const QString &notesFile, bool replace);
    KCommandOutcome release(const KCommandLine &line);
    KCommandOutcome rollback();
    KCommandOutcome splash(const QStringList &operands);
    KCommandOutcome addSplashImage(const QString &path);
    KCommandOutcome deleteSplashImage(const QString &name);
    KCommandOutcome checkStorage();
    KCommandOutcome verify(bool all);
    KCommandOutcome keygen(const QString &privateKeyPath);
    // Signing keys from the settings, and the dry run when asked for.
    void prepareWriting(KReleasePublisher &publisher);
    // What a dry run found the step would write.
    static KCommandOutcome planned(const KReleasePublisher &publisher);
    // Runs a publishing step with its transfers shown and Ctrl+C turned into a cancel.
    KResult withProgress(KReleasePublisher &publisher, const std::function<KResult()> &step);

    KOssFunc *m_storage;
    QString m_brand;
    KProgressLine &m_progress;
    QStringList m_allBrands;
    std::function<std::unique_ptr<KOssFunc>()> m_clients;
    bool m_dryRun = false;
};
