/*
 * Keeps the master database, the one open scheme, its lock and its edit history in step with each
 * other. Opening a scheme tries for the lock first: with it the scheme is writable and gets a
 * history, without it m_readOnly is set and refusedWhileReadOnly() yields the failure that methods
 * such as addRow() and backUp() return before touching the database. Row edits go to
 * KRowOperations together with recordingHistory(), which may be null. closeScheme() ends things in
 * the order history, database, lock. updateAllSchemes() needs openMaster() and loadConfig() to
 * have succeeded beforehand.
 */
#include "KSchemeSession.h"

#include "KCopyDbHelper.h"
#include "KRowOperations.h"
#include "KSchemeLock.h"
#include "KvNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTemporaryDir>

namespace {

// result with the step and the table it failed on, its reason and kind kept.
KResult within(const QString &step, const QString &table, const KResult &result)
{
    return result ? result : KResult::failure(step, table, result.reason, result.kind);
}

}

// m_store is handed m_master and m_scheme, so both must stay declared before it in the class.
// m_historyProblem starts as a failure so that undo() has a reason to give before a scheme was
// ever opened.
KSchemeSession::KSchemeSession(const QString &appFolder)
    : m_appFolder(appFolder)
    , m_masterPath(QDir(appFolder).filePath(KvNames::masterFileName()))
    , m_store(m_master, m_scheme, QDir(appFolder).filePath(KvNames::configFolder()))
    , m_historyProblem(KResult::failure(tr("No scheme is open.")))
{
}

// Defined here, where KSchemeLock is a complete type, because the unique_ptr member cannot delete
// a type that is only declared. The body runs before the members are destroyed, so the scheme's
// connection is closed while m_lock still exists.
KSchemeSession::~KSchemeSession()
{
    m_scheme.closeDatabase();
}

KResult KSchemeSession::openMaster(const QString &password)
{
    const bool opened = m_master.openMdbDatabase(m_masterPath, password);
    // Called whether or not the opening worked, since it checks for an open connection itself and
    // returns at once without one.
    extendSeriesTables();
    if (!opened)
        return KResult::failure(tr("Opening the product database"), QDir::toNativeSeparators(m_masterPath),
                                m_master.lastError());
    return KResult::success();
}

bool KSchemeSession::isMasterOpen() const
{
    return m_master.getSqlDatabase().isOpen();
}

void KSchemeSession::extendSeriesTables()
{
    // The series tables of product type 1 hold the double column lilter_L in
    // every master the tool works on. A series table goes into a new scheme
    // with all its columns, so a master made before the column existed gets
    // it here first, and every scheme made from it carries it. The master may
    // be replaced by an older one between runs: the step runs at every start,
    // and leaves a table that has the column alone.
    // Only a writable master with series can take the column; a copy of an Access master is read-only.
    const QSqlDatabase master = m_master.getSqlDatabase();
    // record() is empty for a table that does not exist, which is how a master without series is
    // recognised.
    if (!master.isOpen() || m_master.isReadOnly() || master.record(KvNames::seriesTable()).isEmpty())
        return;
    QStringList seriesTables;
    QSqlQuery series =
        m_master.query(QStringLiteral("select * from %1 where [product_type] = 1").arg(KvNames::seriesTable()));
    while (series.next())
        seriesTables.append(series.value(KvNames::seriesTableColumn()).toString());
    // Assigning an empty query lets go of the finished select, so no result set is open on the
    // connection while the tables are altered.
    series = QSqlQuery();
    for (const QString &table : qAsConst(seriesTables)) {
        // Only tables that are there and lack the column: the others would refuse it.
        const QSqlRecord columns = master.record(table);
        // QSqlRecord compares field names without regard to letter case, so a column spelled
        // "LILTER_L" also counts as present.
        if (columns.isEmpty() || columns.contains(QStringLiteral("lilter_L")))
            continue;
        m_master.exec(QStringLiteral("alter table %1 add lilter_L double").arg(KDatabase::quoteIdentifier(table)));
    }
}

// Returns nothing: a file that cannot be used shows in m_config.isUsable() and m_config.result(),
// which updateAllSchemes() checks before it starts.
void KSchemeSession::loadConfig()
{
    m_config = KOemConfig::load(QDir(configFolder()).filePath(KvNames::oemConfigFileName()));
}

QStringList KSchemeSession::configuredTableNames() const
{
    QStringList names;
    for (const KTableConfig &table : m_config.tables())
        names.append(table.schemeTableName());
    return names;
}

QStringList KSchemeSession::schemeFileNames() const
{
    return m_store.schemeFileNames();
}

