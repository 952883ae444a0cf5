#pragma once

#include "KOssFunc.h"

#include <QtTest>

Q_DECLARE_METATYPE(KOssCondition::Kind)

// What every storage backend promises its callers, as tables of cases that
// the suites of the local folder and of S3 both run, each against its own
// backend: a case added here is a case of both.
namespace StorageContract {

// Conditional writes: whether an object is stored before, the condition,
// whether someone replaced the stored object after its ETag was read, and
// whether the write then holds. One that does not hold fails with Conflict
// and leaves the stored object as it was.
inline void conditionalWriteCases()
{
    QTest::addColumn<bool>("stored");
    QTest::addColumn<KOssCondition::Kind>("kind");
    QTest::addColumn<bool>("staleEtag");
    QTest::addColumn<bool>("holds");
    QTest::newRow("new, always") << false << KOssCondition::Always << false << true;
    QTest::newRow("new, if none exists") << false << KOssCondition::IfNoneExists << false << true;
    QTest::newRow("new, if it matches") << false << KOssCondition::IfMatch << false << false;
    QTest::newRow("stored, always") << true << KOssCondition::Always << false << true;
    QTest::newRow("stored, if none exists") << true << KOssCondition::IfNoneExists << false << false;
    QTest::newRow("stored, if it matches") << true << KOssCondition::IfMatch << false << true;
    QTest::newRow("stored, if it matches a replaced one") << true << KOssCondition::IfMatch << true << false;
}

// Listings: the objects stored in a folder (names relative to it, some in a
// folder below), the suffix asked for, and the bare names listed: those
// directly in the folder that end in "." + suffix in any letter case (all of
// them for no suffix), sorted.
inline void listingCases()
{
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QStringList>("listed");
    const QStringList brand{"Splash2.jpg", "Splash1.jpg", "Größe 1.jpg", "Update.txt", "sub/Inner.jpg"};
    QTest::newRow("images, sorted, none from below")
        << brand << "jpg" << QStringList{"Größe 1.jpg", "Splash1.jpg", "Splash2.jpg"};
    QTest::newRow("records") << brand << "txt" << QStringList{"Update.txt"};
    QTest::newRow("no suffix") << brand << "" << QStringList{"Größe 1.jpg", "Splash1.jpg", "Splash2.jpg", "Update.txt"};
    QTest::newRow("suffix in other letters") << QStringList{"Splash.JPG", "Splash.jpeg"} << "jpg" << QStringList{"Splash.JPG"};
    QTest::newRow("a name that only ends like it") << QStringList{"notjpg", "x.jpg.txt"} << "jpg" << QStringList{};
    QTest::newRow("an empty folder") << QStringList{} << "txt" << QStringList{};
}

// Stores objects under folder through storage and lists it as the case says;
// file makes a local file of the given content to upload.
inline void checkListing(KOssFunc &storage, const QString &folder, const std::function<QString(const QByteArray &)> &file)
{
    QFETCH(QStringList, objects);
    QFETCH(QString, suffix);
    QFETCH(QStringList, listed);
    for (const QString &name : qAsConst(objects)) {
        const KResult stored = storage.put_object_from_file(folder + '/' + name, file(name.toUtf8()));
        QVERIFY2(stored, qPrintable(stored.message()));
    }
    QStringList names{"stale"};
    const KResult result = storage.get_all_objects_in_buket(folder, names, suffix);
    QVERIFY2(result, qPrintable(result.message()));
    QCOMPARE(names, listed);
}

}
