/*
 * Compares what the translation files hold with what the C++ sources show. A .ts file is parsed
 * into messages, each message is judged by the file's language and by the script its source text
 * is written in, and each failure becomes one readable line. Two slots first try these helpers on
 * small samples; the other two apply them to the tree under KV_SOURCE_DIR, once to freshly renewed
 * copies of the .ts files and once to the string literals found by scanning the code.
 * KV_SOURCE_DIR and KV_LUPDATE must be defined by the build as string literals.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// Both languages show every text: the translation files, renewed from the
// sources as scripts/update_translations.sh renews them, leave no Chinese
// text without its English translation and no English text without its
// Chinese one, and every Chinese text of the sources passes through them.
namespace {

// Covers the common ideographs, the CJK punctuation block and the full-width forms, so a text of
// nothing but "。" (U+3002) or "，" (U+FF0C) counts as Chinese too. It sees one UTF-16 unit at a
// time; the halves of a surrogate pair lie outside the three ranges.
bool isChinese(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x4e00 && u <= 0x9fff) || (u >= 0x3000 && u <= 0x303f) || (u >= 0xff00 && u <= 0xffef);
}

bool hasChinese(const QString &text)
{
    return std::any_of(text.begin(), text.end(), isChinese);
}

// Tells a text with words in it from one made of placeholders and signs: "%1 - %2" holds no
// letter, so untranslated asks for no Chinese version of it.
bool hasLatinLetter(const QString &text)
{
    // Static, so the pattern is compiled once and not again for each message.
    static const QRegularExpression letter(QStringLiteral("[A-Za-z]"));
    return text.contains(letter);
}

// One message together with the context it stands in. finished is true only when its translation
// element carries no type attribute; the text may still be empty then.
struct TsMessage
{
    QString context;
    QString source;
    QString translation;
    bool finished = false;
};

// The messages of a .ts file in use (not those lupdate marked obsolete or vanished).
QList<TsMessage> readMessages(const QByteArray &ts, QString *language)
{
    QList<TsMessage> messages;
    QXmlStreamReader xml(ts);
    QString context;
    TsMessage message;
    bool inUse = true;
    while (!xml.atEnd()) {
        // False means an end tag was met or the input is over, so the loop goes on to the next
        // sibling or stops at atEnd. Elements not consumed below are simply entered, which is how
        // the walk gets from TS down to the messages.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("TS")) {
            *language = xml.attributes().value(QStringLiteral("language")).toString();
        } else if (xml.name() == QLatin1String("context")) {
            continue;
        } else if (xml.name() == QLatin1String("name")) {
            // Holds for the messages that follow, until the next context brings its own name.
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starting afresh keeps the source of the message before from leaking into this one.
            message = TsMessage{context, QString(), QString(), false};
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QStringLiteral("type")).toString();
            // "unfinished" stays in use, and only counts as not finished on the next line.
            inUse = type != QLatin1String("obsolete") && type != QLatin1String("vanished");
            message.finished = type.isEmpty();
            // A translation may have child elements, such as plural forms. Without
            // IncludeChildElements the reader would raise an error at the first child and the loop
            // would end there.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (inUse)
                messages.append(message);
        }
    }
    return messages;
}

// One line per text that a window of language would show untranslated.
QStringList untranslated(const QString &fileName, const QByteArray &ts)
{
    QString language;
    QStringList problems;
    for (const TsMessage &message : readMessages(ts, &language)) {
        // The range expression of the loop runs before its body, so readMessages has already
        // filled language here.
        const bool english = language.startsWith(QLatin1String("en"));
        // A text already in the file's language needs no translation.
        const bool needed = hasChinese(message.source) ? english : !english && hasLatinLetter(message.source);
        // The three texts go in with a single arg call, which replaces in one pass. Chained calls
        // would also fill a "%1" that belongs to the message's own source.
        const QString text = QStringLiteral("%1: %2: \"%3\"").arg(fileName, message.context, message.source);
        // A finished but empty translation is a problem as well. The second test concerns the
        // English file alone: there a finished entry may still be the Chinese text copied over.
        if (needed && (!message.finished || message.translation.isEmpty()))
            problems.append(text + QStringLiteral(" has no translation"));
        else if (english && message.finished && hasChinese(message.translation))
            problems.append(text + QStringLiteral(" is translated into Chinese"));
    }
    return problems;
}

// The string literals of C++ source, outside comments, with their simple
// escapes read; the pieces of a literal split over lines come one by one.
QStringList stringLiterals(const QString &code)
{
    QStringList literals;
    int i = 0;
    const int n = code.size();
    // Each branch consumes one whole token and leaves i behind it, so a quote inside a comment or
    // a character literal never opens a string.
    while (i < n) {
        const QChar c = code.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && code.at(i + 1) == QLatin1Char('/')) {
            while (i < n && code.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && code.at(i + 1) == QLatin1Char('*')) {
            // A comment that is never closed swallows the rest of the code.
            const int end = code.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            // The character after a backslash is skipped, so the quote in '\'' does not end the
            // literal early.
            for (++i; i < n && code.at(i) != QLatin1Char('\''); ++i) {
                if (code.at(i) == QLatin1Char('\\'))
                    ++i;
            }
            ++i;
        } else if (c == QLatin1Char('"')) {
            QString literal;
            for (++i; i < n && code.at(i) != QLatin1Char('"'); ++i) {
                if (code.at(i) == QLatin1Char('\\') && i + 1 < n) {
                    const QChar escaped = code.at(++i);
                    literal += escaped == QLatin1Char('n') ? QChar(QLatin1Char('\n'))
                        : escaped == QLatin1Char('t')      ? QChar(QLatin1Char('\t'))
                                                           : escaped;
                } else {
                    literal += code.at(i);
                }
            }
            ++i;
            literals.append(literal);
        } else {
            ++i;
        }
    }
    return literals;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds a file with a single message in the context "Page". An empty type leaves the attribute
// out, which readMessages takes as finished. The texts are inserted unescaped, so they must hold
// no "<" or "&".
QString tsFile(const QString &language, const QString &source, const QString &translation, const QString &type)
{
    const QString typeAttribute = type.isEmpty() ? QString() : QStringLiteral(" type=\"%1\"").arg(type);
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                          "<TS version=\"2.1\" language=\"%1\">\n<context>\n    <name>Page</name>\n"
                          "    <message>\n        <source>%2</source>\n        <translation%4>%3</translation>\n"
                          "    </message>\n</context>\n</TS>\n")
        .arg(language, source, translation, typeAttribute);
}

}

class TestTranslations : public QObject
{
    Q_OBJECT

    const QString m_sources = QStringLiteral(KV_SOURCE_DIR);

private slots:
    void untranslatedTextsAreFound_data()
    {
        QTest::addColumn<QString>("ts");
        QTest::addColumn<QString>("problem");
        // An empty problem column means the row must yield no problem at all.
        const QString none;
        QTest::newRow("Chinese text, no English") << tsFile("en_US", "版本", "", "unfinished") << "has no translation";
        QTest::newRow("Chinese text, English made") << tsFile("en_US", "版本", "Version", "") << none;
        QTest::newRow("Chinese text left in English") << tsFile("en_US", "版本", "版本", "") << "into Chinese";
        QTest::newRow("English text in the English file") << tsFile("en_US", "Delete", "", "unfinished") << none;
        QTest::newRow("English text, no Chinese") << tsFile("zh_CN", "Delete", "", "unfinished") << "has no translation";
        QTest::newRow("English text, empty Chinese") << tsFile("zh_CN", "Delete", "", "") << "has no translation";
        QTest::newRow("English text, Chinese made") << tsFile("zh_CN", "Delete", "删除", "") << none;
        QTest::newRow("Chinese text in the Chinese file") << tsFile("zh_CN", "版本", "", "unfinished") << none;
        // "Update.txt" has Latin letters, but the Chinese characters beside it decide: the text
        // already suits the Chinese file.
        QTest::newRow("Chinese text naming a file") << tsFile("zh_CN", "Update.txt 不存在", "", "unfinished") << none;
        QTest::newRow("no letters to translate") << tsFile("zh_CN", "%1 - %2", "", "unfinished") << none;
        QTest::newRow("text no longer used") << tsFile("zh_CN", "Delete", "", "vanished") << none;
    }
    void untranslatedTextsAreFound()
    {
        QFETCH(QString, ts);
        QFETCH(QString, problem);
        const QStringList problems = untranslated(QStringLiteral("X.ts"), ts.toUtf8());
        if (problem.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            // Exactly one line, so a message is not reported under both kinds of problem.
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().contains(problem), qPrintable(problems.first()));
        }
    }

    void literalsOutsideComments()
    {
        // The scanner must pass over both comments and the '"' literal. Were that quote taken as
        // an opening one, the text up to the next quote would come out as a literal and the last
        // string would be lost.
        const QString code = QString::fromUtf8("tr(\"版本\\n\" \"号\"); // \"注释\"\n/* \"注释\" */ c = '\"'; s = \"a\\\"b\";");
        QCOMPARE(stringLiterals(code), (QStringList{QString::fromUtf8("版本\n"), QString::fromUtf8("号"),
                                                    QStringLiteral("a\"b")}));
    }

    // The translation files as lupdate makes them from today's sources: a text
    // added without running scripts/update_translations.sh is caught as well.
    void everyShownTextIsTranslated()
    {
        QTemporaryDir renewed;
        QVERIFY(renewed.isValid());
        const QStringList files = QDir(m_sources + QStringLiteral("/translations")).entryList({QStringLiteral("*.ts")});
        // Fixes the number of translation files, so an empty or incomplete listing cannot pass for
        // success. Adding a language means changing this number.
        QCOMPARE(files.size(), 4);
        for (const QString &file : files)
            QVERIFY(QFile::copy(m_sources + QStringLiteral("/translations/") + file, renewed.filePath(file)));

        QProcess update;
        // Starts from the system's environment, so that bash and the tools the script calls are
        // still found through PATH.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(KV_LUPDATE));
        update.setProcessEnvironment(environment);
        update.start(QStringLiteral("bash"),
                     {m_sources + QStringLiteral("/scripts/update_translations.sh"), renewed.path()});
        // Also false when bash cannot be started, not only after two minutes.
        QVERIFY(update.waitForFinished(120000));
        QVERIFY2(update.exitCode() == 0, update.readAllStandardError().constData());

        QStringList problems;
        for (const QString &file : files) {
            const QByteArray committed = readAll(m_sources + QStringLiteral("/translations/") + file);
            for (const QString &problem : untranslated(file, readAll(renewed.filePath(file)))) {
                // The same check on the committed file tells the two cases apart: a problem line
                // found there is a known gap, one found only in the renewed copy comes from a text
                // not yet in the committed file.
                const bool listed = untranslated(file, committed).contains(problem);
                problems.append(listed ? problem
                                       : problem + QStringLiteral(" (new: run scripts/update_translations.sh)"));
            }
        }
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }

    // A Chinese text that is not passed through tr is shown as written in the
    // English window too. Texts written into a brand's stored files for the
    // selection application's users are data, the same whatever the window speaks.
    void chineseTextsPassThroughTranslation()
    {
        const QStringList storedTexts = {QString::fromUtf8("恢复版本 %1 的升级包（撤回版本 %2）。")};
        // Starting with the stored texts exempts them, since a literal found in this list is
        // accepted.
        QStringList sources = storedTexts;
        for (const QString &file : QDir(m_sources + QStringLiteral("/translations")).entryList({QStringLiteral("*_en.ts")})) {
            QString language;
            for (const TsMessage &message : readMessages(readAll(m_sources + QStringLiteral("/translations/") + file), &language))
                sources.append(message.source);
        }
        QStringList shownAsWritten;
        for (const QString &folder : {QStringLiteral("oem_config"), QStringLiteral("upgrade"), QStringLiteral("libs")}) {
            QDirIterator it(m_sources + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                            QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                for (const QString &literal : stringLiterals(QString::fromUtf8(readAll(path)))) {
                    // A substring is enough because stringLiterals returns the pieces of a split
                    // literal one by one, while the .ts file holds them joined: "号" is found
                    // within "版本\n号".
                    const bool inTranslations = std::any_of(sources.begin(), sources.end(),
                                                            [&](const QString &source) { return source.contains(literal); });
                    if (hasChinese(literal) && !inTranslations)
                        shownAsWritten.append(QStringLiteral("%1: \"%2\"").arg(QDir(m_sources).relativeFilePath(path), literal));
                }
            }
        }
        QVERIFY2(shownAsWritten.isEmpty(), qPrintable(QStringLiteral("\n") + shownAsWritten.join(QLatin1Char('\n'))));
    }
};

// The class is declared in a .cpp file, so the code moc generates for it has to be included after
// it.
QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
