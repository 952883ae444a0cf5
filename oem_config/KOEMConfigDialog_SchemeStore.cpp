#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputNameWidget.h"
#include "KLanguage.h"
#include "KMasterRowMerger.h"
#include "KModal.h"
#include "KOemSettings.h"
#include "KProgress.h"
#include "KResult.h"
#include "KSchemeBackup.h"
#include "KSchemeName.h"
#include "KSchemeTableCopier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kSchemeEnding = QStringLiteral(".db3");

// A scheme is built under this name beside its final one: it begins with a
// dot (which no scheme name does) and does not end in ".db3", so neither
// this tool nor KvUpgrade lists it.
QString partialSchemePath(const QString &schemePath)
{
    const QFileInfo scheme(schemePath);
    return scheme.dir().filePath(QLatin1Char('.') + scheme.fileName() + QStringLiteral(".part"));
}

// The partial scheme and the journal SQLite may have left beside it.
void removePartialScheme(const QString &partPath)
{
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(partPath + suffix);
}

QString productDatabasePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("product.mdb"));
}

}

void KOEMConfigDialog::openProductDatabase()
{
    const QString path = productDatabasePath();
    // A master that is there but cannot be read (damaged, locked) is named;
    // the window still opens on the schemes.
    if (!masterDb.openMdbDatabase(path, KOemSettings::productDbPassword()) && QFileInfo::exists(path)) {
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The product database could not be opened; schemes can be edited, but no new scheme "
                           "can be made.\n%1")
                            .arg(masterDb.lastError()));
    }
    extendSeriesTables();
}

void KOEMConfigDialog::extendSeriesTables()
{
    // Only a writable master with series can take the column; a copy of an Access master is read-only.
    const QSqlDatabase master = masterDb.getSqlDatabase();
    if (!master.isOpen() || masterDb.isReadOnly() || master.record(QStringLiteral("__product_series")).isEmpty())
        return;
    QStringList seriesTables;
    QSqlQuery series = masterDb.query(QStringLiteral("select * from __product_series where [product_type] = 1"));
    while (series.next())
        seriesTables.append(series.value(QStringLiteral("table_name")).toString());
    series = QSqlQuery();
    for (const QString &table : qAsConst(seriesTables)) {
        // Only tables that are there and lack the column: the others would refuse it.
        const QSqlRecord columns = master.record(table);
        if (columns.isEmpty() || columns.contains(QStringLiteral("lilter_L")))
            continue;
        masterDb.exec(QStringLiteral("alter table %1 add lilter_L double").arg(KDatabase::quoteIdentifier(table)));
    }
}

QStringList KOEMConfigDialog::schemeFileNames() const
{
    return QDir(configFolder()).entryList(QStringList{QLatin1Char('*') + kSchemeEnding}, QDir::Files,
                                          QDir::Name | QDir::IgnoreCase);
}

void KOEMConfigDialog::refreshSchemeList()
{
    const QStringList names = schemeFileNames();
    ui->comboBox_scheme->clear();
    ui->comboBox_scheme->insertItems(ui->comboBox_scheme->count(), names);
}

void KOEMConfigDialog::showSchemes(const QString &fileName)
{
    {
        const QSignalBlocker quiet(ui->comboBox_scheme);
        ui->comboBox_scheme->clear();
        ui->comboBox_scheme->insertItems(0, schemeFileNames());
        ui->comboBox_scheme->setCurrentIndex(qMax(0, ui->comboBox_scheme->findText(fileName, Qt::MatchExactly)));
    }
    on_comboBox_scheme_currentIndexChanged(ui->comboBox_scheme->currentText());
}

void KOEMConfigDialog::on_comboBox_scheme_currentIndexChanged(const QString &text)
{
    if (!text.isEmpty())
        openScheme(text);
}

void KOEMConfigDialog::openScheme(const QString &fileName)
{
    const QString path = QDir(configFolder()).filePath(fileName);
    QString openFailure;
    QString mergeProblem;
    {
        // From here until the first table is shown, no click reaches the dialog.
        KProgress progress(this, tr("Opening the scheme %1...").arg(fileName), 1, false);
        releaseTableModel();
        schemeDb.closeDatabase();
        if (!schemeDb.openSqliteDatabase(path, QString()))
            openFailure = tr("The scheme %1 could not be opened:\n%2").arg(fileName, schemeDb.lastError());
        refreshOtherTables();
        mergeProblem = mergeNewMasterRows(progress);

        const QModelIndex first = ui->listView->model()->index(0, 0);
        on_listView_clicked(first);
        ui->listView->setCurrentIndex(first);
    }
    if (!openFailure.isEmpty())
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")), openFailure);
    if (!mergeProblem.isEmpty())
        KModal::information(this, QString(), mergeProblem);
}

