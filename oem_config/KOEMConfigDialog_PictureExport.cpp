/*
 * Copies the pictures that belong to the open scheme into a folder the user picks. The names are
 * collected from the scheme and the product database first, then the exporter copies the files
 * from the program's picture folder, asking through one callback about existing files and
 * reporting through the other. Queries that failed while collecting are handed to the exporter and
 * turn the final notice into a warning.
 */
#include "KOEMConfigDialog.h"

#include "KModal.h"
#include "KOemSettings.h"
#include "KPictureExport.h"
#include "KProgress.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>

void KOEMConfigDialog::on_pushButton_Export_Pic_clicked()
{
    // The pictures are named by the product database: without it there is nothing to look up.
    if (!masterDb.getSqlDatabase().isOpen())
        return;
    if (!schemeDb.isVilidDatabase()) {
        KModal::information(this, tr("Notice"),
                            tr("No scheme is open: the pictures exported are those of a scheme's products and series "
                               "for sale."));
        return;
    }
    QStringList failedQueries;
    const QStringList pictures = KPictureExport::collectPictures(schemeDb, masterDb, &failedQueries);

    const QString folder = KModal::existingDirectory(this, tr("Please select folder path to save"),
                                                     KOemSettings::startFolder(KOemSettings::FileKind::PictureExport));
    if (folder.isEmpty())
        return;
    // Reached only with a chosen folder, so a cancelled dialog leaves the remembered one alone.
    KOemSettings::rememberFolder(KOemSettings::FileKind::PictureExport, folder);

    KPictureExport exporter(QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::picturesFolder()),
                            QDir(folder).absolutePath());
    exporter.setFailedQueries(failedQueries);
    KProgress progress(this, tr("Copying pictures..."), pictures.size());
    exporter.copy(
        pictures,
        [this](const QString &name) {
            // The answer is used as a KPictureExport::Answer below, so the order of these buttons
            // must match the values of that enum.
            const int answer = KModal::choice(
                this, tr("Question"), tr("There is already a file with the same name[%1]?").arg(name),
                {tr("Replace All"), tr("Replace"), tr("Don't copy")}, 0, -1);
            // Whatever is not one of the two replace answers, such as -1, becomes DontCopy, so a
            // file is replaced only on an explicit choice.
            return answer == KPictureExport::ReplaceAll || answer == KPictureExport::Replace
                       ? static_cast<KPictureExport::Answer>(answer)
                       : KPictureExport::DontCopy;
        },
        [&progress](qint64 done, qint64 total) {
            progress.setMaximum(total);
            return progress.step(done);
        });
    // The progress object lives until the method returns, so it is finished by hand before the
    // closing message.
    progress.finish();

    if (exporter.missing().isEmpty() && exporter.failed().isEmpty() && failedQueries.isEmpty())
        KModal::information(this, tr("Notice"), exporter.summary(), QMessageBox::Ok);
    else
        KModal::warning(this, tr("Warning"), exporter.summary(), QMessageBox::Ok);
}
