#include "KOssFunc.h"
#include "KPackageBuilder.h"
#include "KS3Backend.h"
#include "MD5.h"
#include "TestBucket.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QImage>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QThread>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <csignal>
#include <unistd.h>

namespace {
const QString kPassword = QStringLiteral("open sesame");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject json() const { return QJsonDocument::fromJson(out).object(); }
    // One line naming the failure, as scripts read it.
    bool failedWithOneLine(const QString &fragment) const
    {
        return status == 1 && err.startsWith("kvupgrade: ") && err.count('\n') == 1 && QString::fromUtf8(err).contains(fragment);
    }
};
}

// kvupgrade run as a pipeline runs it: a copy of the program with its
// settings file and a scheme beside it, on a bucket in a local folder and on
// the loopback S3 server (KV_TEST_S3_ENDPOINT), the password from the
// environment, and nothing but its exit status and output to go by.
class TestKvUpgrade : public QObject
{
    Q_OBJECT

private:
    QString m_app;      // the folder of the copy of kvupgrade
    QString m_fixtures; // notes, pictures and upgrade folders
    TestBucket m_bucket;
    QString m_brand;
    std::unique_ptr<KOssFunc> m_storage; // the test's own view of the bucket

    QString program() const { return m_app + "/" + QFileInfo(KVUPGRADE_PROGRAM).fileName(); }
    QString fixture(const QString &name) const { return m_fixtures + "/" + name; }
    QString key(const QString &name) const { return QStringLiteral("DRAV_%1/%2").arg(m_brand, name); }

    KOssSettings settings() const { return m_bucket.settings(); }

    // The deployment beside the copy: the password's digest, the storage, one scheme per brand.
    void writeDeployment()
    {
        const KOssSettings where = settings();
        QSettings ini(m_app + "/KvUpgrade.settings.ini", QSettings::IniFormat);
        ini.clear();
        ini.setValue("unlockPassword", "md5:" + QString::fromStdString(MD5(kPassword.toStdString()).md5()));
        ini.setValue("storage/backend", where.backend);
        ini.setValue("storage/localFolder", where.localFolder);
        ini.setValue("storage/endpoint", where.endpoint);
        ini.setValue("storage/bucket", where.bucket);
        ini.setValue("storage/region", where.region);
        ini.setValue("storage/pathStyle", true);
        ini.sync();
        QDir(m_app + "/config").removeRecursively();
        QVERIFY(TestSupport::writeFile(m_app + "/config/" + m_brand + ".db3", "scheme"));
    }

