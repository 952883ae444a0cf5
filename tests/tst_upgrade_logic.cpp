/*
 * Drives the upgrade classes through files in one temporary folder and compares the results with
 * exact bytes, names and messages. Most slots come in pairs, the _data slot filling a table whose
 * rows the slot of the same name runs one by one. Packages are checked from several sides: by
 * KPackageCheck, by the quazip library and by the external programs unzip, zipinfo and python3,
 * which must be installed. The folder lives as long as the test object, so the slots keep apart by
 * using different names in it. Cases about missing permissions run in a forked child that has
 * given up root.
 */
#include "KBrandList.h"
#include "KIniText.h"
#include "KJpegInfo.h"
#include "KPackageBuilder.h"
#include "KPackageCheck.h"
#include "KSplashImage.h"
#include "KSplashNaming.h"
#include "KUpgradeSettings.h"
#include "KVersionLog.h"
#include "KVersionNumber.h"
#include "KVersionRecord.h"
#include "MD5.h"
#include "TestSupport.h"

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>

#include <zlib.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using Renames = QVector<QPair<QString, QString>>;
// Lets QTest::addColumn and QFETCH carry the type. The alias is needed because the comma inside
// QPair<QString, QString> would split the macro's argument in two.
Q_DECLARE_METATYPE(Renames)

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs work as the user "nobody" when the test runs as root, whom no file
// permission stops; its text comes back through a pipe.
QString asUnprivilegedUser(const std::function<QString()> &work)
{
    // An ordinary user is already stopped by file permissions, so the work runs in this process.
    if (::geteuid() != 0)
        return work();
    int channel[2];
    if (::pipe(channel) != 0)
        return QStringLiteral("<no pipe>");
    // The child works on a copy of the memory: what work changes in captured variables is lost to
    // the parent, and only the returned text crosses over.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // The group goes first, because a process that has given up the root user may no longer
        // change its group. _exit ends the child without running the exit handlers copied from the
        // parent, which would otherwise run twice.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QByteArray text = work().toUtf8();
        // A short write turns into exit code 3, so a truncated message is never taken for a whole
        // one.
        const ssize_t written = ::write(channel[1], text.constData(), size_t(text.size()));
        ::_exit(written == text.size() ? 0 : 3);
    }
    ::close(channel[1]);
    // The parent has just closed its own writing end. While that stayed open, the read below would
    // never see the end of the data and the test would hang.
    QByteArray text;
    char buffer[4096];
    ssize_t count;
    // Reading comes before waitpid: a child with more text than the pipe can hold would block in
    // write, and a parent already waiting for it would block as well.
    while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, int(count));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The placeholder text matches none of the expected messages, so a failed child fails the test
    // that called it.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(text) : QStringLiteral("<child failed>");
}

// The kinds of upgrade folder that makeFolder can build. The packageRefusesWhatItShouldNotShip
// rows pair each with the message it must lead to.
enum class Fixture { LinkOutToFile, LinkOutToFolder, LinkToParent, LinkCircle, DanglingLink, Fifo, BadName,
                     UnreadableFile, UnreadableFolder, NoFiles };
}
// Stands outside the unnamed namespace because the macro specialises a Qt template and must be
// used at global scope.
Q_DECLARE_METATYPE(Fixture)

// The work of KvUpgrade that needs no window: names, versions, the version
// log and record, splash numbering, picture scaling and the package zip.
class TestUpgradeLogic : public QObject
{
    Q_OBJECT

private:
    // Shared by the slots and removed with its contents when the test object goes. Files made by
    // one slot or row are still there for the next, which packageCheck makes use of.
    QTemporaryDir m_work;

    // Only joins the name to the folder; nothing is created.
    QString path(const QString &name) const { return m_work.filePath(name); }

    // An upgrade folder with one ordinary file and the entry of fixture.
    void makeFolder(const QString &folder, Fixture fixture)
    {
        // A failed QVERIFY in here returns from this helper only. The calling test is marked as
        // failed but carries on with the folder as far as it was built.
        QVERIFY(QDir().mkpath(folder));
        if (fixture != Fixture::NoFiles)
            QVERIFY(TestSupport::writeFile(folder + "/KvSelect.exe", "program"));
        // The POSIX calls below take bytes, not QString, so the folder's name is needed in the
        // encoding of the file system.
        const QByteArray at = QFile::encodeName(folder);
        // Lies beside the upgrade folders, not in one, so a link to it leads out of the folder
        // being packed.
        const QString outside = path("outside");
        QVERIFY(TestSupport::writeFile(outside + "/shadow", "secret"));
        switch (fixture) {
        case Fixture::LinkOutToFile:
            QVERIFY(QFile::link(outside + "/shadow", folder + "/shadow"));
            break;
        case Fixture::LinkOutToFolder:
            QVERIFY(QFile::link(outside, folder + "/etc"));
            break;
        case Fixture::LinkToParent:
            QVERIFY(QDir().mkpath(folder + "/bin"));
            // A link's target is kept as written and read from the place of the link: ".." in bin
            // is the upgrade folder itself, so following it leads to bin/again/bin/again and so
            // on.
            QCOMPARE(::symlink("..", at + "/bin/again"), 0);
            break;
        case Fixture::LinkCircle:
            // Each link names the other, so neither ever leads to a file.
            QCOMPARE(::symlink("b", at + "/a"), 0);
            QCOMPARE(::symlink("a", at + "/b"), 0);
            break;
        case Fixture::DanglingLink:
            QCOMPARE(::symlink("gone.dll", at + "/lib.dll"), 0);
            break;
        case Fixture::Fifo:
            // Opening a pipe for reading waits for a writer, and none comes here. A builder that
            // opened the entry before looking at its type would hang.
            QCOMPARE(::mkfifo(at + "/pipe", 0600), 0);
            break;
        case Fixture::BadName: {
            // The byte FF occurs in no UTF-8 text, so a QString cannot carry this name unharmed
            // and the file is made through the system call.
            const int file = ::open(at + "/bad\xff.txt", O_CREAT | O_WRONLY, 0644);
            QVERIFY(file >= 0);
            ::close(file);
            break;
        }
        case Fixture::UnreadableFile:
            QVERIFY(TestSupport::writeFile(folder + "/secret.bin", "x"));
            // No permissions for anyone. Root would read the file all the same, which is why the
            // test goes through asUnprivilegedUser.
            QVERIFY(QFile::setPermissions(folder + "/secret.bin", QFileDevice::Permissions()));
            break;
        case Fixture::UnreadableFolder:
            QVERIFY(TestSupport::writeFile(folder + "/locked/inside.txt", "x"));
            // Writing alone lets nobody list the folder or enter it, so its contents cannot even
            // be counted.
            QVERIFY(QFile::setPermissions(folder + "/locked", QFileDevice::WriteOwner));
            break;
        case Fixture::NoFiles:
            // An empty subfolder is not a file: the folder still holds nothing worth packing.
            QVERIFY(QDir().mkpath(folder + "/empty"));
            break;
        }
    }

private slots:
    void initTestCase()
    {
        // As on a system whose file names are UTF-8.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
        // Reachable for the unprivileged user of the permission cases.
        QVERIFY(QFile::setPermissions(m_work.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                        | QFileDevice::ReadOther | QFileDevice::ExeOther));
    }

