#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KLanguage.h"
#include "KModal.h"
#include "KProgress.h"
#include "KRestoreBackupDialog.h"
#include "KSchemeBackup.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

KResult KOEMConfigDialog::takeBackup(const QString &step)
{
    const QString scheme = schemeDb.filePath();
    if (scheme.isEmpty())
        return KResult::failure(tr("Backing up the scheme"), ui->comboBox_scheme->currentText(),
                                tr("the scheme is not open"));
    return KSchemeBackup(QFileInfo(scheme).absolutePath()).take(QFileInfo(scheme).fileName(), step);
}

bool KOEMConfigDialog::backUpScheme(const QString &step)
{
    KResult backup;
    {
        KProgress progress(this, tr("Backing up the scheme..."), 1, false);
        backup = takeBackup(step);
    }
    if (backup)
        return true;
    KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                    tr("Nothing was changed: the scheme could not be backed up first.\n%1").arg(backup.message()));
    return false;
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
    KSchemeBackup backups(configFolder());
    const QString openScheme = ui->comboBox_scheme->currentText();
    QStringList schemes = backups.schemes();
    // The open scheme's backups come first; deleted schemes are listed too.
    if (schemes.removeAll(KSchemeBackup::schemeOf(openScheme)) > 0)
        schemes.prepend(KSchemeBackup::schemeOf(openScheme));
    QList<KSchemeBackup::Entry> entries;
    for (const QString &scheme : qAsConst(schemes))
        entries += backups.list(scheme);
    if (entries.isEmpty()) {
        KModal::information(this, tr("Restore backup"), tr("There is no backup to restore."));
        return;
    }
    const int chosen = KRestoreBackupDialog(entries, this).choose();
    if (chosen < 0)
        return;
    const KSchemeBackup::Entry backup = entries.at(chosen);
    const QString fileName = backups.schemeFileName(backup.scheme);
    const QString described = KRestoreBackupDialog::describe(backup);
    const QString question =
        QFileInfo::exists(QDir(configFolder()).filePath(fileName))
            ? tr("Replace the scheme %1 by this backup?\n%2\nThe scheme as it is now is backed up first.")
                  .arg(backup.scheme, described)
            : tr("Bring back the deleted scheme %1 from this backup?\n%2").arg(backup.scheme, described);
    if (KModal::question(this, tr("Question"), question) != QMessageBox::Yes)
        return;

    KResult restored;
    {
        KProgress progress(this, tr("Restoring the backup..."), 1, false);
        releaseTableModel();
        schemeDb.closeDatabase();
        restored = backups.restore(backup);
    }
    showSchemes(restored ? fileName : openScheme);
    if (restored)
        KModal::information(this, tr("Notice"), tr("The scheme %1 was restored from this backup:\n%2").arg(backup.scheme, described));
    else
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The backup was not restored; the scheme is as it was.\n%1").arg(restored.message()));
}
