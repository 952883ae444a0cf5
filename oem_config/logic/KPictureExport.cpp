/*
 * Works out which pictures the products and series for sale use, copies those files from one
 * folder to another and words the outcome for the user. collectPictures takes codes and ids from
 * the scheme, looks them up in the master and returns one list of names. copy puts each name it
 * reaches into one of four lists (copied, missing, failed, kept), and summary reads those lists,
 * so it belongs after copy. collectPictures is static and stores nothing, so its failures reach
 * the summary only if the caller hands them to setFailedQueries.
 */
#include "KPictureExport.h"

#include "KFileReplace.h"

#include "KDatabase.h"
#include "KvNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace {

constexpr int kNamesListed = 50;
// Values per IN list of a statement to the master database.
constexpr int kValuesPerStatement = 500;

// A text as an SQL string literal: in single quotes, inner quotes doubled.
QString sqlLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Keeps names in the order they were offered and drops repeats by their case-folded form: after
// A.bmp, an offered a.BMP is ignored. The list and the set must grow together.
class PictureList
{
public:
    void offer(const QString &name)
    {
        if (name.isEmpty())
            return;
        const QString folded = name.toCaseFolded();
        if (m_seen.contains(folded))
            return;
        m_seen.insert(folded);
        m_names.append(name);
    }
    QStringList names() const { return m_names; }

private:
    QStringList m_names;
    QSet<QString> m_seen;
};

QString listed(const QString &heading, const QStringList &names)
{
    QString text = QStringLiteral("\n%1 (%2):").arg(heading).arg(names.size());
    for (int i = 0; i < names.size() && i < kNamesListed; ++i)
        text += QStringLiteral("\n  ") + names.at(i);
    // With 53 names, 50 are written out and this line says that 3 more follow.
    if (names.size() > kNamesListed)
        text += KPictureExport::tr("\n  ... and %1 more").arg(names.size() - kNamesListed);
    return text;
}

}

QStringList KPictureExport::collectPictures(KDatabase &scheme, KDatabase &master, QStringList *failedQueries)
{
    QStringList failures;
    // A statement that fails is named, never taken for one that found nothing.
    auto run = [&failures](KDatabase &db, const QString &sql, const QString &what) {
        // A failed statement still returns its query; next() on it is false at once, so the
        // caller's loop adds nothing and the other lookups go on.
        QSqlQuery query = db.query(sql);
        if (!query.isActive())
            failures.append(QStringLiteral("%1: %2").arg(what, query.lastError().text()));
        return query;
    };

    QStringList codes;
    QSqlQuery products =
        run(scheme, QStringLiteral("select * from %1 where [is_not_for_sale] = 0").arg(KvNames::productTable()),
            tr("the products for sale in the scheme"));
    while (products.next())
        codes.append(sqlLiteral(products.value(KvNames::productKey()).toString()));

    QStringList seriesIds;
    QSqlQuery series =
        run(scheme,
            QStringLiteral("select * from %1 where [is_not_for_sale] = 0 and [product_type] = 0").arg(KvNames::seriesTable()),
            tr("the series for sale in the scheme"));
    while (series.next())
        seriesIds.append(QString::number(series.value(KvNames::seriesKey()).toLongLong()));

    // An Access master refuses a statement with thousands of values in one
    // IN list, so the lists go in chunks.
    PictureList pictures;
    // With 1200 codes the chunks start at 0, 500 and 1000, and mid cuts the last one to 200.
    // Without codes no statement is sent, so the IN list is never empty.
    for (int first = 0; first < codes.size(); first += kValuesPerStatement) {
        const QStringList chunk = codes.mid(first, kValuesPerStatement);
        // One arg call fills the three markers in a single pass, so a percent sign and digit
        // inside an inserted text are not taken for a marker.
        QSqlQuery found = run(master,
                              QStringLiteral("select * from %1 where %2 in (%3)")
                                  .arg(KvNames::productTable(), KDatabase::quoteIdentifier(KvNames::productKey()),
                                       chunk.join(QLatin1Char(','))),
                              tr("the pictures of products %1 to %2 of %3 in the master database")
                                  .arg(first + 1)
                                  .arg(first + chunk.size())
                                  .arg(codes.size()));
        while (found.next())
            pictures.offer(found.value(KvNames::pictureColumn()).toString());
    }

    // The series rows only name further tables, which are read one by one below. A table named
    // twice is read twice, and PictureList drops the repeated names.
    QStringList tables;
    for (int first = 0; first < seriesIds.size(); first += kValuesPerStatement) {
        const QStringList chunk = seriesIds.mid(first, kValuesPerStatement);
        QSqlQuery found = run(master,
                              QStringLiteral("select * from %1 where %2 in (%3)")
                                  .arg(KvNames::seriesTable(), KDatabase::quoteIdentifier(KvNames::seriesKey()),
                                       chunk.join(QLatin1Char(','))),
                              tr("the tables of series %1 to %2 of %3 in the master database")
                                  .arg(first + 1)
                                  .arg(first + chunk.size())
                                  .arg(seriesIds.size()));
        while (found.next())
            tables.append(found.value(KvNames::seriesTableColumn()).toString());
    }
    for (const QString &table : qAsConst(tables)) {
        QSqlQuery rows = run(master, QStringLiteral("select [bmp],[com_bmp] from %1").arg(KDatabase::quoteIdentifier(table)),
                             tr("the pictures of the series table %1 in the master database").arg(table));
        while (rows.next()) {
            pictures.offer(rows.value(0).toString());
            pictures.offer(rows.value(1).toString());
        }
    }
    if (failedQueries)
        *failedQueries = failures;
    return pictures.names();
}

