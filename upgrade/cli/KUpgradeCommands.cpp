/*
 * Runs one kvupgrade command and turns what happened into a KCommandOutcome: text for people, JSON
 * for scripts and a KResult that says whether it worked. run() stores the dry-run flag and hands
 * over to one method per command; these check their input here and leave the work on storage to
 * publisher, pruner, verifier and splash store objects made for that one call. Upload, release and
 * rollback share an order: prepareWriting(), load(), then the step under a KInterruptGuard with a
 * progress callback, and planned() instead of a report in a dry run. Failures mostly leave through
 * failed() or refused(), which carry no text or JSON; verify() and statusAll() keep their findings
 * beside the failure.
 */
#include "KUpgradeCommands.h"

#include "KBrandFolder.h"
#include "KBrandOverview.h"
#include "KFileKind.h"
#include "KJpegInfo.h"
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KPackagePruner.h"
#include "KReleasePublisher.h"
#include "KReleaseSigning.h"
#include "KReleaseVerifier.h"
#include "KStatementVerifier.h"
#include "KSplashStore.h"
#include "KTerminal.h"
#include "KUpgradeSettings.h"
#include "KVersionNumber.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextCodec>

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Release notes become one entry of a log that is read whole; far below that bound.
constexpr qint64 kMaximumNotesBytes = 1024 * 1024;

// Why the folder path could not be created, in words.
QString folderProblem(const QString &path)
{
    // Made absolute and cleaned first, so that climbing parent by parent meets no ".." or doubled
    // separators. With /data there and /data/a/b asked for, the loop ends with existing at /data
    // and firstMissing at /data/a, the first folder that would have to be created.
    QFileInfo existing(QDir::cleanPath(QDir(path).absolutePath()));
    QString firstMissing;
    // isRoot() ends the climb where there is no parent left to try; without it a root that does
    // not exist would keep the loop going for ever.
    while (!existing.exists() && !existing.isRoot()) {
        firstMissing = existing.absoluteFilePath();
        existing = QFileInfo(existing.absolutePath());
    }
    const QString shown = QDir::toNativeSeparators(existing.absoluteFilePath());
    // Asked before the mkdir probe, because a plain file in the middle of the path can be named
    // outright, which tells the user more than the system's error text.
    if (!existing.isDir())
        return QStringLiteral("cannot be created: %1 exists and is not a folder").arg(shown);
#ifndef Q_OS_WIN
    // The system's own word for why.
    if (!firstMissing.isEmpty()) {
        // Creating the first missing folder for real makes the system set errno, which can name
        // causes that permission bits don't show, such as a read-only file system. errno has to be
        // read straight after the failed call, before another call overwrites it.
        const QByteArray missing = QFile::encodeName(firstMissing);
        if (::mkdir(missing.constData(), 0777) != 0)
            return QStringLiteral("cannot be created: %1").arg(qt_error_string(errno));
        ::rmdir(missing.constData());
    }
#endif
    // Reached when the probe gave no reason: on Windows, where it is not compiled in, when nothing
    // was missing, or when the folder could be created after all and was removed again.
    if (!existing.isWritable())
        return QStringLiteral("cannot be created: the folder %1 is not writable").arg(shown);
    // No cause was found, so the message gives at least the deepest folder that exists, which is
    // where creation got stuck.
    return QStringLiteral("cannot be created in %1").arg(shown);
}

// Passes a lower layer's KResult on unchanged, so its step, object and reason reach the user. The
// outcome is a new one: text and JSON a command has gathered so far are dropped unless it sets
// outcome.result itself.
KCommandOutcome failed(const KResult &result)
{
    KCommandOutcome outcome;
    outcome.result = result;
    return outcome;
}

// For refusals decided in this class, where there is no KResult from a lower layer to pass on.
KCommandOutcome refused(const QString &step, const QString &object, const QString &reason)
{
    return failed(KResult::failure(step, object, reason));
}

// Sizes are recorded as text. "1048576" becomes the JSON number 1048576, while an empty or
// non-numeric text becomes null rather than 0, so that a reader can tell unknown from empty. A
// double holds whole numbers exactly up to 2 to the power of 53, far above a package's size.
QJsonValue sizeValue(const QString &size)
{
    bool isNumber = false;
    const qint64 bytes = size.toLongLong(&isNumber);
    return isNumber ? QJsonValue(double(bytes)) : QJsonValue();
}

// Two kinds of absence are kept apart: without a version the whole value is null, while a known
// version with gaps in its record stays an object in which the missing fields are null. The keys
// are the same either way, so scripts need not test for them.
QJsonValue packageJson(const QString &version, const KRecordedPackage &package)
{
    if (version.isEmpty())
        return QJsonValue();
    return QJsonObject{
        {QStringLiteral("version"), version},
        {QStringLiteral("url"), package.url.isEmpty() ? QJsonValue() : QJsonValue(package.url)},
        {QStringLiteral("sha256"), package.sha256.isEmpty() ? QJsonValue() : QJsonValue(package.sha256)},
        {QStringLiteral("size"), sizeValue(package.size)},
        {QStringLiteral("statement"), package.statementUrl.isEmpty() ? QJsonValue() : QJsonValue(package.statementUrl)},
    };
}

// Zero takes the plural too: "0 images".
QString imageCount(int count)
{
    return count == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(count);
}

// "label     value", the values of a block standing in one column.
QString row(const QString &label, const QString &value)
{
    // Padding does not cut: a label of 12 characters or more would run straight into its value.
    // The longest used with packageText(), "  statement", has 11 and so leaves one space.
    return label.leftJustified(12) + value + QLatin1Char('\n');
}

// The text twin of packageJson(); a field added to one belongs in the other as well. A missing
// statement reads "none", whereas a missing address, digest or size reads "unknown", since a
// package must have those.
QString packageText(const QString &label, const QString &version, const KRecordedPackage &package)
{
    // Without a version the indented detail rows are left out, so the block shrinks to a single
    // line.
    if (version.isEmpty())
        return row(label, QStringLiteral("none"));
    const QString unknown = QStringLiteral("unknown");
    return row(label, version) + row(QStringLiteral("  package"), package.url.isEmpty() ? unknown : package.url)
           + row(QStringLiteral("  sha256"), package.sha256.isEmpty() ? unknown : package.sha256)
           + row(QStringLiteral("  size"), package.size.isEmpty() ? unknown : package.size + QStringLiteral(" bytes"))
           + row(QStringLiteral("  statement"), package.statementUrl.isEmpty() ? QStringLiteral("none") : package.statementUrl);
}

}

