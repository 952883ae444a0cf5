#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QWidget;

// Every modal message box, choice, file/folder picker and input prompt of the
// tools goes through here. The programs get the real dialogs; tests switch on
// the test hook, queue answers and read back exactly what was asked.
namespace KModal {

enum class Kind { Information, Question, Warning, Critical, Choice, OpenFile, SaveFile, Folder, Input, Password };

struct Shown
{
    Kind kind;
    QString title;
    QString text;
    QStringList buttons;
    // What an input prompt's field held when it was shown, or where a file or folder picker started.
    QString initialText = QString();
};

namespace TestHook {
// While enabled no dialog is shown: each one takes the next queued answer, or
// its cancel answer when the queue is empty, and is recorded.
void enable();
void disable();
bool isEnabled();
// A QMessageBox::StandardButton for boxes, an index for choices, a QString for
// pickers and prompts (a null QVariant cancels a prompt).
void pushAnswer(const QVariant &answer);
int pendingAnswers();
// Removes and returns the queued answers, for a test that means to leave some unused.
QList<QVariant> takePendingAnswers();
QList<Shown> shown();
Shown last();
// clear() and disable() drop the queue; an answer still queued then was meant
// for a box that never came, so they hand it to this handler first (the test
// support turns it into a failure of the running test). Returns the handler it replaces.
using UnusedAnswersHandler = std::function<void(const QList<QVariant> &unused, const QList<Shown> &shown)>;
UnusedAnswersHandler setUnusedAnswersHandler(UnusedAnswersHandler handler);
void clear();
}

// Used by the seam's own dialogs: true when the test hook answered, with the answer.
bool takeTestAnswer(const Shown &shown, QVariant *answer);

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// A question with buttons of its own texts; returns the index of the button
// pressed, or -1 when the box was closed without one (only possible when
// escapeIndex is -1 and the window is closed).
int choice(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons,
           int defaultIndex, int escapeIndex = -1);

QString openFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                     const QString &filter = QString());
QString saveFileName(QWidget *parent, const QString &caption, const QString &dir = QString(),
                     const QString &filter = QString());
QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir = QString());

}