    // The environment kvupgrade runs in: the password set, the storage only from the settings file.
    void prepare(QProcess &process, const QProcessEnvironment &changes = QProcessEnvironment())
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"KV_OSS_BACKEND", "KV_OSS_LOCAL_FOLDER", "KV_OSS_ENDPOINT", "KV_OSS_BUCKET", "KV_OSS_PUBLIC_URL"})
            environment.remove(name);
        environment.insert("KV_UPGRADE_PASSWORD", kPassword);
        for (const QString &name : changes.keys()) {
            if (changes.value(name) == "<unset>")
                environment.remove(name);
            else
                environment.insert(name, changes.value(name));
        }
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(m_fixtures);
    }

    Run kvupgrade(const QStringList &arguments, const QProcessEnvironment &changes = QProcessEnvironment())
    {
        QProcess process;
        prepare(process, changes);
        process.start(program(), arguments);
        process.closeWriteChannel();
        Run run;
        if (!process.waitForFinished(120000))
            return run;
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }

    QByteArray stored(const QString &name)
    {
        QByteArray content;
        QByteArray etag;
        const KResult read = m_storage->readObject(key(name), 64 * 1024 * 1024, content, etag);
        if (read)
            return content;
        return read.is(KResult::Kind::NotFound) ? QByteArray("<missing>") : QByteArray("<unreadable>");
    }
    void store(const QString &name, const QByteArray &content)
    {
        KVERIFY_RESULT(m_storage->writeObject(key(name), content, KOssCondition::always()));
    }

    void addBackends() { TestBucket::addBackends(); }
    // A fresh brand and deployment on the row's backend; false (after a skip) without an S3 server.
    bool openBrand(const QString &backend)
    {
        if (!m_bucket.open(backend))
            return false;
        m_brand = QStringLiteral("Acme-%1").arg(m_bucket.run());
        m_storage = KOssFunc::create(settings());
        writeDeployment();
        return !QTest::currentTestFailed();
    }

    // What an upload that went wrong may leave: hidden ".part" files in the
    // local bucket, unfinished multipart uploads on S3.
    // How far the process has read the file at path through an open descriptor, or -1.
    static qint64 readOffset(pid_t pid, const QString &path)
    {
        const QString target = QFileInfo(path).canonicalFilePath();
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System)) {
            if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() != target)
                continue;
            QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(fd));
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : info.readAll().split('\n')) {
                if (line.startsWith("pos:"))
                    return line.mid(4).trimmed().toLongLong();
            }
        }
        return -1;
    }

    QStringList leftovers()
    {
        QStringList found;
        if (m_bucket.isLocal()) {
            QDirIterator files(settings().localFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                if (file.endsWith(".part"))
                    found << file;
            }
            return found;
        }
        const KOssSettings where = settings();
        KS3Backend s3(where, KAwsCredentials(QStringLiteral("S3RVER"), QStringLiteral("S3RVER")));
        KS3Transport::Exchange listing;
        listing.request = s3.requestFor("GET", QString());
        listing.request.query = {{"uploads", QString()}, {"prefix", key(QString())}};
        const KS3Transport::Result result = s3.transport().send(listing);
        if (!result.ok)
            return {"<listing failed> " + result.reason};
        QXmlStreamReader xml(result.body);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("UploadId"))
                found << "upload " + xml.readElementText();
        }
        return found;
    }

    // A sound package of version 1.3 for the brand: noise (stored) behind a text file (deflated).
    QString makePackage(qint64 noiseBytes)
    {
        const QString folder = fixture("package-" + m_brand);
        QByteArray noise(int(noiseBytes), Qt::Uninitialized);
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
        [&] {
            QVERIFY(TestSupport::writeFile(folder + "/KvSelect.exe", QByteArray(200000, 'k')));
            QVERIFY(TestSupport::writeFile(folder + "/media.bin", noise));
        }();
        const QString package = fixture(QStringLiteral("SP_%1_1_3.zip").arg(m_brand));
        const KResult made = KPackageBuilder::compressDir(package, folder);
        [&] { QVERIFY2(made, qPrintable(made.message())); }();
        return package;
    }

    static void writeJpeg(const QString &path, const QSize &size, bool progressive = false)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QImageWriter writer(path, "jpeg");
        writer.setProgressiveScanWrite(progressive);
        QVERIFY(writer.write(image));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(TestSupport::useOwnTempFolder());
        qputenv("AWS_ACCESS_KEY_ID", "S3RVER");
        qputenv("AWS_SECRET_ACCESS_KEY", "S3RVER");
        qunsetenv("AWS_SESSION_TOKEN");
        m_app = QCoreApplication::applicationDirPath() + "/app";
        QDir(m_app).removeRecursively();
        QVERIFY(QDir().mkpath(m_app));
        QVERIFY(QFile::copy(KVUPGRADE_PROGRAM, program()));
        m_fixtures = QDir::tempPath() + "/fixtures";
        QVERIFY(TestSupport::writeFile(fixture("notes.txt"), "\xEF\xBB\xBFNew search.\r\nFaster start.\r\n\r\n"));
        QVERIFY(TestSupport::writeFile(fixture("latin1.txt"), "Gr\xF6\xDF" "e"));
        QVERIFY(TestSupport::writeFile(fixture("upgrade/KvSelect.exe"), QByteArray(200000, 'k')));
        QVERIFY(TestSupport::writeFile(fixture("upgrade/data/readme.txt"), "new data"));
        writeJpeg(fixture("first.jpg"), QSize(800, 640));
        writeJpeg(fixture("second.jpg"), QSize(320, 200), true);
        writeJpeg(fixture("wide.jpg"), QSize(1600, 900));
        // Within 800 x 640, but above the size that closing a gap moves.
        writeJpeg(fixture("heavy.jpg"), QSize(640, 480));
        QFile heavy(fixture("heavy.jpg"));
        QVERIFY(heavy.open(QIODevice::Append));
        QVERIFY(heavy.write(QByteArray(17 * 1024 * 1024, '\0')) > 0);
        heavy.close();
        QVERIFY(QDir().mkpath(fixture("folder.zip")));
        QCOMPARE(::mkfifo(QFile::encodeName(fixture("fifo.zip")).constData(), 0600), 0);
        QVERIFY(TestSupport::writeFile(fixture("out.txt"), "a file"));
        QImage png(QSize(64, 48), QImage::Format_RGB32);
        png.fill(Qt::red);
        QVERIFY(png.save(fixture("picture.png")));
    }

    void cleanup() { m_storage.reset(); }

    // A whole release cycle from a pipeline: package, upload, status,
    // release (a wrong --expect refused), rollback, and the splash images.
    void releaseCycle_data() { addBackends(); }
    void releaseCycle()
    {
        QFETCH(QString, backend);
        if (!openBrand(backend))
            return;
        const QString releasedName = "SP_" + m_brand + "_1_2.zip";
        const QString releasedUrl = m_storage->getPacketUrlPrefix() + "/" + key(releasedName);
        store(releasedName, "package of 1.2");
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\npackageUrl=" + releasedUrl.toUtf8() + "\n");
        store("UpdateLog.txt", "\n[1.2]\nfirst release");

        Run run = kvupgrade({"make", m_brand, "upgrade", "1.3", "--out", "dist"});
        QCOMPARE(run.status, 0);
        const QString package = fixture("dist/SP_" + m_brand + "_1_3.zip");
        QCOMPARE(QString::fromUtf8(run.out).trimmed(), QDir::toNativeSeparators(package));
        QVERIFY(QFileInfo(package).size() > 0);
        QVERIFY(run.err.isEmpty());

        run = kvupgrade({"upload", m_brand, package, "1.3", "--notes-file", "notes.txt"});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(stored("UpdateLog.txt"), QByteArray("\n[1.2]\nfirst release\n[1.3]\nNew search.\nFaster start."));
        const QByteArray packageBytes = stored(QFileInfo(package).fileName());
        QCOMPARE(packageBytes.size(), int(QFileInfo(package).size()));

        run = kvupgrade({"status", m_brand, "--json"});
        QCOMPARE(run.status, 0);
        QJsonObject status = run.json();
        QCOMPARE(status.value("ok").toBool(), true);
        QCOMPARE(status.value("state").toString(), QString("testing"));
        const QJsonObject test = status.value("test").toObject();
        QCOMPARE(test.value("version").toString(), QString("1.3"));
        QCOMPARE(test.value("sha256").toString(), QString(QCryptographicHash::hash(packageBytes, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(test.value("size").toDouble(), double(packageBytes.size()));
        QCOMPARE(status.value("released").toObject().value("version").toString(), QString("1.2"));
        QCOMPARE(status.value("released").toObject().value("url").toString(), releasedUrl);
        QCOMPARE(status.value("nextVersion").toString(), QString("1.4"));

        // The pending test version again only with --replace.
        run = kvupgrade({"upload", m_brand, package, "1.3", "--notes-file", "notes.txt"});
        QVERIFY2(run.failedWithOneLine("version \"1.3\": is the pending test version"), run.err.constData());
        run = kvupgrade({"upload", m_brand, package, "1.3", "--notes-file", "notes.txt", "--replace"});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(stored("UpdateLog.txt"), QByteArray("\n[1.2]\nfirst release\n[1.3]\nNew search.\nFaster start."));

        const QByteArray testing = stored("Update.txt");
        run = kvupgrade({"release", m_brand, "--expect", "1.4"});
        QVERIFY2(run.failedWithOneLine(key("Update.txt") + ": holds the test version 1.3, not 1.4"), run.err.constData());
        QCOMPARE(stored("Update.txt"), testing);
        // What customers would download is not the package uploaded: refused, naming the address.
        store(QFileInfo(package).fileName(), packageBytes.left(100));
        run = kvupgrade({"release", m_brand});
        QVERIFY2(run.failedWithOneLine(status.value("test").toObject().value("url").toString()
                                       + ": serves 100 bytes with SHA-256"),
                 run.err.constData());
        QCOMPARE(stored("Update.txt"), testing);
        store(QFileInfo(package).fileName(), packageBytes);
        run = kvupgrade({"release", m_brand, "--expect=1.3", "--json"});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.json().value("replaced").toString(), QString("1.2"));

        // A released package is never replaced, --replace or not.
        run = kvupgrade({"upload", m_brand, package, "1.3", "--notes-file", "notes.txt", "--replace"});
        QVERIFY2(run.failedWithOneLine("version \"1.3\": was released; a released package is never replaced"), run.err.constData());
        QCOMPARE(stored(QFileInfo(package).fileName()), packageBytes);

        // The rollback rolls forward: 1.2's package again, as 1.4.
        run = kvupgrade({"rollback", m_brand, "--json"});
        QVERIFY2(run.status == 0, run.err.constData());
        QCOMPARE(run.json().value("version").toString(), QString("1.4"));
        QCOMPARE(run.json().value("restores").toString(), QString("1.2"));
        QCOMPARE(run.json().value("withdrawn").toString(), QString("1.3"));
        QCOMPARE(stored("SP_" + m_brand + "_1_4.zip"), QByteArray("package of 1.2"));
        status = kvupgrade({"status", m_brand, "--json"}).json();
        QCOMPARE(status.value("state").toString(), QString("released"));
        const QJsonObject released = status.value("released").toObject();
        QCOMPARE(released.value("version").toString(), QString("1.4"));
        QVERIFY(released.value("url").toString().endsWith(key("SP_" + m_brand + "_1_4.zip")));
        QCOMPARE(released.value("sha256").toString(),
                 QString(QCryptographicHash::hash("package of 1.2", QCryptographicHash::Sha256).toHex()));
        QCOMPARE(status.value("restoredVersion").toString(), QString("1.2"));
        QCOMPARE(status.value("nextVersion").toString(), QString("1.5"));
        QVERIFY(status.value("previous").isNull());
        QVERIFY(status.value("rollback").isNull());
        run = kvupgrade({"rollback", m_brand, "--json"});
        QVERIFY2(run.failedWithOneLine("holds no previous version to roll back to"), run.err.constData());
        QCOMPARE(run.json().value("ok").toBool(true), false);
        QCOMPARE(run.json().value("object").toString(), key("Update.txt"));

        for (const char *picture : {"first.jpg", "second.jpg"}) {
            run = kvupgrade({"splash", m_brand, "add", picture});
            QVERIFY2(run.status == 0, run.err.constData());
        }
        QCOMPARE(stored("Splash1.jpg"), readAll(fixture("second.jpg")));
        run = kvupgrade({"splash", m_brand, "delete", "Splash.jpg"});
        QVERIFY2(run.status == 0, run.err.constData());
        run = kvupgrade({"splash", m_brand, "list", "--json"});
        QCOMPARE(run.json().value("images").toArray(), QJsonArray{"Splash.jpg"});
        QCOMPARE(stored("Splash.jpg"), readAll(fixture("second.jpg")));
        QVERIFY(stored("Splash.ini").contains("TotalQuantity=1"));
    }

    // Every brand at a glance and a prune, listed first and applied after.
    void statusAllAndPrune_data() { addBackends(); }
    void statusAllAndPrune()
    {
        QFETCH(QString, backend);
        if (!openBrand(backend))
            return;
        const QString released = "SP_" + m_brand + "_1_2.zip";
        const QString orphan = "SP_" + m_brand + "_1_0.zip";
        const QByteArray bytes = "package of 1.2";
        store(released, bytes);
        store(orphan, "package of 1.0");
        store("Splash.jpg", "picture");
        store("Update.txt", "[Softwareinfo]\nVersion=1.2\npackageUrl=" + m_storage->getPacketUrlPrefix().toUtf8()
                                + "/" + key(released).toUtf8() + "\npackageSha256="
                                + QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()
                                + "\npackageSize=" + QByteArray::number(bytes.size()) + "\n");
        QProcessEnvironment cache;
        cache.insert("XDG_CACHE_HOME", QDir::tempPath() + "/cache");

        Run run = kvupgrade({"status", "--all", "--json"}, cache);
        QCOMPARE(run.status, 0);
        const QJsonArray brands = run.json().value("brands").toArray();
        QCOMPARE(brands.size(), 1);
        const QJsonObject brand = brands.at(0).toObject();
        QCOMPARE(brand.value("brand").toString(), m_brand);
        QCOMPARE(brand.value("released").toString(), QString("1.2"));
        QCOMPARE(brand.value("package").toString(), QString("verified"));
        QCOMPARE(brand.value("splashImages").toInt(), 1);
        store(released, "PACKAGE OF 1.2");
        run = kvupgrade({"status", "--all"}, cache);
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("mismatch") && run.out.contains("has the SHA-256"), run.out.constData());

        // A brand that cannot be read is shown in the table and fails the command.
        const QByteArray record = stored("Update.txt");
        store("Update.txt", "[Softwareinfo]\nVersion=1,2\n");
        run = kvupgrade({"status", "--all"}, cache);
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("unreadable"), run.out.constData());
        QVERIFY2(run.err.startsWith("kvupgrade: Status: " + m_brand.toUtf8() + ": ") && run.err.count('\n') == 1, run.err.constData());
        run = kvupgrade({"status", "--all", "--json"}, cache);
        QCOMPARE(run.status, 1);
        QCOMPARE(run.json().value("ok").toBool(true), false);
        QVERIFY(run.json().value("brands").toArray().at(0).toObject().contains("error"));
        store("Update.txt", record);

        run = kvupgrade({"prune", "--all", "--keep", "1"});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.contains("remove  " + key(orphan).toUtf8()) && run.out.contains("Dry run: 1 package(s)"), run.out.constData());
        QCOMPARE(stored(orphan), QByteArray("package of 1.0"));
        run = kvupgrade({"prune", m_brand, "--keep=1", "--apply", "--json"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.json().value("brands").toArray().at(0).toObject().value("removed").toArray(), QJsonArray{key(orphan)});
        QCOMPARE(stored(orphan), QByteArray("<missing>"));
        QCOMPARE(stored(released), QByteArray("PACKAGE OF 1.2"));
    }

    // Upload takes only a package: a regular file (or a link to one in its own
    // folder) that reads as a sound zip. Anything else is refused naming the
    // file and what is wrong, and nothing is stored or left behind; a fault
    // found only at the end of a large package aborts its multipart upload.
    void uploadTakesOnlyAPackage_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("reason");
        for (const char *backend : {"local", "s3"}) {
            const QString tag = QString(backend) + ": ";
            QTest::newRow(qPrintable(tag + "17-byte text")) << backend << "text" << "is not a zip package: it does not begin with a zip entry";
            QTest::newRow(qPrintable(tag + "empty file")) << backend << "empty" << "is empty, not a zip package";
            QTest::newRow(qPrintable(tag + "cut to 1000 bytes")) << backend << "cut" << "is cut short: it ends inside the entry";
            QTest::newRow(qPrintable(tag + "bad CRC")) << backend << "crc" << "the entry \"media.bin\" is damaged: its CRC-32 is";
            QTest::newRow(qPrintable(tag + "bad CRC at the end of 20 MB")) << backend << "large crc"
                                                                         << "the entry \"media.bin\" is damaged: its CRC-32 is";
            QTest::newRow(qPrintable(tag + "link to a file outside")) << backend << "link"
                                                                    << "is a symbolic link to <outside>, outside the package's folder";
            QTest::newRow(qPrintable(tag + "folder")) << backend << "folder" << "is a folder, not a file";
        }
    }
    void uploadTakesOnlyAPackage()
    {
        QFETCH(QString, backend);
        QFETCH(QString, input);
        QFETCH(QString, reason);
        if (!openBrand(backend))
            return;
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\n";
        store("Update.txt", record);
        store("UpdateLog.txt", "\n[1.2]\nfirst release");
        const QString name = QStringLiteral("SP_%1_1_3.zip").arg(m_brand);
        const QString package = fixture(name);
        const QString outside = QDir::tempPath() + "/outside/" + name;
        if (input == "text") {
            QVERIFY(TestSupport::writeFile(package, "17 bytes of text\n"));
        } else if (input == "empty") {
            QVERIFY(TestSupport::writeFile(package, QByteArray()));
        } else if (input == "cut") {
            makePackage(100000);
            QVERIFY(QFile::resize(package, 1000));
        } else if (input == "crc" || input == "large crc") {
            const qint64 noise = input == "crc" ? 100000 : 20 << 20;
            makePackage(noise);
            QFile file(package);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The noise is stored as it is, last in the package: a byte near its end.
            QVERIFY(file.seek(file.size() - 400));
            const char byte = file.peek(1).at(0);
            QVERIFY(file.write(QByteArray(1, char(byte ^ 0x5a))) == 1);
        } else if (input == "link") {
            QVERIFY(TestSupport::writeFile(outside, "secret"));
            QVERIFY(QFile::link(outside, package));
        } else if (input == "folder") {
            QVERIFY(QDir().mkpath(package + "/sub"));
        }
        reason.replace("<outside>", QDir::toNativeSeparators(outside));

        const Run run = kvupgrade({"upload", m_brand, package, "1.3", "--notes-file", "notes.txt"});
        QFile::remove(package);
        QDir(package).removeRecursively();
        QVERIFY2(run.failedWithOneLine(QDir::toNativeSeparators(package) + ": " + reason), run.err.constData());
        QCOMPARE(stored(name), QByteArray("<missing>"));
        QCOMPARE(stored("Update.txt"), record);
        QCOMPARE(leftovers(), QStringList());
    }

    // Ctrl-C, SIGTERM (a cancelled pipeline) and SIGHUP (a closed terminal)
    // stop an upload in the middle alike: nothing is stored, no multipart
    // upload stays unfinished, no partial file stays behind.
    void signalsEndAnUploadCleanly_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<int>("signal");
        for (const char *backend : {"local", "s3"}) {
            QTest::newRow(qPrintable(QString(backend) + ": INT")) << backend << SIGINT;
            QTest::newRow(qPrintable(QString(backend) + ": TERM")) << backend << SIGTERM;
            QTest::newRow(qPrintable(QString(backend) + ": HUP")) << backend << SIGHUP;
        }
    }
    void signalsEndAnUploadCleanly()
    {
        QFETCH(QString, backend);
        QFETCH(int, signal);
        if (!openBrand(backend))
            return;
        const QByteArray record = "[Softwareinfo]\nVersion=1.2\n";
        store("Update.txt", record);
        // One large package, linked under each brand's name.
        const QString shared = QDir::tempPath() + "/large/SP_Large_1_3.zip";
        if (!QFile::exists(shared)) {
            const QString brand = m_brand;
            m_brand = "Large";
            QVERIFY(QDir().mkpath(QDir::tempPath() + "/large"));
            QVERIFY(QFile::rename(makePackage(100 << 20), shared));
            m_brand = brand;
        }
        const QString name = QStringLiteral("SP_%1_1_3.zip").arg(m_brand);
        QCOMPARE(::link(QFile::encodeName(shared).constData(), QFile::encodeName(fixture(name)).constData()), 0);

        QProcess upload;
        prepare(upload);
        upload.start(program(), {"upload", m_brand, fixture(name), "1.3", "--notes-file", "notes.txt"});
        QVERIFY(upload.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        // A multipart upload shows in its leftovers; a server that takes the
        // package in one request (radosgw) only in how far it has been read.
        const pid_t pid = pid_t(upload.processId());
        const auto inTransfer = [&] {
            const qint64 read = readOffset(pid, fixture(name));
            return !leftovers().isEmpty() || (read > 0 && read < QFileInfo(shared).size());
        };
        while (!inTransfer() && upload.state() == QProcess::Running && waited.elapsed() < 60000)
            QThread::msleep(2);
        // Held still while the signal arrives, so that it comes in the middle of the transfer.
        QVERIFY2(upload.state() == QProcess::Running, upload.readAllStandardError().constData());
        ::kill(pid, SIGSTOP);
        QVERIFY(inTransfer());
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        QVERIFY(upload.waitForFinished(60000));
        QFile::remove(fixture(name));
        const QByteArray errors = upload.readAllStandardError();
        QVERIFY2(upload.exitStatus() == QProcess::NormalExit && upload.exitCode() == 1, errors.constData());
        QVERIFY2(errors.contains("cancelled"), errors.constData());
        QCOMPARE(stored(name), QByteArray("<missing>"));
        QCOMPARE(stored("Update.txt"), record);
        QCOMPARE(leftovers(), QStringList());
    }

    // Signed releases from a pipeline: a key pair from keygen, listed in the
    // settings; verify finds the package changed by hand; a key that is not
    // listed is refused before anything is written; a dry run writes nothing.
    void signedReleases_data() { addBackends(); }
    void signedReleases()
    {
        QFETCH(QString, backend);
        if (!openBrand(backend))
            return;
        QDir(m_app + "/keys").removeRecursively();
        Run run = kvupgrade({"keygen", m_app + "/keys/release.key", "--json"});
        QVERIFY2(run.status == 1 && run.err.contains("release.key"), run.err.constData()); // no folder "keys"
        QVERIFY(QDir().mkpath(m_app + "/keys"));
        run = kvupgrade({"keygen", m_app + "/keys/release.key", "--json"});
        QVERIFY2(run.status == 0, run.err.constData());
        const QString publicKey = run.json().value("publicKey").toString();
        QCOMPARE(readAll(m_app + "/keys/release.key.pub").trimmed(), publicKey.toLatin1());
        QCOMPARE(QFile(m_app + "/keys/release.key").permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        const QByteArray privateKey = readAll(m_app + "/keys/release.key");
        QVERIFY(privateKey.startsWith("-----BEGIN PRIVATE KEY-----"));
        run = kvupgrade({"keygen", m_app + "/keys/release.key"});
        QVERIFY2(run.failedWithOneLine("exists already; a key is never written over"), run.err.constData());
        QCOMPARE(readAll(m_app + "/keys/release.key"), privateKey);
        QVERIFY(kvupgrade({"keygen", m_app + "/keys/other.key"}).status == 0);
        {
            QSettings ini(m_app + "/KvUpgrade.settings.ini", QSettings::IniFormat);
            ini.setValue("signing/privateKeyFile", "keys/release.key");
            ini.setValue("signing/publicKeys", publicKey);
        }

        QCOMPARE(kvupgrade({"make", m_brand, "upgrade", "1.1", "--out", "dist"}).status, 0);
        const QString package = fixture("dist/SP_" + m_brand + "_1_1.zip");
        run = kvupgrade({"upload", m_brand, package, "1.1", "--notes-file", "notes.txt"});
        QVERIFY2(run.status == 0, run.err.constData());
        run = kvupgrade({"release", m_brand});
        QVERIFY2(run.status == 0, run.err.constData());
        run = kvupgrade({"verify", m_brand, "--all"});
        QVERIFY2(run.status == 0, run.out.constData());
        QVERIFY2(run.out.contains("releases/1.1.released.json: signed by") && run.out.endsWith(m_brand.toUtf8() + " verifies.\n"),
                 run.out.constData());
        QVERIFY(!run.out.contains("MISMATCH"));
        const QJsonObject status = kvupgrade({"status", m_brand, "--json"}).json();
        QVERIFY(status.value("released").toObject().value("statement").toString().endsWith(key("releases/1.1.released.json")));

        // A dry run: the writes with their conditions, the record before and after, nothing stored.
        QCOMPARE(kvupgrade({"make", m_brand, "upgrade", "1.2", "--out", "dist"}).status, 0);
        const QByteArray record = stored("Update.txt");
        run = kvupgrade({"upload", m_brand, fixture("dist/SP_" + m_brand + "_1_2.zip"), "1.2", "--notes-file", "notes.txt",
                         "--dry-run", "--json"});
        QVERIFY2(run.status == 0, run.err.constData());
        QJsonObject plan = run.json();
        QCOMPARE(plan.value("dryRun").toBool(), true);
        QCOMPARE(plan.value("recordBefore").toString().toUtf8(), record);
        QVERIFY(plan.value("recordAfter").toString().contains("test_Version=1.2"));
        const QJsonArray writes = plan.value("writes").toArray();
        QCOMPARE(writes.size(), 5);
        QCOMPARE(writes.at(1).toObject().value("key").toString(), key("SP_" + m_brand + "_1_2.zip"));
        QCOMPARE(writes.at(1).toObject().value("condition").toString(), QString("If-None-Match: *"));
        QVERIFY(writes.at(4).toObject().value("condition").toString().startsWith("If-Match: "));
        QCOMPARE(stored("Update.txt"), record);
        QCOMPARE(stored("SP_" + m_brand + "_1_2.zip"), QByteArray("<missing>"));
        QCOMPARE(stored("releases/1.2.testing.json"), QByteArray("<missing>"));
        run = kvupgrade({"rollback", m_brand, "--dry-run"});
        QVERIFY2(run.status == 1 && run.err.contains("holds no previous version"), run.err.constData());

        // A key the settings do not list: refused before anything is written.
        QProcessEnvironment other;
        other.insert("KV_SIGNING_KEY_FILE", m_app + "/keys/other.key");
        run = kvupgrade({"upload", m_brand, fixture("dist/SP_" + m_brand + "_1_2.zip"), "1.2", "--notes-file", "notes.txt"}, other);
        QVERIFY2(run.failedWithOneLine("is not one of the public keys listed for " + m_brand), run.err.constData());
        QCOMPARE(stored("Update.txt"), record);
        QCOMPARE(stored("SP_" + m_brand + "_1_2.zip"), QByteArray("<missing>"));

        // The package changed by hand: verify names it and fails.
        store("SP_" + m_brand + "_1_1.zip", "changed by hand");
        run = kvupgrade({"verify", m_brand});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.out.contains("MISMATCH") && run.out.contains("SP_" + m_brand.toUtf8() + "_1_1.zip"), run.out.constData());
        QVERIFY2(run.failedWithOneLine("were published"), run.err.constData());
        run = kvupgrade({"verify", m_brand, "--json"});
        QCOMPARE(run.json().value("ok").toBool(true), false);
        QVERIFY(run.json().value("mismatches").toInt() >= 1);
    }

    // Wrong usage: exit status 2, the problem and the usage text on standard error, nothing done.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("problem");
        QTest::newRow("nothing") << QStringList() << "no command given";
        QTest::newRow("unknown command") << QStringList{"publish", "Acme"} << "unknown command \"publish\"";
        QTest::newRow("no brand") << QStringList{"status"} << "status needs a BRAND";
        QTest::newRow("missing version") << QStringList{"make", "Acme", "upgrade"} << "make takes BRAND FOLDER VERSION";
        QTest::newRow("no notes") << QStringList{"upload", "Acme", "p.zip", "1.3"} << "upload needs --notes-file FILE";
        QTest::newRow("option of another command") << QStringList{"release", "Acme", "--replace"} << "release does not take --replace";
        QTest::newRow("unknown option") << QStringList{"rollback", "Acme", "--force"} << "unknown option --force";
        QTest::newRow("option without value") << QStringList{"release", "Acme", "--expect"} << "--expect needs a value";
        QTest::newRow("splash without action") << QStringList{"splash", "Acme"} << "splash needs an action";
        QTest::newRow("splash add without file") << QStringList{"splash", "Acme", "add"} << "splash add takes one FILE";
        QTest::newRow("keygen without file") << QStringList{"keygen"} << "keygen takes one FILE";
        QTest::newRow("dry run of verify") << QStringList{"verify", "Acme", "--dry-run"} << "verify does not take --dry-run";
        QTest::newRow("brand and --all") << QStringList{"status", "Acme", "--all"} << "status --all takes no BRAND";
        QTest::newRow("keep no versions") << QStringList{"prune", "Acme", "--keep", "0"} << "--keep takes a number of versions of at least 1";
        QTest::newRow("apply to status") << QStringList{"status", "--all", "--apply"} << "status does not take --apply";
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, problem);
        if (!openBrand("local"))
            return;
        const Run run = kvupgrade(arguments);
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.startsWith("kvupgrade: " + problem.toUtf8()), run.err.constData());
        QVERIFY(run.err.contains("usage: kvupgrade COMMAND BRAND"));
        QVERIFY(run.out.isEmpty());
        QVERIFY(QDir(settings().localFolder).isEmpty());
    }

    // With --json a wrong usage gives its one JSON object too, and one line on standard error.
    void usageErrorsAsJson()
    {
        if (!openBrand("local"))
            return;
        Run run = kvupgrade({"status", "--json"});
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err, QByteArray("kvupgrade: status needs a BRAND or --all\n"));
        QCOMPARE(run.out.count('\n'), 1);
        QCOMPARE(run.json(), (QJsonObject{{"ok", false}, {"step", "Usage"}, {"object", "command line"},
                                          {"reason", "status needs a BRAND or --all"}}));
        run = kvupgrade({"--json", "--help"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.json().value("ok").toBool(), true);
        QVERIFY(run.json().value("usage").toString().startsWith("usage: kvupgrade"));
    }

    // Refusals before anything is stored: exit status 1 and one line naming the object and the reason.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << QStringList{"status", "<brand>"} << "KV_UPGRADE_PASSWORD=open"
                                        << "Unlock: KV_UPGRADE_PASSWORD: is not the unlock password";
        QTest::newRow("no password, no terminal") << QStringList{"status", "<brand>"} << "KV_UPGRADE_PASSWORD=<unset>"
                                                  << "is not set, and there is no terminal to ask for the password on";
        QTest::newRow("brand without scheme") << QStringList{"status", "Other"} << ""
                                              << "Brand: Other: is not a brand of this installation: config/Other.db3";
        QTest::newRow("version no number") << QStringList{"make", "<brand>", "upgrade", "1.3 beta"} << ""
                                           << "version \"1.3 beta\": is not a version number";
        QTest::newRow("package of another version") << QStringList{"upload", "<brand>", "<package 1.3>", "1.4", "--notes-file", "notes.txt"}
                                                    << "" << "is not the package made for <brand> version 1.4";
        QTest::newRow("notes not UTF-8") << QStringList{"upload", "<brand>", "<package 1.3>", "1.3", "--notes-file", "latin1.txt"}
                                         << "" << "latin1.txt: is not UTF-8 text";
        QTest::newRow("splash PNG") << QStringList{"splash", "<brand>", "add", "picture.png"} << ""
                                    << "is image/png, not JPEG";
        QTest::newRow("splash too large") << QStringList{"splash", "<brand>", "add", "wide.jpg"} << ""
                                          << "is 1600 x 900 pixels; splash images are at most 800 x 640";
        QTest::newRow("splash above the size limit") << QStringList{"splash", "<brand>", "add", "heavy.jpg"} << ""
                                                     << "heavy.jpg: is 17.0 MiB; a splash image may have at most 16 MiB";
        QTest::newRow("package is a folder") << QStringList{"upload", "<brand>", "folder.zip", "1.3", "--notes-file", "notes.txt"}
                                             << "" << "folder.zip: is a folder, not a file";
        QTest::newRow("package is a FIFO") << QStringList{"upload", "<brand>", "fifo.zip", "1.3", "--notes-file", "notes.txt"}
                                           << "" << "fifo.zip: is a named pipe (FIFO), not a file";
        QTest::newRow("package is a device") << QStringList{"upload", "<brand>", "/dev/null", "1.3", "--notes-file", "notes.txt"}
                                             << "" << "/dev/null: is a device, not a file";
        QTest::newRow("notes are a folder") << QStringList{"upload", "<brand>", "<package 1.3>", "1.3", "--notes-file", "upgrade"}
                                            << "" << "Notes: upgrade: is a folder, not a file";
        QTest::newRow("--out is a file") << QStringList{"make", "<brand>", "upgrade", "1.3", "--out", "out.txt/packages"} << ""
                                         << "out.txt/packages: cannot be created: <fixtures>/out.txt exists and is not a folder";
        QTest::newRow("package name too long") << QStringList{"make", "<brand>", "upgrade", "1." + QString(250, '0') + "1"} << ""
                                               << ".zip.part: cannot be created: File name too long";
        QTest::newRow("unknown storage backend") << QStringList{"status", "<brand>"} << "KV_OSS_BACKEND=ftp"
                                                 << "The storage backend \"ftp\" is not known";
        QTest::newRow("splash not stored") << QStringList{"splash", "<brand>", "delete", "Splash.ini"} << ""
                                           << "Splash.ini: is not one of the brand's splash images";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environment);
        QFETCH(QString, reason);
        if (!openBrand("local"))
            return;
        const QString package = fixture("SP_" + m_brand + "_1_3.zip");
        QVERIFY(TestSupport::writeFile(package, "zip"));
        for (QString &argument : arguments)
            argument.replace("<brand>", m_brand).replace("<package 1.3>", package);
        reason.replace("<brand>", m_brand).replace("<fixtures>", m_fixtures);
        QProcessEnvironment changes;
        if (!environment.isEmpty())
            changes.insert(environment.section('=', 0, 0), environment.section('=', 1));
        const Run run = kvupgrade(arguments, changes);
        QVERIFY2(run.failedWithOneLine(reason), run.err.constData());
        QVERIFY(QDir(settings().localFolder).isEmpty());
    }

    // The command line runs where there is no display: it links neither Qt Gui nor Qt Widgets.
    void linksNoWidgets()
    {
#ifndef Q_OS_LINUX
        QSKIP("reads the program's ELF dependencies");
#endif
        QProcess readelf;
        readelf.start("readelf", {"-d", program()});
        if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
            QSKIP("readelf is not available");
        const QByteArray dependencies = readelf.readAllStandardOutput();
        const QByteArray qt = "libQt" + QByteArray::number(QT_VERSION_MAJOR);
        QVERIFY(dependencies.contains(qt + "Core"));
        QVERIFY2(!dependencies.contains(qt + "Gui") && !dependencies.contains(qt + "Widgets"), dependencies.constData());
    }
};

QTEST_MAIN(TestKvUpgrade)
#include "tst_kvupgrade.moc"
