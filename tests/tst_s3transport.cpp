#include "KS3Backend.h"
#include "TestSupport.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(KOssCondition::Kind)
Q_DECLARE_METATYPE(KResult::Kind)

namespace {
struct Answer;
}
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(QList<Answer>)

namespace {

const QString kSecret = QStringLiteral("fake/Secret+Key");

// What the fake service answers to one request.
struct Answer
{
    enum Kind { Reply, Drop, Partial, Silent };
    Kind kind = Reply;
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    qint64 announcedLength = -1; // Content-Length to claim instead of the body's (a HEAD, a huge object)
    bool chunked = false;        // no Content-Length: the body comes in chunks
    bool keepOpen = false;       // the connection stays open after the body, as if more were to come
    bool echoWriteId = false;    // names the write id that the first request of the script sent, as its object's
};

struct Received
{
    QByteArray method;
    QByteArray target;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
    QByteArray query() const { return target.contains('?') ? target.mid(target.indexOf('?') + 1) : QByteArray(); }
};

Answer reply(int status, const QByteArray &body = QByteArray(), const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.headers = headers;
    return answer;
}

Answer only(Answer::Kind kind)
{
    Answer answer;
    answer.kind = kind;
    return answer;
}

QByteArray s3Error(const QByteArray &code, const QByteArray &message)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message
           + "</Message><RequestId>4442587FB7D0A2F9</RequestId></Error>";
}

// A loopback HTTP server that plays a script of answers and records each request.
class FakeS3 : public QObject
{
public:
    FakeS3()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            }
        });
    }

    QString endpoint() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    void script(const QList<Answer> &answers)
    {
        m_script = answers;
        m_rule = nullptr;
        received.clear();
    }
    // Answers by rule rather than in order, for requests that go out together.
    // With holdUpTo, the answers to parts wait until that many parts are
    // waiting, or until a second passes without another.
    void answerBy(const std::function<Answer(const Received &)> &rule, int holdUpTo = 0)
    {
        m_rule = rule;
        m_holdUpTo = holdUpTo;
        mostPartsWaiting = 0;
        received.clear();
    }

    QList<Received> received;
    int mostPartsWaiting = 0;

private:
    void readFrom(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Received request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(), lines.at(i).mid(colon + 1).trimmed());
        }
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.clear();
        received.append(request);
        if (!m_rule) {
            answer(socket, m_script.isEmpty() ? reply(500, s3Error("InternalError", "script ran out")) : m_script.takeFirst());
            return;
        }
        const Answer ruled = m_rule(request);
        if (m_holdUpTo <= 0 || !request.query().contains("partNumber=")) {
            answer(socket, ruled);
            return;
        }
        m_waiting.append({socket, ruled});
        mostPartsWaiting = qMax(mostPartsWaiting, m_waiting.size());
        if (m_waiting.size() >= m_holdUpTo)
            answerWaiting();
        else
            QTimer::singleShot(1000, this, [this, count = m_waiting.size()] {
                if (m_waiting.size() == count)
                    answerWaiting();
            });
    }

    void answerWaiting()
    {
        const QList<QPair<QPointer<QTcpSocket>, Answer>> waiting = m_waiting;
        m_waiting.clear();
        for (const auto &held : waiting) {
            if (held.first)
                answer(held.first, held.second);
        }
    }

    void answer(QTcpSocket *socket, const Answer &answer)
    {
        if (answer.kind == Answer::Silent)
            return;
        if (answer.kind == Answer::Drop) {
            socket->abort();
            return;
        }
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Scripted\r\n";
        const qint64 announced = answer.announcedLength >= 0 ? answer.announcedLength
                                 : answer.kind == Answer::Partial ? answer.body.size() * 10 : answer.body.size();
        if (answer.chunked)
            response += "Transfer-Encoding: chunked\r\n";
        else
            response += "Content-Length: " + QByteArray::number(announced) + "\r\n";
        response += "Connection: close\r\n";
        if (answer.echoWriteId)
            response += "x-amz-meta-kv-write-id: " + received.value(0).headers.value("x-amz-meta-kv-write-id") + "\r\n";
        for (const auto &header : answer.headers)
            response += header.first + ": " + header.second + "\r\n";
        if (answer.chunked)
            response += "\r\n" + QByteArray::number(answer.body.size(), 16) + "\r\n" + answer.body + "\r\n0\r\n\r\n";
        else
            response += "\r\n" + answer.body;
        socket->write(response);
        if (!answer.keepOpen)
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<Answer> m_script;
    std::function<Answer(const Received &)> m_rule;
    int m_holdUpTo = 0;
    QList<QPair<QPointer<QTcpSocket>, Answer>> m_waiting;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// The answer to a HEAD of an object of size bytes.
Answer headOf(qint64 size, const QByteArray &etag)
{
    Answer answer = reply(200, QByteArray(), {{"ETag", etag}});
    answer.announcedLength = size;
    return answer;
}

QByteArray quotedMd5(const QByteArray &data)
{
    return '"' + QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex() + '"';
}

QByteArray signatureOf(const QByteArray &authorization)
{
    return authorization.mid(authorization.indexOf("Signature=") + 10);
}

// Signs the request again from what arrived on the wire, as the service does.
bool signatureHolds(const Received &received)
{
    const QByteArray authorization = received.headers.value("authorization");
    const int credentialStart = authorization.indexOf("Credential=") + 11;
    const QList<QByteArray> scope = authorization.mid(credentialStart, authorization.indexOf(',') - credentialStart).split('/');
    const int namesStart = authorization.indexOf("SignedHeaders=") + 14;
    const QList<QByteArray> signedNames = authorization.mid(namesStart, authorization.indexOf(',', namesStart) - namesStart).split(';');

    KS3Request request;
    request.method = received.method;
    request.host = received.headers.value("host");
    request.encodedPath = received.path();
    if (!received.query().isEmpty()) {
        for (const QByteArray &pair : received.query().split('&')) {
            const int equals = pair.indexOf('=');
            request.query.append({QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(equals))),
                                  QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(equals + 1)))});
        }
    }
    for (const QByteArray &name : signedNames) {
        if (name != "host" && name != "x-amz-date" && name != "x-amz-content-sha256")
            request.headers.append({name, received.headers.value(name)});
    }
    request.payloadHash = received.headers.value("x-amz-content-sha256");
    const QDateTime when = QDateTime::fromString(QString::fromLatin1(received.headers.value("x-amz-date")),
                                                 QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    KS3Signer(KAwsCredentials(QString::fromLatin1(scope.value(0)), kSecret), QString::fromLatin1(scope.value(2)))
        .sign(request, QDateTime(when.date(), when.time(), Qt::UTC));
    return signatureOf(request.headerValue("authorization")) == signatureOf(authorization)
           && authorization.contains("SignedHeaders=" + signedNames.join(';') + ',');
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}

