/*
 * Takes each import through one sequence: choose a file, read it, compare it with the open scheme,
 * ask for consent, take the backup step, write, then refresh the view and report. A step that
 * fails or is declined returns before the write. importFromXls reads the sheet first and lets its
 * first row decide: a sheet naming the table's columns goes on to importColumns, any other is
 * taken as a list of keys and values. The import objects carry the counts, errors and unmatched
 * keys from the comparison to the closing message, so preview has to run before the write. The
 * progress of comparing and writing lives in short scopes that end before the next box opens.
 */
#include "KImportActions.h"

#include "KBackupStep.h"
#include "KColumnsImport.h"
#include "KExcelHelper.h"
#include "KExcelImport.h"
#include "KImportPreviewDialog.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KOemSettings.h"
#include "KOldJsonImport.h"
#include "KProgress.h"
#include "KRowOperations.h"
#include "KSchemeSession.h"
#include "KTableBrowser.h"
#include "KvNames.h"

#include <QFileInfo>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QWidget>

namespace {

// The most keys that listedKeys writes out. With 120 unmatched keys the text names 50 and ends in
// "and 70 more".
constexpr int kKeysListed = 50;

// "\n<heading> (<count>): key, key, ..." with the first keys only, on few
// lines, so that the box fits on the screen however many keys there are.
QString listedKeys(const QString &heading, const QStringList &keys)
{
    // No keys give an empty text, heading included, so callers can append the result without
    // testing it.
    if (keys.isEmpty())
        return QString();
    // The number in brackets counts all the keys, not just those listed. mid() returns the whole
    // list when it is shorter than the limit.
    QString text = QStringLiteral("\n%1 (%2): %3")
                       .arg(heading)
                       .arg(keys.size())
                       .arg(keys.mid(0, kKeysListed).join(QStringLiteral(", ")));
    // The tail fills its own marker before it is appended, so a percent sign in one of the keys is
    // not taken for a place to fill.
    if (keys.size() > kKeysListed)
        text += KImportActions::tr(" and %1 more").arg(keys.size() - kKeysListed);
    return text;
}

// Asks whether the import described by text is to be written.
bool confirmImport(QWidget *parent, const QString &text)
{
    // Only answer 0, the place of Import in the list of choices, counts as consent. Any other
    // result leaves the import unwritten.
    return KModal::choice(parent, KImportActions::tr("Import preview"), text,
                          {KImportActions::tr("Import"), KImportActions::tr("Cancel")}, 0, 1)
           == 0;
}

// The old value of a cell as the preview shows it.
QString cellText(const QVariant &value)
{
    // The test is for null, not for an empty text: a NULL cell reads "(empty)", while a stored
    // text of length zero stays blank.
    return value.isNull() ? KImportActions::tr("(empty)") : value.toString();
}

// Per table that the file has marks for, how many rows change (and, before
// the import, how many stay as they are).
QString saleMarkCounts(const KOldJsonImport &import, bool beforeImport)
{
    QString text;
    // Indexed by the Table value itself, so the order here has to follow the enum, with Series as
    // 0 and Products as 1.
    const QString names[2] = {KImportActions::tr("Series"), KImportActions::tr("Products")};
    for (const KOldJsonImport::Table table : {KOldJsonImport::Series, KOldJsonImport::Products}) {
        // A file that holds only product marks says nothing about series, rather than reporting
        // zero rows for them.
        if (import.entryCount(table) == 0)
            continue;
        // The text uses %1 twice, and the first arg() fills both places, so the name is passed
        // once and the two counts follow as %2 and %3.
        if (beforeImport)
            text += KImportActions::tr("\n%1 that will change: %2\n%1 left unchanged: %3")
                        .arg(names[table])
                        .arg(import.changingRows(table))
                        .arg(import.unchangedRows(table));
        else
            text += KImportActions::tr("\n%1 changed: %2").arg(names[table]).arg(import.changingRows(table));
    }
    return text;
}

// The same keys are told in the present tense before the import and in the past tense after it. A
// table without unmatched keys adds nothing, because listedKeys returns an empty text for it.
QString unmatchedSaleMarks(const KOldJsonImport &import, bool beforeImport)
{
    const QString series = beforeImport ? KImportActions::tr("Series ids that match no series")
                                        : KImportActions::tr("Series ids that matched no series");
    const QString products = beforeImport ? KImportActions::tr("Product codes that match no product")
                                          : KImportActions::tr("Product codes that matched no product");
    return listedKeys(series, import.unmatchedKeys(KOldJsonImport::Series))
           + listedKeys(products, import.unmatchedKeys(KOldJsonImport::Products));
}

// Reads the first sheet: into columns when its first row names the table's
// columns (*named then true), else as a list of keys and values. False
// (after telling the user) when the workbook gives neither.
bool readExcelList(QWidget *parent, const QString &path, const QStringList &tableColumns, const QString &keyColumn,
                   QHash<QString, QString> *list, KColumnsImport *columns, bool *named)
{
    KProgress progress(parent, QObject::tr("Reading %1...").arg(QFileInfo(path).fileName()), 1);
    KExcelHelper helper(path);
    // A list needs two columns, a sheet naming the columns no more than the table has.
    helper.setColumnLimit(qMax(2, tableColumns.size()));
    helper.setProgress(progress.callback());
    KExcelSheet *sheet = helper.sheet(1);
    // Noted while the workbook is still open, because the sheet is not looked into after close().
    // The message about it waits until the progress is finished.
    const bool empty = sheet && sheet->rowCount() == 0;
    *named = KColumnsImport::hasHeader(sheet, tableColumns, keyColumn);
    // Only one of the two results is filled: columns for a sheet with a header, list for one
    // without. The other keeps what the caller passed in, so the caller has to look at *named
    // first.
    if (*named)
        columns->read(sheet);
    else if (sheet)
        *list = KExcelImport::readList(sheet);
    // From here on the sheet pointer is only compared with null and no longer followed.
    helper.close(true);
    progress.finish();

    // Tested before the missing sheet, because a cancelled read may leave no sheet either and
    // would then be reported as an error instead of a notice.
    if (helper.wasCanceled()) {
        KModal::information(nullptr, KImportActions::tr("Notice"), KImportActions::tr("Import cancelled: nothing was written."));
        return false;
    }
    if (!sheet) {
        KModal::warning(nullptr, KImportActions::tr("Warning"), helper.lastError());
        return false;
    }
    if (empty) {
        KModal::warning(nullptr, KImportActions::tr("Warning"),
                        KImportActions::tr("The first sheet of %1 is empty: there is nothing to import.").arg(path));
        return false;
    }
    return true;
}

// The variant for new values. With cleared set, a null reads "(cleared)" instead of "(empty)", so
// the preview tells a cell that the import empties from one that held nothing before.
QString cellText(const QVariant &value, bool cleared)
{
    return value.isNull() && cleared ? KImportActions::tr("(cleared)") : cellText(value);
}

}

