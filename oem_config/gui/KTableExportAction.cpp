/*
 * Settles with the user which rows of the shown table go out and to which file, then lets
 * KTableExport write them. The exporter gets the database's name, the table and an SQL condition,
 * so it does not depend on the rows the view has fetched so far. Leaving either question ends the
 * run before anything is written; otherwise one closing box tells the outcome.
 */
#include "KTableExportAction.h"

#include "KModal.h"
#include "KOemSettings.h"
#include "KProgress.h"
#include "KRowOperations.h"
#include "KSchemeSession.h"
#include "KTableBrowser.h"
#include "KTableExport.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlRecord>
#include <QSqlTableModel>

KTableExportAction::KTableExportAction(KSchemeSession &session, KTableBrowser &browser, QWidget *window)
    : QObject(window)
    , m_session(session)
    , m_browser(browser)
    , m_window(window)
{
}

void KTableExportAction::exportShownTable()
{
    QSqlTableModel *model = m_browser.model();
    // A record without fields is turned away too, because the key column below starts from field
    // 0.
    if (!model || model->record().isEmpty()) {
        KModal::information(m_window, tr("Notice"), tr("No table is shown: choose the table to export first."));
        return;
    }
    const QString table = model->tableName();
    const QString title = m_browser.shownTitle();

    // The user decides, knowingly, whether a filter narrows the export.
    QString condition = model->filter().trimmed();
    if (!condition.isEmpty()) {
        qint64 shown = 0;
        // A failed count does not stop the export: the question then says "rows" in place of a
        // number.
        const KResult counted = m_session.countRows(table, condition, &shown);
        const int answer = KModal::choice(
            m_window, tr("Export table"),
            tr("A filter is in force: %1\nExport only the %2 it shows, or every row of %3?")
                .arg(m_browser.filterText(), counted ? KRowOperations::rowsText(shown) : tr("rows"), title),
            {tr("Rows shown"), tr("All rows"), tr("Cancel")}, 0, 2);
        // Answers count in the order of the button texts: 1 drops the condition, 0 keeps it, and
        // everything else leaves.
        if (answer == 1)
            condition.clear();
        else if (answer != 0)
            return;
    }

    const QString start = QDir(KOemSettings::startFolder(KOemSettings::FileKind::ExcelList)).filePath(title + QStringLiteral(".xlsx"));
    QString path = KModal::saveFileName(m_window, tr("Export table"), start,
                                        tr("Excel workbook (*.xlsx);;CSV UTF-8 (*.csv)"));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
        && !path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    KOemSettings::rememberFolder(KOemSettings::FileKind::ExcelList, path);

    // The table's key column comes first; a further table's first column is its key.
    QString keyColumn = model->record().fieldName(0);
    KTableConfig config;
    // The list of configured tables can have a current row while a further table is shown, so its
    // key column counts only when both name the same table. The bound keeps a configured column
    // number from pointing past the table's last field.
    if (m_browser.currentTableConfig(config) && config.schemeTableName().compare(table, Qt::CaseInsensitive) == 0
        && config.hasImportColumns && config.importKeyColumn < model->record().count())
        keyColumn = model->record().fieldName(config.importKeyColumn);

    KTableExport exporter(m_session.schemeDatabase().databaseName(), table, condition, keyColumn);
    KResult written;
    {
        KProgress progress(m_window, tr("Exporting %1...").arg(QFileInfo(path).fileName()), 1);
        written = exporter.write(path, KTableExport::formatOf(path), progress.callback());
        progress.finish();
    }
    const QString native = QDir::toNativeSeparators(path);
    // Cancelling is tested first so that it gets a notice of its own and not the warning for a
    // failed write.
    if (written.is(KResult::Kind::Cancelled))
        KModal::information(m_window, tr("Notice"), tr("Export cancelled: %1 was not written.").arg(native));
    else if (!written)
        KModal::warning(m_window, tr("Warning"), tr("%1 was not written:\n%2").arg(native, written.message()));
    else
        KModal::information(m_window, tr("Notice"),
                            tr("%1 of %2 exported to %3.")
                                .arg(KRowOperations::rowsText(exporter.rowsWritten()), title, native));
}