class TestS3Transport : public QObject
{
    Q_OBJECT

private:
    FakeS3 m_fake;
    QTemporaryDir m_work;
    QDateTime m_now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

    std::unique_ptr<KS3Backend> backend(const QString &endpoint = QString())
    {
        KOssSettings settings;
        settings.backend = QStringLiteral("s3");
        settings.endpoint = endpoint.isEmpty() ? m_fake.endpoint() : endpoint;
        settings.bucket = QStringLiteral("bkt");
        settings.region = QStringLiteral("eu-central-1");
        auto s3 = std::make_unique<KS3Backend>(settings, KAwsCredentials(QStringLiteral("AKIDFAKE"), kSecret));
        // The scripted answers are those of a service that keeps every guarantee; none is tried out first.
        s3->assumeGuarantees(KOssGuarantees());
        s3->transport().setRetries(4, 0);
        // The scripted answers come in the order of the requests.
        s3->setPartsInFlight(1);
        s3->transport().setClock([this] {
            m_now = m_now.addSecs(1);
            return m_now;
        });
        return s3;
    }

    QString localFile(const QString &name, const QByteArray &content)
    {
        const QString path = m_work.filePath(name);
        TestSupport::writeFile(path, content);
        return path;
    }

private slots:
    void requestsOnTheWireMatchTheirSignature_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("blank, plus, non-ASCII") << "DRAV_Größe Test/Splash 1+2.jpg"
                                                << QByteArray("/bkt/DRAV_Gr%C3%B6%C3%9Fe%20Test/Splash%201%2B2.jpg");
        QTest::newRow("double slash") << "DRAV_A//x.txt" << QByteArray("/bkt/DRAV_A//x.txt");
        QTest::newRow("reserved") << "DRAV_A/x$&=;,@'()!*.zip" << QByteArray("/bkt/DRAV_A/x%24%26%3D%3B%2C%40%27%28%29%21%2A.zip");
    }
    void requestsOnTheWireMatchTheirSignature()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, path);
        auto s3 = backend();
        const QByteArray content("Welcome to the bucket.");
        m_fake.script({reply(200, QByteArray(), {{"ETag", "\"abc\""}}), reply(200, "stored bytes")});
        KVERIFY_RESULT(s3->upload(key, localFile("body.bin", content), nullptr));
        QVERIFY(s3->download(key, m_work.filePath("back.bin"), nullptr));
        QCOMPARE(readAll(m_work.filePath("back.bin")), QByteArray("stored bytes"));

        QCOMPARE(m_fake.received.size(), 2);
        const Received put = m_fake.received.at(0);
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.target, path);
        QCOMPARE(put.body, content);
        QCOMPARE(put.headers.value("x-amz-content-sha256"), sha256Hex(content));
        QVERIFY(signatureHolds(put));
        const Received get = m_fake.received.at(1);
        QCOMPARE(get.target, path);
        QCOMPARE(get.headers.value("x-amz-content-sha256"), sha256Hex(QByteArray()));
        QVERIFY(signatureHolds(get));
    }

    // Qt would send such a key normalised, that is as another key.
    void keysWithDotFoldersAreRefused()
    {
        auto s3 = backend();
        m_fake.script({});
        const KResult uploaded = s3->upload("DRAV_A/./b/../x.txt", localFile("dots.txt", "x"), nullptr);
        QVERIFY(!uploaded);
        QCOMPARE(uploaded.reason, QStringLiteral("The object name \"DRAV_A/./b/../x.txt\" cannot be stored: it has a \".\" folder"));
        const KResult renamed = s3->rename("DRAV_A/x.txt", "../x.txt");
        QVERIFY(!renamed);
        QVERIFY(renamed.reason.contains("\"..\" folder"));
        QVERIFY(!s3->download("", m_work.filePath("none"), nullptr));
        QVERIFY(m_fake.received.isEmpty());
    }

    void listingFollowsContinuationTokens()
    {
        auto s3 = backend();
        const QByteArray page1 = "<?xml version=\"1.0\"?><ListBucketResult><Name>bkt</Name><Prefix>DRAV_Größe A/</Prefix>"
                                 "<Contents><Key>DRAV_Größe A/</Key></Contents>"
                                 "<Contents><Key>DRAV_Größe A/b 2.JPG</Key><Size>3</Size></Contents>"
                                 "<Contents><Key>DRAV_Größe A/notes.txt</Key></Contents>"
                                 "<CommonPrefixes><Prefix>DRAV_Größe A/sub/</Prefix></CommonPrefixes>"
                                 "<IsTruncated>true</IsTruncated><NextContinuationToken>1/2+3==</NextContinuationToken>"
                                 "</ListBucketResult>";
        const QByteArray page2 = "<?xml version=\"1.0\"?><ListBucketResult>"
                                 "<Contents><Key>DRAV_Größe A/a &amp; 1.jpg</Key></Contents>"
                                 "<IsTruncated>false</IsTruncated></ListBucketResult>";
        m_fake.script({reply(200, page1), reply(200, page2)});
        QStringList names;
        KVERIFY_RESULT(s3->list(QStringLiteral("DRAV_Größe A"), QStringLiteral("jpg"), names));
        QCOMPARE(names, (QStringList{"a & 1.jpg", "b 2.JPG"}));

        QCOMPARE(m_fake.received.size(), 2);
        QCOMPARE(m_fake.received.at(0).target,
                 QByteArray("/bkt?delimiter=%2F&list-type=2&prefix=DRAV_Gr%C3%B6%C3%9Fe%20A%2F"));
        QCOMPARE(m_fake.received.at(1).target, QByteArray("/bkt?continuation-token=1%2F2%2B3%3D%3D&delimiter=%2F"
                                                          "&list-type=2&prefix=DRAV_Gr%C3%B6%C3%9Fe%20A%2F"));
        QVERIFY(signatureHolds(m_fake.received.at(0)));
        QVERIFY(signatureHolds(m_fake.received.at(1)));

        m_fake.script({reply(200, "<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>")});
        QVERIFY(!s3->list(QStringLiteral("DRAV_A"), QStringLiteral("jpg"), names));
        QVERIFY(names.isEmpty());
    }

    void serverErrorsAreRetriedEachSignedAnew()
    {
        auto s3 = backend();
        m_fake.script({reply(503, s3Error("SlowDown", "Please reduce your request rate.")),
                       reply(500, s3Error("InternalError", "We encountered an internal error.")), only(Answer::Drop),
                       reply(200, QByteArray(), {{"ETag", "\"e\""}})});
        KVERIFY_RESULT(s3->upload("DRAV_A/Update.txt", localFile("u.txt", "[Softwareinfo]\n"), nullptr));
        // A dropped connection may also be resent by Qt itself, with the same signature.
        QVERIFY(m_fake.received.size() >= 4);
        QSet<QByteArray> dates;
        QSet<QByteArray> signatures;
        for (const Received &request : qAsConst(m_fake.received)) {
            QVERIFY(signatureHolds(request));
            QCOMPARE(request.body, QByteArray("[Softwareinfo]\n"));
            dates.insert(request.headers.value("x-amz-date"));
            signatures.insert(signatureOf(request.headers.value("authorization")));
        }
        QVERIFY(dates.size() >= 3);
        QCOMPARE(signatures.size(), dates.size());

        QList<Answer> failures;
        for (int i = 0; i < 4; ++i)
            failures.append(reply(500, s3Error("InternalError", "We encountered an internal error.")));
        m_fake.script(failures);
        const KResult deleted = s3->remove("DRAV_A/x.jpg");
        QVERIFY(!deleted);
        QCOMPARE(m_fake.received.size(), 4);
        QVERIFY(deleted.reason.contains("Deleting DRAV_A/x.jpg failed: InternalError: We encountered an internal error."));
        QVERIFY(deleted.reason.contains("tried 4 times"));
    }

    void clientErrorsAreFinal_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("access denied") << 403 << QByteArray("AccessDenied") << QByteArray("Access Denied");
        QTest::newRow("no bucket") << 404 << QByteArray("NoSuchBucket") << QByteArray("The specified bucket does not exist");
        QTest::newRow("bad signature") << 403 << QByteArray("SignatureDoesNotMatch")
                                       << QByteArray("The request signature we calculated does not match the signature you provided.");
        QTest::newRow("clock") << 403 << QByteArray("RequestTimeTooSkewed")
                               << QByteArray("The difference between the request time and the current time is too large.");
    }
    void clientErrorsAreFinal()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        QFETCH(QByteArray, message);
        auto s3 = backend();
        m_fake.script({reply(status, s3Error(code, message)), reply(200)});
        QStringList names{"stale"};
        const KResult listed = s3->list(QStringLiteral("DRAV_A"), QStringLiteral("jpg"), names);
        QVERIFY(!listed);
        QVERIFY(names.isEmpty());
        QCOMPARE(m_fake.received.size(), 1);
        QCOMPARE(listed.reason, QStringLiteral("Listing the folder DRAV_A failed: %1: %2%3")
                                    .arg(QString::fromLatin1(code), QString::fromLatin1(message),
                                         code == "RequestTimeTooSkewed"
                                             ? QStringLiteral(" Check the date, time and time zone of this computer.")
                                             : QString()));
        QVERIFY(!listed.reason.contains(kSecret));

        m_fake.script({reply(status)});
        const KResult refusedDelete = s3->remove("DRAV_A/x.jpg");
        QVERIFY(!refusedDelete);
        QCOMPARE(m_fake.received.size(), 1);
        QVERIFY(refusedDelete.reason.contains(QStringLiteral("HTTP %1").arg(status)));
    }

    void networkFailuresBecomeReasons()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const QString closedEndpoint = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        // A refused connection is a service restarting: asked again, within the same limits.
        auto refused = backend(closedEndpoint);
        const KResult unreachable = refused->remove("DRAV_A/x.jpg");
        QVERIFY(!unreachable);
        QVERIFY2(unreachable.reason.contains("refused", Qt::CaseInsensitive), qPrintable(unreachable.reason));
        QVERIFY(unreachable.reason.contains(closedEndpoint));
        QVERIFY2(unreachable.reason.contains("(tried 4 times)"), qPrintable(unreachable.reason));

        // A service that does not answer in time is asked again, like one that dropped the connection.
        auto s3 = backend();
        s3->transport().setTimeout(300);
        m_fake.script({only(Answer::Silent), only(Answer::Silent), only(Answer::Silent), only(Answer::Silent)});
        const KResult unanswered = s3->remove("DRAV_A/x.jpg");
        QVERIFY(!unanswered);
        QVERIFY2(unanswered.reason.contains("did not answer within 0.3 seconds (tried 4 times)"), qPrintable(unanswered.reason));
        QCOMPARE(m_fake.received.size(), 4);
        m_fake.script({only(Answer::Silent), reply(400, s3Error("RequestTimeout", "Your socket connection to the server was "
                                                                "not read from or written to within the timeout period.")),
                       reply(204)});
        KVERIFY_RESULT(s3->remove("DRAV_A/x.jpg"));
        QCOMPARE(m_fake.received.size(), 3);
    }

    // A multipart start whose answer was lost started an upload that nobody
    // will use: it is aborted, and so is nothing of anyone else's.
    void aStartSentTwiceLeavesNoUnusedUpload()
    {
        auto s3 = backend();
        s3->setMultipart(5, 5);
        s3->transport().setTimeout(300);
        const QByteArray serverTime = "Sun, 01 Mar 2026 12:00:30 GMT";
        auto upload = [](const QByteArray &key, const QByteArray &id, const QByteArray &initiated) {
            return "<Upload><Key>" + key + "</Key><UploadId>" + id + "</UploadId><Initiated>" + initiated
                   + "</Initiated><StorageClass>STANDARD</StorageClass></Upload>";
        };
        const QByteArray uploads = "<?xml version=\"1.0\"?><ListMultipartUploadsResult><Bucket>bkt</Bucket>"
                                   + upload("DRAV_A/SP.zip", "older-of-another", "2026-03-01T11:40:00.000Z")
                                   + upload("DRAV_A/SP.zip", "lost", "2026-03-01T12:00:29.000Z")
                                   + upload("DRAV_A/SP.zip", "used", "2026-03-01T12:00:30.000Z")
                                   + upload("DRAV_A/SP.zip.old", "other-key", "2026-03-01T12:00:29.500Z")
                                   + "<IsTruncated>false</IsTruncated></ListMultipartUploadsResult>";
        m_fake.script({only(Answer::Silent),
                       reply(200, "<InitiateMultipartUploadResult><UploadId>used</UploadId></InitiateMultipartUploadResult>",
                             {{"Date", serverTime}}),
                       reply(200, uploads), reply(204), reply(200, QByteArray(), {{"ETag", "\"e1\""}}),
                       reply(200, QByteArray(), {{"ETag", "\"e2\""}}),
                       reply(200, "<CompleteMultipartUploadResult><ETag>\"all\"</ETag></CompleteMultipartUploadResult>")});
        KVERIFY_RESULT(s3->upload("DRAV_A/SP.zip", localFile("p.zip", "0123456789"), nullptr));

        QStringList requests;
        for (const Received &request : qAsConst(m_fake.received))
            requests.append(QString::fromLatin1(request.method + ' ' + request.target));
        QCOMPARE(requests, (QStringList{"POST /bkt/DRAV_A/SP.zip?uploads=", "POST /bkt/DRAV_A/SP.zip?uploads=",
                                        "GET /bkt?prefix=DRAV_A%2FSP.zip&uploads=", "DELETE /bkt/DRAV_A/SP.zip?uploadId=lost",
                                        "PUT /bkt/DRAV_A/SP.zip?partNumber=1&uploadId=used",
                                        "PUT /bkt/DRAV_A/SP.zip?partNumber=2&uploadId=used",
                                        "POST /bkt/DRAV_A/SP.zip?uploadId=used"}));
        QVERIFY(signatureHolds(m_fake.received.at(2)));
    }

    // The answer to the completion was lost and the completion sent again
    // finds no upload: the object tells whether the first one stored it.
    void aLostCompletionIsJudgedByTheObject_data()
    {
        QTest::addColumn<QByteArray>("storedEtag");
        QTest::addColumn<bool>("stored");
        const QByteArray partEtags = QCryptographicHash::hash("01234", QCryptographicHash::Md5)
                                     + QCryptographicHash::hash("56789", QCryptographicHash::Md5);
        const QByteArray ours = '"' + QCryptographicHash::hash(partEtags, QCryptographicHash::Md5).toHex() + "-2\"";
        QTest::newRow("ours") << ours << true;
        QTest::newRow("someone else's") << QByteArray("\"0123456789abcdef0123456789abcdef-2\"") << false;
    }
    void aLostCompletionIsJudgedByTheObject()
    {
        QFETCH(QByteArray, storedEtag);
        QFETCH(bool, stored);
        auto s3 = backend();
        s3->setMultipart(5, 5);
        s3->transport().setTimeout(300);
        Answer found = headOf(10, storedEtag);
        found.echoWriteId = stored;
        m_fake.script({reply(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>"),
                       reply(200, QByteArray(), {{"ETag", quotedMd5("01234")}}),
                       reply(200, QByteArray(), {{"ETag", quotedMd5("56789")}}), only(Answer::Silent),
                       reply(404, s3Error("NoSuchUpload", "The specified upload does not exist.")), found, reply(204)});
        const KResult uploaded = s3->upload("DRAV_A/SP.zip", localFile("p.zip", "0123456789"), nullptr);
        QCOMPARE(uploaded.ok, stored);
        QCOMPARE(m_fake.received.at(3).target, QByteArray("/bkt/DRAV_A/SP.zip?uploadId=u1"));
        QCOMPARE(m_fake.received.at(4).target, QByteArray("/bkt/DRAV_A/SP.zip?uploadId=u1"));
        QCOMPARE(m_fake.received.at(5).method, QByteArray("HEAD"));
        if (stored) {
            QCOMPARE(m_fake.received.size(), 6);
        } else {
            QVERIFY2(uploaded.reason.contains("NoSuchUpload"), qPrintable(uploaded.reason));
            QCOMPARE(m_fake.received.size(), 7);
            QCOMPARE(m_fake.received.at(6).method, QByteArray("DELETE"));
        }
    }

    void aRefusedCompletionIsAConflictAndAborted()
    {
        auto s3 = backend();
        s3->setMultipart(5, 5);
        m_fake.script({reply(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>"),
                       reply(200, QByteArray(), {{"ETag", quotedMd5("01234")}}),
                       reply(200, QByteArray(), {{"ETag", quotedMd5("56789")}}),
                       reply(412, s3Error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold")),
                       reply(204)});
        const KResult uploaded = s3->upload("DRAV_A/Splash.jpg", localFile("p.zip", "0123456789"), nullptr, KOssCondition::ifNoneExists());
        QVERIFY(!uploaded);
        QCOMPARE(uploaded.kind, KResult::Kind::Conflict);
        QCOMPARE(m_fake.received.at(3).headers.value("if-none-match"), QByteArray("*"));
        QVERIFY(m_fake.received.at(1).headers.value("if-none-match").isEmpty());
        QVERIFY(signatureHolds(m_fake.received.at(3)));
        QCOMPARE(m_fake.received.size(), 5);
        QCOMPARE(m_fake.received.at(4).method + ' ' + m_fake.received.at(4).target,
                 QByteArray("DELETE /bkt/DRAV_A/Splash.jpg?uploadId=u1"));
    }

    // A listing that fails is never an empty folder.
    void failedListingsAreFailures_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<QString>("reason");
        const Answer unavailable = reply(503, s3Error("ServiceUnavailable", "Please reduce your request rate."));
        QTest::newRow("unavailable") << QList<Answer>{unavailable, unavailable, unavailable, unavailable}
                                     << "ServiceUnavailable: Please reduce your request rate. (tried 4 times)";
        QTest::newRow("no answer") << QList<Answer>{only(Answer::Silent), only(Answer::Silent), only(Answer::Silent),
                                                    only(Answer::Silent)}
                                   << "did not answer within 0.3 seconds (tried 4 times)";
        QTest::newRow("denied") << QList<Answer>{reply(403, s3Error("AccessDenied", "Access Denied"))}
                                << "AccessDenied: Access Denied";
        QTest::newRow("no listing") << QList<Answer>{reply(200, "<html>captive portal</html>")}
                                    << "the answer is not a listing";
    }
    void failedListingsAreFailures()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(QString, reason);
        auto s3 = backend();
        s3->transport().setTimeout(300);
        m_fake.script(answers);
        QStringList names{"Update.txt"};
        const KResult listed = s3->list("DRAV_A", "txt", names);
        QVERIFY(!listed);
        QVERIFY(names.isEmpty());
        QVERIFY2(listed.reason.startsWith("Listing the folder DRAV_A failed: "), qPrintable(listed.reason));
        QVERIFY2(listed.reason.endsWith(reason), qPrintable(listed.reason));
        QCOMPARE(m_fake.received.size(), answers.size());
    }

    void downloadReplacesTheFileOnlyWhenComplete()
    {
        auto s3 = backend();
        const QString target = localFile("Update.txt", "local copy");
        m_fake.script({reply(404, s3Error("NoSuchKey", "The specified key does not exist."))});
        const KResult downloaded = s3->download("DRAV_A/Update.txt", target, nullptr);
        QVERIFY(!downloaded);
        QCOMPARE(downloaded.reason, QStringLiteral("Downloading DRAV_A/Update.txt to %1 failed: NoSuchKey: The specified key "
                                                   "does not exist.").arg(target));
        QCOMPARE(readAll(target), QByteArray("local copy"));

        Answer cutShort = reply(200, "half");
        cutShort.kind = Answer::Partial;
        m_fake.script({cutShort, reply(200, "the whole record")});
        KVERIFY_RESULT(s3->download("DRAV_A/Update.txt", target, nullptr));
        QCOMPARE(readAll(target), QByteArray("the whole record"));
        QCOMPARE(QDir(m_work.path()).entryList(QDir::Files | QDir::Hidden).filter("Update"), QStringList{"Update.txt"});

        m_fake.script({reply(200, QByteArray())});
        QVERIFY(s3->download("DRAV_A/Update.txt", target, nullptr));
        QCOMPARE(readAll(target), QByteArray());
    }

    void renameDeletesOnlyAfterACompleteCopy()
    {
        auto s3 = backend();
        const QByteArray failedCopy = s3Error("InternalError", "We encountered an internal error.");
        s3->transport().setRetries(2, 0);
        m_fake.script({reply(200, failedCopy), reply(200, failedCopy)});
        const KResult renamed = s3->rename("DRAV_A/Splash 3.jpg", "DRAV_A/Splash1.jpg");
        QVERIFY(!renamed);
        QCOMPARE(m_fake.received.size(), 2);
        for (const Received &request : qAsConst(m_fake.received))
            QCOMPARE(request.method, QByteArray("PUT"));
        QVERIFY(renamed.reason.startsWith("Renaming DRAV_A/Splash 3.jpg to DRAV_A/Splash1.jpg failed: InternalError"));

        m_fake.script({reply(200, "<CopyObjectResult><ETag>\"e\"</ETag></CopyObjectResult>"), reply(204)});
        KVERIFY_RESULT(s3->rename("DRAV_A/Splash 3.jpg", "DRAV_A/Splash1.jpg"));
        QCOMPARE(m_fake.received.size(), 2);
        QCOMPARE(m_fake.received.at(0).target, QByteArray("/bkt/DRAV_A/Splash1.jpg"));
        QCOMPARE(m_fake.received.at(0).headers.value("x-amz-copy-source"), QByteArray("/bkt/DRAV_A/Splash%203.jpg"));
        QVERIFY(signatureHolds(m_fake.received.at(0)));
        QCOMPARE(m_fake.received.at(1).method, QByteArray("DELETE"));
        QCOMPARE(m_fake.received.at(1).target, QByteArray("/bkt/DRAV_A/Splash%203.jpg"));
    }

    void conditionalWritesSendTheirConditionAndAreNeverRetried_data()
    {
        QTest::addColumn<KOssCondition::Kind>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<KResult::Kind>("failure");
        const auto always = KOssCondition::Always;
        const auto ifMatch = KOssCondition::IfMatch;
        const auto ifNone = KOssCondition::IfNoneExists;
        QTest::newRow("always") << always << 200 << QByteArray() << KResult::Kind::None;
        QTest::newRow("if it matches") << ifMatch << 200 << QByteArray() << KResult::Kind::None;
        QTest::newRow("if none exists") << ifNone << 200 << QByteArray() << KResult::Kind::None;
        QTest::newRow("changed meanwhile") << ifMatch << 412 << QByteArray("PreconditionFailed") << KResult::Kind::Conflict;
        QTest::newRow("stored meanwhile") << ifNone << 412 << QByteArray("PreconditionFailed") << KResult::Kind::Conflict;
        QTest::newRow("written at the same time") << ifMatch << 409 << QByteArray("ConditionalRequestConflict")
                                                  << KResult::Kind::Conflict;
        QTest::newRow("deleted meanwhile") << ifMatch << 404 << QByteArray("NoSuchKey") << KResult::Kind::Conflict;
        QTest::newRow("other refusal") << ifMatch << 403 << QByteArray("AccessDenied") << KResult::Kind::Other;
    }
    void conditionalWritesSendTheirConditionAndAreNeverRetried()
    {
        QFETCH(KOssCondition::Kind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, code);
        QFETCH(KResult::Kind, failure);
        auto s3 = backend();
        KOssCondition condition;
        condition.kind = kind;
        condition.etag = "\"5d41402abc4b2a76b9719d911017c592\"";
        const QByteArray content("[Softwareinfo]\nVersion=1.3\n");
        const Answer answer = status == 200 ? reply(200, QByteArray(), {{"ETag", "\"new\""}})
                                            : reply(status, s3Error(code, "The condition did not hold"));
        // Refused: someone else's doing, even with the same bytes, as the object lacks the write's id.
        const Answer sameBytes = headOf(content.size(), quotedMd5(content));

        for (const bool fromFile : {false, true}) {
            m_fake.script({answer, sameBytes, sameBytes});
            QByteArray newEtag;
            const KResult written = fromFile ? s3->upload("DRAV_A/Update.txt", localFile("u.txt", content), nullptr, condition)
                                             : s3->write("DRAV_A/Update.txt", content, condition, &newEtag);
            QCOMPARE(written.ok, failure == KResult::Kind::None);
            QCOMPARE(written.kind, failure);
            if (!fromFile && written)
                QCOMPARE(newEtag, QByteArray("\"new\""));
            if (failure == KResult::Kind::Conflict)
                QVERIFY2(written.reason.contains(kind == KOssCondition::IfMatch ? "another client changed DRAV_A/Update.txt"
                                                                                : "another client stored DRAV_A/Update.txt"),
                         qPrintable(written.reason));

            const Received put = m_fake.received.value(0);
            QCOMPARE(put.method, QByteArray("PUT"));
            QCOMPARE(put.body, content);
            QVERIFY(signatureHolds(put));
            QCOMPARE(put.headers.value("if-match"), kind == KOssCondition::IfMatch ? condition.etag : QByteArray());
            QCOMPARE(put.headers.value("if-none-match"), kind == KOssCondition::IfNoneExists ? QByteArray("*") : QByteArray());
            // A refused If-Match is told from a service that wants the ETag written otherwise by a look at the object.
            const bool lookedAgain = kind == KOssCondition::IfMatch && status == 412;
            // A refusal looks at the object for the write's id.
            const bool lookedForId = failure == KResult::Kind::Conflict;
            QCOMPARE(m_fake.received.size(), 1 + int(lookedAgain) + int(lookedForId));
            if (lookedAgain)
                QCOMPARE(m_fake.received.at(1).method, QByteArray("HEAD"));
        }
    }

    // A service may compare If-Match literally with the bare ETag (radosgw
    // does): refused while the object is unchanged, the write is sent once more
    // with the other form, which the endpoint keeps; refused in both forms it
    // fails without blaming another client.
    void ifMatchTriesTheOtherFormOfTheEtag()
    {
        // An endpoint of its own, since what it takes is kept for the endpoint.
        auto s3 = backend(m_fake.endpoint() + "/etag-forms");
        const QByteArray content("[Softwareinfo]\nVersion=1.4\n");
        const QByteArray etag = "\"5d41402abc4b2a76b9719d911017c592\"";
        const QByteArray bare = "5d41402abc4b2a76b9719d911017c592";
        const Answer refused = reply(412, s3Error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold"));
        const Answer unchanged = headOf(5, etag);

        m_fake.script({refused, unchanged, refused, unchanged});
        const KResult refusedBothForms = s3->write("DRAV_A/Update.txt", content, KOssCondition::ifMatch(etag));
        QVERIFY(!refusedBothForms);
        QCOMPARE(refusedBothForms.kind, KResult::Kind::Other);
        QVERIFY2(refusedBothForms.reason.contains("although it does") && !refusedBothForms.reason.contains("another client"),
                 qPrintable(refusedBothForms.reason));
        QCOMPARE(m_fake.received.size(), 4);
        QCOMPARE(m_fake.received.at(0).headers.value("if-match"), etag);
        QCOMPARE(m_fake.received.at(2).headers.value("if-match"), bare);

        const Answer changed = headOf(5, "\"0123456789abcdef0123456789abcdef\"");
        m_fake.script({refused, changed, changed});
        const KResult changedMeanwhile = s3->write("DRAV_A/Update.txt", content, KOssCondition::ifMatch(etag));
        QVERIFY(!changedMeanwhile);
        QCOMPARE(changedMeanwhile.kind, KResult::Kind::Conflict);
        QVERIFY2(changedMeanwhile.reason.contains("another client changed DRAV_A/Update.txt"), qPrintable(changedMeanwhile.reason));
        QCOMPARE(m_fake.received.size(), 3);

        m_fake.script({refused, unchanged, reply(200, QByteArray(), {{"ETag", "\"new\""}})});
        KVERIFY_RESULT(s3->write("DRAV_A/Update.txt", content, KOssCondition::ifMatch(etag)));
        QCOMPARE(m_fake.received.at(2).headers.value("if-match"), bare);
        QVERIFY(signatureHolds(m_fake.received.at(2)));

        for (const bool fromFile : {false, true}) {
            m_fake.script({reply(200, QByteArray(), {{"ETag", "\"new\""}})});
            QVERIFY(fromFile ? s3->upload("DRAV_A/Update.txt", localFile("u.txt", content), nullptr, KOssCondition::ifMatch(etag))
                             : s3->write("DRAV_A/Update.txt", content, KOssCondition::ifMatch(etag)));
            QCOMPARE(m_fake.received.size(), 1);
            QCOMPARE(m_fake.received.at(0).headers.value("if-match"), bare);
        }
    }

    // The first attempt of a write got no answer it could trust (a dropped
    // connection; radosgw's 500 to the loser of two writes at once); the
    // attempt sent again is refused, and the object found tells whether the
    // first attempt stored it: by the write's id, as the ETag cannot tell our
    // write from another client's of the same bytes.
    void aResentWriteIsJudgedByItsId_data()
    {
        QTest::addColumn<QList<Answer>>("firstAnswers");
        QTest::addColumn<bool>("storedByUs");
        QTest::addColumn<qint64>("sizeDifference");
        QTest::addColumn<bool>("keepsWriteIds");
        QTest::addColumn<bool>("written");
        const QList<Answer> lostRace{reply(500, s3Error("UnknownError", ""))};
        // Qt's HTTP stack sends a request once more by itself after the first
        // drop, unseen by the attempts that the transport counts.
        const QList<Answer> dropped{only(Answer::Drop), only(Answer::Drop)};
        QTest::newRow("ours after a drop") << dropped << true << qint64(0) << true << true;
        QTest::newRow("ours, sent again by Qt alone") << QList<Answer>{only(Answer::Drop)} << true << qint64(0) << true << true;
        QTest::newRow("another's equal bytes after a lost race") << lostRace << false << qint64(0) << true << false;
        QTest::newRow("another's other size") << dropped << true << qint64(1) << true << false;
        QTest::newRow("equal bytes where no ids are kept") << lostRace << false << qint64(0) << false << true;
    }
    void aResentWriteIsJudgedByItsId()
    {
        QFETCH(QList<Answer>, firstAnswers);
        QFETCH(bool, storedByUs);
        QFETCH(qint64, sizeDifference);
        QFETCH(bool, keepsWriteIds);
        QFETCH(bool, written);
        auto s3 = backend();
        KOssGuarantees guarantees;
        guarantees.keepsWriteIds = keepsWriteIds;
        s3->assumeGuarantees(guarantees);
        const QByteArray content("2");
        Answer found = headOf(content.size() + sizeDifference, quotedMd5(content));
        found.echoWriteId = storedByUs;
        if (!storedByUs && keepsWriteIds)
            found.headers.append(qMakePair(QByteArray("x-amz-meta-kv-write-id"), QByteArray("0123456789abcdef0123456789abcdef")));
        const Answer refused = reply(412, s3Error("PreconditionFailed", "At least one of the pre-conditions you specified did not hold"));

        for (const bool fromFile : {false, true}) {
            // A refused If-Match looks at the object first, to tell a change from a form of the ETag it does not take.
            m_fake.script(firstAnswers + QList<Answer>{refused, found, found});
            QByteArray newEtag;
            const KOssCondition condition = KOssCondition::ifMatch(quotedMd5("1"));
            const KResult result = fromFile ? s3->upload("DRAV_A/Counter.txt", localFile("c.txt", content), nullptr, condition)
                                            : s3->write("DRAV_A/Counter.txt", content, condition, &newEtag);
            QCOMPARE(result.ok, written);
            if (!written)
                QCOMPARE(result.kind, KResult::Kind::Conflict);
            else if (!fromFile)
                QCOMPARE(newEtag, quotedMd5(content));
            const int puts = firstAnswers.size() + 1;
            QCOMPARE(m_fake.received.size(), puts + 2);
            const QByteArray writeId = m_fake.received.at(0).headers.value("x-amz-meta-kv-write-id");
            QCOMPARE(writeId.size(), 32);
            QCOMPARE(m_fake.received.at(puts - 1).headers.value("x-amz-meta-kv-write-id"), writeId);
            QVERIFY(signatureHolds(m_fake.received.at(puts - 1)));
            QCOMPARE(m_fake.received.last().method, QByteArray("HEAD"));
        }
    }

    void statAndBoundedRead()
    {
        auto s3 = backend();
        KOssObjectInfo info;
        m_fake.script({headOf(2200000000LL, "\"e1\"")});
        KVERIFY_RESULT(s3->stat("DRAV_A/UpdateLog.txt", info));
        QVERIFY(info.exists);
        QCOMPARE(info.size, 2200000000LL);
        QCOMPARE(info.etag, QByteArray("\"e1\""));
        QCOMPARE(m_fake.received.at(0).method, QByteArray("HEAD"));

        m_fake.script({reply(404)});
        QVERIFY(s3->stat("DRAV_A/UpdateLog.txt", info));
        QVERIFY(!info.exists);
        m_fake.script({reply(403)});
        const KResult looked = s3->stat("DRAV_A/UpdateLog.txt", info);
        QVERIFY(!looked);
        QCOMPARE(looked.kind, KResult::Kind::Other);
        QVERIFY(looked.reason.contains("HTTP 403"));

        QByteArray content;
        QByteArray etag;
        m_fake.script({reply(200, "[Softwareinfo]\n", {{"ETag", "\"e2\""}})});
        QVERIFY(s3->read("DRAV_A/Update.txt", 15, content, etag));
        QCOMPARE(content, QByteArray("[Softwareinfo]\n"));
        QCOMPARE(etag, QByteArray("\"e2\""));
        m_fake.script({reply(404, s3Error("NoSuchKey", "The specified key does not exist."))});
        const KResult read = s3->read("DRAV_A/Update.txt", 15, content, etag);
        QVERIFY(!read);
        QCOMPARE(read.kind, KResult::Kind::NotFound);
        QVERIFY(content.isEmpty() && etag.isEmpty());

        // Refused on the announced size, before any of the body is kept.
        Answer huge = reply(200, QByteArray(64 << 10, 'x'), {{"ETag", "\"e3\""}});
        huge.announcedLength = 2200000000LL;
        huge.keepOpen = true;
        m_fake.script({huge});
        const KResult announcedTooLarge = s3->read("DRAV_A/UpdateLog.txt", 16 << 20, content, etag);
        QVERIFY(!announcedTooLarge);
        QCOMPARE(announcedTooLarge.kind, KResult::Kind::TooLarge);
        QCOMPARE(announcedTooLarge.reason, QStringLiteral("The object DRAV_A/UpdateLog.txt is 2200000000 bytes, more "
                                                          "than the 16777216 bytes that are read at most"));
        QCOMPARE(m_fake.received.size(), 1);
        // Without a length the read stops once the bound is passed.
        Answer chunked = reply(200, QByteArray(4000, 'x'));
        chunked.chunked = true;
        m_fake.script({chunked});
        const KResult chunkedTooLarge = s3->read("DRAV_A/UpdateLog.txt", 3999, content, etag);
        QVERIFY(!chunkedTooLarge);
        QVERIFY2(chunkedTooLarge.kind == KResult::Kind::TooLarge, qPrintable(chunkedTooLarge.reason));
        QVERIFY(content.isEmpty());
    }

    void multipartUploadSendsEachPartOnce()
    {
        auto s3 = backend();
        s3->setMultipart(5, 5);
        const QByteArray content("0123456789AB");
        m_fake.script({reply(200, "<InitiateMultipartUploadResult><UploadId>up/1+</UploadId></InitiateMultipartUploadResult>"),
                       reply(200, QByteArray(), {{"ETag", "\"e1\""}}), reply(200, QByteArray(), {{"ETag", "\"e2\""}}),
                       reply(200, QByteArray(), {{"ETag", "\"e3\""}}),
                       reply(200, "<CompleteMultipartUploadResult><ETag>\"all\"</ETag></CompleteMultipartUploadResult>")});
        qint64 lastDone = 0;
        bool monotonic = true;
        KVERIFY_RESULT(s3->upload("DRAV_A/SP 1.zip", localFile("p.zip", content), [&](qint64 done, qint64 total) {
            monotonic = monotonic && done >= lastDone && total == 12;
            lastDone = done;
            return true;
        }));
        QVERIFY(monotonic);
        QCOMPARE(lastDone, 12);

        const QList<Received> &requests = m_fake.received;
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests.at(0).target, QByteArray("/bkt/DRAV_A/SP%201.zip?uploads="));
        QCOMPARE(requests.at(1).target, QByteArray("/bkt/DRAV_A/SP%201.zip?partNumber=1&uploadId=up%2F1%2B"));
        QCOMPARE(requests.at(1).body, QByteArray("01234"));
        QCOMPARE(requests.at(2).body, QByteArray("56789"));
        QCOMPARE(requests.at(3).body, QByteArray("AB"));
        QCOMPARE(requests.at(3).headers.value("x-amz-content-sha256"), sha256Hex("AB"));
        QCOMPARE(requests.at(4).target, QByteArray("/bkt/DRAV_A/SP%201.zip?uploadId=up%2F1%2B"));
        QVERIFY(requests.at(4).body.contains("<Part><PartNumber>1</PartNumber><ETag>&quot;e1&quot;</ETag></Part>"
                                             "<Part><PartNumber>2</PartNumber><ETag>&quot;e2&quot;</ETag></Part>"
                                             "<Part><PartNumber>3</PartNumber><ETag>&quot;e3&quot;</ETag></Part>"));
        for (const Received &request : requests)
            QVERIFY(signatureHolds(request));
    }

    void multipartIsAbortedAfterAFailure()
    {
        auto s3 = backend();
        s3->setMultipart(5, 5);
        m_fake.script({reply(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>"),
                       reply(200, QByteArray(), {{"ETag", "\"e1\""}}), reply(403, s3Error("AccessDenied", "Access Denied")),
                       reply(204)});
        const KResult uploaded = s3->upload("DRAV_A/SP.zip", localFile("q.zip", "0123456789AB"), nullptr);
        QVERIFY(!uploaded);
        QCOMPARE(m_fake.received.size(), 4);
        QCOMPARE(m_fake.received.at(3).method, QByteArray("DELETE"));
        QCOMPARE(m_fake.received.at(3).target, QByteArray("/bkt/DRAV_A/SP.zip?uploadId=u1"));
        QVERIFY(uploaded.reason.contains("AccessDenied: Access Denied"));

        m_fake.script({reply(200, "<InitiateMultipartUploadResult><UploadId>u2</UploadId></InitiateMultipartUploadResult>"),
                       reply(200, QByteArray(), {{"ETag", "\"e1\""}}), reply(204)});
        const KResult cancelled = s3->upload("DRAV_A/SP.zip", localFile("q.zip", "0123456789AB"),
                                             [](qint64 done, qint64) { return done < 5; });
        QVERIFY(!cancelled);
        QVERIFY2(cancelled.reason.contains("was cancelled"), qPrintable(cancelled.reason));
        QCOMPARE(m_fake.received.last().method, QByteArray("DELETE"));
        QCOMPARE(m_fake.received.last().target, QByteArray("/bkt/DRAV_A/SP.zip?uploadId=u2"));
    }

    // Three parts go up at once, never more; a part whose answer is an error
    // or a dropped connection is sent again, and the completion lists every
    // part with the ETag of its own bytes.
    void partsGoUpSeveralAtOnce()
    {
        auto s3 = backend();
        s3->setMultipart(5, 5);
        s3->setPartsInFlight(3);
        const QByteArray content = "0123456789abcdefghijABCDEFGHIJklmnopqrstKLMNOPQRS";
        QMap<QByteArray, int> sent;
        m_fake.answerBy([&](const Received &request) {
            if (request.query() == "uploads=")
                return reply(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>");
            if (!request.query().startsWith("partNumber="))
                return reply(200, "<CompleteMultipartUploadResult><ETag>\"all\"</ETag></CompleteMultipartUploadResult>");
            const QByteArray number = request.query().mid(11, request.query().indexOf('&') - 11);
            if (++sent[number] == 1 && number == "4")
                return reply(500, s3Error("InternalError", "We encountered an internal error."));
            if (sent[number] == 1 && number == "7")
                return only(Answer::Drop);
            return reply(200, QByteArray(), {{"ETag", quotedMd5(request.body)}});
        }, 3);
        qint64 lastDone = 0;
        bool monotonic = true;
        KVERIFY_RESULT(s3->upload("DRAV_A/SP.zip", localFile("parts.zip", content), [&](qint64 done, qint64 total) {
            monotonic = monotonic && done >= lastDone && done <= total && total == content.size();
            lastDone = done;
            return true;
        }));
        QVERIFY(monotonic);
        QCOMPARE(lastDone, qint64(content.size()));
        QCOMPARE(m_fake.mostPartsWaiting, 3);
        QCOMPARE(sent.size(), 10);
        QVERIFY(sent.value("4") >= 2 && sent.value("7") >= 2);

        const Received completion = m_fake.received.last();
        QCOMPARE(completion.method + ' ' + completion.target, QByteArray("POST /bkt/DRAV_A/SP.zip?uploadId=u1"));
        QByteArray expected;
        for (int part = 0; part < 10; ++part)
            expected += "<Part><PartNumber>" + QByteArray::number(part + 1) + "</PartNumber><ETag>&quot;"
                        + quotedMd5(content.mid(part * 5, 5)).mid(1, 32) + "&quot;</ETag></Part>";
        QVERIFY2(completion.body.contains(expected), completion.body.constData());
        for (const Received &request : qAsConst(m_fake.received))
            QVERIFY(signatureHolds(request));
    }

    // A part refused for good, or a cancel, ends the parts under way, sends no
    // more and aborts the upload; nothing is completed.
    void anEndedUploadIsAborted_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("reason");
        QTest::newRow("part refused") << false << "AccessDenied: Access Denied";
        QTest::newRow("cancelled") << true << "was cancelled";
    }
    void anEndedUploadIsAborted()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, reason);
        auto s3 = backend();
        s3->setMultipart(5, 5);
        s3->setPartsInFlight(3);
        m_fake.answerBy([&](const Received &request) {
            if (request.query() == "uploads=")
                return reply(200, "<InitiateMultipartUploadResult><UploadId>u1</UploadId></InitiateMultipartUploadResult>");
            if (request.method == "DELETE")
                return reply(204);
            if (!cancel && request.query().startsWith("partNumber=5&"))
                return reply(403, s3Error("AccessDenied", "Access Denied"));
            // Answers that would keep the others going until the end.
            return reply(200, QByteArray(), {{"ETag", quotedMd5(request.body)}});
        }, 3);
        const KResult uploaded = s3->upload("DRAV_A/SP.zip", localFile("ended.zip", QByteArray(100, 'x')),
                                         [&](qint64 done, qint64) { return !cancel || done < 30; });
        QVERIFY(!uploaded);
        QVERIFY2(uploaded.reason.contains(reason), qPrintable(uploaded.reason));
        QCOMPARE(uploaded.kind, cancel ? KResult::Kind::Cancelled : KResult::Kind::Other);

        QTest::qWait(100); // anything still on its way
        const Received last = m_fake.received.last();
        QCOMPARE(last.method + ' ' + last.target, QByteArray("DELETE /bkt/DRAV_A/SP.zip?uploadId=u1"));
        int parts = 0;
        for (const Received &request : qAsConst(m_fake.received)) {
            QVERIFY(request.method != "POST" || request.query() == "uploads=");
            parts += request.method == "PUT" ? 1 : 0;
        }
        QVERIFY2(parts < 20, qPrintable(QString::number(parts)));
    }
};

QTEST_GUILESS_MAIN(TestS3Transport)
#include "tst_s3transport.moc"
