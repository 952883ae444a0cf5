/*
 * Runs the publisher's uploads, releases and rollbacks against real storage and compares the
 * objects left there, mostly byte by byte, with what each step should have written. A data row
 * names the storage; openBrand() turns it into a fresh brand and a client, and has to succeed
 * before store(), stored() or package() are used. Expectations are read back through the test's
 * own client rather than from the publisher under test. Races are played either by two publisher
 * objects in this process or by two kv_operator processes that wait for one common start signal.
 */
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KReleasePublisher.h"
#include "KVersionNumber.h"
#include "TestBucket.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {
// Starting state of the race tests: 1.2 is released and 1.3 is under test, so packageUrl is the
// address of 1.3, as checkRecordedPackages() reads it too. It holds no SHA-256 or size. 1.4 and
// 1.5 are both above 1.3, so each is a valid next upload.
const QByteArray kRecord = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\npackageUrl=http://x/SP_1_3.zip\n";
// Each entry starts with a line break and the log ends without one, so an upload of 1.4 has to
// give exactly kLog + "\n[1.4]\nnotes of 1.4".
const QByteArray kLog = "\n[1.2]\nfirst release\n[1.3]\nbeta";
}

// Two operators at work on one brand: publisher objects with clients of their
// own, and publishers and splash additions in two processes, on a bucket in a
// local folder and on the loopback S3 server (KV_TEST_S3_ENDPOINT). Of two
// publishers exactly one wins, the other is told, and nothing of the winner
// is lost; of two splash additions both images stay. The S3 server's further
// buckets (scripts/s3rver.sh) answer conditional writes as radosgw does and as
// a service without them does: on the first the same holds, on the second
// every step is refused, naming what the service lacks, and nothing is
// reported as stored that is not.
class TestPublisher : public QObject
{
    Q_OBJECT

private:
    TestBucket m_bucket;
    QString m_mode;   // of the S3 server's bucket: "" (as Amazon S3), "radosgw" or "noconditions"
    // Read when a client is made, so after a change m_storage has to be made anew. openBrand()
    // sets it back to false, and runTogether() hands it to the child processes.
    bool m_acceptUnguarded = false;
    QString m_brand;
    // Publishers get this as a plain pointer and do not own it, so it has to outlive each
    // publisher that still works with it.
    std::unique_ptr<KOssFunc> m_storage; // what the test itself reads and writes with
    // The value is the whole id, such as "1.3/again", which is also the key into m_packageBytes.
    QMap<QString, QString> m_made;              // version -> the variant its package file holds now
    // Needed because the variants of a version share one file path: once "1.3/again" is made, the
    // bytes of "1.3/" can no longer be read from disk.
    QMap<QString, QByteArray> m_packageBytes;   // "version/variant" -> the bytes of that package

    KOssSettings settings() const
    {
        KOssSettings settings = m_bucket.settings();
        // The local folder keeps the bucket's own setting; the choice about unguarded writes is
        // passed on for the S3 server alone.
        if (!m_bucket.isLocal())
            settings.acceptUnguardedWrites = m_acceptUnguarded;
        return settings;
    }
    // Each call gives an independent client, which is how a test plays a second operator next to
    // m_storage.
    std::unique_ptr<KOssFunc> client() const { return KOssFunc::create(settings()); }
    // Turns a name inside the brand into the full object key: "Update.txt" becomes
    // "DRAV_<brand>/Update.txt". store() and stored() call it themselves, so they take the short
    // name.
    QString key(const QString &name) const { return QStringLiteral("DRAV_%1/%2").arg(m_brand, name); }

    void store(const QString &name, const QByteArray &content)
    {
        // Written without a condition, because a test sets up its starting state whatever is
        // stored at the moment.
        KVERIFY_RESULT(m_storage->writeObject(key(name), content, KOssCondition::always()));
    }
    QByteArray stored(const QString &name)
    {
        QByteArray content;
        QByteArray etag;
        const KResult read = m_storage->readObject(key(name), 64 * 1024 * 1024, content, etag);
        if (read)
            return content;
        // A missing object and a failed read give different markers, so a test that expects
        // "<missing>" does not pass because the storage was out of reach. Both start with '<',
        // which checkRecordedPackages() relies on.
        return read.is(KResult::Kind::NotFound) ? QByteArray("<missing>") : QByteArray("<unreadable>");
    }
    QString storedValue(const QString &setting)
    {
        // QSettings reads files, not byte arrays, so the record goes through a copy on disk. The
        // name is new for each call because QSettings shares its parsed data between objects on
        // the same path, and an earlier state of the record could come back.
        const QString copy = QDir::tempPath() + "/record-" + QUuid::createUuid().toString(QUuid::Id128);
        TestSupport::writeFile(copy, stored("Update.txt"));
        return QSettings(copy, QSettings::IniFormat).value(setting).toString();
    }
    // Every value of the stored record's group "Softwareinfo", by key.
    QMap<QString, QString> storedRecord()
    {
        const QString copy = QDir::tempPath() + "/record-" + QUuid::createUuid().toString(QUuid::Id128);
        TestSupport::writeFile(copy, stored("Update.txt"));
        QSettings record(copy, QSettings::IniFormat);
        // The whole group is returned so that a test can compare it with a complete map: a key
        // left over then fails the test just as a missing one does.
        record.beginGroup("Softwareinfo");
        QMap<QString, QString> values;
        for (const QString &key : record.childKeys())
            values.insert(key, record.value(key).toString());
        return values;
    }
    // What the record should say of a stored package: its address, SHA-256 and size.
    KRecordedPackage storedPackage(const QString &version)
    {
        const QString name = KPackageBuilder::packageFileName(m_brand, KVersionNumber::tag(version));
        // Hashed from the bytes in storage, not from the local package file, so that a match with
        // the record proves the record describes what is really stored.
        const QByteArray content = stored(name);
        return {addressOf(key(name)), QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex(),
                QString::number(content.size()), QString()};
    }
    // The address of the release statement stored as releases/<name>.json.
    QString statementAddress(const QString &name) const { return addressOf(key("releases/" + name + ".json")); }
    QString addressOf(const QString &objectKey) const
    {
        // The slash is excluded from the encoding so that the key keeps its folders, while the
        // space in the brand name becomes %20. The addresses in the record are compared with this
        // form as text.
        return m_storage->getPacketUrlPrefix() + "/" + QUrl::toPercentEncoding(objectKey, "/");
    }
    // The package the page would make for version (variant: other content
    // under the same name), made once per brand so that its bytes stay.
    QString package(const QString &version, const QString &variant = QString())
    {
        // The path depends on the brand and version but not on the variant, so making another
        // variant replaces the file.
        const QString path = KPackageBuilder::packagePath(QDir::tempPath(), m_brand, KVersionNumber::tag(version));
        const QString id = version + QLatin1Char('/') + variant;
        // Compresses only when the file holds something else. After package("1.3") the id is
        // "1.3/"; package("1.3", "again") asks for "1.3/again" and builds again over the same
        // path. An unknown version gives an empty string, which never equals an id because an id
        // contains a slash.
        if (m_made.value(version) != id) {
            const QString folder = QDir::tempPath() + "/upgrade-" + version + variant;
            // Version and variant are part of the content, so the packages differ in their bytes
            // and a rollback that restored the wrong one would show.
            TestSupport::writeFile(folder + "/KvSelect.exe", "program " + version.toLatin1() + variant.toLatin1());
            const KResult made = KPackageBuilder::compressDir(path, folder);
            // QVERIFY2 contains a plain return, which does not compile in a function that returns
            // a QString. Inside the lambda it leaves just the lambda: the failure is recorded and
            // package() goes on.
            [&] { QVERIFY2(made, qPrintable(made.message())); }();
            m_made.insert(version, id);
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            m_packageBytes.insert(id, file.readAll());
        }
        return path;
    }
    KUploadRequest request(const QString &version)
    {
        KUploadRequest request;
        request.version = version;
        request.packagePath = package(version);
        // The log checks spell this text out, for example "\n[1.0]\nnotes of 1.0", so a change
        // here has to be made there too.
        request.notes = "notes of " + version;
        return request;
    }
    static QTextCodec *utf8() { return QTextCodec::codecForName("UTF-8"); }

