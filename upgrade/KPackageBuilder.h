#pragma once

#include <QString>

#include <functional>

// Naming and making of upgrade packages: a zip of an upgrade folder's content.
class KPackageBuilder
{
public:
    // Called while compressing with the bytes read so far and in all;
    // returning false cancels.
    using Progress = std::function<bool(qint64 done, qint64 total)>;

    // "SP_<brand>_<version tag>.zip", for example SP_Acme_1_24.zip (see KVersionNumber::tag).
    static QString packageFileName(const QString &brand, const QString &versionTag);
    static QString packagePath(const QString &tempFolder, const QString &brand, const QString &versionTag);

    // Compresses the content of folder, subfolders included, into zipPath with
    // the layout of QuaZip's JlCompress::compressDir (an entry "sub/" for each
    // subfolder, then its subfolders, then its files; hidden entries left out).
    // The zip is written beside zipPath and takes its place only when complete,
    // so a failure leaves no partial package behind.
    bool compressDir(const QString &zipPath, const QString &folder, const Progress &progress = Progress());
    QString lastError() const { return m_error; }

private:
    bool fail(const QString &error);

    QString m_error;
};