// KProgressLine cannot be copied, so the caller's own object is used and has to outlive this one.
KUpgradeCommands::KUpgradeCommands(KOssFunc *storage, const QString &brand, KProgressLine &progress)
    : m_storage(storage)
    , m_brand(brand)
    , m_progress(progress)
{
}

// Operands are taken with at(), which does not tolerate a missing index, so the command line must
// have been checked for the right number of operands before it gets here.
KCommandOutcome KUpgradeCommands::run(const KCommandLine &line)
{
    const QString &command = line.command;
    // Set before dispatching, because prepareWriting() and the checks after upload, release and
    // rollback read the member, not the command line. Set on each run, it does not carry over from
    // an earlier command.
    m_dryRun = line.dryRun;
    if (command == QLatin1String("verify"))
        return verify(line.all);
    if (command == QLatin1String("keygen"))
        return keygen(line.operands.at(0));
    if (command == QLatin1String("status"))
        return line.all ? statusAll() : status();
    if (command == QLatin1String("prune"))
        return prune(line);
    if (command == QLatin1String("make"))
        return make(line.operands.at(0), line.operands.at(1), line.outFolder);
    if (command == QLatin1String("upload"))
        return upload(line.operands.at(0), line.operands.at(1), line.notesFile, line.replace);
    if (command == QLatin1String("release"))
        return release(line);
    if (command == QLatin1String("rollback"))
        return rollback();
    if (command == QLatin1String("check-storage"))
        return checkStorage();
    // The fallback for whatever matched none of the names above. A new command needs its own
    // branch before this line, or its operands would be taken for a splash action.
    return splash(line.operands);
}

// Has to be called before "status --all" and "prune --all", which take their brands from here. The
// factory is used by statusAll() alone, where KBrandOverview gets it in place of the single
// m_storage; prune() works through m_storage for all brands.
void KUpgradeCommands::setAllBrands(const QStringList &brands, const std::function<std::unique_ptr<KOssFunc>()> &clients)
{
    m_allBrands = brands;
    m_clients = clients;
}

// One pass over the statuses fills three things side by side: the JSON array, the table rows and
// the notes below the table. The column widths can be worked out only after that, when all cells
// are known, so the text is put together last.
KCommandOutcome KUpgradeCommands::statusAll()
{
    // Declared before the overview, which holds its address: locals are destroyed in reverse
    // order, so the digests outlive their user.
    KPackageDigests digests(KPackageDigests::defaultPath());
    KBrandOverview overview(m_clients, &digests);
    overview.setDeploymentSettings(KUpgradeSettings::deploymentSettingsPath());
    QVector<KBrandStatus> statuses;
    bool cancelled = false;
    {
        // The block limits the guard to the reading, so that Ctrl-C gets its usual effect back
        // once the results are merely being formatted.
        const KInterruptGuard interrupts;
        // Makes the callback take turns if it is called from more than one thread; it changes both
        // the progress line and the cancelled flag.
        QMutex shown;
        statuses = overview.read(m_allBrands, [&](int done, int total) {
            const QMutexLocker locker(&shown);
            // show() stands before the "or" so that it is called each time, and the old value
            // after it makes the flag stick: once a call has seen Ctrl-C, later calls return false
            // as well.
            cancelled = !m_progress.show(QStringLiteral("Reading %1 brands").arg(total), done, total) || cancelled;
            return !cancelled;
        });
        m_progress.finish();
    }
    // A cancelled read may have covered only some of the brands, so no table is shown that could
    // pass for the full picture.
    if (cancelled)
        return refused(QStringLiteral("Status"), QStringLiteral("--all"), QStringLiteral("cancelled"));
    // An unset time becomes an empty string, which shows as a blank cell in the table and, through
    // orNull, as null in the JSON.
    const auto time = [](const QDateTime &at) {
        return at.isValid() ? at.toUTC().toString(Qt::ISODate) : QString();
    };
    const auto orNull = [](const QString &text) { return text.isEmpty() ? QJsonValue() : QJsonValue(text); };
    QJsonArray brands;
    const QStringList header{QStringLiteral("brand"), QStringLiteral("state"), QStringLiteral("released"),
                             QStringLiteral("test"), QStringLiteral("previous"), QStringLiteral("released at (UTC)"),
                             QStringLiteral("package"), QStringLiteral("splash")};
    // The header is the first row, so the width calculation and the printing treat it like the
    // others.
    QVector<QStringList> rows{header};
    QStringList notes;
    // Holds pointers into statuses, which therefore must not be resized or detached until the
    // result is built at the end; the loop goes through qAsConst for that reason too.
    QVector<const KBrandStatus *> unread;
    for (const KBrandStatus &status : qAsConst(statuses)) {
        QJsonObject brand{{QStringLiteral("brand"), status.brand}, {QStringLiteral("folder"), KBrandFolder(status.brand).name()}};
        // An unreadable brand still gets its row and its JSON object, but the object has just
        // brand, folder and error. Scripts should look for "error" before they read "state".
        if (!status.isRead()) {
            unread.append(&status);
            brand.insert(QStringLiteral("error"), status.read.reason);
            // Padded with empty cells to the eight columns of the header, so that the row lists
            // stay the same length.
            rows.append({status.brand, QStringLiteral("unreadable"), QString(), QString(), QString(), QString(), QString(), QString()});
            notes.append(QStringLiteral("%1: %2").arg(status.brand, status.read.reason));
            brands.append(brand);
            continue;
        }
        const QString check = KBrandStatus::checkName(status.check);
        brand.insert(QStringLiteral("state"), status.state);
        brand.insert(QStringLiteral("released"), orNull(status.released));
        brand.insert(QStringLiteral("test"), orNull(status.test));
        brand.insert(QStringLiteral("previous"), orNull(status.previous));
        brand.insert(QStringLiteral("releasedAt"), orNull(time(status.releasedAt)));
        brand.insert(QStringLiteral("recordChangedAt"), orNull(time(status.recordChangedAt)));
        brand.insert(QStringLiteral("package"), check);
        brand.insert(QStringLiteral("packageDetail"), orNull(status.checkDetail));
        brand.insert(QStringLiteral("splashImages"), status.splashImages);
        brands.append(brand);
        rows.append({status.brand, status.state, status.released, status.test, status.previous, time(status.releasedAt),
                     check, QString::number(status.splashImages)});
        // The JSON carries the detail in all cases, whereas the text repeats it only when the
        // check did not end in Verified, to keep the notes to what needs attention.
        if (!status.checkDetail.isEmpty() && status.check != KPackageCheck::Verified)
            notes.append(QStringLiteral("%1: %2").arg(status.brand, status.checkDetail));
    }
    // Indexed by cell position, so no row may have more cells than the header. A column added to
    // the header has to be added to both rows.append() calls as well.
    QVector<int> widths(header.size(), 0);
    for (const QStringList &cells : qAsConst(rows)) {
        for (int i = 0; i < cells.size(); ++i)
            widths[i] = qMax(widths[i], cells.at(i).size());
    }
    KCommandOutcome outcome;
    for (const QStringList &cells : qAsConst(rows)) {
        QString line;
        // All columns but the last are padded to their widest cell plus two spaces. If the longest
        // entry in the first column is "brand", with 5 characters, the second column starts at
        // position 7.
        for (int i = 0; i < cells.size(); ++i)
            line += i + 1 < cells.size() ? cells.at(i).leftJustified(widths[i] + 2) : cells.at(i);
        // Trimming removes the blanks that padding leaves behind when the last cells are empty, as
        // in the row of an unreadable brand.
        outcome.text += line.trimmed() + QLatin1Char('\n');
    }
    for (const QString &note : qAsConst(notes))
        outcome.text += note + QLatin1Char('\n');
    outcome.json = {{QStringLiteral("brands"), brands}};
    // The table shows every brand; a brand that could not be read fails the command all the same.
    if (!unread.isEmpty()) {
        // The result has room for one object, so it names the first unreadable brand and counts
        // the rest: with three unreadable, the reason ends in "(and 2 more brands unreadable)".
        // The reasons for the others are in the notes.
        const KBrandStatus &first = *unread.first();
        outcome.result = KResult::failure(QStringLiteral("Status"), first.brand,
                                          unread.size() == 1 ? first.read.reason
                                                             : QStringLiteral("%1 (and %2 more brands unreadable)")
                                                                   .arg(first.read.reason)
                                                                   .arg(unread.size() - 1));
    }
    return outcome;
}

