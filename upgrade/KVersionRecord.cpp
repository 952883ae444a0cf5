#include "KVersionRecord.h"

#include <QFileInfo>
#include <QSettings>

namespace {
const QString kVersion = QStringLiteral("Softwareinfo/Version");
const QString kTestVersion = QStringLiteral("Softwareinfo/test_Version");
const QString kPackageUrl = QStringLiteral("Softwareinfo/packageUrl");

QString statusText(QSettings::Status status)
{
    return status == QSettings::FormatError ? QStringLiteral("not an INI file") : QStringLiteral("cannot be accessed");
}
}

bool KVersionRecord::fail(const QString &path, const QString &reason)
{
    m_error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), reason);
    return false;
}

bool KVersionRecord::read(const QString &path)
{
    m_version.clear();
    m_testVersion.clear();
    m_packageUrl.clear();
    m_error.clear();
    if (!QFileInfo(path).isReadable())
        return fail(path, QStringLiteral("cannot be read"));
    QSettings record(path, QSettings::IniFormat);
    if (record.status() != QSettings::NoError)
        return fail(path, statusText(record.status()));
    if (!record.contains(kVersion) && !record.contains(kTestVersion))
        return fail(path, QStringLiteral("holds no version (not a version record)"));
    m_version = record.value(kVersion).toString();
    m_testVersion = record.value(kTestVersion).toString();
    m_packageUrl = record.value(kPackageUrl).toString();
    return true;
}

bool KVersionRecord::writeTestVersion(const QString &path, const QString &version, const QString &url)
{
    QSettings record(path, QSettings::IniFormat);
    if (record.status() != QSettings::NoError)
        return fail(path, statusText(record.status()));
    record.setValue(kPackageUrl, url);
    record.setValue(kTestVersion, version);
    record.sync();
    if (record.status() != QSettings::NoError)
        return fail(path, QStringLiteral("cannot be written"));
    return read(path);
}

bool KVersionRecord::writeRelease(const QString &path, const QString &version)
{
    QSettings record(path, QSettings::IniFormat);
    if (record.status() != QSettings::NoError)
        return fail(path, statusText(record.status()));
    record.setValue(kVersion, version);
    record.remove(kTestVersion);
    record.sync();
    if (record.status() != QSettings::NoError)
        return fail(path, QStringLiteral("cannot be written"));
    return read(path);
}
