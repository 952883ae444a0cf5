#pragma once

#include <QObject>
#include <QString>

class KProgress;
class KSchemeSession;
class KTableBrowser;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The scheme bar of the main window: the scheme selector with its backup
// menu, New, Delete and Export pictures, and the line under them that says
// what the tool works without. It asks the user, has the session do the
// work on the schemes and shows the outcome; the table browser shows the
// scheme that it opens.
class KSchemeBar : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QComboBox *schemes;
        QPushButton *newScheme;
        QPushButton *deleteScheme;
        QPushButton *exportPictures;
        QLabel *notice;
        // The line that names who edits the scheme while it is open read-only.
        QLabel *readOnly;
    };
    // window is the parent of the boxes and progress shown.
    KSchemeBar(KSchemeSession &session, KTableBrowser &browser, const Widgets &widgets, QWidget *window);

    // Opens the product database; one that is there but cannot be read is named.
    void openMaster();
    // The line under the selector and the buttons that need the product database.
    void showNotices();
    // Fills the selector, which opens its first scheme.
    void refreshSchemeList();
    // Opens the scheme the selector chose (nothing for an empty text).
    void schemeChosen(const QString &fileName);
    void createScheme();
    void deleteScheme();
    void exportPictures();
    void popMenu();
    void restoreBackup();
    // Compares the open scheme with a backup, another scheme or the master.
    void compareScheme();
    // Adds the product database's new rows to every scheme, each after its backup, and names what each got.
    void updateAllSchemes();

private:
    void openScheme(const QString &fileName);
    // The read-only line and what the window offers for the open scheme.
    void showReadOnlyState();
    // Keeps the open scheme's lock fresh; shows when it was lost.
    void refreshLock();
    // Adds the master's new rows to the open scheme; the message for the user
    // when some could not be added, else empty.
    QString mergeNewMasterRows(KProgress &progress);
    // Makes the scheme name from the product database, naming what failed.
    void makeScheme(const QString &name);
    // Fills the scheme list and opens fileName, or the first scheme when it is not listed.
    void showSchemes(const QString &fileName);

    KSchemeSession &m_session;
    KTableBrowser &m_browser;
    Widgets m_widgets;
    QWidget *m_window;
    QTimer *m_lockRefresh;
};
