#pragma once

#include <QString>

// The version record "Update.txt", an INI file with the group "Softwareinfo":
// "Version" (released), "test_Version" (uploaded, not yet released) and
// "packageUrl" (address of the package uploaded last).
class KVersionRecord
{
public:
    // Reads the record at path; false with error() when it cannot be read as
    // INI or holds neither version key.
    bool read(const QString &path);

    QString version() const { return m_version; }
    QString testVersion() const { return m_testVersion; }
    QString packageUrl() const { return m_packageUrl; }
    // The version the page shows: the test version while one is pending.
    QString shownVersion() const { return isTesting() ? m_testVersion : m_version; }
    bool isTesting() const { return !m_testVersion.isEmpty(); }
    QString error() const { return m_error; }

    // Writes path (created when missing) with version as test version and url
    // as package address; other keys stay.
    bool writeTestVersion(const QString &path, const QString &version, const QString &url);
    // Writes path with version released and no test version; the address stays.
    bool writeRelease(const QString &path, const QString &version);

private:
    bool fail(const QString &path, const QString &reason);

    QString m_version;
    QString m_testVersion;
    QString m_packageUrl;
    QString m_error;
};
