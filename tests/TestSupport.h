#pragma once

#include "KResult.h"

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Verifies that a step succeeded; a failure shows the result's message.
#define KVERIFY_RESULT(expression)                                                                                     \
    do {                                                                                                               \
        const KResult kvVerifiedResult = (expression);                                                                 \
        QVERIFY2(kvVerifiedResult, qPrintable(kvVerifiedResult.message()));                                            \
    } while (false)

class QAbstractItemView;
class QModelIndex;
class QWidget;

// Helpers for tests that need the files a tool reads beside its executable.
namespace TestSupport {

// The test executable's own folder, emptied of what earlier runs left there
// (config/, bmp/, product.mdb, KvOemConfig.settings.ini), ready for a fixture.
QString freshAppFolder();

// Writes an SQLite file at path with the given statements run in one transaction.
bool writeSqlite(const QString &path, const QStringList &statements);

// Rows of sql read straight from an SQLite file, past every model: each row's
// values joined by "|", NULL as "NULL"; {"ERROR"} when the statement fails.
QStringList readRows(const QString &path, const QString &sql);

// The first column of sql's rows, as the file stores the values.
QVariantList readColumn(const QString &path, const QString &sql);

// Writes config/oem.json beside the executable with the given entries.
bool writeOemConfig(const QJsonArray &entries);

// Points TMPDIR at a fresh folder beside the executable, so that a test never
// touches the user's own temporary files.
bool useOwnTempFolder();

// Makes the shared storage client a local-folder bucket in folder.
void useLocalBucket(const QString &folder);

// Runs the AWS SDK for JavaScript (bench/s3peer.js) against the S3 server: its
// standard output, or "<peer failed>".
QByteArray s3Peer(const QString &endpoint, const QString &bucket, const QStringList &arguments);

// Folder of the real Access sample files, or empty when they are not there.
QString accessSamplesFolder();

// Path of a file in tests/fixtures.
QString fixture(const QString &name);

// Path of a helper program built beside the tests (tests/tools/<name>).
QString testTool(const QString &name);

// Runs kv_oss_client once for each command, all at once, on the bucket that
// storage names ("local <folder>" or "s3 <endpoint> <bucket>"): the standard
// output of each, or "<failed> " and its errors.
QList<QByteArray> runOssClients(const QStringList &storage, const QList<QStringList> &commands);

// Clicks the button named objectName in window with the mouse, as a user
// does: a disabled button does nothing. False when window has no such button.
bool clickButton(QWidget *window, const QString &objectName);

enum Click { SingleClick, DoubleClick };
// Clicks the item at index of view with the mouse; false when index is not in view.
bool clickItem(QAbstractItemView *view, const QModelIndex &index, Click click = SingleClick);

// Writes text to a file, creating its folder.
bool writeFile(const QString &path, const QByteArray &content);

// While it lives, collects Qt's warnings of a connection that was not made
// (a slot connected by name whose signal the widget lacks, a signal or slot
// named in a string that does not exist) and passes every message on.
class ConnectionWarnings
{
public:
    ConnectionWarnings();
    ~ConnectionWarnings();
    ConnectionWarnings(const ConnectionWarnings &) = delete;
    ConnectionWarnings &operator=(const ConnectionWarnings &) = delete;

    // The warnings seen so far, one per line; empty when there were none.
    QString seen() const;
};

// Another program (the test tool kv_scheme_lock_holder) holding the lock of
// the scheme file it was started on, until stopped or killed.
class SchemeLockHolder
{
public:
    SchemeLockHolder() = default;
    // Stops the program when it still runs.
    ~SchemeLockHolder();
    SchemeLockHolder(const SchemeLockHolder &) = delete;
    SchemeLockHolder &operator=(const SchemeLockHolder &) = delete;

    // True once the program holds the lock of schemePath.
    bool start(const QString &schemePath);
    qint64 pid() const { return m_process.processId(); }
    // Ends as the program would, letting go of the lock.
    bool stop();
    // Ends with the lock still on disk, as a program that crashed leaves it.
    void kill();

private:
    QProcess m_process;
};
}
