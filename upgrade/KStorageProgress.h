#pragma once

#include "KProgress.h"

// Shows the progress of the storage transfers made while it exists; a
// cancelled dialog makes the running transfer fail.
class KStorageProgress
{
public:
    KStorageProgress(QWidget *parent, const QString &label);
    ~KStorageProgress();
    KStorageProgress(const KStorageProgress &) = delete;
    KStorageProgress &operator=(const KStorageProgress &) = delete;

    void setLabel(const QString &label);

private:
    KProgress m_progress;
};
