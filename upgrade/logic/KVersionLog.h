#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QTextCodec;

// The version log "UpdateLog.txt": entries of a header line "[version]" and
// text lines, written in the locale's 8-bit encoding, the newest last. Only a
// line that is a whole header ("[" + number + "]", blanks around allowed)
// counts as one; "Coming in [1.5]: ..." is text.
namespace KVersionLog {

// The operating system's 8-bit code page ("System"; on systems whose Qt has no
// codec of that name, the locale's codec).
QTextCodec *systemCodec();

// The number of a whole header line (its line end already removed); a null
// string when the line is no header.
QString headerVersion(const QString &line);

// The text of version's entry: the lines after its first header, up to the
// next header. The line break the writer put before that header is not part
// of the text. A header names version when its number is within 1e-8 of it.
// Lines are decoded with primary, or with fallback when primary finds invalid
// bytes in them (a log written on a machine with another code page).
QString readEntry(const QByteArray &log, const QString &version, QTextCodec *primary, QTextCodec *fallback);
// The same with systemCodec() and "GBK".
QString readEntry(const QByteArray &log, const QString &version);

// The log with every entry of version taken out (the one being replaced) and
// a new entry "\n[version]\n" + text appended; every other entry, and any
// text before the first header, keeps its bytes. The new entry is encoded
// with codec.
QByteArray rewrite(const QByteArray &log, const QString &version, const QString &text, QTextCodec *codec);

// The numbers of the log's header lines, in their order.
QStringList headerVersions(const QByteArray &log, QTextCodec *codec);

// The version of the last header line, a line that is "[" + text + "]"; empty when there is none.
QString newestEntry(const QByteArray &log, QTextCodec *codec);

// A line of release notes that a reader of the log could take for a header:
// one that, without its "[" and "]", reads as a number. Its number (from 1)
// and text; number 0 when there is none.
struct NotesLine
{
    int number = 0;
    QString text;
};
NotesLine headerLikeLine(const QString &notes);
}
