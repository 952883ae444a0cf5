#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputNameWidget.h"
#include "KLanguage.h"
#include "KMasterRowMerger.h"
#include "KModal.h"
#include "KOemSettings.h"
#include "KProgress.h"
#include "KSchemeName.h"
#include "KSchemeTableCopier.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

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
        KModal::warning(this, TranslateString(QStringLiteral("Warning")),
                        tr("The product database could not be opened; schemes can be edited, but no new scheme "
                           "can be made.\n%1")
                            .arg(masterDb.lastError()));
    }
    extendSeriesTables();
}

void KOEMConfigDialog::extendSeriesTables()
{
    QStringList seriesTables;
    QSqlQuery series = masterDb.query(QStringLiteral("select * from __product_series where [product_type] = 1"));
    while (series.next())
        seriesTables.append(series.value(QStringLiteral("table_name")).toString());
    series = QSqlQuery();
    // Tried on every start; where the column already exists the statement fails without effect.
    for (const QString &table : qAsConst(seriesTables))
        masterDb.exec(QStringLiteral("alter table %1 add lilter_L double").arg(KDatabase::quoteIdentifier(table)));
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

void KOEMConfigDialog::on_comboBox_scheme_currentIndexChanged(const QString &text)
{
    if (!text.isEmpty())
        openScheme(text);
}

void KOEMConfigDialog::openScheme(const QString &fileName)
{
    const QString path = QDir(configFolder()).filePath(fileName);
    schemeDb.closeDatabase();
    if (!schemeDb.openSqliteDatabase(path, QString())) {
        KModal::warning(this, TranslateString(QStringLiteral("Warning")),
                        tr("The scheme %1 could not be opened:\n%2").arg(fileName, schemeDb.lastError()));
    }
    refreshOtherTables();
    mergeNewMasterRows();

    const QModelIndex first = ui->listView->model()->index(0, 0);
    on_listView_clicked(first);
    ui->listView->setCurrentIndex(first);
}

void KOEMConfigDialog::mergeNewMasterRows()
{
    KMasterRowMerger merger(masterDb, schemeDb);
    KProgress progress(this, tr("Adding the new rows of the product database..."), 1, false);
    merger.merge(tableConfigs, [&progress](qint64 done, qint64 total) {
        progress.setMaximum(total);
        progress.step(done);
    });
    if (merger.failedRows() == 0 && merger.firstFailure().isEmpty())
        return;
    QString text;
    if (merger.failedRows() > 0) {
        text = tr("%n row(s) of the product database could not be added to the scheme.", nullptr,
                  merger.failedRows())
               + QLatin1Char('\n') + merger.firstFailure() + QStringLiteral("\n\n")
               + merger.failedStatements().join(QLatin1Char('\n'));
    } else {
        text = tr("The new rows of the product database could not be added to the scheme:\n%1")
                   .arg(merger.firstFailure());
    }
    KModal::information(this, QString(), text);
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
    KInputNameWidget input(QString(), QStringLiteral("Input OEM Name"), QStringLiteral("Name"), nullptr);
    input.exec();
    if (input.result() != QDialog::Accepted)
        return;
    const QString name = input.inputText;
    if (name.isEmpty())
        return;
    const QString nameProblem = KSchemeName::problem(name);
    if (!nameProblem.isEmpty()) {
        KModal::information(this, TranslateString(QStringLiteral("Warning")), nameProblem);
        return;
    }
    const QString fileName = name + kSchemeEnding;
    if (schemeExists(fileName)) {
        KModal::information(this, TranslateString(QStringLiteral("Warning")),
                            TranslateString(QStringLiteral("The scheme name exists.")));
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
        KModal::information(this, TranslateString(QStringLiteral("Warning")),
                            TranslateString(QStringLiteral("The scheme name exists.")));
        return;
    }
    QDir().mkpath(configFolder());
    // Built under a name that the scheme list never shows and renamed into
    // place once complete, so that a creation cut short leaves no scheme.
    const QString partPath = partialSchemePath(path);
    removePartialScheme(partPath);
    schemeDb.closeDatabase();
    if (!schemeDb.openSqliteDatabase(partPath, name)) {
        KModal::warning(this, TranslateString(QStringLiteral("Warning")),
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
        KModal::warning(this, TranslateString(QStringLiteral("Warning")),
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
    KModal::warning(this, TranslateString(QStringLiteral("Warning")),
                    text.arg(copier.failures().join(QLatin1Char('\n'))));
    return usable;
}

void KOEMConfigDialog::on_pushButton_Delete_clicked()
{
    if (!schemeDb.isVilidDatabase()) {
        KModal::information(this, tr("Error"), tr("Current scheme is empty."));
        return;
    }
    if (KModal::question(this, QStringLiteral("Question"), QStringLiteral("Do you want to delete the scheme?"),
                         QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    schemeDb.closeDatabase();
    const QString fileName = ui->comboBox_scheme->currentText();
    QFile scheme(QDir(configFolder()).filePath(fileName));
    if (!scheme.remove()) {
        KModal::warning(this, TranslateString(QStringLiteral("Warning")),
                        tr("The scheme file %1 could not be deleted:\n%2").arg(scheme.fileName(), scheme.errorString()));
    }
    refreshSchemeList();
}
