#pragma once

#include "KS3Signer.h"
#include "KProgressCallback.h"

#include <QDateTime>
#include <QHash>
#include <QNetworkAccessManager>
#include <QVector>

#include <functional>

// Sends signed S3 requests and waits for them in a local event loop, since
// every storage call blocks its caller by contract: one at a time, or several
// at once (the parts of a multipart upload). Server errors (5xx), dropped and
// refused connections are retried with growing pauses, each attempt signed
// anew; client errors (4xx) are final.
class KS3Transport
{
public:
    // What to send and where the answer goes.
    struct Exchange
    {
        KS3Request request;
        QByteArray body;            // sent when bodyFile is empty
        QString bodyFile;           // or this window of a file, read while sending
        qint64 bodyOffset = 0;
        qint64 bodyLength = 0;
        QByteArray contentType;
        QString responseFile;       // a successful body is streamed here; the file changes only when complete
        qint64 maxBody = -1;        // a successful body above this many bytes is refused unread
        KProgressCallback progress; // of send(); sendAll() has one for all
        QString problem;            // set when the exchange cannot be made: it fails with it, unsent
    };

    struct Result
    {
        bool ok = false;
        bool cancelled = false;
        int status = 0;
        QString code;               // S3 error code, e.g. "NoSuchKey"
        QString reason;             // readable, for the user
        QByteArray body;            // unless streamed to responseFile
        QByteArray etag;
        qint64 contentLength = -1;  // as the answer announced it
        bool tooLarge = false;      // the body went past maxBody
        QDateTime serverDate;       // the service's own time of the answer, when it gave one
        QDateTime lastModified;     // of the object, in the service's time, when the answer gave it
        QByteArray contentType;
        QHash<QByteArray, QByteArray> metadata; // the object's x-amz-meta-* headers, by name without the prefix, in lower case
        int attempts = 0;           // how often the request was sent
    };

    KS3Transport(const KS3Signer &signer, const QByteArray &scheme);

    Result send(const Exchange &exchange);

    // Sends count exchanges, at most inFlight at once, each retried as send()
    // retries. exchangeAt(i) makes the i-th just before it is first sent, once
    // for each i and in the order of i, so that only the ones under way take
    // memory. progress sees the bytes sent
    // of all of them together out of total. The first exchange that fails for
    // good, or a cancel, ends the others under way and sends no more; that
    // failure is returned (ok when all succeeded), and results holds every
    // exchange's own result (those not sent are not ok).
    Result sendAll(int count, int inFlight, const std::function<Exchange(int index)> &exchangeAt, qint64 total,
                   const KProgressCallback &progress, QVector<Result> &results);

    void setClock(const std::function<QDateTime()> &clock) { m_clock = clock; }
    void setRetries(int attempts, int firstPauseMs);
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    class Batch;
    struct Call;

    KS3Signer m_signer;
    QByteArray m_scheme;
    QNetworkAccessManager m_network;
    std::function<QDateTime()> m_clock;
    int m_attempts = 4;
    int m_firstPauseMs = 300;
    int m_timeoutMs = 60000;
};
