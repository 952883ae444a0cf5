#pragma once

#include "KS3Signer.h"

#include <QDateTime>
#include <QNetworkAccessManager>

#include <functional>

// Sends signed S3 requests one at a time and waits for each in a local event
// loop, since every storage call blocks its caller by contract. Server errors
// (5xx) and dropped connections are retried with growing pauses, each attempt
// signed anew; client errors (4xx) are final.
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
        std::function<bool(qint64 done, qint64 total)> progress; // false cancels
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
        int attempts = 0;           // how often the request was sent
    };

    KS3Transport(const KS3Signer &signer, const QByteArray &scheme);

    Result send(const Exchange &exchange);

    void setClock(const std::function<QDateTime()> &clock) { m_clock = clock; }
    void setRetries(int attempts, int firstPauseMs);
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

private:
    Result sendOnce(const Exchange &exchange, bool &retryable);
    void pause(int milliseconds);

    KS3Signer m_signer;
    QByteArray m_scheme;
    QNetworkAccessManager m_network;
    std::function<QDateTime()> m_clock;
    int m_attempts = 4;
    int m_firstPauseMs = 300;
    int m_timeoutMs = 60000;
};
