/*
 * Works out, before Qt starts, whether the platform plugin Qt would pick can open a window. The
 * plugin names come from the environment and the arguments; if each of them needs a display and
 * neither the environment nor a display argument names one, a message with a ready command line is
 * built. reportMissingDisplay() feeds this with the real process data, while
 * missingDisplayMessage() depends on its parameters alone.
 */
#include "KDisplayCheck.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>

namespace {

// Qt's own choice: QT_QPA_PLATFORM, overridden by a -platform argument; it may
// list several plugins separated by ";", each with options after ":".
QStringList platformPlugins(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QString platform = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // The loop starts after the program's path and stops before the last argument, so an option
    // without a value is ignored. The last -platform wins, and a leading double dash is cut to a
    // single one.
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        if (argument.startsWith(QLatin1String("--")))
            argument.remove(0, 1);
        if (argument == QLatin1String("-platform"))
            platform = arguments.at(i + 1);
    }
    QStringList plugins;
    // "wayland;xcb:option" gives "wayland" and "xcb".
    for (const QString &entry : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        plugins.append(entry.section(QLatin1Char(':'), 0, 0).trimmed());
    return plugins;
}

// An empty name stands for no choice made, where Qt falls back to a plugin that needs a display.
bool needsDisplay(const QString &plugin)
{
    return plugin.isEmpty() || plugin == QLatin1String("xcb") || plugin.startsWith(QLatin1String("wayland"));
}

bool hasDisplayArgument(const QStringList &arguments)
{
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-display") || arguments.at(i) == QLatin1String("--display"))
            return true;
    }
    return false;
}

// Plain words stay readable; others go into single quotes. A quote inside closes the quoting, adds
// an escaped quote and opens it again, so it's becomes 'it'\''s'. An empty word does not match the
// pattern and becomes ''.
QString shellQuoted(const QString &word)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:=@%,-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}

QString KDisplayCheck::missingDisplayMessage(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QStringList plugins = platformPlugins(arguments, environment);
    if (plugins.isEmpty())
        plugins.append(QString());
    // One plugin that works without a display is enough, because Qt tries the listed ones in turn.
    for (const QString &plugin : plugins) {
        if (!needsDisplay(plugin))
            return QString();
    }
    if (!environment.value(QStringLiteral("DISPLAY")).isEmpty()
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() || hasDisplayArgument(arguments))
        return QString();

    const QString program = arguments.value(0);
    return QStringLiteral("%1 needs a display to show its window, and there is none: neither DISPLAY nor "
                          "WAYLAND_DISPLAY is set.\n"
                          "Start it on a desktop, or in a virtual display under Xvfb:\n"
                          "    xvfb-run -a %2\n")
        .arg(QFileInfo(program).fileName(), shellQuoted(program));
}

bool KDisplayCheck::reportMissingDisplay(int argc, char *argv[])
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    QStringList arguments;
    // QApplication does not exist yet, so the arguments are decoded from argv by hand.
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QString message = missingDisplayMessage(arguments, QProcessEnvironment::systemEnvironment());
    if (message.isEmpty())
        return false;
    std::fputs(message.toLocal8Bit().constData(), stderr);
    return true;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return false;
#endif
}
