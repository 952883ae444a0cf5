/*
 * Reads a version record into fields and makes changed copies of its bytes for a new test version,
 * a release and a return to the previous package. Reading and changing both go through
 * throughSettings, which hands the record to a callback as QSettings and returns the bytes written
 * after it. The with... methods take their input from the parsed fields, so parse comes first.
 * They leave those fields as they were: to see a change, parse the returned bytes.
 */
#include "KVersionRecord.h"

#include "KVersionNumber.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>

namespace {
const QString kVersion = QStringLiteral("Softwareinfo/Version");
const QString kTestVersion = QStringLiteral("Softwareinfo/test_Version");
// The address follows the last upload, while kPackageSha256 and kPackageSize describe the released
// package. During a test these belong to different packages, and kReleasedPackageUrl holds the
// address that goes with the checksum.
const QString kPackageUrl = QStringLiteral("Softwareinfo/packageUrl");
const QString kPackageSha256 = QStringLiteral("Softwareinfo/packageSha256");
const QString kPackageSize = QStringLiteral("Softwareinfo/packageSize");
const QString kReleasedPackageUrl = QStringLiteral("Softwareinfo/released_packageUrl");
const QString kTestPackageSha256 = QStringLiteral("Softwareinfo/test_packageSha256");
const QString kTestPackageSize = QStringLiteral("Softwareinfo/test_packageSize");
const QString kPreviousVersion = QStringLiteral("Softwareinfo/previous_Version");
const QString kPreviousPackageUrl = QStringLiteral("Softwareinfo/previous_packageUrl");
const QString kPreviousPackageSha256 = QStringLiteral("Softwareinfo/previous_packageSha256");
const QString kPreviousPackageSize = QStringLiteral("Softwareinfo/previous_packageSize");
const QString kRestoredVersion = QStringLiteral("Softwareinfo/restored_Version");

// An empty value is no value: the key goes, so that no stale checksum stays behind.
void setOrRemove(QSettings &record, const QString &key, const QString &value)
{
    if (value.isEmpty())
        record.remove(key);
    else
        record.setValue(key, value);
}

void removePrevious(QSettings &record)
{
    for (const QString &key : {kPreviousVersion, kPreviousPackageUrl, kPreviousPackageSha256, kPreviousPackageSize})
        record.remove(key);
}
}

// QSettings reads and writes INI only as files, so the bytes pass through a
// private temporary file; the record keeps Qt's INI handling of other keys.
QByteArray KVersionRecord::throughSettings(const std::function<void(QSettings &)> &change)
{
    // Cleared on each call, because callers tell a failure from the result only by an empty array
    // together with m_error.
    m_error.clear();
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Update-XXXXXX.txt"));
    if (!file.open() || file.write(m_bytes) != m_bytes.size() || !file.flush()) {
        m_error = tr("cannot write a work copy: %1").arg(file.errorString());
        return QByteArray();
    }
    // Closed so that QSettings can open the file by name; the file itself stays until the
    // QTemporaryFile goes out of scope at the end of the method.
    file.close();
    {
        QSettings record(file.fileName(), QSettings::IniFormat);
        if (record.status() != QSettings::NoError) {
            m_error = tr("not an INI file");
            return QByteArray();
        }
        change(record);
        // Writes the changes out now, so that a failure shows in status() before the file is read
        // back.
        record.sync();
        if (record.status() != QSettings::NoError) {
            m_error = tr("cannot write a work copy");
            return QByteArray();
        }
    }
    // Opened anew by name, since QSettings may replace the file instead of writing into the one
    // opened above.
    QFile result(file.fileName());
    if (!result.open(QIODevice::ReadOnly)) {
        m_error = tr("cannot read a work copy: %1").arg(result.errorString());
        return QByteArray();
    }
    return result.readAll();
}

