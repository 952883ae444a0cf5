/*
 * Runs the splash page and its store against a temporary folder that acts as the bucket, then
 * checks the files, the count and the recorded dialogs. Qt Test calls init() before each test and
 * cleanup() after it, so a test starts with a new folder and no queued answers. A test usually
 * prepares files, calls openPage(), queues an answer and clicks a button, since the dialog takes
 * its answer during the click. Results are read from disk rather than from the page, so a wrong
 * list cannot hide a wrong bucket.
 */
#include "KModal.h"
#include "KOssFunc.h"
#include "KSplashScreenWidget.h"
#include "KSplashStore.h"
#include "TestSupport.h"

#include <QImageReader>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

#include <memory>

// The splash page against a bucket in a local folder: listing, adding under
// the first free name, removing with gap closing, and the count file.
class TestSplash : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_bucket;
    std::unique_ptr<KSplashScreenWidget> m_page;

    QString object(const QString &name) const { return m_bucket->filePath("DRAV_Acme/" + name); }
    QStringList storedImages() const
    {
        return QDir(m_bucket->filePath("DRAV_Acme")).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    }
    int storedCount() const
    {
        // The default of -1 tells a missing file or key from a stored count of 0.
        return QSettings(object("Splash.ini"), QSettings::IniFormat).value("Splash/TotalQuantity", -1).toInt();
    }
    // A picture whose colour tells which one it is.
    QString picture(const QString &path, QSize size, int shade)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(shade, 0, 0));
        // QVERIFY returns without a value when it fails, which a function returning QString cannot
        // do. The lambda takes that return, and the failure is still recorded.
        [&] { QVERIFY(image.save(path)); }();
        return path;
    }
    // JPEG keeps a plain colour within a step or two.
    bool hasShade(const QString &name, int shade) const
    {
        // Pictures made by openPage() are 20 apart in red, so a tolerance of 3 cannot mix them up.
        // A missing file gives a null image with red 0, which matches none of them.
        return qAbs(QImage(object(name)).pixelColor(2, 2).red() - shade) <= 3;
    }
    // Looked up on each call, because openPage() builds a new page and an older pointer would
    // dangle.
    QListWidget *list() { return m_page->findChild<QListWidget *>("listWidget"); }
    void click(const char *name) { m_page->findChild<QPushButton *>(name)->click(); }
    QString lastText() const { return KModal::TestHook::last().text; }

    // Stores one picture per number, then opens the page on them. The files come first because
    // updateBrand() lists what is there. Number 0 is Splash.jpg with red 20, and number 2 is
    // Splash2.jpg with red 60. Numbers must stay at 11 or below: 12 would give 260, past the 255 a
    // colour allows.
    void openPage(const QList<int> &numbers)
    {
        for (int number : numbers) {
            const QString name = number == 0 ? QString("Splash.jpg") : QString("Splash%1.jpg").arg(number);
            // Made inside the loop, so openPage({}) creates no brand folder and the first addition
            // starts without one.
            QDir().mkpath(m_bucket->filePath("DRAV_Acme"));
            picture(object(name), QSize(40, 30), 20 * (number + 1));
        }
        m_page = std::make_unique<KSplashScreenWidget>(nullptr);
        m_page->setStorage(KOssFunc::getOssFunc());
        m_page->updateBrand("Acme");
    }
    // Selects the entry with exactly this name and presses Delete with the answer already queued.
    // The match is exact because Splash1.jpg and Splash10.jpg can both be listed.
    void removeItem(const QString &name, QMessageBox::StandardButton answer)
    {
        const QList<QListWidgetItem *> items = list()->findItems(name, Qt::MatchExactly);
        [&] { QCOMPARE(items.size(), 1); }();
        list()->setCurrentItem(items.first());
        KModal::TestHook::pushAnswer(answer);
        click("pushButton_Del");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::useOwnTempFolder());
        KModal::TestHook::enable();
    }

    void init()
    {
        m_bucket = std::make_unique<QTemporaryDir>();
        TestSupport::useLocalBucket(m_bucket->path());
        KModal::TestHook::clear();
    }

    void cleanup()
    {
        // The page goes before the next init() replaces the folder and the storage it was opened
        // on.
        m_page.reset();
        KModal::TestHook::clear();
    }
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    void firstAdditionToAnEmptyFolder()
    {
        openPage({});
        QCOMPARE(list()->count(), 0);
        // The source is a PNG twice as wide as the stored result: 1600x900 must come out as a JPEG
        // of 800x450, with its proportions kept.
        KModal::TestHook::pushAnswer(picture(QDir::tempPath() + "/wide.png", QSize(1600, 900), 200));
        click("pushButton_Add");
        QCOMPARE(storedImages(), QStringList{"Splash.jpg"});
        QImageReader stored(object("Splash.jpg"));
        QCOMPARE(stored.format(), QByteArray("jpeg"));
        QCOMPARE(stored.size(), QSize(800, 450));
        QCOMPARE(storedCount(), 1);
        QCOMPARE(list()->count(), 1);
        QCOMPARE(list()->item(0)->text(), QString("Splash.jpg"));
        QVERIFY(QFile::exists(QDir::tempPath() + "/SplashScreen/Acme/Splash.jpg"));
    }

    void additionFillsTheFirstGap()
    {
        // Numbers 0 and 2 leave 1 free, so the new image becomes Splash1.jpg rather than
        // Splash3.jpg.
        openPage({0, 2});
        KModal::TestHook::pushAnswer(picture(QDir::tempPath() + "/square.bmp", QSize(700, 700), 250));
        click("pushButton_Add");
        QCOMPARE(storedImages(), (QStringList{"Splash.jpg", "Splash1.jpg", "Splash2.jpg"}));
        // The height sets the scale here: 700x700 shrinks to 640x640, although its width is
        // already below the 800 of the wide picture.
        QCOMPARE(QImageReader(object("Splash1.jpg")).size(), QSize(640, 640));
        QCOMPARE(storedCount(), 3);
    }

    void picturesThatAreNotImagesAreRefused()
    {
        openPage({0});
        QVERIFY(TestSupport::writeFile(QDir::tempPath() + "/notes.txt", "not a picture"));
        KModal::TestHook::pushAnswer(QDir::tempPath() + "/notes.txt");
        click("pushButton_Add");
        QCOMPARE(KModal::TestHook::last().title, QString("Error"));
        QCOMPARE(lastText(), QString("It's not image format."));

        // Both files hold plain text, so the .jpg name alone leads to the other message, which
        // names the file.
        QVERIFY(TestSupport::writeFile(QDir::tempPath() + "/fake photo.jpg", "text in a jpg"));
        KModal::TestHook::pushAnswer(QDir::tempPath() + "/fake photo.jpg");
        click("pushButton_Add");
        QVERIFY2(lastText().contains("fake photo.jpg"), qPrintable(lastText()));

        // With no path queued, the click may record only one dialog, so no error box follows a
        // choice that gave no file.
        KModal::TestHook::clear();
        click("pushButton_Add");
        QCOMPARE(KModal::TestHook::shown().size(), 1);
        QCOMPARE(storedImages(), QStringList{"Splash.jpg"});
        QVERIFY(!QFile::exists(object("Splash.ini")));
    }

    void removalClosesTheGap()
    {
        openPage({0, 1, 2});
        removeItem("Splash.jpg", QMessageBox::Yes);
        // Guards the at(0) and at(1) below, which need two entries.
        QVERIFY(KModal::TestHook::shown().size() >= 2);
        QCOMPARE(KModal::TestHook::shown().at(0).title, QString("Confirm"));
        QCOMPARE(KModal::TestHook::shown().at(0).text, QString("Do you want to remove it?"));
        QCOMPARE(KModal::TestHook::shown().at(1).text, QString("Deleted successfully."));
        QCOMPARE(storedImages(), (QStringList{"Splash.jpg", "Splash1.jpg"}));
        // Red 40 was Splash1.jpg and red 60 was Splash2.jpg, so each moved down one place and kept
        // its order.
        QVERIFY(hasShade("Splash.jpg", 40));
        QVERIFY(hasShade("Splash1.jpg", 60));
        QCOMPARE(storedCount(), 2);
        QCOMPARE(list()->count(), 2);
    }

    // Renumbering copies within the storage: an image above the 16 MiB that an addition takes moves too.
    void removalMovesImagesOfAnySize()
    {
        openPage({0, 1});
        QFile large(object("Splash1.jpg"));
        QVERIFY(large.open(QIODevice::Append));
        // Bytes after the end of the JPEG data do not stop it from decoding, so this is still an
        // image, now just over 17 MiB.
        QVERIFY(large.write(QByteArray(17 * 1024 * 1024, 'x')) > 0);
        large.close();
        const auto contentOf = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray bytes = contentOf(object("Splash1.jpg"));
        removeItem("Splash.jpg", QMessageBox::Yes);
        QCOMPARE(KModal::TestHook::last().text, QString("Deleted successfully."));
        QCOMPARE(storedImages(), QStringList{"Splash.jpg"});
        QVERIFY(contentOf(object("Splash.jpg")) == bytes);
        QCOMPARE(storedCount(), 1);
    }

    void removalMovesTheFirstRemainingInTextOrder()
    {
        openPage({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        removeItem("Splash1.jpg", QMessageBox::Yes);
        // Text order puts Splash10.jpg before Splash2.jpg, so the image with red 220 fills the
        // gap. One move closes it, and Splash2.jpg keeps its red 60.
        QVERIFY(hasShade("Splash1.jpg", 220));
        QVERIFY(hasShade("Splash2.jpg", 60));
        QVERIFY(!QFile::exists(object("Splash10.jpg")));
        QCOMPARE(storedCount(), 10);
    }

    void answeringNoChangesNothing()
    {
        openPage({0, 1});
        removeItem("Splash.jpg", QMessageBox::No);
        QCOMPARE(storedImages(), (QStringList{"Splash.jpg", "Splash1.jpg"}));
        QVERIFY(hasShade("Splash.jpg", 20));
        QVERIFY(!QFile::exists(object("Splash.ini")));
    }

    void failedDeletionStops()
    {
        // The page must list Splash1.jpg before the file is swapped for a folder, or removeItem()
        // would find no entry to select.
        openPage({0, 1, 2});
        // A folder where Splash1.jpg was cannot be deleted as an object.
        QFile::remove(object("Splash1.jpg"));
        QVERIFY(TestSupport::writeFile(object("Splash1.jpg/inner"), "x"));
        removeItem("Splash1.jpg", QMessageBox::Yes);
        QVERIFY2(lastText().startsWith("Cannot delete DRAV_Acme/Splash1.jpg."), qPrintable(lastText()));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.text != QLatin1String("Deleted successfully."));
        // The gap is not closed after a failed deletion: Splash2.jpg keeps its place, and no count
        // is written.
        QVERIFY(hasShade("Splash2.jpg", 60));
        QVERIFY(!QFile::exists(object("Splash.ini")));
    }

    // Another program adds an image while this one uploads its own: the name
    // it took is skipped, and both images stay.
    void concurrentAdditionsKeepBothImages()
    {
        openPage({0});
        KOssSettings settings;
        settings.localFolder = m_bucket->path();
        // Two separate storages on one folder act as the two programs. The stores get raw
        // pointers, so the storages are declared first and destroyed last.
        const std::unique_ptr<KOssFunc> oneStorage = KOssFunc::create(settings);
        const std::unique_ptr<KOssFunc> otherStorage = KOssFunc::create(settings);
        KSplashStore one(oneStorage.get(), "Acme");
        KSplashStore other(otherStorage.get(), "Acme");
        const QString first = picture(QDir::tempPath() + "/first.jpg", QSize(40, 30), 100);
        const QString second = picture(QDir::tempPath() + "/second.jpg", QSize(40, 30), 200);
        QString otherName;
        KResult otherAdded;
        // The other addition runs from inside the upload of the first, after that one has settled
        // on a name. The test on otherName keeps later progress calls from adding the picture
        // again.
        one.setProgress([&](const QString &, qint64, qint64) {
            if (otherName.isEmpty())
                otherAdded = other.add(second, &otherName);
            return true;
        });
        QString name;
        const KResult added = one.add(first, &name);
        QVERIFY2(added, qPrintable(added.message()));
        QVERIFY2(otherAdded, qPrintable(otherAdded.message()));
        QCOMPARE(otherName, QString("Splash1.jpg"));
        QCOMPARE(name, QString("Splash2.jpg"));
        QVERIFY(hasShade("Splash1.jpg", 200));
        QVERIFY(hasShade("Splash2.jpg", 100));
        int count = 0;
        // The count covers both additions and the image from openPage(), 3 in all, whichever store
        // wrote them.
        QVERIFY(one.updateCount(QDir::tempPath(), &count));
        QCOMPARE(count, 3);
        QCOMPARE(storedCount(), 3);
    }

    // A renumbering that stops part-way still leaves the count of what is stored.
    void failedRenumberingCountsWhatIsStored()
    {
        openPage({0, 1, 3});
        // A file size limit that the copy of Splash3.jpg goes past, as a full disk would stop it (root too).
        QFile large(object("Splash3.jpg"));
        QVERIFY(large.open(QIODevice::ReadWrite) && large.resize(2 * 1024 * 1024));
        large.close();
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without special rights.
        rlimit limited = before;
        limited.rlim_cur = 1024 * 1024;
        // SIGXFSZ ends the process by default. When it is ignored, the write fails with "File too
        // large" and the page can report it.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // Splash1.jpg is small and moves to Splash.jpg. Splash3.jpg, at 2 MiB, then passes the 1
        // MiB limit on its way to Splash1.jpg.
        removeItem("Splash.jpg", QMessageBox::Yes);
        // Restored before the checks, because a failing check returns at once and would leave the
        // limit on for the tests that follow.
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        // The page, reloading under the same limit, also names the image it could not download for showing.
        QString renumbering;
        for (const KModal::Shown &shown : KModal::TestHook::shown()) {
            if (shown.text.startsWith("Splash.jpg was deleted, but the gap in the numbering could not be closed.\n"))
                renumbering = shown.text;
        }
        QVERIFY2(renumbering.contains("DRAV_Acme/Splash3.jpg: cannot be copied to Splash1.jpg: ") && renumbering.contains("File too large"),
                 qPrintable(renumbering));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.text != QLatin1String("Deleted successfully."));
        // Splash3.jpg keeps its name and no partial Splash1.jpg remains, so the count is 2.
        QCOMPARE(storedImages(), (QStringList{"Splash.jpg", "Splash3.jpg"}));
        QCOMPARE(storedCount(), 2);
        QCOMPARE(list()->count(), 2);
    }

    // Success is reported only once the gap is closed and the count written:
    // a count that cannot be written is reported instead.
    void deletionReportsSuccessOnlyWithTheCountWritten()
    {
        openPage({0, 1, 2});
        // A folder with the name of the count file makes writing the count fail, while the images
        // can still be deleted and moved.
        QVERIFY(QDir().mkpath(object("Splash.ini/blocked")));
        removeItem("Splash.jpg", QMessageBox::Yes);
        QVERIFY2(lastText().startsWith("Splash.jpg was deleted, but the count of images could not be uploaded."),
                 qPrintable(lastText()));
        for (const KModal::Shown &shown : KModal::TestHook::shown())
            QVERIFY(shown.text != QLatin1String("Deleted successfully."));
        QCOMPARE(storedImages(), (QStringList{"Splash.jpg", "Splash1.jpg"}));

        QVERIFY(QDir(object("Splash.ini")).removeRecursively());
        KModal::TestHook::clear();
        // The page is not reopened: its list must already show the new names for Splash1.jpg to be
        // found.
        removeItem("Splash1.jpg", QMessageBox::Yes);
        QCOMPARE(lastText(), QString("Deleted successfully."));
        QCOMPARE(storedCount(), 1);
    }

    // Only the count's line of the count file changes.
    void countFileKeepsItsOtherLines()
    {
        // The byte order mark, comments, CRLF endings, spacing and second key are all things that
        // rewriting the file through QSettings could change or drop.
        const QByteArray before = "\xEF\xBB\xBF; \xE5\x90\xAF\xE5\x8A\xA8\r\n[Splash]\r\nTotalQuantity = 7 ; images\r\nInterval=5,8\r\n";
        QVERIFY(TestSupport::writeFile(object("Splash.ini"), before));
        openPage({0, 1});
        removeItem("Splash1.jpg", QMessageBox::Yes);
        QCOMPARE(lastText(), QString("Deleted successfully."));
        QFile stored(object("Splash.ini"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        // Compared as raw bytes: one of two images is left, so 7 becomes 1 and nothing else may
        // differ.
        QCOMPARE(stored.readAll(), QByteArray(before).replace("= 7 ;", "= 1 ;"));
    }

    void brandChangeUploadsNothing()
    {
        // The count of 7 is wrong on purpose for two images. If opening the page wrote a count, it
        // would turn into 2.
        QVERIFY(TestSupport::writeFile(object("Splash.ini"), "[Splash]\nTotalQuantity=7\n"));
        openPage({0, 1});
        QCOMPARE(list()->count(), 2);
        QCOMPARE(storedCount(), 7);
        KModal::TestHook::clear();
        // With nothing selected, Delete must not even ask for confirmation.
        list()->setCurrentItem(nullptr);
        click("pushButton_Del");
        QCOMPARE(KModal::TestHook::shown().size(), 0);
    }
};

// Supplies main() with the application object that widgets need. The moc include follows because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestSplash)
#include "tst_splash.moc"
