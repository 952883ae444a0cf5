#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The text to show for an English source text. Translations come from any Qt
// translator installed for the "KvLanguage" context; without one the source
// text is returned unchanged.
QString TranslateString(const QString &source);
// The same for a source text written as a literal in UTF-8, as QT_TRANSLATE_NOOP leaves it.
QString TranslateString(const char *source);

// The language the programs speak: their own translations (compiled from
// translations/<program>_<language>.ts) and Qt's for its dialogs.
namespace KLanguage {

// The languages that have translations.
QStringList supportedLanguages();

// "en" or "zh_CN": the setting when it names one of them (also written as
// "zh-CN" or in other letter case), else the one closest to the system
// locale: Simplified Chinese for Chinese locales, English for all others
// (the "C" and "POSIX" locales too).
QString chooseLanguage(const QString &setting, const QLocale &system = QLocale::system());

// "language": the key of the programs' settings files, above their first group line.
QString settingKey();

// The value of settingKey() in the INI file at settingsPath.
QString languageSetting(const QString &settingsPath);

// "translations" beside the program.
QString defaultFolder();

// Replaces the translators installed before by those of program for language:
// <program>_<language>.qm from folder and Qt's qtbase_<language>.qm from Qt's
// translations. A missing file is no error: its texts stay as written.
// Returns the files loaded; an empty language removes every translator.
QStringList install(const QString &program, const QString &language, const QString &folder = defaultFolder());

// What a program's main calls: the language set in its settings file, else the system's.
QStringList installForProgram(const QString &program, const QString &settingsPath,
                              const QString &folder = defaultFolder());

}
