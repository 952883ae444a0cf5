#pragma once

#include <QString>

// Values shared by the main window and both pages, used on the GUI thread only.

// The brand selector's current entry; only the main window writes it.
QString &currentBrand();

// The local folder whose content becomes an upgrade package.
extern QString upgradeFolder;

// "DRAV_" + brand: a brand's folder in the bucket.
QString brandFolderOf(const QString &brand);

// brandFolderOf(currentBrand()).
QString brandFolder();

// brandFolder() + "/" + name: the key of one of the brand's objects.
QString brandObjectKey(const QString &name);
