#include "KBrandOverview.h"
#include "KBrandsWidget.h"
#include "KModal.h"
#include "KOssFunc.h"
#include "KPackagePruner.h"
#include "KS3Backend.h"
#include "KStatementVerifier.h"
#include "TestBucket.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Every brand at a glance and the pruning of old packages, on a bucket in a
// local folder and on the loopback S3 server (KV_TEST_S3_ENDPOINT): what the
// overview tells of each brand, and that pruning removes exactly the packages
// that nothing names, also when a publisher comes to name one meanwhile.
class TestBrands : public QObject
{
    Q_OBJECT

private:
    TestBucket m_bucket;
    std::unique_ptr<KOssFunc> m_storage;

    KOssSettings settings() const { return m_bucket.settings(); }
    static void addBackends() { TestBucket::addBackends(); }
    bool openBucket()
    {
        QFETCH(QString, backend);
        if (!m_bucket.open(backend))
            return false;
        m_storage = KOssFunc::create(settings());
        return true;
    }
    QString brand(const QString &name) const { return name + QLatin1Char('-') + m_bucket.run(); }
    static QString key(const QString &brand, const QString &name) { return QStringLiteral("DRAV_%1/%2").arg(brand, name); }
    QString address(const QString &brand, const QString &name) const
    {
        return m_storage->getPacketUrlPrefix() + QLatin1Char('/') + key(brand, name);
    }
    void store(const QString &brand, const QString &name, const QByteArray &content)
    {
        KVERIFY_RESULT(m_storage->writeObject(key(brand, name), content, KOssCondition::always()));
    }
    bool exists(const QString &brand, const QString &name)
    {
        KOssObjectInfo info;
        return m_storage->statObject(key(brand, name), info) && info.exists;
    }
    static QByteArray sha256(const QByteArray &content)
    {
        return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    }
    // A brand whose released version 1.2 has the package content as recorded.
    void storeReleased(const QString &brand, const QByteArray &content, const QByteArray &recordedContent)
    {
        const QString package = QStringLiteral("SP_%1_1_2.zip").arg(brand);
        store(brand, package, content);
        store(brand, "Update.txt",
              "[Softwareinfo]\nVersion=1.2\npackageUrl=" + address(brand, package).toUtf8() + "\npackageSha256="
                  + sha256(recordedContent) + "\npackageSize=" + QByteArray::number(recordedContent.size()) + "\n");
    }
    // The bytes of an unsigned statement of version in state naming the package name of brand.
    QByteArray statementOf(const QString &brand, const QString &version, const QString &state, const QString &name,
                           const QByteArray &content) const
    {
        KReleaseStatement statement;
        statement.brand = brand;
        statement.version = version;
        statement.state = state;
        statement.packageUrl = address(brand, name);
        statement.sha256 = QString::fromLatin1(sha256(content));
        statement.size = content.size();
        statement.time = QDateTime::currentDateTimeUtc();
        statement.sequence = 1;
        statement.buildPayload();
        return statement.toBytes();
    }
    // An unfinished upload of key, as an interrupted upload leaves it.
    void leaveUnfinishedUpload(const QString &objectKey)
    {
        if (m_bucket.isLocal()) {
            const QString folder = settings().localFolder + QLatin1Char('/') + objectKey.section('/', 0, -2);
            QVERIFY(TestSupport::writeFile(folder + "/." + objectKey.section('/', -1) + ".0123456789ab.part", "half"));
            return;
        }
        auto *s3 = dynamic_cast<KS3Backend *>(&m_storage->backend());
        QVERIFY(s3);
        KS3Transport::Exchange start;
        start.request = s3->requestFor("POST", objectKey);
        start.request.query = {{QStringLiteral("uploads"), QString()}};
        const KS3Transport::Result started = s3->transport().send(start);
        QVERIFY2(started.ok, qPrintable(started.reason));
    }
    QStringList pendingUploads(const QString &brand)
    {
        QVector<KOssPendingUpload> uploads;
        [&] { KVERIFY_RESULT(m_storage->backend().listPendingUploads(key(brand, QString()), uploads)); }();
        QStringList keys;
        for (const KOssPendingUpload &upload : uploads)
            keys << upload.key;
        return keys;
    }

