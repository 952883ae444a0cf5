/*
 * Looks up interface texts in the "KvLanguage" context and decides which translation files feed
 * that lookup. installForProgram reads the setting, chooseLanguage maps it to a supported
 * language, and install swaps the translators. The installed translators sit in one list for the
 * whole process, without a lock, so each install replaces what an earlier call loaded, even for
 * another program name.
 */
#include "KLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

#include <memory>
#include <vector>

QString TranslateString(const char *source)
{
    if (!source || !*source)
        return QString::fromUtf8(source);
    return QCoreApplication::translate("KvLanguage", source);
}

QString TranslateString(const QString &source)
{
    // The UTF-8 copy is a temporary that lives until the call has returned, so the pointer stays
    // valid for the lookup.
    return source.isEmpty() ? source : TranslateString(source.toUtf8().constData());
}

namespace KLanguage {

namespace {

// Kept for the life of the process: the application only holds pointers.
std::vector<std::unique_ptr<QTranslator>> &installedTranslators()
{
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

bool loadAndInstall(const QString &fileName, const QString &folder, QStringList *loaded)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(fileName, folder))
        return false;
    QCoreApplication::installTranslator(translator.get());
    loaded->append(translator->filePath());
    // Moving the unique_ptr leaves the translator at the same address, so the pointer the
    // application holds stays good.
    installedTranslators().push_back(std::move(translator));
    return true;
}

}

QStringList supportedLanguages()
{
    return {QStringLiteral("en"), QStringLiteral("zh_CN")};
}

QString chooseLanguage(const QString &setting, const QLocale &system)
{
    QString wanted = setting.trimmed();
    // " zh-cn " becomes "zh_cn" here and matches "zh_CN". The list's own spelling is returned,
    // because install builds file names from it.
    wanted.replace(QLatin1Char('-'), QLatin1Char('_'));
    for (const QString &language : supportedLanguages()) {
        if (wanted.compare(language, Qt::CaseInsensitive) == 0)
            return language;
    }
    // Simplified Chinese serves every Chinese locale better than English does.
    return system.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

QString settingKey()
{
    return QStringLiteral("language");
}

QString languageSetting(const QString &settingsPath)
{
    return QSettings(settingsPath, QSettings::IniFormat).value(settingKey()).toString();
}

QString defaultFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
}

QStringList install(const QString &program, const QString &language, const QString &folder)
{
    // Each translator leaves the application before clear() destroys it.
    for (const auto &translator : installedTranslators())
        QCoreApplication::removeTranslator(translator.get());
    installedTranslators().clear();

    QStringList loaded;
    if (language.isEmpty())
        return loaded;
    // Installed last, so asked first: the program's texts before Qt's.
    loadAndInstall(QStringLiteral("qtbase_") + language, QLibraryInfo::location(QLibraryInfo::TranslationsPath),
                   &loaded);
    loadAndInstall(program + QLatin1Char('_') + language, folder, &loaded);
    return loaded;
}

QStringList installForProgram(const QString &program, const QString &settingsPath, const QString &folder)
{
    return install(program, chooseLanguage(languageSetting(settingsPath)), folder);
}

}
