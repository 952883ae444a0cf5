#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Called while an object moves; returning false cancels the transfer.
using KOssProgress = std::function<bool(qint64 done, qint64 total)>;

// One storage service. Keys are "folder/name" paths inside the bucket.
class KOssBackend
{
public:
    virtual ~KOssBackend() = default;

    // Bare names of the objects directly in folder whose names end in "." + suffix, sorted.
    virtual bool list(const QString &folder, const QString &suffix, QStringList &names) = 0;
    virtual bool download(const QString &key, const QString &filePath, const KOssProgress &progress) = 0;
    virtual bool upload(const QString &key, const QString &filePath, const KOssProgress &progress) = 0;
    virtual bool rename(const QString &key, const QString &newKey) = 0;
    virtual bool remove(const QString &key) = 0;
    virtual QString urlPrefix() const = 0;

    QString lastError() const { return m_lastError; }

protected:
    bool fail(const QString &reason)
    {
        m_lastError = reason;
        return false;
    }
    bool succeed()
    {
        m_lastError.clear();
        return true;
    }

private:
    QString m_lastError;
};