// Plans each brand and, with --apply, carries the plan out before turning to the next. The first
// failure ends the command, so brands handled before it may already have been pruned. What gets
// written depends on line.apply; m_dryRun plays no part here.
KCommandOutcome KUpgradeCommands::prune(const KCommandLine &line)
{
    const QStringList brands = line.all ? m_allBrands : QStringList{m_brand};
    // Zero or a negative number counts as not given and falls back to the pruner's default, so
    // --keep cannot be used to keep nothing.
    const int keep = line.keep > 0 ? line.keep : KPackagePruner::kDefaultKeep;
    const auto time = [](const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")); };
    KCommandOutcome outcome;
    QJsonArray results;
    qint64 removableBytes = 0;
    int removable = 0;
    for (const QString &brand : brands) {
        KPackagePruner pruner(m_storage, brand);
        pruner.setKeep(keep);
        KPrunePlan plan;
        // The plan is made and listed in the same way with and without --apply, so the dry run
        // shows exactly the list that apply() is then given.
        const KResult planned = pruner.plan(plan);
        if (!planned)
            return failed(planned);
        QJsonArray remove;
        QJsonArray kept;
        QJsonArray abort;
        for (const KPrunePackage &package : qAsConst(plan.removable)) {
            remove.append(QJsonObject{{QStringLiteral("key"), package.key},
                                      {QStringLiteral("size"), double(package.size)},
                                      {QStringLiteral("modified"), package.modified.toString(Qt::ISODate)}});
            outcome.text += QStringLiteral("%1  remove  %2  %3 bytes, stored %4\n")
                                .arg(brand, package.key)
                                .arg(package.size)
                                .arg(time(package.modified));
        }
        for (const KPrunePackage &package : qAsConst(plan.kept)) {
            kept.append(QJsonObject{{QStringLiteral("key"), package.key}, {QStringLiteral("namedBy"), package.namedBy}});
            outcome.text += QStringLiteral("%1  keep    %2  (%3)\n").arg(brand, package.key, package.namedBy);
        }
        for (const KOssPendingUpload &upload : qAsConst(plan.abandonedUploads)) {
            abort.append(QJsonObject{{QStringLiteral("key"), upload.key}, {QStringLiteral("started"), upload.started.toString(Qt::ISODate)}});
            outcome.text += QStringLiteral("%1  abort   %2  upload unfinished since %3\n").arg(brand, upload.key, time(upload.started));
        }
        // These totals come from the plan and appear in the dry-run sentence only; after --apply
        // the per-brand "removed" lists tell what was done.
        removableBytes += plan.removableBytes();
        removable += plan.removable.size();
        QJsonObject result{{QStringLiteral("brand"), brand}, {QStringLiteral("remove"), remove},
                           {QStringLiteral("keep"), kept}, {QStringLiteral("abort"), abort}};
        if (line.apply) {
            // Removal can stop half-way. The failure keeps the pruner's step and object but adds
            // the keys already removed from this brand, as the outcome built so far is dropped and
            // nothing else would tell the user about them.
            KPruneOutcome done;
            const KResult applied = pruner.apply(plan, done);
            if (!applied)
                return failed(KResult::failure(applied.step, applied.object,
                                               QStringLiteral("%1 (removed before it: %2)")
                                                   .arg(applied.reason, done.removed.isEmpty() ? QStringLiteral("none")
                                                                                               : done.removed.join(QStringLiteral(", ")))));
            for (const QString &spared : qAsConst(done.spared))
                outcome.text += QStringLiteral("%1  spared  %2\n").arg(brand, spared);
            // These three keys exist only after --apply. In a dry run they are absent, not empty,
            // which keeps "nothing was removed" apart from "nothing was tried".
            result.insert(QStringLiteral("removed"), QJsonArray::fromStringList(done.removed));
            result.insert(QStringLiteral("spared"), QJsonArray::fromStringList(done.spared));
            result.insert(QStringLiteral("aborted"), QJsonArray::fromStringList(done.aborted));
        }
        results.append(result);
    }
    // The number shown is the effective keep, after the default was filled in, and the JSON
    // carries the same one.
    outcome.text += line.apply ? QStringLiteral("Removed what nothing names; packages of the newest %1 versions kept.\n").arg(keep)
                               : QStringLiteral("Dry run: %1 package(s) (%2 bytes) would be removed; --apply removes them.\n")
                                     .arg(removable)
                                     .arg(removableBytes);
    outcome.json = {{QStringLiteral("brands"), results}, {QStringLiteral("applied"), line.apply},
                    {QStringLiteral("keep"), keep}};
    return outcome;
}

// Needs no brand: it asks the storage itself which conditional writes it honours, and succeeds
// only if these are enough to keep two publishers from overwriting each other's records.
KCommandOutcome KUpgradeCommands::checkStorage()
{
    const QString step = QStringLiteral("Check storage");
    KOssGuarantees guarantees;
    const KResult checked = m_storage->checkGuarantees(guarantees);
    // Worded anew under this command's step, but with the kind passed along, so that the caller
    // can still tell one sort of failure from another.
    if (!checked)
        return failed(KResult::failure(step, QStringLiteral("storage"), checked.reason, checked.kind));
    // Wording for people; the JSON below uses the field names instead, so a label can be reworded
    // without breaking scripts. The longest label has 40 characters, which fits the padding of 44.
    const QList<QPair<QString, bool>> answers{
        {QStringLiteral("If-None-Match: * refuses a second write"), guarantees.createIsExclusive},
        {QStringLiteral("If-Match refuses a stale ETag"), guarantees.staleIfMatchRefused},
        {QStringLiteral("If-Match accepts the stored ETag"), guarantees.currentIfMatchAccepted},
        {QStringLiteral("If-None-Match: * on multipart completion"), guarantees.completionIsExclusive},
        {QStringLiteral("An object keeps its write's metadata"), guarantees.keepsWriteIds},
    };
    KCommandOutcome outcome;
    for (const auto &answer : answers)
        outcome.text += answer.first.leftJustified(44) + (answer.second ? QStringLiteral("yes\n") : QStringLiteral("no\n"));
    outcome.json = {{QStringLiteral("createIsExclusive"), guarantees.createIsExclusive},
                    {QStringLiteral("staleIfMatchRefused"), guarantees.staleIfMatchRefused},
                    {QStringLiteral("currentIfMatchAccepted"), guarantees.currentIfMatchAccepted},
                    {QStringLiteral("completionIsExclusive"), guarantees.completionIsExclusive},
                    {QStringLiteral("keepsWriteIds"), guarantees.keepsWriteIds}};
    // The missing guarantees go into the reason itself, because failed() starts a new outcome and
    // the table of answers built above does not come along.
    if (!guarantees.guardsRecords())
        return failed(KResult::failure(step, QStringLiteral("storage"),
                                       QStringLiteral("does not guarantee %1, so two publishers may overwrite each other; "
                                                      "publishing there is refused unless acceptUnguardedWrites=true is set "
                                                      "in the group [storage] of the settings")
                                           .arg(guarantees.missing().join(QStringLiteral("; ")))));
    // Exclusive multipart completion is treated apart from guardsRecords(): without it publishing
    // still goes ahead, and the sentence tells that packages then go up in a single conditional
    // write, with the size limit that brings.
    outcome.text += guarantees.completionIsExclusive
                        ? QStringLiteral("Publishing is guarded: of two publishers one wins, the other is told.\n")
                        : QStringLiteral("Publishing is guarded: of two publishers one wins, the other is told. Packages "
                                         "go up in one conditional write (at most 5 GiB) instead of parts.\n");
    return outcome;
}

// Reads the notes into one form whatever editor wrote them: UTF-8 decoded, no byte order mark, LF
// line ends, no line breaks at the end. *notes is assigned on success alone. An empty file is
// accepted and gives empty notes.
KResult KUpgradeCommands::readNotes(const QString &path, QString *notes)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Returns the reason as text, so an empty string means that the path can be read as a file.
    // Asked before open() to give a clearer message than the system's.
    const QString notAFile = KFileKind::notAFile(path);
    if (!notAFile.isEmpty())
        return KResult::failure(QStringLiteral("Notes"), shown, notAFile);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return KResult::failure(QStringLiteral("Notes"), shown, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    // Checked before readAll(), so that a huge file picked by mistake is not loaded into memory
    // first. Exactly 1048576 bytes still pass; one more is refused as larger than 1024 KB.
    if (file.size() > kMaximumNotesBytes)
        return KResult::failure(QStringLiteral("Notes"), shown,
                                QStringLiteral("is larger than %1 KB; release notes that long are not taken").arg(kMaximumNotesBytes / 1024));
    const QByteArray bytes = file.readAll();
    // The state counts the bytes that are not valid UTF-8. Without it the codec would put
    // replacement characters in their place and damaged notes would be published unnoticed.
    QTextCodec::ConverterState state;
    QString text = QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0)
        return KResult::failure(QStringLiteral("Notes"), shown, QStringLiteral("is not UTF-8 text"));
    // A byte order mark left at the front would become an invisible first character of the log
    // entry.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Must come before the trimming, which looks for LF alone: "Fixed.\r\n\r\n" turns into
    // "Fixed.\n\n" and then into "Fixed.", while untouched it would keep a stray carriage return.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    *notes = text;
    return KResult::success();
}

