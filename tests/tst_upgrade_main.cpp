/*
 * Runs a MainWindow against a local folder tree that takes the place of the storage bucket, with
 * dialogs answered from a queue filled beforehand and recorded for later checks. The set-up builds
 * three brands that can be told apart by version number and splash image, so the text and lists in
 * the window show which brand its pages have loaded. The tests share that tree, the settings file
 * and the dialog hook, so the per-test set-up removes the settings and clears the hook. A test
 * queues its answers first, then acts, then reads back the widgets, the recorded dialogs or the
 * saved settings.
 */
#include "KModal.h"
#include "KOssFunc.h"
#include "KUpgradeWidget.h"
#include "MainWindow.h"
#include "TestSupport.h"

#include "KProgress.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <tuple>

// The main window: brand list and mode by program name, the password at
// start-up and at the check box, remembered settings, brand changes.
class TestUpgradeMain : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that the folder is made in initTestCase, after the temporary folder has
    // been chosen, and not when the test object is constructed. It has to live through all tests,
    // since its destructor deletes the tree.
    std::unique_ptr<QTemporaryDir> m_bucket;

    // Worked out at each call, so it follows whatever QDir::tempPath() returns at that moment.
    QString rememberedPath() const { return QDir::tempPath() + "/KvUpgrade.ini"; }
    // Must run before the window is constructed. The local QSettings writes its values to the file
    // when it is destroyed at the end of this function, so a window opened next can read them. The
    // key names must match those the window uses, letter for letter.
    void remember(const QString &brand, const QString &folder, int page)
    {
        QSettings settings(rememberedPath(), QSettings::IniFormat);
        settings.setValue("Upgrade/CurrentBrand", brand);
        settings.setValue("Upgrade/UpgradeFloder", folder);
        settings.setValue("Upgrade/CurrentWidget", page);
    }
    // Opens a window with the right password and checks that the password prompt was the one
    // dialog shown. This relies on an empty record, which init() provides; tests that expect more
    // dialogs at start-up construct MainWindow themselves.
    std::unique_ptr<MainWindow> open(const QString &appName)
    {
        // The constructor itself asks for the password, so the answer has to be queued before the
        // window is made.
        KModal::TestHook::pushAnswer(QStringLiteral("secret"));
        auto window = std::make_unique<MainWindow>(appName, nullptr);
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        // QCOMPARE leaves its function with a plain return, which does not compile in one that
        // returns a pointer, hence the lambda. A failure here marks the test as failed, but the
        // window is still returned and the caller goes on.
        [&] { QCOMPARE(shown.size(), 1); QCOMPARE(int(shown.first().kind), int(KModal::Kind::Password)); }();
        return window;
    }
    // The lookup is by Qt object name and yields null if that name changes in the window, so a
    // renamed widget shows up here as a crash, not as a failed comparison.
    static QComboBox *brands(MainWindow *window) { return window->findChild<QComboBox *>("comboBox"); }
    static QStringList entries(MainWindow *window)
    {
        QStringList texts;
        for (int i = 0; i < brands(window)->count(); ++i)
            texts.append(brands(window)->itemText(i));
        return texts;
    }
    static QString shownVersion(MainWindow *window)
    {
        return window->findChild<QLineEdit *>("lineEdit_CurrentVersion")->text();
    }
    static int currentPage(MainWindow *window) { return window->findChild<QTabWidget *>("tabWidget")->currentIndex(); }