    void appNameFromArgv0_data()
    {
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fullMode");
        // Backslashes separate folders whatever system the test runs on, and the extension is
        // dropped.
        QTest::newRow("windows path") << "C:\\tools\\Acme.exe" << "Acme" << false;
        // Only the last extension goes; an earlier dot belongs to the name.
        QTest::newRow("two dots") << "Acme.test.exe" << "Acme.test" << false;
        // The name keeps the spelling it was called by, while the comparison that decides on full
        // mode ignores case.
        QTest::newRow("own name, other case") << "D:\\kv\\KVUPGRADE.EXE" << "KVUPGRADE" << true;
        // The dot in the folder kv.tools must not be taken for the start of an extension.
        QTest::newRow("unix path") << "/opt/kv.tools/KvUpgrade" << "KvUpgrade" << true;
        QTest::newRow("relative, no dot") << "./bin/Brightline" << "Brightline" << false;
    }
    void appNameFromArgv0()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, name);
        QFETCH(bool, fullMode);
        QCOMPARE(KBrandList::appNameFromArgv0(argv0), name);
        QCOMPARE(KBrandList::isFullMode(name), fullMode);
    }

    void brandListByMode()
    {
        const QString app = path("app");
        // Covers an extension in capitals, a name with a second dot and a file that is no
        // database.
        for (const char *file : {"B.db3", "a.db3", "C.DB3", "Acme.v2.db3", "notes.txt"})
            QVERIFY(TestSupport::writeFile(app + "/config/" + file, "x"));
        // The list ignores case both in its order and in the extension, and a name ends at its
        // first dot: Acme.v2.db3 gives "Acme". notes.txt is left out.
        QCOMPARE(KBrandList::brands("KvUpgrade", app), (QStringList{"a", "Acme", "B", "C"}));
        // Under another program name the brand is that name alone, though config holds no file for
        // it.
        QCOMPARE(KBrandList::brands("Zenith", app), QStringList{"Zenith"});
        QCOMPARE(KBrandList::brands("kvupgrade", path("no-such-folder")), QStringList());
    }

    void unlockPasswordForms()
    {
        // The one digest that the three ways of writing the password must lead to: clear text, a
        // digest under a key of its own, here in capitals, and a digest behind "md5:".
        const QString clear = QString::fromStdString(MD5("sarpo3746").md5());
        QVERIFY(TestSupport::writeFile(path("plain.ini"), "unlockPassword=sarpo3746\n"));
        QVERIFY(TestSupport::writeFile(path("key.ini"), "unlockPasswordMd5=" + clear.toUpper().toLatin1() + "\n"));
        QVERIFY(TestSupport::writeFile(path("prefix.ini"), "unlockPassword=md5:" + clear.toLatin1() + "\n"));
        QVERIFY(TestSupport::writeFile(path("none.ini"), "[storage]\nbackend=local\n"));
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("plain.ini")), clear);
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("key.ini")), clear);
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("prefix.ini")), clear);
        // No password set gives an empty text, not the digest of an empty password.
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("none.ini")), QString());
        // A comma outside quotes makes QSettings read a list; the password is what was written.
        QVERIFY(TestSupport::writeFile(path("comma.ini"), "unlockPassword = open, sesame ; the demo's\n[storage]\n"));
        // The value ends before the blank and the semicolon that start the remark, but keeps its
        // own comma and the blank after it.
        QCOMPARE(KUpgradeSettings::unlockPasswordDigest(path("comma.ini")), QString::fromStdString(MD5("open, sesame").md5()));
    }

    void proposeNextVersion_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        // The last digit goes up by one: 1.23 becomes 1.24.
        QTest::newRow("1.23") << "1.23" << "1.24";
        // One step after 1.29 is 1.30, which is written without its trailing zero as 1.3.
        QTest::newRow("1.29") << "1.29" << "1.3";
        QTest::newRow("1.3") << "1.3" << "1.4";
        // A whole number gains decimals, and the two whole-number rows differ in their step: 2
        // goes to 2.1, but 12 goes to 12.01.
        QTest::newRow("2") << "2" << "2.1";
        QTest::newRow("2.0") << "2.0" << "2.1";
        // Zeros after the point count as places, so the step here is a thousandth.
        QTest::newRow("1.005") << "1.005" << "1.006";
        QTest::newRow("12") << "12" << "12.01";
        QTest::newRow("empty") << "" << "";
    }
    void proposeNextVersion()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QCOMPARE(KVersionNumber::proposeNext(current), next);
    }

    void packageNames()
    {
        // The tag turns the point of 1.24 into an underscore, which leaves the file name with a
        // single dot. An empty version becomes "Unknown" on the next line.
        QCOMPARE(KPackageBuilder::packagePath("/tmp", "Acme", KVersionNumber::tag("1.24")), QString("/tmp/SP_Acme_1_24.zip"));
        QCOMPARE(KPackageBuilder::packageFileName("Acme", KVersionNumber::tag("")), QString("SP_Acme_Unknown.zip"));
    }

    void versionTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("value");
        QTest::newRow("whole") << "1" << true << 1.0;
        QTest::newRow("fraction") << "1.24" << true << 1.24;
        QTest::newRow("trailing zero") << "1.20" << true << 1.2;
        QTest::newRow("leading zero") << "01.5" << true << 1.5;
        for (const char *text : {"inf", "nan", "INF", " 2.5", "2.5 ", "1e3", "-1", "+1", "1.", ".5", "1.2.3", "1,5", "1.2a", ""})
            QTest::newRow(text) << QString(text) << false << 0.0;
        // These are digits to Unicode, and QChar::isDigit accepts them; a version must consist of
        // ASCII ones.
        QTest::newRow("full-width digit") << QStringLiteral("\uFF11") << false << 0.0;
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0661.2") << false << 0.0;
    }
    void versionTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, value);
        QCOMPARE(KVersionNumber::isValid(text), valid);
        // QCOMPARE compares doubles approximately, so 1.24 need not match to the last bit.
        QCOMPARE(KVersionNumber::value(text), value);
    }

    void readLogEntry_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("entry");
        // The last entry runs to the end of the log and keeps its final line break, while in the
        // next row the break before the following header is not part of the entry.
        QTest::newRow("newest") << "1.21" << "fixed B\n";
        QTest::newRow("older: up to the next header") << "1.2" << "fixed A";
        // Versions are compared as numbers, so a header [1.2] answers a request for 1.20 but not
        // one for 1.21.
        QTest::newRow("[1.20] is 1.2") << "1.20" << "fixed A";
        QTest::newRow("no entry of the version") << "1.3" << "";
        QTest::newRow("no version") << "" << "";
    }
    void readLogEntry()
    {
        QFETCH(QString, version);
        QFETCH(QString, entry);
        QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        // The same entries with plain line ends, with CRLF and behind a byte-order mark. The
        // expected text is one for the three, so CRLF must come back as a plain line break.
        QCOMPARE(KVersionLog::readEntry("\n[1.2]\nfixed A\n[1.21]\nfixed B\n", version, utf8, gbk), entry);
        QCOMPARE(KVersionLog::readEntry("\r\n[1.2]\r\nfixed A\r\n[1.21]\r\nfixed B\r\n", version, utf8, gbk), entry);
        QCOMPARE(KVersionLog::readEntry("\xEF\xBB\xBF[1.2]\nfixed A\n[1.21]\nfixed B\n", version, utf8, gbk), entry);
        // An empty log has no entries, and the second codec may be null.
        QCOMPARE(KVersionLog::readEntry(QByteArray(), version, utf8, nullptr), QString());
    }

    // Only a line that is a whole header counts as one: a mention of a
    // version inside the notes is text.
    void logHeadersAreWholeLines()
    {
        QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
        // Of the bracketed texts here only two are headers: "[1.3]" and " [1.4] ", whose blanks do
        // not matter. The mention of 1.5 has words around it, "[1.4] and more" has words after it,
        // and "[note]" holds no number.
        const QByteArray log = "\n[1.3]\nComing in [1.5]: faster\n[1.4] and more\n [1.4] \nfixes\n[note]\nend";
        QCOMPARE(KVersionLog::readEntry(log, "1.3", utf8, nullptr), QString("Coming in [1.5]: faster\n[1.4] and more"));
        QCOMPARE(KVersionLog::readEntry(log, "1.4", utf8, nullptr), QString("fixes\n[note]\nend"));
        QCOMPARE(KVersionLog::headerVersions(log, utf8), (QStringList{"1.3", "1.4"}));
    }

    // Notes lines that a reader who drops "[" and "]" would take for a header.
    void headerLikeNotesLines_data()
    {
        QTest::addColumn<QString>("notes");
        // Counted from 1; 0 says that no line looks like a header.
        QTest::addColumn<int>("line");
        // The second of three lines is "[9.9]", which would open an entry for 9.9 in the middle of
        // the notes.
        QTest::newRow("planted header") << "fixed printing\n[9.9]\nmore" << 2;
        // With brackets and blanks dropped this is a version number, although no bracket was ever
        // there.
        QTest::newRow("bare number") << " 2024 " << 1;
        QTest::newRow("half a header") << "[1.5" << 1;
        QTest::newRow("mention in a sentence") << "Coming in [1.5]: faster" << 0;
        // Nothing is left once the brackets are dropped, and nothing is no version.
        QTest::newRow("empty brackets") << "[]\n" << 0;
        QTest::newRow("no notes") << "" << 0;
    }
    void headerLikeNotesLines()
    {
        QFETCH(QString, notes);
        QFETCH(int, line);
        QCOMPARE(KVersionLog::headerLikeLine(notes).number, line);
    }

    void readLogEntryFallsBackToGbk()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        // The GBK bytes of these characters are not valid UTF-8, which is what makes the reader
        // turn to the second codec. The header is ASCII and looks the same in both.
        const QByteArray log = "[1.3]\n" + gbk->fromUnicode(QStringLiteral("修复了打印问题\n"));
        QCOMPARE(KVersionLog::readEntry(log, "1.3", QTextCodec::codecForName("UTF-8"), gbk), QStringLiteral("修复了打印问题\n"));
    }

    void rewriteLog_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("expected");
        // A new entry always starts with a line break of its own. As this log already ends with
        // one, a blank line appears between the entries.
        QTest::newRow("append") << QByteArray("\n[1.2]\nA\n") << "1.3" << QByteArray("\n[1.2]\nA\n\n[1.3]\nnew text");
        QTest::newRow("replace the newest entry")
            << QByteArray("\n[1.2]\nA\n[1.3]\nC") << "1.3" << QByteArray("\n[1.2]\nA\n[1.3]\nnew text");
        // The old 1.2 entry is cut out and the new one goes to the end, so the version written
        // last is the newest entry even when its number is lower than the one before it.
        QTest::newRow("replace an entry, keep the later ones")
            << QByteArray("\n[1.1]\nA\n[1.2]\nB\n[1.3]\nC") << "1.2" << QByteArray("\n[1.1]\nA\n[1.3]\nC\n[1.2]\nnew text");
        QTest::newRow("a mention inside an older entry stays")
            << QByteArray("\n[1.2]\nsee [1.3] soon\nmore") << "1.3" << QByteArray("\n[1.2]\nsee [1.3] soon\nmore\n[1.3]\nnew text");
        // The old header counts as the same version by its number, and the new one is written as
        // the caller spelled it.
        QTest::newRow("[1.30] is 1.3") << QByteArray("[1.30]\nold\n") << "1.3" << QByteArray("\n[1.3]\nnew text");
        // Both entries of 1.3 go, the first and the last, and a single one comes back.
        QTest::newRow("no header twice")
            << QByteArray("\n[1.3]\nA\n[1.2]\nB\n[1.3]\nC") << "1.3" << QByteArray("\n[1.2]\nB\n[1.3]\nnew text");
        // A failed conversion to a number often yields 0. A rewrite for version 0 must still not
        // take "[note]" for its own header and delete the entry.
        QTest::newRow("text in brackets that is no number stays")
            << QByteArray("[note]\nkeep\n") << "0" << QByteArray("[note]\nkeep\n\n[0]\nnew text");
        QTest::newRow("no log yet") << QByteArray() << "1.0" << QByteArray("\n[1.0]\nnew text");
        // The mark must not hide the header that follows it. The entry is replaced, and the three
        // bytes stay at the very start, ahead of the new entry's line break.
        QTest::newRow("a byte-order mark stays, its first header is one")
            << QByteArray("\xEF\xBB\xBF[1.3]\nA\n") << "1.3" << QByteArray("\xEF\xBB\xBF\n[1.3]\nnew text");
    }
    void rewriteLog()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, version);
        QFETCH(QByteArray, expected);
        QCOMPARE(KVersionLog::rewrite(log, version, "new text", QTextCodec::codecForName("UTF-8")), expected);
    }

    void rewriteLogKeepsLocaleBytes()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        const QByteArray older = "\r\n[1.1]\r\n" + gbk->fromUnicode(QStringLiteral("第一版，支持中文。\r\n"));
        // The older part comes back byte for byte, CRLF included, and only the added entry is
        // encoded here. Its own line breaks are plain ones, even in a CRLF log.
        QCOMPARE(KVersionLog::rewrite(older, "1.2", QStringLiteral("第二版"), gbk),
                 older + "\n[1.2]\n" + gbk->fromUnicode(QStringLiteral("第二版")));
        // Newest means the last header in the log, as rewrite puts each entry at the end.
        QCOMPARE(KVersionLog::newestEntry(older + "\n[1.2]\nx", gbk), QString("1.2"));
    }

    // A log kept on a Chinese Windows, in GBK: its bytes spelled out, so that a
    // build whose codecs come from elsewhere (Qt 6's Core5Compat) must write and
    // read exactly these.
    void gbkLogBytes()
    {
        QTextCodec *gbk = QTextCodec::codecForName("GBK");
        QVERIFY(gbk);
        const QByteArray older = "\r\n[1.1]\r\n\xB5\xDA\xD2\xBB\xB0\xE6"; // 第一版
        const QByteArray written = KVersionLog::rewrite(older, "1.2", QStringLiteral("第二版"), gbk);
        // The header digits and brackets are the same bytes in GBK and ASCII, so only the notes
        // need spelling out.
        QCOMPARE(written, older + "\n[1.2]\n\xB5\xDA\xB6\xFE\xB0\xE6");
        QCOMPARE(KVersionLog::headerVersions(written, gbk), (QStringList{"1.1", "1.2"}));
        // As the page reads it: the system's codec (UTF-8 here) first, GBK for lines it cannot decode.
        QCOMPARE(KVersionLog::readEntry(written, "1.1"), QStringLiteral("第一版"));
        QCOMPARE(KVersionLog::readEntry(written, "1.2"), QStringLiteral("第二版"));
    }

    void versionRecord()
    {
        // A record goes through its life here: released, then testing, then released again.
        // withTestVersion and withRelease return the bytes of the next state, and each is parsed
        // into a new record as if it had just been downloaded.
        KVersionRecord record;
        QVERIFY(record.parse("[Softwareinfo]\nVersion=1.2\nChannel=stable\n"));
        QCOMPARE(record.shownVersion(), QString("1.2"));
        QVERIFY(!record.isTesting());

        KVersionRecord testing;
        QVERIFY(testing.parse(record.withTestVersion("1.3", {"http://x/DRAV_Acme/SP_Acme_1_3.zip", "", "", ""})));
        // While a test runs, the shown version is the one under test, and version() still gives
        // the released one.
        QCOMPARE(testing.shownVersion(), QString("1.3"));
        QCOMPARE(testing.version(), QString("1.2"));
        QVERIFY(testing.isTesting());

        KVersionRecord released;
        QVERIFY(released.parse(testing.withRelease()));
        // The release makes the test version the released one and keeps the package address that
        // the upload had set.
        QCOMPARE(released.version(), QString("1.3"));
        QVERIFY(!released.isTesting());
        QCOMPARE(released.packageUrl(), QString("http://x/DRAV_Acme/SP_Acme_1_3.zip"));
        // No trace of the test state may remain, whereas a key the record does not know, such as
        // Channel, is carried along.
        QVERIFY(!released.bytes().contains("test_Version"));
        QVERIFY(released.bytes().contains("Channel=stable"));

        // A brand's first upload starts a record of its own.
        KVersionRecord first;
        // A record that was never parsed can take a test version too. With nothing released yet,
        // version() stays empty.
        QVERIFY(first.parse(KVersionRecord().withTestVersion("1.0", {"http://x/p.zip", "", "", ""})));
        QCOMPARE(first.testVersion(), QString("1.0"));
        QVERIFY(first.version().isEmpty());

        // A server may answer with an error page instead of the record. It must not pass for a
        // record that merely has no version yet.
        QVERIFY(!record.parse("<html>Service unavailable</html>"));
        QCOMPARE(record.error(), QString("holds no version (not a version record)"));
        QVERIFY(!record.parse("[Softwareinfo\nVersion=1.2\n"));
        QCOMPARE(record.error(), QString("not an INI file"));
    }

    // Hand-written records through an upload and a release: only the lines of
    // the record's own keys change (values in place, missing keys at the end
    // of the group), every other byte stays, and QSettings, as the selection
    // application, reads every other key as before.
    void recordKeptByteForByte_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("uploaded");
        QTest::addColumn<QByteArray>("released");
        // The starting point, with remarks, Chinese text and a foreign group, so that a rewrite
        // which drops or reorders lines shows up.
        const QString record = QStringLiteral(
            "; 版本记录：请勿删除\n[Softwareinfo]\nVersion=1.2\n; 发布渠道\nChannel=稳定版\n"
            "packageUrl=http://x/SP_1_2.zip\npackageSha256=aa\npackageSize=10\n\n[Other]\nMirrors=a,b,c\n");
        // The upload puts the new address into packageUrl at once and keeps the old one in
        // released_packageUrl. Checksum and size of the new package wait under test_ keys, while
        // the plain ones still describe version 1.2.
        const QString uploaded = QStringLiteral(
            "; 版本记录：请勿删除\n[Softwareinfo]\nVersion=1.2\n; 发布渠道\nChannel=稳定版\n"
            "packageUrl=http://x/SP_1_3.zip\npackageSha256=aa\npackageSize=10\nreleased_packageUrl=http://x/SP_1_2.zip\n"
            "test_Version=1.3\ntest_packageSha256=bb\ntest_packageSize=20\n\n[Other]\nMirrors=a,b,c\n");
        // The release moves the test_ values into the plain keys, saves the former values under
        // previous_ keys and removes the test_ and released_ ones.
        const QString released = QStringLiteral(
            "; 版本记录：请勿删除\n[Softwareinfo]\nVersion=1.3\n; 发布渠道\nChannel=稳定版\n"
            "packageUrl=http://x/SP_1_3.zip\npackageSha256=bb\npackageSize=20\nprevious_Version=1.2\n"
            "previous_packageUrl=http://x/SP_1_2.zip\nprevious_packageSha256=aa\nprevious_packageSize=10\n\n"
            "[Other]\nMirrors=a,b,c\n");
        // Line ends are changed in the text, before encoding; the byte-order mark is put in front
        // afterwards, as bytes.
        auto encoded = [](QString text, const char *codec, bool crlf, bool bom) {
            if (crlf)
                text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            const QByteArray bytes = QTextCodec::codecForName(codec)->fromUnicode(text);
            return bom ? "\xEF\xBB\xBF" + bytes : bytes;
        };
        for (const auto &variant : {std::make_tuple("UTF-8", false, false), std::make_tuple("GBK", false, false),
                                    std::make_tuple("UTF-8", true, true), std::make_tuple("GBK", true, false)}) {
            const char *codec = std::get<0>(variant);
            const bool crlf = std::get<1>(variant);
            const bool bom = std::get<2>(variant);
            QTest::addRow("%s%s%s", codec, crlf ? ", CRLF" : "", bom ? ", byte-order mark" : "")
                << encoded(record, codec, crlf, bom) << encoded(uploaded, codec, crlf, bom) << encoded(released, codec, crlf, bom);
        }
        // With the group given twice, the later value counts, so this record is at 1.2. A release
        // changes both Version lines and leaves the blanks and the remark around the second one
        // alone. The last line has no line break at first; one is added before new keys follow.
        // There was no checksum to save, so no previous_packageSha256 appears.
        QTest::newRow("duplicate keys and groups, blanks and a comment on the line")
            << QByteArray("[Softwareinfo]\nVersion=1.1\nChannel=a\n[Softwareinfo]\nVersion = 1.2 ; current\nChannel=b\n"
                          "packageUrl=http://x/SP_1_2.zip")
            << QByteArray("[Softwareinfo]\nVersion=1.1\nChannel=a\n[Softwareinfo]\nVersion = 1.2 ; current\nChannel=b\n"
                          "packageUrl=http://x/SP_1_3.zip\nreleased_packageUrl=http://x/SP_1_2.zip\ntest_Version=1.3\n"
                          "test_packageSha256=bb\ntest_packageSize=20\n")
            << QByteArray("[Softwareinfo]\nVersion=1.3\nChannel=a\n[Softwareinfo]\nVersion = 1.3 ; current\nChannel=b\n"
                          "packageUrl=http://x/SP_1_3.zip\nprevious_Version=1.2\nprevious_packageUrl=http://x/SP_1_2.zip\n"
                          "packageSha256=bb\npackageSize=20\n");
        // The upload does not touch the quoted Version, and the release writes it without quotes,
        // as 1.3 needs none. The new keys go to the end of their own group, before [Z], not to the
        // end of the file.
        QTest::newRow("quoted values and a group after it, without the record's group first")
            << QByteArray("[General]\nnote=\"a, b\"\n[Softwareinfo]\nVersion=\"1.2\"\npackageUrl=http://x/SP_1_2.zip\n[Z]\nlist=1,2\n")
            << QByteArray("[General]\nnote=\"a, b\"\n[Softwareinfo]\nVersion=\"1.2\"\npackageUrl=http://x/SP_1_3.zip\n"
                          "released_packageUrl=http://x/SP_1_2.zip\ntest_Version=1.3\ntest_packageSha256=bb\ntest_packageSize=20\n"
                          "[Z]\nlist=1,2\n")
            << QByteArray("[General]\nnote=\"a, b\"\n[Softwareinfo]\nVersion=1.3\npackageUrl=http://x/SP_1_3.zip\n"
                          "previous_Version=1.2\nprevious_packageUrl=http://x/SP_1_2.zip\npackageSha256=bb\npackageSize=20\n"
                          "[Z]\nlist=1,2\n");
    }
    void recordKeptByteForByte()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, uploaded);
        QFETCH(QByteArray, released);
        KVersionRecord loaded;
        // A refused record would make the comparisons below meaningless, so the parser's own
        // reason is shown.
        QVERIFY2(loaded.parse(record), qPrintable(loaded.error()));
        QCOMPARE(loaded.version(), QString("1.2"));
        QCOMPARE(loaded.withTestVersion("1.3", {"http://x/SP_1_3.zip", "bb", "20", ""}), uploaded);
        KVersionRecord testing;
        // Starts from the expected bytes rather than from the result above, so the release is
        // checked by itself.
        QVERIFY2(testing.parse(uploaded), qPrintable(testing.error()));
        QCOMPARE(testing.testVersion(), QString("1.3"));
        QCOMPARE(testing.releasedPackage().url, QString("http://x/SP_1_2.zip"));
        QCOMPARE(testing.withRelease(), released);

        // Reads the bytes as a program using plain QSettings does, into a map that can be compared
        // as a whole.
        auto read = [this](const QByteArray &bytes) {
            const QString copy = path("read.ini");
            TestSupport::writeFile(copy, bytes);
            QSettings settings(copy, QSettings::IniFormat);
            QVariantMap values;
            for (const QString &key : settings.allKeys())
                values.insert(key, settings.value(key));
            return values;
        };
        QVariantMap before = read(record);
        QVariantMap after = read(released);
        QCOMPARE(after.value("Softwareinfo/Version").toString(), QString("1.3"));
        // Takes the record's own keys out of both maps. The key lists are copies, so the maps may
        // shrink during the loop. Softwareinfo/Channel and the other groups stay and must be
        // equal.
        for (const QString &key : after.keys() + before.keys()) {
            if (key.startsWith("Softwareinfo/") && (key.contains("Version") || key.contains("package"))) {
                after.remove(key);
                before.remove(key);
            }
        }
        QCOMPARE(after, before);
    }

    // A value that does not read as one text is named, never taken as absent.
    void unreadableRecordValues_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("error");
        QTest::newRow("comma in the version")
            << QByteArray("[Softwareinfo]\nVersion=1,2\n")
            << "Version=1,2 reads as a list of values (a comma outside quotes), not as one value";
        // A good Version does not make up for a bad test_Version: the whole record is refused.
        QTest::newRow("list of test versions beside a good version")
            << QByteArray("[Softwareinfo]\nVersion=1.2\ntest_Version=1.3, 1.4\n")
            << "test_Version=1.3, 1.4 reads as a list of values (a comma outside quotes), not as one value";
        // "@Variant(" is how QSettings writes a value that is no plain text. The doubled
        // backslashes put single ones into the record.
        QTest::newRow("typed value") << QByteArray("[Softwareinfo]\nVersion=1.2\npackageSize=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n")
                                     << "packageSize=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5) is not a text value";
    }
    void unreadableRecordValues()
    {
        QFETCH(QByteArray, record);
        QFETCH(QString, error);
        KVersionRecord parsed;
        QVERIFY(!parsed.parse(record));
        QCOMPARE(parsed.error(), error);
        // A failed parse leaves no half-read version behind.
        QVERIFY(parsed.version().isEmpty());
    }

    // What a record's values may hold reads back through QSettings as it was written.
    void recordValuesReadBack_data()
    {
        QTest::addColumn<QString>("value");
        // Written bare, the semicolon would start a remark and the comma a list, so the address
        // would come back cut or split.
        QTest::newRow("address with a query") << "http://x/a.zip?x=1;y=2,3";
        QTest::newRow("quotes and backslashes") << "a \"b\" c\\d";
        QTest::newRow("blanks around") << " 1.2 ";
        // An INI file can write such characters as hexadecimal escapes, and "1a" right behind one
        // could be read as more of its digits.
        QTest::newRow("beyond ASCII and a digit after it") << QStringLiteral("版本1a");
        // The C++ literal is split for the same reason the value is tested: in one piece, \x01 and
        // f would be a single escape.
        QTest::newRow("control character before a hex digit") << "a\tb\x01" "f";
        // To QSettings this beginning announces a typed value, so it has to be escaped to stay
        // text.
        QTest::newRow("typed look") << "@Variant(x)";
        QTest::newRow("empty") << "";
    }
    void recordValuesReadBack()
    {
        QFETCH(QString, value);
        KIniText text("; kept\n[Softwareinfo]\nVersion=1.2\n");
        text.setValue("Softwareinfo", "packageUrl", value);
        // The remark and the Version line stay as they were, and the new key goes to the end of
        // the group.
        QVERIFY(text.bytes().startsWith("; kept\n[Softwareinfo]\nVersion=1.2\npackageUrl="));
        const QString copy = path("value.ini");
        TestSupport::writeFile(copy, text.bytes());
        // The reader is QSettings, not KIniText, so a mistake shared by writing and reading cannot
        // cancel itself out.
        QCOMPARE(QSettings(copy, QSettings::IniFormat).value("Softwareinfo/packageUrl").toString(), value);
    }

    void nextSplashName_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("next");
        // The first picture carries no number: Splash.jpg counts as 0 and Splash1.jpg as 1.
        QTest::newRow("none") << QStringList() << "Splash.jpg";
        // The lowest free number is used, not the one after the highest: 0 and 2 are taken, so 1
        // is next.
        QTest::newRow("first gap") << QStringList{"Splash.jpg", "Splash2.jpg"} << "Splash1.jpg";
        QTest::newRow("gap at 0") << QStringList{"Splash1.jpg"} << "Splash.jpg";
        // The stored names come in no particular order here, and the result must not depend on it.
        QTest::newRow("full") << QStringList{"Splash1.jpg", "Splash.jpg"} << "Splash2.jpg";
    }
    void nextSplashName()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, next);
        QCOMPARE(KSplashNaming::nextFreeName(stored), next);
    }

    void gapClosing_data()
    {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<Renames>("renames");
        // Each pair is the old name and the new one. The order matters: Splash1 must have moved to
        // Splash before Splash2 takes its name, or one picture would overwrite the other.
        QTest::newRow("first removed") << QStringList{"Splash1.jpg", "Splash2.jpg"}
                                       << Renames{{"Splash1.jpg", "Splash.jpg"}, {"Splash2.jpg", "Splash1.jpg"}};
        QTest::newRow("last removed") << QStringList{"Splash.jpg", "Splash1.jpg"} << Renames{};
        // Splash1 is missing among eleven numbers. In text order Splash10 comes right after
        // Splash, at position 1, and Splash2 to Splash9 already stand at positions 2 to 9. So one
        // rename closes the gap, where counting by number would need nine.
        QStringList textOrder{"Splash.jpg"};
        for (int i = 2; i <= 10; ++i)
            textOrder.append(KSplashNaming::nameOf(i));
        std::sort(textOrder.begin(), textOrder.end());
        QTest::newRow("Splash10 moves into Splash1 under text order") << textOrder << Renames{{"Splash10.jpg", "Splash1.jpg"}};
    }
    void gapClosing()
    {
        QFETCH(QStringList, listing);
        QFETCH(Renames, renames);
        QCOMPARE(KSplashNaming::gapClosingRenames(listing), renames);
    }

    void storedSize_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QSize>("stored");
        // Pictures are fitted into 800 x 640 with their proportions kept. Here the width decides:
        // 1600 to 800 is half, and half of 900 is 450.
        QTest::newRow("wide") << QSize(1600, 900) << QSize(800, 450);
        QTest::newRow("exact") << QSize(800, 640) << QSize(800, 640);
        // The height decides here, 700 to 640, and the width follows.
        QTest::newRow("square") << QSize(700, 700) << QSize(640, 640);
        // Smaller pictures are not enlarged.
        QTest::newRow("small") << QSize(320, 200) << QSize(320, 200);
    }
    void storedSize()
    {
        QFETCH(QSize, original);
        QFETCH(QSize, stored);
        QCOMPARE(KSplashImage::storedSize(original), stored);
    }

    void loadPictures()
    {
        QImage wide(1600, 900, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        QVERIFY(wide.save(path("wide.png")));
        QVERIFY(wide.save(path("wide.jpg")));
        QString error;
        QCOMPARE(KSplashImage::load(path("wide.png"), &error).size(), QSize(800, 450));
        QCOMPARE(KSplashImage::load(path("wide.jpg"), &error).size(), QSize(800, 450));

        // The name promises a JPEG and the content is text. Loading must give a null image and an
        // error that names the file.
        QVERIFY(TestSupport::writeFile(path("fake.jpg"), "just some text"));
        QVERIFY(KSplashImage::load(path("fake.jpg"), &error).isNull());
        QVERIFY(error.contains("fake.jpg"));
        QVERIFY(TestSupport::writeFile(path("notes.txt"), "plain text"));
        QVERIFY(!KSplashImage::isImageFile(path("notes.txt")));
        QVERIFY(KSplashImage::isImageFile(path("wide.png")));
    }

    // The size of a JPEG file from its frame header, for the command line that decodes no pictures.
    void jpegSizeFromTheHeader_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("error");
        QTest::newRow("baseline") << "baseline" << QSize(801, 10) << "";
        QTest::newRow("progressive, after a comment") << "progressive" << QSize(17, 640) << "";
        // The error rows have an invalid size, which serves twice: the test picture then gets a
        // size of its own, and the size read must stay invalid.
        QTest::newRow("cut before the frame header") << "cut" << QSize() << "is not a whole JPEG file";
        QTest::newRow("PNG") << "png" << QSize() << "is not a JPEG file";
    }
    void jpegSizeFromTheHeader()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        QImage image(size.isValid() ? size : QSize(40, 30), QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // Qt writes an image's text as a comment segment, so the frame header does not directly
        // follow the start of the file and the reader has to step over segments.
        image.setText("Comment", "made for the test");
        const QString file = path("header." + kind);
        QImageWriter writer(file, kind == "png" ? "png" : "jpeg");
        // A progressive JPEG marks its frame header differently from a baseline one, so both
        // markers have to be known.
        writer.setProgressiveScanWrite(kind == "progressive");
        QVERIFY(writer.write(image));
        if (kind == "cut") {
            QFile cut(file);
            // Sixty bytes leave the beginning of a JPEG but end before its frame header.
            QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(60));
        }
        QSize read;
        const KResult sized = KJpegInfo::readSize(file, &read);
        QCOMPARE(bool(sized), error.isEmpty());
        QCOMPARE(read, size);
        // On success the expected error is empty, and any text contains the empty one, so this
        // line checks only the failing rows.
        QVERIFY2(sized.reason.contains(error), qPrintable(sized.reason));
    }

    void hugePictureIsRefusedWithoutDecoding()
    {
        // At one bit per pixel the picture takes 50 MB here; decoded to 32 bits it would take 1.6
        // GB.
        QImage huge(20000, 20000, QImage::Format_Mono);
        huge.fill(0);
        QVERIFY(huge.save(path("huge.png")));
        // Frees the picture before the loading starts.
        huge = QImage();
        QString error;
        QVERIFY(KSplashImage::load(path("huge.png"), &error).isNull());
        // The message gives the size, so it was known although no picture was decoded.
        QVERIFY2(error.contains("20000 x 20000"), qPrintable(error));
    }

    void hugeJpegIsDecodedAtAReducedSize()
    {
        // A small JPEG whose frame header claims 20000 x 20000 pixels.
        QImage small(64, 64, QImage::Format_RGB32);
        small.fill(Qt::blue);
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "JPEG"));
        QByteArray jpeg = buffer.data();
        // FF C0 marks the frame header of a baseline JPEG. After the two marker bytes come two of
        // length and one of precision, so the height is at offset 5 and the width at 7.
        const int frame = jpeg.indexOf("\xFF\xC0");
        QVERIFY(frame > 0);
        for (int offset : {5, 7}) {
            // Both are 16-bit numbers with the high byte first: 20000 is 4E20, written as 4E and
            // then 20.
            jpeg[frame + offset] = char(20000 >> 8);
            jpeg[frame + offset + 1] = char(20000 & 0xFF);
        }
        QVERIFY(TestSupport::writeFile(path("huge.jpg"), jpeg));
        QString error;
        const QImage image = KSplashImage::load(path("huge.jpg"), &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        // The claimed square fits into 800 x 640 as 640 x 640, unlike the PNG of the same size,
        // which is refused.
        QCOMPARE(image.size(), QSize(640, 640));
    }

    void packageHasTheLayoutOfJlCompress()
    {
        const QString folder = path("upgrade");
        QVERIFY(TestSupport::writeFile(folder + "/KvSelect.exe", QByteArray(100000, 'x')));
        QVERIFY(TestSupport::writeFile(folder + "/bin/b.dll", "b"));
        QVERIFY(TestSupport::writeFile(folder + "/bin/A.dll", "a"));
        QVERIFY(TestSupport::writeFile(folder + "/bin/lang/zh.qm", "zh"));
        QVERIFY(TestSupport::writeFile(folder + "/docs/read me.txt", "blank in name"));
        // Neither a hidden file nor its size may show up below.
        QVERIFY(TestSupport::writeFile(folder + "/.hidden", "left out"));
        QVERIFY(QDir().mkpath(folder + "/empty"));

        QVERIFY(JlCompress::compressDir(path("theirs.zip"), folder, true));
        qint64 lastDone = 0;
        const KResult made = KPackageBuilder::compressDir(path("ours.zip"), folder, [&](qint64 done, qint64 total) {
            lastDone = done;
            return done <= total;
        });
        QVERIFY2(made, qPrintable(made.message()));
        // The lists are compared unsorted, so the entries must also come in the same order as from
        // JlCompress.
        QCOMPARE(JlCompress::getFileList(path("ours.zip")), JlCompress::getFileList(path("theirs.zip")));
        // The last progress report covers the content of the five packed files: 100000 bytes of
        // KvSelect.exe, one each for b.dll and A.dll, 2 for zh.qm and 13 for read me.txt.
        QCOMPARE(lastDone, qint64(100000 + 1 + 1 + 2 + 13));

        const QStringList extracted = JlCompress::extractDir(path("ours.zip"), path("extracted"));
        QVERIFY(!extracted.isEmpty());
        QCOMPARE(readAll(path("extracted/KvSelect.exe")), QByteArray(100000, 'x'));
        QCOMPARE(readAll(path("extracted/docs/read me.txt")), QByteArray("blank in name"));
    }

    // Files are deflated on several threads, a large one in pieces, and those
    // that do not shrink (random bytes) are stored: the package is still the
    // same bytes each time, passes the package check, opens with Info-ZIP's
    // unzip, and holds exactly the folder's files with their contents.
    void packageIsTheSameBytesEachTime()
    {
        const QString folder = path("many");
        // A fixed seed gives the same files in each run. Another one changes sizes and contents,
        // and a text file of very few bytes might then not shrink, against what the method check
        // below expects.
        QRandomGenerator random(11);
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 120; ++i) {
            QByteArray content(random.bounded(1, 40000), Qt::Uninitialized);
            // Odd files are random bytes that do not compress; even ones are drawn from the 15
            // characters of one short text and shrink well.
            for (char &byte : content)
                byte = i % 2 ? char(random.bounded(256)) : "product series\n"[random.bounded(15)];
            files.insert(QString("module%1/file%2.bin").arg(i % 7).arg(i), content);
        }
        // Pieces of the large file repeat one another, across the boundaries too.
        QByteArray large;
        while (large.size() < (9 << 20) + 3)
            large += QByteArray::number(large.size() % 100000) + " heat pump ";
        // The loop overshoots by part of a number and a word, so the file is cut to 9 MiB and 3
        // bytes. The odd length leaves a last piece that is not a full one.
        large.truncate((9 << 20) + 3);
        files.insert("KvSelect.exe", large);
        QByteArray noise(5 << 20, Qt::Uninitialized);
        // fillRange writes 32-bit numbers, hence a quarter of the byte count.
        random.fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        files.insert("media/intro.mp4", noise);
        // An empty file must survive as an entry of its own.
        files.insert("empty.txt", QByteArray());
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            QVERIFY(TestSupport::writeFile(folder + "/" + file.key(), file.value()));

        for (const QString &name : {QString("first.zip"), QString("second.zip")}) {
            const KResult made = KPackageBuilder::compressDir(path(name), folder);
            QVERIFY2(made, qPrintable(made.message()));
        }
        QVERIFY(readAll(path("first.zip")) == readAll(path("second.zip")));
        QCOMPARE(KPackageCheck::checkFile(path("first.zip")), QString());
        QuaZip zip(path("first.zip"));
        QVERIFY(zip.open(QuaZip::mdUnzip));
        for (const QuaZipFileInfo64 &info : zip.getFileInfoList64()) {
            // Takes the number out of the name: module3/file17.bin gives 17. KvSelect.exe has no
            // "/file", so it gives 0 and counts as even, that is, as compressible.
            const int number = info.name.section("/file", 1).section('.', 0, 0).toInt();
            const bool noisy = info.name.startsWith("media/") || number % 2;
            // Folder entries and the empty file have nothing to compress, so their method is not
            // checked.
            if (!info.name.endsWith('/') && info.uncompressedSize > 0)
                QVERIFY2(info.method == (noisy ? 0 : Z_DEFLATED), qPrintable(info.name));
        }
        zip.close();

        QProcess unzip;
        // With -t unzip unpacks to nowhere and compares the checksums; its exit code is 0 only if
        // they agree.
        unzip.start("unzip", {"-tq", path("first.zip")});
        QVERIFY(unzip.waitForFinished(60000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());

        QStringList entries = JlCompress::getFileList(path("first.zip"));
        QStringList expected = files.keys();
        // Folders have entries too, with a slash at the end: module0/ to module6/ and media/.
        for (int module = 0; module < 7; ++module)
            expected.append(QString("module%1/").arg(module));
        expected.append("media/");
        entries.sort();
        expected.sort();
        QCOMPARE(entries, expected);
        QVERIFY(!JlCompress::extractDir(path("first.zip"), path("many-out")).isEmpty());
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            QVERIFY2(readAll(path("many-out/" + file.key())) == file.value(), qPrintable(file.key()));
    }

    // More entries than the classic end record can count: the zip64 end
    // records carry the count, and every reader finds all entries.
    void packageOfManyEntriesHasZip64EndRecords()
    {
        const QString folder = path("crowded");
        // 65535 files and 3 folders make 65538 entries. The classic end record counts in 16 bits,
        // up to 65535, and that highest value itself means that the real count stands in the zip64
        // record.
        const int files = 0xffff;
        for (int part = 0; part < 3; ++part)
            QVERIFY(QDir().mkpath(QString("%1/part%2").arg(folder).arg(part)));
        for (int i = 0; i < files; ++i) {
            // Each file holds its own number, so a reader that finds the wrong entry shows it.
            // 65534 leaves 2 when divided by 3, which is why the Python code below looks for it in
            // part2.
            QFile file(QString("%1/part%2/%3.txt").arg(folder).arg(i % 3).arg(i));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(i)) > 0);
        }
        const KResult made = KPackageBuilder::compressDir(path("crowded.zip"), folder);
        QVERIFY2(made, qPrintable(made.message()));
        QCOMPARE(KPackageCheck::checkFile(path("crowded.zip")), QString());
        // The signature of the zip64 end of central directory record.
        QVERIFY(readAll(path("crowded.zip")).contains(QByteArray("PK\x06\x06", 4)));

        QProcess python;
        // testzip returns None when the checksums of the entries hold, and infolist counts the
        // entries, folders included.
        python.start("python3", {"-c",
                                 "import sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                                 "print(len(z.infolist()), z.read('part2/65534.txt').decode())",
                                 path("crowded.zip")});
        QVERIFY(python.waitForFinished(120000));
        QCOMPARE(python.readAllStandardOutput().trimmed(), QByteArray::number(files + 3) + " 65534");
        QProcess unzip;
        unzip.start("unzip", {"-tq", path("crowded.zip")});
        QVERIFY(unzip.waitForFinished(120000));
        QVERIFY2(unzip.exitCode() == 0, unzip.readAllStandardOutput().constData());
    }

    // Entry names that are not ASCII carry the UTF-8 flag, so that Info-ZIP's
    // zipinfo and Python's zipfile read them as they were; ASCII names stay unflagged.
    void packageNamesReadTheSameEverywhere()
    {
        const QString folder = path("names");
        const QStringList names{"KvSelect.exe", QStringLiteral("中文.txt"), QStringLiteral("Daten/Kälte.ini"),
                                QStringLiteral("Daten/説明 1.txt")};
        for (const QString &name : names)
            QVERIFY(TestSupport::writeFile(folder + "/" + name, name.toUtf8()));
        const KResult made = KPackageBuilder::compressDir(path("names.zip"), folder);
        QVERIFY2(made, qPrintable(made.message()));
        QStringList expected = names;
        // The folder has an entry of its own, and its name is plain ASCII.
        expected << "Daten/";
        expected.sort();

        // Returns the output as sorted lines, so the order of the entries does not matter to the
        // comparisons.
        auto linesOf = [](const QString &program, const QStringList &arguments) {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // Both programs must print UTF-8 whatever the locale of the machine: zipinfo goes by
            // the locale, Python by PYTHONIOENCODING.
            environment.insert("LC_ALL", "C.UTF-8");
            environment.insert("PYTHONIOENCODING", "utf-8");
            process.setProcessEnvironment(environment);
            process.start(program, arguments);
            process.waitForFinished(30000);
            QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            lines.sort();
            return lines;
        };
        QCOMPARE(linesOf("zipinfo", {"-1", path("names.zip")}), expected);
        // Bit 0x800 of an entry's flags says that its name is UTF-8. Python prints 2048 where it
        // is set and 0 where it is not.
        const QString flags = "import sys, zipfile\n"
                              "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.flag_bits & 0x800)";
        QStringList flagged;
        // Latin-1 and UTF-8 give the same bytes for ASCII names only: "ä" is one byte in the first
        // and two in the second.
        for (const QString &name : expected)
            flagged << name + (name.toLatin1() == name.toUtf8() ? " 0" : " 2048");
        flagged.sort();
        QCOMPARE(linesOf("python3", {"-c", flags, path("names.zip")}), flagged);
    }

    // The package check on zips as other tools write them and on damaged
    // ones, read whole and fed in small pieces across every boundary.
    void packageCheck_data()
    {
        QTest::addColumn<QString>("file");
        // The beginning of the expected message, as some messages go on with numbers; empty for a
        // good package.
        QTest::addColumn<QString>("problem");
        QTest::newRow("ours") << "ours" << "";
        QTest::newRow("stored") << "python-stored.zip" << "";
        QTest::newRow("deflated") << "python-deflated.zip" << "";
        QTest::newRow("zip64") << "python-zip64.zip" << "";
        QTest::newRow("data descriptors") << "python-streamed.zip" << "";
        QTest::newRow("Info-ZIP from a pipe") << "infozip-streamed.zip" << "";
        QTest::newRow("17 bytes of text") << "text.txt" << "is not a zip package: it does not begin with a zip entry";
        QTest::newRow("empty file") << "empty.zip" << "is empty, not a zip package";
        QTest::newRow("cut to 1000 bytes") << "cut.zip" << "is cut short: it ends inside the entry \"data/noise.bin\"";
        QTest::newRow("bad CRC") << "bad-crc.zip" << "the entry \"data/noise.bin\" is damaged: its CRC-32 is";
        QTest::newRow("directory disagrees") << "central-disagrees.zip"
                                             << "the central directory and the local header of the entry \"KvSelect.exe\" disagree (CRC-32)";
        QTest::newRow("bytes after the end") << "trailing.zip" << "has further bytes after the end of the zip";
        QTest::newRow("bzip2") << "bzip2.zip" << "the entry \"KvSelect.exe\" uses compression method 12";
        QTest::newRow("no entries") << "no-entries.zip" << "is an empty zip: it holds no entries";
        QTest::newRow("encrypted") << "encrypted.zip" << "the entry \"KvSelect.exe\" is encrypted";
        // The middle part that the path rows share. Only the entry's name and the reason at the
        // end differ.
        const QString outside = "would land outside the folder the package is unpacked into: its name ";
        QTest::newRow("\"..\" segment") << "parent-segment.zip" << "the entry \"data/../../evil.dll\" " + outside + "goes up with \"..\"";
        // Backslashes count as separators as well, because Windows takes them as such when
        // unpacking.
        QTest::newRow("\"..\" between backslashes") << "backslash-parent.zip"
                                                   << "the entry \"data\\..\\..\\evil.dll\" " + outside + "goes up with \"..\"";
        QTest::newRow("absolute path") << "absolute.zip" << "the entry \"/etc/cron.d/evil\" " + outside + "is an absolute path";
        QTest::newRow("drive") << "drive.zip" << "the entry \"C:/Windows/evil.dll\" " + outside + "is an absolute path";
        QTest::newRow("network share") << "network-share.zip" << "the entry \"\\\\server\\share\\evil.dll\" " + outside + "is an absolute path";
    }
    void packageCheck()
    {
        QFETCH(QString, file);
        QFETCH(QString, problem);
        const QString fixtures = path("zips");
        // The first row to run makes the zips for the others: the folder outlives the rows, and
        // text.txt shows that the script has been there. Our own package is made in the same step.
        if (!QFile::exists(fixtures + "/text.txt")) {
            QCOMPARE(QProcess::execute("python3", {TestSupport::fixture("make_zip_fixtures.py"), fixtures}), 0);
            QVERIFY(TestSupport::writeFile(path("zips-ours/big.bin"), QByteArray(5 << 20, 'b')));
            QVERIFY(TestSupport::writeFile(path("zips-ours/sub/small.txt"), "small"));
            QVERIFY(KPackageBuilder::compressDir(fixtures + "/ours", path("zips-ours")));
        }
        const QString zip = fixtures + "/" + file;
        const QString whole = KPackageCheck::checkFile(zip);
        QVERIFY2(problem.isEmpty() ? whole.isEmpty() : whole.startsWith(problem), qPrintable(whole));

        const QByteArray bytes = readAll(zip);
        KPackageCheck check;
        // The loop has no body, as add does the work in its condition: pieces of 13 bytes, the
        // last one shorter, so 17 bytes go in as 13 and 4. It stops early once add returns false.
        // An empty file makes no call at all, and finish has to notice that.
        for (int at = 0; at < bytes.size() && check.add(bytes.constData() + at, qMin(13, bytes.size() - at)); at += 13) {
        }
        QCOMPARE(check.finish(), problem.isEmpty());
        // Feeding in pieces must find the very problem that reading the file found, word for word.
        QCOMPARE(check.problem(), whole);
    }

    void packageRefusesWhatItShouldNotShip_data()
    {
        QTest::addColumn<Fixture>("fixture");
        QTest::addColumn<QString>("named");
        QTest::newRow("link to a file outside") << Fixture::LinkOutToFile << "shadow: is a link that leads outside the folder";
        QTest::newRow("link to a folder outside") << Fixture::LinkOutToFolder << "etc: is a link that leads outside the folder";
        QTest::newRow("link back to a parent") << Fixture::LinkToParent << "bin/again: is a link loop";
        QTest::newRow("links in a circle") << Fixture::LinkCircle << "a: is a link loop";
        QTest::newRow("link to nothing") << Fixture::DanglingLink << "lib.dll: is a link to gone.dll, which does not exist";
        QTest::newRow("named pipe") << Fixture::Fifo << "pipe: is neither a file nor a folder";
        // The byte that cannot be decoded is shown in the message as U+FFFD, the replacement
        // character.
        QTest::newRow("name not valid UTF-8") << Fixture::BadName << QStringLiteral("bad\uFFFD.txt: the name cannot be stored");
        QTest::newRow("unreadable file") << Fixture::UnreadableFile << "secret.bin: the file cannot be read";
        QTest::newRow("unreadable folder") << Fixture::UnreadableFolder << "locked: the folder cannot be read";
        QTest::newRow("no files") << Fixture::NoFiles << "the folder holds no files";
    }
    void packageRefusesWhatItShouldNotShip()
    {
        QFETCH(Fixture, fixture);
        QFETCH(QString, named);
        // Each row gets a folder named after it, so what one fixture leaves behind does not reach
        // the next.
        const QString folder = path(QString("refused/%1").arg(QTest::currentDataTag()));
        makeFolder(folder, fixture);
        const QString output = path(QString("packages/%1").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(output));
        // In Qt's permission values each hexadecimal digit is one class of user, the last being
        // the others. 7777 lets the unprivileged user write the package here, so a refusal can
        // only come from the upgrade folder; 7755 lets it read and enter the other folder.
        QVERIFY(QFile::setPermissions(output, QFileDevice::Permissions(0x7777)));
        QVERIFY(QFile::setPermissions(path("refused"), QFileDevice::Permissions(0x7755)));
        const QString zip = output + "/SP_Acme_1_3.zip";
        // May run in the forked child, so the result goes back as text instead of being stored in
        // a captured variable.
        const QString message = asUnprivilegedUser([&] {
            const KResult made = KPackageBuilder::compressDir(zip, folder);
            return made ? QStringLiteral("made") : made.message();
        });
        // Qt's own clean-up would not see the undecodable name.
        ::unlink(QFile::encodeName(folder) + "/bad\xff.txt");
        // Permissions come back before the first check, because a failing one leaves the function
        // at once and the temporary folder could then not be removed. In rows without these
        // entries the calls change nothing.
        QFile::setPermissions(folder + "/secret.bin", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::setPermissions(folder + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY2(message.contains(named), qPrintable(message));
        // A refusal leaves neither a package nor the partial file it is written to.
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!QFile::exists(zip + ".part"));
    }

    void packageFollowsLinksInsideTheFolder()
    {
        const QString folder = path("linked");
        QVERIFY(TestSupport::writeFile(folder + "/bin/core.dll", "core"));
        // Both links stay inside the folder, one leading to a file and one to a folder, so they
        // are allowed where the links of the refused cases are not.
        QVERIFY(QFile::link(folder + "/bin/core.dll", folder + "/core-link.dll"));
        QVERIFY(QFile::link(folder + "/bin", folder + "/bin-link"));
        const KResult made = KPackageBuilder::compressDir(path("linked.zip"), folder);
        QVERIFY2(made, qPrintable(made.message()));
        QStringList entries = JlCompress::getFileList(path("linked.zip"));
        entries.sort();
        // Linked contents are packed as if they were copies: bin-link has a folder entry and its
        // own core.dll.
        QCOMPARE(entries, (QStringList{"bin-link/", "bin-link/core.dll", "bin/", "bin/core.dll", "core-link.dll"}));
        JlCompress::extractDir(path("linked.zip"), path("linked-out"));
        QCOMPARE(readAll(path("linked-out/core-link.dll")), QByteArray("core"));
    }

    void newestFileOfTheUpgradeFolder()
    {
        const QString folder = path("dated");
        QVERIFY(TestSupport::writeFile(folder + "/old.dll", "old"));
        QVERIFY(TestSupport::writeFile(folder + "/sub/new.dll", "new"));
        QVERIFY(TestSupport::writeFile(folder + "/.hidden", "left out"));
        // Taken once, so that the three times are apart by exactly the given seconds.
        const QDateTime now = QDateTime::currentDateTime();
        // The hidden file is the newest of the three, yet it is not packed and must not be
        // reported; among the others the one in the subfolder is newer.
        for (const auto &file : {qMakePair(QString("/old.dll"), -3600), qMakePair(QString("/sub/new.dll"), -60),
                                 qMakePair(QString("/.hidden"), 0)}) {
            QFile touched(folder + file.first);
            // The file must be open for its time to be set. ReadWrite does so without emptying it.
            QVERIFY(touched.open(QIODevice::ReadWrite));
            QVERIFY(touched.setFileTime(now.addSecs(file.second), QFileDevice::FileModificationTime));
        }
        const KPackageBuilder::NewestFile newest = KPackageBuilder::newestFile(folder);
        QCOMPARE(newest.path, folder + "/sub/new.dll");
        // A missing folder gives an invalid time, by which a caller can tell that there is no
        // newest file.
        QVERIFY(!KPackageBuilder::newestFile(path("no-such-folder")).modified.isValid());
    }

    void temporaryFolderMustExist()
    {
        // Kept apart from the value, because a variable that is set but empty is not the same as
        // one that is not set.
        const bool wasSet = qEnvironmentVariableIsSet("TMPDIR");
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(path("no-such-temp")));
        const QString problem = KUpgradeSettings::tempFolderProblem();
        qputenv("TMPDIR", QFile::encodeName(m_work.path()));
        const QString none = KUpgradeSettings::tempFolderProblem();
        // The environment is restored before the checks: a failing one returns at once, and the
        // later slots would run with a wrong TMPDIR.
        if (wasSet)
            qputenv("TMPDIR", saved);
        else
            qunsetenv("TMPDIR");
        QVERIFY2(problem.contains(path("no-such-temp")) && problem.contains("does not exist"), qPrintable(problem));
        // Asking about the folder must not create it.
        QVERIFY(!QFileInfo::exists(path("no-such-temp")));
        QCOMPARE(none, QString());
    }

    void vanishedFolderLeavesNoPackage()
    {
        const QString folder = path("vanishing");
        for (int i = 0; i < 5; ++i)
            QVERIFY(TestSupport::writeFile(folder + QString("/file%1.bin").arg(i), QByteArray(1000, char('a' + i))));
        const QString zip = path("SP_Acme_1_3.zip");
        QVERIFY(TestSupport::writeFile(zip, "the package made before"));
        // The folder disappears at the first progress report, when the packing has begun and the
        // list of files is already made. file1.bin is then the first file found missing.
        KResult made = KPackageBuilder::compressDir(zip, folder, [&](qint64, qint64) {
            QDir(folder).removeRecursively();
            return true;
        });
        QVERIFY(!made);
        QVERIFY2(made.message().contains("file1.bin"), qPrintable(made.message()));
        // The package of an earlier run is still there unharmed, and no partial file is left
        // beside it.
        QCOMPARE(readAll(zip), QByteArray("the package made before"));
        QVERIFY(!QFile::exists(zip + ".part"));

        // Now the folder is gone before the start, so the message names the folder itself and not
        // one of its files.
        made = KPackageBuilder::compressDir(zip, folder);
        QVERIFY(!made);
        QVERIFY(made.message().contains("vanishing"));
    }
};

// Creates a core application without a window system, so the test runs without a display; QImage
// and its readers do not need one.
QTEST_GUILESS_MAIN(TestUpgradeLogic)
#include "tst_upgrade_logic.moc"
