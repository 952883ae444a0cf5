/*
 * Sends signed S3 exchanges, a limited number at once, and holds the caller in a local event loop
 * until all have succeeded or one has failed for good. Each exchange is started, collects its
 * answer as data arrives, and is then concluded: it is sent again after a pause, ends the batch as
 * a failure, or makes room for the next. Signals of a reply only record data and queue the next
 * step, which finds its call by index and attempt number. The first final failure or a cancel
 * stops everything else under way.
 */
#include "KS3Transport.h"
#include "KOssBackend.h"
#include "KFileSlice.h"

#include <QBuffer>
#include <QEventLoop>
#include <QHash>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <QXmlStreamReader>

#include <map>
#include <memory>

namespace {

// An HTTP date ("Fri, 18 Dec 2026 06:05:00 GMT"). Qt 6 reads RFC 2822 dates
// only with a numeric zone, so "GMT" is given as "+0000".
QDateTime httpDate(const QByteArray &header)
{
    QByteArray text = header.trimmed();
    if (text.endsWith(" GMT"))
        text.replace(text.size() - 3, 3, "+0000");
    // Text that is not such a date gives an invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
}

// Error bodies and listings are small; anything bigger than this is not kept.
constexpr int kMaxKeptBody = 16 << 20;
// Limits what Qt holds unread of a download to a file, so that a slow disk slows the connection
// instead of filling memory.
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
    // An empty body, text that is not XML and documents with another root, such as a listing, all
    // end here.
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
    // An <Error> without a code counts as none, and the caller falls back on the HTTP status.
    return !error.code.isEmpty();
}

QString describe(const S3Error &error)
{
    QString text = error.message.isEmpty() ? error.code : error.code + QStringLiteral(": ") + error.message;
    if (error.code == QLatin1String("RequestTimeTooSkewed"))
        text += KOssBackend::tr(" Check the date, time and time zone of this computer.");
    return text;
}

// Statuses from 500 up are retried without asking here, so this matters for errors that come with
// a 4xx or a 200.
bool isRetryableCode(const QString &code)
{
    // RequestTimeout (400): the service gave up waiting for the body, as a dropped connection would.
    return code == QLatin1String("InternalError") || code == QLatin1String("ServiceUnavailable")
           || code == QLatin1String("SlowDown") || code == QLatin1String("RequestTimeout");
}

