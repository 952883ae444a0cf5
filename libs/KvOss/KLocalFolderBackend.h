#pragma once

#include "KOssBackend.h"

#include <QDir>

// A local folder acting as the bucket: a key is a path relative to the folder.
// Writes go through a temporary file and an atomic rename, so a failed or
// cancelled put never leaves half an object.
class KLocalFolderBackend : public KOssBackend
{
public:
    explicit KLocalFolderBackend(const QString &rootFolder);

    bool list(const QString &folder, const QString &suffix, QStringList &names) override;
    bool download(const QString &key, const QString &filePath, const KOssProgress &progress) override;
    bool upload(const QString &key, const QString &filePath, const KOssProgress &progress) override;
    bool rename(const QString &key, const QString &newKey) override;
    bool remove(const QString &key) override;
    QString urlPrefix() const override;

    // The file that holds key, or empty when the key would leave the folder.
    QString pathOf(const QString &key) const;

private:
    bool copyStream(const QString &fromPath, const QString &toPath, const QString &what, const KOssProgress &progress);

    QDir m_root;
};