// Loads the brand's records and reports them without writing, which is why prepareWriting() is not
// called here.
KCommandOutcome KUpgradeCommands::status()
{
    KReleasePublisher publisher(m_storage, m_brand);
    const KResult loaded = publisher.load();
    if (!loaded)
        return failed(loaded);
    const KBrandRecords &records = publisher.records();
    const KVersionRecord &record = records.version;
    // Works out what a rollback would do now. An empty "restored" means there is nothing to go
    // back to, and both the JSON and the text test for that.
    const KRollForward plan = publisher.rollForward();
    // The order of the tests matters: a brand with a version under test reads "testing" even if
    // another version is released, and "released" is what remains once no records and a running
    // test are ruled out.
    const QString state = records.isEmpty() ? QStringLiteral("none")
                          : record.isTesting() ? QStringLiteral("testing")
                                               : QStringLiteral("released");
    KCommandOutcome outcome;
    // What does not exist is given as null, so all keys are present for any brand, including one
    // without records.
    outcome.json = {
        {QStringLiteral("brand"), m_brand},
        {QStringLiteral("folder"), publisher.folder().name()},
        {QStringLiteral("state"), state},
        {QStringLiteral("released"), packageJson(record.version(), record.releasedPackage())},
        {QStringLiteral("test"), packageJson(record.testVersion(), record.testPackage())},
        {QStringLiteral("previous"), packageJson(record.previousVersion(), record.previousPackage())},
        {QStringLiteral("restoredVersion"), record.restoredVersion().isEmpty() ? QJsonValue() : QJsonValue(record.restoredVersion())},
        {QStringLiteral("highestUsedVersion"), publisher.highestUsedVersion().isEmpty() ? QJsonValue() : QJsonValue(publisher.highestUsedVersion())},
        {QStringLiteral("nextVersion"), publisher.proposedVersion().isEmpty() ? QJsonValue() : QJsonValue(publisher.proposedVersion())},
        {QStringLiteral("rollback"), plan.restored.isEmpty() ? QJsonValue()
                                     : QJsonValue(QJsonObject{{QStringLiteral("restores"), plan.restored},
                                                              {QStringLiteral("withdraws"), plan.withdrawn},
                                                              {QStringLiteral("newVersion"), plan.newVersion}})},
    };
    // Follows the JSON, except that the "restores" row appears only when the released version is
    // an earlier package published again, and that highestUsedVersion is not shown.
    outcome.text = row(QStringLiteral("brand"), m_brand + QStringLiteral(" (") + publisher.folder().name() + QLatin1Char(')'))
                   + row(QStringLiteral("state"), records.isEmpty() ? QStringLiteral("no records yet (first upgrade)") : state)
                   + packageText(QStringLiteral("released"), record.version(), record.releasedPackage())
                   + packageText(QStringLiteral("test"), record.testVersion(), record.testPackage())
                   + packageText(QStringLiteral("previous"), record.previousVersion(), record.previousPackage())
                   + (record.restoredVersion().isEmpty() ? QString()
                                                         : row(QStringLiteral("restores"), record.restoredVersion()))
                   + row(QStringLiteral("rollback"), plan.restored.isEmpty()
                                                         ? QStringLiteral("nothing to restore")
                                                         : QStringLiteral("would publish %1 again as %2 in place of %3")
                                                               .arg(plan.restored, plan.newVersion, plan.withdrawn))
                   + row(QStringLiteral("next"), publisher.proposedVersion().isEmpty() ? QStringLiteral("none")
                                                                                       : publisher.proposedVersion());
    return outcome;
}

