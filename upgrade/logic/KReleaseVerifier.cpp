/*
 * Holds a brand's version record against the statements and packages it points to, collecting
 * findings rather than stopping at the first difference. run() loads the record through a fresh
 * publisher, passes the released and test versions to checkVersion() and, on request, goes on to
 * the previous package and the other stored statements. The checks append to m_findings, and
 * outcome() turns the mismatches among them into one result. m_cancelled, set from the transfer
 * progress, makes later checks return early. readDigest() remembers what it read in m_digests, so
 * a package reached by several paths is read once per run.
 */
#include "KReleaseVerifier.h"

#include "KAddressReader.h"
#include "KFileSlice.h"
#include "KOssFunc.h"
#include "KReleasePublisher.h"
#include "KReleaseSigning.h"
#include "KStatementVerifier.h"
#include "KUpgradeSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUrl>

#include <vector>

// What the record says of the version a statement is about.
struct KStatementExpectation
{
    // An empty field is not compared, so a default-constructed expectation leaves just the
    // signatures and the brand to check.
    QString version;
    QString state;
    QString packageUrl;
    QString sha256;
    QString size;
};

KReleaseVerifier::KReleaseVerifier(KOssFunc *storage, const QString &brand)
    : m_storage(storage)
    , m_brand(brand)
{
}

KReleaseVerifier::~KReleaseVerifier() = default;

void KReleaseVerifier::configureFromSettings(const QString &deploymentIniPath)
{
    // Replaces keys and the address check set earlier through the setters; a caller that wants its
    // own values must set them after this call.
    m_trusted = KReleaseSigning::fromSettings(deploymentIniPath, m_brand).trustedKeys();
    m_addressCheck = KUpgradeSettings::checkPackageAddress(deploymentIniPath);
}

int KReleaseVerifier::mismatches() const
{
    int count = 0;
    for (const KVerifyFinding &finding : m_findings)
        count += finding.kind == KVerifyFinding::Mismatch ? 1 : 0;
    return count;
}

void KReleaseVerifier::add(KVerifyFinding::Kind kind, const QString &object, const QString &text)
{
    m_findings.append(KVerifyFinding{kind, object, text});
}

KResult KReleaseVerifier::verify(bool all)
{
    return run(all, false);
}

KResult KReleaseVerifier::verifyReleased()
{
    return run(false, true);
}

KResult KReleaseVerifier::run(bool all, bool releasedOnly)
{
    const QString step = tr("Verify");
    // Starts from nothing, digests included, so a second run on the same object reads the packages
    // again instead of repeating what they held before.
    m_findings.clear();
    m_digests.clear();
    m_cancelled = false;
    m_publisher = std::make_unique<KReleasePublisher>(m_storage, m_brand);
    const KResult loaded = m_publisher->load();
    // Without the record there is no version or address to check, so a failed load ends the run
    // with its own result and leaves one mismatch in the findings.
    if (!loaded) {
        add(KVerifyFinding::Mismatch, loaded.object, loaded.reason);
        return loaded;
    }
    const KBrandRecords &records = m_publisher->records();
    const KVersionRecord &record = records.version;
    // Notes are not counted by outcome(), so verifying a brand that has published nothing
    // succeeds.
    if (!records.record.exists) {
        add(KVerifyFinding::Note, records.record.key, tr("does not exist: nothing is published"));
    } else {
        checkVersion(tr("released"), record.version(), QStringLiteral("released"), record.releasedPackage());
        if (!releasedOnly)
            checkVersion(tr("test"), record.testVersion(), QStringLiteral("testing"), record.testPackage());
    }
    // Also reached when no record exists, so statements in the folder are checked even then.
    if (all && !m_cancelled) {
        const KRecordedPackage previous = record.previousPackage();
        // Without this test, checkPackage() would report the empty address of a previous version
        // that does not exist as a mismatch.
        if (!record.previousVersion().isEmpty())
            checkPackage(tr("the package of the previous version %1").arg(record.previousVersion()), previous.url,
                         previous.sha256, previous.size, false);
        checkAllStatements({m_publisher->statementKeyOf(record.releasedPackage().statementUrl),
                            m_publisher->statementKeyOf(record.testPackage().statementUrl)});
    }
    // A cancelled run fails even without a mismatch, since some checks were left out; the findings
    // made so far stay readable.
    if (m_cancelled)
        return KResult::failure(step, m_publisher->folder().name(), tr("cancelled"));
    return outcome();
}

