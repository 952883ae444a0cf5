/*
 * Shows the backups it is given as a flat list, newest order or not, just as they come, and
 * returns the picked one as an index into that list. The constructor fills one row per backup, and
 * choose() runs the dialog, or takes a test's answer in its place. The static text helpers word a
 * backup the same way for the rows, the test lines and callers outside the dialog.
 */
#include "KRestoreBackupDialog.h"

#include "KModal.h"
#include "KProgress.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString prompt()
{
    return KRestoreBackupDialog::tr("Choose the backup to restore:");
}

// Shown in this computer's time, whichever zone the copy was taken in.
QString timeText(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

}

KRestoreBackupDialog::KRestoreBackupDialog(const QList<KSchemeBackup::Entry> &backups, QWidget *parent)
    : QDialog(parent)
    , m_backups(backups)
    , m_list(new QTreeWidget(this))
{
    setWindowTitle(tr("Restore backup"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt(), this));
    m_list->setHeaderLabels({tr("Scheme"), tr("Time"), tr("Before")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    // Row n must stay backup n, because choose() returns the row number as the index. Sorting the
    // view would break that.
    for (const KSchemeBackup::Entry &backup : backups)
        m_list->addTopLevelItem(new QTreeWidgetItem({backup.scheme, timeText(backup.time), stepText(backup.step)}));
    // With no backups the item is null, no row is current, and choose() returns -1 even after OK.
    m_list->setCurrentItem(m_list->topLevelItem(0));
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Restore..."));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(520, 360);
}

QString KRestoreBackupDialog::stepText(const QString &step)
{
    static const std::pair<const char *, const char *> knownSteps[] = {
        {"merge", QT_TR_NOOP("Merge")},
        {"set-all", QT_TR_NOOP("Set all")},
        {"delete-scheme", QT_TR_NOOP("Delete scheme")},
        {"drop-table", QT_TR_NOOP("Drop table")},
        {"excel-import", QT_TR_NOOP("Excel import")},
        {"json-import", QT_TR_NOOP("Json import")},
        {"restore", QT_TR_NOOP("Restore")},
    };
    for (const auto &[name, text] : knownSteps) {
        if (step == QLatin1String(name))
            return tr(text);
    }
    // A step missing from the table is still made readable, untranslated: "new-step" becomes "New
    // step". An empty step stays empty, as it has no first letter to change.
    QString text = step;
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

QString KRestoreBackupDialog::describe(const KSchemeBackup::Entry &backup)
{
    return tr("%1 - %2 - before: %3").arg(backup.scheme, timeText(backup.time), stepText(backup.step));
}

int KRestoreBackupDialog::choose()
{
    const KProgress::ModalPause pause;
    QStringList lines;
    for (const KSchemeBackup::Entry &backup : qAsConst(m_backups))
        lines.append(describe(backup));
    QVariant answer;
    // A test's answer is range-checked: with three backups 0 to 2 pass, while 3 or an invalid
    // answer gives -1.
    if (KModal::takeTestAnswer({KModal::Kind::Choice, windowTitle(), prompt(), lines}, &answer))
        return answer.isValid() && answer.toInt() >= 0 && answer.toInt() < m_backups.size() ? answer.toInt() : -1;
    if (exec() != Accepted || !m_list->currentItem())
        return -1;
    return m_list->indexOfTopLevelItem(m_list->currentItem());
}
