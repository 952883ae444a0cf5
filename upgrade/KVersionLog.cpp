#include "KVersionLog.h"

#include "KVersionNumber.h"

#include <QFile>
#include <QSaveFile>
#include <QTextCodec>

#include <cmath>

namespace {

QString decodeLine(const QByteArray &bytes, QTextCodec *primary, QTextCodec *fallback)
{
    QTextCodec::ConverterState state;
    const QString text = primary->toUnicode(bytes.constData(), bytes.size(), &state);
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
    return line.mid(open + 1, end - open - 1);
}

bool namesVersion(const QString &line, double version)
{
    const QString part = bracketedPart(line);
    bool isNumber = false;
    const double number = part.toDouble(&isNumber);
    return !part.isNull() && isNumber && number == version;
}

}

namespace KVersionLog {

QTextCodec *systemCodec()
{
    QTextCodec *codec = QTextCodec::codecForName("System");
    return codec ? codec : QTextCodec::codecForLocale();
}

QString readEntry(const QString &path, const QString &version, QTextCodec *primary, QTextCodec *fallback)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const double wanted = KVersionNumber::value(version);
    bool inside = false;
    QString entry;
    while (!file.atEnd()) {
        const QString line = decodeLine(file.readLine(), primary, fallback);
        QString bare = line;
        bare.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
        if (std::fabs(bare.toDouble() - wanted) < 1e-8)
            inside = true;
        else if (inside)
            entry += line;
    }
    return entry;
}

QString readEntry(const QString &path, const QString &version)
{
    return readEntry(path, version, systemCodec(), QTextCodec::codecForName("GBK"));
}

bool rewrite(const QString &source, const QString &target, const QString &version, const QString &text,
             QTextCodec *codec, QString *error)
{
    QByteArray kept;
    QFile old(source);
    if (old.exists() && !old.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(source, old.errorString());
        return false;
    }
    const double newVersion = KVersionNumber::value(version);
    while (old.isOpen() && !old.atEnd()) {
        const QByteArray line = old.readLine();
        if (namesVersion(codec->toUnicode(line), newVersion))
            break;
        kept += line;
    }
    if (old.isOpen() && old.error() != QFileDevice::NoError) {
        *error = QStringLiteral("%1: %2").arg(source, old.errorString());
        return false;
    }

    QSaveFile log(target);
    if (!log.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("%1: %2").arg(target, log.errorString());
        return false;
    }
    log.write(kept);
    log.write("\n");
    log.write(codec->fromUnicode(QStringLiteral("[%1]").arg(version)));
    log.write("\n");
    log.write(codec->fromUnicode(text));
    if (!log.commit()) {
        *error = QStringLiteral("%1: %2").arg(target, log.errorString());
        return false;
    }
    return true;
}

}
