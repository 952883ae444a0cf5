/*
 * Runs everything the window does with whole schemes: choosing, opening, creating, deleting,
 * restoring, comparing and updating them, and exporting their pictures. The session does the work
 * on the files, while the methods here ask, show progress and report. Steps that replace or remove
 * the open scheme first have the browser release its table, and afterwards the selector is filled
 * again. Choosing a file name leads through schemeChosen() to openScheme(), which also brings in
 * new rows from the product database. Read-only state is shown again after each opening and when
 * the periodic lock refresh fails.
 */
#include "KSchemeBar.h"

#include "KBackupStep.h"
#include "KInputNameWidget.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KOemSettings.h"
#include "KPictureExport.h"
#include "KProgress.h"
#include "KRestoreBackupDialog.h"
#include "KSchemeCompareDialog.h"
#include "KSchemeLock.h"
#include "KSchemeName.h"
#include "KSchemeSession.h"
#include "KTableBrowser.h"
#include "KvNames.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlTableModel>
#include <QTimer>

KSchemeBar::KSchemeBar(KSchemeSession &session, KTableBrowser &browser, const Widgets &widgets, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_browser(browser)
    , m_widgets(widgets)
    , m_window(window)
    , m_lockRefresh(new QTimer(this))
{
    // The interval is in milliseconds, the constant in seconds. The timer runs for the life of
    // this object, whether or not a scheme is open.
    m_lockRefresh->setInterval(KSchemeLock::kRefreshSeconds * 1000);
    connect(m_lockRefresh, &QTimer::timeout, this, &KSchemeBar::refreshLock);
    m_lockRefresh->start();
}

void KSchemeBar::openMaster()
{
    // A master that is there but cannot be read (damaged, locked) is named;
    // the window still opens on the schemes.
    const KResult opened = m_session.openMaster(KOemSettings::productDbPassword());
    // A product database that is simply absent brings no box here; showNotices() mentions it in
    // the window instead.
    if (!opened && QFileInfo::exists(m_session.masterPath())) {
        KModal::warning(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The product database could not be opened; schemes can be edited, but no new scheme "
                           "can be made.\n%1")
                            .arg(opened.reason));
    }
}

// Collects the reasons why parts of the window are off and shows them as a text and as tooltips.
// If only the configuration is unusable, the new scheme button is off with that reason, while
// picture export stays on because it depends on the product database alone.
void KSchemeBar::showNotices()
{
    const bool masterOpen = m_session.isMasterOpen();
    const KOemConfig &config = m_session.config();
    QStringList notices;
    if (!masterOpen) {
        const QString master = QDir::toNativeSeparators(m_session.masterPath());
        notices.append(QFileInfo::exists(master)
                           ? tr("The product database %1 could not be opened: schemes can be opened and edited, "
                                "but making a new scheme, adding a table and exporting pictures need it.")
                                 .arg(master)
                           : tr("No product database (%1): schemes can be opened and edited, but making a new "
                                "scheme, adding a table and exporting pictures need it.")
                                 .arg(master));
    }
    if (!config.isUsable()) {
        notices.append(tr("The table configuration %1 cannot be used: %2.")
                           .arg(config.result().object, config.result().reason));
    }
    m_widgets.notice->setText(notices.join(QLatin1Char('\n')));
    m_widgets.notice->setVisible(!notices.isEmpty());

    QPushButton *newScheme = m_widgets.newScheme;
    newScheme->setEnabled(masterOpen && config.isUsable());
    newScheme->setToolTip(newScheme->isEnabled() ? QString() : notices.join(QLatin1Char('\n')));
    m_widgets.exportPictures->setEnabled(masterOpen);
    // constFirst() needs a filled list. It is evaluated only without the product database, and in
    // that case its notice was appended first.
    m_widgets.exportPictures->setToolTip(masterOpen ? QString() : notices.constFirst());
}

// Leaves the selector's signals on, unlike showSchemes(). Filling an empty QComboBox makes its
// first item current, so code connected to the index change reacts to the refill.
void KSchemeBar::refreshSchemeList()
{
    const QStringList names = m_session.schemeFileNames();
    m_widgets.schemes->clear();
    m_widgets.schemes->insertItems(m_widgets.schemes->count(), names);
    showReadOnlyState();
}

