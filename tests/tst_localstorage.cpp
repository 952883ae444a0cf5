#include "KLocalFolderBackend.h"
#include "KOssFunc.h"
#include "TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

class TestLocalStorage : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_bucket;
    QTemporaryDir m_work;

    KOssFunc *client()
    {
        TestSupport::useLocalBucket(m_bucket.path());
        return KOssFunc::getOssFunc();
    }

    QString localFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_work.filePath(name);
        TestSupport::writeFile(path, content);
        return path;
    }

private slots:
    void cleanupTestCase() { KOssFunc::resetOssFunc(); }

    void putListGetReplace()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Update.txt", localFile("u.txt", "v1").toStdString()));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Splash2.jpg", localFile("b.jpg", "jpg2").toStdString()));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Splash1.jpg", localFile("a.jpg", "jpg1").toStdString()));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/Größe 1.jpg", localFile("c.jpg", "jpg3").toStdString()));
        QVERIFY(oss->put_object_from_file("DRAV_Acme/sub/Inner.jpg", localFile("d.jpg", "x").toStdString()));

        std::vector<std::string> names;
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Acme", names, "jpg"));
        QCOMPARE(names, (std::vector<std::string>{"Größe 1.jpg", "Splash1.jpg", "Splash2.jpg"}));
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Acme", names, "txt"));
        QCOMPARE(names, std::vector<std::string>{"Update.txt"});
        QVERIFY(oss->get_all_objects_in_buket("DRAV_Nobody", names, "txt"));
        QVERIFY(names.empty());

        QVERIFY(oss->put_object_from_file("DRAV_Acme/Update.txt", localFile("u2.txt", "v2").toStdString()));
        const QString fetched = m_work.filePath("fetched.txt");
        TestSupport::writeFile(fetched, "older and longer content");
        QVERIFY(oss->get_object_to_file("DRAV_Acme/Update.txt", fetched.toStdString()));
        QCOMPARE(readAll(fetched), QByteArray("v2"));
        QVERIFY(!oss->get_object_to_file("DRAV_Acme/Missing.txt", fetched.toStdString()));
        QVERIFY(oss->lastError().contains("DRAV_Acme/Missing.txt"));
    }

    void renameAndDelete()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_B/Splash3.jpg", localFile("s3.jpg", "three").toStdString()));
        QVERIFY(oss->put_object_from_file("DRAV_B/Splash1.jpg", localFile("s1.jpg", "one").toStdString()));
        QVERIFY(oss->renameObject("DRAV_B/Splash3.jpg", "DRAV_B/Splash1.jpg"));
        std::vector<std::string> names;
        QVERIFY(oss->get_all_objects_in_buket("DRAV_B", names, "jpg"));
        QCOMPARE(names, std::vector<std::string>{"Splash1.jpg"});
        QCOMPARE(readAll(m_bucket.filePath("DRAV_B/Splash1.jpg")), QByteArray("three"));
        QVERIFY(!oss->renameObject("DRAV_B/Nope.jpg", "DRAV_B/Other.jpg"));

        QVERIFY(oss->delete_object("DRAV_B/Splash1.jpg"));
        QVERIFY(oss->get_all_objects_in_buket("DRAV_B", names, "jpg"));
        QVERIFY(names.empty());
    }

    void keysOutsideTheBucketAreRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("parent") << "../escape.txt";
        QTest::newRow("inner parent") << "DRAV_A/../../escape.txt";
        QTest::newRow("absolute") << "/tmp/escape.txt";
        QTest::newRow("drive") << "C:/escape.txt";
        QTest::newRow("backslash") << "DRAV_A\\..\\escape.txt";
        QTest::newRow("empty") << "";
    }
    void keysOutsideTheBucketAreRefused()
    {
        QFETCH(QString, key);
        KOssFunc *oss = client();
        const std::string source = localFile("e.txt", "x").toStdString();
        QVERIFY(!oss->put_object_from_file(key.toStdString(), source));
        QVERIFY(!oss->get_object_to_file(key.toStdString(), m_work.filePath("out.txt").toStdString()));
        QVERIFY(!oss->delete_object(key.toStdString()));
        QVERIFY(!oss->renameObject("DRAV_A/x.txt", key.toStdString()));
        QVERIFY(!QFile::exists(QDir(m_bucket.path()).absoluteFilePath("../escape.txt")));
    }

    void cancelledPutKeepsTheOldObject()
    {
        KOssFunc *oss = client();
        QVERIFY(oss->put_object_from_file("DRAV_C/pkg.zip", localFile("old.zip", "old package").toStdString()));
        const QByteArray big(3 * 1024 * 1024 + 17, 'n');
        int calls = 0;
        oss->setProgressHandler([&calls](qint64 done, qint64 total) {
            Q_UNUSED(total)
            ++calls;
            return done < 2 * 1024 * 1024;
        });
        QVERIFY(!oss->put_object_from_file("DRAV_C/pkg.zip", localFile("new.zip", big).toStdString()));
        oss->setProgressHandler(nullptr);
        QCOMPARE(calls, 2);
        QCOMPARE(readAll(m_bucket.filePath("DRAV_C/pkg.zip")), QByteArray("old package"));
        QCOMPARE(QDir(m_bucket.filePath("DRAV_C")).entryList(QDir::Files | QDir::Hidden), QStringList{"pkg.zip"});
        QVERIFY(!oss->put_object_from_file("DRAV_C/pkg.zip", m_work.filePath("no-such-file").toStdString()));
        QCOMPARE(readAll(m_bucket.filePath("DRAV_C/pkg.zip")), QByteArray("old package"));
    }

    void urlPrefixNamesTheFolder()
    {
        const QString prefix = QString::fromStdString(client()->getPacketUrlPrefix());
        QVERIFY(prefix.startsWith("file://"));
        QVERIFY(!prefix.endsWith('/'));
        QCOMPARE(QUrl(prefix + "/DRAV_A/x.zip").toLocalFile(), QDir(m_bucket.path()).filePath("DRAV_A/x.zip"));
    }
};

QTEST_MAIN(TestLocalStorage)
#include "tst_localstorage.moc"
