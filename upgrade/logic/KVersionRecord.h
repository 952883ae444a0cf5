#pragma once

#include <QCoreApplication>
#include <QByteArray>
#include <QString>


// A package as the record names it: its download address, and the SHA-256
// (hex) and size of its content. The checksum and size are empty for
// packages stored before the record kept them.
struct KRecordedPackage
{
    QString url;
    QString sha256;
    QString size;
    QString statementUrl; // the address of the signed statement published with it; empty before statements
};

// The version record "Update.txt", an INI file with the group "Softwareinfo":
//   Version, packageSha256, packageSize      the released version and its package
//   test_Version, test_packageSha256,
//   test_packageSize                         uploaded, not yet released
//   packageUrl                               address of the package uploaded last
//   released_packageUrl                      while a test version is pending: the
//                                            address of the released version's package
//   previous_Version, previous_packageUrl,
//   previous_packageSha256,
//   previous_packageSize                     what the last release replaced
//   restored_Version                         after a rollback: the version whose
//                                            package the released one carries
//   statementUrl, test_statementUrl          the addresses of the release statements
//                                            (KReleaseStatement) of the released and
//                                            the test version; absent before statements
// A value: it holds the record's bytes as stored and makes changed copies of them.
class KVersionRecord
{
    Q_DECLARE_TR_FUNCTIONS(KVersionRecord)

public:
    // No record (a brand's first upgrade): no versions, no bytes.
    KVersionRecord() = default;

    // Reads a record from its bytes as QSettings reads them; false with error()
    // when they are not INI, hold neither version key, or hold a value of a
    // key of the record that does not read as one text (Version=1,2 is a list).
    bool parse(const QByteArray &bytes);

    QByteArray bytes() const { return m_bytes; }
    QString version() const { return m_version; }
    QString testVersion() const { return m_testVersion; }
    QString packageUrl() const { return m_packageUrl; }
    // The version the page shows: the test version while one is pending.
    QString shownVersion() const { return isTesting() ? m_testVersion : m_version; }
    bool isTesting() const { return !m_testVersion.isEmpty(); }
    // The released version's package; its address is unknown (empty) while a
    // test version is pending that was uploaded before the record kept it.
    KRecordedPackage releasedPackage() const;
    // The test version's package: the one uploaded last.
    KRecordedPackage testPackage() const { return m_testPackage; }
    QString previousVersion() const { return m_previousVersion; }
    KRecordedPackage previousPackage() const { return m_previousPackage; }
    QString restoredVersion() const { return m_restoredVersion; }
    QString error() const { return m_error; }

    // The changed records below keep every byte of this one but the lines of
    // the keys they set or remove (see KIniText): comments, order, encoding,
    // line ends, a byte-order mark and the other keys stay as they were.
    //
    // The bytes of this record with version as test version and package as
    // its package (the package address becomes its address); the released
    // version's address is kept apart meanwhile.
    QByteArray withTestVersion(const QString &version, const KRecordedPackage &package) const;
    // The bytes with the test version released with its package, and the
    // version it replaces kept as the previous one; statementUrl names the
    // statement of the release.
    QByteArray withRelease(const QString &statementUrl = QString()) const;
    // The bytes with version released as a new version carrying package, the
    // previous version's package stored anew (a rollback that rolls forward),
    // and no previous version left, so that a second rollback has nothing to
    // go back to. A pending test version stays pending with its package.
    QByteArray withRollForward(const QString &version, const KRecordedPackage &package) const;

private:

    QByteArray m_bytes;
    QString m_version;
    QString m_testVersion;
    QString m_packageUrl;
    QString m_releasedPackageUrl;
    KRecordedPackage m_releasedPackage;
    KRecordedPackage m_testPackage;
    QString m_previousVersion;
    KRecordedPackage m_previousPackage;
    QString m_restoredVersion;
    QString m_error;
};
