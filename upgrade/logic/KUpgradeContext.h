#pragma once

#include <QString>

// "DRAV_" + brand: a brand's folder in the bucket.
QString brandFolderOf(const QString &brand);
