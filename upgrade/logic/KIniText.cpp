/*
 * Edits INI text in place on its raw bytes. lines() splits m_bytes into records that hold offsets
 * into it, and reading, setting and removing a key each walk a fresh list of these while tracking
 * the section they are in. Nothing is cached, so offsets are good only until m_bytes changes; the
 * edits therefore gather the matching lines first and then work from the last to the first. New
 * values pass through escapedValue() before they are spliced in.
 */
#include "KIniText.h"

#include <QList>

#include <algorithm>

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

bool isLineEnd(char ch)
{
    return ch == '\n' || ch == '\r';
}

// The length of the line end at position (0 when there is none): "\r\n", "\n" or "\r".
int lineEndLength(const QByteArray &bytes, int position)
{
    // A position past the end gives 0, which lets lines() ask about the byte after a final
    // backslash.
    if (position >= bytes.size() || !isLineEnd(bytes.at(position)))
        return 0;
    return bytes.at(position) == '\r' && position + 1 < bytes.size() && bytes.at(position + 1) == '\n' ? 2 : 1;
}

int skipBlanks(const QByteArray &bytes, int from, int to)
{
    while (from < to && isBlank(bytes.at(from)))
        ++from;
    return from;
}

int trimBlanksAtEnd(const QByteArray &bytes, int from, int to)
{
    while (to > from && isBlank(bytes.at(to - 1)))
        --to;
    return to;
}

bool isHexDigit(ushort ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

}

// One logical line, which spans several physical ones when a value is carried on. Its ranges are
// half-open, and the end of one line is the start of the next.
struct KIniText::Line
{
    enum Kind { Other, Section, Key };
    Kind kind = Other;
    int start = 0;      // the line's first byte
    int textEnd = 0;    // where its text ends: at a comment or its line end
    int end = 0;        // after its line end
    QByteArray name;    // of a section (empty for [General]) or a key
    int valueStart = 0; // of a key line: the value as written, blanks around left out
    int valueEnd = 0;
};

