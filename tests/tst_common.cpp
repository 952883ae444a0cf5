/*
 * Tests the helpers that the programs share: prompts and message boxes, MD5 digests, JSON reading,
 * the display check, the progress dialog and string translation. While KModal's test hook is
 * enabled, boxes take their answers from a queue and are recorded instead of being shown, so a
 * test pushes answers, calls the helper and then inspects the recorded boxes. Queue and record are
 * static state, hence init() enables the hook and cleanup() disables it around each test function
 * and each data row. One progress test turns the hook off, because it needs a real message box on
 * screen.
 */
#include "KDisplayCheck.h"
#include "KInputNameWidget.h"
#include "KInputPasswordDialog.h"
#include "KJsonFunc.h"
#include "KLanguage.h"
#include "KModal.h"
#include "KProgress.h"
#include "MD5.h"
#include "TestSupport.h"

#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// QTest runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without that ending, which then runs once for each row.
class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void init() { KModal::TestHook::enable(); }
    // Runs after a failed test too, so answers that a test left in the queue cannot be taken by
    // the prompts of the next one.
    void cleanup() { KModal::TestHook::disable(); }

    void md5_data()
    {
        // Column names and types have to match the QFETCH lines in md5(), which look the values up
        // by name and stop the test on another type.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("digest");
        QTest::newRow("empty") << QByteArray() << "d41d8cd98f00b204e9800998ecf8427e";
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog")
                             << "9e107d9d372bb6826bd81d3542a419d6";
        // The expected value comes from the same class, so this row pins that the bytes of a
        // QByteArray and those of QString::toStdString() give one digest: both are UTF-8.
        QTest::newRow("utf8") << QString::fromUtf8("升级").toUtf8()
                              << QString::fromStdString(MD5(QString::fromUtf8("升级").toStdString()).md5());
    }
    void md5()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, digest);
        // The comparison is case-sensitive, so md5() has to return its hex digits in lower case.
        QCOMPARE(QString::fromStdString(MD5(input.toStdString()).md5()), digest);
    }

    void passwordChecksDigest()
    {
        const QString digest = QString::fromStdString(MD5("sarpo3746").md5());
        KModal::TestHook::pushAnswer(QStringLiteral("sarpo3746"));
        // The stored digest is given in upper case while md5() returns lower case: the password
        // check has to ignore letter case.
        QVERIFY(KInputPasswordDialog::PlsInputPassword(nullptr, digest.toUpper()));
        KModal::TestHook::pushAnswer(QStringLiteral("wrong"));
        // One answer is queued but a wrong password is asked for again; the second prompt finds
        // the queue empty, counts as cancelled and ends the call with false.
        QVERIFY(!KInputPasswordDialog::PlsInputPassword(nullptr, digest));
        // Cancelled: no answer queued.
        QVERIFY(!KInputPasswordDialog::PlsInputPassword(nullptr, digest));
        // One box for the right password, two for the wrong one and its cancelled retry, one for
        // the call without an answer: 1 + 2 + 1 = 4.
        QCOMPARE(KModal::TestHook::shown().size(), 4);
        QVERIFY(KModal::TestHook::last().kind == KModal::Kind::Password);
    }

    // Each row: the answers given to successive prompts (a null QVariant
    // cancels), whether the password is taken, and how many prompts appear.
    // clear() and disable() hand the answers still queued, with the boxes shown,
    // to the handler before dropping them; an empty queue is no report.
    void unusedAnswersReachTheHandler()
    {
        QList<QVariant> reportedAnswers;
        QList<KModal::Shown> reportedBoxes;
        int reports = 0;
        // The handler writes to this function's locals through references, so it must not stay
        // installed after the function returns; the last line puts the previous handler back.
        const auto previous = KModal::TestHook::setUnusedAnswersHandler(
            [&](const QList<QVariant> &unused, const QList<KModal::Shown> &shown) {
                ++reports;
                reportedAnswers = unused;
                reportedBoxes = shown;
            });
        KModal::TestHook::pushAnswer(int(QMessageBox::Yes));
        KModal::TestHook::pushAnswer(QStringLiteral("left over"));
        // Takes the answer pushed first, Yes, which leaves the text as the single unused answer.
        KModal::question(nullptr, QStringLiteral("Title"), QStringLiteral("Sure?"));
        KModal::TestHook::clear();
        QCOMPARE(reports, 1);
        QCOMPARE(reportedAnswers, QList<QVariant>{QStringLiteral("left over")});
        QCOMPARE(reportedBoxes.size(), 1);
        QCOMPARE(reportedBoxes.first().text, QStringLiteral("Sure?"));

        // The queue is already empty here, so this call must not report; the count of 2 further
        // down comes from disable() alone.
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QStringLiteral("at the end"));
        KModal::TestHook::disable();
        QCOMPARE(reports, 2);
        QCOMPARE(reportedAnswers, QList<QVariant>{QStringLiteral("at the end")});
        // The question box was dropped by the first clear() and no box has been shown since, so
        // the second report has an answer but no boxes.
        QVERIFY(reportedBoxes.isEmpty());
        // Disabling twice is allowed and reports nothing the second time. cleanup() relies on
        // this, since it disables the hook once more after this test.
        KModal::TestHook::disable();
        QCOMPARE(reports, 2);
        KModal::TestHook::setUnusedAnswersHandler(previous);
    }

    void passwordRetries_data()
    {
        QTest::addColumn<QVariantList>("answers");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("prompts");
        QTest::newRow("right at once") << QVariantList{QStringLiteral("secret")} << true << 1;
        QTest::newRow("wrong, then right") << QVariantList{QStringLiteral("wrong"), QStringLiteral("secret")} << true << 2;
        QTest::newRow("right at the last try") << QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("secret")} << true << 3;
        // The right password comes fourth and must stay in the queue: three wrong tries end the
        // call before it is asked for.
        QTest::newRow("three wrong: no fourth try") << QVariantList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("secret")} << false << 3;
        QTest::newRow("wrong, then cancel") << QVariantList{QStringLiteral("wrong"), QVariant()} << false << 2;
        QTest::newRow("cancel at once") << QVariantList{QVariant()} << false << 1;
        // An empty string literal is empty but not null, so it counts as an entry and uses up a
        // try, whereas a null QVariant would cancel.
        QTest::newRow("empty entry is a wrong try") << QVariantList{QStringLiteral(""), QStringLiteral("secret")} << true << 2;
    }
    void passwordRetries()
    {
        QFETCH(QVariantList, answers);
        QFETCH(bool, accepted);
        QFETCH(int, prompts);
        // Answers are taken in the order they are pushed, so the first one belongs to the first
        // prompt.
        for (const QVariant &answer : answers)
            KModal::TestHook::pushAnswer(answer);
        const QString digest = QString::fromStdString(MD5("secret").md5());
        QCOMPARE(KInputPasswordDialog::PlsInputPassword(nullptr, digest), accepted);

        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), prompts);
        // What is left must be the answers beyond the prompts shown: four answers and three
        // prompts leave "secret", and in the other rows mid() gives an empty list. Taking them
        // also empties the queue, so cleanup() has nothing to report.
        QCOMPARE(KModal::TestHook::takePendingAnswers(), answers.mid(prompts));
        for (int i = 0; i < shown.size(); ++i) {
            QCOMPARE(int(shown.at(i).kind), int(KModal::Kind::Password));
            QCOMPARE(shown.at(i).title, QStringLiteral("Password"));
        }
        // first() needs a non-empty list; each row expects at least one prompt, and the size was
        // compared above.
        QCOMPARE(shown.first().text, QStringLiteral("Please input the password:"));
        // The first prompt has no counter, so the second box is the one that says "try 2 of 3".
        if (prompts >= 2)
            QCOMPARE(shown.at(1).text,
                     QStringLiteral("The password was wrong. Please input it again (try 2 of 3):"));
        if (prompts == 3)
            QCOMPARE(shown.at(2).text,
                     QStringLiteral("The password was wrong. Please input it again (try 3 of 3):"));
    }

    // Each row: the environment ("NAME=value") and the arguments after the
    // program; whether the program has no display to show its window on.
    void missingDisplay_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("missing");
        QTest::newRow("nothing set") << QStringList() << QStringList() << true;
        // A variable that is set but empty counts as not set.
        QTest::newRow("empty DISPLAY") << QStringList{"DISPLAY="} << QStringList() << true;
        QTest::newRow("X11") << QStringList{"DISPLAY=:0"} << QStringList() << false;
        QTest::newRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList() << false;
        QTest::newRow("offscreen") << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList() << false;
        // The options after the colon do not belong to the platform's name; vnc needs no display
        // of its own.
        QTest::newRow("vnc with options") << QStringList{"QT_QPA_PLATFORM=vnc:size=800x600"} << QStringList() << false;
        QTest::newRow("xcb asked for") << QStringList{"QT_QPA_PLATFORM=xcb"} << QStringList() << true;
        // Both platforms in the list need a display and neither variable is set, so the fallback
        // does not help. In the next row one entry that works without a display is enough.
        QTest::newRow("fallback list") << QStringList{"QT_QPA_PLATFORM=wayland;xcb"} << QStringList() << true;
        QTest::newRow("fallback to offscreen") << QStringList{"QT_QPA_PLATFORM=xcb;offscreen"} << QStringList() << false;
        QTest::newRow("platform argument") << QStringList() << QStringList{"-platform", "minimal"} << false;
        // The argument wins over the variable, and it is accepted with two dashes as well as with
        // one.
        QTest::newRow("argument overrides environment")
            << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{"--platform", "xcb"} << true;
        QTest::newRow("display argument") << QStringList() << QStringList{"-display", ":1"} << false;
    }
    void missingDisplay()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, arguments);
        QFETCH(bool, missing);
        // Starts empty rather than as a copy of the real environment, so the result does not
        // depend on the machine that runs the test.
        QProcessEnvironment values;
        // Splits at the first equals sign and keeps later ones: "QT_QPA_PLATFORM=vnc:size=800x600"
        // gives the value "vnc:size=800x600".
        for (const QString &entry : environment)
            values.insert(entry.section('=', 0, 0), entry.section('=', 1));
        const QString program = QStringLiteral("build/bin/KvOemConfig");
        const QString message = KDisplayCheck::missingDisplayMessage(QStringList{program} + arguments, values);
        QCOMPARE(!message.isEmpty(), missing);
        if (missing) {
            // The message opens with the file name of the program alone, but the command it
            // suggests keeps the path as it was given.
            QVERIFY2(message.startsWith("KvOemConfig needs a display"), qPrintable(message));
            QVERIFY2(message.contains("\n    xvfb-run -a build/bin/KvOemConfig\n"), qPrintable(message));
        }
    }

    void missingDisplayCommandIsQuoted()
    {
        // The path contains a blank, so it must be quoted for the suggested command to work when
        // pasted into a shell.
        const QString message = KDisplayCheck::missingDisplayMessage({"/opt/Kv Tools/KvUpgrade"}, QProcessEnvironment());
        QVERIFY2(message.contains("xvfb-run -a '/opt/Kv Tools/KvUpgrade'"), qPrintable(message));
        QVERIFY2(message.startsWith("KvUpgrade needs a display"), qPrintable(message));
    }

    void inputNameWidget()
    {
        KInputNameWidget accepted(QString(), QStringLiteral("Input OEM Name"), QStringLiteral("Name"));
        KModal::TestHook::pushAnswer(QStringLiteral("Acme"));
        QCOMPARE(accepted.exec(), int(QDialog::Accepted));
        // result() still holds the dialog code after exec() has returned; QDialog::Accepted is 1.
        QCOMPARE(accepted.result(), 1);
        QCOMPARE(accepted.inputText, QStringLiteral("Acme"));
        QCOMPARE(KModal::TestHook::last().title, QStringLiteral("Input OEM Name"));
        QCOMPARE(KModal::TestHook::last().text, QStringLiteral("Name"));

        // No answer is queued for this dialog, so it ends as cancelled and must leave inputText
        // empty.
        KInputNameWidget cancelled(QString(), QStringLiteral("Find"), QStringLiteral("Find Key:"));
        QCOMPARE(cancelled.exec(), int(QDialog::Rejected));
        QVERIFY(cancelled.inputText.isEmpty());
    }

    void messageBoxesAreRecordedAndAnswered()
    {
        KModal::TestHook::pushAnswer(int(QMessageBox::Yes));
        QCOMPARE(KModal::question(nullptr, "Question", "Do you want to delete the scheme?"), QMessageBox::Yes);
        // Unanswered questions take their cancel answer.
        QCOMPARE(KModal::question(nullptr, "Question", "Again?"), QMessageBox::No);
        // Without an answer the last argument, -1, comes back, which is no index into the button
        // list and so cannot be mistaken for a choice.
        QCOMPARE(KModal::choice(nullptr, "Question", "Replace?", {"Replace All", "Replace", "Don't copy"}, 0, -1), -1);
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).text, QStringLiteral("Do you want to delete the scheme?"));
        QCOMPARE(shown.at(2).buttons, QStringList({"Replace All", "Replace", "Don't copy"}));
    }

    void readJsonFile()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("good.json");
        const QString bad = dir.filePath("bad.json");
        QVERIFY(TestSupport::writeFile(good, R"({"array_config": [{"catalog": "A"}]})"));
        QVERIFY(TestSupport::writeFile(bad, "not json"));

        QJsonDocument doc;
        QVERIFY(KJsonFunc::readFileToJsonDoc(good, doc));
        QCOMPARE(doc.object().value("array_config").toArray().size(), 1);
        // Reads into the document that still holds the good file's object: a failed read has to
        // reset it, or the caller would go on with old content.
        const KResult notJson = KJsonFunc::readFileToJsonDoc(bad, doc);
        QVERIFY(!notJson);
        QVERIFY(doc.isNull());
        QVERIFY(notJson.reason.contains(bad));
        // A missing file has a kind of its own, so callers can tell it from a file that exists but
        // cannot be parsed.
        QVERIFY(KJsonFunc::readFileToJsonDoc(dir.filePath("missing.json"), doc).is(KResult::Kind::NotFound));
        QVERIFY(doc.isNull());
    }

    // A box shown during or after work is the one thing on screen: the
    // progress dialog is gone while it runs and never comes back by itself.
    void progressGivesWayToRealBoxes()
    {
        // With the hook enabled the box would be answered from the queue and never reach the
        // screen.
        KModal::TestHook::disable();
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Looks for visible dialogs, not just existing ones, because a hidden progress dialog may
        // remain a child of the window.
        auto visibleProgress = [&window] {
            for (QProgressDialog *dialog : window.findChildren<QProgressDialog *>()) {
                if (dialog->isVisible())
                    return true;
            }
            return false;
        };

        KProgress progress(&window, QStringLiteral("Copying..."), 10);
        // The progress dialog appears only after a delay. The wait lets that pass, so that the
        // dialog must be visible after the next step.
        QTest::qWait(450);
        progress.step(5);
        QVERIFY(visibleProgress());

        // Starts as true so that the test fails if the timer's function does not run.
        bool progressDuringBox = true;
        QString boxText;
        // information() blocks in an event loop of its own, so the timer has to be started before
        // it; it then fires inside that loop, while the box is open.
        QTimer::singleShot(600, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            progressDuringBox = visibleProgress();
            if (box) {
                // The text is read before the click, because the click ends the box.
                boxText = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        KModal::information(&window, QStringLiteral("Notice"), QStringLiteral("Copy complete."));
        QCOMPARE(boxText, QStringLiteral("Copy complete."));
        QVERIFY(!progressDuringBox);
        progress.finish();
        // Longer than the wait that brought the dialog up before, so a dialog that came back late
        // would be noticed.
        QTest::qWait(600);
        QVERIFY(!visibleProgress());
        QVERIFY(!progress.wasCanceled());
    }

    // From the start of the work, before its dialog appears, clicks and keys
    // reach nothing else; afterwards they do again.
    void progressExcludesInputUntilFinished()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Go"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });

        {
            // There is no wait after this line, so input has to be blocked from construction on.
            // The block ends with the scope, without a call of finish().
            KProgress progress(&window, QStringLiteral("Working..."), 10);
            QVERIFY(KProgress::isBusy());
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::keyClick(button, Qt::Key_Space);
            // A new event counts as accepted, so a false value afterwards means that it was
            // refused. The window must stay open for the click further down.
            QCloseEvent close;
            QApplication::sendEvent(&window, &close);
            QVERIFY(!close.isAccepted());
            QCOMPARE(clicks, 0);
        }
        QVERIFY(!KProgress::isBusy());
        QTest::mouseClick(button, Qt::LeftButton);
        // Exactly one: the click and the key press made during the work were dropped, not kept for
        // later.
        QCOMPARE(clicks, 1);
    }

    void translateWithoutTranslatorReturnsSource()
    {
        // No translator is installed in this program, so the source text itself must come back
        // rather than an empty string.
        QCOMPARE(TranslateString("OEM config"), QStringLiteral("OEM config"));
    }
};

// Creates a QApplication, which the widgets in these tests need. The moc file is included below
// because the class with Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(TestCommon)
#include "tst_common.moc"
