/*
 * Adds the object's key to the storage's progress reports; the destructor clears the handler
 * either way, so the storage must outlive this object.
 */
#include "KTransferProgress.h"

#include "KOssFunc.h"

KTransferProgress::KTransferProgress(KOssFunc *storage, const QString &key, const KTransferCallback &callback)
    : m_storage(storage)
{
    if (callback)
        m_storage->setProgressHandler([key, callback](qint64 done, qint64 total) { return callback(key, done, total); });
}

KTransferProgress::~KTransferProgress()
{
    m_storage->setProgressHandler(KProgressCallback());
}
