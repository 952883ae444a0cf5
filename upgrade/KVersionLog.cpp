/*
 * Reads and rewrites a version log kept as raw bytes, in which a line such as "[2.5]" heads the
 * text of that version. The bytes are split into lines before decoding, so kept lines survive a
 * rewrite byte for byte. Versions are matched by numeric value, and since a rewrite puts its entry
 * at the end, the last heading is the newest.
 */
#include "KVersionLog.h"

#include "KVersionNumber.h"

#include <QTextCodec>

#include <cmath>

namespace {

QString decodeLine(const QByteArray &bytes, QTextCodec *primary, QTextCodec *fallback)
{
    QTextCodec::ConverterState state;
    const QString text = primary->toUnicode(bytes.constData(), bytes.size(), &state);
    // The fallback is tried for the single line, so a log with lines in two encodings can still be
    // read.
    if (state.invalidChars > 0 && fallback)
        return fallback->toUnicode(bytes);
    return text;
}

// The text between the line's first "[" and the first "]" after it (or the
// end of the line); a null string when the line has no "[".
QString bracketedPart(const QString &line)
{
    const int open = line.indexOf(QLatin1Char('['));
    if (open < 0)
        return QString();
    const int close = line.indexOf(QLatin1Char(']'));
    const int end = close > open ? close : line.size();
    // For "x[2.5]y" open is 1 and close is 5, so three characters from index 2 give "2.5"; "[2.5"
    // without a closing bracket gives the same.
    return line.mid(open + 1, end - open - 1);
}

bool namesVersion(const QString &line, double version)
{
    const QString part = bracketedPart(line);
    bool isNumber = false;
    const double number = part.toDouble(&isNumber);
    return !part.isNull() && isNumber && number == version;
}

// The lines of log, each with its line end ("\n", "\r\n" or none at the end).
QList<QByteArray> linesOf(const QByteArray &log)
{
    QList<QByteArray> lines;
    int start = 0;
    while (start < log.size()) {
        const int end = log.indexOf('\n', start);
        // "a\r\nb" gives "a\r\n" and "b". A log ending in "\n" yields no extra empty line, because
        // start then equals the size.
        const int next = end < 0 ? log.size() : end + 1;
        lines.append(log.mid(start, next - start));
        start = next;
    }
    return lines;
}

}

namespace KVersionLog {

QTextCodec *systemCodec()
{
    // Qt owns the codecs, so callers must not delete the result.
    QTextCodec *codec = QTextCodec::codecForName("System");
    return codec ? codec : QTextCodec::codecForLocale();
}

QString readEntry(const QByteArray &log, const QString &version, QTextCodec *primary, QTextCodec *fallback)
{
    const double wanted = KVersionNumber::value(version);
    bool inside = false;
    QString entry;
    for (const QByteArray &bytes : linesOf(log)) {
        // Read as a text file: "\r\n" counts as a plain line end.
        QByteArray line = bytes;
        if (line.endsWith("\r\n"))
            line.remove(line.size() - 2, 1);
        const QString text = decodeLine(line, primary, fallback);
        QString bare = text;
        bare.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        // The heading itself is left out, and the entry runs to the end of the log. With
        // "[1]\na\n[2]\nb\n" and 2 wanted, the result is "b\n".
        if (std::fabs(bare.toDouble() - wanted) < 1e-8)
            inside = true;
        else if (inside)
            entry += text;
    }
    return entry;
}

QString readEntry(const QByteArray &log, const QString &version)
{
    return readEntry(log, version, systemCodec(), QTextCodec::codecForName("GBK"));
}

QByteArray rewrite(const QByteArray &log, const QString &version, const QString &text, QTextCodec *codec)
{
    QByteArray kept;
    const double newVersion = KVersionNumber::value(version);
    for (const QByteArray &line : linesOf(log)) {
        // Everything from the version's old heading on is dropped; an unlisted version keeps the
        // whole log. From "[1]\na\n[2]\nb", version "2" and text "c" give "[1]\na\n\n[2]\nc".
        if (namesVersion(codec->toUnicode(line), newVersion))
            break;
        kept += line;
    }
    return kept + '\n' + codec->fromUnicode(QStringLiteral("[%1]").arg(version)) + '\n' + codec->fromUnicode(text);
}

QString newestEntry(const QByteArray &log, QTextCodec *codec)
{
    const QList<QByteArray> lines = linesOf(log);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = codec->toUnicode(*line).trimmed();
        // The size test skips "[]". The text inside need not be a number: "[2.5]\r\n" is trimmed
        // and gives "2.5".
        if (text.size() > 2 && text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
            return text.mid(1, text.size() - 2);
    }
    return QString();
}

}
