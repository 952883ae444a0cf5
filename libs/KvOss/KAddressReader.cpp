/*
 * Fetches the content behind an address and reduces it to a SHA-256 digest and a byte count. read
 * picks the way by scheme; both ways feed one KSha256 piece by piece and end in hashed, while each
 * refusal, error or cancellation ends in failed with a text for people. The HTTP way blocks its
 * caller in a local event loop until the reply is finished.
 */
#include "KAddressReader.h"

#include "KFileSlice.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr qint64 kChunkSize = 1 << 20;

KAddressReader::Result failed(const QString &answer, bool cancelled = false)
{
    KAddressReader::Result result;
    result.answer = answer;
    result.cancelled = cancelled;
    return result;
}

// Ends the hash, so it may be called once for a given KSha256. An empty digest is how that class
// tells of a failure, and it turns into a result that is not ok.
KAddressReader::Result hashed(KSha256 &hash, qint64 size)
{
    KAddressReader::Result result;
    result.digest.sha256Hex = hash.resultHex();
    result.digest.size = size;
    result.ok = !result.digest.sha256Hex.isEmpty();
    if (!result.ok)
        result.answer = KOssBackend::tr("the content could not be hashed");
    return result;
}

KAddressReader::Result readFile(const QString &path, const KProgressCallback &progress)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.exists() ? file.errorString() : KOssBackend::tr("no file is there"));
    KSha256 hash;
    const qint64 total = file.size();
    qint64 done = 0;
    QByteArray buffer;
    while (!file.atEnd()) {
        buffer = file.read(kChunkSize);
        if (buffer.isEmpty() && file.error() != QFileDevice::NoError)
            return failed(file.errorString());
        hash.addData(buffer.constData(), buffer.size());
        // Counts the bytes really read, so the reported size fits the digest even if the file's
        // size changed after total was taken.
        done += buffer.size();
        if (progress && !progress(done, total))
            return failed(KOssBackend::tr("cancelled"), true);
    }
    return hashed(hash, done);
}

KAddressReader::Result readHttp(const QUrl &url, const KProgressCallback &progress, int timeoutMs)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    // This policy follows a redirect from http to https but refuses one from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.get(request);
    KSha256 hash;
    qint64 done = 0;
    bool cancelled = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // The body of an error answer is not the content.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() / 100 != 2) {
            reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        hash.addData(chunk.constData(), chunk.size());
        done += chunk.size();
        // Without a Content-Length header the value is 0, so the total equals done: 300 bytes
        // received are reported as 300 of 300, never as more than the total.
        if (progress && !progress(done, qMax<qint64>(done, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()))) {
            // Set before abort(), which makes the reply finish and thereby ends the loop; the flag
            // then tells a cancellation from a network error.
            cancelled = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has finished already would not signal again, and the loop would wait for ever.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    reply->deleteLater();

    if (cancelled)
        return failed(KOssBackend::tr("cancelled"), true);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before error(), which Qt also sets for such answers, so that the text reads like
    // "HTTP 404 Not Found". A status of 0 means that no HTTP answer came, and error() explains
    // why.
    if (status != 0 && status / 100 != 2) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return failed(QStringLiteral("HTTP %1 %2").arg(status).arg(phrase).trimmed());
    }
    if (reply->error() != QNetworkReply::NoError)
        return failed(reply->errorString());
    const QByteArray rest = reply->readAll();
    hash.addData(rest.constData(), rest.size());
    done += rest.size();
    return hashed(hash, done);
}

}

namespace KAddressReader {

Result read(const QString &address, const KProgressCallback &progress, int timeoutMs)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        return failed(KOssBackend::tr("it is not a valid address"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return readFile(url.toLocalFile(), progress);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return readHttp(url, progress, timeoutMs);
    return failed(KOssBackend::tr("it is neither an http(s) nor a file address"));
}

}