// The session and the browser are kept as references and have to outlive this object. The window
// is also its QObject parent, so it deletes this object unless that has been done earlier.
KImportActions::KImportActions(KSchemeSession &session, KTableBrowser &browser, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_browser(browser)
    , m_window(window)
{
}

// Needs a shown table whose configuration allows an import from Excel. Without one it returns
// silently, before a file is asked for.
void KImportActions::importFromXls()
{
    QSqlTableModel *tableModel = m_browser.model();
    if (!tableModel)
        return;
    KTableConfig config;
    if (!m_browser.currentTableConfig(config))
        return;
    if (!config.importsFromExcel())
        return;

    const QString path = KModal::openFileName(nullptr, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Open File")),
                                              KOemSettings::startFolder(KOemSettings::FileKind::ExcelList),
                                              TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Excel (*.xls *.xlsx)"))
                                                  + QStringLiteral(";;") + tr("CSV UTF-8 (*.csv)"));
    // A cancelled choice and a path that is no existing file both end the import without a
    // message. The folder is remembered only past this test.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    KOemSettings::rememberFolder(KOemSettings::FileKind::ExcelList, path);

    // The record gives the columns in the model's order, which turns the configured positions,
    // counted from 0, into field names.
    const QSqlRecord record = tableModel->record();
    QStringList tableColumns;
    QStringList editable;
    for (int i = 0; i < record.count(); ++i) {
        tableColumns.append(record.fieldName(i));
        // The configured import column takes values even where the view shows it read-only.
        if (config.columnEdit(record.fieldName(i)) != KColumnEdit::ReadOnly || i == config.importValueColumn)
            editable.append(record.fieldName(i));
    }
    // Set up before it is known whether it will be needed, because readExcelList fills it while
    // the workbook is open. It receives the model's filter along with the table name, and editable
    // names the columns that may take values.
    KColumnsImport columns(m_session.schemeDatabase(), tableModel->tableName(), tableModel->filter(),
                           record.fieldName(config.importKeyColumn), editable);
    QHash<QString, QString> list;
    bool named = false;
    if (!readExcelList(m_window, path, tableColumns, record.fieldName(config.importKeyColumn), &list, &columns, &named))
        return;
    if (named) {
        importColumns(path, columns);
        return;
    }

    const QString table = m_browser.shownTitle();
    KExcelImport import = m_session.excelImport(tableModel->tableName(), tableModel->filter(), config.importKeyColumn,
                                                config.importValueColumn);
    bool compared = false;
    {
        KProgress progress(m_window, tr("Comparing the list with the table..."), 1);
        compared = import.preview(list);
    }
    // A failed comparison ends here, before the preview and the backup step, so the message can
    // say that nothing was written.
    if (!compared) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("Import failed\n%1\nNothing was written.").arg(import.error()));
        return;
    }
    // An empty name means that the table has no column at the configured position. The message
    // counts from 1, so position 4 is reported as column number 5.
    if (import.valueColumnName().isEmpty()) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("The table %1 has no column number %2 to receive the values: nothing was written.")
                            .arg(table, QString::number(config.importValueColumn + 1)));
        return;
    }

    const QString column = import.valueColumnName();
    // All five texts go into a single arg() call, which fills the places in one pass. A file name
    // or title containing something like "%4" is therefore left as it is.
    QString summary = tr("Import %1 into the column %2 of %3?\nRows that will change: %4\nRows left unchanged: %5")
                          .arg(QFileInfo(path).fileName(), column, table, QString::number(import.changingRows()),
                               QString::number(import.unchangedRows()));
    QVector<KImportPreviewDialog::Row> rows;
    // changes() may hold fewer rows than changingRows() counts. The dialog gets the difference as
    // a number: with 500 changing rows and 200 of them held, it says that 300 more change.
    for (const KExcelImport::Change &change : import.changes())
        rows.append({change.key, cellText(change.oldValue), change.newValue});
    // listedKeys starts its text with a line break, meant for appending to a message. trimmed()
    // takes it off, as the dialog shows the keys in a box of their own.
    KImportPreviewDialog preview(summary, rows, import.changingRows() - rows.size(),
                                 listedKeys(tr("Keys of the list that match no row"), import.unmatchedKeys()).trimmed(),
                                 m_window);
    if (!preview.confirm())
        return;
    // Comes after the consent, so a declined preview does not reach it, and before the first
    // write. When it returns false the import is given up.
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("excel-import")))
        return;

    // False means that the import did not run. True still leaves room for failed rows or a
    // cancelled run, which the messages below tell apart.
    bool started = false;
    {
        KProgress progress(m_window, tr("Importing..."), 1);
        started = m_session.applyImport(import, list, progress.callback(),
                                        tr("Import %1 into %2").arg(QFileInfo(path).fileName(), table));
    }
    // The view shows the rows that changed; Clear filter shows the table again.
    const QString changed = started ? import.changedRowsCondition() : QString();
    const QString caption = tr("the %1 changed by the import of %2")
                                .arg(KRowOperations::rowsText(import.changingRows()), QFileInfo(path).fileName());
    // Without a condition, or when the browser does not take the filter, the model is read again
    // so that the view still shows what the table holds now.
    if (changed.isEmpty() || !m_browser.applyFilter(changed, caption))
        tableModel->select();

    const QString unmatched = listedKeys(tr("Keys of the list that matched no row"), import.unmatchedKeys());
    // Failed rows are tested before cancelling, so a run that had both reports its errors. A
    // cancelled list import keeps the rows it had written, which is why its message gives their
    // number.
    if (!started) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("Import failed\n%1\nNothing was written.").arg(import.error()));
    } else if (import.failed() > 0) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("Import finished with errors\nImport List Quantity:%1\nFailed:%2\n%3")
                                .arg(import.written())
                                .arg(import.failed())
                                .arg(import.error())
                            + unmatched);
    } else if (import.wasCanceled()) {
        KModal::information(nullptr, tr("Notice"),
                            tr("Import cancelled\nImport List Quantity:%1\nThe rows written before "
                               "cancelling are kept.")
                                    .arg(import.written())
                                + unmatched,
                            QMessageBox::Ok);
    } else {
        KModal::information(nullptr, tr("Notice"),
                            tr("Import success\nImport List Quantity:%1").arg(import.written()) + unmatched,
                            QMessageBox::Ok);
    }
}

