#include "KS3Transport.h"
#include "KFileSlice.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <memory>

namespace {

// Error bodies and listings are small; anything bigger than this is not kept.
constexpr int kMaxKeptBody = 16 << 20;
constexpr qint64 kReadBuffer = 1 << 20;
constexpr int kProgressTickMs = 100;

struct S3Error
{
    QString code;
    QString message;
};

// The <Error><Code/><Message/></Error> document of a failed request, if the body is one.
bool parseS3Error(const QByteArray &body, S3Error &error)
{
    QXmlStreamReader xml(body);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Error"))
        return false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Code"))
            error.code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            error.message = xml.readElementText();
        else
            xml.skipCurrentElement();
    }
    return !error.code.isEmpty();
}

QString describe(const S3Error &error)
{
    QString text = error.message.isEmpty() ? error.code : error.code + QStringLiteral(": ") + error.message;
    if (error.code == QLatin1String("RequestTimeTooSkewed"))
        text += QStringLiteral(" Check the date, time and time zone of this computer.");
    return text;
}

bool isRetryableCode(const QString &code)
{
    // RequestTimeout (400): the service gave up waiting for the body, as a dropped connection would.
    return code == QLatin1String("InternalError") || code == QLatin1String("ServiceUnavailable")
           || code == QLatin1String("SlowDown") || code == QLatin1String("RequestTimeout");
}

bool isDroppedConnection(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// Errors below the HTTP layer; HTTP statuses are judged by their code instead.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError
           && (error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure);
}

}

KS3Transport::KS3Transport(const KS3Signer &signer, const QByteArray &scheme)
    : m_signer(signer)
    , m_scheme(scheme)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
}

void KS3Transport::setRetries(int attempts, int firstPauseMs)
{
    m_attempts = qMax(1, attempts);
    m_firstPauseMs = qMax(0, firstPauseMs);
}

