#include "KOEMConfigDialog.h"

#include "KModal.h"
#include "KPictureExport.h"
#include "KProgress.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>

void KOEMConfigDialog::on_pushButton_Export_Pic_clicked()
{
    QStringList failedQueries;
    const QStringList pictures = KPictureExport::collectPictures(schemeDb, masterDb, &failedQueries);

    const QString folder = KModal::existingDirectory(this, tr("Please select folder path to save"));
    if (folder.isEmpty())
        return;

    KPictureExport exporter(QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::picturesFolder()),
                            QDir(folder).absolutePath());
    exporter.setFailedQueries(failedQueries);
    KProgress progress(this, tr("Copying pictures..."), pictures.size());
    exporter.copy(
        pictures,
        [this](const QString &name) {
            const int answer = KModal::choice(
                this, tr("Question"), tr("There is already a file with the same name[%1]?").arg(name),
                {tr("Replace All"), tr("Replace"), tr("Don't copy")}, 0, -1);
            return answer == KPictureExport::ReplaceAll || answer == KPictureExport::Replace
                       ? static_cast<KPictureExport::Answer>(answer)
                       : KPictureExport::DontCopy;
        },
        [&progress](qint64 done, qint64 total) {
            progress.setMaximum(total);
            return progress.step(done);
        });
    progress.finish();

    if (exporter.missing().isEmpty() && exporter.failed().isEmpty() && failedQueries.isEmpty())
        KModal::information(this, tr("Notice"), exporter.summary(), QMessageBox::Ok);
    else
        KModal::warning(this, tr("Warning"), exporter.summary(), QMessageBox::Ok);
}