KIniText::KIniText(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

QList<KIniText::Line> KIniText::lines() const
{
    QList<Line> found;
    const QByteArray &text = m_bytes;
    int position = text.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (position < text.size()) {
        Line line;
        line.start = position;
        const int first = skipBlanks(text, position, text.size());
        int i = first;
        // Only the first "=" outside quotes splits the line, so a=b=c has the name a and the value
        // b=c.
        int equals = -1;
        bool inQuotes = false;
        bool comment = first < text.size() && text.at(first) == ';';
        while (i < text.size() && !comment) {
            const char ch = text.at(i);
            if (isLineEnd(ch) && !inQuotes)
                break;
            // Jumping over the escaped byte keeps an escaped quote from toggling inQuotes. That is
            // two bytes, or three for a backslash before "\r\n". A backslash as the very last byte
            // moves i past the end, which std::min below corrects.
            if (ch == '\\') {
                // An escaped character, or a line end that carries the value on.
                i += 1 + std::max(1, lineEndLength(text, i + 1));
                continue;
            }
            if (ch == '"')
                inQuotes = !inQuotes;
            else if (ch == '=' && !inQuotes && equals < 0)
                equals = i;
            else if (ch == ';' && !inQuotes)
                comment = true;
            // i stays on the ";" so that textEnd leaves the comment out.
            if (!comment)
                ++i;
        }
        i = std::min(i, int(text.size()));
        line.textEnd = i;
        // A comment runs to the end of its line.
        while (i < text.size() && !isLineEnd(text.at(i)))
            ++i;
        line.end = i + lineEndLength(text, i);
        position = line.end;

        const int textEnd = trimBlanksAtEnd(text, first, line.textEnd);
        if (first < textEnd && text.at(first) == '[') {
            line.kind = Line::Section;
            int close = text.indexOf(']', first);
            // The search runs through the whole text, so a bracket in the comment or on a later
            // line must not count: "[a ; x]" gives the name a.
            if (close < 0 || close > textEnd)
                close = textEnd;
            line.name = text.mid(first + 1, close - first - 1).trimmed();
            // The scans also start with an empty section name, so keys under [General] and keys
            // before the first group belong to one group. Callers must pass it as an empty string;
            // "General" would not match.
            if (line.name.compare("general", Qt::CaseInsensitive) == 0)
                line.name.clear();
        } else if (equals >= 0) {
            line.kind = Line::Key;
            line.name = text.mid(first, trimBlanksAtEnd(text, first, equals) - first);
            // For "a = 1 ; x" the value runs from offset 4 to 5, without the blanks on either
            // side.
            line.valueStart = skipBlanks(text, equals + 1, textEnd);
            line.valueEnd = std::max(line.valueStart, textEnd);
        }
        found.append(line);
    }
    return found;
}

QByteArray KIniText::lineEnd() const
{
    // The first "\n" decides for the whole text; "\r" is used only when there is no "\n", and an
    // empty text gets "\n".
    const int end = m_bytes.indexOf('\n');
    if (end > 0 && m_bytes.at(end - 1) == '\r')
        return QByteArrayLiteral("\r\n");
    if (end < 0 && m_bytes.contains('\r'))
        return QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

QByteArray KIniText::writtenValue(const QString &group, const QString &key) const
{
    const QByteArray groupName = group.toLatin1();
    const QByteArray keyName = key.toLatin1();
    QByteArray section;
    QByteArray value;
    bool found = false;
    for (const Line &line : lines()) {
        if (line.kind == Line::Section) {
            section = line.name;
        } else if (line.kind == Line::Key && section == groupName && line.name == keyName) {
            value = m_bytes.mid(line.valueStart, line.valueEnd - line.valueStart);
            found = true;
        }
    }
    // Null is the sign for a missing key, so a key with an empty value must return an array that
    // is empty but not null.
    if (found && value.isNull())
        value = QByteArray("");
    return value;
}

void KIniText::setValue(const QString &group, const QString &key, const QString &value)
{
    const QByteArray groupName = group.toLatin1();
    const QByteArray keyName = key.toLatin1();
    const QByteArray written = escapedValue(value);
    QByteArray section;
    int groupEnd = -1; // after the last key line (or the header) of the group's last section
    QList<Line> keyLines;
    for (const Line &line : lines()) {
        if (line.kind == Line::Section) {
            section = line.name;
            if (section == groupName)
                groupEnd = line.end;
        } else if (line.kind == Line::Key && section == groupName) {
            // Comments and blank lines do not move groupEnd, so a new key lands directly below the
            // last one, above whatever trails the section.
            groupEnd = line.end;
            if (line.name == keyName)
                keyLines.append(line);
        }
    }
    // Only the value's range is replaced: "a = 1 ; x" set to 2 becomes "a = 2 ; x".
    if (!keyLines.isEmpty()) {
        // From the end, so that the positions of earlier lines stay valid.
        for (auto line = keyLines.crbegin(); line != keyLines.crend(); ++line)
            m_bytes.replace(line->valueStart, line->valueEnd - line->valueStart, written);
        return;
    }
    const QByteArray end = lineEnd();
    const QByteArray keyLine = keyName + '=' + written + end;
    // The key goes to the top because at the end of the text it would fall into the last section.
    if (groupEnd < 0 && groupName.isEmpty()) {
        // The part before the first group.
        m_bytes.insert(m_bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0, keyLine);
        return;
    }
    if (groupEnd < 0) {
        if (!m_bytes.isEmpty() && !m_bytes.endsWith('\n') && !m_bytes.endsWith('\r'))
            m_bytes += end;
        m_bytes += '[' + groupName + ']' + end + keyLine;
        return;
    }
    // The group's last line may end the text without a line end; the new key would then be glued
    // to it.
    if (!isLineEnd(m_bytes.at(groupEnd - 1))) {
        m_bytes.insert(groupEnd, end);
        groupEnd += end.size();
    }
    m_bytes.insert(groupEnd, keyLine);
}

void KIniText::remove(const QString &group, const QString &key)
{
    const QByteArray groupName = group.toLatin1();
    const QByteArray keyName = key.toLatin1();
    QByteArray section;
    QList<Line> keyLines;
    for (const Line &line : lines()) {
        if (line.kind == Line::Section)
            section = line.name;
        else if (line.kind == Line::Key && section == groupName && line.name == keyName)
            keyLines.append(line);
    }
    // The whole line goes, with its comment and any lines its value runs on to. The section header
    // stays even when no key is left under it.
    for (auto line = keyLines.crbegin(); line != keyLines.crend(); ++line)
        m_bytes.remove(line->start, line->end - line->start);
}

QByteArray KIniText::escapedValue(const QString &value)
{
    QByteArray escaped;
    // A text beginning with "@" would be read as a typed value.
    if (value.startsWith(QLatin1Char('@')))
        escaped += '@';
    bool needsQuotes = false;
    bool escapeNextHexDigit = false;
    for (const QChar character : value) {
        const ushort ch = character.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // A \x escape has no fixed length, so a hex digit right after it would be read as part of
        // it. U+00E9 followed by "a" is therefore written \xe9\x61, and the flag stays set for the
        // next character.
        if (escapeNextHexDigit && isHexDigit(ch)) {
            escaped += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextHexDigit = false;
        if (ch == '"' || ch == '\\') {
            escaped += '\\';
            escaped += char(ch);
        } else if (ch < 0x20 || ch >= 0x7F) {
            escaped += "\\x" + QByteArray::number(ch, 16);
            escapeNextHexDigit = true;
        } else {
            escaped += char(ch);
        }
    }
    // Added after the escaping, so that these outer quotes are not escaped themselves. Only spaces
    // need the check at the ends, since a tab has already become \x9.
    if (needsQuotes || value.startsWith(QLatin1Char(' ')) || value.endsWith(QLatin1Char(' ')))
        escaped = '"' + escaped + '"';
    return escaped;
}
