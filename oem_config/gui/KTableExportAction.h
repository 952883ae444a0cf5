#pragma once

#include <QObject>

class KSchemeSession;
class KTableBrowser;
class QWidget;

// "Export table...": asks whether to export every row or only the rows the
// filter shows, and where to, then writes the shown table with KTableExport
// and says how it went.
class KTableExportAction : public QObject
{
    Q_OBJECT

public:
    // window is the parent of the boxes and progress shown.
    KTableExportAction(KSchemeSession &session, KTableBrowser &browser, QWidget *window);

    void exportShownTable();

private:
    KSchemeSession &m_session;
    KTableBrowser &m_browser;
    QWidget *m_window;
};
