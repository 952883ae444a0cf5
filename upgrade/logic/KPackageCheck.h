#pragma once

#include "KOssBackend.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

// Checks that an upload is a sound zip package while it is read for the
// upload, so that no second pass over the file is needed: every entry's data
// decompresses to its recorded size and CRC-32, the central directory lists
// exactly the entries found before it with the same names, methods, CRCs,
// sizes and offsets, and the end record points at that directory and ends the
// file. Entries are stored or deflated and not encrypted, as every reader of
// packages understands them, and their names stay inside the folder the
// package is unpacked into: no absolute path, no ".." segment.
//
// The bytes are checked on a thread of their own, beside the read that
// uploads them; buffers given to addBuffer() pass to it without a copy. A
// refusal is seen by the next add() after the checking thread found it, and
// by finish() at the latest.
class KPackageCheck : public KOssContentCheck
{
    Q_DECLARE_TR_FUNCTIONS(KPackageCheck)

public:
    KPackageCheck();
    ~KPackageCheck() override;
    KPackageCheck(const KPackageCheck &) = delete;
    KPackageCheck &operator=(const KPackageCheck &) = delete;

    bool add(const char *data, qint64 size) override;
    bool addBuffer(const QByteArray &buffer, qint64 size) override;
    QByteArray emptyBuffer(qint64 size) override;
    bool finish() override;
    QString problem() const override;

    // Checks the file at path in one read: empty when it is a sound package,
    // else what is wrong with it.
    static QString checkFile(const QString &path);

    // Why path cannot be uploaded as a package without reading it: it is
    // missing, a folder, a pipe or device, unreadable, or a symbolic link that
    // leads out of its own folder; empty when it can, and then readPath is the
    // regular file to read (what a link inside the folder leads to).
    static QString fileProblem(const QString &path, QString *readPath);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};