// The result tells whether the file was opened, not whether it can be edited: a scheme locked
// elsewhere still gives a success when the read-only opening works. Callers that want to write
// must look at isReadOnly() as well.
KResult KSchemeSession::openScheme(const QString &fileName)
{
    m_history.close();
    releaseLock();
    // Kept in a local until acquire() succeeds, so a non-null m_lock means that this session took
    // the lock of the open scheme.
    auto lock = std::make_unique<KSchemeLock>(schemePath(fileName));
    const KResult locked = lock->acquire();
    if (!locked) {
        // Both kinds of failure lead to read-only: a lock held by someone else, and a lock file
        // that could not be written, for instance in a folder without write permission. Only the
        // reason differs.
        m_readOnly = true;
        m_readOnlyReason = locked.is(KResult::Kind::Conflict)
                               ? tr("%1 is editing it").arg(lock->holder().describe())
                               : tr("its lock could not be taken: %1").arg(locked.message());
        // The edits to undo are those of the program that edits the scheme.
        m_historyProblem = refusedWhileReadOnly(QString());
        return m_store.open(fileName, true);
    }
    m_lock = std::move(lock);
    const KResult opened = m_store.open(fileName);
    if (!opened) {
        // Without this the scheme would stay locked for other programs although it is not open
        // here.
        releaseLock();
        return opened;
    }
    // Edits go on without a history that cannot be opened; undo then names why.
    m_historyProblem = m_history.open(m_scheme.getSqlDatabase(), KEditHistory::pathFor(configFolder(), fileName));
    return opened;
}

// With an empty name the history is closed but its file stays, which is what closeScheme() and
// failed operations need. With a name the file is deleted too, after it was closed, since Windows
// does not normally delete a file that is still open.
void KSchemeSession::discardHistoryOf(const QString &schemeFileName)
{
    m_history.close();
    m_historyProblem = KResult::failure(tr("No scheme is open."));
    if (!schemeFileName.isEmpty())
        KEditHistory::discard(KEditHistory::pathFor(configFolder(), schemeFileName));
}

// Called anew for each recorded change, so m_historyProblem reflects the latest attempt. A null
// result does not stop the edit: it is passed on and the change goes unrecorded.
KEditHistory *KSchemeSession::recordingHistory()
{
    if (!isSchemeOpen())
        return nullptr;
    m_historyProblem = m_history.prepare();
    return m_historyProblem ? &m_history : nullptr;
}

// A closed history has two explanations. If m_historyProblem holds a failure, that is the answer;
// if it holds a success, nothing went wrong and there is simply no step. redo() follows the same
// pattern.
KResult KSchemeSession::undo(const KEditHistory::Step &step)
{
    if (!m_history.isOpen())
        return m_historyProblem ? KResult::failure(tr("No step to undo.")) : m_historyProblem;
    return m_history.undo(step);
}

KResult KSchemeSession::redo(const KEditHistory::Step &step)
{
    if (!m_history.isOpen())
        return m_historyProblem ? KResult::failure(tr("No step to redo.")) : m_historyProblem;
    return m_history.redo(step);
}

// The lock goes last, so that another program cannot take it while this one still has the file
// open.
void KSchemeSession::closeScheme()
{
    discardHistoryOf(QString());
    m_store.close();
    releaseLock();
}

// Destroying the KSchemeLock removes its file if it is still its own. The flag and the reason are
// cleared together, which keeps the reason empty whenever the scheme is writable.
void KSchemeSession::releaseLock()
{
    m_lock.reset();
    m_readOnly = false;
    m_readOnlyReason.clear();
}

bool KSchemeSession::refreshLock()
{
    // Without a lock there is nothing to touch: the answer is true when no scheme is open and
    // false when the scheme is already read-only.
    if (!m_lock)
        return !m_readOnly;
    if (m_lock->refresh())
        return true;
    // Taken over while this program did not touch it (it was stopped, or its host slept): the other program edits now.
    m_readOnly = true;
    // The holder has to be read before the reset below destroys the lock object that knows it.
    m_readOnlyReason = tr("its lock was taken over by %1").arg(m_lock->holder().describe());
    m_lock.reset();
    m_history.close();
    // Relies on m_readOnly and the reason being set above; with the flag still false this would
    // store a success, and undo() would claim that there is no step.
    m_historyProblem = refusedWhileReadOnly(QString());
    return false;
}

// Meant as a guard at the top of a writing method: a success means go on, a failure is returned to
// the caller as it is.
KResult KSchemeSession::refusedWhileReadOnly(const QString &step) const
{
    if (!m_readOnly)
        return KResult::success();
    return KResult::failure(step, schemeFileName(), tr("the scheme is open read-only: %1").arg(m_readOnlyReason),
                            KResult::Kind::Refused);
}

