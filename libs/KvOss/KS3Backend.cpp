/*
 * Keeps objects in an S3 bucket by building requests with requestFor(), sending them through
 * m_transport and turning the answers into a KResult. Conditional writes first pass
 * ensureGuarded(), which probes the service once per endpoint and bucket, then sendWrite(), which
 * finds out how the service wants an ETag written. A refused write is compared with the id it
 * carried, because an earlier attempt of the same write may be what stands in its way. Files above
 * a threshold go up in parts, and a failed upload is aborted. What is learned of a service is
 * shared by the process under a mutex.
 */
#include "KS3Backend.h"
#include "KFileSlice.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSysInfo>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

constexpr qint64 kMiB = 1 << 20;
// A file of exactly 16 MiB still goes up in one PUT; one byte more makes it a multipart upload.
constexpr qint64 kMultipartThreshold = 16 * kMiB;
// The part size as long as 10000 parts suffice, which is up to 83,886,080,000 bytes;
// putMultipart() makes the parts of a larger file larger. S3 wants at least 5 MiB in a part other
// than the last, so a much smaller value here would make completions fail.
constexpr qint64 kPartSize = 8 * kMiB;
// S3 accepts no part number above this.
constexpr qint64 kMaxParts = 10000;
// As many as the AWS SDKs send at once: enough to keep the link busy while
// one part is being answered, few enough that the service and memory are spared.
constexpr int kPartsInFlight = 4;
// How much earlier than the service's time of an answer a request may have
// arrived beyond the time measured here: its clock shows whole seconds.
constexpr qint64 kClockSlackMs = 2000;
// The largest object that S3 takes in one PUT.
constexpr qint64 kMaxSinglePut = 5LL * 1024 * kMiB;

// What is learned of an endpoint holds for every client of it in this process.
struct EndpointMemory
{
    // Guards both containers. It is held for look-ups and changes but not while a request is under
    // way, so a slow service does not block the other clients.
    QMutex mutex;
    QSet<QString> bareIfMatch;                 // endpoints that compare If-Match with the bare ETag
    QHash<QString, KOssGuarantees> guarantees; // by endpoint and bucket
};

EndpointMemory &endpointMemory()
{
    static EndpointMemory memory;
    return memory;
}

QUrl endpointOf(const KOssSettings &settings)
{
    QString endpoint = settings.endpoint.trimmed();
    if (endpoint.isEmpty())
        endpoint = QStringLiteral("https://s3.%1.amazonaws.com").arg(settings.region);
    if (!endpoint.contains(QLatin1String("://")))
        endpoint.prepend(QLatin1String("https://"));
    return QUrl(endpoint);
}

// The Host header for an endpoint: the port only when it is not the scheme's own.
QByteArray hostOf(const QUrl &url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon in the bare host name means an IPv6 address, which needs brackets to keep its colons
    // apart from the port: ::1 with port 9000 gives [::1]:9000.
    if (host.contains(':'))
        host = '[' + host + ']';
    // AWS signatures cover the Host header, so this text has to equal what the HTTP stack sends,
    // and that leaves out the scheme's default port. An https endpoint with :443 gives the name
    // alone, one with :9000 keeps its port.
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray contentTypeFor(const QString &key)
{
    static const QMimeDatabase mimeTypes;
    // Goes by the extension alone, since key names an object and not a local file whose content
    // could be looked at. An unknown extension gives application/octet-stream.
    return mimeTypes.mimeTypeForFile(key, QMimeDatabase::MatchExtension).name().toLatin1();
}

// Text of the first element called name at any depth.
QString firstElementText(const QByteArray &xmlText, const QString &name)
{
    // Compares names without their namespace prefix. An absent element and XML that breaks off
    // before it both give an empty string, which callers have to treat as "not answered".
    QXmlStreamReader xml(xmlText);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == name)
            return xml.readElementText();
    }
    return QString();
}

// Qt's HTTP stack rewrites "." and ".." path segments (even percent-encoded ones),
// so such a key would reach the service as another key.
QString keyProblem(const QString &key)
{
    // An empty result means that the key can be used. Whole segments are compared, so "a/../b" is
    // refused while "a/..b" passes.
    if (key.isEmpty())
        return KOssBackend::tr("The object name \"\" is not allowed");
    const QStringList segments = key.split(QLatin1Char('/'));
    for (const QString &segment : segments) {
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return KOssBackend::tr("The object name \"%1\" cannot be stored: it has a \"%2\" folder").arg(key, segment);
    }
    return QString();
}

// An ETag quoted as HTTP writes it, or bare.
QByteArray etagInForm(const QByteArray &etag, bool bare)
{
    // One pair of quotes is stripped first, so the input may come in either form: abc and "abc"
    // both give abc when bare is true and "abc" when it is false. The letter case stays as it was,
    // because the result is sent to the service.
    QByteArray value = etag.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return bare ? value : '"' + value + '"';
}

// Appends a header and does not replace one, so the request must not have a condition yet. That is
// why sendWrite() adds each form of the ETag to a fresh copy of the exchange.
void addCondition(KS3Request &request, const KOssCondition &condition, bool bareEtagForm)
{
    if (condition.kind == KOssCondition::IfMatch)
        request.headers.append({QByteArrayLiteral("if-match"), etagInForm(condition.etag, bareEtagForm)});
    else if (condition.kind == KOssCondition::IfNoneExists)
        request.headers.append({QByteArrayLiteral("if-none-match"), QByteArrayLiteral("*")});
}

// Whether the service refused a write because its condition did not hold.
bool isConditionRefused(const KS3Transport::Result &result, const KOssCondition &condition)
{
    // A write without a condition cannot lose to another client; a 412 it gets all the same is
    // reported through failWith().
    if (condition.kind == KOssCondition::Always)
        return false;
    // A 412 says that the condition did not hold. A 409 with this code comes when another write of
    // the key was under way at the same time; other 409 answers have nothing to do with the
    // condition.
    if (result.status == 412 || (result.status == 409 && result.code == QLatin1String("ConditionalRequestConflict")))
        return true;
    // If-Match on an object that someone deleted meanwhile.
    return condition.kind == KOssCondition::IfMatch && result.status == 404 && result.code == QLatin1String("NoSuchKey");
}

// Cancelled and too large come before the status, so that a transfer ended on this side is not
// classed by whatever status had arrived.
KResult::Kind failureOf(const KS3Transport::Result &result)
{
    if (result.cancelled)
        return KResult::Kind::Cancelled;
    if (result.tooLarge)
        return KResult::Kind::TooLarge;
    // The answer to a HEAD has no body and so no error code, which is why an empty code counts as
    // a missing object. A 404 with another code, such as NoSuchBucket, becomes Other: a mistyped
    // bucket must not pass for an object that is not there.
    if (result.status == 404 && (result.code.isEmpty() || result.code == QLatin1String("NoSuchKey")))
        return KResult::Kind::NotFound;
    if (result.status == 412 || (result.status == 409 && result.code == QLatin1String("ConditionalRequestConflict")))
        return KResult::Kind::Conflict;
    return KResult::Kind::Other;
}

// The form for comparing ETags, not for sending them: it drops the weak mark and the quotes and
// lower-cases the rest, so W/"ABC" and abc are equal.
QByteArray bareEtag(const QByteArray &etag)
{
    QByteArray bare = etag.trimmed();
    if (bare.startsWith("W/"))
        bare.remove(0, 2);
    if (bare.size() >= 2 && bare.startsWith('"') && bare.endsWith('"'))
        bare = bare.mid(1, bare.size() - 2);
    return bare.toLower();
}

// What S3 answers as the ETag of a plain single PUT. It serves when an answer brought no ETag, and
// as an expected value in holdsOwnWrite().
QByteArray quotedMd5(const QByteArray &content)
{
    return '"' + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex() + '"';
}

// The ETag that S3 gives an object completed from these parts: the MD5 of the
// parts' MD5s, a dash and the number of parts; empty when a part's ETag is no MD5.
QByteArray multipartEtag(const QList<QPair<int, QByteArray>> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (const auto &part : parts) {
        const QByteArray digest = QByteArray::fromHex(bareEtag(part.second));
        // fromHex() skips characters that are not hex digits, so the size of 16 bytes alone would
        // let some other text pass. Turning the digest back into hex and comparing shows that the
        // ETag was an MD5 and nothing else.
        if (digest.size() != 16 || digest.toHex() != bareEtag(part.second))
            return QByteArray();
        // The raw 16 bytes go in, not their hex text: three parts give an MD5 over 48 bytes,
        // followed by "-3".
        hash.addData(digest);
    }
    return '"' + hash.result().toHex() + '-' + QByteArray::number(parts.size()) + '"';
}