    // A brand with a package for every reason to keep one, and two that nothing names:
    //   SP_1_4  the record's released package        legacy-1.3  the previous (rollback) package
    //   SP_1_6  the pending test version's name       upload-1.6  the record's packageUrl
    //   SP_1_5  one of the newest three versions      SP_1_1, SP_1_2  named by nothing
    //   stated-1.5  only the statement of 1.5         stated-1.2  only the statement of 1.2
    // and an upload of SP_1_7 never finished.
    void storePruneFixture(const QString &brand)
    {
        for (const char *version : {"1_1", "1_2", "1_4", "1_5", "1_6"})
            store(brand, QStringLiteral("SP_%1_%2.zip").arg(brand, QLatin1String(version)), QByteArray("package ") + version);
        store(brand, "legacy-1.3.zip", "package 1.3");
        store(brand, "upload-1.6.zip", "package 1.6");
        store(brand, "Splash.jpg", "picture");
        store(brand, "Update.txt",
              "[Softwareinfo]\nVersion=1.4\ntest_Version=1.6\npackageUrl=" + address(brand, "upload-1.6.zip").toUtf8()
                  + "\nreleased_packageUrl=" + address(brand, QStringLiteral("SP_%1_1_4.zip").arg(brand)).toUtf8()
                  + "\nprevious_Version=1.3\nprevious_packageUrl=" + address(brand, "legacy-1.3.zip").toUtf8() + "\n");
        store(brand, "UpdateLog.txt", "\n[1.1]\na\n[1.2]\nb\n[1.3]\nc\n[1.4]\nd\n[1.5]\ne\n[1.6]\nf");
        for (const char *version : {"1.2", "1.5"}) {
            const QString package = QStringLiteral("stated-%1.zip").arg(QLatin1String(version));
            store(brand, package, QByteArray("stated ") + version);
            store(brand, QStringLiteral("releases/%1.testing.json").arg(QLatin1String(version)),
                  statementOf(brand, version, "testing", package, QByteArray("stated ") + version));
        }
        leaveUnfinishedUpload(key(brand, QStringLiteral("SP_%1_1_7.zip").arg(brand)));
    }
    static QStringList names(const QVector<KPrunePackage> &packages)
    {
        QStringList names;
        for (const KPrunePackage &package : packages)
            names << package.key.section('/', -1);
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::useOwnTempFolder());
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        qunsetenv("AWS_SESSION_TOKEN");
    }
    void cleanup()
    {
        m_storage.reset();
        KModal::TestHook::disable();
    }

    void overviewOfBrands_data() { addBackends(); }
    void overviewOfBrands()
    {
        if (!openBucket())
            return;
        const QString released = brand("Released");
        const QString testing = brand("Testing");
        const QString empty = brand("Empty");
        const QString changed = brand("Changed");
        const QString missing = brand("Missing");
        const QString stated = brand("Stated");
        storeReleased(released, "released bytes", "released bytes");
        store(released, "Splash.jpg", "a");
        store(released, "Splash1.jpg", "b");
        store(released, "Splash.ini", "[Splash]\nTotalQuantity=2\n");
        storeReleased(testing, "tested bytes", "tested bytes");
        store(testing, "Update.txt", "[Softwareinfo]\nVersion=1.2\ntest_Version=1.3\nprevious_Version=1.1\npackageUrl=x\n");
        storeReleased(changed, "forged bytes!", "stored bytes");
        store(missing, "Update.txt", "[Softwareinfo]\nVersion=2.0\npackageUrl=" + address(missing, "SP_gone.zip").toUtf8()
                                         + "\npackageSha256=" + sha256("x") + "\npackageSize=1\n");
        storeReleased(stated, "stated bytes", "stated bytes");
        const QByteArray statement = statementOf(stated, "1.2", "released", QStringLiteral("SP_%1_1_2.zip").arg(stated), "stated bytes");
        store(stated, "releases/1.2.released.json", statement);
        store(stated, "Update.txt", "[Softwareinfo]\nVersion=1.2\npackageUrl=" + address(stated, QStringLiteral("SP_%1_1_2.zip").arg(stated)).toUtf8()
                                        + "\npackageSha256=" + sha256("stated bytes") + "\npackageSize=12\nstatementUrl="
                                        + address(stated, "releases/1.2.released.json").toUtf8() + "\n");

        const QTemporaryDir cache;
        KPackageDigests digests(cache.filePath("digests.json"));
        KBrandOverview overview([this] { return KOssFunc::create(settings()); }, &digests);
        overview.setInFlight(3);
        QAtomicInt calls(0);
        const QStringList brands{released, testing, empty, changed, missing, stated};
        const QVector<KBrandStatus> statuses = overview.read(brands, [&](int, int total) {
            calls.fetchAndAddOrdered(1);
            return total == brands.size();
        });
        QCOMPARE(statuses.size(), brands.size());
        QCOMPARE(int(calls.loadAcquire()), brands.size() + 1);
        for (const KBrandStatus &status : statuses)
            QVERIFY2(status.isRead(), qPrintable(status.brand + ": " + status.read.reason));

        QCOMPARE(statuses[0].state, QString("released"));
        QCOMPARE(statuses[0].released, QString("1.2"));
        QCOMPARE(statuses[0].check, KPackageCheck::Verified);
        QCOMPARE(statuses[0].splashImages, 2);
        QVERIFY(statuses[0].releasedAt.isValid());
        QVERIFY(qAbs(statuses[0].releasedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600);

        QCOMPARE(statuses[1].state, QString("testing"));
        QCOMPARE(statuses[1].test, QString("1.3"));
        QCOMPARE(statuses[1].previous, QString("1.1"));
        QVERIFY(!statuses[1].releasedAt.isValid());
        QCOMPARE(statuses[1].check, KPackageCheck::Unrecorded);

        QCOMPARE(statuses[2].state, QString("none"));
        QCOMPARE(statuses[2].check, KPackageCheck::None);

        QCOMPARE(statuses[3].check, KPackageCheck::Mismatch);
        QVERIFY2(statuses[3].checkDetail.contains("13 bytes"), qPrintable(statuses[3].checkDetail));
        QCOMPARE(statuses[4].check, KPackageCheck::Missing);
        QCOMPARE(statuses[5].check, KPackageCheck::Verified);

        // A statement changed by hand is found although the package's digest was kept.
        QByteArray changedStatement = statement;
        changedStatement.replace(sha256("stated bytes"), sha256("other bytes!"));
        store(stated, "releases/1.2.released.json", changedStatement);
        const QVector<KBrandStatus> restated = overview.read({stated});
        QCOMPARE(restated[0].check, KPackageCheck::Mismatch);
        QVERIFY2(restated[0].checkDetail.contains("1.2.released.json") && restated[0].checkDetail.contains("SHA-256"),
                 qPrintable(restated[0].checkDetail));

        // A package changed by hand to other bytes of the same size is found
        // although its digest was kept from the first reading.
        store(released, QStringLiteral("SP_%1_1_2.zip").arg(released), "RELEASED BYTES");
        const QVector<KBrandStatus> again = overview.read({released});
        QCOMPARE(again[0].check, KPackageCheck::Mismatch);
        QVERIFY2(again[0].checkDetail.contains(QString::fromLatin1(sha256("RELEASED BYTES"))), qPrintable(again[0].checkDetail));
        QVERIFY(QFileInfo::exists(cache.filePath("digests.json")));

        // Larger packages are hashed through a temporary file, with the same findings.
        KBrandOverview throughFiles([this] { return KOssFunc::create(settings()); }, nullptr);
        throughFiles.setInMemoryPackageBytes(0);
        const QVector<KBrandStatus> fromFiles = throughFiles.read({stated, changed, missing});
        QCOMPARE(fromFiles[0].check, KPackageCheck::Mismatch);
        QCOMPARE(fromFiles[1].check, KPackageCheck::Mismatch);
        QCOMPARE(fromFiles[2].check, KPackageCheck::Missing);
        store(stated, "releases/1.2.released.json", statement);
        QCOMPARE(throughFiles.read({stated})[0].check, KPackageCheck::Verified);

        // A storage that cannot be listed leaves every brand unread, naming why.
        KOssSettings broken = settings();
        broken.backend = QStringLiteral("nowhere");
        KBrandOverview unavailable([broken] { return KOssFunc::create(broken); }, nullptr);
        const QVector<KBrandStatus> unread = unavailable.read({released, testing});
        QVERIFY(!unread[0].isRead() && !unread[1].isRead());
        QVERIFY2(unread[0].read.reason.contains("nowhere"), qPrintable(unread[0].read.reason));
    }

    // Which packages a prune removes: the table of reasons in storePruneFixture.
    void prunePlan_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QStringList>("removable");
        QTest::addColumn<bool>("dayLater");
        const QStringList orphans{"SP_%1_1_1.zip", "SP_%1_1_2.zip", "stated-1.2.zip"};
        for (const char *backend : {"local", "s3"}) {
            QTest::addRow("%s, keep 3", backend) << backend << 3 << orphans << false;
            QTest::addRow("%s, keep 1", backend) << backend << 1 << (orphans + QStringList{"SP_%1_1_5.zip", "stated-1.5.zip"})
                                                 << false;
            QTest::addRow("%s, a day later", backend) << backend << 3 << orphans << true;
        }
    }
    void prunePlan()
    {
        if (!openBucket())
            return;
        QFETCH(int, keep);
        QFETCH(QStringList, removable);
        QFETCH(bool, dayLater);
        const QString acme = brand("Prune");
        storePruneFixture(acme);
        KPackagePruner pruner(m_storage.get(), acme);
        pruner.setKeep(keep);
        if (dayLater)
            pruner.setNow(QDateTime::currentDateTimeUtc().addSecs(25 * 3600));
        KPrunePlan plan;
        const KResult planned = pruner.plan(plan);
        QVERIFY2(planned, qPrintable(planned.message()));
        QStringList expected;
        for (const QString &name : removable)
            expected << (name.contains("%1") ? name.arg(acme) : name);
        expected.sort();
        QCOMPARE(names(plan.removable), expected);
        QMap<QString, QString> kept;
        for (const KPrunePackage &package : plan.kept)
            kept.insert(package.key.section('/', -1), package.namedBy);
        QVERIFY2(kept.value(QStringLiteral("SP_%1_1_4.zip").arg(acme)).contains("released package"), qPrintable(kept.values().join("; ")));
        QVERIFY(kept.value("legacy-1.3.zip").contains("previous package"));
        QVERIFY(kept.value("upload-1.6.zip").contains("packageUrl"));
        QVERIFY(kept.value(QStringLiteral("SP_%1_1_6.zip").arg(acme)).contains("pending test version 1.6"));
        if (keep == 3) {
            QVERIFY(kept.value(QStringLiteral("SP_%1_1_5.zip").arg(acme)).contains("newest 3"));
            QVERIFY2(kept.value("stated-1.5.zip").contains("statement of version 1.5"), qPrintable(kept.values().join("; ")));
        }
        QCOMPARE(plan.abandonedUploads.size(), dayLater ? 1 : 0);

        KPruneOutcome outcome;
        const KResult applied = pruner.apply(plan, outcome);
        QVERIFY2(applied, qPrintable(applied.message()));
        QCOMPARE(outcome.removed.size(), expected.size());
        for (const QString &name : expected)
            QVERIFY2(!exists(acme, name), qPrintable(name));
        for (const QString &name : kept.keys())
            QVERIFY2(exists(acme, name), qPrintable(name));
        QVERIFY(exists(acme, "Splash.jpg"));
        QVERIFY(exists(acme, "releases/1.2.testing.json") && exists(acme, "releases/1.5.testing.json"));
        QCOMPARE(pendingUploads(acme).size(), dayLater ? 0 : 1);
    }

    // Between the list and the removal a publisher names one of the packages,
    // stores another anew and states a third for a new version: all stay.
    void pruneSparesWhatCameToBeNamed_data() { addBackends(); }
    void pruneSparesWhatCameToBeNamed()
    {
        if (!openBucket())
            return;
        const QString acme = brand("Race");
        storePruneFixture(acme);
        KPackagePruner pruner(m_storage.get(), acme);
        KPrunePlan plan;
        QVERIFY(pruner.plan(plan));
        QCOMPARE(plan.removable.size(), 3);
        const QString renamed = QStringLiteral("SP_%1_1_1.zip").arg(acme);
        const QString restored = QStringLiteral("SP_%1_1_2.zip").arg(acme);
        store(acme, "Update.txt",
              "[Softwareinfo]\nVersion=1.4\ntest_Version=1.6\npackageUrl=" + address(acme, "upload-1.6.zip").toUtf8()
                  + "\nprevious_Version=1.3\nprevious_packageUrl=" + address(acme, renamed).toUtf8() + "\n");
        QTest::qWait(1100); // a new time of change for the local folder's ETag on coarse clocks
        store(acme, restored, "package 1_2 stored again");
        store(acme, "releases/1.7.testing.json", statementOf(acme, "1.7", "testing", "stated-1.2.zip", "stated 1.2"));
        KPruneOutcome outcome;
        const KResult applied = pruner.apply(plan, outcome);
        QVERIFY2(applied, qPrintable(applied.message()));
        QVERIFY(outcome.removed.isEmpty());
        QCOMPARE(outcome.spared.size(), 3);
        QVERIFY2(outcome.spared.join('\n').contains(renamed + ": now named by the record's previous package"),
                 qPrintable(outcome.spared.join('\n')));
        QVERIFY2(outcome.spared.join('\n').contains("stated-1.2.zip: now named by the statement of version 1.7"),
                 qPrintable(outcome.spared.join('\n')));
        QVERIFY(exists(acme, renamed) && exists(acme, restored) && exists(acme, "stated-1.2.zip"));
    }

    // The page: the table after a refresh, and a prune that shows its list
    // before it asks, removes nothing on No and the orphans on Yes.
    void brandsPage()
    {
        QVERIFY(m_bucket.open(QStringLiteral("local")));
        KOssFunc::resetOssFunc();
        KOssFunc::configure(settings());
        m_storage = KOssFunc::create(settings());
        const QString acme = brand("Acme");
        const QString forged = brand("Forged");
        storePruneFixture(acme);
        storeReleased(forged, "other bytes", "the bytes");

        KBrandsWidget page;
        page.setStorage(KOssFunc::getOssFunc());
        page.setBrands({acme, forged});
        QSignalSpy refreshed(&page, &KBrandsWidget::refreshed);
        page.show();
        QVERIFY(refreshed.wait(20000));
        auto *table = page.findChild<QTableWidget *>("tableWidget_Brands");
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), acme);
        QCOMPARE(table->item(0, 2)->text(), QString("1.4"));
        QCOMPARE(table->item(0, 3)->text(), QString("1.6"));
        QCOMPARE(table->item(0, 7)->text(), QString("1"));
        QCOMPARE(table->item(1, 6)->foreground().color(), QColor(Qt::red));
        QVERIFY(!table->item(1, 6)->toolTip().isEmpty());

        KModal::TestHook::enable();
        table->selectRow(0);
        KModal::TestHook::pushAnswer(QMessageBox::No);
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_Prune"), Qt::LeftButton);
        const KModal::Shown asked = KModal::TestHook::last();
        QCOMPARE(asked.kind, KModal::Kind::Question);
        QVERIFY2(asked.text.contains(key(acme, QStringLiteral("SP_%1_1_1.zip").arg(acme))) && asked.text.contains("legacy-1.3.zip"),
                 qPrintable(asked.text));
        QVERIFY(exists(acme, QStringLiteral("SP_%1_1_1.zip").arg(acme)));

        // Keeping only the newest version lets the package of 1.5 go too.
        page.findChild<QSpinBox *>("spinBox_Keep")->setValue(1);
        KModal::TestHook::pushAnswer(QMessageBox::Yes);
        KModal::TestHook::pushAnswer(QMessageBox::Ok);
        QTest::mouseClick(page.findChild<QPushButton *>("pushButton_Prune"), Qt::LeftButton);
        QCOMPARE(KModal::TestHook::last().kind, KModal::Kind::Information);
        QVERIFY(!exists(acme, QStringLiteral("SP_%1_1_1.zip").arg(acme)));
        QVERIFY(!exists(acme, QStringLiteral("SP_%1_1_2.zip").arg(acme)));
        QVERIFY(!exists(acme, QStringLiteral("SP_%1_1_5.zip").arg(acme)));
        QVERIFY(exists(acme, QStringLiteral("SP_%1_1_4.zip").arg(acme)));
        QVERIFY(exists(acme, QStringLiteral("SP_%1_1_6.zip").arg(acme)));
        QVERIFY(refreshed.wait(20000));
        KOssFunc::resetOssFunc();
    }
};

QTEST_MAIN(TestBrands)
#include "tst_brands.moc"
