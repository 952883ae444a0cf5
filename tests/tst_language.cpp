/*
 * Checks which language is chosen from a settings file and the system locale, and that the texts
 * on screen then follow it: form captions, texts built in code, the password dialog and Qt's own
 * buttons. The translated() rows write a settings file, hand it to KLanguage::installForProgram()
 * and read the texts back through the static helpers. Installed translations belong to the whole
 * process, so cleanup() takes them away after every test function and data row. A second group of
 * tests runs KSettingsLayout over the shipped settings files and over made-up ones, to see that
 * keys in the wrong group are reported.
 */
#include "KInputPasswordDialog.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KSchemeBar.h"
#include "KOemSettings.h"
#include "KSettingsLayout.h"
#include "KUpgradeSettings.h"
#include "KUpgradeWidget.h"
#include "ui_KOEMConfigDialog.h"
#include "ui_KUpgradeWidget.h"

#include <QDialog>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The programs' translations, loaded through the function their mains call.
class TestLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

    // True only if every byte was accepted. The local QFile closes on return, which flushes it, so
    // the caller can hand the path on at once.
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // Returns the path of a one-line file, such as settings-zh_CN.ini holding "language=zh_CN", or
    // an empty string if it cannot be written. Rows with the same language share the name and
    // simply write the same content again.
    QString settingsWith(const QString &language)
    {
        const QString path = m_settings.filePath(QStringLiteral("settings-%1.ini").arg(language));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QStringLiteral("language=%1\n").arg(language).toUtf8()) < 0)
            return QString();
        return path;
    }

    // Reads the title from the hook's record of the last box. The record is cleared before the
    // dialog is asked for, so that a title from an earlier call cannot pass for this one, and the
    // title is copied before the hook is disabled.
    static QString passwordTitle()
    {
        KModal::TestHook::enable();
        KModal::TestHook::clear();
        KInputPasswordDialog::PlsInputPassword(nullptr, QStringLiteral("0"));
        const QString title = KModal::TestHook::last().title;
        KModal::TestHook::disable();
        return title;
    }

    // Builds the form anew on each call, because setupUi() looks the texts up once, at that
    // moment; a form kept from before a change of language would still show the old caption. A
    // name other than "KvOemConfig" gets the upgrade form.
    static QString formCaption(const QString &program)
    {
        QDialog form;
        if (program == QLatin1String("KvOemConfig")) {
            Ui::KOEMConfigDialog ui;
            ui.setupUi(&form);
            return ui.pushButton_Export_Pic->text();
        }
        Ui::KUpgradeWidget ui;
        QWidget page;
        ui.setupUi(&page);
        return ui.pushButton_Make->text();
    }

    // A text the program forms in code and shows in a box or progress.
    static QString programText(const QString &program)
    {
        // The two source texts are in different languages, English for KSchemeBar and Chinese for
        // KUpgradeWidget. So it is the zh_CN row of KvOemConfig and the en row of KvUpgrade that
        // show a real translation of this text.
        return program == QLatin1String("KvOemConfig") ? KSchemeBar::tr("Do you want to delete the scheme?")
                                                       : KUpgradeWidget::tr("升级包压缩成功.");
    }

