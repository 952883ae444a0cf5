#pragma once

#include "KResult.h"

#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class KDatabase;

// Copies the product pictures a brand needs: the open scheme says which
// products and series are for sale, the master database names their picture
// files, which lie in the program's "bmp" folder.
class KPictureExport
{
    Q_DECLARE_TR_FUNCTIONS(KPictureExport)

public:
    enum Answer { ReplaceAll = 0, Replace = 1, DontCopy = 2 };
    // Asked when the destination already holds a file of that name.
    using AskReplace = std::function<Answer(const QString &name)>;

    // The picture names of the products for sale, then of the rows of the
    // series tables of the series for sale (bmp before com_bmp): no empty
    // name, and no name twice when case is ignored (the first form stays).
    // The lookups of the master go in chunks of a few hundred values, which
    // every database accepts. Each statement that fails is named in
    // *failedQueries with the database's reason.
    static QStringList collectPictures(KDatabase &scheme, KDatabase &master, QStringList *failedQueries = nullptr);

    // Moves a finished copy onto its destination in one step, replacing a
    // file (or link) of that name; an existing file stays as it was when the
    // move fails.
    using ReplaceFile = std::function<KResult(const QString &from, const QString &to)>;
    static KResult replaceFile(const QString &from, const QString &to);

    KPictureExport(const QString &sourceFolder, const QString &destinationFolder);
    // The lookups that failed while the names were collected: the export
    // then reports them instead of "Copy complete.".
    void setFailedQueries(const QStringList &failedQueries) { m_failedQueries = failedQueries; }
    // Tests make the last step of a copy fail with this.
    void setReplaceFile(const ReplaceFile &replace) { m_replaceFile = replace; }
    // progress counts the names done; its false cancels, keeping the copies made.
    void copy(const QStringList &names, const AskReplace &ask, const KProgressCallback &progress = KProgressCallback());

    QStringList copied() const { return m_copied; }
    // Not in the picture folder, or named outside it ("..", an absolute path).
    QStringList missing() const { return m_missing; }
    // "name: reason" of every copy that failed.
    QStringList failed() const { return m_failed; }
    QStringList kept() const { return m_kept; }
    bool wasCanceled() const { return m_canceled; }
    int total() const { return m_total; }

    // The text that tells the user how the export went.
    QString summary() const;
    bool wentFine() const
    {
        return m_missing.isEmpty() && m_failed.isEmpty() && m_failedQueries.isEmpty() && !m_canceled;
    }

private:
    static bool isSafeName(const QString &name);
    QString sourceFile(const QString &relative);
    KResult copyOne(const QString &source, const QString &destination);

    QString m_source;
    // Per folder of the picture folder: file names by their case-folded form.
    QHash<QString, QHash<QString, QString>> m_filesByFoldedName;
    QSet<QString> m_madeFolders;
    QString m_destination;
    QStringList m_copied;
    QStringList m_missing;
    QStringList m_failed;
    QStringList m_kept;
    QStringList m_failedQueries;
    ReplaceFile m_replaceFile;
    bool m_canceled = false;
    int m_total = 0;
};