// The parts have to come in ascending order of their numbers, or S3 refuses the completion. Their
// ETags are written just as the service gave them, quotes included.
QByteArray completionDocument(const QList<QPair<int, QByteArray>> &parts)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    for (const auto &part : parts) {
        xml.writeStartElement(QStringLiteral("Part"));
        xml.writeTextElement(QStringLiteral("PartNumber"), QString::number(part.first));
        xml.writeTextElement(QStringLiteral("ETag"), QString::fromLatin1(part.second));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return document;
}

// The metadata under which a write carries an id of its own. The ETag cannot
// tell a write that an earlier attempt of it stored from another client's
// write of the same bytes (radosgw answers the loser of two If-Match writes
// at once with a 500, and the attempt sent again finds the winner's equal object).
const QByteArray kWriteIdName("kv-write-id");

// Has to be called once per write and before it is sent, so that repeated attempts, and the second
// ETag form that sendWrite() tries, carry the same id. A multipart upload gets it on the request
// that starts it, since that is where S3 takes an object's metadata from.
QByteArray markWithNewId(KS3Request &request)
{
    const QByteArray id = QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    request.headers.append({QByteArrayLiteral("x-amz-meta-") + kWriteIdName, id});
    return id;
}

// How a lock object names its holder: "KvUpgrade on <host>, process <pid>".
const QByteArray kLockOwnerStart("KvUpgrade on ");

}

// Removes its lock object when destroyed, unless someone took it over meanwhile.
class KS3FolderLock : public KOssFolderLock
{
public:
    // The backend is not owned and has to outlive the lock, because the destructor still sends
    // requests through it.
    KS3FolderLock(KS3Backend *backend, const QString &key, const QByteArray &etag)
        : m_backend(backend)
        , m_key(key)
        , m_etag(etag)
    {
    }
    ~KS3FolderLock() override
    {
        // The ETag tells whose lock is stored now. If it differs, another program took the lock
        // over after its time ran out, and deleting it would open the folder under that program's
        // hands. If the HEAD fails, the lock is left to expire.
        KS3Transport::Exchange head;
        head.request = m_backend->requestFor("HEAD", m_key);
        const KS3Transport::Result stored = m_backend->m_transport.send(head);
        if (!stored.ok || bareEtag(stored.etag) != bareEtag(m_etag))
            return;
        KS3Transport::Exchange removal;
        removal.request = m_backend->requestFor("DELETE", m_key);
        const KS3Transport::Result removed = m_backend->m_transport.send(removal);
        // A destructor has no way to return a failure, so it is logged. A lock left behind is
        // taken over by a later lockFolder() once it is old enough.
        if (!removed.ok)
            qWarning().noquote() << "KvOss: cannot remove the lock" << m_key << ":" << removed.reason;
    }

private:
    KS3Backend *m_backend;
    QString m_key;
    QByteArray m_etag;
};

// The initializers of the host, the base path and the transport read m_endpoint, so it has to stay
// declared before them in the class. An empty region is signed as us-east-1.
KS3Backend::KS3Backend(const KOssSettings &settings, const KAwsCredentials &credentials)
    : m_endpoint(endpointOf(settings))
    , m_endpointHost(hostOf(m_endpoint))
    , m_basePath(m_endpoint.path(QUrl::FullyEncoded).toLatin1())
    , m_bucket(settings.bucket)
    , m_pathStyle(settings.pathStyle)
    , m_publicUrlPrefix(settings.publicUrlPrefix.trimmed())
    , m_transport(KS3Signer(credentials, settings.region.isEmpty() ? QStringLiteral("us-east-1") : settings.region),
                  m_endpoint.scheme().toLatin1())
    , m_multipartThreshold(kMultipartThreshold)
    , m_partSize(kPartSize)
    , m_partsInFlight(kPartsInFlight)
    , m_acceptUnguardedWrites(settings.acceptUnguardedWrites)
{
    // Paths and prefixes are joined with a "/" of their own later on, so trailing ones would
    // double it. A base path of "/s3/" becomes "/s3", and "/" becomes empty.
    while (m_basePath.endsWith('/'))
        m_basePath.chop(1);
    while (m_publicUrlPrefix.endsWith(QLatin1Char('/')))
        m_publicUrlPrefix.chop(1);
}

// A part size below 1 is raised to 1, because putMultipart() divides by it. A threshold of 0 sends
// every file that is not empty in parts.
void KS3Backend::setMultipart(qint64 threshold, qint64 partSize)
{
    m_multipartThreshold = threshold;
    m_partSize = qMax<qint64>(1, partSize);
}

// Addresses an object in one of two styles. For the bucket "kv" and the key "a/b.zip", path style
// asks the endpoint's host for /kv/a/b.zip, while the other style asks the host "kv." + endpoint
// host for /a/b.zip. A base path of the endpoint comes before either.
KS3Request KS3Backend::requestFor(const QByteArray &method, const QString &key) const
{
    KS3Request request;
    request.method = method;
    request.host = m_pathStyle ? m_endpointHost : m_bucket.toLatin1() + '.' + m_endpointHost;
    request.encodedPath = m_basePath;
    if (m_pathStyle)
        request.encodedPath += '/' + KS3Signer::uriEncode(m_bucket, false);
    // An empty key addresses the bucket itself, as listings do. Path style then ends with the
    // bucket's name; the other style still needs the "/", because a request path cannot be empty.
    if (!m_pathStyle || !key.isEmpty())
        request.encodedPath += '/' + KS3Signer::uriEncode(key, true);
    // Right for a request without a body. Whoever sets a body has to set its hash as well, or the
    // service rejects the request.
    request.payloadHash = KS3Signer::emptyPayloadHash();
    return request;
}

// A configured public prefix wins, since objects may be fetched from another address than the one
// they are written to. Otherwise the prefix follows the same two styles as requestFor(). The
// result is meant to be joined with "/" and a key.
QString KS3Backend::urlPrefix() const
{
    if (!m_publicUrlPrefix.isEmpty())
        return m_publicUrlPrefix;
    const QString scheme = m_endpoint.scheme() + QStringLiteral("://");
    const QString base = QString::fromLatin1(m_basePath);
    if (m_pathStyle)
        return scheme + QString::fromLatin1(m_endpointHost) + base + QLatin1Char('/') + m_bucket;
    return scheme + m_bucket + QLatin1Char('.') + QString::fromLatin1(m_endpointHost) + base;
}

// Expects what as a phrase that can begin a sentence, such as "Writing a/b.txt". A cancelled call
// gets a sentence without a technical reason, because the user asked for it.
KResult KS3Backend::failWith(const QString &what, const KS3Transport::Result &result)
{
    if (result.cancelled)
        return fail(KOssBackend::tr("%1 was cancelled").arg(what), KResult::Kind::Cancelled);
    return fail(QStringLiteral("%1 failed: %2").arg(what, result.reason), failureOf(result));
}

// Words the failure of a conditional write. refusedUnchanged comes first: such a refusal looks
// like a conflict, but the object did not change, so it gets the kind Other. A caller that reads
// again and retries on Conflict would otherwise meet the same refusal over and over.
KResult KS3Backend::failWrite(const QString &what, const QString &key, const KS3Transport::Result &result,
                              const KOssCondition &condition, bool refusedUnchanged)
{
    if (refusedUnchanged)
        return fail(KOssBackend::tr("%1 failed: the service refused to replace %2 on the condition that it still holds "
                                    "what was read, although it does (ETag %3, sent quoted and bare): %4")
                        .arg(what, key, QString::fromLatin1(etagInForm(condition.etag, true)), result.reason));
    if (!isConditionRefused(result, condition))
        return failWith(what, result);
    // Just the two real conditions are left here, because isConditionRefused() is false for
    // Always.
    const QString change = condition.kind == KOssCondition::IfNoneExists
                               ? KOssBackend::tr("another client stored %1 first").arg(key)
                               : KOssBackend::tr("another client changed %1 since it was read").arg(key);
    return fail(QStringLiteral("%1 failed: %2 (%3)").arg(what, change, result.reason), KResult::Kind::Conflict);
}

