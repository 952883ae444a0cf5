/*
 * Sets up files, storage settings and helper processes for tests, works widgets with the mouse,
 * and reads results back. The SQLite helpers each open a connection of their own under a random
 * name, so they don't disturb the connections of the code under test. The process helpers block
 * until the child answers, ends or runs out of time, and they report trouble in their return value
 * instead of failing the test. The connection watcher keeps its state at file level, which limits
 * it to one at a time.
 */
#include "TestSupport.h"

#include "KOssFunc.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDebug>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace TestSupport {

QString freshAppFolder()
{
    QDir app(QCoreApplication::applicationDirPath());
    // The results of the removals go unchecked, so an entry that does not exist is no error.
    for (const QString &folder : {QStringLiteral("config"), QStringLiteral("bmp")})
        QDir(app.filePath(folder)).removeRecursively();
    for (const QString &file : {QStringLiteral("product.mdb"), QStringLiteral("KvOemConfig.settings.ini")})
        QFile::remove(app.filePath(file));
    return app.absolutePath();
}

bool writeSqlite(const QString &path, const QStringList &statements)
{
    // SQLite creates a missing file but not a missing folder. A file already there is kept, and
    // the statements run on what it holds.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QString name = QUuid::createUuid().toString();
    bool ok = true;
    {
        // The inner block destroys db and query before removeDatabase() runs; Qt warns that a
        // connection is still in use when a copy of it is alive.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        ok = db.open() && db.transaction();
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            // After the first failure the other statements are skipped and the commit is not
            // reached. Closing the connection then rolls the transaction back, so the file gets
            // all of the statements or none.
            if (ok && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                ok = false;
            }
        }
        ok = ok && db.commit();
        // Assigning an empty query releases the last statement, which would otherwise still belong
        // to the connection being closed.
        query = QSqlQuery();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QStringList readRows(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QStringList result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Read-only also means that a wrong path fails to open instead of leaving a new empty
        // database behind.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        if (!db.open() || !query.exec(sql))
            return {QStringLiteral("ERROR")};
        while (query.next()) {
            QStringList values;
            // A row of 1, null and "a" becomes "1|NULL|a". A stored text "NULL" looks the same as
            // a null here; use readColumn() where the difference matters.
            for (int i = 0; i < query.record().count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            result << values.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return result;
}

QVariantList readColumn(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QVariantList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery query(db);
        // A failed open or statement gives an empty list, the same as a query without rows.
        if (db.open() && query.exec(sql)) {
            while (query.next())
                values.append(query.value(0));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return values;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A write that takes fewer bytes than content holds counts as a failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool writeOemConfig(const QJsonArray &entries)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config/oem.json"));
    return writeFile(path, QJsonDocument(QJsonObject{{QStringLiteral("array_config"), entries}}).toJson());
}

bool useOwnTempFolder()
{
    const QString tmp = QCoreApplication::applicationDirPath() + QStringLiteral("/tmp");
    QDir(tmp).removeRecursively();
    if (!QDir().mkpath(tmp))
        return false;
    // This changes the environment of the test process itself. Programs started later inherit it,
    // and on Unix Qt takes its temporary path from it, so call this before creating temporary
    // files.
    qputenv("TMPDIR", QFile::encodeName(tmp));
    return true;
}

void useLocalBucket(const QString &folder)
{
    KOssSettings settings;
    settings.backend = QStringLiteral("local");
    settings.localFolder = folder;
    KOssFunc::resetOssFunc();
    KOssFunc::configure(settings);
}

QByteArray s3Peer(const QString &endpoint, const QString &bucket, const QStringList &arguments)
{
    QProcess node;
    node.start(QStringLiteral("node"),
               QStringList{QStringLiteral("--no-warnings"), QStringLiteral(KV_SOURCE_DIR "/bench/s3peer.js"),
                           endpoint, bucket}
                   + arguments);
    // waitForFinished() is also false when node could not be started, so a missing node ends here
    // too, without the two-minute wait.
    if (!node.waitForFinished(120000) || node.exitCode() != 0) {
        qWarning().noquote() << "s3peer failed:" << node.readAllStandardError();
        return QByteArray("<peer failed>");
    }
    return node.readAllStandardOutput();
}

QString fixture(const QString &name)
{
    return QStringLiteral(KV_SOURCE_DIR "/tests/fixtures/") + name;
}

QString testTool(const QString &name)
{
    // Built from the executable's folder, so the current directory of the test run does not
    // matter.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../tools/") + name);
}

QList<QByteArray> runOssClients(const QStringList &storage, const QList<QStringList> &commands)
{
    QList<QProcess *> processes;
    // Every process is started before the first wait below; waiting inside this loop would run the
    // clients one after another.
    for (const QStringList &command : commands) {
        auto *process = new QProcess;
        process->start(testTool(QStringLiteral("kv_oss_client")), storage + command);
        processes.append(process);
    }
    QList<QByteArray> outputs;
    for (QProcess *process : qAsConst(processes)) {
        // Outputs follow the order of commands, whichever client ends first. The limit of five
        // minutes applies to each wait, not to the whole list, and deleting a process that is
        // still running kills it.
        const bool finished = process->waitForFinished(300000);
        outputs.append(finished && process->exitCode() == 0 ? process->readAllStandardOutput()
                                                            : "<failed> " + process->readAllStandardError());
        delete process;
    }
    return outputs;
}

QString accessSamplesFolder()
{
    const QString folder = qEnvironmentVariable("KV_TESTDATA_ACCESS");
    // An unset variable and a path that is not a folder both give the empty string.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? QFileInfo(folder).absoluteFilePath() : QString();
}

bool clickButton(QWidget *window, const QString &objectName)
{
    auto *button = window->findChild<QAbstractButton *>(objectName);
    if (!button)
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool clickItem(QAbstractItemView *view, const QModelIndex &index, Click click)
{
    // An index of another model, such as the source model behind a proxy, is refused because the
    // view could not place it.
    if (!index.isValid() || index.model() != view->model())
        return false;
    view->scrollTo(index);
    // visualRect() is in viewport coordinates, so it is read after the scrolling and the click
    // goes to the viewport. A hidden item has an empty rectangle.
    const QRect item = view->visualRect(index);
    if (item.isEmpty())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    // A widget gets a double click as a click followed by the double-click event.
    if (click == DoubleClick)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    return true;
}

namespace {

// A Qt message handler is a plain function without an object, so its state lives here. Only one
// ConnectionWarnings may exist at a time: a second would store watchConnections as the previous
// handler, and the function would then call itself without end.
QtMessageHandler previousHandler = nullptr;
QStringList connectionWarnings;

void watchConnections(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const char *const parts[] = {"No matching signal", "No such signal", "No such slot",
                                        "QObject::connect", "connectSlotsByName"};
    for (const char *part : parts) {
        // The break keeps a message from being listed twice: "QObject::connect: No such slot ..."
        // contains two of the parts.
        if (message.contains(QLatin1String(part))) {
            connectionWarnings.append(message);
            break;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

}

ConnectionWarnings::ConnectionWarnings()
{
    // The list outlives the object that filled it, so each watcher starts by emptying it.
    connectionWarnings.clear();
    previousHandler = qInstallMessageHandler(watchConnections);
}

ConnectionWarnings::~ConnectionWarnings()
{
    qInstallMessageHandler(previousHandler);
    previousHandler = nullptr;
}

QString ConnectionWarnings::seen() const
{
    return connectionWarnings.join(QLatin1Char('\n'));
}


SchemeLockHolder::~SchemeLockHolder()
{
    // Tries the orderly end first and kills only if that fails. When stop() is false because the
    // program ended with an error, kill() finds nothing left to end.
    if (m_process.state() != QProcess::NotRunning && !stop())
        kill();
}

bool SchemeLockHolder::start(const QString &schemePath)
{
    m_process.start(testTool(QStringLiteral("kv_scheme_lock_holder")), {schemePath});
    // A running program need not hold the lock yet, so this waits for its line "held". On false
    // the process may still be running; the destructor ends it.
    return m_process.waitForStarted() && m_process.waitForReadyRead(10000)
           && m_process.readLine().trimmed() == "held";
}

bool SchemeLockHolder::stop()
{
    // The end of its input is what tells the program to finish.
    m_process.closeWriteChannel();
    return m_process.waitForFinished(10000) && m_process.exitStatus() == QProcess::NormalExit
           && m_process.exitCode() == 0;
}

void SchemeLockHolder::kill()
{
    m_process.kill();
    // Waiting lets QProcess notice the end, so that the destructor finds it not running and does
    // not call stop().
    m_process.waitForFinished(10000);
}
}
