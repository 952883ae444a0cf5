/*
 * Opens, creates, fills and deletes schemes, and prepares the product database they are copied
 * from. The scheme selector drives it: a change of its text opens that scheme, merges new rows of
 * the product database into it and shows its first table. File work is done by the scheme store,
 * while these methods release the shown table beforehand, show progress and turn results into
 * messages. Whatever closes the open scheme must release the table model first.
 */
#include "KOEMConfigDialog.h"
#include "ui_KOEMConfigDialog.h"

#include "KInputNameWidget.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KOemSettings.h"
#include "KProgress.h"
#include "KResult.h"
#include "KSchemeName.h"
#include "KvNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

QString productDatabasePath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(KvNames::masterFileName());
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
    // Called after a failed opening too; it returns by itself when the database is not open.
    extendSeriesTables();
}

void KOEMConfigDialog::extendSeriesTables()
{
    // Only a writable master with series can take the column; a copy of an Access master is read-only.
    const QSqlDatabase master = masterDb.getSqlDatabase();
    if (!master.isOpen() || masterDb.isReadOnly() || master.record(KvNames::seriesTable()).isEmpty())
        return;
    QStringList seriesTables;
    QSqlQuery series =
        masterDb.query(QStringLiteral("select * from %1 where [product_type] = 1").arg(KvNames::seriesTable()));
    while (series.next())
        seriesTables.append(series.value(KvNames::seriesTableColumn()).toString());
    // Ends the select, so that none of its reading is still going on while the tables are altered.
    series = QSqlQuery();
    for (const QString &table : qAsConst(seriesTables)) {
        // Only tables that are there and lack the column: the others would refuse it.
        const QSqlRecord columns = master.record(table);
        // An empty record means there is no such table. The second test makes the step repeatable:
        // once the column is there, later starts skip the table.
        if (columns.isEmpty() || columns.contains(QStringLiteral("lilter_L")))
            continue;
        masterDb.exec(QStringLiteral("alter table %1 add lilter_L double").arg(KDatabase::quoteIdentifier(table)));
    }
}

QStringList KOEMConfigDialog::schemeFileNames() const
{
    return store.schemeFileNames();
}

// Refills the selector with its signals on. Clearing gives an empty text, which the slot ignores;
// filling the empty selector makes the first item current, which opens that scheme. Callers rely
// on this to have a scheme shown again.
void KOEMConfigDialog::refreshSchemeList()
{
    const QStringList names = schemeFileNames();
    ui->comboBox_scheme->clear();
    ui->comboBox_scheme->insertItems(ui->comboBox_scheme->count(), names);
}

void KOEMConfigDialog::showSchemes(const QString &fileName)
{
    {
        // Without this, the refill would open the first scheme and then the wanted one, each with
        // its own merge.
        const QSignalBlocker quiet(ui->comboBox_scheme);
        ui->comboBox_scheme->clear();
        ui->comboBox_scheme->insertItems(0, schemeFileNames());
        // findText() gives -1 for a name that is not listed, and qMax(0, -1) turns it into 0, the
        // first scheme.
        ui->comboBox_scheme->setCurrentIndex(qMax(0, ui->comboBox_scheme->findText(fileName, Qt::MatchExactly)));
    }
    // Called by hand because the blocker held the signal back. With no schemes the text is empty
    // and nothing is opened.
    on_comboBox_scheme_currentIndexChanged(ui->comboBox_scheme->currentText());
}

void KOEMConfigDialog::on_comboBox_scheme_currentIndexChanged(const QString &text)
{
    if (!text.isEmpty())
        openScheme(text);
}

void KOEMConfigDialog::openScheme(const QString &fileName)
{
    KResult opened;
    QString mergeProblem;
    {
        // From here until the first table is shown, no click reaches the dialog.
        KProgress progress(this, tr("Opening the scheme %1...").arg(fileName), 1, false);
        // The model still reads through the connection that the store is about to move to another
        // file.
        releaseTableModel();
        opened = store.open(fileName);
        refreshOtherTables();
        // Merged before a table is shown, so that the first view already holds the added rows.
        mergeProblem = mergeNewMasterRows(progress);

        const QModelIndex first = ui->listView->model()->index(0, 0);
        // Setting the current index from code sends no clicked signal, so the slot that shows the
        // table is called directly.
        on_listView_clicked(first);
        ui->listView->setCurrentIndex(first);
    }
    // Both messages wait until the block has ended the progress. The name comes from the result,
    // not from the parameter.
    if (!opened)
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme %1 could not be opened:\n%2").arg(opened.object, opened.reason));
    if (!mergeProblem.isEmpty())
        KModal::information(this, QString(), mergeProblem);
}

