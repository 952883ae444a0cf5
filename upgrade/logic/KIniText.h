#pragma once

#include <QByteArray>
#include <QString>

// The text of an INI file, changed line by line as a person with an editor
// would change it: setting a key rewrites only the value of that key's lines
// and adding one inserts a line at the end of its group; every other byte
// (comments, order, blank lines, duplicate keys and groups, lists, the text's
// encoding, its line ends and a leading UTF-8 byte-order mark) stays.
//
// Lines are found as QSettings finds them: a ";" outside quotes starts a
// comment, a quoted value or a backslash at the line end carries a value on to
// the next line, "[General]" is the part before the first group, and keys and
// groups are compared exactly. Keys and groups are plain ASCII names.
class KIniText
{
public:
    explicit KIniText(const QByteArray &bytes = QByteArray());

    QByteArray bytes() const { return m_bytes; }

    // The value of the last line of key in group as it is written (the text
    // after "=", blanks around it left out, quotes and escapes as they stand);
    // a null array when the group holds no such key. An empty group is the
    // part before the first group line.
    QByteArray writtenValue(const QString &group, const QString &key) const;

    // Gives every line of key in group the value (so that a reader that takes
    // the first of duplicate keys and one that takes the last both get it);
    // without such a line one is added after the last key of the group's last
    // section, or a section is added at the end. Its line end is the text's own.
    void setValue(const QString &group, const QString &key, const QString &value);
    // Removes every line of key in group.
    void remove(const QString &group, const QString &key);

    // value as QSettings writes a text value into an INI file: quoted when it
    // holds ";", "," or "=" or begins or ends with a blank, with escapes for
    // quotes, backslashes, control characters and characters beyond ASCII.
    static QByteArray escapedValue(const QString &value);

private:
    struct Line;
    QList<Line> lines() const;
    QByteArray lineEnd() const;

    QByteArray m_bytes;
};
