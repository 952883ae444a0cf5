/*
 * Drives the release publisher and verifier end to end, once per backend and case. A test first
 * calls openBrand(), which sets the brand and storage that nearly every helper relies on, then
 * builds up releases with publish(), each call using a new publisher that loads what the last one
 * left in the bucket. From there a test either edits objects through store() and asks verify() for
 * its findings, or compares snapshot() before and after a step that must leave the bucket
 * untouched. Key pairs are files shared by name across the rows, while cleanup() drops the storage
 * after each row.
 */
#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KReleasePublisher.h"
#include "KReleaseVerifier.h"
#include "KStatementVerifier.h"
#include "KVersionNumber.h"
#include "TestBucket.h"
#include "TestSupport.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QUuid>
#include <QtTest>

#include <memory>

// Signed release statements on a bucket in a local folder and on the loopback
// S3 server (KV_TEST_S3_ENDPOINT): what publishing stores, what the verifier
// finds when someone changes the bucket by hand, keys that may not sign, keys
// rotated over two releases, and dry runs that write nothing.
class TestVerify : public QObject
{
    Q_OBJECT

private:
    TestBucket m_bucket;
    QTemporaryDir m_keys;
    // Part of every object key and package name, so key(), package() and snapshot() give useful
    // results only after openBrand() has set it.
    QString m_brand;
    // Publishers and verifiers get only the raw pointer, so this must outlive their use within a
    // row; cleanup() resets it.
    std::unique_ptr<KOssFunc> m_storage;

    KOssSettings settings() const { return m_bucket.settings(); }
    // With brand Acme7, key("Update.txt") gives "DRAV_Acme7/Update.txt". Both arguments go into
    // one arg() call, so a percent sign in the brand could not be taken for a placeholder.
    QString key(const QString &name) const { return QStringLiteral("DRAV_%1/%2").arg(m_brand, name); }

    // Needs a "backend" column in the calling test's data. When it returns false the storage has
    // not been created, so callers return at once instead of going on with a null m_storage.
    bool openBrand()
    {
        QFETCH(QString, backend);
        if (!m_bucket.open(backend))
            return false;
        m_brand = QStringLiteral("Acme%1").arg(m_bucket.run());
        m_storage = KOssFunc::create(settings());
        return true;
    }

    // A key pair made once per name; returns the private key file.
    QString keyFile(const QString &name)
    {
        const QString path = m_keys.filePath(name + ".key");
        QByteArray publicKey;
        // The pair is made only when the file is missing. Making it again under the same name
        // would give a different key, and statements signed earlier in the test would no longer
        // match publicKey(name).
        if (!QFileInfo::exists(path))
            KReleaseSigning::generateKeyPair(path, &publicKey);
        return path;
    }
    // Derives the public key from the private key file, so the two cannot drift apart. The result
    // of loading is not checked here; if no key was loaded, value(0) yields an empty array instead
    // of asserting.
    QByteArray publicKey(const QString &name)
    {
        KReleaseSigning signing;
        signing.addPrivateKeyFile(keyFile(name));
        return signing.signingKeys().value(0);
    }
    // Private keys by name, and the public keys listed for the brand.
    KReleaseSigning signing(const QStringList &privateKeys, const QStringList &listed)
    {
        KReleaseSigning signing;
        for (const QString &name : privateKeys)
            signing.addPrivateKeyFile(keyFile(name));
        QList<QByteArray> keys;
        for (const QString &name : listed)
            keys << publicKey(name);
        signing.setTrustedKeys(keys, "publicKeys");
        return signing;
    }

    // Zips a folder holding one program file and returns the path of the zip, or an empty string
    // if packing failed. The default content includes the version, such as "program 1.3", so
    // packages of different versions differ in their bytes and digests.
    QString package(const QString &version, const QByteArray &content = QByteArray())
    {
        const QString path = KPackageBuilder::packagePath(QDir::tempPath(), m_brand, KVersionNumber::tag(version));
        const QString folder = QDir::tempPath() + "/upgrade-" + m_brand + version;
        TestSupport::writeFile(folder + "/KvSelect.exe", content.isEmpty() ? "program " + version.toLatin1() : content);
        const KResult made = KPackageBuilder::compressDir(path, folder);
        return made ? path : QString();
    }