KPictureExport::KPictureExport(const QString &sourceFolder, const QString &destinationFolder)
    : m_source(sourceFolder)
    , m_destination(destinationFolder)
    , m_replaceFile(&KPictureExport::replaceFile)
{
}

// Expects forward slashes; copy has already turned backslashes into them. Refuses an absolute
// path, a drive form such as C:a.bmp and any part that is exactly two dots; a..b.bmp passes, since
// whole parts are compared.
bool KPictureExport::isSafeName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')) || QDir::isAbsolutePath(name)
        || (name.size() >= 2 && name.at(1) == QLatin1Char(':')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}

QString KPictureExport::sourceFile(const QString &relative)
{
    const QString exact = m_source + QLatin1Char('/') + relative;
    if (QFileInfo(exact).isFile())
        return exact;
    // The master names pictures as Windows finds them, whatever their case;
    // a case-sensitive file system needs the file's own spelling.
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    // For Doors/A1.BMP the slash is at 5, the folder part is Doors/ and a1.bmp is looked up in it.
    // Without a slash the index is -1, so left(0) is empty and mid(0) is the whole name. Case is
    // ignored for the file's own name, not for the folder part.
    const QString folder = m_source + QLatin1Char('/') + relative.left(slash + 1);
    auto files = m_filesByFoldedName.find(folder);
    if (files == m_filesByFoldedName.end()) {
        // A folder is listed once and its map kept as long as this object lives, so a file added
        // later is not in it. A missing folder gives an empty map.
        QHash<QString, QString> names;
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            names.insert(name.toCaseFolded(), name);
        files = m_filesByFoldedName.insert(folder, names);
    }
    const QString actual = files->value(relative.mid(slash + 1).toCaseFolded());
    return actual.isEmpty() ? QString() : folder + actual;
}

KResult KPictureExport::replaceFile(const QString &from, const QString &to)
{
    return KFileReplace::replace(from, to);
}

KResult KPictureExport::copyOne(const QString &source, const QString &destination)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return KResult::failure(in.errorString());
    // Written beside the destination and moved onto it in one step once
    // complete, so a failed copy never leaves half a picture and an existing
    // picture is only ever replaced by a whole one. (QSaveFile would also
    // sync every picture to the disk, which makes an export of thousands of
    // pictures many times slower than cp.)
    QTemporaryFile out(destination + QStringLiteral(".XXXXXX"));
    if (!out.open())
        return KResult::failure(out.errorString());
    char buffer[64 * 1024];
    qint64 read = 0;
    while ((read = in.read(buffer, sizeof buffer)) > 0) {
        if (out.write(buffer, read) != read)
            return KResult::failure(out.errorString());
    }
    // read gives 0 at the end of the file and -1 on an error; without this check a broken read
    // would pass for a complete picture.
    if (read < 0)
        return KResult::failure(in.errorString());
    // The last bytes may still sit in the buffer; writing them out now lets an error such as a
    // full disk show before the old picture is replaced.
    if (!out.flush())
        return KResult::failure(out.errorString());
    // A temporary file is created for its owner alone, and the moved file would keep that.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                       | QFileDevice::ReadOther);
    const KResult placed = m_replaceFile(out.fileName(), destination);
    // Until here every return lets out delete its file on leaving the scope; once moved, the file
    // belongs to the destination.
    if (placed)
        out.setAutoRemove(false);
    return placed;
}