KResult KReleaseVerifier::verifyReleasedStatement(const KVersionRecord &record)
{
    m_findings.clear();
    m_cancelled = false;
    // load() is not called here: the fields come from the caller's record, and the publisher
    // serves to turn the statement's address into a storage key.
    m_publisher = std::make_unique<KReleasePublisher>(m_storage, m_brand);
    checkStatementOf(tr("released"), record.version(), QStringLiteral("released"), record.releasedPackage());
    return outcome();
}

KResult KReleaseVerifier::outcome() const
{
    // With three mismatches the reason is the first one's text followed by "(and 2 more
    // mismatches)"; a single mismatch is reported as it stands.
    const int count = mismatches();
    if (count == 0)
        return KResult::success();
    for (const KVerifyFinding &finding : m_findings) {
        if (finding.kind == KVerifyFinding::Mismatch)
            return KResult::failure(tr("Verify"), finding.object,
                                    count == 1 ? finding.text : tr("%1 (and %2 more mismatches)").arg(finding.text).arg(count - 1));
    }
    return KResult::success();
}

void KReleaseVerifier::checkVersion(const QString &role, const QString &version, const QString &state,
                                    const KRecordedPackage &package)
{
    if (version.isEmpty() || m_cancelled)
        return;
    // A failing statement does not hold back the package check, and the package is compared with
    // the record's values, not with the statement's.
    checkStatementOf(role, version, state, package);
    checkPackage(tr("the package of the %1 version %2").arg(role, version), package.url, package.sha256, package.size, false);
}

void KReleaseVerifier::checkStatementOf(const QString &role, const QString &version, const QString &state,
                                        const KRecordedPackage &package)
{
    if (version.isEmpty() || m_cancelled)
        return;
    const QString recordKey = m_publisher->records().record.key;
    if (package.statementUrl.isEmpty()) {
        // Listed keys decide how grave the finding is: a note without them, a mismatch with them.
        // checkStatement() grades unsigned statements in the same way.
        if (m_trusted.isEmpty())
            add(KVerifyFinding::Note, recordKey,
                tr("names no release statement of the %1 version %2 (published before statements were kept)").arg(role, version));
        else
            add(KVerifyFinding::Mismatch, recordKey,
                tr("names no release statement of the %1 version %2, but public keys are listed for %3: clients that check "
                   "signatures refuse it")
                    .arg(role, version, m_brand));
    } else {
        // An empty key stands for an address outside the brand's statement folder; nothing is read
        // in that case.
        const QString key = m_publisher->statementKeyOf(package.statementUrl);
        QByteArray bytes;
        QByteArray etag;
        if (key.isEmpty()) {
            add(KVerifyFinding::Mismatch, recordKey,
                tr("names the statement %1 of the %2 version %3, which is not in the brand's folder \"%4\"")
                    .arg(package.statementUrl, role, version, m_publisher->statementFolderName()));
        } else {
            const KResult read = m_storage->readObject(key, KReleasePublisher::kMaximumRecordBytes, bytes, etag);
            if (!read)
                add(KVerifyFinding::Mismatch, key,
                    read.is(KResult::Kind::NotFound)
                        ? tr("is named by the record as the statement of the %1 version %2, but is not stored").arg(role, version)
                        : read.reason);
            else
                checkStatement(key, bytes, KStatementExpectation{version, state, package.url, package.sha256, package.size});
        }
    }
}