// The second half of importFromXls for a sheet with a header. The import has already been filled
// by readExcelList, so what remains is the comparison, the consent, the backup step and the write.
void KImportActions::importColumns(const QString &path, KColumnsImport &import)
{
    QSqlTableModel *tableModel = m_browser.model();
    const QString table = m_browser.shownTitle();
    const QString fileName = QFileInfo(path).fileName();
    // Tested before the comparison: a header without any column that may be filled leaves nothing
    // to compare.
    if (import.importedColumns().isEmpty()) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("The first row of %1 names no column of %2 that can be edited here: nothing was written.")
                            .arg(fileName, table));
        return;
    }
    bool compared = false;
    {
        KProgress progress(m_window, tr("Comparing the sheet with the table..."), 1);
        compared = import.preview();
    }
    if (!compared) {
        KModal::warning(nullptr, tr("Warning"), tr("Import failed\n%1\nNothing was written.").arg(import.error()));
        return;
    }

    // Cells and rows are counted apart, because one row can change in several columns. Two cells
    // in each of 3 rows give 6 cells in 3 rows, and with a rowCount of 10 the summary adds 7 rows
    // left unchanged.
    QString summary = tr("Import %1 into the columns %2 of %3?\nCells that will change: %4 in %5 rows\n"
                         "Rows left unchanged: %6")
                          .arg(fileName, import.importedColumns().join(QStringLiteral(", ")), table)
                          .arg(import.changedCells())
                          .arg(import.changingRows())
                          .arg(import.rowCount() - import.changingRows());
    // Tells the user before consenting which columns will not be filled, so that their values are
    // not expected in the table afterwards.
    if (!import.ignoredColumns().isEmpty())
        summary += tr("\nColumns left as they are (not editable here): %1")
                       .arg(import.ignoredColumns().join(QStringLiteral(", ")));
    QVector<KImportPreviewDialog::Row> rows;
    // Here each preview row stands for one cell, and the column name in it makes the dialog add
    // its Column column. Only the new value can read "(cleared)".
    for (const KColumnsImport::Change &change : import.changes())
        rows.append({change.key, cellText(change.oldValue), cellText(change.newValue, true), change.column});
    // The remainder is counted in cells, like the rows passed with it: 6 changing cells of which 4
    // are held leave 2.
    KImportPreviewDialog preview(summary, rows, import.changedCells() - rows.size(),
                                 listedKeys(tr("Keys of the sheet that match no row"), import.unmatchedKeys()).trimmed(),
                                 m_window);
    if (!preview.confirm())
        return;
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("excel-import")))
        return;

    bool started = false;
    {
        KProgress progress(m_window, tr("Importing..."), 1);
        started = m_session.applyImport(import, progress.callback(), tr("Import %1 into %2").arg(fileName, table));
    }
    // A cancelled import of columns writes nothing, so there are no changed rows to filter by and
    // the table is just read again.
    const QString changed = started && !import.wasCanceled() ? import.changedRowsCondition() : QString();
    const QString caption = tr("the %1 changed by the import of %2")
                                .arg(KRowOperations::rowsText(import.changingRows()), fileName);
    if (changed.isEmpty() || !m_browser.applyFilter(changed, caption))
        tableModel->select();

    // Cancelling is tested before failures, the reverse of the list import: here a cancelled run
    // has written nothing, so a count of changed and failed cells would mislead.
    if (!started) {
        KModal::warning(nullptr, tr("Warning"), tr("Import failed\n%1\nNothing was written.").arg(import.error()));
    } else if (import.wasCanceled()) {
        KModal::information(nullptr, tr("Notice"), tr("Import cancelled: nothing was written."));
    } else if (import.failed() > 0) {
        KModal::warning(nullptr, tr("Warning"),
                        tr("Import finished with errors\nCells changed: %1\nFailed: %2\n%3")
                            .arg(import.written())
                            .arg(import.failed())
                            .arg(import.error()));
    } else {
        KModal::information(nullptr, tr("Notice"),
                            tr("Import success\nCells changed: %1 in %2 rows").arg(import.written()).arg(import.changingRows()),
                            QMessageBox::Ok);
    }
}