    struct Outcome
    {
        int exitCode = -1;
        // Standard output after the "ready" line: the message of a refused command, or for
        // "splash" the stored names, one on each line.
        QString output;
    };
    // Runs kv_operator once per command on this backend, lets them all start
    // at one moment, and returns how each ended; empty when one did not get ready.
    QList<Outcome> runTogether(const QList<QStringList> &commands)
    {
        // Path of the start signal, passed to each process as its last argument. The name is new
        // for each call, so a file left by an earlier run cannot start a process before the others
        // are ready.
        const QString go = QDir::tempPath() + "/go-" + QUuid::createUuid().toString(QUuid::Id128);
        const KOssSettings where = settings();
        // A client cannot be shared between processes, so each one is told where the storage is
        // and has to make its own.
        const QStringList storage = m_bucket.isLocal() ? QStringList{"local", where.localFolder}
                                                                         : QStringList{"s3", where.endpoint, where.bucket};
        // Copied from this process, so the credentials that initTestCase() put into the
        // environment reach the children as well.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set to "0" explicitly rather than left out, so that a value in the tester's own
        // environment cannot decide how the children behave.
        environment.insert("KV_OSS_ACCEPT_UNGUARDED_WRITES", m_acceptUnguarded ? "1" : "0");
        // Held by pointer because a QProcess cannot be copied. If the function returns early, the
        // destructors end the processes that are still running.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const QStringList &command : commands) {
            processes.push_back(std::make_unique<QProcess>());
            processes.back()->setProcessEnvironment(environment);
            processes.back()->start(TestSupport::testTool("kv_operator"), storage + command + QStringList{go});
        }
        // Waiting for one process after the other is enough: none of them gets the signal before
        // all have reported, so it does not matter which is ready first.
        for (auto &process : processes) {
            // Loops because a read may bring just part of a line. It ends with a complete line, or
            // when 30 seconds pass without output or the process has ended; the line is then not
            // "ready" and the call gives up.
            while (!process->canReadLine() && process->waitForReadyRead(30000)) {
            }
            if (process->readLine().trimmed() != "ready")
                return {};
        }
        // Written after the last "ready", so starting up costs neither process its chance in the
        // race.
        TestSupport::writeFile(go, "go");
        QList<Outcome> outcomes;
        for (auto &process : processes) {
            process->waitForFinished(120000);
            // Outcomes are in the order of the commands, so outcomes[i] belongs to commands[i];
            // the tests use this to tell which version or package won.
            outcomes.append({process->exitCode(), QString::fromUtf8(process->readAllStandardOutput()).trimmed()});
        }
        return outcomes;
    }

    // Conditional writes decide races on S3; a server that ignores them cannot show one.
    bool serverHonoursConditions()
    {
        KOssGuarantees guarantees;
        // A check that fails counts as "not honoured" too, so the race tests are then skipped
        // instead of run on a server whose answer is not known.
        return m_storage->checkGuarantees(guarantees) && guarantees.guardsRecords();
    }
    // The bucket of a server without conditional writes: every write step is refused.
    bool unguarded() const { return m_mode == QLatin1String("noconditions"); }
    static void verifyUnguardedRefusal(const QString &message)
    {
        // The refusal has to name the cause and the setting that lifts it, and must not blame
        // another operator, since no race was lost here.
        QVERIFY2(message.contains("does not guarantee") && message.contains("acceptUnguardedWrites=true")
                     && !message.contains("someone else"),
                 qPrintable(message));
    }

    // Rows: the local folder, and the S3 server's buckets that answer as
    // Amazon S3, as radosgw and (withUnguarded) as a service without conditions.
    static void addBackends(bool withUnguarded = false)
    {
        // openBrand() fetches this column by name, so a test that calls it needs a "backend"
        // column even when it builds its rows itself.
        QTest::addColumn<QString>("backend");
        QTest::newRow("local folder") << "local";
        QTest::newRow("S3") << "s3";
        QTest::newRow("S3 as radosgw") << "s3:radosgw";
        if (withUnguarded)
            QTest::newRow("S3 without conditional writes") << "s3:noconditions";
    }
    // Opens a fresh brand on the row's backend; false (after a skip) when there is no S3 server.
    bool openBrand(bool needsConditions = false)
    {
        QFETCH(QString, backend);
        // "s3:radosgw" splits into the kind "s3" and the mode "radosgw"; "local" and "s3" leave
        // the mode empty.
        m_mode = backend.section(QLatin1Char(':'), 1);
        // One test object serves all rows, so what an earlier row accepted has to be taken back
        // before the client below is made.
        m_acceptUnguarded = false;
        if (!m_bucket.open(backend.section(QLatin1Char(':'), 0, 0), m_mode))
            return false;
        // The run goes into the name to keep rows on one bucket apart. The space makes each
        // address depend on percent-encoding, which the tests undo or repeat when they compare.
        m_brand = QStringLiteral("Acme %1").arg(m_bucket.run());
        // The brand is part of the package path and name, so packages made for the previous brand
        // do not count for this one.
        m_made.clear();
        m_packageBytes.clear();
        // Comes after the bucket is open and the setting is reset, since both go into the client's
        // settings.
        m_storage = client();
        QStringList listed;
        // The special buckets may not have been set up, so a listing asks for them first. A
        // failure here leads to a skip, not to a failed test; the plain kinds need no such
        // question.
        const KResult answered =
            m_mode.isEmpty() ? KResult::success() : m_storage->get_all_objects_in_buket("DRAV_" + m_brand, listed, "txt");
        if (!answered) {
            // Calls qSkip() directly because the QSKIP macro returns without a value, which does
            // not compile in a bool function. The skip alone does not stop the test, hence the
            // false that makes the caller return.
            QTest::qSkip(qPrintable(QStringLiteral("this S3 server has no bucket that answers as %1 (scripts/s3rver.sh makes it): %2")
                                        .arg(m_mode, answered.reason)),
                         __FILE__, __LINE__);
            return false;
        }
        // The bucket without conditional writes is let through on purpose: there the tests expect
        // a refusal, which needs no working condition.
        if (needsConditions && !unguarded() && !serverHonoursConditions()) {
            QTest::qSkip("the S3 server ignores conditional writes (If-Match, If-None-Match), so no race can be decided there",
                         __FILE__, __LINE__);
            return false;
        }
        return true;
    }

