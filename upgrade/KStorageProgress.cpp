/*
 * Passes the progress of storage transfers to a dialog through the storage object's one handler,
 * which captures this and therefore must be removed before the object dies.
 */
#include "KStorageProgress.h"

#include "KOssFunc.h"

KStorageProgress::KStorageProgress(QWidget *parent, const QString &label)
    : m_progress(parent, label, 1)
{
    KOssFunc::getOssFunc()->setProgressHandler([this](qint64 done, qint64 total) {
        m_progress.setMaximum(total);
        return m_progress.step(done);
    });
}

KStorageProgress::~KStorageProgress()
{
    // Sets an empty handler, not the previous one, so two of these objects must not overlap.
    KOssFunc::getOssFunc()->setProgressHandler(KOssProgress());
}

void KStorageProgress::setLabel(const QString &label)
{
    m_progress.setLabel(label);
}