// Checks version, source folder and target in that order before packing starts, so a typing error
// costs no time. Nothing is sent to storage.
KCommandOutcome KUpgradeCommands::make(const QString &folder, const QString &version, const QString &outFolder)
{
    const QString step = QStringLiteral("Make");
    if (!KVersionNumber::isValid(version))
        return refused(step, QStringLiteral("version \"%1\"").arg(version),
                       QStringLiteral("is not a version number (digits with an optional fractional part, such as 1.24)"));
    if (!QFileInfo(folder).isDir())
        return refused(step, QDir::toNativeSeparators(folder), QStringLiteral("is not a folder"));
    QString target = outFolder;
    if (target.isEmpty()) {
        // An empty answer means that the temporary folder can be used. It is asked only when no
        // output folder was given, since that folder is not the target otherwise.
        const QString tempProblem = KUpgradeSettings::tempFolderProblem();
        if (!tempProblem.isEmpty())
            return refused(step, QStringLiteral("temporary folder"), tempProblem);
        // mkpath(), in the branch below, creates missing parents as well and also succeeds when
        // the folder is there already, so folderProblem() runs only after a real failure.
        target = QDir::tempPath();
    } else if (!QDir().mkpath(target)) {
        return refused(step, QDir::toNativeSeparators(target), folderProblem(target));
    }
    // Made absolute so that the path printed at the end works from any current folder. The version
    // enters the file name in the form that KVersionNumber::tag() gives it.
    const QString packagePath = KPackageBuilder::packagePath(QDir(target).absolutePath(), m_brand, KVersionNumber::tag(version));
    const QString label = QStringLiteral("Packing %1").arg(QFileInfo(packagePath).fileName());
    KResult made;
    {
        // compressDir() learns of Ctrl-C through the false that show() returns, so the guard has
        // to exist for the whole call. finish() follows before anything else is printed, or the
        // next message would land on the progress line.
        const KInterruptGuard interrupts;
        made = KPackageBuilder::compressDir(packagePath, folder,
                                            [&](qint64 done, qint64 total) { return m_progress.show(label, done, total); });
        m_progress.finish();
    }
    if (!made)
        return failed(made);
    KCommandOutcome outcome;
    // The size is read from the finished file, so it is that of the package, not of the folder
    // packed into it.
    outcome.json = {{QStringLiteral("package"), QDir::toNativeSeparators(packagePath)},
                    {QStringLiteral("version"), version},
                    {QStringLiteral("size"), double(QFileInfo(packagePath).size())}};
    outcome.text = QDir::toNativeSeparators(packagePath) + QLatin1Char('\n');
    return outcome;
}