QString KOEMConfigDialog::mergeNewMasterRows(KProgress &progress)
{
    const QString merging = tr("Adding the new rows of the product database...");
    KMasterRowMerger merger(masterDb, schemeDb);
    KResult backup;
    merger.setBeforeWriting([&]() {
        // Rows that the scheme refuses are tried on every opening: one copy
        // of the unchanged scheme is enough.
        const QFileInfo scheme(schemeDb.filePath());
        if (KSchemeBackup(scheme.absolutePath()).hasCurrentCopy(scheme.fileName()))
            return true;
        progress.setLabel(tr("Backing up the scheme..."));
        backup = takeBackup(QStringLiteral("merge"));
        progress.setLabel(merging);
        return backup.ok;
    });
    progress.setLabel(merging);
    merger.merge(tableConfigs, [&progress](qint64 done, qint64 total) {
        progress.setMaximum(total);
        progress.step(done);
    });
    if (!backup)
        return tr("The new rows of the product database were not added: the scheme could not be backed up.\n%1")
            .arg(backup.message());
    if (merger.failedRows() == 0 && merger.firstFailure().isEmpty())
        return QString();
    if (merger.failedRows() > 0) {
        return tr("%n row(s) of the product database could not be added to the scheme.", nullptr,
                  merger.failedRows())
               + QLatin1Char('\n') + merger.firstFailure() + QStringLiteral("\n\n")
               + merger.failedStatements().join(QLatin1Char('\n'));
    }
    return tr("The new rows of the product database could not be added to the scheme:\n%1")
        .arg(merger.firstFailure());
}

bool KOEMConfigDialog::schemeExists(const QString &fileName) const
{
    for (int i = 0; i < ui->comboBox_scheme->count(); ++i) {
        if (ui->comboBox_scheme->itemText(i) == fileName)
            return true;
    }
    return false;
}

void KOEMConfigDialog::on_pushButton_New_clicked()
{
    KInputNameWidget input(QString(), tr("Input OEM Name"), tr("Name"), nullptr);
    input.exec();
    if (input.result() != QDialog::Accepted)
        return;
    const QString name = input.inputText;
    if (name.isEmpty())
        return;
    const QString nameProblem = KSchemeName::problem(name);
    if (!nameProblem.isEmpty()) {
        KModal::information(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")), nameProblem);
        return;
    }
    const QString fileName = name + kSchemeEnding;
    if (schemeExists(fileName)) {
        KModal::information(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                            TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists.")));
        return;
    }
    createScheme(name);
    refreshSchemeList();
    for (int i = 0; i < ui->comboBox_scheme->count(); ++i) {
        if (ui->comboBox_scheme->itemText(i) == fileName) {
            ui->comboBox_scheme->setCurrentIndex(i);
            break;
        }
    }
}

void KOEMConfigDialog::createScheme(const QString &name)
{
    QString path = QDir(configFolder()).filePath(name);
    if (!path.endsWith(kSchemeEnding))
        path += kSchemeEnding;
    // A name typed with its ending, or in other letter case where the file
    // system ignores case, can still name a scheme that exists: never write into it.
    if (QFileInfo::exists(path)) {
        KModal::information(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                            TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists.")));
        return;
    }
    QDir().mkpath(configFolder());
    // Built under a name that the scheme list never shows and renamed into
    // place once complete, so that a creation cut short leaves no scheme.
    const QString partPath = partialSchemePath(path);
    removePartialScheme(partPath);
    releaseTableModel();
    schemeDb.closeDatabase();
    if (!schemeDb.openSqliteDatabase(partPath, name)) {
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme file %1 could not be created:\n%2").arg(path, schemeDb.lastError()));
        removePartialScheme(partPath);
        return;
    }
    const bool copied = copyConfiguredTables(schemeDb);
    schemeDb.closeDatabase();
    if (!copied) {
        removePartialScheme(partPath);
        return;
    }
    QFile built(partPath);
    if (!built.rename(path)) {
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme file %1 could not be created:\n%2").arg(path, built.errorString()));
        removePartialScheme(partPath);
    }
}

bool KOEMConfigDialog::copyConfiguredTables(KDatabase &destination)
{
    KSchemeTableCopier copier(masterDb, destination);
    bool copied = false;
    {
        KProgress progress(this, tr("Copying the product tables into the new scheme..."), 1, false);
        copied = copier.copy(tableConfigs, [&progress](qint64 done, qint64 total) {
            progress.setMaximum(total);
            progress.step(done);
        });
    }
    if (copied && copier.failures().isEmpty())
        return true;
    // A scheme without any of the tables it was to hold is no scheme.
    const bool usable = copied && copier.copiedTables() > 0;
    const QString text = usable ? tr("These tables could not be copied into the new scheme:\n%1")
                                : tr("The scheme was not created: its tables could not be copied:\n%1");
    KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                    text.arg(copier.failures().join(QLatin1Char('\n'))));
    return usable;
}

void KOEMConfigDialog::on_pushButton_Delete_clicked()
{
    if (!schemeDb.isVilidDatabase()) {
        KModal::information(this, tr("Error"), tr("Current scheme is empty."));
        return;
    }
    if (KModal::question(this, tr("Question"), tr("Do you want to delete the scheme?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!backUpScheme(QStringLiteral("delete-scheme")))
        return;
    releaseTableModel();
    schemeDb.closeDatabase();
    const QString fileName = ui->comboBox_scheme->currentText();
    QFile scheme(QDir(configFolder()).filePath(fileName));
    if (!scheme.remove()) {
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme file %1 could not be deleted:\n%2").arg(scheme.fileName(), scheme.errorString()));
    }
    refreshSchemeList();
}