bool KVersionRecord::parse(const QByteArray &bytes)
{
    *this = KVersionRecord();
    // The bytes stay as given; what throughSettings returns here is ignored, so parsing never
    // reformats m_bytes.
    m_bytes = bytes;
    bool parsed = false;
    throughSettings([&](QSettings &record) {
        if (!record.contains(kVersion) && !record.contains(kTestVersion))
            return;
        auto text = [&record](const QString &key) { return record.value(key).toString(); };
        m_version = text(kVersion);
        m_testVersion = text(kTestVersion);
        m_packageUrl = text(kPackageUrl);
        m_releasedPackageUrl = text(kReleasedPackageUrl);
        // The address is left empty because it depends on whether a test is pending;
        // releasedPackage() fills it in.
        m_releasedPackage = {QString(), text(kPackageSha256), text(kPackageSize)};
        m_testPackage = {m_packageUrl, text(kTestPackageSha256), text(kTestPackageSize)};
        m_previousVersion = text(kPreviousVersion);
        m_previousPackage = {text(kPreviousPackageUrl), text(kPreviousPackageSha256), text(kPreviousPackageSize)};
        m_restoredVersion = text(kRestoredVersion);
        parsed = true;
    });
    // An error from throughSettings is more exact and is kept; this one covers readable INI
    // without either version key.
    if (!parsed && m_error.isEmpty())
        m_error = tr("holds no version (not a version record)");
    return parsed;
}

// With 1.2 released at address A and test version 1.3 at B, packageUrl is B and
// released_packageUrl is A, so A is returned. Without a test, packageUrl itself is the released
// address.
KRecordedPackage KVersionRecord::releasedPackage() const
{
    KRecordedPackage package = m_releasedPackage;
    package.url = isTesting() ? m_releasedPackageUrl : m_packageUrl;
    return package;
}

// The first upload of a test moves the released address A aside before B overwrites it. When a
// pending test is replaced by a package at C, packageUrl is already B, so saving it again would
// lose A; the key is then left alone.
QByteArray KVersionRecord::withTestVersion(const QString &version, const KRecordedPackage &package)
{
    const bool testing = isTesting();
    const QString releasedUrl = m_packageUrl;
    return throughSettings([&](QSettings &record) {
        // The package address is about to name the test package.
        if (!testing)
            setOrRemove(record, kReleasedPackageUrl, releasedUrl);
        record.setValue(kPackageUrl, package.url);
        record.setValue(kTestVersion, version);
        setOrRemove(record, kTestPackageSha256, package.sha256);
        setOrRemove(record, kTestPackageSize, package.size);
    });
}

// Expects a pending test version, as m_testVersion becomes the released version unchecked. With
// 1.2 at A and test 1.3 at B, the result has Version 1.3, previous_Version 1.2 and
// previous_packageUrl A; packageUrl is B already and is not touched.
QByteArray KVersionRecord::withRelease()
{
    const QString released = m_testVersion;
    const KRecordedPackage releasedPackage = m_testPackage;
    const QString replaced = m_version;
    const KRecordedPackage replacedPackage = this->releasedPackage();
    return throughSettings([&](QSettings &record) {
        // Only a version that can be offered again is kept to go back to.
        if (KVersionNumber::isValid(replaced) && !replacedPackage.url.isEmpty()) {
            record.setValue(kPreviousVersion, replaced);
            record.setValue(kPreviousPackageUrl, replacedPackage.url);
            setOrRemove(record, kPreviousPackageSha256, replacedPackage.sha256);
            setOrRemove(record, kPreviousPackageSize, replacedPackage.size);
        } else {
            // An older previous version must not remain, or it would pass for the one just
            // replaced.
            removePrevious(record);
        }
        record.setValue(kVersion, released);
        setOrRemove(record, kPackageSha256, releasedPackage.sha256);
        setOrRemove(record, kPackageSize, releasedPackage.size);
        for (const QString &key : {kTestVersion, kTestPackageSha256, kTestPackageSize, kReleasedPackageUrl, kRestoredVersion})
            record.remove(key);
    });
}

// Publishes package under the new number version and notes in restored_Version which earlier
// version it came from. The previous keys are then removed, so the same version cannot be restored
// from this record twice. The keys of a pending test are not changed.
QByteArray KVersionRecord::withRollForward(const QString &version, const KRecordedPackage &package)
{
    const QString restored = m_previousVersion;
    const bool testing = isTesting();
    return throughSettings([&](QSettings &record) {
        record.setValue(kVersion, version);
        setOrRemove(record, kPackageSha256, package.sha256);
        setOrRemove(record, kPackageSize, package.size);
        // While a test version is pending the package address stays its own.
        record.setValue(testing ? kReleasedPackageUrl : kPackageUrl, package.url);
        record.setValue(kRestoredVersion, restored);
        removePrevious(record);
    });
}
