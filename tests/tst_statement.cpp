#include "KReleaseSigning.h"
#include "KStatementVerifier.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// RFC 8032, section 7.1: secret key, public key, message, signature (hex).
struct Vector
{
    const char *name;
    const char *secret;
    const char *publicKey;
    const char *message;
    const char *signature;
};

const Vector kVectors[] = {
    {"TEST 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"TEST 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"TEST 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
    {"TEST SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
     "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad9bef1177331a704"},
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A PEM (PKCS #8) private key file of an RFC 8032 secret key, readable by its owner only.
QString writeKeyFile(const QString &path, const char *secret)
{
    const QByteArray der = hex("302e020100300506032b657004220420") + hex(secret);
    QByteArray pem = "-----BEGIN PRIVATE KEY-----\n" + der.toBase64() + "\n-----END PRIVATE KEY-----\n";
    TestSupport::writeFile(path, pem);
    QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

const QByteArray kSha = "3a6eb0790f39ac87c94f3856b2dd2c5d110e6811602261a9a923d3bb23adc8b7";

}

// The release statements and their verifier as a client uses them: RFC 8032's
// test vectors, statements of this program (tests/fixtures/statements, signed
// with the keys of TEST 1 and TEST 2) changed in the ways a forger would, and
// the keys of the deployment.
class TestStatement : public QObject
{
    Q_OBJECT

private slots:
    void rfc8032_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(sizeof(kVectors) / sizeof(kVectors[0])); ++i)
            QTest::newRow(kVectors[i].name) << i;
    }
    void rfc8032()
    {
        QFETCH(int, index);
        const Vector &vector = kVectors[index];
        const QByteArray key = hex(vector.publicKey);
        const QByteArray message = hex(vector.message);
        const QByteArray signature = hex(vector.signature);
        QVERIFY(KStatementVerifier::verifySignature(key, message, signature));
        QByteArray changedMessage = message + 'x';
        QVERIFY(!KStatementVerifier::verifySignature(key, changedMessage, signature));
        QByteArray changedSignature = signature;
        changedSignature[10] = char(changedSignature.at(10) ^ 1);
        QVERIFY(!KStatementVerifier::verifySignature(key, message, changedSignature));
        QVERIFY(!KStatementVerifier::verifySignature(hex(kVectors[(index + 1) % 4].publicKey), message, signature));

        // Our signer gives the same signature from the same secret key (Ed25519 is deterministic).
        QTemporaryDir folder;
        KReleaseSigning signing;
        QVERIFY(signing.addPrivateKeyFile(writeKeyFile(folder.filePath("key.pem"), vector.secret)));
        QCOMPARE(signing.signingKeys(), QList<QByteArray>{key});
    }

    // Statements as stored, and what a client's verifier says of them.
    void statements_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("change");     // "" as stored, else what is done to the bytes
        QTest::addColumn<QStringList>("trusted"); // RFC 8032 test keys by index
        QTest::addColumn<int>("trust");
        const int ok = int(KStatementVerifier::Trust::Signed);
        const int unsignedTrust = int(KStatementVerifier::Trust::Unsigned);
        const int untrusted = int(KStatementVerifier::Trust::Untrusted);
        const int bad = int(KStatementVerifier::Trust::BadSignature);
        const int malformed = int(KStatementVerifier::Trust::Malformed);
        const QString one = "Acme-1.3.released.json";
        const QString two = "Acme-1.4.testing.two-keys.json";
        QTest::newRow("signed, key trusted") << one << "" << QStringList{"0"} << ok;
        QTest::newRow("signed, another key trusted") << one << "" << QStringList{"1"} << untrusted;
        QTest::newRow("signed, no key trusted") << one << "" << QStringList() << untrusted;
        QTest::newRow("package checksum changed") << one << "sha256" << QStringList{"0"} << bad;
        QTest::newRow("version changed") << one << "version" << QStringList{"0"} << bad;
        QTest::newRow("signatures taken away") << one << "unsign" << QStringList{"0"} << unsignedTrust;
        QTest::newRow("format tag of another layout") << one << "format" << QStringList{"0"} << malformed;
        QTest::newRow("not JSON") << one << "truncate" << QStringList{"0"} << malformed;
        QTest::newRow("two keys, the new one trusted") << two << "" << QStringList{"1"} << ok;
        QTest::newRow("two keys, the old one trusted") << two << "" << QStringList{"0"} << ok;
        QTest::newRow("two keys, both trusted") << two << "" << QStringList{"0", "1"} << ok;
        QTest::newRow("two keys, a third trusted") << two << "" << QStringList{"2"} << untrusted;
        QTest::newRow("two keys, one signature forged") << two << "forge second" << QStringList{"0", "1"} << bad;
    }
    void statements()
    {
        QFETCH(QString, file);
        QFETCH(QString, change);
        QFETCH(QStringList, trusted);
        QFETCH(int, trust);
        QFile stored(TestSupport::fixture("statements/" + file));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QByteArray bytes = stored.readAll();
        KReleaseStatement statement;
        QString problem;
        QVERIFY2(KReleaseStatement::parse(bytes, &statement, &problem), qPrintable(problem));
        if (change == "sha256")
            bytes.replace(statement.sha256.toLatin1(), kSha);
        else if (change == "version")
            bytes.replace("\\\"version\\\":\\\"" + statement.version.toLatin1(), "\\\"version\\\":\\\"9.9");
        else if (change == "unsign") {
            QJsonObject object = QJsonDocument::fromJson(bytes).object();
            object.insert("signatures", QJsonArray());
            bytes = QJsonDocument(object).toJson();
        }
        else if (change == "format")
            bytes.replace("kvupgrade-release-statement-v1", "kvupgrade-release-statement-v2");
        else if (change == "truncate")
            bytes.chop(10);
        else if (change == "forge second")
            bytes.replace(statement.signatures.at(1).signature.toBase64(), QByteArray(64, 'x').toBase64());

        QList<QByteArray> keys;
        for (const QString &index : trusted)
            keys << hex(kVectors[index.toInt()].publicKey);
        const KStatementVerifier::Result result = KStatementVerifier(keys).verify(bytes);
        QVERIFY2(int(result.trust) == trust, qPrintable(QString("trust %1: %2").arg(int(result.trust)).arg(result.problem)));
        if (result.ok()) {
            QCOMPARE(result.statement.brand, QString("Acme"));
            QCOMPARE(result.statement.signatures.size(), file.contains("two-keys") ? 2 : 1);
        }
    }

    // What a client checks before installing: the package it downloaded and the newest statement it saw.
    void install_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QByteArray>("sha256");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("seen");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("as stated") << "1.3" << QByteArray() << qint64(-1) << qint64(0) << "";
        QTest::newRow("seen this one before") << "1.3" << QByteArray() << qint64(-1) << qint64(-1) << "";
        QTest::newRow("a newer one was seen") << "1.3" << QByteArray() << qint64(-1) << qint64(1000) << "is older than one already seen";
        QTest::newRow("other bytes") << "1.3" << kSha << qint64(-1) << qint64(0) << "is not the one the statement names";
        QTest::newRow("other size") << "1.3" << QByteArray() << qint64(5) << qint64(0) << "is not the one the statement names";
        QTest::newRow("other version") << "1.4" << QByteArray() << qint64(-1) << qint64(0) << "is of version 1.3, not 1.4";
    }
    void install()
    {
        QFETCH(QString, version);
        QFETCH(QByteArray, sha256);
        QFETCH(qint64, size);
        QFETCH(qint64, seen);
        QFETCH(QString, refusal);
        QFile stored(TestSupport::fixture("statements/Acme-1.3.released.json"));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        KReleaseStatement statement;
        QString problem;
        QVERIFY(KReleaseStatement::parse(bytes, &statement, &problem));
        const KStatementVerifier verifier({hex(kVectors[0].publicKey)});
        KReleaseStatement accepted;
        const QString answer = verifier.checkForInstall(bytes, "Acme", version, sha256.isEmpty() ? statement.sha256.toLatin1() : sha256,
                                                        size < 0 ? statement.size : size, seen < 0 ? statement.sequence : seen, &accepted);
        if (refusal.isEmpty()) {
            QVERIFY2(answer.isEmpty(), qPrintable(answer));
            QCOMPARE(accepted.version, version);
        } else {
            QVERIFY2(answer.contains(refusal), qPrintable(answer));
        }
        QVERIFY(!verifier.checkForInstall(bytes, "Brightline", "1.3", statement.sha256.toLatin1(), statement.size, 0).isEmpty());
    }

    // Which keys may sign: the configured private keys against the listed public keys.
    void signingKeys_data()
    {
        QTest::addColumn<QStringList>("privateKeys"); // RFC 8032 test keys by index
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("nothing configured: unsigned") << QStringList() << QStringList() << "";
        QTest::newRow("key listed") << QStringList{"0"} << QStringList{"0", "1"} << "";
        QTest::newRow("two keys while rotating") << QStringList{"0", "1"} << QStringList{"0", "1"} << "";
        QTest::newRow("key not listed") << QStringList{"2"} << QStringList{"0"} << "it is not one of the public keys listed for Acme";
        QTest::newRow("one of two keys not listed") << QStringList{"0", "2"} << QStringList{"0"} << "it is not one of the public keys listed";
        QTest::newRow("key, nothing listed") << QStringList{"0"} << QStringList() << "no public key is listed for Acme";
        QTest::newRow("listed, no key") << QStringList() << QStringList{"0"} << "but no private key is configured";
    }
    void signingKeys()
    {
        QFETCH(QStringList, privateKeys);
        QFETCH(QStringList, listed);
        QFETCH(QString, refusal);
        QTemporaryDir folder;
        KReleaseSigning signing;
        for (const QString &index : privateKeys)
            QVERIFY(signing.addPrivateKeyFile(writeKeyFile(folder.filePath(index + ".pem"), kVectors[index.toInt()].secret)));
        QList<QByteArray> keys;
        for (const QString &index : listed)
            keys << hex(kVectors[index.toInt()].publicKey);
        signing.setTrustedKeys(keys, "publicKeys");
        const QString answer = signing.refusal("Acme");
        if (refusal.isEmpty()) {
            QVERIFY2(answer.isEmpty(), qPrintable(answer));
            KReleaseStatement statement;
            statement.brand = "Acme";
            statement.version = "1.3";
            statement.state = "released";
            statement.packageUrl = "https://downloads.example.com/DRAV_Acme/SP_Acme_1_3.zip";
            statement.sha256 = QString::fromLatin1(kSha);
            statement.size = 1234;
            statement.time = QDateTime::currentDateTimeUtc();
            statement.sequence = 7;
            statement.buildPayload();
            const KResult signedStatement = signing.sign(statement);
            QVERIFY2(signedStatement, qPrintable(signedStatement.reason));
            const KStatementVerifier::Result result = KStatementVerifier(keys).verify(statement.toBytes());
            QCOMPARE(int(result.trust), int(privateKeys.isEmpty() ? KStatementVerifier::Trust::Unsigned : KStatementVerifier::Trust::Signed));
            QCOMPARE(result.statement.signatures.size(), privateKeys.size());
            QCOMPARE(result.statement.payload(), statement.payload());
        } else {
            QVERIFY2(answer.contains(refusal), qPrintable(answer));
        }
    }

    void keyFiles()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("release.key");
        QByteArray publicKey;
        QVERIFY(KReleaseSigning::generateKeyPair(path, &publicKey));
        QCOMPARE(publicKey.size(), 32);
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"release.key"});
        const QByteArray first = readFile(path);
        const KResult again = KReleaseSigning::generateKeyPair(path, &publicKey);
        QVERIFY(!again);
        QVERIFY(again.reason.contains("never written over"));
        QCOMPARE(readFile(path), first);

        KReleaseSigning signing;
        QVERIFY(signing.addPrivateKeyFile(path));
        QCOMPARE(KStatementVerifier::keyFromText(KStatementVerifier::keyToText(signing.signingKeys().value(0))), signing.signingKeys().value(0));
        QFile(path).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
        const KResult open = KReleaseSigning().addPrivateKeyFile(path);
        QVERIFY(!open);
        QVERIFY2(open.reason.contains("chmod 600"), qPrintable(open.reason));
        QVERIFY(KStatementVerifier::keyFromText("not a key").isEmpty());
        QCOMPARE(KStatementVerifier::keyFromText("ed25519:" + KStatementVerifier::keyToText(hex(kVectors[0].publicKey))), hex(kVectors[0].publicKey));
    }
};

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
