#pragma once

#include "KSchemeBackup.h"

#include <QDialog>

class QTreeWidget;

// Lists backups by scheme, time and step and lets the user pick one.
class KRestoreBackupDialog : public QDialog
{
    Q_OBJECT
public:
    KRestoreBackupDialog(const QList<KSchemeBackup::Entry> &backups, QWidget *parent = nullptr);

    // The index of the chosen backup, or -1 when none was chosen.
    int choose();

    // One line naming a backup: scheme, time and step.
    static QString describe(const KSchemeBackup::Entry &backup);
    // The step as the user reads it: "set-all" -> "Set all".
    static QString stepText(const QString &step);

private:
    QList<KSchemeBackup::Entry> m_backups;
    QTreeWidget *m_list;
};
