#pragma once

#include "KDatabase.h"
#include "KEditHistory.h"
#include "KColumnsImport.h"
#include "KExcelImport.h"
#include "KOemConfig.h"
#include "KResult.h"
#include "KRowOperations.h"
#include "KSchemeBackup.h"
#include "KSchemeComparison.h"
#include "KSchemeStore.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KSchemeLock;
class QSqlRecord;
class QSqlTableModel;

// What KvOemConfig works on while it runs: the master product database, the
// table configuration, the one open scheme (its handle and, through its
// store, its file name: the only record of which scheme is open) and the
// scheme folder with its backups. Every statement the tool runs on the two databases goes through
// here or through the work classes it hands its handles to. It shows
// nothing: the window asks the user, calls it and shows what it returns.
class KSchemeSession
{
    Q_DECLARE_TR_FUNCTIONS(KSchemeSession)

public:
    // The files of the program folder appFolder: product.mdb and config/.
    explicit KSchemeSession(const QString &appFolder);
    ~KSchemeSession();
    KSchemeSession(const KSchemeSession &) = delete;
    KSchemeSession &operator=(const KSchemeSession &) = delete;

    QString appFolder() const { return m_appFolder; }
    QString configFolder() const { return m_store.configFolder(); }
    QString masterPath() const { return m_masterPath; }

    // Opens the master with password and gives its series tables the column
    // the selection application needs; the failure names the database's reason.
    KResult openMaster(const QString &password);
    bool isMasterOpen() const;

    // Reads config/oem.json; config().result() names a file that cannot be used.
    void loadConfig();
    const KOemConfig &config() const { return m_config; }
    // The configured tables' names as a scheme holds them (lower case).
    QStringList configuredTableNames() const;

    // The scheme files ("Acme.db3"), sorted ignoring letter case.
    QStringList schemeFileNames() const;
    QString schemePath(const QString &fileName) const { return m_store.schemePath(fileName); }

    // Closes the open scheme and opens fileName; on failure no scheme is open.
    // It takes the scheme's lock (KSchemeLock); while another program holds
    // it, the scheme is opened read-only and every write of the session to
    // it is refused.
    KResult openScheme(const QString &fileName);
    bool isSchemeOpen() const;
    bool isReadOnly() const { return m_readOnly; }
    // Why the open scheme is read-only, naming the lock's holder ("alice on
    // pc-7 (KvOemConfig, process 4711) since ... is editing it"); empty while it is not.
    QString readOnlyReason() const { return m_readOnlyReason; }
    // Touches the open scheme's lock (every KSchemeLock::kRefreshSeconds while
    // it is open). False when the lock was lost to another program: the
    // scheme is read-only from then on.
    bool refreshLock();
    // The file name of the scheme chosen last ("Acme.db3"): open unless
    // opening it failed; empty when none was chosen or it was closed by
    // creating, deleting or restoring a scheme.
    QString schemeFileName() const { return m_store.openFileName(); }
    // Adds the master's new rows to the open scheme, backing it up first (see KSchemeStore).
    KSchemeStore::Merge mergeNewMasterRows(const KProgressCallback &progress = KProgressCallback(),
                                           const KSchemeStore::BackupPhase &backupPhase = KSchemeStore::BackupPhase());
    // Makes the scheme name from the master; afterwards no scheme is open.
    KSchemeStore::Creation createScheme(const QString &name,
                                        const KProgressCallback &progress = KProgressCallback());
    // Closes the open scheme and deletes its file.
    KResult removeScheme();

    // What updateAllSchemes() did with one scheme.
    struct SchemeUpdate
    {
        enum Status {
            Updated,
            UpToDate,
            // Another program holds its lock: not touched.
            Locked,
            Failed,
            // The update was cancelled before this scheme.
            NotReached,
        };
        QString fileName;
        Status status = NotReached;
        int addedRows = 0;
        int failedRows = 0;
        // The holder of a locked scheme, the reason of a failure.
        QString detail;

        // One line for the user: "Acme.db3: 3 rows added".
        QString describe() const;
    };
    // Called before each scheme with its place (from 0) and the number of
    // schemes; returning false cancels the schemes not yet begun.
    using SchemeStep = std::function<bool(int index, int count, const QString &fileName)>;
    // Adds the master's new rows to every scheme in turn, each after its
    // backup (see mergeNewMasterRows()); a scheme another program holds is
    // skipped. updates gets one entry per scheme, in list order. Refused
    // without a product database or a usable configuration, and of the kind
    // Cancelled when beforeScheme stopped it. Afterwards no scheme is open.
    KResult updateAllSchemes(QList<SchemeUpdate> *updates, const SchemeStep &beforeScheme = SchemeStep());