// Asks the connection and not schemeFileName(), because a file name can remain after its opening
// failed.
bool KSchemeSession::isSchemeOpen() const
{
    return m_scheme.isVilidDatabase();
}

KSchemeStore::Merge KSchemeSession::mergeNewMasterRows(const KProgressCallback &progress,
                                                       const KSchemeStore::BackupPhase &backupPhase)
{
    // A Merge has no result of its own, so the refusal travels in its backup field. Callers
    // therefore have to check backup before they trust the row counts.
    if (m_readOnly) {
        KSchemeStore::Merge refused;
        refused.backup = refusedWhileReadOnly(tr("Adding the new rows of the product database"));
        return refused;
    }
    return m_store.mergeNewMasterRows(m_config, progress, backupPhase);
}

QString KSchemeSession::SchemeUpdate::describe() const
{
    switch (status) {
    case Updated:
        if (failedRows > 0)
            return KSchemeSession::tr("%1: %2 row(s) added, %3 could not be added: %4")
                .arg(fileName)
                .arg(addedRows)
                .arg(failedRows)
                .arg(detail);
        // tr() itself replaces %n by addedRows and picks the plural form of the translation; arg()
        // then fills in the file name.
        return KSchemeSession::tr("%1: %n row(s) added", nullptr, addedRows).arg(fileName);
    case UpToDate:
        return KSchemeSession::tr("%1: up to date").arg(fileName);
    case Locked:
        return KSchemeSession::tr("%1: skipped, %2").arg(fileName, detail);
    case Failed:
        return KSchemeSession::tr("%1: failed: %2").arg(fileName, detail);
    case NotReached:
        break;
    }
    return KSchemeSession::tr("%1: not updated, the update was cancelled").arg(fileName);
}

// Fails only when it cannot start or is cancelled. A scheme that could not be updated does not
// stop the run and does not change the returned result; it shows in its own entry of updates.
KResult KSchemeSession::updateAllSchemes(QList<SchemeUpdate> *updates, const SchemeStep &beforeScheme)
{
    updates->clear();
    const QString step = tr("Updating all schemes from the product database");
    if (!isMasterOpen())
        return KResult::failure(step, QDir::toNativeSeparators(m_masterPath), tr("the product database is not open"),
                                KResult::Kind::Refused);
    if (!m_config.isUsable())
        return KResult::failure(step, m_config.result().object, m_config.result().reason, KResult::Kind::Refused);
    const QStringList schemes = schemeFileNames();
    // The entries are made before the work starts, so a cancel leaves the rest as NotReached:
    // stopped before index 2 of 5 schemes, entries 2 to 4 keep that status. As the list no longer
    // grows in the second loop, the reference taken there stays valid.
    for (const QString &fileName : schemes) {
        SchemeUpdate update;
        update.fileName = fileName;
        updates->append(update);
    }
    KResult outcome = KResult::success();
    for (int index = 0; index < schemes.size(); ++index) {
        SchemeUpdate &update = (*updates)[index];
        if (beforeScheme && !beforeScheme(index, schemes.size(), update.fileName)) {
            outcome = KResult::failure(step, update.fileName, tr("cancelled"), KResult::Kind::Cancelled);
            break;
        }
        const KResult opened = openScheme(update.fileName);
        // Tested before the result of opening, because a locked scheme usually opens well
        // read-only and would otherwise be taken for one that can be merged.
        if (m_readOnly) {
            update.status = SchemeUpdate::Locked;
            update.detail = m_readOnlyReason;
        } else if (!opened) {
            update.status = SchemeUpdate::Failed;
            update.detail = opened.reason;
        } else {
            const KSchemeStore::Merge merge = mergeNewMasterRows();
            update.addedRows = merge.addedRows;
            update.failedRows = merge.failedRows;
            // The order of the tests decides the status. With 3 rows added and 1 failed the scheme
            // counts as Updated, and describe() names both numbers; with 0 added and 1 failed it
            // is Failed; with 0 and 0 and no failure text it is UpToDate.
            if (!merge.backup) {
                update.status = SchemeUpdate::Failed;
                update.detail = tr("it could not be backed up: %1").arg(merge.backup.message());
            } else if (merge.addedRows > 0) {
                update.status = SchemeUpdate::Updated;
                update.detail = merge.firstFailure;
            } else if (merge.failedRows == 0 && merge.firstFailure.isEmpty()) {
                update.status = SchemeUpdate::UpToDate;
            } else {
                update.status = SchemeUpdate::Failed;
                update.detail = merge.firstFailure;
            }
        }
        closeScheme();
    }
    // Also when it stopped before the first scheme.
    closeScheme();
    return outcome;
}