    // Uploads and, unless "testing", releases each version with the keys given.
    KResult publish(const KReleaseSigning &keys, const QString &version, bool release = true)
    {
        KReleasePublisher publisher(m_storage.get(), m_brand);
        publisher.setSigning(keys);
        // The new publisher has to read the brand's current state before it can upload; a failure
        // here or in the upload is returned as it is, and nothing further is tried.
        KResult result = publisher.load();
        if (!result)
            return result;
        KUploadRequest request;
        request.version = version;
        request.packagePath = package(version);
        request.notes = "notes of " + version;
        result = publisher.upload(request, QTextCodec::codecForName("UTF-8"));
        // With release set to false the version stays the pending test version, named by the test_
        // fields of the record.
        if (!result || !release)
            return result;
        return publisher.release(version);
    }

    // Returns a marker text instead of failing, so a deleted object and one that could not be read
    // look different from each other in a comparison. Reads are limited to 64 MiB.
    QByteArray stored(const QString &objectKey)
    {
        QByteArray content;
        QByteArray etag;
        const KResult read = m_storage->readObject(objectKey, 64 * 1024 * 1024, content, etag);
        if (read)
            return content;
        return read.is(KResult::Kind::NotFound) ? QByteArray("<missing>") : QByteArray("<unreadable>");
    }
    // Overwrites whatever publishing stored under the key, without asking for a particular earlier
    // state, as an edit by hand would.
    void store(const QString &objectKey, const QByteArray &content)
    {
        KVERIFY_RESULT(m_storage->writeObject(objectKey, content, KOssCondition::always()));
    }
    // Every object of the brand folder and its statements, with its bytes.
    QMap<QString, QByteArray> snapshot()
    {
        QMap<QString, QByteArray> objects;
        const QString folder = "DRAV_" + m_brand;
        // Only these suffixes in these two folders are collected, so the .kvupgrade.lock object is
        // not part of a snapshot. The map is ordered by key, so comparing two snapshots does not
        // depend on the order in which the storage lists names.
        const QList<QPair<QString, QString>> places{{folder, "txt"}, {folder, "zip"}, {folder + "/releases", "json"}};
        for (const auto &place : places) {
            // Declared inside the loop so that names found in one place are never joined to the
            // folder of the next.
            QStringList names;
            m_storage->get_all_objects_in_buket(place.first, names, place.second);
            for (const QString &name : qAsConst(names)) {
                const QString objectKey = place.first + "/" + name;
                objects.insert(objectKey, stored(objectKey));
            }
        }
        return objects;
    }
    QString recordValue(const QString &name)
    {
        // QSettings reads from a file, so the record is first copied out of the bucket. A new name
        // per call keeps QSettings from answering with data it still holds for an earlier copy.
        const QString copy = QDir::tempPath() + "/record-" + QUuid::createUuid().toString(QUuid::Id128);
        TestSupport::writeFile(copy, stored(key("Update.txt")));
        // A field that the record lacks comes back as an empty string.
        return QSettings(copy, QSettings::IniFormat).value("Softwareinfo/" + name).toString();
    }
    KResult verify(const QStringList &trusted, bool all, KReleaseVerifier **keep = nullptr)
    {
        // Static so that the verifier lives on after the return and its findings can still be
        // read. The pointer handed out through keep is valid only until the next verify() call,
        // which replaces the object, and should not be used beyond the current row.
        static std::unique_ptr<KReleaseVerifier> verifier;
        verifier = std::make_unique<KReleaseVerifier>(m_storage.get(), m_brand);
        QList<QByteArray> keys;
        for (const QString &name : trusted)
            keys << publicKey(name);
        verifier->setTrustedKeys(keys);
        const KResult result = verifier->verify(all);
        // Set on failure as well, because the findings matter most when verification did not pass.
        if (keep)
            *keep = verifier.get();
        return result;
    }
    // Joins the findings into one text, a line for each, so tests can search it with contains()
    // and print it whole when a check fails.
    static QString findings(const KReleaseVerifier *verifier)
    {
        QStringList lines;
        for (const KVerifyFinding &finding : verifier->findings())
            lines << QStringLiteral("%1 %2: %3").arg(finding.kind).arg(finding.object, finding.text);
        return lines.join('\n');
    }

