#pragma once

#include "KResult.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// Copies of the schemes kept before steps that change or remove many rows or
// a whole file, in <config>/backups/<scheme>/<time>Z-<step>.db3, the time in
// UTC (copies named by earlier versions carry the local time without the Z,
// and still count). A copy is taken inside an SQLite read transaction (the
// file's bytes, or its pages through SQLite's online backup), so it is
// consistent even while the scheme is open elsewhere; only a complete copy
// gets its final name. Each new copy is named after all others of its scheme,
// whatever the clock says, and the newest kKept copies of each scheme are kept.
class KSchemeBackup
{
public:
    struct Entry
    {
        QString scheme;
        QString path;
        // In UTC.
        QDateTime time;
        QString step;
    };

    static constexpr int kKept = 20;

    explicit KSchemeBackup(const QString &configFolder);

    // Copies the scheme file <config>/<schemeFileName> before step (a short
    // name such as "set-all"), then removes all but the newest kKept copies,
    // never the one just taken.
    KResult take(const QString &schemeFileName, const QString &step, QString *backupPath = nullptr);

    // True when the newest copy of the scheme holds what the scheme holds
    // now, page for page, so that a new copy would hold the same.
    bool hasCurrentCopy(const QString &schemeFileName) const;

    // The copies of one scheme, newest first.
    QList<Entry> list(const QString &scheme) const;
    // Every scheme that has copies, also those whose file is gone, ignoring case in the order.
    QStringList schemes() const;
    // Removes all but the newest keep copies of scheme, and never spared.
    KResult prune(const QString &scheme, int keep = kKept, const QString &spared = QString()) const;

    // Replaces the scheme of backup (or brings back a deleted one) by the
    // copy: the copy is checked and written beside the scheme first, the
    // scheme as it is now is backed up (step "restore"), and the new file is
    // then renamed over it in one step. Nothing may have the scheme open.
    // A copy that is no scheme is refused, naming why: an empty file, one that
    // fails SQLite's integrity check, one without tables or, when
    // configuredTables is given, without any of them.
    KResult restore(const Entry &backup, const QStringList &configuredTables = QStringList());

    // The file in the config folder that holds scheme: the existing one
    // whatever the letter case of its ending, or scheme + ".db3".
    QString schemeFileName(const QString &scheme) const;
    // "Acme.db3" -> "Acme".
    static QString schemeOf(const QString &schemeFileName);

    // Schemes up to this size are read and written in large pieces; larger
    // ones page by page straight into the file.
    void setMemoryLimit(qint64 bytes) { m_memoryLimit = bytes; }

private:
    QString folderOf(const QString &scheme) const;

    QString m_configFolder;
    qint64 m_memoryLimit;
};