private slots:
    void initTestCase()
    {
        // Comes first because the tests build their paths from QDir::tempPath().
        QVERIFY(TestSupport::useOwnTempFolder());
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        // A session token from the surrounding environment belongs to other credentials and would
        // be used together with the two set above.
        qunsetenv("AWS_SESSION_TOKEN");
    }

    // Qt calls this after each row, also after a failed or skipped one. The publishers are locals
    // of the test function and are gone by then, so none is left with a pointer to the deleted
    // client.
    void cleanup() { m_storage.reset(); }

    // Without conditional writes the upload is refused, nothing stored, until
    // the setting accepts the risk.
    void firstUpgradeCreatesBothRecords_data() { addBackends(true); }
    void firstUpgradeCreatesBothRecords()
    {
        if (!openBrand())
            return;
        KReleasePublisher publisher(m_storage.get(), m_brand);
        // Loading succeeds although neither object exists yet: a new brand counts as having empty
        // records, not as an error.
        QVERIFY(publisher.load());
        QVERIFY(publisher.records().isEmpty());
        if (unguarded()) {
            const KResult refused = publisher.upload(request("1.0"), utf8());
            QVERIFY(!refused);
            verifyUnguardedRefusal(refused.message());
            QCOMPARE(stored("Update.txt"), QByteArray("<missing>"));
            // The package is checked as well as the record, so the refusal has to come before the
            // upload of the package and not just before the write of the record.
            QCOMPARE(stored(KPackageBuilder::packageFileName(m_brand, "1_0")), QByteArray("<missing>"));
            m_acceptUnguarded = true;
            // The old client still has the setting it was made with. The publisher below is new
            // for the same reason: the first one was built on the client replaced here.
            m_storage = client();
        }
        KReleasePublisher accepted(m_storage.get(), m_brand);
        QVERIFY(accepted.load());
        const KResult uploaded = accepted.upload(request("1.0"), utf8());
        QVERIFY2(uploaded, qPrintable(uploaded.message()));
        QCOMPARE(storedValue("Softwareinfo/test_Version"), QString("1.0"));
        // The first entry of a new log also starts with a line break, so appending works the same
        // way whether or not a log exists.
        QCOMPARE(stored("UpdateLog.txt"), QByteArray("\n[1.0]\nnotes of 1.0"));
        const KResult released = accepted.release("1.0");
        QVERIFY2(released, qPrintable(released.message()));
        QCOMPARE(storedValue("Softwareinfo/Version"), QString("1.0"));
    }

    // A record and log written by hand (GBK, Windows line ends, a byte-order
    // mark, comments, a list and a duplicate key) go through an upload and a
    // release in storage with only the lines of the record's own keys
    // changed, and the log only gains its entry.
    void handWrittenRecordKeepsItsBytes_data() { addBackends(); }
    void handWrittenRecordKeepsItsBytes()
    {
        if (!openBrand())
            return;
        // Takes the text by value because replace() changes it in place. Expected texts are
        // written with "\n" and pass through the same conversion as the stored ones, so the
        // comparison covers mark, encoding and line ends.
        auto handWritten = [](QString text) {
            return "\xEF\xBB\xBF" + QTextCodec::codecForName("GBK")->fromUnicode(text.replace("\n", "\r\n"));
        };
        // The lines that neither upload nor release owns, apart from Version. A rewrite through
        // QSettings would drop the comment and merge the two Channel lines, so the comparisons
        // below require an edit line by line.
        const QString kept = QStringLiteral("; 版本记录，请勿删除\n[Softwareinfo]\nVersion=1.2\nMirrors=a,b\nChannel=稳定\n"
                                            "Channel=测试\n");
        store("Update.txt", handWritten(kept + "packageUrl=http://old/SP_1_2.zip\n"));
        const QByteArray log = handWritten(QStringLiteral("[1.2]\n第一版\n"));
        store("UpdateLog.txt", log);

        KReleasePublisher publisher(m_storage.get(), m_brand);
        QVERIFY(publisher.load());
        // The codec given is UTF-8 although the stored text is GBK, so the old bytes have to be
        // carried over untouched instead of being decoded and encoded again.
        const KResult uploaded = publisher.upload(request("1.3"), utf8());
        QVERIFY2(uploaded, qPrintable(uploaded.message()));
        const KRecordedPackage package = storedPackage("1.3");
        const QString packageKeys = QStringLiteral("test_packageSha256=%1\ntest_packageSize=%2\n").arg(package.sha256, package.size);
        // packageUrl is replaced where it stands and now names the package under test. The address
        // it held moves to released_packageUrl, because 1.2 is still the released version. The new
        // keys follow at the end of the group.
        QCOMPARE(stored("Update.txt"), handWritten(kept + "packageUrl=" + package.url + "\nreleased_packageUrl=http://old/SP_1_2.zip\n"
                                                   "test_Version=1.3\n" + packageKeys + "test_statementUrl="
                                                   + statementAddress("1.3.testing") + "\n"));
        // The old bytes keep their Windows line ends while the new entry is added with plain "\n",
        // so nothing in the log is converted to match.
        QCOMPARE(stored("UpdateLog.txt"), log + "\n[1.3]\nnotes of 1.3");

        // The same publisher goes on without a new load(), so a successful upload has to leave it
        // with the records as they now stand in storage.
        const KResult released = publisher.release("1.3");
        QVERIFY2(released, qPrintable(released.message()));
        // Version changes in place from 1.2 to 1.3, the test_ keys lose their prefix, and the old
        // address moves on to previous_packageUrl. No previous SHA-256 or size appears, since the
        // handwritten record had none for 1.2.
        QCOMPARE(stored("Update.txt"), handWritten(QString(kept).replace("Version=1.2", "Version=1.3") + "packageUrl=" + package.url
                                                   + "\nprevious_Version=1.2\nprevious_packageUrl=http://old/SP_1_2.zip\n"
                                                   + QString(packageKeys).remove("test_") + "statementUrl="
                                                   + statementAddress("1.3.released") + "\n"));
    }