bool KReleaseVerifier::checkStatement(const QString &key, const QByteArray &bytes, const KStatementExpectation &expected)
{
    const KStatementVerifier::Result result = KStatementVerifier(m_trusted).verify(bytes);
    const KReleaseStatement &statement = result.statement;
    switch (result.trust) {
    case KStatementVerifier::Trust::Malformed:
    case KStatementVerifier::Trust::BadSignature:
        // Neither case reaches the field comparison, but the return values differ: after a bad
        // signature checkAllStatements() still goes on to the statement's name and package, while
        // a malformed statement is left at this finding.
        add(KVerifyFinding::Mismatch, key, result.problem);
        return result.trust != KStatementVerifier::Trust::Malformed;
    case KStatementVerifier::Trust::Unsigned:
        if (m_trusted.isEmpty())
            add(KVerifyFinding::Note, key, tr("is not signed (no public keys are listed for %1)").arg(m_brand));
        else
            add(KVerifyFinding::Mismatch, key, tr("is not signed, but public keys are listed for %1").arg(m_brand));
        // Leaves the switch instead of returning, so the fields of an unsigned statement are still
        // compared below.
        break;
    case KStatementVerifier::Trust::Untrusted:
        add(m_trusted.isEmpty() ? KVerifyFinding::Note : KVerifyFinding::Mismatch, key,
            m_trusted.isEmpty() ? tr("%1; no public keys are listed for %2").arg(result.problem, m_brand) : result.problem);
        break;
    case KStatementVerifier::Trust::Signed: {
        QStringList keys;
        // A statement can carry several signatures, as while keys are rotated; the finding names
        // just the signers that are listed.
        for (const KReleaseStatement::Signature &signature : statement.signatures) {
            if (m_trusted.contains(signature.publicKey))
                keys << KStatementVerifier::keyId(signature.publicKey);
        }
        add(KVerifyFinding::Ok, key, tr("signed by %1").arg(keys.join(QStringLiteral(", "))));
        break;
    }
    }
    auto differs = [&](const QString &what, const QString &stated, const QString &recorded) {
        if (!recorded.isEmpty() && stated != recorded)
            add(KVerifyFinding::Mismatch, key, tr("gives %1 \"%2\", but the record gives \"%3\"").arg(what, stated, recorded));
    };
    if (statement.brand != m_brand)
        add(KVerifyFinding::Mismatch, key, tr("is a statement of the brand %1, not %2").arg(statement.brand, m_brand));
    differs(tr("the version"), statement.version, expected.version);
    differs(tr("the state"), statement.state, expected.state);
    differs(tr("the package address"), statement.packageUrl, expected.packageUrl);
    // The recorded digest may be in upper case, so it is lowered first; the statement's digest is
    // compared as it stands.
    differs(tr("the SHA-256"), statement.sha256, expected.sha256.toLower());
    // Compared as text, so the record must hold the plain decimal form: a statement size of
    // 1048576 matches "1048576" but not "01048576".
    differs(tr("the size"), QString::number(statement.size), expected.size);
    return true;
}

void KReleaseVerifier::checkAllStatements(const QStringList &namedKeys)
{
    const QString folder = m_publisher->folder().key(KReleasePublisher::statementFolderName());
    QStringList names;
    const KResult found = m_storage->get_all_objects_in_buket(folder, names, QStringLiteral("json"));
    // A folder that cannot be listed counts as a mismatch, because its statements remain
    // unchecked.
    if (!found) {
        add(KVerifyFinding::Mismatch, folder, found.reason);
        return;
    }
    for (const QString &name : qAsConst(names)) {
        if (m_cancelled)
            return;
        const QString key = folder + QLatin1Char('/') + name;
        if (namedKeys.contains(key))
            continue; // checked with the record
        QByteArray bytes;
        QByteArray etag;
        const KResult read = m_storage->readObject(key, KReleasePublisher::kMaximumRecordBytes, bytes, etag);
        // One unreadable statement is reported and the loop goes on with the next.
        if (!read) {
            add(KVerifyFinding::Mismatch, key, read.reason);
            continue;
        }
        if (!checkStatement(key, bytes, KStatementExpectation()))
            continue;
        // checkStatement() tells just whether the bytes could be read, so they are parsed again to
        // get the fields. Malformed bytes were skipped above, which is why the result of parse()
        // is not looked at.
        KReleaseStatement statement;
        QString problem;
        KReleaseStatement::parse(bytes, &statement, &problem);
        // A statement's name says which version and state it is about.
        const QString stem = name.chopped(5);
        // The five characters cut off are ".json", the ending the listing was asked for.
        // "2.1.released.json" leaves "2.1.released", which must begin with version "2.1", a dot
        // and state "released"; further text may follow the state.
        if (!stem.startsWith(statement.version + QLatin1Char('.') + statement.state))
            add(KVerifyFinding::Mismatch, key, tr("is named for another version or state than it gives (%1, %2)").arg(statement.version, statement.state));
        // Older versions' packages may have been pruned; bytes that differ are a mismatch all the same.
        checkPackage(tr("the package of version %1 (%2)").arg(statement.version, statement.state), statement.packageUrl,
                     statement.sha256, QString::number(statement.size), true);
    }
}

