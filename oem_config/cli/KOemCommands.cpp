/*
 * Runs the update, import and export commands on one KSchemeSession and turns each result into a
 * KOemCommandOutcome. An import resolves the table, opens the scheme for editing and reads the
 * sheet, then follows a fixed order: preview, stop here on a dry run, back up, apply. An update
 * leaves the work to the session and judges the list of per-scheme results it gets back. An export
 * only reads, so it neither opens the scheme for editing nor takes a backup. Text gathered before
 * a failure is returned together with the failure.
 */
#include "KOemCommands.h"

#include "KColumnsImport.h"
#include "KDatabase.h"
#include "KExcelHelper.h"
#include "KExcelImport.h"
#include "KExcelSheet.h"
#include "KOemSettings.h"
#include "KTableExport.h"
#include "KvNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>

namespace {

// text carries the lines found so far, so a command that fails late still shows its counts. It
// stays empty for failures that come before there is anything to report.
KOemCommandOutcome failed(const KResult &result, const QString &text = QString())
{
    return {result, text};
}

// The configured table that name calls by its catalog name (exactly) or by its table name (any letter case).
const KTableConfig *findTable(const KOemConfig &config, const QString &name)
{
    // The catalog name is tried first over the whole configuration, so it wins when the same word
    // is also the table name of another entry. Null means neither matched: importList() then
    // fails, while exportTable() takes the word as a plain table name.
    if (const KTableConfig *byCatalog = config.find(name))
        return byCatalog;
    for (const KTableConfig &table : config.tables()) {
        if (table.tableName.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

}

KOemCommands::KOemCommands(const QString &programFolder)
    : m_session(programFolder)
{
    // A constructor has no result to return, so importList() asks the configuration whether it is
    // usable before it looks up a table.
    m_session.loadConfig();
}

KOemCommandOutcome KOemCommands::updateAll(const KSchemeSession::SchemeStep &beforeScheme)
{
    // A master that cannot be read is named; updateAllSchemes() refuses to work without one.
    const KResult master = m_session.openMaster(KOemSettings::productDbPassword(m_session.appFolder()));
    if (!master)
        return failed(master);
    // Filled by the session with one entry per scheme. It is read even when the outcome is a
    // failure, so the schemes handled until then are still described.
    QList<KSchemeSession::SchemeUpdate> updates;
    const KResult outcome = m_session.updateAllSchemes(&updates, beforeScheme);
    QString text;
    QStringList notUpdated;
    for (const KSchemeSession::SchemeUpdate &update : qAsConst(updates)) {
        text += update.describe() + QLatin1Char('\n');
        // A scheme counts as done only when its status is good and no row failed: one that is
        // Updated with failedRows 2 is listed as not updated in full.
        const bool done = (update.status == KSchemeSession::SchemeUpdate::Updated
                           || update.status == KSchemeSession::SchemeUpdate::UpToDate)
                          && update.failedRows == 0;
        if (!done)
            notUpdated.append(update.fileName);
    }
    // A failure of the run as a whole goes before the list of single schemes, since only one
    // result can be returned.
    if (!outcome)
        return failed(outcome, text);
    if (!notUpdated.isEmpty())
        return failed(KResult::failure(QStringLiteral("Updating all schemes"), notUpdated.join(QStringLiteral(", ")),
                                       notUpdated.size() == 1 ? QStringLiteral("not updated in full, see its line above")
                                                              : QStringLiteral("not updated in full, see their lines above")),
                      text);
    // Having no scheme at all is a success with a note, so that the command does not end without
    // output.
    if (updates.isEmpty())
        text = QStringLiteral("There is no scheme in %1.\n").arg(QDir::toNativeSeparators(m_session.configFolder()));
    return {KResult::success(), text};
}

// Takes "Acme" and "Acme.db3" alike and writes the full name to fileName, also when the scheme is
// not found. The ending is compared case-sensitively. Only names the session lists are accepted,
// so a path to some other file is turned down here.
KResult KOemCommands::findScheme(const QString &scheme, QString *fileName) const
{
    *fileName = scheme.endsWith(KvNames::schemeEnding()) ? scheme : scheme + KvNames::schemeEnding();
    if (!m_session.schemeFileNames().contains(*fileName))
        return KResult::failure(QStringLiteral("Opening the scheme"), *fileName,
                                QStringLiteral("is not a scheme of %1").arg(QDir::toNativeSeparators(m_session.configFolder())),
                                KResult::Kind::NotFound);
    return KResult::success();
}

// Both import paths need this to have succeeded first: they read columns from, back up and write
// to the scheme the session has open. A scheme that opens read-only is refused with the session's
// own reason.
KResult KOemCommands::openForEditing(const QString &scheme)
{
    QString fileName;
    const KResult found = findScheme(scheme, &fileName);
    if (!found)
        return found;
    const KResult opened = m_session.openScheme(fileName);
    if (!opened)
        return opened;
    if (m_session.isReadOnly())
        return KResult::failure(QStringLiteral("Opening the scheme"), fileName, m_session.readOnlyReason(),
                                KResult::Kind::Refused);
    return KResult::success();
}

KOemCommandOutcome KOemCommands::importList(const QString &scheme, const QString &table, const QString &file,
                                            bool dryRun)
{
    const QString step = QStringLiteral("Importing");
    const KOemConfig &config = m_session.config();
    // The checks run from cheap to costly, so a wrong table or file name is reported before any
    // scheme is opened.
    if (!config.isUsable())
        return failed(config.result());
    const KTableConfig *tableConfig = findTable(config, table);
    if (!tableConfig)
        return failed(KResult::failure(step, table, QStringLiteral("is no configured table"), KResult::Kind::NotFound));
    if (!tableConfig->importsFromExcel())
        return failed(KResult::failure(step, table, QStringLiteral("its configuration allows no import from a list"),
                                       KResult::Kind::Refused));
    if (!QFileInfo(file).isFile())
        return failed(KResult::failure(step, file, QStringLiteral("is no file"), KResult::Kind::NotFound));
    // This comes before the dry run is considered, so a dry run on a read-only scheme is refused
    // as well.
    const KResult opened = openForEditing(scheme);
    if (!opened)
        return failed(opened);

    const QString schemeTable = tableConfig->schemeTableName();
    // As the window reads it: a sheet whose first row names the table's
    // columns fills every editable one of them, else it is a list of keys and values.
    const QSqlRecord record = m_session.schemeDatabase().record(schemeTable);
    QStringList tableColumns;
    // tableColumns holds all columns, to recognise a header row; editable holds those the import
    // may fill.
    QStringList editable;
    for (int i = 0; i < record.count(); ++i) {
        tableColumns.append(record.fieldName(i));
        if (tableConfig->columnEdit(record.fieldName(i)) != KColumnEdit::ReadOnly)
            editable.append(record.fieldName(i));
    }
    // An index outside the record gives an empty name.
    const QString keyColumn = record.fieldName(tableConfig->importKeyColumn);
    // Built before the file is opened because read() fills it inside the block below, and
    // importColumns() uses it after the file is closed.
    KColumnsImport columns(m_session.schemeDatabase(), schemeTable, QString(), keyColumn, editable);
    QHash<QString, QString> list;
    bool named = false;
    {
        KExcelHelper helper(file);
        // At least two columns are needed for a list of keys and values, even when the table has
        // fewer; a table with 12 columns raises the limit to 12.
        helper.setColumnLimit(qMax(2, tableColumns.size()));
        KExcelSheet *sheet = helper.sheet(1);
        // Asked while the file is open. After close() only this flag and the null test of the
        // pointer are used.
        const bool empty = sheet && sheet->rowCount() == 0;
        named = KColumnsImport::hasHeader(sheet, tableColumns, keyColumn);
        if (named)
            columns.read(sheet);
        else if (sheet)
            list = KExcelImport::readList(sheet);
        helper.close(true);
        // A missing sheet is reported before an empty one, because empty is false for both a
        // missing sheet and one with rows.
        if (!sheet)
            return failed(KResult::failure(step, file, helper.lastError()));
        if (empty)
            return failed(KResult::failure(step, file, QStringLiteral("its first sheet is empty")));
    }
    if (named)
        return importColumns(file, schemeTable, columns, dryRun);

    KExcelImport import = m_session.excelImport(schemeTable, QString(), tableConfig->importKeyColumn,
                                                tableConfig->importValueColumn);
    if (!import.preview(list))
        return failed(KResult::failure(step, schemeTable, import.error()));
    // The configured index counts from 0 and the message from 1: index 2 is reported as column
    // number 3.
    if (import.valueColumnName().isEmpty())
        return failed(KResult::failure(step, schemeTable,
                                       QStringLiteral("has no column number %1 to receive the values")
                                           .arg(tableConfig->importValueColumn + 1)));
    QString text = QStringLiteral("%1 into the column %2 of %3 in %4\nrows: %5\nchanging: %6\nunchanged: %7\n"
                                  "keys of the list that match no row: %8\n")
                       .arg(QFileInfo(file).fileName(), import.valueColumnName(), schemeTable,
                            m_session.schemeFileName())
                       .arg(import.rowCount())
                       .arg(import.changingRows())
                       .arg(import.unchangedRows())
                       .arg(import.unmatchedKeys().size());
    // All counts come from preview(), so a dry run shows what a real run would start from and
    // leaves before the backup.
    if (dryRun)
        return {KResult::success(), text + QStringLiteral("dry run: nothing was written\n")};

    // The backup must come before apply(). When it fails nothing has been written, and the import
    // stops with the counts still shown.
    const KResult backedUp = m_session.backUp(QStringLiteral("excel-import"));
    if (!backedUp)
        return failed(backedUp, text);
    if (!import.apply(list))
        return failed(KResult::failure(step, schemeTable, import.error()), text);
    text += QStringLiteral("written: %1\n").arg(import.written());
    // apply() can succeed while single rows failed. That still makes the command fail, but the
    // text keeps the number of rows that were written.
    if (import.failed() > 0)
        return failed(KResult::failure(step, schemeTable,
                                       QStringLiteral("%1 row(s) could not be written: %2").arg(import.failed()).arg(import.error())),
                      text);
    return {KResult::success(), text};
}

KOemCommandOutcome KOemCommands::exportTable(const QString &scheme, const QString &table, const QString &file)
{
    QString fileName;
    const KResult found = findScheme(scheme, &fileName);
    if (!found)
        return failed(found);
    // A name that is not configured is used as it was given, and keyColumn then stays empty.
    QString schemeTable = table;
    QString keyColumn;
    if (const KTableConfig *tableConfig = findTable(m_session.config(), table)) {
        schemeTable = tableConfig->schemeTableName();
        // The column the import matches rows by, as the window's import reads it back.
        if (tableConfig->hasImportColumns) {
            // A separate read-only connection, used just to turn the configured column index into
            // a name. If it cannot be opened, keyColumn stays empty and the export goes on.
            KDatabase scheme;
            if (scheme.openSqliteDatabaseReadOnly(m_session.schemePath(fileName)))
                keyColumn = scheme.getSqlDatabase().record(schemeTable).fieldName(tableConfig->importKeyColumn);
        }
    }
    KTableExport exporter(m_session.schemePath(fileName), schemeTable, QString(), keyColumn);
    // The file name alone decides the format.
    const KTableExport::Format format = KTableExport::formatOf(file);
    const KResult written = exporter.write(file, format);
    if (!written)
        return failed(written);
    return {KResult::success(), QStringLiteral("%1 row(s) of %2 in %3 written to %4\n")
                                    .arg(exporter.rowsWritten())
                                    .arg(schemeTable, fileName, QDir::toNativeSeparators(file))};
}

// Expects a scheme opened for editing and an import that has already read its sheet. It keeps the
// same order as the list import, but counts cells as well as rows: three changed cells in one row
// are one changing row and three changing cells.
KOemCommandOutcome KOemCommands::importColumns(const QString &file, const QString &schemeTable, KColumnsImport &import,
                                               bool dryRun)
{
    const QString step = QStringLiteral("Importing");
    if (!import.preview())
        return failed(KResult::failure(step, schemeTable, import.error()));
    QString text = QStringLiteral("%1 into the columns %2 of %3 in %4\nrows: %5\nchanging rows: %6\nchanging cells: %7\n"
                                  "keys of the sheet that match no row: %8\n")
                       .arg(QFileInfo(file).fileName(), import.importedColumns().join(QStringLiteral(", ")), schemeTable,
                            m_session.schemeFileName())
                       .arg(import.rowCount())
                       .arg(import.changingRows())
                       .arg(import.changedCells())
                       .arg(import.unmatchedKeys().size());
    // Named so that a sheet column which was recognised but not imported does not go unnoticed.
    if (!import.ignoredColumns().isEmpty())
        text += QStringLiteral("columns left as they are (not editable): %1\n")
                    .arg(import.ignoredColumns().join(QStringLiteral(", ")));
    if (dryRun)
        return {KResult::success(), text + QStringLiteral("dry run: nothing was written\n")};

    const KResult backedUp = m_session.backUp(QStringLiteral("excel-import"));
    if (!backedUp)
        return failed(backedUp, text);
    if (!import.apply())
        return failed(KResult::failure(step, schemeTable, import.error()), text);
    text += QStringLiteral("written: %1\n").arg(import.written());
    // Failures are counted per cell here, so a row can be written in part.
    if (import.failed() > 0)
        return failed(KResult::failure(step, schemeTable,
                                       QStringLiteral("%1 cell(s) could not be written: %2").arg(import.failed()).arg(import.error())),
                      text);
    return {KResult::success(), text};
}