// Serves both in messages and as the key for what is remembered of an endpoint, so two endpoints
// on one host with different base paths are kept apart.
QString KS3Backend::endpointName() const
{
    return m_endpoint.scheme() + QStringLiteral("://") + QString::fromLatin1(m_endpointHost + m_basePath);
}

// Sends a write with its condition, in the ETag form last seen to work at this endpoint, and tries
// the other form if the refusal may be due to the form alone. The exchange has to come without a
// condition header. On return refusedUnchanged is true when both forms were refused although the
// object still has the ETag that the caller read.
KS3Transport::Result KS3Backend::sendWrite(KS3Transport::Exchange exchange, const QString &key,
                                           const KOssCondition &condition, bool *refusedUnchanged)
{
    *refusedUnchanged = false;
    EndpointMemory &memory = endpointMemory();
    const QString endpoint = endpointName();
    bool bare;
    {
        QMutexLocker locked(&memory.mutex);
        bare = memory.bareIfMatch.contains(endpoint);
    }
    KS3Transport::Exchange first = exchange;
    addCondition(first.request, condition, bare);
    const KS3Transport::Result result = m_transport.send(first);
    // Just an If-Match can fail over the form of its ETag; If-None-Match sends "*" either way.
    // Other answers go back to the caller as they are.
    if (result.ok || condition.kind != KOssCondition::IfMatch || result.status != 412)
        return result;

    // Refused: did the object change, or does the service want the ETag written otherwise?
    auto stillAsRead = [&] {
        // A HEAD that fails counts as "changed", so that in doubt the write is not sent a second
        // time.
        KS3Transport::Exchange head;
        head.request = requestFor("HEAD", key);
        const KS3Transport::Result stored = m_transport.send(head);
        return stored.ok && bareEtag(stored.etag) == bareEtag(condition.etag);
    };
    // The object is another one by now, so the refusal stands. The change may even come from an
    // earlier attempt of this same write, which the caller finds out with refusedOwnWrite().
    if (!stillAsRead())
        return result;
    KS3Transport::Exchange second = exchange;
    // The other form: bare if quoted was refused, quoted if bare was.
    addCondition(second.request, condition, !bare);
    const KS3Transport::Result retried = m_transport.send(second);
    if (retried.ok) {
        // Remembers the form that worked, so that later If-Match writes to this endpoint by any
        // client of the process get by with one request.
        QMutexLocker locked(&memory.mutex);
        if (bare)
            memory.bareIfMatch.remove(endpoint);
        else
            memory.bareIfMatch.insert(endpoint);
        return retried;
    }
    // Asked again because another client may have replaced the object between the two tries. The
    // refusal is unexplained only if the object is still the one that was read.
    if (retried.status == 412)
        *refusedUnchanged = stillAsRead();
    return retried;
}

// Decides whether the object stored under key came from the write that carried writeId. The size
// is compared first, then the id, and the ETag serves where the service does not give ids back.
bool KS3Backend::holdsOwnWrite(const QString &key, const QByteArray &writeId, const QByteArray &expectedEtag,
                               qint64 expectedSize)
{
    KS3Transport::Exchange head;
    head.request = requestFor("HEAD", key);
    const KS3Transport::Result result = m_transport.send(head);
    if (!result.ok || result.contentLength != expectedSize)
        return false;
    const QByteArray storedId = result.metadata.value(kWriteIdName);
    // An id in the object settles the matter. A missing one speaks against our write where the
    // service is known to keep ids: the empty text then differs from writeId. Where that is not
    // known, the ETag below has to decide.
    if (!storedId.isEmpty() || keepsWriteIds())
        return storedId == writeId;
    const QByteArray stored = bareEtag(result.etag);
    // Empty for a copy, and for a multipart upload whose part ETags are no MD5s; the equal size
    // then has to do.
    const QByteArray expected = bareEtag(expectedEtag);
    // A service that does not give multipart objects their own kind of ETag leaves only the size to compare.
    if (expected.isEmpty() || (expected.contains('-') && !stored.contains('-')))
        return true;
    return stored == expected;
}

KResult KS3Backend::stat(const QString &key, KOssObjectInfo &info)
{
    // Reset first, so that a failure does not leave the data of an earlier object in info.
    info = KOssObjectInfo();
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    KS3Transport::Exchange head;
    head.request = requestFor("HEAD", key);
    const KS3Transport::Result result = m_transport.send(head);
    // Absence is an answer and not a failure: info keeps exists as false.
    if (!result.ok && failureOf(result) == KResult::Kind::NotFound)
        return succeed();
    if (!result.ok)
        return failWith(KOssBackend::tr("Looking up %1").arg(key), result);
    info.exists = true;
    // Keeps a negative length out of the size that callers calculate with.
    info.size = qMax<qint64>(0, result.contentLength);
    info.etag = result.etag;
    return succeed();
}

KResult KS3Backend::read(const QString &key, qint64 maxBytes, QByteArray &content, QByteArray &etag)
{
    content.clear();
    etag.clear();
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    KS3Transport::Exchange get;
    get.request = requestFor("GET", key);
    get.maxBody = maxBytes;
    const KS3Transport::Result result = m_transport.send(get);
    // Tested before the general failure, so that the message can name the limit and the kind is
    // TooLarge.
    if (result.tooLarge) {
        // If the service announced the length, the message tells it: with a limit of 4096 and a
        // length of 5000 it says "5000 bytes". Otherwise no more is known than that the object is
        // larger.
        const QString size = result.contentLength > maxBytes ? QStringLiteral("%1 bytes").arg(result.contentLength)
                                                             : QStringLiteral("larger");
        return fail(KOssBackend::tr("The object %1 is %2, more than the %3 bytes that are read at most")
                        .arg(key, size).arg(maxBytes),
                    KResult::Kind::TooLarge);
    }
    if (!result.ok)
        return failWith(KOssBackend::tr("Reading %1").arg(key), result);
    content = result.body;
    etag = result.etag;
    return succeed();
}

KResult KS3Backend::write(const QString &key, const QByteArray &content, const KOssCondition &condition, QByteArray *newEtag)
{
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    // Plain writes skip the probe: they ask nothing of the service that it would have to
    // guarantee.
    if (condition.kind != KOssCondition::Always) {
        const KResult guarded = ensureGuarded();
        if (!guarded)
            return guarded;
    }
    const QString what = KOssBackend::tr("Writing %1").arg(key);
    KS3Transport::Exchange put;
    put.request = requestFor("PUT", key);
    // Replaces the hash of an empty body that requestFor() put in.
    put.request.payloadHash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
    put.body = content;
    put.contentType = contentTypeFor(key);
    const QByteArray writeId = markWithNewId(put.request);
    bool refusedUnchanged = false;
    const KS3Transport::Result result = sendWrite(put, key, condition, &refusedUnchanged);
    const QByteArray ownEtag = quotedMd5(content);
    // A refusal may come from this write itself: an earlier attempt was stored, its answer got
    // lost, and the next one met its own object. That counts as success.
    if (!result.ok && !refusedOwnWrite(result, condition, refusedUnchanged, key, writeId, ownEtag, content.size()))
        return failWrite(what, key, result, condition, refusedUnchanged);
    // The computed MD5 fills in when the service named no ETag, and when the write was recognized
    // after a refusal, whose answer does not describe the stored object.
    if (newEtag)
        *newEtag = result.ok && !result.etag.isEmpty() ? result.etag : ownEtag;
    return succeed();
}