// A refused connection is a service restarting, as brief as a dropped one.
bool isDroppedConnection(QNetworkReply::NetworkError error)
{
    // Timeouts are not listed, as finishAttempt adds them itself. What falls to the default, such
    // as an unknown host, is not tried again.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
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
    // Leans on the order of Qt's enum: network and proxy errors come before ContentAccessDenied,
    // the first of the content errors. ProtocolFailure lies above it but means that no proper HTTP
    // answer came.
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

// The first sending counts as an attempt, so 1 means no retry. The pause doubles after each failed
// attempt.
void KS3Transport::setRetries(int attempts, int firstPauseMs)
{
    m_attempts = qMax(1, attempts);
    m_firstPauseMs = qMax(0, firstPauseMs);
}

// One exchange and the attempt of it under way.
struct KS3Transport::Call
{
    // The key in m_active and the slot in the results.
    int index = 0;
    Exchange exchange;
    // Counts from 1 once started; a queued step that carries another number is dropped.
    int attempt = 0;
    // Receives the reply's signals: deleting it cuts them.
    std::unique_ptr<QObject> receiver;
    // Owned by the call; null before sending and again once the attempt is concluded.
    QNetworkReply *reply = nullptr;
    // The reply reads from this while it sends, so it must outlive the reply.
    std::unique_ptr<QIODevice> body;
    // Replaces the target file only on commit, so dropping it throws away a partial download and
    // leaves an existing file as it was.
    std::unique_ptr<QSaveFile> sink;
    QString sinkProblem;
    Result result;
    // Set once a conclude is queued, since a finished reply and an oversized answer can both ask
    // for one.
    bool concluding = false;
    qint64 done = 0;
    qint64 size = 0;
};

// Runs exchanges in one local event loop. Nothing here is done from within a
// signal of a reply but recording what arrived: concluding an attempt,
// retrying it, starting the next and calling the progress handler all run
// from the loop itself. The progress handler may run the event loop (a
// progress dialog does); called from a reply's signal it would let the network
// access manager take the next piece of a body before it has counted the
// last, and the upload would stall.
class KS3Transport::Batch
{
public:
    Batch(KS3Transport &transport, int count, int inFlight, const std::function<Exchange(int)> &exchangeAt, qint64 total,
          const KProgressCallback &progress, QVector<Result> &results)
        : m_transport(transport)
        , m_count(count)
        , m_inFlight(qMax(1, inFlight))
        , m_exchangeAt(exchangeAt)
        , m_total(total)
        , m_progress(progress)
        , m_results(results)
    {
        // Sized at the start, because exchanges end in any order and each fills the slot of its
        // index. Those that never conclude keep a default Result.
        m_results = QVector<Result>(count);
    }

    ~Batch() { stopAll(); }

    Result run()
    {
        startNext();
        QTimer ticker;
        if (m_progress) {
            // Now and then, so that a Cancel is seen while nothing moves.
            ticker.setInterval(kProgressTickMs);
            QObject::connect(&ticker, &QTimer::timeout, &m_loop, [this] { reportProgress(); });
            ticker.start();
        }
        // With no exchanges nothing would ever quit the loop. An exchange that fails before it is
        // sent still counts as active here, since its conclude is only queued.
        if (!m_active.empty())
            m_loop.exec(QEventLoop::ExcludeUserInputEvents);
        ticker.stop();
        // Set before the last progress call: the handler may run events, and a report still queued
        // must not call it again.
        m_over = true;
        // The last numbers, so that a finished transfer shows as complete.
        if (m_progress && !m_failure.cancelled && progressTotal() > 0 && progressDone() != m_reported)
            m_progress(progressDone(), progressTotal());
        if (m_failed)
            return m_failure;
        Result success;
        success.ok = true;
        return success;
    }

private:
    using Step = void (Batch::*)(Call &);

    // Runs step for call from the loop, unless the attempt is over by then.
    void later(Call &call, int delayMs, Step step)
    {
        // Captures numbers instead of the call, which may be gone or on a later attempt when the
        // step runs.
        const int index = call.index;
        const int attempt = call.attempt;
        auto run = [this, index, attempt, step] {
            const auto found = m_active.find(index);
            if (!m_over && found != m_active.end() && found->second->attempt == attempt)
                (this->*step)(*found->second);
        };
        // The loop is the context object of both forms, so what is still queued when the batch is
        // destroyed is dropped.
        if (delayMs > 0)
            QTimer::singleShot(delayMs, &m_loop, run);
        else
            QMetaObject::invokeMethod(&m_loop, run, Qt::QueuedConnection);
    }

    void startNext()
    {
        // With 5 exchanges and 2 in flight, 0 and 1 start at once, and 2 starts when either of
        // them has succeeded.
        while (!m_over && int(m_active.size()) < m_inFlight && m_next < m_count) {
            auto call = std::make_unique<Call>();
            call->index = m_next;
            call->exchange = m_exchangeAt(m_next);
            ++m_next;
            Call &started = *call;
            // Stored before it starts, as queued steps look it up here. The map holds a pointer,
            // so the reference the signal handlers keep stays valid while other calls come and go.
            m_active[started.index] = std::move(call);
            startAttempt(started);
        }
    }

    static int statusOf(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    static bool isSuccess(QNetworkReply *reply) { return statusOf(reply) >= 200 && statusOf(reply) < 300; }

    void startAttempt(Call &call)
    {
        ++call.attempt;
        call.result = Result();
        call.sink.reset();
        call.sinkProblem.clear();
        call.concluding = false;
        call.done = 0;
        const Exchange &exchange = call.exchange;
        // An exchange that could not be prepared is concluded without a reply, and so is not
        // retried.
        if (!exchange.problem.isEmpty()) {
            call.result.reason = exchange.problem;
            later(call, 0, &Batch::conclude);
            return;
        }

        // Signs a copy, so that each attempt carries a fresh date and signature; after long pauses
        // an old date could be refused.
        KS3Request request = exchange.request;
        m_transport.m_signer.sign(request, m_transport.m_clock());
        const QByteArray query = request.encodedQuery();
        const QByteArray address = m_transport.m_scheme + "://" + request.host + request.encodedPath
                                   + (query.isEmpty() ? "" : "?" + query);
        // The path and query must go out encoded exactly as they were signed, or the signature
        // does not match.
        QNetworkRequest networkRequest(QUrl::fromEncoded(address, QUrl::StrictMode));
        networkRequest.setRawHeader("Host", request.host);
        for (const auto &header : request.headers)
            networkRequest.setRawHeader(header.first, header.second);
        // Objects arrive byte for byte as stored, never decompressed on the way.
        networkRequest.setRawHeader("Accept-Encoding", "identity");
        // A redirect is handed back as the answer, since the signature holds only for the host and
        // path it was made for.
        networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Qt aborts the reply when no bytes move for this long; finishAttempt then sees
        // OperationCanceledError and reads it as a timeout.
        networkRequest.setTransferTimeout(m_transport.m_timeoutMs);
        if (!exchange.contentType.isEmpty())
            networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, exchange.contentType);

        // Opened anew for each attempt, so that a repeated upload begins at its first byte.
        call.body.reset();
        if (!exchange.bodyFile.isEmpty()) {
            auto slice = std::make_unique<KFileSlice>(exchange.bodyFile, exchange.bodyOffset, exchange.bodyLength);
            if (!slice->open(QIODevice::ReadOnly)) {
                call.result.reason = KOssBackend::tr("Cannot read %1: %2").arg(exchange.bodyFile, slice->fileErrorString());
                later(call, 0, &Batch::conclude);
                return;
            }
            call.body = std::move(slice);
        } else if (request.method == "PUT" || request.method == "POST") {
            // Even an empty body gets a device, so that the request states a Content-Length of 0.
            auto buffer = std::make_unique<QBuffer>();
            buffer->setData(exchange.body);
            buffer->open(QIODevice::ReadOnly);
            call.body = std::move(buffer);
        }
        if (call.body)
            networkRequest.setHeader(QNetworkRequest::ContentLengthHeader, call.body->size());

        // Qt expects no body after a HEAD answer only when it sends HEAD itself.
        QNetworkReply *reply = request.method == "HEAD"
                                   ? m_transport.m_network.head(networkRequest)
                                   : m_transport.m_network.sendCustomRequest(networkRequest, request.method, call.body.get());
        call.reply = reply;
        if (!exchange.responseFile.isEmpty())
            reply->setReadBufferSize(kReadBuffer);
        // An upload's size is known before any of it goes, so a Cancel works while it connects.
        call.size = call.body ? call.body->size() : 0;

        // Every connection below has this as its context, so deleting it ends them together,
        // before the call they refer to goes away.
        call.receiver = std::make_unique<QObject>();
        QObject *receiver = call.receiver.get();
        QObject::connect(reply, &QNetworkReply::readyRead, receiver, [this, &call] { takeData(call); });
        // Lets an object that is too large be refused on its headers, before its body is read.
        if (exchange.maxBody >= 0)
            QObject::connect(reply, &QNetworkReply::metaDataChanged, receiver, [this, &call] {
                const QVariant announced = call.reply->header(QNetworkRequest::ContentLengthHeader);
                if (announced.isValid())
                    refuseIfTooLarge(call, announced.toLongLong());
            });
        QObject::connect(reply, &QNetworkReply::finished, receiver, [this, &call] { concludeLater(call); });
        if (call.body)
            QObject::connect(reply, &QNetworkReply::uploadProgress, receiver,
                             [this, &call](qint64 done, qint64 total) { recordProgress(call, done, total); });
        // The body of an error answer must not show as download progress.
        if (!exchange.responseFile.isEmpty())
            QObject::connect(reply, &QNetworkReply::downloadProgress, receiver, [this, &call](qint64 done, qint64 total) {
                if (isSuccess(call.reply))
                    recordProgress(call, done, total);
            });
        // The reply may have finished before its signal was connected. If the signal comes as
        // well, concludeLater ignores the second request.
        if (reply->isFinished())
            concludeLater(call);
    }

    void concludeLater(Call &call)
    {
        if (call.concluding)
            return;
        call.concluding = true;
        later(call, 0, &Batch::conclude);
    }

    bool refuseIfTooLarge(Call &call, qint64 size)
    {
        // The reply is dropped unfinished rather than aborted: an abort still lets
        // the connection's own error arrive afterwards.
        const qint64 maxBody = call.exchange.maxBody;
        // With a limit of 100, an answer of 100 bytes passes and one of 101 is refused. Error
        // answers are exempt, as their body is needed to tell the cause.
        if (maxBody >= 0 && isSuccess(call.reply) && size > maxBody && !call.result.tooLarge) {
            call.result.tooLarge = true;
            // Nothing more is taken from this reply; the queued conclude deletes it.
            QObject::disconnect(call.reply, nullptr, call.receiver.get(), nullptr);
            concludeLater(call);
        }
        return call.result.tooLarge;
    }

    // Runs on each readyRead, and once more from finishAttempt for what is left in the buffer.
    void takeData(Call &call)
    {
        QNetworkReply *reply = call.reply;
        Result &result = call.result;
        const Exchange &exchange = call.exchange;
        // An aborted reply is closed and can no longer be read.
        if (!reply->isOpen() || result.tooLarge)
            return;
        const bool bounded = exchange.maxBody >= 0;
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && refuseIfTooLarge(call, announced.toLongLong()))
            return;
        const QByteArray data = reply->readAll();
        const int status = statusOf(reply);
        // Catches answers that announce no length, by counting what has arrived.
        if (bounded && refuseIfTooLarge(call, result.body.size() + data.size()))
            return;
        if (bounded && isSuccess(reply)) {
            result.body += data;
        } else if (!exchange.responseFile.isEmpty() && status >= 200 && status < 300) {
            // Opened only when the first data of a successful answer comes, so an error answer
            // never touches the target file.
            if (!call.sink) {
                call.sink = std::make_unique<QSaveFile>(exchange.responseFile);
                if (!call.sink->open(QIODevice::WriteOnly))
                    call.sinkProblem = KOssBackend::tr("Cannot write %1: %2").arg(exchange.responseFile, call.sink->errorString());
            }
            if (call.sinkProblem.isEmpty() && call.sink->write(data) != data.size())
                call.sinkProblem = KOssBackend::tr("Writing %1 failed: %2").arg(exchange.responseFile, call.sink->errorString());
            // Aborting makes the reply finish, which leads to conclude. There the problem noted
            // here is reported, not the cancel error that the abort leaves behind.
            if (!call.sinkProblem.isEmpty())
                reply->abort();
        } else if (result.body.size() + data.size() <= kMaxKeptBody) {
            result.body += data;
        }
    }

    void recordProgress(Call &call, qint64 done, qint64 total)
    {
        // A finished upload reports 0 of 0.
        if (total <= 0)
            return;
        call.done = done;
        call.size = total;
        // Signals that come before the queued report runs share that one report.
        if (!m_reportPending) {
            m_reportPending = true;
            QMetaObject::invokeMethod(&m_loop, [this] { reportProgress(); }, Qt::QueuedConnection);
        }
    }

    qint64 progressDone() const
    {
        qint64 done = m_doneOfFinished;
        for (const auto &active : m_active)
            done += active.second->done;
        // A part sent again starts from nothing; what was shown stays shown.
        return qMax(done, m_reported);
    }

    qint64 progressTotal() const
    {
        // Without a given total, the sizes of the started exchanges are added up, so the sum can
        // grow as further ones start.
        if (m_total > 0)
            return m_total;
        qint64 total = m_sizeOfFinished;
        for (const auto &active : m_active)
            total += active.second->size;
        return total;
    }

    void reportProgress()
    {
        m_reportPending = false;
        // While the handler runs the event loop, ticks and queued reports arrive here again; they
        // are dropped so that the handler is not entered twice.
        if (m_over || m_reporting || !m_progress || progressTotal() <= 0)
            return;
        const qint64 done = progressDone();
        m_reporting = true;
        const bool goOn = m_progress(done, progressTotal());
        m_reporting = false;
        m_reported = done;
        // The batch may have ended while the handler ran events, and its outcome must then stand.
        if (!goOn && !m_over) {
            Result cancelled;
            cancelled.cancelled = true;
            cancelled.reason = QStringLiteral("Cancelled");
            end(cancelled);
        }
    }

    // Turns the answer to the attempt into its result, then retries it, or
    // ends it and starts the next.
    void conclude(Call &call)
    {
        bool retryable = false;
        finishAttempt(call, retryable);
        Result &result = call.result;
        result.attempts = call.attempt;
        if (!result.ok && retryable && call.attempt < m_transport.m_attempts) {
            // With a first pause of 200 ms the waits are 200, 400, 800 and so on. The call stays
            // active meanwhile and keeps its place among those in flight.
            later(call, m_transport.m_firstPauseMs << (call.attempt - 1), &Batch::startAttempt);
            return;
        }
        if (!result.ok && retryable && m_transport.m_attempts > 1)
            result.reason += QStringLiteral(" (tried %1 times)").arg(m_transport.m_attempts);
        const auto found = m_active.find(call.index);
        // Taken out of the map but kept alive to the end of this method, as call and result still
        // refer to it and end() clears the map.
        const std::unique_ptr<Call> ended = std::move(found->second);
        m_active.erase(found);
        m_results[ended->index] = ended->result;
        if (!ended->result.ok) {
            end(ended->result);
            return;
        }
        // An upload that succeeded counts in full, even if its last progress signal did not say
        // so.
        if (ended->body)
            ended->done = ended->size;
        // The call has left m_active, so its bytes move to these sums; otherwise the progress
        // would fall back.
        m_doneOfFinished += ended->done;
        m_sizeOfFinished += ended->size;
        // Must come before the check for an empty map: with one exchange in flight the map is
        // empty after each, and the loop would quit too early.
        startNext();
        if (m_active.empty())
            m_loop.quit();
    }

    void finishAttempt(Call &call, bool &retryable)
    {
        Result &result = call.result;
        // Cuts the signals first, so that nothing below can queue another step for this attempt.
        call.receiver.reset();
        QNetworkReply *reply = call.reply;
        if (!reply)
            return; // failed before it was sent
        if (call.sinkProblem.isEmpty())
            takeData(call);
        result.status = statusOf(reply);
        result.etag = reply->rawHeader("ETag");
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid())
            result.contentLength = announced.toLongLong();
        if (reply->hasRawHeader("Date"))
            result.serverDate = httpDate(reply->rawHeader("Date"));
        if (reply->hasRawHeader("Last-Modified"))
            result.lastModified = httpDate(reply->rawHeader("Last-Modified"));
        result.contentType = reply->rawHeader("Content-Type");
        static const QByteArray metadataPrefix("x-amz-meta-");
        // Kept by lower-case name without the prefix: "X-Amz-Meta-Tag" is stored as "tag".
        for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs()) {
            const QByteArray name = header.first.toLower();
            if (name.startsWith(metadataPrefix))
                result.metadata.insert(name.mid(metadataPrefix.size()), header.second);
        }
        // Answers without a body (HEAD) may still name their error in a header.
        const QString headerCode = QString::fromLatin1(reply->rawHeader("x-amz-error-code"));
        const QNetworkReply::NetworkError error = reply->error();
        const QString errorText = reply->errorString();
        const QString reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const QString server = QString::fromLatin1(m_transport.m_scheme + "://" + call.exchange.request.host);
        // Everything needed from the reply has been copied above. It can be deleted directly
        // because this runs from the loop, not from one of its signals, and it goes before the
        // body it reads from.
        delete reply;
        call.reply = nullptr;
        call.body.reset();
        const Exchange &exchange = call.exchange;

        // This and the sink problem are judged before the network error, since both cut the reply
        // short and would otherwise be reported as a connection fault.
        if (result.tooLarge) {
            result.body.clear();
            result.reason = KOssBackend::tr("the object is larger than %1 bytes").arg(exchange.maxBody);
            return;
        }
        if (!call.sinkProblem.isEmpty()) {
            result.reason = call.sinkProblem;
            return;
        }
        if (isTransportError(error)) {
            // Our own cancel never comes here: it ends the batch at once.
            result.reason = error == QNetworkReply::OperationCanceledError
                                ? KOssBackend::tr("%1 did not answer within %2 seconds").arg(server).arg(m_transport.m_timeoutMs / 1000.0)
                                : QStringLiteral("%1 (%2)").arg(errorText, server);
            // A timeout is a dropped connection seen from this side.
            retryable = isDroppedConnection(error) || error == QNetworkReply::OperationCanceledError
                        || error == QNetworkReply::TimeoutError;
            return;
        }

        const bool streamToFile = !exchange.responseFile.isEmpty();
        S3Error s3Error;
        // A successful download went to the file, not to result.body, so an object that happens to
        // be an <Error> document is not taken for a failure.
        const bool hasS3Error = !streamToFile || result.status >= 300 ? parseS3Error(result.body, s3Error) : false;
        if (result.status >= 200 && result.status < 300 && !hasS3Error) {
            // The target file is replaced only here, after the attempt has passed the checks
            // above.
            if (call.sink && !call.sink->commit()) {
                result.reason = KOssBackend::tr("Cannot store %1: %2").arg(exchange.responseFile, call.sink->errorString());
                return;
            }
            // An empty object brings no data, so no sink was opened, but the caller still expects
            // a file.
            if (streamToFile && !call.sink) {
                QSaveFile empty(exchange.responseFile);
                if (!empty.open(QIODevice::WriteOnly) || !empty.commit()) {
                    result.reason = KOssBackend::tr("Cannot write %1: %2").arg(exchange.responseFile, empty.errorString());
                    return;
                }
            }
            result.ok = true;
            return;
        }

        // A 200 answer can still carry an <Error> (a copy or a multipart completion that failed midway).
        result.code = hasS3Error ? s3Error.code : headerCode;
        result.reason = hasS3Error ? describe(s3Error) : QStringLiteral("HTTP %1 %2").arg(result.status).arg(reasonPhrase).trimmed();
        retryable = result.status >= 500 || isRetryableCode(s3Error.code);
    }

    // The first failure for good, or a cancel: ends what is under way.
    void end(const Result &failure)
    {
        m_failed = true;
        m_failure = failure;
        // Exchanges stopped here are not concluded, so their results stay at the default.
        stopAll();
        m_loop.quit();
    }

    // Can run more than once, as the destructor calls it too; by then the map is usually empty.
    void stopAll()
    {
        m_over = true;
        for (auto &active : m_active) {
            Call &call = *active.second;
            // Goes before abort(), which emits finished at once and would otherwise queue a
            // conclude for a call about to be destroyed.
            call.receiver.reset();
            if (call.reply) {
                call.reply->abort();
                delete call.reply;
                call.reply = nullptr;
            }
            call.body.reset();
            call.sink.reset();
        }
        m_active.clear();
    }

    KS3Transport &m_transport;
    const int m_count;
    const int m_inFlight;
    // Called once for each index, in rising order, and only when its exchange is about to start,
    // so bodies need not all exist at once.
    const std::function<Exchange(int)> m_exchangeAt;
    const qint64 m_total;
    const KProgressCallback m_progress;
    QVector<Result> &m_results;
    std::map<int, std::unique_ptr<Call>> m_active;
    int m_next = 0;
    qint64 m_doneOfFinished = 0;
    qint64 m_sizeOfFinished = 0;
    // Starts below zero, so that a first report of 0 bytes still differs from what was shown.
    qint64 m_reported = -1;
    bool m_reportPending = false;
    bool m_reporting = false;
    bool m_over = false;
    bool m_failed = false;
    Result m_failure;
    QEventLoop m_loop;
};

KS3Transport::Result KS3Transport::send(const Exchange &exchange)
{
    QVector<Result> results;
    const Result outcome = Batch(*this, 1, 1, [&exchange](int) { return exchange; }, 0, exchange.progress, results).run();
    // A cancel is recorded only in the outcome, never in results, so on failure the outcome is
    // what tells the reason.
    return outcome.ok ? results.first() : outcome;
}

// Returns the first final failure or a cancel. Exchanges that had succeeded by then keep their
// results, so the caller can see what was stored; an inFlight below 1 counts as 1.
KS3Transport::Result KS3Transport::sendAll(int count, int inFlight, const std::function<Exchange(int)> &exchangeAt,
                                           qint64 total, const KProgressCallback &progress, QVector<Result> &results)
{
    return Batch(*this, count, inFlight, exchangeAt, total, progress, results).run();
}