// Fills the selector again and opens the named scheme, or the first one if that name is not
// listed. With no scheme at all the current text is empty and schemeChosen() opens nothing.
void KSchemeBar::showSchemes(const QString &fileName)
{
    QComboBox *schemes = m_widgets.schemes;
    {
        // Clearing and filling would each change the index and could open a scheme on the way.
        // With signals blocked, the one opening is the explicit call below.
        const QSignalBlocker quiet(schemes);
        schemes->clear();
        schemes->insertItems(0, m_session.schemeFileNames());
        // findText() gives -1 for a name that is gone, which qMax turns into 0, the first scheme.
        schemes->setCurrentIndex(qMax(0, schemes->findText(fileName, Qt::MatchExactly)));
    }
    schemeChosen(schemes->currentText());
    showReadOnlyState();
}

void KSchemeBar::schemeChosen(const QString &fileName)
{
    if (!fileName.isEmpty())
        openScheme(fileName);
}

// The order matters: the browser lets go of the old table before the session changes schemes, and
// new rows are merged before the first table is shown, so that it shows them. The steps after the
// opening run even if it failed, and the failure is reported at the end.
void KSchemeBar::openScheme(const QString &fileName)
{
    // Both outcomes live outside the block, so that their boxes open only after the progress has
    // gone.
    KResult opened;
    QString mergeProblem;
    {
        // From here until the first table is shown, no click reaches the window.
        KProgress progress(m_window, tr("Opening the scheme %1...").arg(fileName), 1, false);
        m_browser.releaseTable();
        opened = m_session.openScheme(fileName);
        m_browser.refreshFurtherTables();
        // A scheme that another program edits gets its new rows there.
        if (!m_session.isReadOnly())
            mergeProblem = mergeNewMasterRows(progress);
        m_browser.showFirstConfiguredTable();
    }
    showReadOnlyState();
    if (!opened)
        KModal::warning(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme %1 could not be opened:\n%2").arg(opened.object, opened.reason));
    if (!mergeProblem.isEmpty())
        KModal::information(m_window, QString(), mergeProblem);
}

// Counts as read-only only while a scheme is open. With none open the delete button stays on, and
// deleteScheme() answers that there is nothing to delete.
void KSchemeBar::showReadOnlyState()
{
    const bool readOnly = m_session.isSchemeOpen() && m_session.isReadOnly();
    m_widgets.readOnly->setText(readOnly ? tr("Opened read-only: %1.").arg(m_session.readOnlyReason()) : QString());
    m_widgets.readOnly->setVisible(readOnly);
    m_widgets.deleteScheme->setEnabled(!readOnly);
    m_browser.showReadOnlyState();
}

void KSchemeBar::refreshLock()
{
    // While the refresh succeeds nothing on screen changes; a failure makes the window show the
    // session's present state.
    if (!m_session.refreshLock())
        showReadOnlyState();
}

// Returns the text to show the user, or an empty one if all went well. openScheme() shows it
// later, since its progress is still up while this runs.
QString KSchemeBar::mergeNewMasterRows(KProgress &progress)
{
    const QString merging = tr("Adding the new rows of the product database...");
    progress.setLabel(merging);
    // The second callback switches the progress label: to the backup while the session reports one
    // running, and back to the merging text afterwards.
    const KSchemeStore::Merge merge = m_session.mergeNewMasterRows(
        progress.callback(),
        [&](bool backingUp) { progress.setLabel(backingUp ? tr("Backing up the scheme...") : merging); });
    // Looked at first, since without a backup no rows were added and the counts below say nothing.
    if (!merge.backup)
        return tr("The new rows of the product database were not added: the scheme could not be backed up.\n%1")
            .arg(merge.backup.message());
    // A failure can come without a count. No failed rows but a failure text leads to the last
    // message; three failed rows lead to the one with the count, the first failure and the
    // statements.
    if (merge.failedRows == 0 && merge.firstFailure.isEmpty())
        return QString();
    if (merge.failedRows > 0) {
        return tr("%n row(s) of the product database could not be added to the scheme.", nullptr, merge.failedRows)
               + QLatin1Char('\n') + merge.firstFailure + QStringLiteral("\n\n")
               + merge.failedStatements.join(QLatin1Char('\n'));
    }
    return tr("The new rows of the product database could not be added to the scheme:\n%1").arg(merge.firstFailure);
}

void KSchemeBar::createScheme()
{
    // The button is off without the product database or a usable configuration.
    if (!m_widgets.newScheme->isEnabled())
        return;
    // A name that cannot be used is asked for again, as it was typed, so that it can be mended.
    QString name;
    // Three ways lead out: cancelling or an empty name ends the method, and a name without a
    // problem leaves the loop. Otherwise the dialog opens again with the typed name.
    for (;;) {
        KInputNameWidget input(name, tr("Input OEM Name"), tr("Name"), nullptr);
        input.exec();
        if (input.result() != QDialog::Accepted)
            return;
        name = input.inputText;
        if (name.isEmpty())
            return;
        QString problem = KSchemeName::problem(name);
        // Also a name typed with its ending, or in other letter case where the file system ignores case.
        const QString file = name.endsWith(KvNames::schemeEnding()) ? name : name + KvNames::schemeEnding();
        const bool listed = m_widgets.schemes->findText(name + KvNames::schemeEnding(),
                                                        Qt::MatchExactly | Qt::MatchCaseSensitive)
                            >= 0;
        // The list is compared with exact letter case, whereas the file check follows the file
        // system's own rules, so each can find a clash that the other misses. An earlier problem
        // with the name is kept and not overwritten.
        if (problem.isEmpty() && (listed || QFileInfo::exists(m_session.schemePath(file))))
            problem = TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists."));
        if (problem.isEmpty())
            break;
        KModal::information(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")), problem);
    }
    const QString fileName = name + KvNames::schemeEnding();
    makeScheme(name);
    refreshSchemeList();
    // makeScheme() returns no result, so success is read from the refilled list. If the name is
    // not there, the selection stays where the refill left it.
    const int created = m_widgets.schemes->findText(fileName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (created >= 0)
        m_widgets.schemes->setCurrentIndex(created);
}

void KSchemeBar::makeScheme(const QString &name)
{
    // The shown table is released before the session creates the new scheme.
    m_browser.releaseTable();
    KSchemeStore::Creation creation;
    {
        KProgress progress(m_window, tr("Copying the product tables into the new scheme..."), 1, false);
        creation = m_session.createScheme(name, progress.callback());
    }
    const QString warning = TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning"));
    const QString leftOut = creation.tableFailures.join(QLatin1Char('\n'));
    switch (creation.status) {
    case KSchemeStore::Creation::NameTaken:
        KModal::information(m_window, warning,
                            TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists.")));
        return;
    case KSchemeStore::Creation::TablesFailed:
        KModal::warning(m_window, warning,
                        tr("The scheme was not created: its tables could not be copied:\n%1").arg(leftOut));
        return;
    // These two cases share their handling because tables may have been left out in both. A file
    // failure after left-out tables therefore gives two boxes, tables first.
    case KSchemeStore::Creation::Created:
    case KSchemeStore::Creation::FileFailed:
        if (!leftOut.isEmpty())
            KModal::warning(m_window, warning,
                            tr("These tables could not be copied into the new scheme:\n%1").arg(leftOut));
        if (creation.status == KSchemeStore::Creation::FileFailed)
            KModal::warning(m_window, warning,
                            tr("The scheme file %1 could not be created:\n%2").arg(creation.path, creation.reason));
        return;
    }
}

void KSchemeBar::deleteScheme()
{
    if (!m_session.isSchemeOpen()) {
        KModal::information(m_window, tr("Error"), tr("Current scheme is empty."));
        return;
    }
    if (KModal::question(m_window, tr("Question"), tr("Do you want to delete the scheme?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The backup step comes after the user's yes and before anything is released or removed. If it
    // returns false, the scheme and the shown table stay as they are.
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("delete-scheme")))
        return;
    // The view must let go of the table before the session removes the scheme it belongs to.
    m_browser.releaseTable();
    const KResult removed = m_session.removeScheme();
    if (!removed) {
        KModal::warning(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme file %1 could not be deleted:\n%2").arg(removed.object, removed.reason));
    }
    // Runs after a failed removal too, so that the list shows the files as they are now.
    refreshSchemeList();
}

void KSchemeBar::popMenu()
{
    QMenu menu;
    menu.addAction(tr("Restore backup..."), this, &KSchemeBar::restoreBackup);
    menu.addAction(tr("Compare..."), this, &KSchemeBar::compareScheme);
    QAction *updateAll = menu.addAction(tr("Update all schemes from master"), this, &KSchemeBar::updateAllSchemes);
    // Set each time the menu opens. Updating needs the rows of the product database and a usable
    // configuration that says which tables to treat.
    updateAll->setEnabled(m_session.isMasterOpen() && m_session.config().isUsable());
    menu.exec(QCursor::pos());
}

void KSchemeBar::restoreBackup()
{
    // Remembered before anything changes, because a failed restore has to open this scheme again.
    const QString openScheme = m_session.schemeFileName();
    // The open scheme's backups come first; deleted schemes are listed too.
    const QList<KSchemeBackup::Entry> entries = m_session.backups();
    if (entries.isEmpty()) {
        KModal::information(m_window, tr("Restore backup"), tr("There is no backup to restore."));
        return;
    }
    const int chosen = KRestoreBackupDialog(entries, m_window).choose();
    if (chosen < 0)
        return;
    const KSchemeBackup::Entry backup = entries.at(chosen);
    const QString fileName = m_session.schemeFileOf(backup);
    const QString described = KRestoreBackupDialog::describe(backup);
    // The wording depends on whether the scheme's file still exists: replacing mentions the backup
    // of the present state, bringing back a deleted scheme has none to mention.
    const QString question =
        QFileInfo::exists(m_session.schemePath(fileName))
            ? tr("Replace the scheme %1 by this backup?\n%2\nThe scheme as it is now is backed up first.")
                  .arg(backup.scheme, described)
            : tr("Bring back the deleted scheme %1 from this backup?\n%2").arg(backup.scheme, described);
    if (KModal::question(m_window, tr("Question"), question) != QMessageBox::Yes)
        return;

    // The block ends the progress before showSchemes() starts the one for opening.
    KResult restored;
    {
        KProgress progress(m_window, tr("Restoring the backup..."), 1, false);
        m_browser.releaseTable();
        restored = m_session.restore(backup);
    }
    // After a success the restored scheme is opened, even if another one was open before; after a
    // failure the earlier one comes back.
    showSchemes(restored ? fileName : openScheme);
    if (restored)
        KModal::information(m_window, tr("Notice"),
                            tr("The scheme %1 was restored from this backup:\n%2").arg(backup.scheme, described));
    else
        KModal::warning(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The backup was not restored; the scheme is as it was.\n%1").arg(restored.message()));
}

void KSchemeBar::compareScheme()
{
    if (!m_session.isSchemeOpen()) {
        KModal::information(m_window, tr("Compare schemes"), tr("No scheme is open."));
        return;
    }
    KSchemeCompareDialog dialog(m_session, m_window);
    dialog.exec();
    // Copied sale flags show in the open table.
    if (dialog.changedScheme() && m_browser.model())
        m_browser.model()->select();
}

void KSchemeBar::updateAllSchemes()
{
    const QString title = tr("Update all schemes from master");
    // Used for the question and the first size of the progress. The session passes its own total
    // with each scheme, and the progress then follows that.
    const int count = m_session.schemeFileNames().size();
    if (count == 0) {
        KModal::information(m_window, title, tr("There is no scheme to update."));
        return;
    }
    if (KModal::question(m_window, tr("Question"),
                         tr("Add the new rows of the product database to all %n scheme(s)? Each scheme is backed up "
                            "first; schemes that another program has open are skipped.",
                            nullptr, count))
        != QMessageBox::Yes)
        return;
    const QString openScheme = m_session.schemeFileName();
    QList<KSchemeSession::SchemeUpdate> updates;
    KResult outcome;
    {
        KProgress progress(m_window, tr("Updating the schemes..."), count);
        m_browser.releaseTable();
        // index counts from 0: the first of three schemes is labelled "1 of 3" and reported as
        // step 0. The result of step() goes back to the session, which is how a cancel reaches it.
        outcome = m_session.updateAllSchemes(&updates, [&progress](int index, int total, const QString &fileName) {
            progress.setMaximum(total);
            progress.setLabel(tr("Updating the scheme %1 (%2 of %3)...").arg(fileName).arg(index + 1).arg(total));
            return progress.step(index);
        });
        progress.finish();
    }
    // The table was released for the update, so the scheme that was open is opened again whatever
    // the outcome.
    showSchemes(openScheme);
    // A cancel is not treated as a failure here: it goes on to list the schemes already handled.
    if (!outcome && !outcome.is(KResult::Kind::Cancelled)) {
        KModal::warning(m_window, title, tr("No scheme was updated:\n%1").arg(outcome.message()));
        return;
    }
    QStringList lines;
    // Starts from the overall outcome, so a cancelled run is shown as a warning even if each
    // scheme listed went well. One scheme with another status, or with failed rows, has the same
    // effect.
    bool allDone = outcome.ok;
    for (const KSchemeSession::SchemeUpdate &update : qAsConst(updates)) {
        lines.append(update.describe());
        allDone = allDone
                  && (update.status == KSchemeSession::SchemeUpdate::Updated
                      || update.status == KSchemeSession::SchemeUpdate::UpToDate)
                  && update.failedRows == 0;
    }
    if (allDone)
        KModal::information(m_window, title, lines.join(QLatin1Char('\n')));
    else
        KModal::warning(m_window, title, lines.join(QLatin1Char('\n')));
}

void KSchemeBar::exportPictures()
{
    // The pictures are named by the product database: without it there is nothing to look up.
    if (!m_session.isMasterOpen())
        return;
    // Only a notice: the export goes on without an open scheme.
    if (!m_session.isSchemeOpen()) {
        KModal::information(m_window, tr("Notice"),
                            tr("No scheme is open: the pictures exported are those of a scheme's products and series "
                               "for sale."));
        return;
    }
    QStringList failedQueries;
    const QStringList pictures = KPictureExport::collectPictures(m_session.scheme(), m_session.master(), &failedQueries);

    const QString folder = KModal::existingDirectory(m_window, tr("Please select folder path to save"),
                                                     KOemSettings::startFolder(KOemSettings::FileKind::PictureExport));
    // Cancelling the folder choice ends the export before the folder is remembered, so the start
    // folder for next time is unchanged.
    if (folder.isEmpty())
        return;
    KOemSettings::rememberFolder(KOemSettings::FileKind::PictureExport, folder);

    KPictureExport exporter(QDir(m_session.appFolder()).filePath(KvNames::picturesFolder()),
                            QDir(folder).absolutePath());
    exporter.setFailedQueries(failedQueries);
    KProgress progress(m_window, tr("Copying pictures..."), pictures.size());
    exporter.copy(
        pictures,
        [this](const QString &name) {
            // The index of the chosen button is cast to KPictureExport::Answer, so the order of
            // the texts must match that enum. Any other value, such as -1, counts as not copying,
            // which leaves the existing file alone.
            const int answer = KModal::choice(
                m_window, tr("Question"), tr("There is already a file with the same name[%1]?").arg(name),
                {tr("Replace All"), tr("Replace"), tr("Don't copy")}, 0, -1);
            return answer == KPictureExport::ReplaceAll || answer == KPictureExport::Replace
                       ? static_cast<KPictureExport::Answer>(answer)
                       : KPictureExport::DontCopy;
        },
        progress.callback());
    progress.finish();

    // Missing pictures, failed copies and failed queries each turn the summary into a warning.
    if (exporter.missing().isEmpty() && exporter.failed().isEmpty() && failedQueries.isEmpty())
        KModal::information(m_window, tr("Notice"), exporter.summary(), QMessageBox::Ok);
    else
        KModal::warning(m_window, tr("Warning"), exporter.summary(), QMessageBox::Ok);
}
