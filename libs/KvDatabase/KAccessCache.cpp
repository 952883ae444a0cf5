#include "KAccessCache.h"
#include "KDatabase.h"
#include "KMdbFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>

#include <unistd.h>

namespace {

const QString copySuffix = QStringLiteral(".sqlite");
const QString partSuffix = QStringLiteral(".part");

struct SourceStamp
{
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const SourceStamp &other) const { return size == other.size && modified == other.modified; }
};

SourceStamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

// Copies of one Access file share this prefix, whatever its state.
QString keyOf(const QString &accessPath)
{
    const QFileInfo info(accessPath);
    const QString identity = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString copyFileName(const QString &key, const SourceStamp &stamp)
{
    return QStringLiteral("%1-%2-%3").arg(key).arg(stamp.size).arg(stamp.modified) + copySuffix;
}

bool writeTables(KMdbFile &file, QSqlDatabase &db, QString *error)
{
    QSqlQuery statement(db);
    for (const QString &table : file.tableNames()) {
        const QString quotedTable = KDatabase::quoteIdentifier(table);
        QSqlQuery insert(db);
        const bool read = file.readTable(
            table,
            [&](const QVector<KMdbFile::Column> &columns) {
                QStringList definitions;
                QStringList placeholders;
                for (const KMdbFile::Column &column : columns) {
                    definitions.append(KDatabase::quoteIdentifier(column.name) + QLatin1Char(' ') + column.sqlType);
                    placeholders.append(QStringLiteral("?"));
                }
                if (!statement.exec(QStringLiteral("create table %1 (%2)").arg(quotedTable, definitions.join(QLatin1Char(','))))) {
                    *error = QStringLiteral("Cannot create the table %1: %2").arg(table, statement.lastError().text());
                    return false;
                }
                if (!insert.prepare(QStringLiteral("insert into %1 values (%2)").arg(quotedTable, placeholders.join(QLatin1Char(','))))) {
                    *error = QStringLiteral("Cannot prepare the copy of %1: %2").arg(table, insert.lastError().text());
                    return false;
                }
                return true;
            },
            [&](const QVector<QVariant> &row) {
                for (int i = 0; i < row.size(); ++i)
                    insert.bindValue(i, row[i]);
                if (!insert.exec()) {
                    *error = QStringLiteral("Cannot copy a row of %1: %2").arg(table, insert.lastError().text());
                    return false;
                }
                return true;
            });
        if (!read) {
            if (error->isEmpty())
                *error = file.lastError();
            return false;
        }
    }
    return true;
}

// Written without syncing, the copy reaches the disk here, before its rename
// makes it count as complete.
bool syncToDisk(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
}

// Writes the copy under a name of its own; only a complete copy is renamed
// into place, so a half-built file is never taken for a copy.
bool buildCopy(const QString &accessPath, const QString &partPath, QString *error)
{
    KMdbFile file;
    if (!file.open(accessPath)) {
        *error = file.lastError();
        return false;
    }
    const QString connection = QStringLiteral("KAccessCache_%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    bool written = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(partPath);
        if (db.open()) {
            // The file is renamed into place only once complete: a crash while
            // building leaves nothing to recover, so no journal is needed.
            QSqlQuery pragmas(db);
            pragmas.exec(QStringLiteral("pragma journal_mode = off"));
            pragmas.exec(QStringLiteral("pragma synchronous = off"));
            pragmas = QSqlQuery();
            written = db.transaction() && writeTables(file, db, error);
            if (written && !db.commit()) {
                *error = QStringLiteral("Cannot write %1: %2").arg(partPath, db.lastError().text());
                written = false;
            }
            if (!written)
                db.rollback();
            db.close();
        } else {
            *error = QStringLiteral("Cannot create %1: %2").arg(partPath, db.lastError().text());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    if (written && !syncToDisk(partPath)) {
        *error = QStringLiteral("Cannot write %1 to the disk").arg(partPath);
        written = false;
    }
    if (!written && error->isEmpty())
        *error = QStringLiteral("Cannot copy the tables of %1").arg(accessPath);
    return written;
}

void removeOtherCopies(const QDir &folder, const QString &key, const QString &keep)
{
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    for (const QFileInfo &entry : folder.entryInfoList({key + QLatin1Char('*')}, QDir::Files)) {
        const bool staleCopy = entry.fileName().endsWith(copySuffix) && entry.fileName() != keep;
        // A part file may belong to a build that is still running elsewhere.
        const bool abandonedPart = entry.fileName().endsWith(partSuffix) && entry.lastModified() < dayAgo;
        if (staleCopy || abandonedPart)
            QFile::remove(entry.absoluteFilePath());
    }
}

}

namespace KAccessCache {

QString cacheFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString preferred = QDir(base.isEmpty() ? QDir::tempPath() : base).filePath(QStringLiteral("access-copies"));
    if (QDir().mkpath(preferred))
        return preferred;
    const QString fallback = QDir::temp().filePath(QStringLiteral("KvDatabase-access-copies"));
    QDir().mkpath(fallback);
    return fallback;
}

QString sqliteCopyOf(const QString &accessPath, QString *error)
{
    error->clear();
    const QDir folder(cacheFolder());
    const QString key = keyOf(accessPath);
    // A file that changes while it is read is read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SourceStamp stamp = stampOf(accessPath);
        if (stamp.size < 0) {
            *error = QStringLiteral("The database %1 does not exist").arg(accessPath);
            return QString();
        }
        const QString copyName = copyFileName(key, stamp);
        const QString copyPath = folder.filePath(copyName);
        if (QFileInfo::exists(copyPath))
            return copyPath;

        const QString partPath = copyPath + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces) + partSuffix;
        if (!buildCopy(accessPath, partPath, error)) {
            QFile::remove(partPath);
            return QString();
        }
        if (!(stampOf(accessPath) == stamp)) {
            QFile::remove(partPath);
            continue;
        }
        // Another process may have finished the same copy first; either copy serves.
        if (!QFile::rename(partPath, copyPath)) {
            QFile::remove(partPath);
            if (!QFileInfo::exists(copyPath)) {
                *error = QStringLiteral("Cannot store the copy of %1 in %2").arg(accessPath, folder.absolutePath());
                return QString();
            }
        }
        removeOtherCopies(folder, key, copyName);
        return copyPath;
    }
    *error = QStringLiteral("The database %1 kept changing while it was read").arg(accessPath);
    return QString();
}

}