private:
    // The log entry text of an upload of version (variant: a second upload of it).
    static QString notesOf(const QString &version, const QString &variant = QString())
    {
        return "notes of " + version + (variant.isEmpty() ? QString() : " " + variant);
    }

    // The log written by a sequence, from its entries in order: "1.3" (an
    // upload's notes), "1.3+again" (the notes of a variant), "1.5<1.3/1.4"
    // (1.5 rolled forward to 1.3's package in place of 1.4).
    static QByteArray expectedLog(const QStringList &entries)
    {
        // Holds the latest text of each version, because a roll-forward entry is built from the
        // notes of the version it restores.
        QMap<QString, QString> texts;
        QByteArray log;
        for (const QString &entry : entries) {
            // "1.5<1.3/1.4" gives version 1.5, restored 1.3 and withdrawn 1.4; "1.3+again" gives
            // version 1.3 with the variant "again".
            QString version = entry.section('<', 0, 0).section('+', 0, 0);
            QString text = notesOf(version, entry.section('+', 1));
            if (entry.contains('<')) {
                const QString restored = entry.section('<', 1).section('/', 0, 0);
                const QString withdrawn = entry.section('/', 1);
                // Uses the publisher's own function for the wording, so the log comparison checks
                // which versions are named, whose notes are used and where the entry stands, not
                // the phrasing.
                text = KReleasePublisher::rollForwardNotes({withdrawn, restored, version}, texts.value(restored), utf8());
            }
            // Kept for roll-forwards too: in "1.7<1.5/1.6" the notes restored are those of 1.5,
            // themselves made from the notes of 1.3.
            texts.insert(version, text);
            log += "\n[" + version.toUtf8() + "]\n" + text.toUtf8();
        }
        return log;
    }

    // Each version the record names has its package stored as recorded: the
    // object its address names holds that SHA-256 and size.
    void checkRecordedPackages()
    {
        const QMap<QString, QString> record = storedRecord();
        // While a version is under test, packageUrl belongs to it and the released address is in
        // released_packageUrl. Without a test version packageUrl is the released one. SHA-256 and
        // size have keys of their own in both states and do not move.
        const bool testing = !record.value("test_Version").isEmpty();
        const QList<QStringList> packages{
            {"Version", testing ? "released_packageUrl" : "packageUrl", "packageSha256", "packageSize"},
            {"test_Version", "packageUrl", "test_packageSha256", "test_packageSize"},
            {"previous_Version", "previous_packageUrl", "previous_packageSha256", "previous_packageSize"}};
        for (const QStringList &keys : packages) {
            // A version that is absent or empty has no package to check, such as previous_Version
            // after a rollback.
            if (record.value(keys[0]).isEmpty())
                continue;
            // path() decodes the %20 of the brand, and the last part is the object name inside the
            // brand's folder, which is what stored() takes.
            const QString name = QUrl(record.value(keys[1])).path().section('/', -1);
            const QByteArray content = stored(name);
            // stored() reports a missing or unreadable object by a text that starts with '<'; a
            // package never does, as zip files start with "PK".
            QVERIFY2(!name.isEmpty() && !content.startsWith('<'), qPrintable(keys[0] + " " + record.value(keys[1])));
            QCOMPARE(record.value(keys[2]), QString(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
            QCOMPARE(record.value(keys[3]), QString::number(content.size()));
        }
    }

    QStringList storedPackageNames()
    {
        QStringList names;
        // Wrapped in a lambda because the macro's plain return does not fit a function that
        // returns a list. After a failure the names found so far are returned.
        [&] { QVERIFY(m_storage->get_all_objects_in_buket(("DRAV_" + m_brand), names, "zip")); }();
        return names;
    }

    // Runs one step ("upload 1.3", "upload! 1.3+again" confirmed with other
    // content, "release", "rollback", "store 2.0" a package put there by hand).
    KResult runStep(const QString &step)
    {
        // Each step gets a new publisher, so what it knows of earlier steps comes from storage
        // alone.
        KReleasePublisher publisher(m_storage.get(), m_brand);
        const KResult loaded = publisher.load();
        if (!loaded)
            return loaded;
        const QString action = step.section(' ', 0, 0);
        // "upload! 1.3+again" splits into the action "upload!", the version "1.3" and the variant
        // "again"; the exclamation mark stands for the operator's confirmation.
        const QString version = step.section(' ', 1).section('+', 0, 0);
        const QString variant = step.section('+', 1);
        if (action.startsWith("upload")) {
            KUploadRequest request;
            request.version = version;
            request.packagePath = package(version, variant);
            request.notes = notesOf(version, variant);
            request.confirmed = action.endsWith('!');
            return publisher.upload(request, utf8());
        }
        if (action == "release")
            return publisher.release(publisher.records().version.testVersion());
        if (action == "rollback")
            return publisher.rollback(utf8());
        // Reached for "store": writes the package object and leaves record and log alone, so the
        // number is known from the stored file name only.
        store(KPackageBuilder::packageFileName(m_brand, KVersionNumber::tag(version)), "made by hand");
        return KResult::success();
    }

private slots:
    // Sequences of steps on one brand, and after each of them: the proposed
    // next version, the record's versions, the log's text and the stored
    // packages with the bytes each holds. A refused step changes nothing.
    // Every recorded SHA-256 and size are those of the package stored, and
    // Version never goes down.
    void publishingSequences_data()
    {
        QTest::addColumn<QString>("backend");
        // A step is "action | expectations". V, T, P and R are versions in the record, next is the
        // proposed number, log and zip list the entries and packages, and refused gives part of
        // the reason. What is not named is not compared; an empty value such as "T=" demands that
        // the key is empty or absent.
        QTest::addColumn<QStringList>("steps");
        for (const char *backend : {"local", "s3"}) {
            // Withdrawing 1.4 publishes 1.3's package again as 1.5, written "1_5:1.3". That leaves
            // no previous version, so a second rollback is refused. 1.45 is refused because
            // numbers compare as decimals, 1.45 being below 1.5. The last rollback restores 1.5,
            // so 1.7 again holds the bytes of 1.3.
            QTest::addRow("%s: a rollback rolls forward, numbers go on", backend) << backend << QStringList{
                "upload 1.2   | next=1.3 V= T=1.2 P= R= log=1.2 zip=1_2",
                "release      | next=1.3 V=1.2 T= log=1.2",
                "upload 1.3   | next=1.4 V=1.2 T=1.3",
                "release      | V=1.3 T= P=1.2",
                "upload 1.4   | T=1.4",
                "release      | next=1.5 V=1.4 P=1.3 log=1.2,1.3,1.4 zip=1_2,1_3,1_4",
                "rollback     | next=1.6 V=1.5 T= P= R=1.3 log=1.2,1.3,1.4,1.5<1.3/1.4 zip=1_2,1_3,1_4,1_5:1.3",
                "rollback     | refused=holds no previous version to roll back to",
                "upload 1.4   | refused=is not above 1.5, the highest version number",
                "upload! 1.5  | refused=was released",
                "upload 1.45  | refused=is not above 1.5, the highest version number",
                "upload 1.6   | next=1.7 V=1.5 T=1.6 R=1.3 log=1.2,1.3,1.4,1.5<1.3/1.4,1.6",
                "release      | V=1.6 T= P=1.5 R=",
                "rollback     | next=1.8 V=1.7 P= R=1.5 log=1.2,1.3,1.4,1.5<1.3/1.4,1.6,1.7<1.5/1.6 "
                "zip=1_2,1_3,1_4,1_5:1.3,1_6,1_7:1.3",
            };
            // With 1.4 under test the rollback has to take 1.5, and 1.4 stays pending but can no
            // longer be released, since Version would go down. Its upload may still be replaced;
            // the old log entry then goes and the new one stands at the end, after 1.5.
            QTest::addRow("%s: a rollback while a version is under test", backend) << backend << QStringList{
                "upload 1.2   |", "release |", "upload 1.3 |",
                "release      | V=1.3 P=1.2",
                "upload 1.4   | next=1.5 T=1.4",
                "rollback     | next=1.6 V=1.5 T=1.4 P= R=1.2 log=1.2,1.3,1.4,1.5<1.2/1.3 zip=1_2,1_3,1_4,1_5:1.2",
                "release      | refused=which is not above the released version 1.5",
                "upload! 1.4+again | next=1.6 V=1.5 T=1.4 log=1.2,1.3,1.5<1.2/1.3,1.4+again zip=1_2,1_3,1_4:1.4+again,1_5:1.2",
                "upload 1.6   | T=1.6 log=1.2,1.3,1.5<1.2/1.3,1.4+again,1.6",
                "release      | next=1.7 V=1.6 T= P=1.5 R=",
            };
            // Uploading 1.4 over the pending 1.3 leaves the package and log entry of 1.3 in place,
            // yet previous becomes 1.2, as 1.3 was never released. A package stored by hand counts
            // as used too: 2.0 moves the proposal to 2.1 although no record names it.
            QTest::addRow("%s: numbers are used once", backend) << backend << QStringList{
                "upload 1.2   |", "release |",
                "upload 1.3   | next=1.4 T=1.3",
                "upload 1.3   | refused=is the pending test version; replacing its upload must be confirmed",
                "upload! 1.3+again | T=1.3 log=1.2,1.3+again zip=1_2,1_3:1.3+again",
                "upload 1.25  | refused=is not above 1.3",
                "upload! 1.2  | refused=was released",
                "upload 1.4   | next=1.5 V=1.2 T=1.4 log=1.2,1.3+again,1.4",
                "release      | V=1.4 T= P=1.2",
                "upload! 1.3  | refused=is not above 1.4",
                "store 2.0    | next=2.1 zip=1_2,1_3:1.3+again,1_4,2_0:hand",
                "upload 1.5   | refused=is not above 2.0",
                "upload 2.1   | next=2.2 V=1.4 T=2.1",
            };
        }
    }
    void publishingSequences()
    {
        QFETCH(QStringList, steps);
        if (!openBrand())
            return;
        double highestReleased = 0;
        for (const QString &line : steps) {
            const QString step = line.section('|', 0, 0).trimmed();
            QMap<QString, QString> expected;
            // Splits at spaces, so the expected values contain none; lists use commas.
            for (const QString &item : line.section('|', 1).split(' ', Qt::SkipEmptyParts))
                expected.insert(item.section('=', 0, 0), item.section('=', 1));
            // The reason does contain spaces, so it is taken whole to the end of the line and
            // replaces the single word the loop stored. For this reason "refused=" stands last in
            // its step.
            if (line.contains("refused="))
                expected.insert("refused", line.section("refused=", 1).trimmed());
            const QByteArray recordBefore = stored("Update.txt");
            const QByteArray logBefore = stored("UpdateLog.txt");

            const KResult result = runStep(step);
            if (expected.contains("refused")) {
                QVERIFY2(!result, qPrintable(step));
                QVERIFY2(result.reason.contains(expected.value("refused")), qPrintable(step + ": " + result.message()));
                QCOMPARE(stored("Update.txt"), recordBefore);
                QCOMPARE(stored("UpdateLog.txt"), logBefore);
                // The state is the one already checked after the step before, so the remaining
                // checks are left out.
                continue;
            }
            QVERIFY2(result, qPrintable(step + ": " + result.message()));
            // Loaded anew, so the proposed number is worked out from what is stored and not from
            // what the publisher that ran the step remembers.
            KReleasePublisher reloaded(m_storage.get(), m_brand);
            QVERIFY(reloaded.load());
            if (expected.contains("next"))
                QCOMPARE(reloaded.proposedVersion(), expected.value("next"));
            const QMap<QString, QString> record = storedRecord();
            const QMap<QString, QString> keys{{"V", "Version"}, {"T", "test_Version"}, {"P", "previous_Version"},
                                              {"R", "restored_Version"}};
            for (auto key = keys.cbegin(); key != keys.cend(); ++key) {
                // A key missing from the record reads as an empty string, so "T=" holds whether
                // the key was removed or left empty.
                if (expected.contains(key.key()))
                    QVERIFY2(record.value(key.value()) == expected.value(key.key()),
                             qPrintable(step + ": " + key.value() + " is " + record.value(key.value())));
            }
            if (expected.contains("log"))
                QCOMPARE(stored("UpdateLog.txt"), expectedLog(expected.value("log").split(',')));
            if (expected.contains("zip")) {
                QStringList names;
                for (const QString &item : expected.value("zip").split(',')) {
                    const QString name = KPackageBuilder::packageFileName(m_brand, item.section(':', 0, 0));
                    names << name;
                    // "1_5:1.3" means that the object with tag 1_5 holds the package of 1.3.
                    // Without a colon the tag names its own source, with "1_2" read as version
                    // 1.2.
                    const QString source = item.contains(':') ? item.section(':', 1) : item.section(':', 0, 0).replace('_', '.');
                    // "1.3+again" becomes the id "1.3/again" and a plain "1.3" becomes "1.3/", the
                    // form package() stores its bytes under.
                    const QByteArray bytes = source == "hand" ? QByteArray("made by hand")
                                                              : m_packageBytes.value(source.section('+', 0, 0) + '/' + source.section('+', 1));
                    // Empty bytes mean that no such package was made, so a mistyped row fails here
                    // and is not taken for a match.
                    QVERIFY2(!bytes.isEmpty() && stored(name) == bytes, qPrintable(step + ": " + name + " is not " + source));
                }
                // Compared as an ordered list, so a package the row does not name fails too, and
                // the items of zip= have to stand in the order the listing returns.
                QCOMPARE(storedPackageNames(), names);
            }
            checkRecordedPackages();
            const double released = KVersionNumber::value(record.value("Version"));
            // Equal is allowed because uploads leave Version as it is; a release or a rollback has
            // to raise it.
            QVERIFY2(released >= highestReleased, qPrintable(step + ": Version went down"));
            highestReleased = released;
        }
    }

    // The record after upload, release and rollback: every key.
    void recordKeysThroughUploadReleaseAndRollForward_data() { addBackends(); }
    void recordKeysThroughUploadReleaseAndRollForward()
    {
        if (!openBrand())
            return;
        using Record = QMap<QString, QString>;
        const QString oldUrl = "http://x/SP_1_2.zip";
        // Has neither SHA-256 nor size for 1.2, so the later comparisons also show that no such
        // values are made up for it.
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\npackageUrl=" + oldUrl.toLatin1() + "\n");
        store("UpdateLog.txt", "\n[1.2]\nfirst release");
        KReleasePublisher publisher(m_storage.get(), m_brand);
        QVERIFY(publisher.load());

        KResult result = publisher.upload(request("1.3"), utf8());
        QVERIFY2(result, qPrintable(result.message()));
        const KRecordedPackage p13 = storedPackage("1.3");
        QCOMPARE(p13.sha256.size(), 64);
        // 1.2 stays the released version, so its address is kept in released_packageUrl while
        // packageUrl and the test_ keys describe 1.3.
        QCOMPARE(storedRecord(), (Record{{"Version", "1.2"}, {"test_Version", "1.3"}, {"packageUrl", p13.url},
                                         {"test_packageSha256", p13.sha256}, {"test_packageSize", p13.size},
                                         {"released_packageUrl", oldUrl}, {"test_statementUrl", statementAddress("1.3.testing")}}));

        result = publisher.release("1.3");
        QVERIFY2(result, qPrintable(result.message()));
        // The keys of the test are gone, not just emptied, because the whole map is compared. The
        // statement address changes from the "testing" to the "released" one.
        QCOMPARE(storedRecord(), (Record{{"Version", "1.3"}, {"packageUrl", p13.url}, {"packageSha256", p13.sha256},
                                         {"packageSize", p13.size}, {"previous_Version", "1.2"},
                                         {"previous_packageUrl", oldUrl}, {"statementUrl", statementAddress("1.3.released")}}));

        QVERIFY(publisher.upload(request("1.4"), utf8()));
        QVERIFY(publisher.release("1.4"));
        const KRecordedPackage p14 = storedPackage("1.4");
        // 1.3 moves to the previous_ keys, this time with its SHA-256 and size, and nothing of 1.2
        // remains: the record goes back one version only.
        QCOMPARE(storedRecord(), (Record{{"Version", "1.4"}, {"packageUrl", p14.url}, {"packageSha256", p14.sha256},
                                         {"packageSize", p14.size}, {"previous_Version", "1.3"}, {"previous_packageUrl", p13.url},
                                         {"previous_packageSha256", p13.sha256}, {"previous_packageSize", p13.size},
                                         {"statementUrl", statementAddress("1.4.released")}}));

        result = publisher.rollback(utf8());
        QVERIFY2(result, qPrintable(result.message()));
        const KRecordedPackage p15 = storedPackage("1.5");
        // The rollback stores the old package under a new name, so the content is that of 1.3
        // while the address is that of 1.5.
        QCOMPARE(p15.sha256, p13.sha256);
        // The previous_ keys are gone and restored_Version says where the package came from.
        // Without a previous version, another rollback is refused until something newer is
        // released.
        QCOMPARE(storedRecord(), (Record{{"Version", "1.5"}, {"packageUrl", p15.url}, {"packageSha256", p13.sha256},
                                         {"packageSize", p13.size}, {"restored_Version", "1.3"},
                                         {"statementUrl", statementAddress("1.5.released")}}));
    }

    // Release reads the package through the address customers download it
    // from: an address that does not answer, refuses (a private bucket's 403)
    // or serves other bytes refuses the release, naming the address and the
    // answer; with the check turned off the release goes ahead.
    void releaseChecksWhatCustomersDownload_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("refusal");
        // The three bytes "zip" are what the record below describes by SHA-256 and size; the row
        // "other bytes" sends "zip!", which is four.
        const QByteArray served = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nzip";
        const QByteArray forbidden = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        QTest::newRow("served as recorded") << "local" << served << true << "";
        QTest::newRow("private bucket") << "local" << forbidden << true << "answered \"HTTP 403 Forbidden\"";
        QTest::newRow("other bytes") << "local" << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nzip!") << true
                                     << "serves 4 bytes with SHA-256";
        // An empty answer stands for a server that is not there: the test closes the port before
        // the release.
        QTest::newRow("no server") << "local" << QByteArray() << true << "answered \"Connection refused\"";
        QTest::newRow("check turned off") << "local" << forbidden << false << "";
    }
    void releaseChecksWhatCustomersDownload()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, check);
        QFETCH(QString, refusal);
        if (!openBrand())
            return;
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server lives in the test's own thread, so it can answer only while events are
        // processed during release(). It sends the same answer whatever is requested.
        connect(&server, &QTcpServer::newConnection, &server, [&] {
            QTcpSocket *client = server.nextPendingConnection();
            // A GET fits in one read.
            connect(client, &QTcpSocket::readyRead, client, [client, answer] {
                client->readAll();
                client->write(answer);
                // Closes after the pending bytes are sent, so the answer arrives whole.
                client->disconnectFromHost();
            });
        });
        // Read before the server may be closed, because a closed server reports port 0. The row
        // without a server thus uses a port that was free a moment ago.
        const quint16 port = server.serverPort();
        if (answer.isEmpty())
            server.close();
        const QString address = QStringLiteral("http://127.0.0.1:%1/DRAV_Acme/SP_Acme_1_3.zip").arg(port);
        // The record is written by hand with the address of the test's server, so the release has
        // to go by the recorded address; no package is stored for this brand.
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\npackageUrl=" + address.toLatin1()
                                  + "\ntest_packageSha256=" + QCryptographicHash::hash("zip", QCryptographicHash::Sha256).toHex()
                                  + "\ntest_packageSize=3\n";
        store("Update.txt", record);
        KReleasePublisher publisher(m_storage.get(), m_brand);
        publisher.setAddressCheck(check);
        QVERIFY(publisher.load());
        const KResult result = publisher.release("1.3");
        if (refusal.isEmpty()) {
            QVERIFY2(result, qPrintable(result.message()));
            QCOMPARE(storedValue("Softwareinfo/Version"), QString("1.3"));
            return;
        }
        QVERIFY(!result);
        QCOMPARE(result.object, address);
        // Compared from the start only, because the reason may go on, for example with the SHA-256
        // of the bytes received.
        QVERIFY2(result.reason.startsWith(refusal), qPrintable(result.reason));
        QCOMPARE(stored("Update.txt"), record);
    }

    // Rollback is refused, with the record left as it is, when there is no
    // previous version or its package is not stored as the record says.
    void rollbackRefusals_data()
    {
        QTest::addColumn<QString>("backend");
        // %URL% stands for the package's address, which is known only once the test has opened its
        // brand.
        QTest::addColumn<QByteArray>("previous");
        QTest::addColumn<QByteArray>("storedPackage");
        QTest::addColumn<QString>("reason");
        QTest::newRow("never released before") << "local" << QByteArray() << QByteArray()
                                               << "holds no previous version to roll back to";
        QTest::newRow("previous not a number") << "local" << QByteArray("previous_Version=inf\nprevious_packageUrl=%URL%\n")
                                               << QByteArray("zip") << "holds the previous version \"inf\", which is not a version number";
        QTest::newRow("previous without address") << "local" << QByteArray("previous_Version=1.1\n") << QByteArray()
                                                  << "holds no address of the package of version 1.1";
        QTest::newRow("package gone") << "local" << QByteArray("previous_Version=1.1\nprevious_packageUrl=%URL%\n") << QByteArray()
                                      << "the package of version 1.1 is no longer stored";
        // "zip, but longer" has 15 bytes while the record says 3, so the size alone shows that the
        // package is not the recorded one.
        QTest::newRow("package of another size")
            << "local" << QByteArray("previous_Version=1.1\nprevious_packageUrl=%URL%\nprevious_packageSize=3\n")
            << QByteArray("zip, but longer") << "holds 15 bytes, but the package of version 1.1 had 3";
    }
    void rollbackRefusals()
    {
        QFETCH(QByteArray, previous);
        QFETCH(QByteArray, storedPackage);
        QFETCH(QString, reason);
        if (!openBrand())
            return;
        const QString packageName = KPackageBuilder::packageFileName(m_brand, "1_1");
        previous.replace("%URL%", addressOf(key(packageName)).toUtf8());
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\npackageUrl=http://x/SP_1_2.zip\n" + previous;
        store("Update.txt", record);
        // An empty column means that the package is not stored, which is different from storing an
        // empty object.
        if (!storedPackage.isEmpty())
            store(packageName, storedPackage);
        KReleasePublisher publisher(m_storage.get(), m_brand);
        QVERIFY(publisher.load());
        const KResult result = publisher.rollback(utf8());
        QVERIFY(!result);
        // Refused, not Conflict: the stored state itself rules the rollback out, and nobody else
        // has changed anything.
        QVERIFY(result.is(KResult::Kind::Refused));
        QCOMPARE(result.reason, reason);
        QCOMPARE(stored("Update.txt"), record);
    }

    // Both loaded the same records; the one who publishes second is refused
    // before anything of it is stored.
    void secondOfTwoPublishersIsRefused_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        for (const char *backend : {"local", "s3", "s3:radosgw"}) {
            QTest::addRow("%s: upload, upload", backend) << backend << "upload" << "upload";
            QTest::addRow("%s: release, upload", backend) << backend << "release" << "upload";
            QTest::addRow("%s: upload, release", backend) << backend << "upload" << "release";
        }
    }
    void secondOfTwoPublishersIsRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        if (!openBrand())
            return;
        store("Update.txt", kRecord);
        store("UpdateLog.txt", kLog);
        // A client of its own, so the second publisher shares nothing in memory with the first and
        // can learn of the change from storage alone.
        const std::unique_ptr<KOssFunc> otherStorage = client();
        KReleasePublisher one(m_storage.get(), m_brand);
        KReleasePublisher other(otherStorage.get(), m_brand);
        // The record names a package at an address that does not exist.
        one.setAddressCheck(false);
        other.setAddressCheck(false);
        // Both load before either publishes; a later load would show the second one the new state
        // and there would be no conflict.
        QVERIFY(one.load());
        QVERIFY(other.load());
        // A release is always of 1.3, the version under test in kRecord; the version passed in
        // counts for uploads only.
        auto publish = [&](KReleasePublisher &publisher, const QString &what, const QString &version) {
            return what == QLatin1String("upload") ? publisher.upload(request(version), utf8()) : publisher.release("1.3");
        };
        const KResult won = publish(one, first, "1.4");
        QVERIFY2(won, qPrintable(won.message()));
        const QByteArray record = stored("Update.txt");
        const QByteArray log = stored("UpdateLog.txt");

        // 1.5 would be a valid number after 1.4 as well, so the refusal can only come from the
        // change of the records.
        const KResult lost = publish(other, second, "1.5");
        QVERIFY(!lost);
        QVERIFY(lost.is(KResult::Kind::Conflict));
        QVERIFY2(lost.reason.contains("by someone else"), qPrintable(lost.message()));
        QCOMPARE(stored("Update.txt"), record);
        QCOMPARE(stored("UpdateLog.txt"), log);
        QCOMPARE(stored(KPackageBuilder::packageFileName(m_brand, "1_5")), QByteArray("<missing>"));
        // A conflict makes the publisher drop its records, and a further upload is refused until
        // load() is called again. This keeps an operator from publishing on a state already known
        // to be old.
        QVERIFY(!other.isLoaded());
        QVERIFY(other.upload(request("1.5"), utf8()).is(KResult::Kind::Refused));
    }

    // Someone writes while the package goes up: the conditional writes notice,
    // and whatever the winner wrote stays.
    void changeDuringTheUpload_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("changed");
        for (const char *backend : {"local", "s3", "s3:radosgw"}) {
            QTest::addRow("%s: record", backend) << backend << "Update.txt";
            QTest::addRow("%s: log", backend) << backend << "UpdateLog.txt";
        }
    }
    void changeDuringTheUpload()
    {
        QFETCH(QString, changed);
        // Conditional writes are required because the change comes after the publisher has loaded
        // and begun its upload.
        if (!openBrand(true))
            return;
        store("Update.txt", kRecord);
        store("UpdateLog.txt", kLog);
        // Each content differs from the one loaded and is still a plausible record or log, so it
        // can be lost only by being overwritten.
        const QByteArray otherContent = changed == QLatin1String("Update.txt")
                                            ? QByteArray("[Softwareinfo]\nVersion=1.3\npackageUrl=http://x/SP_1_3.zip\n")
                                            : QByteArray(kLog + "\n[1.3.1]\nhot fix");
        // Another program that takes no lock, writing whatever is stored.
        const std::unique_ptr<KOssFunc> otherStorage = client();
        KReleasePublisher publisher(m_storage.get(), m_brand);
        QVERIFY(publisher.load());
        // Starts as a failure so that the first progress call writes. After a success later calls
        // leave the object alone; after a failed write the next call tries again.
        KResult written = KResult::failure(QStringLiteral("not written"));
        publisher.setProgress([&](const QString &, qint64, qint64) {
            if (!written)
                written = otherStorage->writeObject(key(changed), otherContent, KOssCondition::always());
            return true;
        });
        const KResult result = publisher.upload(request("1.4"), utf8());
        // Checked first, because without the foreign write the results below would say nothing
        // about a race.
        QVERIFY2(written, qPrintable(written.reason));
        QVERIFY(!result);
        QVERIFY(result.is(KResult::Kind::Conflict));
        QCOMPARE(result.object, key(changed));
        QVERIFY2(result.reason.startsWith("was changed by someone else"), qPrintable(result.message()));
        QCOMPARE(stored(changed), otherContent);
        // When the log was the object changed, the record has to be the old one: a record naming
        // 1.4 without its log entry would be half a publication.
        QCOMPARE(stored("Update.txt"), changed == QLatin1String("Update.txt") ? otherContent : kRecord);
        // The log written before the record lost went back to what it was.
        QCOMPARE(stored("UpdateLog.txt"), changed == QLatin1String("UpdateLog.txt") ? otherContent : kLog);
    }

    // Two programs publish at the same moment: one wins, the other is told,
    // and the stored record and log are those of the winner, whole.
    void twoProcessesPublishAtOnce_data() { addBackends(true); }
    void twoProcessesPublishAtOnce()
    {
        if (!openBrand(true))
            return;
        store("Update.txt", kRecord);
        store("UpdateLog.txt", kLog);
        const QStringList versions{"1.4", "1.5"};
        // Both packages are made while the arguments are built, so no time in the race goes into
        // compressing them.
        const QList<Outcome> outcomes = runTogether({{"publish", m_brand, package(versions[0]), versions[0]},
                                                     {"publish", m_brand, package(versions[1]), versions[1]}});
        QCOMPARE(outcomes.size(), 2);
        if (unguarded()) {
            for (const Outcome &outcome : outcomes) {
                // On a server without conditions there is no winner: both are refused, and record
                // and log stay as they were.
                QCOMPARE(outcome.exitCode, 1);
                verifyUnguardedRefusal(outcome.output);
            }
            QCOMPARE(stored("Update.txt"), kRecord);
            QCOMPARE(stored("UpdateLog.txt"), kLog);
            return;
        }
        QStringList winners;
        QString refusal;
        for (int i = 0; i < 2; ++i) {
            if (outcomes[i].exitCode == 0)
                winners << versions[i];
            else
                refusal = outcomes[i].output;
        }
        // Two winners would mean that one overwrote the other unnoticed, none that both gave way.
        QCOMPARE(winners.size(), 1);
        QVERIFY2(refusal.contains("someone else") || refusal.contains("another program"), qPrintable(refusal));
        const QString winner = winners.first();
        QCOMPARE(storedValue("Softwareinfo/test_Version"), winner);
        // An upload changes the version under test only, so 1.2 stays released whoever wins.
        QCOMPARE(storedValue("Softwareinfo/Version"), QString("1.2"));
        // The log has to hold the winner's entry alone; an entry of the loser that was left behind
        // or mixed in would show here.
        QCOMPARE(stored("UpdateLog.txt"), kLog + "\n[" + winner.toLatin1() + "]\nnotes of " + winner.toLatin1());
        // The recorded address is percent-encoded because of the space in the brand, so it is
        // decoded before it is compared with the object key.
        const QString address = QUrl::fromPercentEncoding(storedValue("Softwareinfo/packageUrl").toUtf8());
        QVERIFY2(address.endsWith(key(KPackageBuilder::packageFileName(m_brand, KVersionNumber::tag(winner)))), qPrintable(address));
    }

    // Two programs add splash images at the same moment: every image gets a
    // name of its own and none is lost.
    // Two programs upload one version of a new brand at once, with packages
    // large enough to go up in parts and of one size: one wins, and the record
    // names the SHA-256 of the package that is stored, which is the winner's.
    void twoProcessesUploadOneVersionAtOnce_data() { addBackends(); }
    void twoProcessesUploadOneVersionAtOnce()
    {
        if (!openBrand(true))
            return;
        const QString name = KPackageBuilder::packageFileName(m_brand, "1_0");
        QStringList packages;
        QList<QByteArray> contents;
        for (const char *which : {"first", "second"}) {
            // Bytes that do not shrink are stored as they are: two packages of one size.
            QByteArray noise(24 * 1024 * 1024, Qt::Uninitialized);
            // Seeded from the name, so the two packages differ from each other. The range is
            // counted in quint32 values, hence the size divided by 4.
            QRandomGenerator(qHash(QByteArray(which))).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
            const QString folder = QDir::tempPath() + QStringLiteral("/%1-upgrade").arg(which);
            QVERIFY(TestSupport::writeFile(folder + "/KvSelect.exe", noise));
            // Each package lies in a folder of its own but has the same file name, since both are
            // uploaded as the same version.
            packages << QDir::tempPath() + QStringLiteral("/%1/").arg(which) + name;
            QVERIFY(QDir().mkpath(QFileInfo(packages.last()).path()));
            QVERIFY(KPackageBuilder::compressDir(packages.last(), folder));
            QFile package(packages.last());
            QVERIFY(package.open(QIODevice::ReadOnly));
            contents << package.readAll();
        }
        // With equal sizes a mixture of the two uploads could not be noticed by the size, so the
        // checks below have to rest on SHA-256 and content.
        QCOMPARE(contents[0].size(), contents[1].size());
        const QList<Outcome> outcomes = runTogether({{"publish", m_brand, packages[0], "1.0"},
                                                     {"publish", m_brand, packages[1], "1.0"}});
        QCOMPARE(outcomes.size(), 2);
        QList<int> winners;
        for (int i = 0; i < 2; ++i) {
            if (outcomes[i].exitCode == 0)
                winners << i;
            else
                QVERIFY2(outcomes[i].output.contains("someone else") || outcomes[i].output.contains("another program"),
                         qPrintable(outcomes[i].output));
        }
        QVERIFY2(winners.size() == 1, qPrintable(outcomes[0].output + " | " + outcomes[1].output));
        const QByteArray package = stored(name);
        // Record and package are separate objects, so the loser's package could end up under the
        // winner's record. This check ties the record to the stored bytes, and the next one ties
        // those bytes to the process that reported success.
        QCOMPARE(storedValue("Softwareinfo/test_packageSha256"),
                 QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex()));
        QVERIFY(package == contents[winners.first()]);
    }

    void twoProcessesAddSplashImagesAtOnce_data() { addBackends(true); }
    void twoProcessesAddSplashImagesAtOnce()
    {
        if (!openBrand(true))
            return;
        const int times = 8;
        QStringList images;
        for (const char *which : {"first", "second"}) {
            images << QDir::tempPath() + QStringLiteral("/%1.jpg").arg(which);
            QVERIFY(TestSupport::writeFile(images.last(), QByteArray("image of the ") + which + " program"));
        }
        // Each process adds its one image eight times, so the two compete for a free name again
        // and again and not just once at the start.
        const QList<Outcome> outcomes = runTogether({{"splash", m_brand, images[0], QString::number(times)},
                                                     {"splash", m_brand, images[1], QString::number(times)}});
        QCOMPARE(outcomes.size(), 2);
        if (unguarded()) {
            for (const Outcome &outcome : outcomes) {
                QCOMPARE(outcome.exitCode, 1);
                verifyUnguardedRefusal(outcome.output);
            }
            QStringList names;
            // A failed exit alone does not show that nothing was stored, so the listing has to be
            // empty too.
            QVERIFY(m_storage->get_all_objects_in_buket("DRAV_" + m_brand, names, "jpg"));
            QCOMPARE(names.size(), 0);
            return;
        }
        QSet<QString> allNames;
        for (int i = 0; i < 2; ++i) {
            // Unlike publishing, this race has no loser: both processes have to store all their
            // images.
            QCOMPARE(outcomes[i].exitCode, 0);
            const QStringList names = outcomes[i].output.split('\n', Qt::SkipEmptyParts);
            QCOMPARE(names.size(), times);
            for (const QString &name : names) {
                // Read back under the reported name. If both processes had been given the same
                // name, it would hold one image only and the check would fail for the other.
                QCOMPARE(stored(name), QByteArray(i == 0 ? "image of the first program" : "image of the second program"));
                allNames.insert(name);
            }
        }
        QSet<QString> expected;
        // With 8 additions each the names are Splash.jpg and Splash1.jpg to Splash15.jpg, so no
        // number may be skipped or used twice.
        for (int number = 0; number < 2 * times; ++number)
            expected.insert(number == 0 ? QString("Splash.jpg") : QString("Splash%1.jpg").arg(number));
        QCOMPARE(allNames, expected);
    }
};

// The tests need an event loop for sockets and processes but no windows, so they also run on a
// machine without a display.
QTEST_GUILESS_MAIN(TestPublisher)
#include "tst_publisher.moc"
