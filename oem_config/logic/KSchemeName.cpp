/*
 * Checks a scheme name against a series of rules and returns the first broken one as a translated
 * sentence, or an empty string when the name passes them all.
 */
#include "KSchemeName.h"

#include "KvNames.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KSchemeName", text);
}

bool isReservedDeviceName(const QString &name)
{
    // Windows refuses these as file names, with or without an ending.
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

}

namespace KSchemeName {

QString problem(const QString &name)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return tr("The scheme name must not contain control characters.");
        if (forbidden.contains(c))
            return tr("The scheme name must not contain any of the characters %1").arg(forbidden);
    }
    // The rest is tested without the ending, so ".db3" alone leaves an empty stem and is refused
    // just like an empty name.
    QString stem = name;
    if (stem.endsWith(KvNames::schemeEnding()))
        stem.chop(4);
    if (stem.isEmpty() || stem.trimmed().isEmpty() || stem.startsWith(QLatin1Char('.')))
        return tr("The scheme name must begin with a letter, digit or other visible character, not with a dot.");
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return tr("The scheme name must not end with a dot or a space.");
    // The whole name goes in, ending included: "con.db3" matches through the optional last group
    // of the pattern, while "console" does not.
    if (isReservedDeviceName(name))
        return tr("\"%1\" is a device name of Windows and cannot name a file.").arg(name);
    return QString();
}

}