void KS3Transport::pause(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

KS3Transport::Result KS3Transport::send(const Exchange &exchange)
{
    Result result;
    for (int attempt = 1; attempt <= m_attempts; ++attempt) {
        bool retryable = false;
        result = sendOnce(exchange, retryable);
        result.attempts = attempt;
        if (result.ok || !retryable)
            return result;
        if (attempt < m_attempts)
            pause(m_firstPauseMs << (attempt - 1));
    }
    if (m_attempts > 1)
        result.reason += QStringLiteral(" (tried %1 times)").arg(m_attempts);
    return result;
}

KS3Transport::Result KS3Transport::sendOnce(const Exchange &exchange, bool &retryable)
{
    Result result;
    retryable = false;

    KS3Request request = exchange.request;
    m_signer.sign(request, m_clock());
    const QByteArray query = request.encodedQuery();
    const QByteArray address = m_scheme + "://" + request.host + request.encodedPath + (query.isEmpty() ? "" : "?" + query);
    QNetworkRequest networkRequest(QUrl::fromEncoded(address, QUrl::StrictMode));
    networkRequest.setRawHeader("Host", request.host);
    for (const auto &header : request.headers)
        networkRequest.setRawHeader(header.first, header.second);
    // Objects arrive byte for byte as stored, never decompressed on the way.
    networkRequest.setRawHeader("Accept-Encoding", "identity");
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setTransferTimeout(m_timeoutMs);
    if (!exchange.contentType.isEmpty())
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, exchange.contentType);

    std::unique_ptr<QIODevice> body;
    if (!exchange.bodyFile.isEmpty()) {
        auto slice = std::make_unique<KFileSlice>(exchange.bodyFile, exchange.bodyOffset, exchange.bodyLength);
        if (!slice->open(QIODevice::ReadOnly)) {
            result.reason = QStringLiteral("Cannot read %1: %2").arg(exchange.bodyFile, slice->fileErrorString());
            return result;
        }
        body = std::move(slice);
    } else if (request.method == "PUT" || request.method == "POST") {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(exchange.body);
        buffer->open(QIODevice::ReadOnly);
        body = std::move(buffer);
    }
    if (body)
        networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, body->size());

    // Qt expects no body after a HEAD answer only when it sends HEAD itself.
    QNetworkReply *reply = request.method == "HEAD"
                               ? m_network.head(networkRequest)
                               : m_network.sendCustomRequest(networkRequest, request.method, body.get());
    std::unique_ptr<QSaveFile> sink;
    QString sinkProblem;
    bool cancelled = false;
    const bool streamToFile = !exchange.responseFile.isEmpty();
    if (streamToFile)
        reply->setReadBufferSize(kReadBuffer);

    QEventLoop loop;
    auto statusOf = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    auto isSuccess = [&] { return statusOf() >= 200 && statusOf() < 300; };
    const bool bounded = exchange.maxBody >= 0;
    auto refuseIfTooLarge = [&](qint64 size) {
        // The reply is dropped unfinished rather than aborted: an abort still lets
        // the connection's own error arrive afterwards.
        if (bounded && isSuccess() && size > exchange.maxBody && !result.tooLarge) {
            result.tooLarge = true;
            loop.quit();
        }
        return result.tooLarge;
    };
    auto takeData = [&] {
        if (!reply->isOpen() || result.tooLarge)
            return;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && refuseIfTooLarge(announced.toLongLong()))
            return;
        const QByteArray data = reply->readAll();
        const int status = statusOf();
        if (bounded && refuseIfTooLarge(result.body.size() + data.size()))
            return;
        if (bounded && isSuccess()) {
            result.body += data;
        } else if (streamToFile && status >= 200 && status < 300) {
            if (!sink) {
                sink = std::make_unique<QSaveFile>(exchange.responseFile);
                if (!sink->open(QIODevice::WriteOnly))
                    sinkProblem = QStringLiteral("Cannot write %1: %2").arg(exchange.responseFile, sink->errorString());
            }
            if (sinkProblem.isEmpty() && sink->write(data) != data.size())
                sinkProblem = QStringLiteral("Writing %1 failed: %2").arg(exchange.responseFile, sink->errorString());
            if (!sinkProblem.isEmpty())
                reply->abort();
        } else if (result.body.size() + data.size() <= kMaxKeptBody) {
            result.body += data;
        }
    };
    // The caller's progress handler may run the event loop (a progress dialog
    // does). Run from within a signal of the reply it would let the network
    // access manager take the next piece of the body before it has counted the
    // last, and the upload would stall. So the reply's signals only record the
    // numbers, and the handler is called from this loop: once the numbers have
    // changed, and now and then so that a Cancel is seen while nothing moves.
    qint64 progressDone = 0;
    // An upload's size is known before any of it goes, so a Cancel works while it connects.
    qint64 progressTotal = body ? body->size() : 0;
    qint64 reportedDone = -1;
    bool waiting = true;
    bool reportPending = false;
    auto reportProgress = [&] {
        reportPending = false;
        if (!waiting || cancelled || progressTotal <= 0)
            return;
        reportedDone = progressDone;
        if (!exchange.progress(progressDone, progressTotal)) {
            cancelled = true;
            reply->abort();
        }
    };
    auto recordProgress = [&](qint64 done, qint64 total) {
        // A finished upload reports 0 of 0.
        if (total <= 0)
            return;
        progressDone = done;
        progressTotal = total;
        if (!reportPending) {
            reportPending = true;
            QMetaObject::invokeMethod(&loop, reportProgress, Qt::QueuedConnection);
        }
    };
    QTimer progressTicker;
    progressTicker.setInterval(kProgressTickMs);
    QObject::connect(&progressTicker, &QTimer::timeout, &loop, reportProgress);

    QObject::connect(reply, &QNetworkReply::readyRead, &loop, takeData);
    if (bounded)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid())
                refuseIfTooLarge(announced.toLongLong());
        });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (exchange.progress) {
        if (body)
            QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, recordProgress);
        if (streamToFile)
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 done, qint64 total) {
                if (isSuccess())
                    recordProgress(done, total);
            });
        progressTicker.start();
    }
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    progressTicker.stop();
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    waiting = false;
    // The last numbers, so that a finished transfer shows as complete.
    if (exchange.progress && !cancelled && progressTotal > 0 && progressDone != reportedDone)
        exchange.progress(progressDone, progressTotal);
    if (!cancelled && sinkProblem.isEmpty())
        takeData();

    result.status = statusOf();
    result.etag = reply->rawHeader("ETag");
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid())
        result.contentLength = announced.toLongLong();
    if (reply->hasRawHeader("Date"))
        result.serverDate = QDateTime::fromString(QString::fromLatin1(reply->rawHeader("Date")), Qt::RFC2822Date);
    // Answers without a body (HEAD) may still name their error in a header.
    const QString headerCode = QString::fromLatin1(reply->rawHeader("x-amz-error-code"));
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = reply->errorString();
    const QString reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    delete reply;
    body.reset();

    if (cancelled) {
        result.cancelled = true;
        result.reason = QStringLiteral("Cancelled");
        return result;
    }
    if (result.tooLarge) {
        result.body.clear();
        result.reason = QStringLiteral("the object is larger than %1 bytes").arg(exchange.maxBody);
        return result;
    }
    if (!sinkProblem.isEmpty()) {
        result.reason = sinkProblem;
        return result;
    }
    if (isTransportError(error)) {
        const QString server = QString::fromLatin1(m_scheme + "://" + request.host);
        result.reason = error == QNetworkReply::OperationCanceledError
                            ? QStringLiteral("%1 did not answer within %2 seconds").arg(server).arg(m_timeoutMs / 1000.0)
                            : QStringLiteral("%1 (%2)").arg(errorText, server);
        // A timeout is a dropped connection seen from this side (OperationCanceledError
        // comes from the transfer timeout, a cancel of ours returned above).
        retryable = isDroppedConnection(error) || error == QNetworkReply::OperationCanceledError
                    || error == QNetworkReply::TimeoutError;
        return result;
    }

    S3Error s3Error;
    const bool hasS3Error = !streamToFile || result.status >= 300 ? parseS3Error(result.body, s3Error) : false;
    if (result.status >= 200 && result.status < 300 && !hasS3Error) {
        if (sink && !sink->commit()) {
            result.reason = QStringLiteral("Cannot store %1: %2").arg(exchange.responseFile, sink->errorString());
            return result;
        }
        if (streamToFile && !sink) {
            QSaveFile empty(exchange.responseFile);
            if (!empty.open(QIODevice::WriteOnly) || !empty.commit()) {
                result.reason = QStringLiteral("Cannot write %1: %2").arg(exchange.responseFile, empty.errorString());
                return result;
            }
        }
        result.ok = true;
        return result;
    }

    // A 200 answer can still carry an <Error> (a copy or a multipart completion that failed midway).
    result.code = hasS3Error ? s3Error.code : headerCode;
    result.reason = hasS3Error ? describe(s3Error) : QStringLiteral("HTTP %1 %2").arg(result.status).arg(reasonPhrase).trimmed();
    retryable = result.status >= 500 || isRetryableCode(s3Error.code);
    return result;
}