private slots:
    // The temporary folder comes first because the settings path and the bucket folder are both
    // derived from it.
    void initTestCase()
    {
        QVERIFY(TestSupport::useOwnTempFolder());
        const QString app = TestSupport::freshAppFolder();
        QVERIFY(TestSupport::writeFile(app + "/KvUpgrade.settings.ini", "unlockPassword=secret\n"));
        // Mixed case in names and suffixes is deliberate input: the list is expected as a, B, C,
        // so sorting must ignore case and C.DB3 must count as well. A case-sensitive sort would
        // put B and C before a.
        for (const char *scheme : {"B.db3", "a.db3", "C.DB3"})
            QVERIFY(TestSupport::writeFile(app + "/config/" + scheme, "scheme"));

        m_bucket = std::make_unique<QTemporaryDir>();
        QVERIFY(TestSupport::writeFile(m_bucket->filePath("DRAV_a/Update.txt"), "[Softwareinfo]\nVersion=1.0\n"));
        QVERIFY(TestSupport::writeFile(m_bucket->filePath("DRAV_B/Update.txt"), "[Softwareinfo]\nVersion=2.5\n"));
        QVERIFY(TestSupport::writeFile(m_bucket->filePath("DRAV_C/Update.txt"), "[Softwareinfo]\nVersion=3.1\n"));
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        // B alone has a splash image, so the image list holds 1 entry for B and 0 for a and C.
        QVERIFY(image.save(m_bucket->filePath("DRAV_B/Splash.jpg")));
        TestSupport::useLocalBucket(m_bucket->path());
        KModal::TestHook::enable();
    }

    // Qt Test calls this before each test function and each data row. A window saves its settings
    // when destroyed, so without the removal the next test would start on the previous test's
    // brand.
    void init()
    {
        QFile::remove(rememberedPath());
        KModal::TestHook::clear();
    }
    void cleanup() { KModal::TestHook::clear(); }

    void firstStartInFullMode()
    {
        auto window = open("KvUpgrade");
        QCOMPARE(entries(window.get()), (QStringList{"a", "B", "C"}));
        QCOMPARE(window->brand(), QString("a"));
        QCOMPARE(shownVersion(window.get()), QString("1.0"));
        QCOMPARE(currentPage(window.get()), 0);
        // The selector starts locked in this mode; the check box and a second password unlock it.
        QVERIFY(!brands(window.get())->isEnabled());
        QCOMPARE(window->windowTitle(), QString("SplashScreen & 升级维护"));
        QVERIFY(!window->findChild<QLineEdit *>("lineEdit_UpgradeZipFile")->isEnabled());
        QVERIFY(window->findChild<QLineEdit *>("lineEdit_UpgradePacketPath")->text().isEmpty());
    }

    void rememberedBrandReachesThePages()
    {
        remember("B", "/data/upgrade", 1);
        // The lower-case program name must still give the full mode, or the remembered values
        // would not be used.
        auto window = open("kvupgrade");
        QCOMPARE(brands(window.get())->currentText(), QString("B"));
        QCOMPARE(window->brand(), QString("B"));
        QCOMPARE(shownVersion(window.get()), QString("2.5"));
        QCOMPARE(window->findChild<QListWidget *>("listWidget")->count(), 1);
        QCOMPARE(currentPage(window.get()), 1);
        QCOMPARE(window->findChild<KUpgradeWidget *>()->upgradeFolder(), QString("/data/upgrade"));
        QCOMPARE(window->findChild<QLineEdit *>("lineEdit_UpgradePacketPath")->text(), QString("/data/upgrade"));
    }

    // Every change of the selector reaches both pages once, with no connection
    // left unmade: a Qt without the selector's text signal must not leave the
    // pages on the old brand.
    void brandSelectorReachesBothPages()
    {
        // Has to exist before the window, because the connections to be watched are made while the
        // window is constructed.
        const TestSupport::ConnectionWarnings warnings;
        auto window = open("KvUpgrade");
        QCOMPARE(window->brand(), QString("a"));
        auto *splashImages = window->findChild<QListWidget *>("listWidget");
        QCOMPARE(splashImages->count(), 0);

        QSignalSpy changes(window.get(), &MainWindow::brandChanged);
        // B comes twice with C between, so the image count must go 1, 0, 1: a page that kept its
        // old entries or missed a change would show a wrong number.
        const QList<std::tuple<QString, QString, int>> steps = {{"B", "2.5", 1}, {"C", "3.1", 0}, {"B", "2.5", 1}};
        for (const auto &[brand, version, images] : steps) {
            // Setting the text from code works although the selector is still locked for the user.
            brands(window.get())->setCurrentText(brand);
            QCOMPARE(window->brand(), brand);
            QCOMPARE(shownVersion(window.get()), version);
            QCOMPARE(splashImages->count(), images);
        }
        QCOMPARE(changes.count(), 3);
        QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen()));
    }

    void unlistedRememberedBrandKeepsTheFirst()
    {
        // Neither value can be used as stored: the brand falls back to the first entry, while page
        // 7 ends on page 1, not on the 0 of a first start.
        remember("Gone", "", 7);
        auto window = open("KvUpgrade");
        QCOMPARE(window->brand(), QString("a"));
        QCOMPARE(shownVersion(window.get()), QString("1.0"));
        QCOMPARE(currentPage(window.get()), 1);
    }

    void singleBrandModeReadsNoSettingsAndSavesItsOwn()
    {
        // All three values differ from what single-brand mode must show, so any that leaked in
        // would be noticed.
        remember("B", "/data/upgrade", 0);
        auto window = open("C");
        QCOMPARE(entries(window.get()), QStringList{"C"});
        QCOMPARE(window->brand(), QString("C"));
        QCOMPARE(shownVersion(window.get()), QString("3.1"));
        QCOMPARE(currentPage(window.get()), 1);
        QVERIFY(window->findChild<KUpgradeWidget *>()->upgradeFolder().isEmpty());
        QVERIFY(window->findChild<QLineEdit *>("lineEdit_UpgradeZipFile")->isEnabled());
        // Destroying the window is what saves the settings, so this must come before the file is
        // read. The empty folder expected below shows that the old path was overwritten.
        window.reset();
        QSettings saved(rememberedPath(), QSettings::IniFormat);
        QCOMPARE(saved.value("Upgrade/CurrentBrand").toString(), QString("C"));
        QCOMPARE(saved.value("Upgrade/CurrentWidget").toInt(), 1);
        QCOMPARE(saved.value("Upgrade/UpgradeFloder").toString(), QString());
    }

    void startUpTakesACorrectedPassword()
    {
        KModal::TestHook::pushAnswer(QStringLiteral("wrong"));
        KModal::TestHook::pushAnswer(QStringLiteral("secret"));
        MainWindow window("KvUpgrade", nullptr);
        const QList<KModal::Shown> shown = KModal::TestHook::shown();
        QCOMPARE(shown.size(), 2);
        // The second prompt must carry the message about the first attempt, which shows that it is
        // a repeat within the same start-up.
        QVERIFY(shown.at(1).text.startsWith("The password was wrong."));
        QCOMPARE(window.brand(), QString("a"));
    }

    // While a step runs, neither a click on the page nor a key on the brand
    // selector gets through; the same key does change the brand afterwards.
    void noInputWhileAStepRuns_data()
    {
        // doneTitle is the title of the dialog that reports the finished step. It is empty for the
        // splash row, where the file dialog is counted instead.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("doneTitle");
        QTest::newRow("package") << "pushButton_Make" << "升级包";
        QTest::newRow("upload") << "pushButton_Commit" << "上传成功";
        QTest::newRow("splash addition") << "pushButton_Add" << "";
    }
    void noInputWhileAStepRuns()
    {
        QFETCH(QString, button);
        QFETCH(QString, doneTitle);
        // The bucket is shared by the rows, so the version is put back before each of them.
        QVERIFY(TestSupport::writeFile(m_bucket->filePath("DRAV_a/Update.txt"), "[Softwareinfo]\nVersion=1.0\n"));
        auto window = open("KvUpgrade");
        QCheckBox *unlock = window->findChild<QCheckBox *>("checkBox");
        KModal::TestHook::pushAnswer(QStringLiteral("secret"));
        unlock->click();
        QVERIFY(brands(window.get())->isEnabled());
        const QString upgradeFolder = QDir::tempPath() + "/upgrade";
        QVERIFY(TestSupport::writeFile(upgradeFolder + "/KvSelect.exe", QByteArray(3 * 1024 * 1024, 'k')));
        KModal::TestHook::pushAnswer(upgradeFolder);
        window->findChild<QPushButton *>("pushButton_OpenFolder")->click();
        // The upload row needs a package first. Making it here, before the hook is cleared, keeps
        // its closing dialog out of the count below.
        if (button == "pushButton_Commit")
            window->findChild<QPushButton *>("pushButton_Make")->click();
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(QDir::tempPath() + "/splash.png"));
        // Drops the dialogs recorded so far, so that the count covers the step under test alone.
        // The answer for the file dialog is therefore queued after this line.
        KModal::TestHook::clear();
        if (button == "pushButton_Add")
            KModal::TestHook::pushAnswer(QDir::tempPath() + "/splash.png");

        QPushButton *step = window->findChild<QPushButton *>(button);
        bool triedDuringTheStep = false;
        // The timer fires once the event loop next runs, which a step does while it is busy. The
        // lambda holds references to locals, so they must still exist when it fires.
        QTimer::singleShot(0, this, [&] {
            // Records whether the input really came during the step. If the timer fired too late
            // this stays false and the test fails, so it cannot pass without having tried.
            triedDuringTheStep = KProgress::isBusy();
            QTest::keyClick(brands(window.get()), Qt::Key_Down);
            QTest::mouseClick(step, Qt::LeftButton);
        });
        step->click();
        QTRY_VERIFY(triedDuringTheStep);
        QCOMPARE(window->brand(), QString("a"));
        int steps = 0;
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            steps += shown.kind == KModal::Kind::OpenFile || (!doneTitle.isEmpty() && shown.title == doneTitle);
        QCOMPARE(steps, 1);

        // The same key now moves from a to B, which proves that the earlier key press was blocked
        // and not merely without effect.
        QTest::keyClick(brands(window.get()), Qt::Key_Down);
        QCOMPARE(window->brand(), QString("B"));
    }

    // The password comes before the pages read storage or fill the temporary
    // folder: a brand whose folder cannot be listed says so only after it.
    void passwordComesBeforeStorage()
    {
        const QString folder = m_bucket->filePath("DRAV_a");
        const QString movedAway = m_bucket->filePath("a moved away");
        QVERIFY(QDir().rename(folder, movedAway));
        // The link points to its own name, so the entry exists but resolving it loops and the
        // folder cannot be listed.
        QVERIFY(QFile::link("DRAV_a", folder));
        KModal::TestHook::pushAnswer(QStringLiteral("secret"));
        {
            MainWindow window("KvUpgrade", nullptr);
            const QList<KModal::Shown> shown = KModal::TestHook::shown();
            // The real folder goes back before the dialogs are checked, because a failed check
            // returns at once and later tests need DRAV_a.
            QVERIFY(QFile::remove(folder) && QDir().rename(movedAway, folder));
            QVERIFY(shown.size() >= 2);
            QCOMPARE(int(shown.first().kind), int(KModal::Kind::Password));
            for (int i = 1; i < shown.size(); ++i)
                QVERIFY2(shown.at(i).text.contains("DRAV_a"), qPrintable(shown.at(i).text));
        }
    }

    void checkBoxUnlocksTheSelector()
    {
        auto window = open("KvUpgrade");
        QCheckBox *box = window->findChild<QCheckBox *>("checkBox");
        KModal::TestHook::clear();
        KModal::TestHook::pushAnswer(QStringLiteral("wrong"));
        box->click();
        QVERIFY(!box->isChecked());
        QVERIFY(!brands(window.get())->isEnabled());

        // No answer is queued now, so the prompt ends without a password. The count of 3 is the
        // wrong attempt, its unanswered repeat and this prompt.
        box->click();
        QVERIFY(!box->isChecked());
        QCOMPARE(KModal::TestHook::shown().size(), 3);

        KModal::TestHook::pushAnswer(QStringLiteral("secret"));
        box->click();
        QVERIFY(box->isChecked());
        QVERIFY(brands(window.get())->isEnabled());

        QSignalSpy changes(window.get(), &MainWindow::brandChanged);
        brands(window.get())->setCurrentText("C");
        QCOMPARE(changes.count(), 1);
        QCOMPARE(window->brand(), QString("C"));
        QCOMPARE(shownVersion(window.get()), QString("3.1"));

        // Locking again asks for nothing: the record stays at 4, the three prompts above plus the
        // successful one, and the chosen brand is kept.
        box->click();
        QVERIFY(!brands(window.get())->isEnabled());
        QCOMPARE(KModal::TestHook::shown().size(), 4);
        QCOMPARE(window->brand(), QString("C"));

        window.reset();
        QCOMPARE(QSettings(rememberedPath(), QSettings::IniFormat).value("Upgrade/CurrentBrand").toString(), QString("C"));
    }
};

// Supplies main() with an application object and runs the private slots. The moc include after it
// is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestUpgradeMain)
#include "tst_upgrade_main.moc"