// A lock is an object inside the folder that is created with If-None-Match: *, so one of several
// programs gets it. If it exists already, its content and age decide: one left by this process or
// one that has expired is replaced, and another one is reported as a Conflict that names its
// holder.
KResult KS3Backend::lockFolder(const QString &folder, std::unique_ptr<KOssFolderLock> &lock)
{
    lock.reset();
    // Also refuses an empty folder, so the top of the bucket cannot be locked.
    const QString problem = keyProblem(folder);
    if (!problem.isEmpty())
        return fail(problem);
    const KResult guarded = ensureGuarded();
    if (!guarded)
        return guarded;
    const QString key = folder + QStringLiteral("/.kvupgrade.lock");
    // Process 4711 on the host alpha writes "KvUpgrade on alpha, process 4711" and a line end. The
    // start has to stay kLockOwnerStart, by which a lock that names its holder is recognized
    // below.
    const QByteArray owner = QString::fromLatin1(kLockOwnerStart + QByteArray("%1, process %2\n"))
                                 .arg(QSysInfo::machineHostName())
                                 .arg(QCoreApplication::applicationPid())
                                 .toUtf8();
    QByteArray etag;
    const KResult created = write(key, owner, KOssCondition::ifNoneExists(), &etag);
    if (created) {
        lock = std::make_unique<KS3FolderLock>(this, key, etag);
        return created;
    }
    // A Conflict alone means that a lock is there. After a broken connection, for example, nothing
    // is known of one, and the failure goes back as it is.
    if (!created.is(KResult::Kind::Conflict))
        return created;

    KS3Transport::Exchange get;
    get.request = requestFor("GET", key);
    get.maxBody = 4096;
    const KS3Transport::Result held = m_transport.send(get);
    if (!held.ok) {
        // Removed meanwhile: its holder is done, and the next try may have it.
        return fail(KOssBackend::tr("%1 is held by another program: %2").arg(key, held.reason), KResult::Kind::Conflict);
    }
    // The text is the same for each lock of this process on this host, so a lock that it left
    // behind is replaced at once, whatever its age.
    const bool ownLeftOver = held.body == owner;
    const bool named = held.body.startsWith(kLockOwnerStart);
    // Both times come from the service's answer, so a wrong clock on this computer does not
    // matter. If one is missing, the lock counts as still valid. With 5 seconds, a lock written at
    // 12:00:00 is still valid at 12:00:05 and expired at 12:00:06.
    auto olderThan = [&held](qint64 seconds) {
        return held.lastModified.isValid() && held.serverDate.isValid() && held.lastModified.addSecs(seconds) < held.serverDate;
    };
    // A named holder may still be at work and gets the long lease. A lock without a name was most
    // likely left half made, so the few seconds of kUnnamedLockSeconds are enough.
    const bool expired = olderThan(named ? kLockLeaseMinutes * 60 : KOssFolderLock::kUnnamedLockSeconds);
    if (!ownLeftOver && !expired) {
        const QString since = held.lastModified.isValid() ? held.lastModified.toString(Qt::ISODate) : QStringLiteral("?");
        if (named)
            return fail(KOssBackend::tr("%1 is held since %2 by %3").arg(key, since, QString::fromUtf8(held.body).trimmed()),
                        KResult::Kind::Conflict);
        return fail(KOssBackend::tr("%1 is held since %2 by a lock that names no holder; it is taken over once it has not "
                                    "changed for %3 seconds, try again then")
                        .arg(key, since)
                        .arg(KOssFolderLock::kUnnamedLockSeconds),
                    KResult::Kind::Conflict);
    }
    // The condition names the very lock that was judged. If two programs find it expired at once,
    // the first one's write changes the ETag and the second one gets a Conflict.
    const KResult takenOver = write(key, owner, KOssCondition::ifMatch(held.etag), &etag);
    if (takenOver)
        lock = std::make_unique<KS3FolderLock>(this, key, etag);
    return takenOver;
}

// Sets the guarantees without a probe and replaces those known before. It applies to the clients
// of this endpoint and bucket in the whole process, not just to this backend.
void KS3Backend::assumeGuarantees(const KOssGuarantees &guarantees)
{
    EndpointMemory &memory = endpointMemory();
    QMutexLocker locked(&memory.mutex);
    memory.guarantees.insert(guaranteesKey(), guarantees);
}

KResult KS3Backend::checkGuarantees(KOssGuarantees &guarantees)
{
    EndpointMemory &memory = endpointMemory();
    const QString where = guaranteesKey();
    {
        // The block releases the mutex before the probe. The probe sends several requests and
        // calls sendWrite(), which locks this same mutex and would wait for itself forever.
        QMutexLocker locked(&memory.mutex);
        const auto known = memory.guarantees.constFind(where);
        if (known != memory.guarantees.constEnd()) {
            guarantees = known.value();
            return succeed();
        }
    }
    const KResult probed = probeGuarantees(guarantees);
    // A failed probe is not remembered, so the next call tries again.
    if (!probed)
        return probed;
    QMutexLocker locked(&memory.mutex);
    memory.guarantees.insert(where, guarantees);
    return succeed();
}

// Tells a refusal that this write caused itself from one caused by another client. Callers ask it
// after sendWrite() failed and treat true as a success.
bool KS3Backend::refusedOwnWrite(const KS3Transport::Result &result, const KOssCondition &condition, bool refusedUnchanged,
                                 const QString &key, const QByteArray &writeId, const QByteArray &expectedEtag,
                                 qint64 expectedSize)
{
    // With refusedUnchanged the object still has its old ETag, so nothing of this write was
    // stored.
    if (refusedUnchanged || !isConditionRefused(result, condition))
        return false;
    // Qt's HTTP stack sends a request once more by itself when the connection
    // drops before an answer, so even a first attempt may have been stored.
    // Without ids a refusal at the first attempt counts as someone else's:
    // the ETag cannot tell it from their write of the same bytes.
    if (result.attempts <= 1 && !keepsWriteIds())
        return false;
    return holdsOwnWrite(key, writeId, expectedEtag, expectedSize);
}

// Guarantees are kept per bucket, unlike the ETag form, which is remembered for the whole
// endpoint.
QString KS3Backend::guaranteesKey() const
{
    return endpointName() + QLatin1Char(' ') + m_bucket;
}

// False as long as the bucket has not been probed, so unknown counts as "not kept" and callers
// fall back to the ETag. It takes the mutex itself and must not be called while that is held.
bool KS3Backend::keepsWriteIds() const
{
    EndpointMemory &memory = endpointMemory();
    QMutexLocker locked(&memory.mutex);
    const auto known = memory.guarantees.constFind(guaranteesKey());
    return known != memory.guarantees.constEnd() && known->keepsWriteIds;
}

// Has to pass before a conditional write. The first call for a bucket may send the whole probe,
// later ones are answered from memory. completionIsExclusive is not asked for here, because
// upload() can get around its absence with a single PUT.
KResult KS3Backend::ensureGuarded()
{
    KOssGuarantees guarantees;
    const KResult checked = checkGuarantees(guarantees);
    // If the guarantees cannot be determined, the write is stopped even with
    // acceptUnguardedWrites, which covers a known lack and not an unknown state.
    if (!checked)
        return checked;
    if (guarantees.guardsRecords() || m_acceptUnguardedWrites)
        return succeed();
    return fail(KOssBackend::tr("The storage service %1 (bucket %2) does not guarantee what keeps two publishers from "
                                "overwriting each other's records: %3. To publish there all the same, at that risk, set "
                                "acceptUnguardedWrites=true in the group [storage] of the settings")
                    .arg(endpointName(), m_bucket, guarantees.missing().join(QStringLiteral("; "))));
}