KSchemeStore::Creation KSchemeSession::createScheme(const QString &name, const KProgressCallback &progress)
{
    // The open scheme is closed first.
    releaseLock();
    const KSchemeStore::Creation creation = m_store.create(name, m_config, progress);
    // A history left by a deleted scheme of that name is not the new scheme's.
    discardHistoryOf(creation.status == KSchemeStore::Creation::Created ? QFileInfo(creation.path).fileName()
                                                                        : QString());
    return creation;
}

KResult KSchemeSession::removeScheme()
{
    if (!isSchemeOpen())
        return KResult::failure(tr("Deleting the scheme"), schemeFileName(), tr("the scheme is not open"));
    if (const KResult refused = refusedWhileReadOnly(tr("Deleting the scheme")); !refused)
        return refused;
    // Copied before the removal, because the store no longer names the scheme once it is deleted,
    // and the history file is found by this name.
    const QString fileName = schemeFileName();
    const KResult removed = m_store.remove(fileName);
    // When the file could not be deleted its history is closed but kept, as it still belongs to
    // that scheme.
    discardHistoryOf(removed ? fileName : QString());
    releaseLock();
    return removed;
}

KResult KSchemeSession::backUp(const QString &step)
{
    if (const KResult refused = refusedWhileReadOnly(tr("Backing up the scheme")); !refused)
        return refused;
    if (!isSchemeOpen())
        return KResult::failure(tr("Backing up the scheme"), schemeFileName(), tr("the scheme is not open"));
    return m_store.backUp(step);
}

QList<KSchemeBackup::Entry> KSchemeSession::backups() const
{
    return m_store.backups(schemeFileName());
}

KResult KSchemeSession::restore(const KSchemeBackup::Entry &backup)
{
    // The scheme replaced may be the one another program edits: it needs its lock too.
    const QString target = schemeFileOf(backup);
    std::unique_ptr<KSchemeLock> targetLock;
    // A second lock on the same scheme would conflict with the session's own, so the held one is
    // used when the backup belongs to the open scheme. If that scheme is read-only, m_lock is null
    // and the lock is tried again, which succeeds if its holder has let go meanwhile.
    if (!m_lock || target != schemeFileName()) {
        targetLock = std::make_unique<KSchemeLock>(schemePath(target));
        const KResult locked = targetLock->acquire();
        if (!locked)
            return KResult::failure(tr("Restoring the backup"), target, locked.reason,
                                    locked.is(KResult::Kind::Conflict) ? KResult::Kind::Refused : locked.kind);
    }
    // targetLock lives until the method returns, so the scheme being replaced stays locked during
    // the whole restore. With Acme.db3 open and a backup of Beta.db3, both locks are held here.
    const KResult restored = m_store.restore(backup, configuredTableNames());
    discardHistoryOf(restored ? target : QString());
    releaseLock();
    return restored;
}

// Starts from the tables in the scheme and strikes out the configured ones, ignoring letter case.
// The inner loop stops right after removeAt(), so the shifted indexes are not used.
QStringList KSchemeSession::furtherTables() const
{
    if (!m_config.isUsable())
        return {};
    QStringList names = m_scheme.getSqlDatabase().tables(QSql::Tables);
    for (const KTableConfig &table : m_config.tables()) {
        for (int i = 0; i < names.size(); ++i) {
            if (names.at(i).compare(table.tableName, Qt::CaseInsensitive) == 0) {
                names.removeAt(i);
                break;
            }
        }
    }
    return names;
}