// Clears the results of an earlier run, but the folder caches and the failed queries stay. ask
// must be callable if any destination may exist; progress may be empty.
void KPictureExport::copy(const QStringList &names, const AskReplace &ask, const KProgressCallback &progress)
{
    m_copied.clear();
    m_missing.clear();
    m_failed.clear();
    m_kept.clear();
    m_canceled = false;
    m_total = names.size();

    bool replaceAll = false;
    for (int i = 0; i < names.size(); ++i) {
        // With 3 names the calls are (0, 3), (1, 3), (2, 3) and, after the loop, (3, 3). The
        // question comes before a name is touched, so a cancel never cuts a copy short.
        if (progress && !progress(i, names.size())) {
            m_canceled = true;
            break;
        }
        const QString &name = names.at(i);
        // Names written with Windows separators mean the same files here.
        const QString relative = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A refused name is treated like a file that was not found: both give an empty source and
        // are reported as missing.
        const QString source = isSafeName(relative) ? sourceFile(relative) : QString();
        if (source.isEmpty()) {
            m_missing.append(name);
            continue;
        }
        const QString destination = m_destination + QLatin1Char('/') + relative;
        const int slash = relative.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !m_madeFolders.contains(relative.left(slash))) {
            // If the folder cannot be made, copyOne fails to open its temporary file there and the
            // name ends in m_failed.
            QDir(m_destination).mkpath(relative.left(slash));
            m_madeFolders.insert(relative.left(slash));
        }
        const QFileInfo existing(destination);
        // exists() follows links and is false for a link whose target is gone, so links need their
        // own test.
        if (existing.exists() || existing.isSymLink()) {
            if (!replaceAll) {
                const Answer answer = ask(name);
                // ReplaceAll covers this name and the rest of this call; the next call to copy
                // asks again.
                if (answer == ReplaceAll)
                    replaceAll = true;
                else if (answer != Replace) {
                    m_kept.append(name);
                    continue;
                }
            }
            // A link is replaced itself by the move, never the file it points to.
            if (existing.isDir() && !existing.isSymLink()) {
                m_failed.append(tr("%1: a folder of that name is in the way").arg(name));
                continue;
            }
        }
        const KResult copied = copyOne(source, destination);
        if (copied)
            m_copied.append(name);
        else
            m_failed.append(QStringLiteral("%1: %2").arg(name, copied.reason));
    }
    if (progress && !m_canceled)
        progress(names.size(), names.size());
}

QString KPictureExport::summary() const
{
    QString text;
    // Kept files do not count against a complete export, as keeping them was the answer given to
    // ask.
    if (wentFine()) {
        text = tr("Copy complete.\n%1 pictures copied.").arg(m_copied.size());
        if (!m_kept.isEmpty())
            text += tr("\n%1 existing files kept.").arg(m_kept.size());
        return text;
    }
    // With 10 names, 7 copied, 2 kept and 1 missing, this says 7 of 10 and the lines below add the
    // rest. Names a cancelled run did not reach are in no list.
    text = m_canceled ? tr("Export cancelled: %1 of %2 pictures copied; the copies made are kept.")
                            .arg(m_copied.size())
                            .arg(m_total)
                      : tr("%1 of %2 pictures copied.").arg(m_copied.size()).arg(m_total);
    if (!m_kept.isEmpty())
        text += tr("\n%1 existing files kept.").arg(m_kept.size());
    if (!m_missing.isEmpty())
        text += listed(tr("Missing from the picture folder"), m_missing);
    if (!m_failed.isEmpty())
        text += listed(tr("Not copied"), m_failed);
    if (!m_failedQueries.isEmpty())
        text += listed(tr("Not looked up, as the database refused"), m_failedQueries);
    return text;
}