void KReleaseVerifier::checkPackage(const QString &what, const QString &url, const QString &sha256, const QString &size,
                                    bool mayBeGone)
{
    if (m_cancelled)
        return;
    if (url.isEmpty()) {
        add(KVerifyFinding::Mismatch, m_publisher->records().record.key, tr("gives no address of %1").arg(what));
        return;
    }
    // The package is not even read here, as there would be nothing to compare its bytes with.
    if (sha256.isEmpty() || size.isEmpty()) {
        add(KVerifyFinding::Note, url, tr("%1 has no recorded SHA-256 and size to check it with").arg(what));
        return;
    }
    QByteArray digest;
    qint64 bytes = 0;
    const KResult read = readDigest(url, &digest, &bytes);
    if (!read) {
        // Absence is excused just for callers that pass mayBeGone; any other read failure is a
        // mismatch for them too.
        const bool pruned = read.is(KResult::Kind::NotFound) && mayBeGone;
        // A transfer that was broken off says nothing about the package, so it adds no finding.
        if (!m_cancelled)
            add(pruned ? KVerifyFinding::Note : KVerifyFinding::Mismatch, url,
                pruned ? tr("%1 is no longer stored (pruned)").arg(what) : tr("%1: %2").arg(what, read.reason));
        return;
    }
    if (QString::number(bytes) != size || QString::fromLatin1(digest) != sha256.toLower())
        add(KVerifyFinding::Mismatch, url,
            tr("%1 holds %2 bytes with SHA-256 %3, but %4 bytes with SHA-256 %5 were published")
                .arg(what)
                .arg(bytes)
                .arg(QString::fromLatin1(digest), size, sha256));
    else
        add(KVerifyFinding::Ok, url, tr("%1: %2 bytes, SHA-256 %3").arg(what, size, sha256.toLower()));
}

KResult KReleaseVerifier::readDigest(const QString &url, QByteArray *sha256Hex, qint64 *size)
{
    // Entries are made after successful reads only, so a package that could not be read is tried
    // again when another check reaches it.
    const auto known = m_digests.constFind(url);
    if (known != m_digests.constEnd()) {
        *sha256Hex = known->first;
        *size = known->second;
        return KResult::success();
    }
    // A refusal by the callback is kept in m_cancelled, so it ends this transfer and also the
    // checks that would follow. Without a callback nothing is cancelled here.
    auto progress = [&](qint64 done, qint64 total) {
        if (m_progress && !m_progress(url, done, total))
            m_cancelled = true;
        return !m_cancelled;
    };
    if (m_addressCheck) {
        const KAddressReader::Result served = KAddressReader::read(url, progress);
        if (!served.ok) {
            if (served.cancelled)
                return KResult::failure(tr("cancelled"), KResult::Kind::Cancelled);
            // The answer is text, so a missing file is recognised by its wording. The NotFound
            // kind is what lets checkPackage() report a package as pruned.
            const bool missing = served.answer.contains(QLatin1String("404")) || served.answer == KOssBackend::tr("no file is there");
            return KResult::failure(tr("%1 answered \"%2\"").arg(url, served.answer),
                                    missing ? KResult::Kind::NotFound : KResult::Kind::Other);
        }
        *sha256Hex = served.digest.sha256Hex;
        *size = served.digest.size;
    } else {
        // The key is the brand folder plus the last part of the decoded path: "/pkg/App%201.zip"
        // gives "App 1.zip". Host, query and the folders in the address play no part.
        const QString key = m_publisher->folder().key(QUrl(url).path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1));
        QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/verify-XXXXXX.zip"));
        if (!copy.open())
            return KResult::failure(copy.errorString());
        // Opening created the file and fixed its name; it is closed so that the download can write
        // to that path. The file is deleted when copy goes out of scope, on the failure returns
        // too.
        copy.close();
        const KResult downloaded = m_storage->backend().download(key, copy.fileName(), progress);
        if (!downloaded)
            return downloaded.is(KResult::Kind::NotFound) ? KResult::failure(tr("%1 is not stored").arg(key), KResult::Kind::NotFound)
                                                          : KResult::failure(downloaded.reason, downloaded.kind);
        *size = QFileInfo(copy.fileName()).size();
        *sha256Hex = KFileSlice::sha256Hex(copy.fileName(), 0, *size);
    }
    m_digests.insert(url, qMakePair(*sha256Hex, *size));
    return KResult::success();
}
