#pragma once

#include <QObject>

class KColumnsImport;
class KSchemeSession;
class KTableBrowser;
class QWidget;

// The imports into the open scheme: an Excel list into a column of the shown
// configured table (or a sheet naming its columns, such as an export, into
// those columns), and the sale marks of an old JSON file. Each shows what
// it would change, backs the scheme up, writes and sums up what it did.
class KImportActions : public QObject
{
    Q_OBJECT

public:
    // window is the parent of the boxes and progress shown.
    KImportActions(KSchemeSession &session, KTableBrowser &browser, QWidget *window);

    void importFromXls();
    void importOldJsonFormat();

private:
    // The import of a sheet whose first row names the table's columns.
    void importColumns(const QString &path, KColumnsImport &import);

    KSchemeSession &m_session;
    KTableBrowser &m_browser;
    QWidget *m_window;
};
