#pragma once

#include "KResult.h"
#include "KSchemeBackup.h"
#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class KDatabase;
class KOemConfig;

// The schemes of a config folder and their steps that take more than one
// call: list, create (a copy of the master's configured tables), open and
// merge the master's new rows, back up, delete and restore. It works on the
// two handles it is given, the master and the one open scheme, and never
// shows anything: the dialog asks, calls and shows the outcome.
class KSchemeStore
{
    Q_DECLARE_TR_FUNCTIONS(KSchemeStore)

public:
    KSchemeStore(KDatabase &master, KDatabase &scheme, const QString &configFolder);

    QString configFolder() const { return m_configFolder; }
    // The scheme files ("Acme.db3"), sorted ignoring letter case.
    QStringList schemeFileNames() const;
    QString schemePath(const QString &fileName) const;

    struct Creation
    {
        enum Status {
            Created,
            // A file of that name is there already; nothing was written.
            NameTaken,
            // The file could not be made or put in place: reason says why.
            FileFailed,
            // Not one table could be copied; nothing was kept.
            TablesFailed,
        };
        Status status = Created;
        // The scheme's file.
        QString path;
        QString reason;
        // The tables left out, one line each with the reason: with Created
        // the scheme holds the others.
        QStringList tableFailures;
    };
    // Makes the scheme name (".db3" is added unless typed) from the master's
    // configured tables. It is built under a name no list shows and renamed
    // into place once complete, so a creation cut short leaves no scheme.
    // The scheme handle is closed afterwards. progress counts rows and cannot
    // cancel (also in mergeNewMasterRows()).
    Creation create(const QString &name, const KOemConfig &config, const KProgressCallback &progress = KProgressCallback());

    // Closes the open scheme and opens fileName on the scheme handle (with
    // readOnly, for reading only: every write is refused); the failure names
    // the file and the database's reason.
    KResult open(const QString &fileName, bool readOnly = false);
    // Closes the open scheme; afterwards none is open.
    void close();
    // The scheme chosen by the last open() (open unless that failed); empty
    // after create(), remove() and restore(), which close it. The one record
    // of which scheme is open: backups are named by it.
    QString openFileName() const { return m_openFile; }

    struct Merge
    {
        // Failed: nothing was added, the scheme could not be backed up first.
        KResult backup;
        int addedRows = 0;
        int failedRows = 0;
        // The database's reason for the first failure, also when the merge as a whole failed.
        QString firstFailure;
        // The statements of the first rows that failed.
        QStringList failedStatements;
    };
    // Called with true before the backup that the merge's first write needs, with false after it.
    using BackupPhase = std::function<void(bool backingUp)>;
    // Adds the master's new rows to the open scheme. Before the first row is
    // written the scheme is backed up (step "merge"), unless its newest copy
    // already holds it as it is.
    Merge mergeNewMasterRows(const KOemConfig &config, const KProgressCallback &progress = KProgressCallback(),
                             const BackupPhase &backupPhase = BackupPhase());

    // Backs the open scheme up before step (a short name such as "set-all").
    KResult backUp(const QString &step);
    // Closes the open scheme and deletes the scheme file fileName.
    KResult remove(const QString &fileName);

    // Every backup, those of preferredScheme (a file name) first, then the
    // other schemes' (also deleted ones) in the order of their names; each newest first.
    QList<KSchemeBackup::Entry> backups(const QString &preferredScheme) const;
    // The scheme file a backup belongs to, there or not.
    QString schemeFileOf(const KSchemeBackup::Entry &backup) const;
    // Closes the open scheme and replaces the backup's scheme by it, which
    // must hold one of configuredTables (see KSchemeBackup::restore).
    KResult restore(const KSchemeBackup::Entry &backup, const QStringList &configuredTables = QStringList());

private:
    KDatabase &m_master;
    KDatabase &m_scheme;
    QString m_configFolder;
    QString m_openFile;
};
