/*
 * Guards changes to the open scheme with backups, and puts a chosen backup back in place.
 * Destructive steps of the dialog call backUpScheme() with a short step name and stop when it
 * returns false; the copy itself is left to the scheme store. A restore goes through choice,
 * question, release of the shown table and the store's work, and then shows a scheme again whether
 * or not it succeeded.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KLanguage.h"
#include "KModal.h"
#include "KProgress.h"
#include "KRestoreBackupDialog.h"
#include "KSchemeBackup.h"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>

KResult KOEMConfigDialog::takeBackup(const QString &step)
{
    // An empty path is how a closed scheme is recognised; the failure then carries the selector's
    // text, since there is no file to name.
    const QString scheme = schemeDb.filePath();
    if (scheme.isEmpty())
        return KResult::failure(tr("Backing up the scheme"), ui->comboBox_scheme->currentText(),
                                tr("the scheme is not open"));
    return store.backUp(step);
}

bool KOEMConfigDialog::backUpScheme(const QString &step)
{
    KResult backup;
    {
        // The block ends the progress before the warning below can open.
        KProgress progress(this, tr("Backing up the scheme..."), 1, false);
        backup = takeBackup(step);
    }
    if (backup)
        return true;
    KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                    tr("Nothing was changed: the scheme could not be backed up first.\n%1").arg(backup.message()));
    return false;
}

QStringList KOEMConfigDialog::configuredTableNames() const
{
    QStringList names;
    for (const KTableConfig &table : tableConfigs.tables())
        names.append(table.schemeTableName());
    return names;
}

void KOEMConfigDialog::PopSchemeMenu(const QPoint &pos)
{
    Q_UNUSED(pos)
    QMenu menu;
    menu.addAction(tr("Restore backup..."), this, &KOEMConfigDialog::restoreBackup);
    menu.exec(QCursor::pos());
}

void KOEMConfigDialog::restoreBackup()
{
    const QString openScheme = ui->comboBox_scheme->currentText();
    // The open scheme's backups come first; deleted schemes are listed too.
    const QList<KSchemeBackup::Entry> entries = store.backups(openScheme);
    if (entries.isEmpty()) {
        KModal::information(this, tr("Restore backup"), tr("There is no backup to restore."));
        return;
    }
    const int chosen = KRestoreBackupDialog(entries, this).choose();
    // Negative means nothing was chosen; other values index entries, so that list must stay in the
    // order the dialog was given.
    if (chosen < 0)
        return;
    const KSchemeBackup::Entry backup = entries.at(chosen);
    const QString fileName = store.schemeFileOf(backup);
    const QString described = KRestoreBackupDialog::describe(backup);
    const QString question =
        QFileInfo::exists(store.schemePath(fileName))
            ? tr("Replace the scheme %1 by this backup?\n%2\nThe scheme as it is now is backed up first.")
                  .arg(backup.scheme, described)
            : tr("Bring back the deleted scheme %1 from this backup?\n%2").arg(backup.scheme, described);
    if (KModal::question(this, tr("Question"), question) != QMessageBox::Yes)
        return;

    KResult restored;
    {
        KProgress progress(this, tr("Restoring the backup..."), 1, false);
        // The model must let go of the scheme before the store touches its file.
        releaseTableModel();
        restored = store.restore(backup, configuredTableNames());
    }
    // Needed after a failure too, because the table was released above: it goes back to the scheme
    // that was open. It comes before the messages, so they appear over a filled window.
    showSchemes(restored ? fileName : openScheme);
    if (restored)
        KModal::information(this, tr("Notice"), tr("The scheme %1 was restored from this backup:\n%2").arg(backup.scheme, described));
    else
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The backup was not restored; the scheme is as it was.\n%1").arg(restored.message()));
}
