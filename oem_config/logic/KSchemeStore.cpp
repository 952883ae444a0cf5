#include "KSchemeStore.h"

#include "KDatabase.h"
#include "KMasterRowMerger.h"
#include "KOemConfig.h"
#include "KSchemeTableCopier.h"
#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A scheme is built under this name beside its final one: it begins with a
// dot (which no scheme name does) and does not end in ".db3", so neither
// this tool nor KvUpgrade lists it.
QString partialSchemePath(const QString &schemePath)
{
    const QFileInfo scheme(schemePath);
    return scheme.dir().filePath(QLatin1Char('.') + scheme.fileName() + QStringLiteral(".part"));
}

// The partial scheme and the journal SQLite may have left beside it.
void removePartialScheme(const QString &partPath)
{
    for (const QString &suffix : {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        QFile::remove(partPath + suffix);
}

}

KSchemeStore::KSchemeStore(KDatabase &master, KDatabase &scheme, const QString &configFolder)
    : m_master(master)
    , m_scheme(scheme)
    , m_configFolder(configFolder)
{
}

QStringList KSchemeStore::schemeFileNames() const
{
    return QDir(m_configFolder).entryList(QStringList{QLatin1Char('*') + KvNames::schemeEnding()}, QDir::Files,
                                          QDir::Name | QDir::IgnoreCase);
}

QString KSchemeStore::schemePath(const QString &fileName) const
{
    return QDir(m_configFolder).filePath(fileName);
}

KSchemeStore::Creation KSchemeStore::create(const QString &name, const KOemConfig &config,
                                            const KProgressCallback &progress)
{
    Creation creation;
    creation.path = schemePath(name);
    if (!creation.path.endsWith(KvNames::schemeEnding()))
        creation.path += KvNames::schemeEnding();
    // Without a usable configuration there is nothing to copy: no empty scheme is made.
    if (!config.isUsable()) {
        creation.status = Creation::TablesFailed;
        creation.tableFailures.append(config.result().message());
        return creation;
    }
    // A name typed with its ending, or in other letter case where the file
    // system ignores case, can still name a scheme that exists: never write into it.
    if (QFileInfo::exists(creation.path)) {
        creation.status = Creation::NameTaken;
        return creation;
    }
    QDir().mkpath(m_configFolder);
    m_openFile.clear();
    const QString partPath = partialSchemePath(creation.path);
    removePartialScheme(partPath);
    m_scheme.closeDatabase();
    if (!m_scheme.openSqliteDatabase(partPath, name)) {
        creation.status = Creation::FileFailed;
        creation.reason = m_scheme.lastError();
        removePartialScheme(partPath);
        return creation;
    }
    KSchemeTableCopier copier(m_master, m_scheme);
    const bool copied = copier.copy(config, progress);
    m_scheme.closeDatabase();
    creation.tableFailures = copier.failures();
    // A scheme without any of the tables it was to hold is no scheme.
    if (!copied || (!creation.tableFailures.isEmpty() && copier.copiedTables() == 0)) {
        creation.status = Creation::TablesFailed;
        removePartialScheme(partPath);
        return creation;
    }
    QFile built(partPath);
    if (!built.rename(creation.path)) {
        creation.status = Creation::FileFailed;
        creation.reason = built.errorString();
        removePartialScheme(partPath);
    }
    return creation;
}

KResult KSchemeStore::open(const QString &fileName, bool readOnly)
{
    m_scheme.closeDatabase();
    m_openFile = fileName;
    const bool opened = readOnly ? m_scheme.openSqliteDatabaseReadOnly(schemePath(fileName))
                                 : m_scheme.openSqliteDatabase(schemePath(fileName), QString());
    if (!opened)
        return KResult::failure(tr("Opening the scheme"), fileName, m_scheme.lastError());
    return KResult::success();
}

void KSchemeStore::close()
{
    m_scheme.closeDatabase();
    m_openFile.clear();
}

KSchemeStore::Merge KSchemeStore::mergeNewMasterRows(const KOemConfig &config, const KProgressCallback &progress,
                                                     const BackupPhase &backupPhase)
{
    Merge outcome;
    KMasterRowMerger merger(m_master, m_scheme);
    merger.setBeforeWriting([&]() {
        // Rows that the scheme refuses are tried on every opening: one copy
        // of the unchanged scheme is enough.
        if (KSchemeBackup(m_configFolder).hasCurrentCopy(m_openFile))
            return true;
        if (backupPhase)
            backupPhase(true);
        outcome.backup = backUp(QStringLiteral("merge"));
        if (backupPhase)
            backupPhase(false);
        return outcome.backup.ok;
    });
    merger.merge(config, progress);
    outcome.addedRows = merger.addedRows();
    outcome.failedRows = merger.failedRows();
    outcome.firstFailure = merger.firstFailure();
    outcome.failedStatements = merger.failedStatements();
    return outcome;
}

KResult KSchemeStore::backUp(const QString &step)
{
    if (m_openFile.isEmpty() || !m_scheme.isVilidDatabase())
        return KResult::failure(tr("Backing up the scheme"), m_openFile, tr("the scheme is not open"));
    return KSchemeBackup(m_configFolder).take(m_openFile, step);
}

KResult KSchemeStore::remove(const QString &fileName)
{
    m_scheme.closeDatabase();
    m_openFile.clear();
    QFile scheme(schemePath(fileName));
    if (!scheme.remove())
        return KResult::failure(tr("Deleting the scheme"), scheme.fileName(), scheme.errorString());
    return KResult::success();
}

QList<KSchemeBackup::Entry> KSchemeStore::backups(const QString &preferredScheme) const
{
    const KSchemeBackup store(m_configFolder);
    QStringList schemes = store.schemes();
    if (schemes.removeAll(KSchemeBackup::schemeOf(preferredScheme)) > 0)
        schemes.prepend(KSchemeBackup::schemeOf(preferredScheme));
    QList<KSchemeBackup::Entry> entries;
    for (const QString &scheme : qAsConst(schemes))
        entries += store.list(scheme);
    return entries;
}

QString KSchemeStore::schemeFileOf(const KSchemeBackup::Entry &backup) const
{
    return KSchemeBackup(m_configFolder).schemeFileName(backup.scheme);
}

KResult KSchemeStore::restore(const KSchemeBackup::Entry &backup, const QStringList &configuredTables)
{
    m_scheme.closeDatabase();
    m_openFile.clear();
    return KSchemeBackup(m_configFolder).restore(backup, configuredTables);
}
