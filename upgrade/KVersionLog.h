#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The version log "UpdateLog.txt": entries of a header line "[version]" and
// text lines, written in the locale's 8-bit encoding, the newest last.
namespace KVersionLog {

// The operating system's 8-bit code page ("System"; on systems whose Qt has no
// codec of that name, the locale's codec).
QTextCodec *systemCodec();

// Everything after the first header line of version: a line is a header of it
// when, without its "[" and "]", it reads as a number within 1e-8 of version.
// Lines are decoded with primary, or with fallback when primary finds invalid
// bytes in them (a log written on a machine with another code page).
QString readEntry(const QByteArray &log, const QString &version, QTextCodec *primary, QTextCodec *fallback);
// The same with systemCodec() and "GBK".
QString readEntry(const QByteArray &log, const QString &version);

// The log up to, not including, the first line whose first "[...]" names
// version, followed by a new entry "\n[version]\n" + text. Kept lines keep
// their bytes; the new entry is encoded with codec.
QByteArray rewrite(const QByteArray &log, const QString &version, const QString &text, QTextCodec *codec);

// The version of the last header line, a line that is "[" + text + "]"; empty when there is none.
QString newestEntry(const QByteArray &log, QTextCodec *codec);
}