// Reads and checks the notes before the storage is contacted, so that a bad notes file stops the
// command with nothing sent. The package goes up as a test version; release() is a separate step.
KCommandOutcome KUpgradeCommands::upload(const QString &packagePath, const QString &version, const QString &notesFile, bool replace)
{
    KUploadRequest request;
    request.packagePath = packagePath;
    request.version = version;
    // Carries the --replace answer into the request, as a command line run cannot stop and ask for
    // confirmation half-way.
    request.confirmed = replace;
    const KResult notesRead = readNotes(notesFile, &request.notes);
    if (!notesRead)
        return failed(notesRead);
    // The log is written in the locale's encoding, not in UTF-8, so valid notes may still hold
    // characters it cannot store; encoding them would put substitutes into the log. The same codec
    // goes to publisher.upload(), so the check and the writing agree.
    QTextCodec *logCodec = QTextCodec::codecForLocale();
    if (!logCodec->canEncode(request.notes))
        return refused(QStringLiteral("Notes"), QDir::toNativeSeparators(notesFile),
                       QStringLiteral("holds characters that the log's encoding (%1) cannot store")
                           .arg(QString::fromLatin1(logCodec->name())));

    KReleasePublisher publisher(m_storage, m_brand);
    prepareWriting(publisher);
    const KResult loaded = publisher.load();
    if (!loaded)
        return failed(loaded);
    KResult uploaded;
    {
        const KInterruptGuard interrupts;
        // The callback's return value is the way to cancel: show() returns false after Ctrl-C and
        // the transfer stops. An empty callback replaces it afterwards, so that nothing draws on
        // the line once it has been finished.
        publisher.setProgress([this](const QString &key, qint64 done, qint64 total) {
            return m_progress.show(QStringLiteral("Uploading %1").arg(key), done, total);
        });
        uploaded = publisher.upload(request, logCodec);
        publisher.setProgress(KTransferCallback());
        m_progress.finish();
    }
    if (!uploaded)
        return failed(uploaded);
    // In a dry run success means that the step was worked out, not carried out, so the report of
    // an uploaded package below would be untrue.
    if (m_dryRun)
        return planned(publisher);
    const KVersionRecord &record = publisher.records().version;
    // Digest and size are reported from the record after the upload, so the user sees what was
    // recorded rather than what was asked for.
    const KRecordedPackage package = record.testPackage();
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("testVersion"), version},
                    {QStringLiteral("releasedVersion"), record.version().isEmpty() ? QJsonValue() : QJsonValue(record.version())},
                    {QStringLiteral("package"), packageJson(version, package)}};
    // All values go into one arg() call, which fills the places in a single pass. With chained
    // calls a file name containing "%2" would have the version put into it.
    outcome.text = QStringLiteral("Uploaded %1 as test version %2 of %3 (SHA-256 %4, %5 bytes); users still get %6.\n")
                       .arg(QFileInfo(packagePath).fileName(), version, m_brand, package.sha256, package.size,
                            record.version().isEmpty() ? QStringLiteral("no version") : record.version());
    return outcome;
}

// Turns the version under test into the released one. The address check and signing are set before
// load(), so they are in place by the time release() needs them.
KCommandOutcome KUpgradeCommands::release(const KCommandLine &line)
{
    KReleasePublisher publisher(m_storage, m_brand);
    publisher.setAddressCheck(KUpgradeSettings::checkPackageAddress(KUpgradeSettings::deploymentSettingsPath()));
    prepareWriting(publisher);
    const KResult loaded = publisher.load();
    if (!loaded)
        return failed(loaded);
    // A copy, not a reference: releasing changes the publisher's records, and the version that was
    // replaced is needed for the report afterwards.
    const KVersionRecord before = publisher.records().version;
    // A version named by the user is passed on even if another one is under test, leaving
    // publisher.release() to compare them; without one, the version just loaded as the test
    // version is expected. That value also goes into the report.
    const QString expected = line.hasExpectedVersion ? line.expectedVersion : before.testVersion();
    const KResult released = withProgress(publisher, [&] { return publisher.release(expected); });
    if (!released)
        return failed(released);
    if (m_dryRun)
        return planned(publisher);
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("version"), expected},
                    {QStringLiteral("replaced"), before.version().isEmpty() ? QJsonValue() : QJsonValue(before.version())}};
    outcome.text = QStringLiteral("Released %1 of %2%3.\n")
                       .arg(expected, m_brand,
                            before.version().isEmpty() ? QString() : QStringLiteral(" in place of %1").arg(before.version()));
    return outcome;
}

// Goes back by going forward: the earlier package is published again under a new, higher number.
// With 1.24 released and 1.23 before it, the plan could restore 1.23 as 1.25 and withdraw 1.24.
KCommandOutcome KUpgradeCommands::rollback()
{
    KReleasePublisher publisher(m_storage, m_brand);
    publisher.setAddressCheck(KUpgradeSettings::checkPackageAddress(KUpgradeSettings::deploymentSettingsPath()));
    prepareWriting(publisher);
    const KResult loaded = publisher.load();
    if (!loaded)
        return failed(loaded);
    const KVersionRecord before = publisher.records().version;
    // Taken before the step, like the record above. Afterwards the records describe the new
    // release, and asking again would give the plan for the next rollback.
    const KRollForward plan = publisher.rollForward();
    const KResult rolledBack = withProgress(publisher, [&] { return publisher.rollback(QTextCodec::codecForLocale()); });
    if (!rolledBack)
        return failed(rolledBack);
    if (m_dryRun)
        return planned(publisher);
    // Read after the step on purpose: these are the digest and size recorded for the version now
    // released.
    const KRecordedPackage package = publisher.records().version.releasedPackage();
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("version"), plan.newVersion},
                    {QStringLiteral("restores"), plan.restored},
                    {QStringLiteral("withdrawn"), plan.withdrawn},
                    {QStringLiteral("package"), packageJson(plan.newVersion, package)},
                    {QStringLiteral("testVersion"), before.isTesting() ? QJsonValue(before.testVersion()) : QJsonValue()}};
    // The last place is filled only if a test was running. Its version number may no longer lie
    // above the new release, so the user is told to upload it again under a higher one.
    outcome.text = QStringLiteral("Released %1 of %2 with the package of %3 (SHA-256 %4, %5 bytes) in place of %6%7.\n")
                       .arg(plan.newVersion, m_brand, plan.restored, package.sha256, package.size, plan.withdrawn,
                            before.isTesting()
                                ? QStringLiteral("; test version %1 is still under test, but must be uploaded again "
                                                 "above %2 to be released")
                                      .arg(before.testVersion(), plan.newVersion)
                                : QString());
    return outcome;
}

// The frame around release() and rollback(): guard and callback are in place before the step runs,
// and the callback is removed and the line ended before the result goes back. The step runs inside
// this call, so lambdas that capture the caller's locals by reference are fine.
KResult KUpgradeCommands::withProgress(KReleasePublisher &publisher, const std::function<KResult()> &step)
{
    const KInterruptGuard interrupts;
    publisher.setProgress([this](const QString &key, qint64 done, qint64 total) {
        // The publisher reports both storage keys and full addresses here. A name containing "://"
        // is an address that is being read, so "Transferring" would mislead.
        const QString label = key.contains(QLatin1String("://")) ? QStringLiteral("Reading %1") : QStringLiteral("Transferring %1");
        return m_progress.show(label.arg(key), done, total);
    });
    const KResult result = step();
    publisher.setProgress(KTransferCallback());
    m_progress.finish();
    return result;
}