// Tries the conditions on a scratch object and notes how the service answers: create it, create it
// again, replace it with a wrong ETag and with the right one, then complete a multipart upload
// over it. The steps build on each other, since each needs the object that the earlier ones left.
// On success checkGuarantees() remembers the result for the process.
KResult KS3Backend::probeGuarantees(KOssGuarantees &guarantees)
{
    guarantees = KOssGuarantees();
    // The random name keeps two programs that probe the same bucket at once out of each other's
    // way.
    const QString key = QStringLiteral("kvupgrade-probe/%1.tmp").arg(QUuid::createUuid().toString(QUuid::Id128));
    const QString what = KOssBackend::tr("Trying the conditional writes of %1 on %2").arg(endpointName(), key);
    QByteArray storedId; // of the last write that was taken
    auto put = [&](const QByteArray &content, const KOssCondition &condition, bool *refusedUnchanged) {
        KS3Transport::Exchange exchange;
        exchange.request = requestFor("PUT", key);
        exchange.request.payloadHash = QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
        exchange.body = content;
        const QByteArray writeId = markWithNewId(exchange.request);
        bool unchanged = false;
        // Goes through sendWrite() like the real writes, so the probe also finds out which ETag
        // form the endpoint accepts.
        const KS3Transport::Result result = sendWrite(exchange, key, condition, refusedUnchanged ? refusedUnchanged : &unchanged);
        if (result.ok)
            storedId = writeId;
        return result;
    };
    auto removeScratch = [&] {
        // The answer is ignored: a scratch object left behind is small, and the outcome of the
        // probe matters more to the caller.
        KS3Transport::Exchange removal;
        removal.request = requestFor("DELETE", key);
        m_transport.send(removal);
    };
    // A refusal is the answer to a condition; any other failure leaves the question open.
    auto refused = [](const KS3Transport::Result &result) {
        return result.status == 412 || (result.status == 409 && result.code == QLatin1String("ConditionalRequestConflict"));
    };

    // Nothing can stand under the fresh name, so a failure here says that writing does not work at
    // all, and not what conditions do.
    KS3Transport::Result result = put("created", KOssCondition::ifNoneExists(), nullptr);
    if (!result.ok)
        return failWith(what, result);
    result = put("created again", KOssCondition::ifNoneExists(), nullptr);
    if (!result.ok && !refused(result)) {
        removeScratch();
        return failWith(what, result);
    }
    // If the second creation was taken, the service ignored the condition. storedId is then the
    // second write's id, which is what the HEAD below has to find.
    guarantees.createIsExclusive = !result.ok;

    KS3Transport::Exchange head;
    head.request = requestFor("HEAD", key);
    result = m_transport.send(head);
    if (!result.ok) {
        removeScratch();
        return failWith(what, result);
    }
    const QByteArray storedEtag = result.etag;
    // Compared with the last write that was taken. A service that drops the metadata gives an
    // empty value, which does not equal the id.
    guarantees.keepsWriteIds = result.metadata.value(kWriteIdName) == storedId;
    // The MD5 of some other content looks like a real ETag but is not the stored one, so a service
    // that honours If-Match has to refuse it.
    result = put("stale", KOssCondition::ifMatch(quotedMd5("no such content " + key.toUtf8())), nullptr);
    guarantees.staleIfMatchRefused = !result.ok;
    if (result.ok) {
        // The stale write was taken and changed the object, so its new ETag has to be fetched; the
        // old one would make the next step test a stale ETag again.
        result = m_transport.send(head);
        if (!result.ok) {
            removeScratch();
            return failWith(what, result);
        }
    } else {
        // The refused write left the object alone. result carries the ETag into the next step on
        // both ways.
        result.etag = storedEtag;
    }
    bool refusedUnchanged = false;
    result = put("replaced", KOssCondition::ifMatch(result.etag), &refusedUnchanged);
    guarantees.currentIfMatchAccepted = result.ok;

    // A completion over the stored object, of an upload of one small part.
    KS3Transport::Exchange start;
    start.request = requestFor("POST", key);
    start.request.query = {{QStringLiteral("uploads"), QString()}};
    result = m_transport.send(start);
    const QString uploadId = firstElementText(result.body, QStringLiteral("UploadId"));
    if (!result.ok || uploadId.isEmpty()) {
        removeScratch();
        // If the request itself succeeded, it is the id that is missing, and the transport has no
        // reason to offer.
        return result.ok ? fail(KOssBackend::tr("%1 failed: the service gave no upload id").arg(what)) : failWith(what, result);
    }
    KS3Transport::Exchange part;
    part.request = requestFor("PUT", key);
    part.request.query = {{QStringLiteral("partNumber"), QStringLiteral("1")}, {QStringLiteral("uploadId"), uploadId}};
    // S3's least part size does not apply to the last part, and here the single part is the last
    // one.
    part.body = "part";
    part.request.payloadHash = QCryptographicHash::hash(part.body, QCryptographicHash::Sha256).toHex();
    result = m_transport.send(part);
    bool completed = false;
    if (result.ok) {
        KS3Transport::Exchange complete;
        complete.request = requestFor("POST", key);
        complete.request.query = {{QStringLiteral("uploadId"), uploadId}};
        complete.body = completionDocument({{1, result.etag.isEmpty() ? quotedMd5(part.body) : result.etag}});
        complete.request.payloadHash = QCryptographicHash::hash(complete.body, QCryptographicHash::Sha256).toHex();
        complete.contentType = "application/xml";
        // Added directly, not by sendWrite(): with "*" there is no second ETag form to try.
        addCondition(complete.request, KOssCondition::ifNoneExists(), false);
        result = m_transport.send(complete);
        completed = result.ok;
        // The scratch object stands under this key, so a completion that succeeds has ignored the
        // condition.
        guarantees.completionIsExclusive = !result.ok;
    }
    // Kept apart from the requests that clean up below, since this result decides whether the
    // probe succeeded.
    const KS3Transport::Result partOrCompletion = result;
    // An upload that was not completed would go on holding its part in the bucket.
    if (!completed) {
        KS3Transport::Exchange abort;
        abort.request = requestFor("DELETE", key);
        abort.request.query = {{QStringLiteral("uploadId"), uploadId}};
        m_transport.send(abort);
    }
    removeScratch();
    // A refusal is a valid finding, another failure is not. Reporting it keeps checkGuarantees()
    // from remembering a guess.
    if (!partOrCompletion.ok && !refused(partOrCompletion))
        return failWith(what, partOrCompletion);
    return succeed();
}

// Fetches a listing page by page and hands over each object as it is read. A later page may still
// fail after take has seen earlier ones, so callers have to drop what they collected when this
// fails.
KResult KS3Backend::listObjects(const QString &what, const QString &prefix, bool directOnly,
                                const std::function<void(const KOssListedObject &)> &take)
{
    QString token;
    bool truncated = false;
    do {
        KS3Transport::Exchange exchange;
        exchange.request = requestFor("GET", QString());
        exchange.request.query = {{QStringLiteral("list-type"), QStringLiteral("2")}, {QStringLiteral("prefix"), prefix}};
        // With the delimiter the service folds deeper keys into common prefixes, which the loop
        // below skips: for "a/" it lists "a/x" but not "a/b/y".
        if (directOnly)
            exchange.request.query.append({QStringLiteral("delimiter"), QStringLiteral("/")});
        if (!token.isEmpty())
            exchange.request.query.append({QStringLiteral("continuation-token"), token});
        const KS3Transport::Result result = m_transport.send(exchange);
        if (!result.ok)
            return failWith(what, result);

        QXmlStreamReader xml(result.body);
        QString nextToken;
        truncated = false;
        // A page that some proxy sent with status 200 must not pass for an empty folder.
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("ListBucketResult"))
            return fail(KOssBackend::tr("%1 failed: the answer is not a listing").arg(what));
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Contents")) {
                // Made anew for each entry, so that an element missing in one does not keep the
                // value of the entry before.
                KOssListedObject object;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("Key"))
                        object.key = xml.readElementText();
                    else if (xml.name() == QLatin1String("Size"))
                        object.size = xml.readElementText().toLongLong();
                    else if (xml.name() == QLatin1String("ETag"))
                        object.etag = xml.readElementText().toLatin1();
                    else if (xml.name() == QLatin1String("LastModified"))
                        object.modified = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs).toUTC();
                    else
                        xml.skipCurrentElement();
                }
                take(object);
            } else if (xml.name() == QLatin1String("IsTruncated")) {
                truncated = xml.readElementText() == QLatin1String("true");
            } else if (xml.name() == QLatin1String("NextContinuationToken")) {
                nextToken = xml.readElementText();
            } else {
                xml.skipCurrentElement();
            }
        }
        // The loop also ends when the document breaks off, so without this test half a page would
        // count as a whole one.
        if (xml.hasError())
            return fail(KOssBackend::tr("%1 failed: the listing cannot be read (%2)").arg(what, xml.errorString()));
        // Without a new token the next request would bring the same page again, and the loop would
        // not end.
        if (truncated && (nextToken.isEmpty() || nextToken == token))
            return fail(KOssBackend::tr("%1 failed: the listing stopped without a way to continue").arg(what));
        token = nextToken;
    } while (truncated);
    return succeed();
}