    // Backs the open scheme up before step (a short name such as "set-all").
    KResult backUp(const QString &step);
    // Every backup, the open scheme's first (see KSchemeStore::backups).
    QList<KSchemeBackup::Entry> backups() const;
    QString schemeFileOf(const KSchemeBackup::Entry &backup) const { return m_store.schemeFileOf(backup); }
    // Closes the open scheme and replaces the backup's scheme by it; it must
    // hold one of the configured tables. Afterwards no scheme is open.
    KResult restore(const KSchemeBackup::Entry &backup);

    // The tables of the open scheme that are not configured, as the scheme
    // names them; none while the configuration cannot be used, since no
    // table could then be told from a configured one.
    QStringList furtherTables() const;
    bool masterHasTable(const QString &table) const;
    bool schemeHasTable(const QString &table) const;
    // Copies table with all its rows from the master into the open scheme.
    KResult copyFurtherTable(const QString &table);
    // Drops a table of the open scheme; a configured table is refused.
    KResult dropFurtherTable(const QString &table);

    // The open scheme's connection, for the models that show its tables.
    QSqlDatabase schemeDatabase() const { return m_scheme.getSqlDatabase(); }
    // The handles for the work classes that read and write a whole scheme
    // (the old JSON import, the picture export).
    KDatabase &scheme() { return m_scheme; }
    KDatabase &master() { return m_master; }

    // Rows of a shown table: see KRowOperations. Adding, deleting, updating
    // and setting all rows are recorded in the edit history.
    KResult countRows(const QString &table, const QString &condition, qint64 *count) const;
    KResult addRow(const QString &table, const QString &keyColumn, qint64 *key);
    KResult deleteRow(const QString &table, const QSqlRecord &row);
    // An edited row of a table model (see KSchemeTableModel::RowWriter).
    KResult updateRow(const QString &table, const QSqlRecord &match, const QSqlRecord &values);
    // Sets column of every row that the model shows (its table under its filter) to value, in one transaction,
    // recorded in the edit history under label.
    // A cancel through progress keeps nothing and is a success with no reason.
    KResult setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value,
                               const KProgressCallback &progress, const QString &label = QString());

    // The open scheme's edit history, opened and closed with it. Work that
    // changes rows records its steps through it (see KEditHistory); when its
    // file cannot be opened or made, edits go on unrecorded and undo names why.
    KEditHistory &editHistory() { return m_history; }
    KEditHistory::Step undoableStep() const { return m_history.undoable(); }
    KEditHistory::Step redoableStep() const { return m_history.redoable(); }
    KResult undo(const KEditHistory::Step &step);
    KResult redo(const KEditHistory::Step &step);
    // An Excel list's import into the rows of table that pass filter.
    KExcelImport excelImport(const QString &table, const QString &filter, int keyColumn, int valueColumn) const;
    // Writes an import (see KExcelImport::apply and KColumnsImport::apply), recorded in the edit history under label.
    bool applyImport(KExcelImport &import, const QHash<QString, QString> &list, const KProgressCallback &progress,
                     const QString &label);
    bool applyImport(KColumnsImport &import, const KProgressCallback &progress, const QString &label);

    // Compares the open scheme with the SQLite file otherPath (one of its
    // backups, another scheme), or with the master when otherPath is empty.
    KResult compareScheme(const QString &otherPath, KSchemeComparison &comparison,
                          const KProgressCallback &progress = KProgressCallback());
    // Backs the open scheme up, then sets the sale flags of the given changed
    // rows of a compared table to the other side's (KSchemeComparison::copySaleFlags),
    // recorded in the edit history.
    KResult copySaleFlags(const KSchemeComparison::Table &table, const QList<int> &changedRows, int *copied = nullptr);

private:
    void extendSeriesTables();
    // The history goes with the scheme file it was kept for, when that is deleted or replaced.
    void discardHistoryOf(const QString &schemeFileName);
    // The history prepared to record, null when it cannot record (m_historyProblem says why).
    KEditHistory *recordingHistory();
    // Closes the open scheme, its history and its lock; afterwards none is open.
    void closeScheme();
    // Lets go of the open scheme's lock; the scheme is no longer read-only.
    void releaseLock();
    // A failure of the kind Refused naming why the open scheme is read-only; success while it is not.
    KResult refusedWhileReadOnly(const QString &step) const;

    QString m_appFolder;
    QString m_masterPath;
    KDatabase m_master;
    KDatabase m_scheme;
    KOemConfig m_config;
    KSchemeStore m_store;
    KEditHistory m_history;
    KResult m_historyProblem;
    std::unique_ptr<KSchemeLock> m_lock;
    bool m_readOnly = false;
    QString m_readOnlyReason;
};
