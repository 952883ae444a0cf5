#pragma once

#include "KResult.h"
#include "KTransferProgress.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class KOssFunc;
class KReleasePublisher;
class KVersionRecord;
struct KRecordedPackage;
struct KStatementExpectation;

// One thing a verification found about an object of the brand folder.
struct KVerifyFinding
{
    enum Kind {
        Ok,        // checked and matches
        Note,      // could not be checked, or unsigned where no keys are listed
        Mismatch,  // does not match: the bucket was changed, or a statement is forged
    };
    Kind kind = Ok;
    QString object; // a key or an address
    QString text;
};

// Checks what a brand folder publishes against itself: the version record,
// the release statements it names (signatures by the public keys listed for
// the brand, and brand, version, state, package address, SHA-256 and size
// against the record) and the bytes of the packages (read through their
// download address as customers get them, or from the storage when the
// address check is off, and hashed). Nothing is written.
class KReleaseVerifier
{
    Q_DECLARE_TR_FUNCTIONS(KReleaseVerifier)

public:
    KReleaseVerifier(KOssFunc *storage, const QString &brand);
    ~KReleaseVerifier();

    // The public keys listed for the brand and the address check, from KvUpgrade.settings.ini.
    void configureFromSettings(const QString &deploymentIniPath);
    void setTrustedKeys(const QList<QByteArray> &keys) { m_trusted = keys; }
    // Whether packages are read through their download address (as the release
    // check does) or from the storage by key.
    void setAddressCheck(bool on) { m_addressCheck = on; }
    void setProgress(const KTransferCallback &progress) { m_progress = progress; }

    // The record, the statements it names and the packages of the released
    // and the test version; with all also every statement in the folder
    // "releases" with the package it names, and the previous version's package.
    // Fails, naming the first mismatch and how many there are, when anything
    // does not match or cannot be read; findings() holds everything checked.
    KResult verify(bool all = false);
    // Whether the released version verifies: its statement and its package's bytes.
    KResult verifyReleased();
    // Whether the statement the record names for its released version verifies
    // (signatures, and the fields against this record as the caller read it),
    // leaving the package's bytes to a caller that checks them itself.
    KResult verifyReleasedStatement(const KVersionRecord &record);

    const QList<KVerifyFinding> &findings() const { return m_findings; }
    int mismatches() const;

private:
    KResult run(bool all, bool releasedOnly);
    // Fails naming the first mismatch found, and how many there are.
    KResult outcome() const;
    void checkStatementOf(const QString &role, const QString &version, const QString &state, const KRecordedPackage &package);
    void checkVersion(const QString &role, const QString &version, const QString &state, const KRecordedPackage &package);
    // Verifies a statement's signatures and returns whether it could be read.
    bool checkStatement(const QString &key, const QByteArray &bytes, const KStatementExpectation &expected);
    void checkAllStatements(const QStringList &namedKeys);
    // Reads the package at url (or its key) and compares it with sha256 and size.
    void checkPackage(const QString &what, const QString &url, const QString &sha256, const QString &size, bool mayBeGone);
    KResult readDigest(const QString &url, QByteArray *sha256Hex, qint64 *size);
    void add(KVerifyFinding::Kind kind, const QString &object, const QString &text);

    KOssFunc *m_storage;
    QString m_brand;
    QList<QByteArray> m_trusted;
    bool m_addressCheck = true;
    KTransferCallback m_progress;
    std::unique_ptr<KReleasePublisher> m_publisher;
    QList<KVerifyFinding> m_findings;
    QHash<QString, QPair<QByteArray, qint64>> m_digests; // by address: what was read once
    bool m_cancelled = false;
};