private slots:
    void cleanup() { KLanguage::install(QString(), QString()); }

    // A known setting wins over the system, whatever its case, outer spaces or hyphen: " ZH-cn "
    // gives zh_CN. An empty or unknown setting leaves the choice to the system, where any Chinese
    // locale gives zh_CN and the others en.
    void chooseLanguage_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QLocale>("system");
        QTest::addColumn<QString>("language");
        QTest::newRow("setting over an English system") << "zh_CN" << QLocale(QLocale::English) << "zh_CN";
        QTest::newRow("setting over a Chinese system") << "en" << QLocale(QLocale::Chinese, QLocale::China) << "en";
        QTest::newRow("setting in other spelling") << " ZH-cn " << QLocale(QLocale::English) << "zh_CN";
        QTest::newRow("Chinese system") << "" << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
        QTest::newRow("traditional Chinese system") << "" << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh_CN";
        QTest::newRow("other system") << "" << QLocale(QLocale::German) << "en";
        // The system is Chinese here on purpose: the result zh_CN shows that an unknown setting
        // falls back to the system and not straight to en.
        QTest::newRow("unknown setting") << "fr" << QLocale(QLocale::Chinese, QLocale::China) << "zh_CN";
        QTest::newRow("C locale") << "" << QLocale::c() << "en";
        QTest::newRow("POSIX locale") << "" << QLocale(QStringLiteral("POSIX")) << "en";
    }
    void chooseLanguage()
    {
        QFETCH(QString, setting);
        QFETCH(QLocale, system);
        QFETCH(QString, language);
        QCOMPARE(KLanguage::chooseLanguage(setting, system), language);
    }

    // The expected texts for each pair of program and language; the columns after "language" match
    // the checks in translated() one by one.
    void translated_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("translateString");
        QTest::addColumn<QString>("qtButton");
        QTest::newRow("KvOemConfig zh_CN") << "KvOemConfig" << "zh_CN" << QString::fromUtf8("导出图片")
                                           << QString::fromUtf8("确定要删除这个方案吗？") << QString::fromUtf8("密码")
                                           << QString::fromUtf8("OEM 配置") << QString::fromUtf8("取消");
        QTest::newRow("KvOemConfig en") << "KvOemConfig" << "en" << "Export pictures"
                                        << "Do you want to delete the scheme?" << "Password" << "OEM config" << "Cancel";
        QTest::newRow("KvUpgrade en") << "KvUpgrade" << "en" << "[2] Compress" << "The package was made."
                                      << "Password" << "OEM config" << "Cancel";
        // The form and the message are written in Chinese already, so only the password title and
        // Qt's button change. "OEM config" stays English in this program, while the zh_CN row of
        // KvOemConfig expects it translated.
        QTest::newRow("KvUpgrade zh_CN") << "KvUpgrade" << "zh_CN" << QString::fromUtf8("[2]压缩文件")
                                         << QString::fromUtf8("升级包压缩成功.") << QString::fromUtf8("密码")
                                         << "OEM config" << QString::fromUtf8("取消");
    }
    void translated()
    {
        QFETCH(QString, program);
        QFETCH(QString, language);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QString, password);
        QFETCH(QString, translateString);
        QFETCH(QString, qtButton);

        // Two files are expected for every row, the program's and Qt's, even where the language is
        // the one the texts are written in. On failure the message lists those that were loaded.
        const QStringList loaded = KLanguage::installForProgram(program, settingsWith(language), KV_TRANSLATIONS_DIR);
        QVERIFY2(loaded.size() == 2, qPrintable(loaded.join(QLatin1Char(' '))));
        QCOMPARE(formCaption(program), caption);
        QCOMPARE(programText(program), text);
        QCOMPARE(passwordTitle(), password);
        QCOMPARE(TranslateString(QStringLiteral("OEM config")), translateString);
        // Qt's own dialog buttons follow the language.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), qtButton);

        // Without a translation the texts are as written.
        QVERIFY(KLanguage::install(program, QString()).isEmpty());
        // The captions fall back to their source texts, English in one form and Chinese in the
        // other. This also shows that install() replaces what the call before it had loaded and
        // does not add to it.
        QCOMPARE(formCaption(program), program == QLatin1String("KvOemConfig") ? QStringLiteral("Export pictures")
                                                                              : QString::fromUtf8("[2]压缩文件"));
        QCOMPARE(passwordTitle(), QStringLiteral("Password"));
        QCOMPARE(TranslateString(QStringLiteral("OEM config")), QStringLiteral("OEM config"));
    }

    // The line the README names: "language" above the first group line of the
    // shipped file; the same line appended at the end lands in [storage].
    void settingInItsPlace_data()
    {
        QTest::addColumn<QString>("shipped");
        QTest::addColumn<bool>("upgrade");
        QTest::newRow("KvUpgrade") << QStringLiteral(KV_SOURCE_DIR "/upgrade/KvUpgrade.settings.ini") << true;
        QTest::newRow("KvOemConfig") << QStringLiteral(KV_SOURCE_DIR "/oem_config/KvOemConfig.settings.ini") << false;
    }
    // Tries the language line in two places of the shipped file: uncommented where it stands,
    // which must be read and not reported, and appended at the end, where the outcome depends on
    // the program.
    void settingInItsPlace()
    {
        QFETCH(QString, shipped);
        QFETCH(bool, upgrade);
        QFile source(shipped);
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray text = source.readAll();
        // The line breaks on both sides make this a match of the whole line. The replacement below
        // looks for the same bytes, so a change to the shipped line has to be made in both places.
        QVERIFY(text.contains("\n;language=en\n"));
        KSettingsLayout::Layout layout = upgrade ? KUpgradeSettings::deploymentLayout() : KOemSettings::layout();
        // The empty group name stands for the lines above the first [group] line, so this tells
        // the check that "language" belongs there.
        layout[QString()].append(KLanguage::settingKey());

        const QString uncommented = m_settings.filePath(QStringLiteral("uncommented.ini"));
        QVERIFY(writeFile(uncommented, QByteArray(text).replace("\n;language=en\n", "\nlanguage=zh_CN\n")));
        QCOMPARE(KLanguage::languageSetting(uncommented), QStringLiteral("zh_CN"));
        QCOMPARE(KSettingsLayout::misplacedKeys(uncommented, layout), QStringList());

        const QString appended = m_settings.filePath(QStringLiteral("appended.ini"));
        QVERIFY(writeFile(appended, text + "\nlanguage=zh_CN\n"));
        // In KvOemConfig's file even a line at the very end is still read as one outside any
        // group, so there is nothing misplaced to report and the test ends here.
        if (!upgrade) {
            QCOMPARE(KLanguage::languageSetting(appended), QStringLiteral("zh_CN"));
            return;
        }
        QCOMPARE(KLanguage::languageSetting(appended), QString());
        QCOMPARE(KSettingsLayout::misplacedKeys(appended, layout),
                 QStringList(QStringLiteral("%1: \"language\" stands in the group [storage], where it is not read; "
                                            "write it above the first [group] line.")
                                 .arg(QDir::toNativeSeparators(appended))));
    }

    // Four of the six known or unknown keys are in the wrong place. "bucket" stands correctly in
    // [storage], and "unknown", which belongs to no group, is passed over, so neither may give a
    // line.
    void misplacedKeysAreNamed()
    {
        const QString path = m_settings.filePath(QStringLiteral("misplaced.ini"));
        QVERIFY(writeFile(path, "backend=s3\nunknown=1\ncheckPackageAddress=false\n[storage]\nunlockPassword=x\nbucket=b\n[other]\nregion=r\n"));
        QStringList lines = KSettingsLayout::misplacedKeys(path, KUpgradeSettings::deploymentLayout());
        // The lines are equal up to the quoted key, so sorting puts them in the order backend,
        // checkPackageAddress, region, unlockPassword, whatever order the check found them in.
        lines.sort();
        const QString file = QDir::toNativeSeparators(path);
        QCOMPARE(lines, (QStringList{
                            file + QStringLiteral(": \"backend\" stands above the first [group] line, where it is not read; write it in the group [storage]."),
                            file + QStringLiteral(": \"checkPackageAddress\" stands above the first [group] line, where it is not read; write it in the group [storage]."),
                            file + QStringLiteral(": \"region\" stands in the group [other], where it is not read; write it in the group [storage]."),
                            file + QStringLiteral(": \"unlockPassword\" stands in the group [storage], where it is not read; write it above the first [group] line."),
                        }));
    }

    // An empty translation folder costs only the program's own texts. Qt's file is still loaded,
    // so it does not come from the folder passed in.
    void missingTranslationIsNoError()
    {
        QTemporaryDir empty;
        const QStringList loaded = KLanguage::install(QStringLiteral("KvOemConfig"), QStringLiteral("zh_CN"), empty.path());
        // Only Qt's own file: the program's texts stay as written.
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(formCaption(QStringLiteral("KvOemConfig")), QStringLiteral("Export pictures"));
    }
};

// Q_OBJECT stands in a .cpp file here, so the moc output must be included below the class for its
// meta-object code to be built.
QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