QString KOEMConfigDialog::mergeNewMasterRows(KProgress &progress)
{
    const QString merging = tr("Adding the new rows of the product database...");
    progress.setLabel(merging);
    const KSchemeStore::Merge merge = store.mergeNewMasterRows(
        tableConfigs,
        [&progress](qint64 done, qint64 total) {
            progress.setMaximum(total);
            progress.step(done);
        },
        [&](bool backingUp) { progress.setLabel(backingUp ? tr("Backing up the scheme...") : merging); });
    // Checked first: without its backup the merge added nothing, so the counts below would say
    // nothing useful.
    if (!merge.backup)
        return tr("The new rows of the product database were not added: the scheme could not be backed up.\n%1")
            .arg(merge.backup.message());
    if (merge.failedRows == 0 && merge.firstFailure.isEmpty())
        return QString();
    // With 3 failed rows the text starts "3 row(s)", followed by the first failure, a blank line
    // and the failed statements one per line. A failure without a row count falls through to the
    // shorter message below.
    if (merge.failedRows > 0) {
        return tr("%n row(s) of the product database could not be added to the scheme.", nullptr, merge.failedRows)
               + QLatin1Char('\n') + merge.firstFailure + QStringLiteral("\n\n")
               + merge.failedStatements.join(QLatin1Char('\n'));
    }
    return tr("The new rows of the product database could not be added to the scheme:\n%1").arg(merge.firstFailure);
}

// Expects the name with its ending. It looks in the selector and respects letter case, so a name
// differing only in case is left to the caller's test on disk.
bool KOEMConfigDialog::schemeExists(const QString &fileName) const
{
    return ui->comboBox_scheme->findText(fileName, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
}

void KOEMConfigDialog::on_pushButton_New_clicked()
{
    // The button is off without the product database or a usable configuration.
    if (!ui->pushButton_New->isEnabled())
        return;
    // A name that cannot be used is asked for again, as it was typed, so that it can be mended.
    QString name;
    // Runs until a name passes both tests or the user gives up by cancelling or leaving it empty.
    // Each round starts from the last typed name.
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
        if (problem.isEmpty()
            && (schemeExists(name + KvNames::schemeEnding()) || QFileInfo::exists(store.schemePath(file))))
            problem = TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists."));
        if (problem.isEmpty())
            break;
        KModal::information(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")), problem);
    }
    const QString fileName = name + KvNames::schemeEnding();
    // Returns no result, since it tells the user about failures itself. The list is refreshed in
    // either case, because the shown table has been released by then.
    createScheme(name);
    refreshSchemeList();
    // After a failed creation this is -1, and the scheme that the refresh opened stays current.
    const int created = ui->comboBox_scheme->findText(fileName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (created >= 0)
        ui->comboBox_scheme->setCurrentIndex(created);
}

void KOEMConfigDialog::createScheme(const QString &name)
{
    releaseTableModel();
    KSchemeStore::Creation creation;
    {
        KProgress progress(this, tr("Copying the product tables into the new scheme..."), 1, false);
        creation = store.create(name, tableConfigs, [&progress](qint64 done, qint64 total) {
            progress.setMaximum(total);
            progress.step(done);
        });
    }
    const QString warning = TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning"));
    const QString leftOut = creation.tableFailures.join(QLatin1Char('\n'));
    // A name can still be taken here although the caller tested it, as the store makes its own
    // check. The last two states share a branch because either may have left tables out; a file
    // failure then adds a second message.
    switch (creation.status) {
    case KSchemeStore::Creation::NameTaken:
        KModal::information(this, warning, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "The scheme name exists.")));
        return;
    case KSchemeStore::Creation::TablesFailed:
        KModal::warning(this, warning, tr("The scheme was not created: its tables could not be copied:\n%1").arg(leftOut));
        return;
    case KSchemeStore::Creation::Created:
    case KSchemeStore::Creation::FileFailed:
        if (!leftOut.isEmpty())
            KModal::warning(this, warning, tr("These tables could not be copied into the new scheme:\n%1").arg(leftOut));
        if (creation.status == KSchemeStore::Creation::FileFailed)
            KModal::warning(this, warning,
                            tr("The scheme file %1 could not be created:\n%2").arg(creation.path, creation.reason));
        return;
    }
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
    // No backup, no deletion: the user has already been told why.
    if (!backUpScheme(QStringLiteral("delete-scheme")))
        return;
    releaseTableModel();
    const KResult removed = store.remove(ui->comboBox_scheme->currentText());
    if (!removed) {
        KModal::warning(this, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Warning")),
                        tr("The scheme file %1 could not be deleted:\n%2").arg(removed.object, removed.reason));
    }
    // Also runs after a failed deletion, since the table was released above and the refill opens a
    // scheme again.
    refreshSchemeList();
}
