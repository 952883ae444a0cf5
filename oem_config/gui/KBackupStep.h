#pragma once

#include <QCoreApplication>
#include <QString>

class KSchemeSession;
class QWidget;

// The backup that a step changing many rows or a whole scheme takes first,
// with a progress while it is written and a box naming why when it failed.
class KBackupStep
{
    Q_DECLARE_TR_FUNCTIONS(KBackupStep)

public:
    // Backs the open scheme up before step; false (after telling the user why) when it failed.
    static bool run(QWidget *window, KSchemeSession &session, const QString &step);
};
