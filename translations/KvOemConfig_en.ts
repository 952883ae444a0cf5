<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>KAccessCache</name>
    <message>
        <source>cannot start the reader %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader made no progress for %1 s; the file seems to be damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader took longer than %1 min</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader broke off (it ran out of its %1 MB of memory or crashed); the file seems to be damaged</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the reader failed (exit code %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot store the copy of %1 in %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database %1 kept changing while it was read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>another program has been reading it for over %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KBackupStep</name>
    <message>
        <source>Backing up the scheme...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nothing was changed: the scheme could not be backed up first.
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KColumnsImport</name>
    <message>
        <source>Cannot read the table %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write to the table %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A row is no longer in the table %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KCsvReader</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to import (more than %2 MB).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not UTF-8 text: save it as &quot;CSV UTF-8&quot; and try again.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KDatabase</name>
    <message>
        <source>The rows of the table %1 cannot be told apart: its columns hide SQLite&apos;s row id and it has no primary key.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an SQLite database: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database %1 does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database %1 cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is neither an Access nor an SQLite database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot open the Access database %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the Access database %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No database is open for: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is opened read-only; refused: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KEditHistory</name>
    <message>
        <source>Removing the edit history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the edit history</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the folder cannot be made</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The edit history is not open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 has no column %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No change is being recorded.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row with the key %1 of the table %2 has been changed since; nothing was undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row with the key %1 of the table %2 has been changed since; nothing was redone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undoing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redoing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The edit history has changed meanwhile; nothing was undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The edit history has changed meanwhile; nothing was redone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A row of the table %1 between the rows with the keys %2 and %3 has been added or deleted since; nothing was undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A row of the table %1 between the rows with the keys %2 and %3 has been added or deleted since; nothing was redone.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KExcelHelper</name>
    <message>
        <source>Cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook (.xls or .xlsx).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds one sheet only.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KExcelImport</name>
    <message>
        <source>Cannot read the table %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 has no column number %2 to receive the values.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write to the table %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A row is no longer in the table %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KImportActions</name>
    <message>
        <source> and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(empty)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Products</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 that will change: %2
%1 left unchanged: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 changed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Series ids that match no series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Series ids that matched no series</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product codes that match no product</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Product codes that matched no product</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import cancelled: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The first sheet of %1 is empty: there is nothing to import.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing the list with the table...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import failed
%1
Nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 has no column number %2 to receive the values: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import %1 into the column %2 of %3?
Rows that will change: %4
Rows left unchanged: %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys of the list that match no row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the %1 changed by the import of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys of the list that matched no row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import finished with errors
Import List Quantity:%1
Failed:%2
%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import cancelled
Import List Quantity:%1
The rows written before cancelling are kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import success
Import List Quantity:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no sale mark to import: it has no entry under &quot;%2&quot; or &quot;%3&quot;. Nothing was changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing the sale marks with the scheme...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sale marks of %1 could not be written:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import the sale marks of %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Importing sale marks...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import cancelled: no sale mark of %1 was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 sale marks of %3 could not be written:
%4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sale marks of %1 imported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(cleared)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CSV UTF-8 (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The first row of %1 names no column of %2 that can be edited here: nothing was written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing the sheet with the table...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import %1 into the columns %2 of %3?
Cells that will change: %4 in %5 rows
Rows left unchanged: %6</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
Columns left as they are (not editable here): %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keys of the sheet that match no row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import finished with errors
Cells changed: %1
Failed: %2
%3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import success
Cells changed: %1 in %2 rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import %1 into %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KImportPreviewDialog</name>
    <message>
        <source>Import preview</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Old value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and 1 more row that changes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and %1 more rows that change.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Column</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and 1 more cell that changes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>... and %1 more cells that change.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KInputPasswordDialog</name>
    <message>
        <source>Password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please input the password:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The password was wrong. Please input it again (try %1 of %2):</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KInputSQLWidget</name>
    <message>
        <source>脚本举例(双击使用)</source>
        <translation>Examples (double-click to use)</translation>
    </message>
    <message>
        <source>Query</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Sql</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KJsonFunc</name>
    <message>
        <source>Cannot read %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not valid JSON (offset %2: %3)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KOEMConfigDialog</name>
    <message>
        <source>OEM Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SQL query</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AddRow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DeleteRow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table configuration %1 cannot be used: %2.

No table of the schemes is shown until it is mended, no new scheme can be made and no table can be added or deleted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export table...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KOemConfig</name>
    <message>
        <source>Reading the table configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it was not read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file cannot be read: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file is not valid JSON: %1 at character %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file does not hold a JSON object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file has no table list &quot;%1&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its table list &quot;%1&quot; names no table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entry %1 of the table list is not a JSON object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entry %1 of the table list has no &quot;%2&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>entry %1 of the table list (&quot;%2&quot;) has no &quot;%3&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KOldJsonImport</name>
    <message>
        <source>%1 holds no sale marks: its top level is not a JSON object.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot hold the sale marks in a temporary table: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the table %1 of the scheme: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save the sale marks in the scheme: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KPictureExport</name>
    <message>
        <source>
  ... and %1 more</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the products for sale in the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the series for sale in the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the pictures of products %1 to %2 of %3 in the master database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the tables of series %1 to %2 of %3 in the master database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the pictures of the series table %1 in the master database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: a folder of that name is in the way</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy complete.
%1 pictures copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>
%1 existing files kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export cancelled: %1 of %2 pictures copied; the copies made are kept.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 pictures copied.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing from the picture folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not looked up, as the database refused</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KRestoreBackupDialog</name>
    <message>
        <source>Choose the backup to restore:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Before</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Merge</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set all</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Json import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2 - before: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KRowActions</name>
    <message>
        <source>Add row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import old json format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set all row: sales</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Set all row: not sales</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row with the key %1 was not added:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row with the key %1 was added; the filter in force does not show it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete row %1, which has no key?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete the row with the key %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row with the key %1 was not deleted:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rows of %1 were not changed:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 shows no row to change.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not for sale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>for sale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark all %1 of the table %2 as %3?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark the %1 of the table %2 that pass the filter
%3
as %4?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marking all rows not for sale...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marking all rows for sale...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input Table Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database(Product.mdb) do not have the table.
 Please check table name.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table exists.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 was not copied:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete the table?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 was not deleted:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undo: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Redo: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark the %1 of %2 not for sale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mark the %1 of %2 for sale</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSavepoint</name>
    <message>
        <source>%1 failed on %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeBar</name>
    <message>
        <source>The product database could not be opened; schemes can be edited, but no new scheme can be made.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The product database %1 could not be opened: schemes can be opened and edited, but making a new scheme, adding a table and exporting pictures need it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No product database (%1): schemes can be opened and edited, but making a new scheme, adding a table and exporting pictures need it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table configuration %1 cannot be used: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opening the scheme %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme %1 could not be opened:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding the new rows of the product database...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up the scheme...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The new rows of the product database were not added: the scheme could not be backed up.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%n row(s) of the product database could not be added to the scheme.</source>
        <translation>
            <numerusform>%n row of the product database could not be added to the scheme.</numerusform>
            <numerusform>%n rows of the product database could not be added to the scheme.</numerusform>
        </translation>
    </message>
    <message>
        <source>The new rows of the product database could not be added to the scheme:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Input OEM Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying the product tables into the new scheme...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme was not created: its tables could not be copied:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These tables could not be copied into the new scheme:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme file %1 could not be created:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Current scheme is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to delete the scheme?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme file %1 could not be deleted:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore backup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restore backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no backup to restore.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace the scheme %1 by this backup?
%2
The scheme as it is now is backed up first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bring back the deleted scheme %1 from this backup?
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring the backup...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme %1 was restored from this backup:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The backup was not restored; the scheme is as it was.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No scheme is open: the pictures exported are those of a scheme&apos;s products and series for sale.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select folder path to save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying pictures...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is already a file with the same name[%1]?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Don&apos;t copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare schemes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No scheme is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opened read-only: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update all schemes from master</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is no scheme to update.</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Add the new rows of the product database to all %n scheme(s)? Each scheme is backed up first; schemes that another program has open are skipped.</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>Updating the schemes...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating the scheme %1 (%2 of %3)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No scheme was updated:
%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeCompareDialog</name>
    <message>
        <source>Compare schemes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare with:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sale flags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Values</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sets the sale flags of the selected changed rows to the other side&apos;s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy sale flags</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Compare %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scheme: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Master: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing with %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The schemes were not compared.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not in the open scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not on the other side</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 (added: only in the open scheme; removed: only in %2). %3 of %4 tables differ.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Question</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>Set the sale flag (%1) of %n row(s) of %2 in %3 to the value in %4?
The scheme is backed up first.</source>
        <translation>
            <numerusform>Set the sale flag (%1) of %n row of %2 in %3 to the value in %4?
The scheme is backed up first.</numerusform>
            <numerusform>Set the sale flag (%1) of %n rows of %2 in %3 to the value in %4?
The scheme is backed up first.</numerusform>
        </translation>
    </message>
    <message>
        <source>Copying sale flags...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No sale flag was copied.
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>The sale flags of %n row(s) were copied.</source>
        <translation>
            <numerusform>The sale flag of %n row was copied.</numerusform>
            <numerusform>The sale flags of %n rows were copied.</numerusform>
        </translation>
    </message>
    <message>
        <source>Columns only here: %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Columns only there: %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeComparison</name>
    <message>
        <source>Comparing schemes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the file does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rows cannot be matched: the table has no key that is unique on both sides.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table has no key column: rows are matched by their row number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The key %1 is empty or repeated in some rows: rows are matched by their row number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying sale flags into the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table has no sale flag to copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the row %1 has changed since the comparison; nothing was copied, compare again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying the tables to compare</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copy the sale flags of %1 rows into %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeLock</name>
    <message>
        <source>a program that is just taking the lock</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>someone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>an unknown time</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 on %2 (%3, process %4) since %5</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Locking the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is held by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>other programs are taking it at the same time</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeName</name>
    <message>
        <source>The scheme name must not contain control characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme name must not contain any of the characters %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme name must begin with a letter, digit or other visible character, not with a dot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme name must not end with a dot or a space.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&quot;%1&quot; is a device name of Windows and cannot name a file.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeSession</name>
    <message>
        <source>Opening the product database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting the table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the table is configured</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Counting the rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding a row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting a row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Changing every row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Comparing schemes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the product database is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No scheme is open.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No step to undo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No step to redo.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is editing it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its lock could not be taken: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its lock was taken over by %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme is open read-only: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding the new rows of the product database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2 row(s) added, %3 could not be added: %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <source>%1: %n row(s) added</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>%1: up to date</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: skipped, %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: failed: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: not updated, the update was cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Updating all schemes from the product database</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it could not be backed up: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring the backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Adding the table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeStore</name>
    <message>
        <source>Opening the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deleting the scheme</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KSchemeTableCopier</name>
    <message>
        <source>The master database is not open.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KTableBrowser</name>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The value could not be saved in the table %1:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - the rows could not be counted: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - filter: %2 - the rows could not be counted: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 - filter: %2 - %3 of %4</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No row of the table %1 matches the condition
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The database refused the condition
%1

%2

The table shows the rows it showed before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click a cell of the column to search in first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find Key:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No row of the table %1 holds &quot;%2&quot; in the column %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KTableCopy</name>
    <message>
        <source>the source database is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the destination database is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the source database has no such table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the source&apos;s table has no column %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot create it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot copy its rows: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot read it: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot prepare the insert: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot copy a row: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>reading it stopped: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copying a table</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KTableExport</name>
    <message>
        <source>Cannot write the export</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot read the table %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>nothing was written</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KTableExportAction</name>
    <message>
        <source>Notice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No table is shown: choose the table to export first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export table</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A filter is in force: %1
Export only the %2 it shows, or every row of %3?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Rows shown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel workbook (*.xlsx);;CSV UTF-8 (*.csv)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exporting %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export cancelled: %1 was not written.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 was not written:
%2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2 exported to %3.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KWriteTransaction</name>
    <message>
        <source>%1 is locked by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot save the changes to %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot begin a transaction on %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsReader</name>
    <message>
        <source>%1 is not a readable Excel 97-2003 workbook (FreeXL error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: sheet %2 cannot be read (FreeXL error %3).</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsxReader</name>
    <message>
        <source>its parts unpack to more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its part %1 unpacks to more than %2 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is too large to read: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an Excel workbook: it is a damaged zip archive.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is a zip archive but not an Excel workbook.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the workbook names a sheet that it does not contain.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read (%3, line %4).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: %2 cannot be read.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 holds no worksheet.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 has no sheet %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its shared strings take more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is damaged: its sheet %2 is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reading %1 was cancelled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the texts of its sheet take more than %1 MB</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KXlsxWriter</name>
    <message>
        <source>Cannot write %1 (error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot create %1 (error %2).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot write %1: it was not opened.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>KvLanguage</name>
    <message>
        <source>OEM config</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Excel (*.xls *.xlsx)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Json (*.json)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The scheme name exists.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Reading %1...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The rows of the table %1 cannot be told apart.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The row is no longer stored as shown.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 row</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 rows</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 has no column %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backing up the scheme</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restoring the backup</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme is locked by another program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme file does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Removing old backups</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not every row of the table %1 could be changed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the scheme file ends before its last page</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup is damaged: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup holds no tables</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup holds none of the configured tables (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup file does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the backup is empty (0 bytes)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add the row with the key %1 to %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Delete the row with the key %1 from %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The table %1 is not in the scheme.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Edit %1 of the row with the key %2 in %3</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
