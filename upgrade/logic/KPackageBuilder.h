#pragma once

#include "KResult.h"
#include "KProgressCallback.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QString>

#include <functional>

// Naming and making of upgrade packages: a zip of an upgrade folder's content.
class KPackageBuilder
{
    Q_DECLARE_TR_FUNCTIONS(KPackageBuilder)

public:
    // "SP_<brand>_<version tag>.zip", for example SP_Acme_1_24.zip (see KVersionNumber::tag).
    static QString packageFileName(const QString &brand, const QString &versionTag);
    static QString packagePath(const QString &tempFolder, const QString &brand, const QString &versionTag);

    // Compresses the content of folder, subfolders included, into zipPath with
    // the layout of QuaZip's JlCompress::compressDir (an entry "sub/" for each
    // subfolder, then its subfolders, then its files; hidden entries left out).
    //
    // Nothing is made, and every offending entry is named, when the folder
    // holds a link that leads outside it, leads nowhere or back into one of
    // its own parents, an entry that cannot be read (a subfolder that cannot
    // be listed would otherwise become an empty folder), something that is not
    // a plain file or folder, or a name that cannot be stored as it is; a
    // folder without any file is refused too. A link to a file or folder
    // inside the folder is followed: the package holds a copy of what it leads
    // to, which customers get anyway.
    //
    // The files are deflated on all cores at level 4 and written
    // in order, so the same folder always gives the same bytes; a file whose
    // first bytes do not shrink by a few percent is stored as it is (zip
    // method 0). Entry names are UTF-8, flagged as such (general purpose bit
    // 11) when they are not ASCII. Progress (bytes read so far and in all) is
    // reported, and a cancel seen, on the calling thread. Memory stays
    // bounded: a large file goes in pieces.
    //
    // The zip is written beside zipPath, whose folder must exist, and takes
    // its place only when complete, so a failure leaves no partial package.
    static KResult compressDir(const QString &zipPath, const QString &folder,
                               const KProgressCallback &progress = KProgressCallback());

    // The most recently changed file in folder and its subfolders (hidden
    // ones left out, links not followed); an invalid time when there is none.
    struct NewestFile
    {
        QString path;
        QDateTime modified;
    };
    static NewestFile newestFile(const QString &folder);
};