// A closed connection lists no tables, so the answer is then false. schemeHasTable() behaves the
// same way.
bool KSchemeSession::masterHasTable(const QString &table) const
{
    return m_master.getSqlDatabase().tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

bool KSchemeSession::schemeHasTable(const QString &table) const
{
    return m_scheme.getSqlDatabase().tables(QSql::Tables).contains(table, Qt::CaseInsensitive);
}

KResult KSchemeSession::copyFurtherTable(const QString &table)
{
    if (const KResult refused = refusedWhileReadOnly(tr("Adding the table")); !refused)
        return refused;
    return KCopyDbHelper::copyTableContent(m_master, m_scheme, table, QStringList());
}

KResult KSchemeSession::dropFurtherTable(const QString &table)
{
    const QString step = tr("Deleting the table");
    if (const KResult refused = refusedWhileReadOnly(step); !refused)
        return refused;
    // Checked before the statement runs, so a configured table is refused even if a caller did not
    // take the name from furtherTables().
    if (m_config.isConfigured(table))
        return KResult::failure(step, table, tr("the table is configured"));
    if (!m_scheme.exec(QStringLiteral("Drop table %1").arg(KDatabase::quoteIdentifier(table))))
        return KResult::failure(step, table, m_scheme.lastError());
    return KResult::success();
}

KResult KSchemeSession::countRows(const QString &table, const QString &condition, qint64 *count) const
{
    return within(tr("Counting the rows"), table, KRowOperations::countRows(m_scheme.getSqlDatabase(), table, condition, count));
}

// The column is set through the model, so its filter decides which rows change; the table name is
// needed here just for the failure text.
KResult KSchemeSession::setColumnOfAllRows(QSqlTableModel *model, int column, const QVariant &value,
                                           const KProgressCallback &progress, const QString &label)
{
    if (const KResult refused = refusedWhileReadOnly(tr("Changing every row")); !refused)
        return refused;
    return within(tr("Changing every row"), model->tableName(),
                  KRowOperations::setColumnOfAllRows(model, column, value, progress, recordingHistory(), label));
}

KExcelImport KSchemeSession::excelImport(const QString &table, const QString &filter, int keyColumn, int valueColumn) const
{
    return KExcelImport(m_scheme.getSqlDatabase(), table, filter, keyColumn, valueColumn);
}

bool KSchemeSession::applyImport(KExcelImport &import, const QHash<QString, QString> &list,
                                 const KProgressCallback &progress, const QString &label)
{
    return import.apply(list, progress, recordingHistory(), label);
}

bool KSchemeSession::applyImport(KColumnsImport &import, const KProgressCallback &progress, const QString &label)
{
    return import.apply(progress, recordingHistory(), label);
}

KResult KSchemeSession::addRow(const QString &table, const QString &keyColumn, qint64 *key)
{
    if (const KResult refused = refusedWhileReadOnly(tr("Adding a row")); !refused)
        return refused;
    return within(tr("Adding a row"), table,
                  KRowOperations::addRow(m_scheme.getSqlDatabase(), table, keyColumn, key, recordingHistory()));
}

KResult KSchemeSession::deleteRow(const QString &table, const QSqlRecord &row)
{
    if (const KResult refused = refusedWhileReadOnly(tr("Deleting a row")); !refused)
        return refused;
    return within(tr("Deleting a row"), table,
                  KRowOperations::deleteRow(m_scheme.getSqlDatabase(), table, row, recordingHistory()));
}

// Unlike addRow() and deleteRow() this adds no step or table to a failure; what KRowOperations
// reports reaches the caller unchanged.
KResult KSchemeSession::updateRow(const QString &table, const QSqlRecord &match, const QSqlRecord &values)
{
    if (const KResult refused = refusedWhileReadOnly(QString()); !refused)
        return refused;
    return KRowOperations::updateRow(m_scheme.getSqlDatabase(), table, match, values, recordingHistory());
}

KResult KSchemeSession::compareScheme(const QString &otherPath, KSchemeComparison &comparison,
                                      const KProgressCallback &progress)
{
    if (!isSchemeOpen())
        return KResult::failure(tr("Comparing schemes"), schemeFileName(), tr("the scheme is not open"),
                                KResult::Kind::Refused);
    if (!otherPath.isEmpty())
        return comparison.compare(schemePath(schemeFileName()), otherPath, progress);
    if (!isMasterOpen())
        return KResult::failure(tr("Comparing schemes"), m_masterPath, tr("the product database is not open"),
                                KResult::Kind::Refused);
    // The directory and its contents are deleted when work goes out of scope, so it must outlive
    // the comparison below, which may read a file inside it.
    const QTemporaryDir work;
    QString masterFile;
    const KResult found = KSchemeComparison::sqliteFileOf(m_master, configuredTableNames(), work, &masterFile);
    if (!found)
        return found;
    return comparison.compare(schemePath(schemeFileName()), masterFile, progress);
}

KResult KSchemeSession::copySaleFlags(const KSchemeComparison::Table &table, const QList<int> &changedRows, int *copied)
{
    // Set first, so that the caller reads 0 and not an old value when the backup fails.
    if (copied)
        *copied = 0;
    // backUp() also refuses a read-only or closed scheme, so those checks are not repeated here,
    // and no flag is changed without a backup.
    const KResult backedUp = backUp(QStringLiteral("copy-flags"));
    if (!backedUp)
        return backedUp;
    return KSchemeComparison::copySaleFlags(m_scheme.getSqlDatabase(), table, changedRows, copied, recordingHistory());
}