KResult KS3Backend::list(const QString &folder, const QString &suffix, QStringList &names)
{
    names.clear();
    // The slash keeps neighbours out: the folder "a" becomes "a/", which does not match "ab/x". An
    // empty folder stays empty and lists the top of the bucket.
    QString prefix = folder;
    if (!prefix.isEmpty() && !prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    const QString ending = QLatin1Char('.') + suffix;
    const KResult listed = listObjects(KOssBackend::tr("Listing the folder %1").arg(folder), prefix, true,
                                       [&](const KOssListedObject &object) {
                                           // An object named like the folder itself, "a/", leaves
                                           // an empty name and is dropped below.
                                           const QString name =
                                               object.key.startsWith(prefix) ? object.key.mid(prefix.size()) : QString();
                                           // For the suffix "zip", "one.ZIP" matches and "onezip"
                                           // does not, since ending begins with the dot. An empty
                                           // suffix takes every name.
                                           if (!name.isEmpty() && !name.contains(QLatin1Char('/'))
                                               && (suffix.isEmpty() || name.endsWith(ending, Qt::CaseInsensitive)))
                                               names.append(name);
                                       });
    if (!listed) {
        names.clear();
        return listed;
    }
    std::sort(names.begin(), names.end());
    return listed;
}

KResult KS3Backend::download(const QString &key, const QString &filePath, const KProgressCallback &progress)
{
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    KS3Transport::Exchange exchange;
    exchange.request = requestFor("GET", key);
    // Unlike read(), no size limit is set: the content goes to a file, and its size is the
    // caller's concern.
    exchange.responseFile = filePath;
    exchange.progress = progress;
    const KS3Transport::Result result = m_transport.send(exchange);
    if (!result.ok)
        return failWith(KOssBackend::tr("Downloading %1 to %2").arg(key, filePath), result);
    return succeed();
}

// Checks the file and the condition, then chooses between one PUT and a multipart upload. The file
// has to stay unchanged until this returns: it is read for hashes as well as for sending, and
// bytes that no longer match the signed hash are rejected.
KResult KS3Backend::upload(const QString &key, const QString &filePath, const KProgressCallback &progress,
                           const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check)
{
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    const QFileInfo info(filePath);
    if (!info.isFile())
        return fail(KOssBackend::tr("The file %1 does not exist").arg(filePath));
    // Taken once; the choice below, the part limits and the size in the digest rest on this value.
    const qint64 size = info.size();
    if (condition.kind != KOssCondition::Always) {
        const KResult guarded = ensureGuarded();
        if (!guarded)
            return guarded;
    }
    if (size <= m_multipartThreshold)
        return putSingle(key, filePath, size, progress, condition, digest, check);
    KOssGuarantees guarantees;
    // ensureGuarded() has just succeeded for this bucket, so this is normally answered from memory
    // and does not probe again.
    if (condition.kind != KOssCondition::Always && checkGuarantees(guarantees) && !guarantees.completionIsExclusive) {
        // The service would complete a multipart upload over what the condition protects: one PUT keeps it.
        if (size <= kMaxSinglePut)
            return putSingle(key, filePath, size, progress, condition, digest, check);
        // Reached by files above 5,368,709,120 bytes, which one PUT cannot carry. With
        // acceptUnguardedWrites set they go on to the multipart upload below, otherwise they are
        // refused before anything is sent.
        if (!m_acceptUnguardedWrites)
            return fail(KOssBackend::tr("Uploading %1 to %2 failed: it is larger than the %3 bytes of one write, and the "
                                        "storage service %4 ignores the condition of a multipart upload's completion. To "
                                        "upload it there all the same, at that risk, set acceptUnguardedWrites=true in "
                                        "the group [storage] of the settings")
                            .arg(filePath, key)
                            .arg(kMaxSinglePut)
                            .arg(endpointName()));
    }
    return putMultipart(key, filePath, size, progress, condition, digest, check);
}

KResult KS3Backend::putSingle(const QString &key, const QString &filePath, qint64 size, const KProgressCallback &progress,
                              const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check)
{
    const QString what = KOssBackend::tr("Uploading %1 to %2").arg(filePath, key);
    KS3Transport::Exchange exchange;
    exchange.request = requestFor("PUT", key);
    // The whole content is read for its signature before any of it is sent: a refused one never goes.
    exchange.request.payloadHash = KFileSlice::sha256Hex(filePath, 0, size, nullptr, check);
    // An empty hash has two causes. If the check has a problem, it stopped the read by refusing
    // the content; if not, the file could not be read, which the next test reports. finish() is
    // asked only after a complete read.
    if (check && (exchange.request.payloadHash.isEmpty() ? !check->problem().isEmpty() : !check->finish()))
        return fail(check->problem());
    if (exchange.request.payloadHash.isEmpty())
        return fail(KOssBackend::tr("%1 failed: the file cannot be read").arg(what));
    exchange.bodyFile = filePath;
    exchange.bodyLength = size;
    exchange.contentType = contentTypeFor(key);
    exchange.progress = progress;
    // Marked before sendWrite(), so that both ETag forms it may try carry this id.
    const QByteArray writeId = markWithNewId(exchange.request);
    bool refusedUnchanged = false;
    const KS3Transport::Result result = sendWrite(exchange, key, condition, &refusedUnchanged);
    QByteArray etag = result.etag;
    if (!result.ok) {
        // Computed from the file, because the refused answer does not bring the ETag of what is
        // stored. It helps to recognize our own object and then goes into the digest.
        etag = '"' + KFileSlice::md5Hex(filePath, 0, size) + '"';
        if (!refusedOwnWrite(result, condition, refusedUnchanged, key, writeId, etag, size))
            return failWrite(what, key, result, condition, refusedUnchanged);
    }
    // The signed payload hash is the content's: the service checks the body against it.
    if (digest)
        *digest = KOssContentDigest{exchange.request.payloadHash, size, etag};
    return succeed();
}

// Starts an upload, sends its parts several at a time and completes it under the condition.
// Nothing appears under key before the completion, so a failure up to then leaves the stored
// object untouched. Once there is an upload id, failures leave through abandon(), which removes
// the parts.
KResult KS3Backend::putMultipart(const QString &key, const QString &filePath, qint64 size, const KProgressCallback &progress,
                                 const KOssCondition &condition, KOssContentDigest *digest, KOssContentCheck *check)
{
    const QString what = KOssBackend::tr("Uploading %1 to %2").arg(filePath, key);
    KS3Transport::Exchange start;
    start.request = requestFor("POST", key);
    start.request.query = {{QStringLiteral("uploads"), QString()}};
    start.contentType = contentTypeFor(key);
    // The completion does not take metadata, so the id has to go along here to end up on the
    // finished object.
    const QByteArray writeId = markWithNewId(start.request);
    QElapsedTimer sinceStart;
    // Started before the request, so that the time measured covers all attempts of it.
    sinceStart.start();
    KS3Transport::Result result = m_transport.send(start);
    if (!result.ok)
        return failWith(what, result);
    const QString uploadId = firstElementText(result.body, QStringLiteral("UploadId"));
    if (uploadId.isEmpty())
        return fail(KOssBackend::tr("%1 failed: the service gave no upload id").arg(what));
    // An attempt whose answer was lost may still have started an upload.
    if (result.attempts > 1) {
        // The earliest time at which a duplicate of ours can have begun is the service's time less
        // the time measured here and the slack. An answer dated 12:00:10 after 3.5 seconds gives
        // 12:00:04.5. Working with the service's clock avoids comparing it with this computer's.
        if (result.serverDate.isValid())
            abortUploadsStartedSince(key, uploadId, result.serverDate.addMSecs(-sinceStart.elapsed() - kClockSlackMs));
        else
            qWarning().noquote() << "KvOss: the service gave no time, so uploads that" << what
                                 << "may have started twice are left as they are";
    }

    // Parts that went up already cost storage until the upload is completed or aborted.
    auto abandon = [&](const QString &reason, KResult::Kind failure = KResult::Kind::Other) {
        KS3Transport::Exchange abort;
        abort.request = requestFor("DELETE", key);
        abort.request.query = {{QStringLiteral("uploadId"), uploadId}};
        // The answer is ignored, so that the caller learns why the upload failed and not how the
        // cleaning up went.
        m_transport.send(abort);
        return fail(reason, failure);
    };
    auto abandonWith = [&](const KResult &failure) { return abandon(failure.reason, failure.kind); };

    // Rounded up, so that the parts fit into S3's limit: 100 GiB divided by 10000 gives parts of
    // 10,737,419 bytes instead of 8 MiB, and 10000 of them.
    const qint64 partSize = qMax(m_partSize, (size + kMaxParts - 1) / kMaxParts);
    // Rounded up for a shorter last part: 20 MiB in parts of 8 MiB give three, of 8, 8 and 4 MiB.
    const int partCount = int((size + partSize - 1) / partSize);
    // The whole content's hash grows in the reads that hash each part for its
    // signature: the transport makes the parts in their order. So does the
    // check, which ends before the last part goes; a refusal aborts the upload.
    KSha256 content;
    // Makes the request for one part when the transport asks for it, so the parts do not have to
    // be prepared all at once. The index counts from 0, S3's part numbers from 1.
    auto partAt = [&](int index) {
        const qint64 offset = index * partSize;
        const qint64 length = qMin(partSize, size - offset);
        KS3Transport::Exchange part;
        part.request = requestFor("PUT", key);
        part.request.query = {{QStringLiteral("partNumber"), QString::number(index + 1)},
                              {QStringLiteral("uploadId"), uploadId}};
        // The hash of the whole content is fed just when a digest was asked for; the check sees
        // the bytes in either case.
        part.request.payloadHash = KFileSlice::sha256Hex(filePath, offset, length, digest ? &content : nullptr, check);
        // The check judges the whole only after the last byte. After a failed read it is not
        // asked, since it has not seen everything.
        if (check && !part.request.payloadHash.isEmpty() && index == partCount - 1)
            check->finish();
        // The check's reason goes first: a refusal may also leave the hash empty, and "the file
        // cannot be read" would then be the wrong message.
        if (check && !check->problem().isEmpty())
            part.problem = check->problem();
        else if (part.request.payloadHash.isEmpty())
            part.problem = KOssBackend::tr("the file cannot be read");
        part.bodyFile = filePath;
        part.bodyOffset = offset;
        part.bodyLength = length;
        return part;
    };
    QVector<KS3Transport::Result> partResults;
    result = m_transport.sendAll(partCount, m_partsInFlight, partAt, size, progress, partResults);
    if (!result.ok)
        return abandonWith(failWith(what, result));
    QList<QPair<int, QByteArray>> parts;
    for (int number = 1; number <= partCount; ++number) {
        const QByteArray etag = partResults.at(number - 1).etag;
        // The completion has to name an ETag for each part, so an upload without one cannot be
        // finished.
        if (etag.isEmpty())
            return abandon(KOssBackend::tr("%1 failed: the service did not confirm part %2").arg(what).arg(number));
        parts.append({number, etag});
    }

    // Filled in before the completion, while the ETag is still unknown. If the completion fails,
    // these values describe nothing that was stored, and put_object_from_file() clears them.
    if (digest)
        *digest = KOssContentDigest{content.resultHex(), size, QByteArray()};

    KS3Transport::Exchange complete;
    complete.request = requestFor("POST", key);
    complete.request.query = {{QStringLiteral("uploadId"), uploadId}};
    complete.body = completionDocument(parts);
    complete.request.payloadHash = QCryptographicHash::hash(complete.body, QCryptographicHash::Sha256).toHex();
    complete.contentType = "application/xml";
    bool refusedUnchanged = false;
    // The condition counts at this moment, not when the upload began: an object stored while the
    // parts went up still leads to a refusal.
    result = sendWrite(complete, key, condition, &refusedUnchanged);
    if (result.ok) {
        if (digest) {
            const QString answered = firstElementText(result.body, QStringLiteral("ETag"));
            // In order of preference: the ETag in the answer's document, the one in its header,
            // the one calculated from the parts. The last may be empty.
            digest->etag = !answered.isEmpty() ? answered.toLatin1() : !result.etag.isEmpty() ? result.etag : multipartEtag(parts);
        }
        return succeed();
    }
    // A completion whose answer was lost may have stored the object: the one
    // sent again then finds no upload, or finds that object in its way. An
    // upload that is gone was completed or aborted, by nobody else but us.
    const bool mayBeStored = result.attempts > 1 || result.code == QLatin1String("NoSuchUpload");
    // Compares with the id given at the start and the ETag expected of these parts. A refusal at
    // the first attempt does not come here and is reported as a conflict.
    if (mayBeStored && holdsOwnWrite(key, writeId, multipartEtag(parts), size)) {
        if (digest)
            digest->etag = multipartEtag(parts);
        return succeed();
    }
    // Aborting an upload that is already gone does no harm, since the answer to it is ignored.
    return abandonWith(failWrite(what, key, result, condition, refusedUnchanged));
}

// Clears away uploads that lost attempts of our own start request left behind. It is a service to
// the storage bill and not needed for the upload in progress, so failures are logged and not
// returned.
void KS3Backend::abortUploadsStartedSince(const QString &key, const QString &keptUploadId, const QDateTime &since)
{
    KS3Transport::Exchange listing;
    listing.request = requestFor("GET", QString());
    // The prefix also brings longer keys: for "a.zip" the uploads of "a.zip.sig" come too. That is
    // why the key is compared in full before anything is aborted.
    listing.request.query = {{QStringLiteral("uploads"), QString()}, {QStringLiteral("prefix"), key}};
    const KS3Transport::Result result = m_transport.send(listing);
    if (!result.ok) {
        qWarning().noquote() << "KvOss: cannot list the uploads of" << key << "to abort a duplicate:" << result.reason;
        return;
    }
    QXmlStreamReader xml(result.body);
    while (xml.readNextStartElement()) {
        // Going on without a skip enters the root element, so the next turns of the loop see its
        // children.
        if (xml.name() == QLatin1String("ListMultipartUploadsResult"))
            continue;
        if (xml.name() != QLatin1String("Upload")) {
            xml.skipCurrentElement();
            continue;
        }
        QString uploadKey;
        QString uploadId;
        QDateTime initiated;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Key"))
                uploadKey = xml.readElementText();
            else if (xml.name() == QLatin1String("UploadId"))
                uploadId = xml.readElementText();
            else if (xml.name() == QLatin1String("Initiated"))
                initiated = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs);
            else
                xml.skipCurrentElement();
        }
        // Older uploads of the key belong to someone else and are left alone.
        if (uploadKey != key || uploadId == keptUploadId || !initiated.isValid() || initiated < since)
            continue;
        KS3Transport::Exchange abort;
        abort.request = requestFor("DELETE", key);
        abort.request.query = {{QStringLiteral("uploadId"), uploadId}};
        const KS3Transport::Result aborted = m_transport.send(abort);
        if (!aborted.ok)
            qWarning().noquote() << "KvOss: cannot abort the duplicate upload" << uploadId << "of" << key << ":"
                                 << aborted.reason;
    }
}

