/*
 * Finds settings that were written in the wrong group of an ini file and prints a hint for each.
 * misplacedKeys() compares the file's keys with a layout that maps each group to the keys read
 * there, and reportMisplacedKeys() prints its lines once per file.
 */
#include "KSettingsLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cstdio>

namespace KSettingsLayout {

namespace {

QString place(const QString &group)
{
    return group.isEmpty() ? QStringLiteral("above the first [group] line")
                           : QStringLiteral("in the group [%1]").arg(group);
}

}

QStringList misplacedKeys(const QString &iniPath, const Layout &layout)
{
    QStringList lines;
    if (!QFileInfo(iniPath).isFile())
        return lines;
    const QSettings settings(iniPath, QSettings::IniFormat);
    const QString shown = QDir::toNativeSeparators(iniPath);
    for (const QString &fullKey : settings.allKeys()) {
        // The last slash splits the key: "a/b/c" is key "c" in group "a/b". Without a slash the
        // index is -1, so the group is empty and the whole text is the key.
        const int slash = fullKey.lastIndexOf(QLatin1Char('/'));
        const QString group = slash < 0 ? QString() : fullKey.left(slash);
        const QString key = fullKey.mid(slash + 1);
        if (layout.value(group).contains(key))
            continue;
        // A key that no group of the layout knows gives no line. One known to several groups is
        // reported for the first match only.
        for (auto expected = layout.cbegin(); expected != layout.cend(); ++expected) {
            if (expected.value().contains(key)) {
                lines.append(QStringLiteral("%1: \"%2\" stands %3, where it is not read; write it %4.")
                                 .arg(shown, key, place(group), place(expected.key())));
                break;
            }
        }
    }
    return lines;
}

void reportMisplacedKeys(const QString &iniPath, const Layout &layout)
{
    // Kept for the life of the process and keyed by absolute path, so different relative spellings
    // do not repeat the report.
    static QSet<QString> reported;
    const QString file = QFileInfo(iniPath).absoluteFilePath();
    if (reported.contains(file))
        return;
    reported.insert(file);
    for (const QString &line : misplacedKeys(iniPath, layout))
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}
