#pragma once

#include "KOssBackend.h"

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>

struct evp_md_ctx_st;

// SHA-256 fed piece by piece, through OpenSSL: it uses the processor's own
// SHA instructions and runs several times as fast as QCryptographicHash,
// which counts with every byte of an upload.
class KSha256
{
public:
    KSha256();
    ~KSha256();
    KSha256(const KSha256 &) = delete;
    KSha256 &operator=(const KSha256 &) = delete;

    void addData(const char *data, qint64 size);
    // Empty after a failure of the library.
    QByteArray resultHex();

private:
    evp_md_ctx_st *m_context;
    bool m_failed = false;
};

// A read-only window [offset, offset + length) of a file, so that one part of
// a large file can be hashed and sent without holding it in memory.
class KFileSlice : public QIODevice
{
public:
    KFileSlice(const QString &path, qint64 offset, qint64 length);

    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_length; }
    bool seek(qint64 position) override;
    bool atEnd() const override { return pos() >= m_length; }
    QString fileErrorString() const { return m_file.errorString(); }

    // Hex SHA-256 of the window's bytes; empty when the file cannot be read
    // or check refuses them. The bytes are also added to alsoInto and check,
    // when given.
    static QByteArray sha256Hex(const QString &path, qint64 offset, qint64 length, KSha256 *alsoInto = nullptr,
                                KOssContentCheck *check = nullptr);
    static QByteArray md5Hex(const QString &path, qint64 offset, qint64 length);

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Sha256 or Md5.
    static QByteArray hashHex(const QString &path, qint64 offset, qint64 length, QCryptographicHash::Algorithm algorithm,
                              KSha256 *alsoInto = nullptr, KOssContentCheck *check = nullptr);

    QFile m_file;
    qint64 m_offset;
    qint64 m_length;
};