KResult KS3Backend::rename(const QString &key, const QString &newKey)
{
    // Reports the problem of the old name first, and that of the new one if the old one is fine.
    const QString problem = keyProblem(key).isEmpty() ? keyProblem(newKey) : keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    const QString what = KOssBackend::tr("Renaming %1 to %2").arg(key, newKey);
    // Copying an object onto itself and then deleting the source would delete the only one. Here
    // it is enough that the object exists.
    if (key == newKey) {
        KS3Transport::Exchange head;
        head.request = requestFor("HEAD", key);
        const KS3Transport::Result result = m_transport.send(head);
        return result.ok ? succeed() : failWith(what, result);
    }

    // S3 has no rename, so this is a copy followed by a delete, and other clients can see both
    // objects in between. No condition is sent: an object already stored under newKey is replaced.
    KS3Transport::Exchange copy;
    copy.request = requestFor("PUT", newKey);
    copy.request.headers.append({QByteArrayLiteral("x-amz-copy-source"),
                                 '/' + KS3Signer::uriEncode(m_bucket, false) + '/' + KS3Signer::uriEncode(key, true)});
    KS3Transport::Result result = m_transport.send(copy);
    if (!result.ok)
        return failWith(what, result);

    // The source goes only after the copy was reported as made; the other order could lose the
    // object.
    KS3Transport::Exchange removal;
    removal.request = requestFor("DELETE", key);
    result = m_transport.send(removal);
    // Both objects exist now. The message says so, because trying again would copy once more and a
    // caller may want to remove the old one by itself.
    if (!result.ok)
        return fail(KOssBackend::tr("%1: the copy %2 was made, but deleting %3 failed: %4").arg(what, newKey, key, result.reason));
    return succeed();
}

