#pragma once

#include <QString>
#include <QStringList>

// Where KvOss keeps its objects. Read from the deployment's settings file
// (group "storage"); environment variables override single values.
struct KOssSettings
{
    QString backend = QStringLiteral("local"); // "local" or "s3"
    QString localFolder;                       // bucket folder of the local backend
    QString endpoint;
    QString bucket;
    QString region;
    bool pathStyle = true;
    QString publicUrlPrefix;
    QString profile;
    // Publish on a service whose conditional writes do not keep two publishers
    // from overwriting each other (the risk is the operator's).
    bool acceptUnguardedWrites = false;

    static KOssSettings load(const QString &iniPath);
    // The group of the settings file that load reads, and its keys.
    static QString group();
    static QStringList keys();
};
