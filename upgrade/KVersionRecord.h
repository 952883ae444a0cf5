#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QSettings;

// The version record "Update.txt", an INI file with the group "Softwareinfo":
// "Version" (released), "test_Version" (uploaded, not yet released) and
// "packageUrl" (address of the package uploaded last). A value: it holds the
// record's bytes as stored and makes changed copies of them.
class KVersionRecord
{
public:
    // No record (a brand's first upgrade): no versions, no bytes.
    KVersionRecord() = default;

    // Reads a record from its bytes; false with error() when they are not INI
    // or hold neither version key.
    bool parse(const QByteArray &bytes);

    QByteArray bytes() const { return m_bytes; }
    QString version() const { return m_version; }
    QString testVersion() const { return m_testVersion; }
    QString packageUrl() const { return m_packageUrl; }
    // The version the page shows: the test version while one is pending.
    QString shownVersion() const { return isTesting() ? m_testVersion : m_version; }
    bool isTesting() const { return !m_testVersion.isEmpty(); }
    QString error() const { return m_error; }

    // The bytes of this record with version as test version and url as
    // package address; other keys stay as Qt's INI handling keeps them.
    // Empty, with error(), when they cannot be made.
    QByteArray withTestVersion(const QString &version, const QString &url);
    // The bytes with the test version released and removed; the address stays.
    QByteArray withRelease();

private:
    // Opens the bytes as INI settings for change and returns them as written after it.
    QByteArray throughSettings(const std::function<void(QSettings &)> &change);

    QByteArray m_bytes;
    QString m_version;
    QString m_testVersion;
    QString m_packageUrl;
    QString m_error;
};
