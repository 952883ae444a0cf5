#pragma once

#include <QString>

#include <functional>

class KOssFunc;

// Progress of one object's transfer: its key, the bytes moved so far and in
// all; returning false cancels the transfer.
using KTransferCallback = std::function<bool(const QString &key, qint64 done, qint64 total)>;

// Passes the storage's progress for key to callback (when set) while it exists.
class KTransferProgress
{
public:
    KTransferProgress(KOssFunc *storage, const QString &key, const KTransferCallback &callback);
    ~KTransferProgress();
    KTransferProgress(const KTransferProgress &) = delete;
    KTransferProgress &operator=(const KTransferProgress &) = delete;

private:
    KOssFunc *m_storage;
};