// Works on the scheme as a whole and not on the shown table, so unlike the Excel import it needs
// neither a model nor a table configuration.
void KImportActions::importOldJsonFormat()
{
    const QString path = KModal::openFileName(m_window, TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Open File")),
                                              KOemSettings::startFolder(KOemSettings::FileKind::OldJson),
                                              TranslateString(QT_TRANSLATE_NOOP("KvLanguage", "Json (*.json)")));
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    KOemSettings::rememberFolder(KOemSettings::FileKind::OldJson, path);

    KOldJsonImport import;
    if (!import.read(path)) {
        KModal::warning(m_window, tr("Warning"), import.error());
        return;
    }
    // A file that can be read but holds no marks is no error, so it gets a notice that names the
    // two entries looked for.
    if (import.entryCount() == 0) {
        KModal::information(m_window, tr("Notice"),
                            tr("%1 holds no sale mark to import: it has no entry under \"%2\" or \"%3\". "
                               "Nothing was changed.")
                                .arg(QFileInfo(path).fileName(), KvNames::oldJsonSeries(), KvNames::oldJsonProducts()));
        return;
    }
    bool compared = false;
    {
        KProgress progress(m_window, tr("Comparing the sale marks with the scheme..."), 1);
        compared = import.preview(m_session.scheme());
    }
    if (!compared) {
        KModal::warning(m_window, tr("Warning"),
                        tr("The sale marks of %1 could not be written:\n%2").arg(path, import.error()));
        return;
    }
    // The parts can be joined as they are: each brings its own leading line break, and a part with
    // nothing to tell is an empty text.
    if (!confirmImport(m_window, tr("Import the sale marks of %1?").arg(QFileInfo(path).fileName())
                                 + saleMarkCounts(import, true) + unmatchedSaleMarks(import, true)))
        return;
    if (!KBackupStep::run(m_window, m_session, QStringLiteral("json-import")))
        return;

    bool saved = false;
    {
        KProgress progress(m_window, tr("Importing sale marks..."), import.entryCount());
        // Reports the entries done against the total given to the progress above, and hands the
        // result of step() back to apply(). The reference to progress stays valid because apply()
        // returns before the scope ends.
        saved = import.apply(m_session.scheme(), [&progress](qint64 done, qint64) { return progress.step(done); });
    }

    // Runs for every outcome and before the messages, so the table behind the box has already been
    // shown anew.
    m_browser.reshowConfiguredTable();

    // An import that could not be saved comes first, then a cancelled one, which wrote nothing.
    // Only after these do the failures of single marks count, told as a share such as 3 of 40.
    if (!saved) {
        KModal::warning(m_window, tr("Warning"),
                        tr("The sale marks of %1 could not be written:\n%2").arg(path, import.error()));
    } else if (import.wasCanceled()) {
        KModal::information(m_window, tr("Notice"),
                            tr("Import cancelled: no sale mark of %1 was written.").arg(path));
    } else if (import.failed() > 0) {
        KModal::warning(m_window, tr("Warning"),
                        tr("%1 of %2 sale marks of %3 could not be written:\n%4")
                                .arg(import.failed())
                                .arg(import.entryCount())
                                .arg(path, import.error())
                            + unmatchedSaleMarks(import, false));
    } else {
        KModal::information(m_window, tr("Notice"),
                            tr("Sale marks of %1 imported.").arg(QFileInfo(path).fileName())
                                + saleMarkCounts(import, false) + unmatchedSaleMarks(import, false));
    }
}
