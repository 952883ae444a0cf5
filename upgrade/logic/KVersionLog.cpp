/*
 * Finds, reads and replaces entries in a version log held in memory; callers pass the log's bytes
 * in and get text or new bytes back. linesOf cuts the log into lines that keep their line ends,
 * and headerVersion decides which decoded lines are headers. rewrite decodes lines only to
 * recognise headers and copies the raw bytes, so entries written in another encoding survive.
 * readEntry and rewrite compare versions as numbers, so [1.30] is an entry of 1.3.
 */
#include "KVersionLog.h"

#include "KVersionNumber.h"

#include <QTextCodec>

#include <cmath>

namespace {

QString decodeLine(const QByteArray &bytes, QTextCodec *primary, QTextCodec *fallback)
{
    // The state counts the invalid bytes primary met. The choice is made anew for each line, so
    // one log may mix two encodings.
    QTextCodec::ConverterState state;
    const QString text = primary->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 && fallback)
        return fallback->toUnicode(bytes);
    return text;
}

// A UTF-8 byte-order mark, as editors on Windows put it at the start of a file.
const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// The lines of log, each with its line end ("\n", "\r\n" or none at the end);
// a byte-order mark at its start is no part of the first line.
QList<QByteArray> linesOf(const QByteArray &log)
{
    // Joining the lines gives the log back byte for byte, apart from the byte-order mark; rewrite
    // relies on this. "a\r\nb" gives "a\r\n" and "b".
    QList<QByteArray> lines;
    int start = log.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (start < log.size()) {
        const int end = log.indexOf('\n', start);
        const int next = end < 0 ? log.size() : end + 1;
        lines.append(log.mid(start, next - start));
        start = next;
    }
    return lines;
}

QByteArray withoutLineEnd(const QByteArray &line)
{
    // The longer ending is tested first, otherwise a "\r" would stay on the line.
    if (line.endsWith("\r\n"))
        return line.left(line.size() - 2);
    if (line.endsWith('\n'))
        return line.left(line.size() - 1);
    return line;
}

bool sameVersion(const QString &header, double version)
{
    // Both numbers come from decimal text, so a small tolerance is used instead of an exact
    // comparison.
    return std::fabs(header.toDouble() - version) < 1e-8;
}

// The line break that ends bytes, the one the writer puts before a header.
void dropLineEnd(QByteArray &bytes)
{
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
}

}

namespace KVersionLog {

QTextCodec *systemCodec()
{
    QTextCodec *codec = QTextCodec::codecForName("System");
    return codec ? codec : QTextCodec::codecForLocale();
}

QString headerVersion(const QString &line)
{
    const QString text = line.trimmed();
    // Three characters are the least a header can have, such as "[1]".
    if (text.size() < 3 || !text.startsWith(QLatin1Char('[')) || !text.endsWith(QLatin1Char(']')))
        return QString();
    const QString inside = text.mid(1, text.size() - 2).trimmed();
    bool isNumber = false;
    inside.toDouble(&isNumber);
    // " [ 1.5 ] " gives "1.5", while "[beta]" gives a null string. Callers test isNull() to tell
    // headers from text.
    return isNumber ? inside : QString();
}

QString readEntry(const QByteArray &log, const QString &version, QTextCodec *primary, QTextCodec *fallback)
{
    const double wanted = KVersionNumber::value(version);
    bool inside = false;
    QString entry;
    for (const QByteArray &bytes : linesOf(log)) {
        const QString text = decodeLine(withoutLineEnd(bytes), primary, fallback);
        const QString header = headerVersion(text);
        if (!header.isNull()) {
            if (inside) {
                // The last line break is the one written before this header.
                if (entry.endsWith(QLatin1Char('\n')))
                    entry.chop(1);
                // Reading stops at the next header of whatever version, so of two entries for the
                // same version the first is returned.
                break;
            }
            inside = sameVersion(header, wanted);
            continue;
        }
        // Line ends are written back as "\n" alone, so "\r\n" in the log does not reach the text;
        // a last line without a line end gets none.
        if (inside)
            entry += text + (bytes.endsWith('\n') ? QStringLiteral("\n") : QString());
    }
    return entry;
}

QString readEntry(const QByteArray &log, const QString &version)
{
    return readEntry(log, version, systemCodec(), QTextCodec::codecForName("GBK"));
}

QByteArray rewrite(const QByteArray &log, const QString &version, const QString &text, QTextCodec *codec)
{
    const double newVersion = KVersionNumber::value(version);
    // linesOf leaves the byte-order mark out, so it is put back here first.
    QByteArray kept = log.startsWith(kByteOrderMark) ? kByteOrderMark : QByteArray();
    bool dropping = false;
    bool droppedLast = false;
    for (const QByteArray &line : linesOf(log)) {
        const QString header = headerVersion(codec->toUnicode(withoutLineEnd(line)));
        // Each header switches dropping on or off for the lines up to the next one; text before
        // the first header is kept because dropping starts as false.
        if (!header.isNull())
            dropping = sameVersion(header, newVersion);
        droppedLast = dropping;
        if (!dropping)
            kept += line;
    }
    // The entry taken out was the last: the line break written before it goes too.
    if (droppedLast)
        dropLineEnd(kept);
    // With 1.24 replaced in "[1.23]\na\n[1.24]\nb", kept is "[1.23]\na\n" and loses its last break
    // above, so the one added here does not leave a blank line that grows with each rewrite.
    return kept + '\n' + codec->fromUnicode(QStringLiteral("[%1]").arg(version)) + '\n' + codec->fromUnicode(text);
}

QStringList headerVersions(const QByteArray &log, QTextCodec *codec)
{
    QStringList versions;
    for (const QByteArray &line : linesOf(log)) {
        const QString header = headerVersion(codec->toUnicode(withoutLineEnd(line)));
        if (!header.isNull())
            versions.append(header);
    }
    return versions;
}

QString newestEntry(const QByteArray &log, QTextCodec *codec)
{
    const QList<QByteArray> lines = linesOf(log);
    // The search runs from the end and, unlike headerVersion, accepts text that is no number:
    // "[beta]" gives "beta".
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = codec->toUnicode(*line).trimmed();
        if (text.size() > 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
            return text.mid(1, text.size() - 2);
    }
    return QString();
}

NotesLine headerLikeLine(const QString &notes)
{
    const QStringList lines = notes.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString bare = lines.at(i);
        bare.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        bool isNumber = false;
        bare.toDouble(&isNumber);
        if (isNumber)
            return {i + 1, lines.at(i)};
    }
    return {};
}

}
