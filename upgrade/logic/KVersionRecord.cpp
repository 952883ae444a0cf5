/*
 * Parses a version record into fields and builds changed copies of its bytes. parse comes first:
 * the with... methods take their values from the parsed fields, edit a RecordText made from the
 * stored bytes and return the result, leaving the object as it was. To see the new state a caller
 * parses the returned bytes. A version moves from test to released to previous, and because
 * packageUrl names the package uploaded last, the released package's address has to be kept under
 * its own key while a test version is pending.
 */
#include "KVersionRecord.h"

#include "KIniText.h"
#include "KVersionNumber.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>

namespace {
// These are the spellings stored in existing records; changing one would make the values already
// written under it unreadable.
const QString kGroup = QStringLiteral("Softwareinfo");
const QString kVersion = QStringLiteral("Version");
const QString kTestVersion = QStringLiteral("test_Version");
const QString kPackageUrl = QStringLiteral("packageUrl");
const QString kPackageSha256 = QStringLiteral("packageSha256");
const QString kPackageSize = QStringLiteral("packageSize");
const QString kReleasedPackageUrl = QStringLiteral("released_packageUrl");
const QString kTestPackageSha256 = QStringLiteral("test_packageSha256");
const QString kTestPackageSize = QStringLiteral("test_packageSize");
const QString kPreviousVersion = QStringLiteral("previous_Version");
const QString kPreviousPackageUrl = QStringLiteral("previous_packageUrl");
const QString kPreviousPackageSha256 = QStringLiteral("previous_packageSha256");
const QString kPreviousPackageSize = QStringLiteral("previous_packageSize");
const QString kRestoredVersion = QStringLiteral("restored_Version");
const QString kStatementUrl = QStringLiteral("statementUrl");
const QString kTestStatementUrl = QStringLiteral("test_statementUrl");

// Only the lines of the keys set or removed change; the rest of the record keeps its bytes.
class RecordText
{
public:
    explicit RecordText(const QByteArray &bytes)
        : m_text(bytes)
    {
    }
    void set(const QString &key, const QString &value) { m_text.setValue(kGroup, key, value); }
    void remove(const QString &key) { m_text.remove(kGroup, key); }
    // An empty value is no value: the key goes, so that no stale checksum stays behind.
    void setOrRemove(const QString &key, const QString &value)
    {
        if (value.isEmpty())
            remove(key);
        else
            set(key, value);
    }
    void removePrevious()
    {
        // The four keys describe one package together, so they go together.
        for (const QString &key : {kPreviousVersion, kPreviousPackageUrl, kPreviousPackageSha256, kPreviousPackageSize})
            remove(key);
    }
    QByteArray bytes() const { return m_text.bytes(); }

private:
    KIniText m_text;
};
}