// "add" and "delete" need a second operand, the picture's path or the stored name. Any other
// action lists the images, one per line, so that the names can be used with "delete".
KCommandOutcome KUpgradeCommands::splash(const QStringList &operands)
{
    const QString action = operands.at(0);
    if (action == QLatin1String("add"))
        return addSplashImage(operands.at(1));
    if (action == QLatin1String("delete"))
        return deleteSplashImage(operands.at(1));
    KSplashStore store(m_storage, m_brand);
    QStringList names;
    const KResult listed = store.list(names);
    if (!listed)
        return failed(listed);
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("images"), QJsonArray::fromStringList(names)}};
    for (const QString &name : qAsConst(names))
        outcome.text += name + QLatin1Char('\n');
    return outcome;
}

// All checks run before the storage is touched, from the cheapest to the most specific: a file, a
// picture, a JPEG, readable dimensions, not too large. The picture is then stored unchanged.
KCommandOutcome KUpgradeCommands::addSplashImage(const QString &path)
{
    const QString step = QStringLiteral("Add");
    const QString shown = QDir::toNativeSeparators(path);
    const QString notAFile = KFileKind::notAFile(path);
    if (!notAFile.isEmpty())
        return refused(step, shown, notAFile);
    // The type comes from the file's name and content together. Two tests follow so that a text
    // file is told it is no picture, while a PNG is told which program converts it.
    const QString type = QMimeDatabase().mimeTypeForFile(path).name();
    if (!type.startsWith(QLatin1String("image/")))
        return refused(step, shown, QStringLiteral("is not a picture (%1)").arg(type));
    // Without an image library the picture is stored as it is, so it must be ready for the splash screen.
    if (type != QLatin1String("image/jpeg"))
        return refused(step, shown,
                       QStringLiteral("is %1, not JPEG; kvupgrade stores JPEG pictures as they are (KvUpgrade's window converts others)")
                           .arg(type));
    QSize size;
    const KResult sized = KJpegInfo::readSize(path, &size);
    // Only the reason is taken over; step and object are replaced so that the message names the
    // path as the user typed it, like the other refusals here.
    if (!sized)
        return refused(step, shown, sized.reason);
    const QSize maximum = KSplashStore::maximumImageSize();
    // Either side being too long is enough to refuse, and a picture of exactly the maximum size is
    // accepted. Width and height are not swapped for upright pictures.
    if (size.width() > maximum.width() || size.height() > maximum.height())
        return refused(step, shown,
                       QStringLiteral("is %1 x %2 pixels; splash images are at most %3 x %4 (KvUpgrade's window scales larger ones)")
                           .arg(size.width())
                           .arg(size.height())
                           .arg(maximum.width())
                           .arg(maximum.height()));

    KSplashStore store(m_storage, m_brand);
    // The folder and what is in it are deleted when this object goes out of scope, so it has to
    // stay alive until addAndCount() has returned. The XXXXXX is replaced by random characters,
    // which lets several runs work side by side.
    const QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kvupgrade-XXXXXX"));
    KSplashStore::Addition addition;
    {
        const KInterruptGuard interrupts;
        store.setProgress([this](const QString &key, qint64 done, qint64 total) {
            return m_progress.show(QStringLiteral("Uploading %1").arg(key), done, total);
        });
        addition = store.addAndCount(path, work.path());
        store.setProgress(KTransferCallback());
        m_progress.finish();
    }
    if (!addition.added)
        return failed(addition.added);
    // Storing the image and updating the count are separate results. If the second fails, the
    // image is in the storage already, so the message names it to keep the user from adding it
    // twice.
    const KResult &counted = addition.counted;
    if (!counted)
        return failed(KResult::failure(counted.step, counted.object,
                                       QStringLiteral("%1 (the image was stored as %2)").arg(counted.reason, addition.name)));
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("added"), addition.name}, {QStringLiteral("count"), addition.count}};
    outcome.text = QStringLiteral("Stored as %1; %2 stored.\n").arg(addition.name, imageCount(addition.count));
    return outcome;
}

// Deletes one image, after which the store renumbers the remaining ones and updates the count.
// Names printed by an earlier listing may therefore stand for other images afterwards.
KCommandOutcome KUpgradeCommands::deleteSplashImage(const QString &name)
{
    KSplashStore store(m_storage, m_brand);
    QStringList names;
    const KResult listed = store.list(names);
    if (!listed)
        return failed(listed);
    // The name must match a stored one exactly, including upper and lower case. Asking the list
    // first means that a mistyped name changes nothing.
    if (!names.contains(name))
        return refused(QStringLiteral("Delete"), store.folder().key(name), QStringLiteral("is not one of the brand's splash images"));
    const QTemporaryDir work(QDir::tempPath() + QStringLiteral("/kvupgrade-XXXXXX"));
    const KSplashStore::Removal removal = store.removeAndRenumber(name, work.path());
    if (!removal.removed)
        return failed(removal.removed);
    // From here on the image is gone, so a failure in the follow-up steps must say so. They are
    // looked at in the order in which they depend on each other, and the first that failed is
    // reported.
    for (const KResult &step : {removal.renumbered, removal.counted}) {
        if (!step)
            return failed(KResult::failure(step.step, step.object, QStringLiteral("%1 (%2 was deleted)").arg(step.reason, name)));
    }
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("deleted"), name}, {QStringLiteral("count"), removal.count}};
    outcome.text = QStringLiteral("Deleted %1; %2 stored.\n").arg(name, imageCount(removal.count));
    return outcome;
}

// Shared by upload, release and rollback, and to be called before their step: without it a
// publisher would neither sign with the brand's settings nor know that this is a dry run.
void KUpgradeCommands::prepareWriting(KReleasePublisher &publisher)
{
    publisher.setSigning(KReleaseSigning::fromSettings(KUpgradeSettings::deploymentSettingsPath(), m_brand));
    publisher.setDryRun(m_dryRun);
}