// Looks at the source first, then lets the service copy it under up to two conditions: the
// caller's on the target and, with sourceEtag, one on the source.
KResult KS3Backend::copy(const QString &key, const QString &newKey, const QByteArray &sourceEtag,
                         const KOssCondition &condition)
{
    const QString problem = keyProblem(key).isEmpty() ? keyProblem(newKey) : keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    if (condition.kind != KOssCondition::Always) {
        const KResult guarded = ensureGuarded();
        if (!guarded)
            return guarded;
    }
    const QString what = KOssBackend::tr("Copying %1 to %2").arg(key, newKey);
    // Gives clear messages for a source that is missing or has changed, and the size by which
    // holdsOwnWrite() can recognize the copy.
    KOssObjectInfo source;
    const KResult looked = stat(key, source);
    if (!looked)
        return looked;
    if (!source.exists)
        return fail(KOssBackend::tr("%1 failed: %2 does not exist").arg(what, key), KResult::Kind::NotFound);
    if (!sourceEtag.isEmpty() && bareEtag(source.etag) != bareEtag(sourceEtag))
        return fail(KOssBackend::tr("%1 failed: another client changed %2 since it was read").arg(what, key),
                    KResult::Kind::Conflict);

    KS3Transport::Exchange copy;
    copy.request = requestFor("PUT", newKey);
    copy.request.headers.append({QByteArrayLiteral("x-amz-copy-source"),
                                 '/' + KS3Signer::uriEncode(m_bucket, false) + '/' + KS3Signer::uriEncode(key, true)});
    // Lets the service check the version again, since the source may be replaced between the look
    // above and the copy.
    if (!sourceEtag.isEmpty())
        copy.request.headers.append({QByteArrayLiteral("x-amz-copy-source-if-match"), sourceEtag});
    // The copy carries an id of its own in place of the source's metadata.
    copy.request.headers.append({QByteArrayLiteral("x-amz-metadata-directive"), QByteArrayLiteral("REPLACE")});
    // With REPLACE the copy takes nothing over from the source's metadata, so the content type has
    // to be given anew. It follows the extension of the new name.
    copy.contentType = contentTypeFor(newKey);
    const QByteArray writeId = markWithNewId(copy.request);
    bool refusedUnchanged = false;
    const KS3Transport::Result result = sendWrite(copy, newKey, condition, &refusedUnchanged);
    // S3 may answer a copy that failed late with 200 and an error document.
    if (result.ok && result.body.contains("<Error>"))
        return fail(KOssBackend::tr("%1 failed: %2").arg(what, firstElementText(result.body, QStringLiteral("Message"))));
    // The expected ETag is left empty because a copy need not have its source's: one uploaded in
    // parts gets a different one. The id and the size have to decide.
    if (!result.ok && !refusedOwnWrite(result, condition, refusedUnchanged, newKey, writeId, QByteArray(), source.size))
        return failWrite(what, newKey, result, condition, refusedUnchanged);
    return succeed();
}

// S3 answers the deletion of a key that does not exist with success, so removing an object twice
// is no error there.
KResult KS3Backend::remove(const QString &key)
{
    const QString problem = keyProblem(key);
    if (!problem.isEmpty())
        return fail(problem);
    KS3Transport::Exchange removal;
    removal.request = requestFor("DELETE", key);
    const KS3Transport::Result result = m_transport.send(removal);
    if (!result.ok)
        return failWith(KOssBackend::tr("Deleting %1").arg(key), result);
    return succeed();
}

// The prefix is used as it is, without the slash that list() adds: "a" brings "a/x" and also
// "ab/y". A caller that means one folder has to end it with "/".
KResult KS3Backend::listTree(const QString &prefix, QVector<KOssListedObject> &objects)
{
    objects.clear();
    const KResult listed = listObjects(KOssBackend::tr("Listing the objects under %1").arg(prefix), prefix, false,
                                       [&](const KOssListedObject &object) {
                                           // Lock objects of lockFolder() are left out, since they
                                           // come and go with running programs and are no content.
                                           // Unfinished uploads are not part of S3's object
                                           // listing in the first place.
                                           if (object.key.startsWith(prefix)
                                               && !object.key.endsWith(QLatin1String("/.kvupgrade.lock")))
                                               objects.append(object);
                                       });
    if (!listed) {
        objects.clear();
        return listed;
    }
    // S3 orders keys by their UTF-8 bytes, QString by UTF-16 units, which can differ for rare
    // characters. Sorting here gives callers one order.
    std::sort(objects.begin(), objects.end(),
              [](const KOssListedObject &one, const KOssListedObject &other) { return one.key < other.key; });
    return listed;
}

// Collects the uploads page by page. On each failure the list is emptied, so a caller does not
// take the first pages for the whole.
KResult KS3Backend::listPendingUploads(const QString &prefix, QVector<KOssPendingUpload> &uploads)
{
    uploads.clear();
    const QString what = KOssBackend::tr("Listing the unfinished uploads under %1").arg(prefix);
    QString keyMarker;
    QString uploadIdMarker;
    bool truncated = false;
    do {
        KS3Transport::Exchange exchange;
        exchange.request = requestFor("GET", QString());
        exchange.request.query = {{QStringLiteral("uploads"), QString()}, {QStringLiteral("prefix"), prefix}};
        // A key can have several unfinished uploads, so a page may end in the middle of one key.
        // The second marker says after which of its uploads to go on.
        if (!keyMarker.isEmpty())
            exchange.request.query.append({QStringLiteral("key-marker"), keyMarker});
        if (!uploadIdMarker.isEmpty())
            exchange.request.query.append({QStringLiteral("upload-id-marker"), uploadIdMarker});
        const KS3Transport::Result result = m_transport.send(exchange);
        if (!result.ok) {
            uploads.clear();
            return failWith(what, result);
        }
        QXmlStreamReader xml(result.body);
        // An answer of another kind must not look like "nothing unfinished".
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("ListMultipartUploadsResult")) {
            uploads.clear();
            return fail(KOssBackend::tr("%1 failed: the answer is not a listing").arg(what));
        }
        truncated = false;
        QString nextKeyMarker;
        QString nextUploadIdMarker;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("Upload")) {
                KOssPendingUpload upload;
                while (xml.readNextStartElement()) {
                    if (xml.name() == QLatin1String("Key"))
                        upload.key = xml.readElementText();
                    else if (xml.name() == QLatin1String("UploadId"))
                        upload.id = xml.readElementText();
                    else if (xml.name() == QLatin1String("Initiated"))
                        upload.started = QDateTime::fromString(xml.readElementText(), Qt::ISODateWithMs).toUTC();
                    else
                        xml.skipCurrentElement();
                }
                // Without its id an upload could not be aborted, so such an entry would be of no
                // use to the caller.
                if (upload.key.startsWith(prefix) && !upload.id.isEmpty())
                    uploads.append(upload);
            } else if (xml.name() == QLatin1String("IsTruncated")) {
                truncated = xml.readElementText() == QLatin1String("true");
            } else if (xml.name() == QLatin1String("NextKeyMarker")) {
                nextKeyMarker = xml.readElementText();
            } else if (xml.name() == QLatin1String("NextUploadIdMarker")) {
                nextUploadIdMarker = xml.readElementText();
            } else {
                xml.skipCurrentElement();
            }
        }
        // Also catches a document that broke off, which ends the loop above just like a complete
        // one.
        if (xml.hasError()) {
            uploads.clear();
            return fail(KOssBackend::tr("%1 failed: the listing cannot be read (%2)").arg(what, xml.errorString()));
        }
        // With both markers empty the next request would start at the first page again, without
        // end.
        if (truncated && nextKeyMarker.isEmpty() && nextUploadIdMarker.isEmpty()) {
            uploads.clear();
            return fail(KOssBackend::tr("%1 failed: the listing stopped without a way to continue").arg(what));
        }
        keyMarker = nextKeyMarker;
        uploadIdMarker = nextUploadIdMarker;
    } while (truncated);
    return succeed();
}

KResult KS3Backend::abortPendingUpload(const KOssPendingUpload &upload)
{
    const QString problem = keyProblem(upload.key);
    if (!problem.isEmpty())
        return fail(problem);
    KS3Transport::Exchange abort;
    abort.request = requestFor("DELETE", upload.key);
    abort.request.query = {{QStringLiteral("uploadId"), upload.id}};
    const KS3Transport::Result result = m_transport.send(abort);
    // NoSuchUpload means that the upload was completed or aborted in the meantime. Its parts are
    // no longer pending, which is what the caller wanted, so it counts as success.
    if (!result.ok && result.code != QLatin1String("NoSuchUpload"))
        return failWith(KOssBackend::tr("Aborting the upload %1 of %2").arg(upload.id, upload.key), result);
    return succeed();
}
