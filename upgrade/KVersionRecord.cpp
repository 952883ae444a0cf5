#include "KVersionRecord.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryFile>

namespace {
const QString kVersion = QStringLiteral("Softwareinfo/Version");
const QString kTestVersion = QStringLiteral("Softwareinfo/test_Version");
const QString kPackageUrl = QStringLiteral("Softwareinfo/packageUrl");
}

// QSettings reads and writes INI only as files, so the bytes pass through a
// private temporary file; the record keeps Qt's INI handling of other keys.
QByteArray KVersionRecord::throughSettings(const std::function<void(QSettings &)> &change)
{
    m_error.clear();
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/Update-XXXXXX.txt"));
    if (!file.open() || file.write(m_bytes) != m_bytes.size() || !file.flush()) {
        m_error = QStringLiteral("cannot write a work copy: %1").arg(file.errorString());
        return QByteArray();
    }
    file.close();
    {
        QSettings record(file.fileName(), QSettings::IniFormat);
        if (record.status() != QSettings::NoError) {
            m_error = QStringLiteral("not an INI file");
            return QByteArray();
        }
        change(record);
        record.sync();
        if (record.status() != QSettings::NoError) {
            m_error = QStringLiteral("cannot write a work copy");
            return QByteArray();
        }
    }
    QFile result(file.fileName());
    if (!result.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("cannot read a work copy: %1").arg(result.errorString());
        return QByteArray();
    }
    return result.readAll();
}

bool KVersionRecord::parse(const QByteArray &bytes)
{
    m_bytes = bytes;
    m_version.clear();
    m_testVersion.clear();
    m_packageUrl.clear();
    bool parsed = false;
    throughSettings([&](QSettings &record) {
        if (!record.contains(kVersion) && !record.contains(kTestVersion))
            return;
        m_version = record.value(kVersion).toString();
        m_testVersion = record.value(kTestVersion).toString();
        m_packageUrl = record.value(kPackageUrl).toString();
        parsed = true;
    });
    if (!parsed && m_error.isEmpty())
        m_error = QStringLiteral("holds no version (not a version record)");
    return parsed;
}

QByteArray KVersionRecord::withTestVersion(const QString &version, const QString &url)
{
    return throughSettings([&](QSettings &record) {
        record.setValue(kPackageUrl, url);
        record.setValue(kTestVersion, version);
    });
}

QByteArray KVersionRecord::withRelease()
{
    const QString released = m_testVersion;
    return throughSettings([&](QSettings &record) {
        record.setValue(kVersion, released);
        record.remove(kTestVersion);
    });
}