// The record is read as the selection application reads it, through QSettings;
// QSettings reads INI only from files, so the bytes pass through a private
// temporary file.
bool KVersionRecord::parse(const QByteArray &bytes)
{
    *this = KVersionRecord();
    // The bytes are stored before the first check, so bytes() returns the input even when parsing
    // fails.
    m_bytes = bytes;
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Update-XXXXXX.txt"));
    // The flush matters because QSettings opens the file by name and would not see data still in
    // this object's buffer; a short write counts as a failure too.
    if (!file.open() || file.write(m_bytes) != m_bytes.size() || !file.flush()) {
        m_error = tr("cannot write a work copy: %1").arg(file.errorString());
        return false;
    }
    // Closing keeps the file on disk; it is removed when the QTemporaryFile goes out of scope,
    // after the last read.
    file.close();
    QSettings record(file.fileName(), QSettings::IniFormat);
    if (record.status() != QSettings::NoError) {
        m_error = tr("not an INI file");
        return false;
    }
    record.beginGroup(kGroup);
    // Either key is enough: a brand whose first upload is not yet released has only a test
    // version.
    if (!record.contains(kVersion) && !record.contains(kTestVersion)) {
        m_error = tr("holds no version (not a version record)");
        return false;
    }
    QStringList unreadable;
    // Reads one key as text. A missing key gives an empty string; a value of another type, such as
    // the list from Version=1,2, is noted in unreadable with its written form, and reading goes on
    // so that one error names all such keys.
    auto text = [&](const QString &key) {
        const QVariant value = record.value(key);
        if (!value.isValid() || value.userType() == QMetaType::QString)
            return value.toString();
        const QString written = QString::fromUtf8(KIniText(bytes).writtenValue(kGroup, key));
        unreadable << (value.userType() == QMetaType::QStringList
                           ? tr("%1=%2 reads as a list of values (a comma outside quotes), not as one value")
                           : tr("%1=%2 is not a text value"))
                          .arg(key, written);
        return QString();
    };
    m_version = text(kVersion);
    m_testVersion = text(kTestVersion);
    m_packageUrl = text(kPackageUrl);
    m_releasedPackageUrl = text(kReleasedPackageUrl);
    // The address stays empty here because releasedPackage() chooses it by whether a test version
    // is pending.
    m_releasedPackage = {QString(), text(kPackageSha256), text(kPackageSize), text(kStatementUrl)};
    m_testPackage = {m_packageUrl, text(kTestPackageSha256), text(kTestPackageSize), text(kTestStatementUrl)};
    m_previousVersion = text(kPreviousVersion);
    m_previousPackage = {text(kPreviousPackageUrl), text(kPreviousPackageSha256), text(kPreviousPackageSize), QString()};
    m_restoredVersion = text(kRestoredVersion);
    if (!unreadable.isEmpty()) {
        // Resets the fields so that no half-read record can be used; the bytes are carried over
        // the reset, and the error is set after it.
        const QByteArray kept = m_bytes;
        *this = KVersionRecord();
        m_bytes = kept;
        m_error = unreadable.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

KRecordedPackage KVersionRecord::releasedPackage() const
{
    // packageUrl belongs to the released version only while no test version is pending; otherwise
    // it names the test package.
    KRecordedPackage package = m_releasedPackage;
    package.url = isTesting() ? m_releasedPackageUrl : m_packageUrl;
    return package;
}

QByteArray KVersionRecord::withTestVersion(const QString &version, const KRecordedPackage &package) const
{
    RecordText record(m_bytes);
    // The package address is about to name the test package.
    if (!isTesting())
        record.setOrRemove(kReleasedPackageUrl, m_packageUrl);
    // If A is released and B and then C are uploaded as tests, packageUrl goes from A to B to C.
    // released_packageUrl is set to A at the first upload only and left alone at the second, when
    // packageUrl already names B.
    record.set(kPackageUrl, package.url);
    record.set(kTestVersion, version);
    record.setOrRemove(kTestPackageSha256, package.sha256);
    record.setOrRemove(kTestPackageSize, package.size);
    record.setOrRemove(kTestStatementUrl, package.statementUrl);
    return record.bytes();
}

QByteArray KVersionRecord::withRelease(const QString &statementUrl) const
{
    // Needs a pending test version, since its number becomes Version as it is. The replaced
    // package is taken from the parsed fields, so the edits below cannot affect it.
    const KRecordedPackage replacedPackage = releasedPackage();
    RecordText record(m_bytes);
    // Only a version that can be offered again is kept to go back to.
    if (KVersionNumber::isValid(m_version) && !replacedPackage.url.isEmpty()) {
        record.set(kPreviousVersion, m_version);
        record.set(kPreviousPackageUrl, replacedPackage.url);
        record.setOrRemove(kPreviousPackageSha256, replacedPackage.sha256);
        record.setOrRemove(kPreviousPackageSize, replacedPackage.size);
    } else {
        // Otherwise the keys of an earlier release would remain and name a version that is not the
        // one just replaced.
        record.removePrevious();
    }
    // packageUrl is not set, because it already names the test package now being released.
    record.set(kVersion, m_testVersion);
    record.setOrRemove(kPackageSha256, m_testPackage.sha256);
    record.setOrRemove(kPackageSize, m_testPackage.size);
    record.setOrRemove(kStatementUrl, statementUrl);
    // With test_Version gone the record no longer counts as testing, so released_packageUrl has no
    // more use; restored_Version described the version just replaced.
    for (const QString &key : {kTestVersion, kTestPackageSha256, kTestPackageSize, kReleasedPackageUrl, kRestoredVersion,
                               kTestStatementUrl})
        record.remove(key);
    return record.bytes();
}

QByteArray KVersionRecord::withRollForward(const QString &version, const KRecordedPackage &package) const
{
    RecordText record(m_bytes);
    // With Version=1.24 and previous_Version=1.23, rolling forward to 1.25 gives Version=1.25 and
    // restored_Version=1.23, and the previous keys are removed.
    record.set(kVersion, version);
    record.setOrRemove(kPackageSha256, package.sha256);
    record.setOrRemove(kPackageSize, package.size);
    record.setOrRemove(kStatementUrl, package.statementUrl);
    // While a test version is pending the package address stays its own.
    record.set(isTesting() ? kReleasedPackageUrl : kPackageUrl, package.url);
    // The value comes from the parsed field, not from the text being edited; it stays in the
    // record until the next withRelease.
    record.set(kRestoredVersion, m_previousVersion);
    record.removePrevious();
    return record.bytes();
}