// The dry-run report, called after a step that succeeded with m_dryRun set. The writes keep the
// order of the plan, as the order in which objects are written is part of what the user wants to
// check.
KCommandOutcome KUpgradeCommands::planned(const KReleasePublisher &publisher)
{
    const KPublishPlan &plan = publisher.plan();
    KCommandOutcome outcome;
    QJsonArray writes;
    outcome.text = QStringLiteral("Dry run: nothing was written. The step would write, in this order:\n");
    for (const KPlannedWrite &write : plan.writes) {
        QJsonObject object{{QStringLiteral("key"), write.key},
                           {QStringLiteral("condition"), write.condition},
                           {QStringLiteral("what"), write.what},
                           {QStringLiteral("size"), double(write.size)}};
        // Contents are decoded as UTF-8 here, which does not suit Update.txt in the locale's
        // encoding; .txt files are left out, and that record is given in full below.
        if (!write.content.isEmpty() && !write.key.endsWith(QLatin1String(".txt")))
            object.insert(QStringLiteral("content"), QString::fromUtf8(write.content));
        writes.append(object);
        outcome.text += QStringLiteral("  %1  (%2, %3 bytes)\n      %4\n").arg(write.key, write.condition).arg(write.size).arg(write.what);
    }
    const QTextCodec *codec = QTextCodec::codecForLocale();
    const QString before = codec->toUnicode(plan.recordBefore);
    const QString after = codec->toUnicode(plan.recordAfter);
    // A brand's first record has nothing before it: the text then says "(none)" and the JSON gives
    // null, while recordAfter is a string in either case.
    outcome.text += QStringLiteral("Update.txt before:\n%1\nUpdate.txt after:\n%2")
                        .arg(before.isEmpty() ? QStringLiteral("(none)\n") : before, after);
    if (!outcome.text.endsWith(QLatin1Char('\n')))
        outcome.text += QLatin1Char('\n');
    outcome.json = {{QStringLiteral("dryRun"), true},
                    {QStringLiteral("writes"), writes},
                    {QStringLiteral("recordBefore"), plan.recordBefore.isEmpty() ? QJsonValue() : QJsonValue(before)},
                    {QStringLiteral("recordAfter"), after}};
    return outcome;
}

// The findings are turned into text and JSON before success is looked at, so a failed check still
// shows everything that was found.
KCommandOutcome KUpgradeCommands::verify(bool all)
{
    KReleaseVerifier verifier(m_storage, m_brand);
    verifier.configureFromSettings(KUpgradeSettings::deploymentSettingsPath());
    KResult verified;
    {
        const KInterruptGuard interrupts;
        verifier.setProgress([this](const QString &key, qint64 done, qint64 total) {
            return m_progress.show(QStringLiteral("Reading %1").arg(key), done, total);
        });
        verified = verifier.verify(all);
        m_progress.finish();
    }
    KCommandOutcome outcome;
    QJsonArray findings;
    for (const KVerifyFinding &finding : verifier.findings()) {
        // Whatever is neither Ok nor Note counts as a mismatch, so a kind added later would show
        // up as a problem instead of passing unnoticed.
        const QString kind = finding.kind == KVerifyFinding::Ok     ? QStringLiteral("ok")
                             : finding.kind == KVerifyFinding::Note ? QStringLiteral("note")
                                                                     : QStringLiteral("mismatch");
        findings.append(QJsonObject{{QStringLiteral("kind"), kind},
                                    {QStringLiteral("object"), finding.object},
                                    {QStringLiteral("text"), finding.text}});
        // "MISMATCH", the longest kind, has 8 letters, so a width of 10 leaves two spaces before
        // the object.
        outcome.text += kind.toUpper().leftJustified(10) + finding.object + QStringLiteral(": ") + finding.text + QLatin1Char('\n');
    }
    outcome.json = {{QStringLiteral("brand"), m_brand},
                    {QStringLiteral("mismatches"), verifier.mismatches()},
                    {QStringLiteral("findings"), findings}};
    if (!verified) {
        // Every finding is shown; the failure line names the first mismatch.
        outcome.result = verified;
        return outcome;
    }
    outcome.text += QStringLiteral("%1 verifies.\n").arg(m_brand);
    return outcome;
}

// Makes the pair in two steps: the private key file first, then the public key as text beside it.
// Works on local files and uses neither the brand nor the storage.
KCommandOutcome KUpgradeCommands::keygen(const QString &privateKeyPath)
{
    QByteArray publicKey;
    const KResult made = KReleaseSigning::generateKeyPair(privateKeyPath, &publicKey);
    if (!made)
        return failed(made);
    const QString publicText = KStatementVerifier::keyToText(publicKey);
    // The ending is appended, not exchanged: "release.key" gives "release.key.pub", so the two
    // paths cannot be the same.
    const QString publicPath = privateKeyPath + QStringLiteral(".pub");
    QSaveFile publicFile(publicPath);
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a full disk leaves
    // no half-written key. The private key exists by then, and the refusal tells where it is.
    if (!publicFile.open(QIODevice::WriteOnly) || publicFile.write(publicText.toLatin1() + '\n') < 0 || !publicFile.commit())
        return refused(QStringLiteral("Key pair"), QDir::toNativeSeparators(publicPath),
                       QStringLiteral("cannot be written: %1 (the private key is in %2)")
                           .arg(publicFile.errorString(), QDir::toNativeSeparators(privateKeyPath)));
    KCommandOutcome outcome;
    outcome.json = {{QStringLiteral("privateKeyFile"), QDir::toNativeSeparators(privateKeyPath)},
                    {QStringLiteral("publicKeyFile"), QDir::toNativeSeparators(publicPath)},
                    {QStringLiteral("publicKey"), publicText},
                    {QStringLiteral("keyId"), KStatementVerifier::keyId(publicKey)}};
    // arg() fills every place with the same number, so the private key's path and the public key
    // each appear twice: once in the explanation and once in the settings lines.
    outcome.text = QStringLiteral("Private key: %1 (readable by you only; keep it out of the settings file)\n"
                                  "Public key:  %2 (also in %3)\n"
                                  "List it in KvUpgrade.settings.ini:\n[signing]\npublicKeys=%2\nprivateKeyFile=%1\n")
                       .arg(QDir::toNativeSeparators(privateKeyPath), publicText, QDir::toNativeSeparators(publicPath));
    return outcome;
}
