#pragma once

#include "KResult.h"
#include "KSchemeSession.h"

#include <QString>

class KColumnsImport;

// What a command did: its result, and the lines for standard output (also
// those a failed command found before it failed).
struct KOemCommandOutcome
{
    KResult result;
    QString text;
};

// The commands of kvoemconfig on one program folder (product.mdb and
// config/ as the window finds them beside it), on the session the window
// works through, with the same checks: a scheme another program edits is
// never written.
class KOemCommands
{
public:
    explicit KOemCommands(const QString &programFolder);

    // Adds the product database's new rows to every scheme, each after its
    // backup; one line per scheme. Fails when a scheme was skipped or failed.
    KOemCommandOutcome updateAll(const KSchemeSession::SchemeStep &beforeScheme = KSchemeSession::SchemeStep());
    // Imports the Excel list or .csv file into table (its catalog name or
    // table name) of scheme ("Acme" or "Acme.db3"), as the window's Import
    // does, after a backup: a sheet whose first row names the table's columns
    // fills them, else its two columns are keys and values. dryRun: the
    // counts only, nothing written.
    KOemCommandOutcome importList(const QString &scheme, const QString &table, const QString &file, bool dryRun);
    // Writes the rows of table (a configured one by its catalog or table
    // name, else any table of the scheme) to file, ".xlsx" or else ".csv", in
    // the layout the import reads back: the configured key column first.
    KOemCommandOutcome exportTable(const QString &scheme, const QString &table, const QString &file);

private:
    // The file name of scheme ("Acme" or "Acme.db3"), which must be listed.
    KResult findScheme(const QString &scheme, QString *fileName) const;
    // The import of a sheet whose first row names the table's columns.
    KOemCommandOutcome importColumns(const QString &file, const QString &schemeTable, KColumnsImport &import, bool dryRun);
    // Opens scheme for editing: refused while another program holds it.
    KResult openForEditing(const QString &scheme);

    KSchemeSession m_session;
};