    // Stands above the private slots because QtTest would run a slot of this name as a test.
    static void addBackends() { TestBucket::addBackends(); }

private slots:
    void initTestCase()
    {
        // Comes first because package() and recordValue() write below QDir::tempPath(). If it
        // fails, QtTest runs none of the tests.
        QVERIFY(TestSupport::useOwnTempFolder());
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        // A session token inherited from the environment would belong to other credentials than
        // the two set above.
        qunsetenv("AWS_SESSION_TOKEN");
        // Ends up as the operator name in the statements; changedByHand() compares it and also
        // searches for this exact text to alter a statement.
        qputenv("KV_UPGRADE_OPERATOR", "tester@build");
    }
    void cleanup() { m_storage.reset(); }

    // Three releases and a pending test version, signed: each step stored a
    // statement the record names, with growing numbers, and all verifies.
    // Then one change by hand in the bucket, and verify names it.
    void changedByHand_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("change");
        // True where only verify(true) notices the change, as with the package of 1.1, which is
        // neither the released nor the test version. The test package has false because
        // verify(false) covers the pending version too.
        QTest::addColumn<bool>("onlyWithAll");
        QTest::addColumn<QString>("reported");
        for (const QString &backend : QStringList{"local", "s3"}) {
            // Starts a row and fills its backend column. It returns a pointer because a plain auto
            // return would drop the reference and try to copy the QTestData, which cannot be
            // copied.
            auto row = [&](const char *name) { return &(QTest::newRow(qPrintable(backend + ": " + name)) << backend); };
            *row("nothing") << "" << false << "";
            *row("released package replaced") << "package" << false << "were published";
            *row("record's SHA-256 changed") << "record sha" << false << "but the record gives";
            *row("record and package forged together") << "forged" << false << "is not signed, but public keys are listed";
            *row("statement changed") << "statement" << false << "does not match the statement's bytes";
            *row("statement deleted") << "statement deleted" << false << "but is not stored";
            *row("record names no statement") << "no statement" << false << "names no release statement";
            *row("older release's package replaced") << "old package" << true << "were published";
            *row("test package replaced") << "test package" << false << "were published";
        }
    }
    void changedByHand()
    {
        QFETCH(QString, change);
        QFETCH(bool, onlyWithAll);
        QFETCH(QString, reported);
        if (!openBrand())
            return;
        const KReleaseSigning keys = signing({"a"}, {"a"});
        for (const QString &version : QStringList{"1.1", "1.2", "1.3"}) {
            const KResult published = publish(keys, version);
            QVERIFY2(published, qPrintable(published.message()));
        }
        // Left unreleased, so that the record names 1.3 as released and 1.4 as the test version at
        // the same time.
        const KResult uploaded = publish(keys, "1.4", false);
        QVERIFY2(uploaded, qPrintable(uploaded.message()));

        const QString statement = recordValue("statementUrl");
        QVERIFY2(statement.endsWith("/releases/1.3.released.json"), qPrintable(statement));
        QVERIFY(recordValue("test_statementUrl").endsWith("/releases/1.4.testing.json"));
        KReleaseStatement released;
        KReleaseStatement testing;
        QString problem;
        QVERIFY(KReleaseStatement::parse(stored(key("releases/1.3.released.json")), &released, &problem));
        QVERIFY(KReleaseStatement::parse(stored(key("releases/1.4.testing.json")), &testing, &problem));
        // Uploading 1.4 was the step right after releasing 1.3, so its statement carries the next
        // number.
        QCOMPARE(released.sequence + 1, testing.sequence);
        QCOMPARE(released.operatorName, QString("tester@build"));
        QCOMPARE(released.sha256, recordValue("packageSha256"));
        // Versions 1.1, 1.2 and 1.3 each left a testing and a released statement, which makes six,
        // and 1.4 left only a testing one.
        QCOMPARE(snapshot().keys().filter("/releases/").size(), 7);

        const QString packageKey = key(KPackageBuilder::packageFileName(m_brand, "1_3"));
        if (change == "package") {
            store(packageKey, "other bytes");
        } else if (change == "record sha" || change == "no statement" || change == "forged") {
            QByteArray record = stored(key("Update.txt"));
            // The replacement has the 64 characters of a hex SHA-256, so the field keeps its form
            // and differs only in value from the statement and the package.
            if (change == "record sha")
                record.replace(released.sha256.toLatin1(), QByteArray(64, 'a'));
            // This replaces every occurrence, so "test_statementUrl=" turns into "test_comment="
            // as well and neither version names a statement any more.
            if (change == "no statement")
                record.replace("statementUrl=", "comment=");
            if (change == "forged") {
                // Whoever can write the bucket replaces package, record and statement together, without the key.
                store(packageKey, "forged program");
                // "forged program" is 14 bytes long, hence the size 14 in the record and in the
                // statement below. Digest and size agree everywhere, which leaves the missing
                // signature as the thing to be reported.
                const QByteArray forged = QCryptographicHash::hash("forged program", QCryptographicHash::Sha256).toHex();
                record.replace(released.sha256.toLatin1(), forged);
                record.replace("packageSize=" + QByteArray::number(released.size), "packageSize=14");
                KReleaseStatement fake = released;
                fake.sha256 = QString::fromLatin1(forged);
                fake.size = 14;
                // Has to follow the changes to the fields and precede toBytes(), so that the
                // stored bytes carry the forged values. No private key takes part, and the row
                // expects the result to count as unsigned.
                fake.buildPayload();
                store(key("releases/1.3.released.json"), fake.toBytes());
            }
            // Shared by the three cases that edit the record; each has changed its own copy of the
            // bytes by now.
            store(key("Update.txt"), record);
        } else if (change == "statement") {
            QByteArray bytes = stored(key("releases/1.3.released.json"));
            bytes.replace("tester@build", "somebody@else");
            store(key("releases/1.3.released.json"), bytes);
        } else if (change == "statement deleted") {
            QVERIFY(m_storage->delete_object(key("releases/1.3.released.json")));
        } else if (change == "old package") {
            store(key(KPackageBuilder::packageFileName(m_brand, "1_1")), "other bytes");
        } else if (change == "test package") {
            store(key(KPackageBuilder::packageFileName(m_brand, "1_4")), "other bytes");
        }

        for (bool all : {false, true}) {
            KReleaseVerifier *verifier = nullptr;
            const KResult result = verify({"a"}, all, &verifier);
            // For "old package" this is false in the first round and true in the second. For
            // "nothing" it is false in both, and for the other changes true in both.
            const bool expectMismatch = !reported.isEmpty() && (all || !onlyWithAll);
            QVERIFY2(bool(result) == !expectMismatch, qPrintable(findings(verifier)));
            if (expectMismatch)
                QVERIFY2(findings(verifier).contains(reported), qPrintable(findings(verifier)));
            else
                QVERIFY2(findings(verifier).contains("signed by " + KStatementVerifier::keyId(publicKey("a"))),
                         qPrintable(findings(verifier)));
        }
        // verifyReleased() looks at the released version alone, so it must still pass when only
        // the package of 1.1 or the test package of 1.4 was replaced.
        KReleaseVerifier releasedOnly(m_storage.get(), m_brand);
        releasedOnly.setTrustedKeys({publicKey("a")});
        QVERIFY2(bool(releasedOnly.verifyReleased()) == (reported.isEmpty() || onlyWithAll || change == "test package"),
                 qPrintable(findings(&releasedOnly)));
    }

    // A private key that may not sign is refused before anything is written.
    void keyNotListed_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("privateKeys");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("refusal");
        for (const QString &backend : QStringList{"local", "s3"}) {
            // Two backends, three steps and three key setups make 18 rows.
            for (const QString &step : QStringList{"upload", "release", "rollback"}) {
                auto row = [&](const char *name) { return &(QTest::newRow(qPrintable(backend + ": " + step + ", " + name)) << backend << step); };
                *row("key not listed") << QStringList{"b"} << QStringList{"a"} << "is not one of the public keys listed for";
                *row("one of two keys not listed") << QStringList{"a", "b"} << QStringList{"a"} << "is not one of the public keys listed for";
                *row("no private key") << QStringList() << QStringList{"a"} << "but no private key is configured";
            }
        }
    }
    void keyNotListed()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, privateKeys);
        QFETCH(QStringList, listed);
        QFETCH(QString, refusal);
        if (!openBrand())
            return;
        const KReleaseSigning good = signing({"a"}, {"a"});
        QVERIFY(publish(good, "1.1"));
        // Rollback needs two releases, so that 1.1 is there to go back to. For the other steps 1.2
        // stays pending, which is the state release("1.2") starts from.
        QVERIFY(publish(good, "1.2", step != "rollback"));
        const QMap<QString, QByteArray> before = snapshot();

        KReleasePublisher publisher(m_storage.get(), m_brand);
        publisher.setSigning(signing(privateKeys, listed));
        // Loading must succeed even with the wrong keys, so that the refusal checked below comes
        // from the step itself.
        QVERIFY(publisher.load());
        KResult result;
        if (step == "upload") {
            KUploadRequest request;
            request.version = "1.3";
            request.packagePath = package("1.3");
            result = publisher.upload(request, QTextCodec::codecForName("UTF-8"));
        } else if (step == "release") {
            result = publisher.release("1.2");
        } else {
            result = publisher.rollback(QTextCodec::codecForName("UTF-8"));
        }
        QVERIFY(!result);
        QVERIFY2(result.reason.contains(refusal), qPrintable(result.message()));
        // The kind is checked besides the text, so that a storage error cannot pass for a refusal.
        QVERIFY(result.is(KResult::Kind::Refused));
        QCOMPARE(snapshot(), before);
    }

    // Keys rotated over two releases: the first carries both signatures, so
    // clients that know only the old key or only the new one accept it; the
    // second is signed by the new key alone.
    void rotation_data() { addBackends(); }
    void rotation()
    {
        if (!openBrand())
            return;
        QVERIFY(publish(signing({"old"}, {"old"}), "1.1"));
        const KResult both = publish(signing({"old", "new"}, {"old", "new"}), "1.2");
        QVERIFY2(both, qPrintable(both.message()));
        KReleaseStatement statement;
        QString problem;
        QVERIFY(KReleaseStatement::parse(stored(key("releases/1.2.released.json")), &statement, &problem));
        QCOMPARE(statement.signatures.size(), 2);
        // With all set to false only the current release counts, here 1.2, so the statement of 1.1
        // signed by "old" alone does not disturb the check with "new".
        QVERIFY(verify({"old"}, false));
        QVERIFY(verify({"new"}, false));
        QVERIFY(publish(signing({"new"}, {"new"}), "1.3"));
        QVERIFY(verify({"new"}, false));
        KReleaseVerifier *verifier = nullptr;
        // The current release is now 1.3, signed by "new" alone, so a client that still trusts
        // only "old" has to reject it.
        QVERIFY(!verify({"old"}, false, &verifier));
        QVERIFY2(findings(verifier).contains("is signed only by keys that are not trusted"), qPrintable(findings(verifier)));
        // Statements of 1.1 carry the old key only: with --all, a client that trusts only the new key says so.
        QVERIFY(!verify({"new"}, true, &verifier));
        // Trusting both keys covers the whole history: 1.1 by the old key, 1.2 by either and 1.3
        // by the new one.
        QVERIFY(verify({"old", "new"}, true, &verifier));
    }

    // Without any key configured statements are stored unsigned and verify says so without failing.
    void unsignedWithoutKeys_data() { addBackends(); }
    void unsignedWithoutKeys()
    {
        if (!openBrand())
            return;
        // Neither private nor listed keys are given. This differs from the "no private key" row of
        // keyNotListed(), where a public key is listed and the step is refused.
        QVERIFY(publish(KReleaseSigning(), "1.1"));
        KReleaseStatement statement;
        QString problem;
        QVERIFY(KReleaseStatement::parse(stored(key("releases/1.1.released.json")), &statement, &problem));
        QVERIFY(statement.signatures.isEmpty());
        KReleaseVerifier *verifier = nullptr;
        QVERIFY2(verify({}, true, &verifier), qPrintable(findings(verifier)));
        QVERIFY2(findings(verifier).contains("is not signed (no public keys are listed"), qPrintable(findings(verifier)));
        // The same unsigned statement fails as soon as the verifier has a public key to hold it
        // against.
        QVERIFY(!verify({"a"}, false, &verifier));
    }

    // A dry run reads and checks, writes nothing, and tells the writes with their conditions.
    void dryRun_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("writes");
        // The lists give the expected writes in order, with %1 standing for the brand. The lock
        // comes first and the record last, after the objects it names. A release has no package or
        // log entry because the upload already stored them.
        for (const QString &backend : QStringList{"local", "s3"}) {
            QTest::newRow(qPrintable(backend + ": upload")) << backend << "upload"
                << QStringList{".kvupgrade.lock", "SP_%1_1_3.zip", "releases/1.3.testing.json", "UpdateLog.txt", "Update.txt"};
            QTest::newRow(qPrintable(backend + ": release")) << backend << "release"
                << QStringList{".kvupgrade.lock", "releases/1.3.released.json", "Update.txt"};
            // Rolling back does not reuse an old number: with 1.1 and 1.2 released, it publishes
            // the content of 1.1 again as 1.3, hence a new package and statement.
            QTest::newRow(qPrintable(backend + ": rollback")) << backend << "rollback"
                << QStringList{".kvupgrade.lock", "SP_%1_1_3.zip", "releases/1.3.released.json", "UpdateLog.txt", "Update.txt"};
        }
    }
    void dryRun()
    {
        QFETCH(QString, step);
        QFETCH(QStringList, writes);
        if (!openBrand())
            return;
        const KReleaseSigning keys = signing({"a"}, {"a"});
        QVERIFY(publish(keys, "1.1"));
        QVERIFY(publish(keys, "1.2"));
        // Only the release step needs 1.3 to be waiting; upload and rollback bring in 1.3
        // themselves.
        if (step == "release")
            QVERIFY(publish(keys, "1.3", false));
        const QMap<QString, QByteArray> before = snapshot();

        KReleasePublisher publisher(m_storage.get(), m_brand);
        publisher.setSigning(keys);
        publisher.setDryRun(true);
        QVERIFY(publisher.load());
        KResult result;
        if (step == "upload") {
            KUploadRequest request;
            request.version = "1.3";
            request.packagePath = package("1.3");
            result = publisher.upload(request, QTextCodec::codecForName("UTF-8"));
        } else if (step == "release") {
            result = publisher.release("1.3");
        } else {
            result = publisher.rollback(QTextCodec::codecForName("UTF-8"));
        }
        QVERIFY2(result, qPrintable(result.message()));
        QCOMPARE(snapshot(), before);
        const KPublishPlan &plan = publisher.plan();
        QStringList planned;
        // Cuts off the brand folder, so "DRAV_Acme7/releases/1.3.testing.json" becomes
        // "releases/1.3.testing.json" as in the expected list.
        for (const KPlannedWrite &write : plan.writes)
            planned << write.key.section('/', 1);
        // Entries without %1 come back unchanged; Qt merely prints a warning for them.
        for (QString &write : writes)
            write = write.arg(m_brand);
        QCOMPARE(planned, writes);
        QCOMPARE(plan.recordBefore, before.value(key("Update.txt")));
        // Lock and statements must be new objects, so their writes ask that nothing exists under
        // the key. The record and the log replace existing objects and must name the state they
        // were read in, so that a change made in between stops the write.
        for (const KPlannedWrite &write : plan.writes) {
            if (write.key.endsWith(".json") || write.key.endsWith(".lock"))
                QCOMPARE(write.condition, QString("If-None-Match: *"));
            else if (write.key.endsWith(".txt"))
                QVERIFY2(write.condition.startsWith("If-Match: "), qPrintable(write.condition));
        }
        const QString after = QString::fromUtf8(plan.recordAfter);
        // An upload fills the test_ fields of the record, while release and rollback set the plain
        // ones.
        QVERIFY2(after.contains(step == "upload" ? "test_Version=1.3" : "Version=1.3"), qPrintable(after));
        QVERIFY2(after.contains(step == "upload" ? "test_statementUrl=" : "statementUrl="), qPrintable(after));
        KReleaseStatement statement;
        QString problem;
        // The statement follows the lock directly in a release, at index 1, and comes after lock
        // and package otherwise, at index 2. The comparison of planned with writes has already
        // confirmed that order, so at() stays within range.
        QVERIFY(KReleaseStatement::parse(plan.writes.at(step == "release" ? 1 : 2).content, &statement, &problem));
        QCOMPARE(statement.version, QString("1.3"));
        if (step == "rollback")
            QCOMPARE(statement.restores, QString("1.1"));
    }
};

// The tests need an event loop but no display, so this main creates a QCoreApplication. The moc
// include below is needed because the Q_OBJECT class is declared in a source file and not in a
// header.
QTEST_GUILESS_MAIN(TestVerify)
#include "tst_verify.moc"
