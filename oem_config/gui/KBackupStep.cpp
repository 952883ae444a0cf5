/*
 * Takes the backup behind a progress and reports a failure in a warning box; callers must stop on
 * false.
 */
#include "KBackupStep.h"

#include "KLanguage.h"
#include "KModal.h"
#include "KProgress.h"
#include "KSchemeSession.h"

bool KBackupStep::run(QWidget *window, KSchemeSession &session, const QString &step)
{
    // Declared outside the block so the progress is gone before a warning box opens.
    KResult backup;
    {
        KProgress progress(window, tr("Backing up the scheme..."), 1, false);
        backup = session.backUp(step);
    }
    if (backup)
        return true;
    KModal::warning(window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                    tr("Nothing was changed: the scheme could not be backed up first.\n%1").arg(backup.message()));
    return false;
}
