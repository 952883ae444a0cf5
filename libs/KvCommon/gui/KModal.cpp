/*
 * Shows message boxes, choices and file pickers, or answers them from a queue while the test hook
 * is enabled. Each dialog function first describes itself to takeTestAnswer, which records the
 * description and hands out the next answer; only when that returns false does a real Qt dialog
 * open. The queue, the record and the enabled flag live in one static HookState without locking,
 * so they belong to a single thread. Tests enable the hook, push answers in the order the dialogs
 * will come, and end with clear or disable, which report leftovers.
 */
#include "KModal.h"
#include "KProgress.h"

#include <QFileDialog>
#include <QPushButton>
#include <QQueue>

#include <utility>

namespace KModal {

namespace {

struct HookState
{
    bool enabled = false;
    QQueue<QVariant> answers;
    QList<Shown> shown;
};

// Created on first use, so the state exists whenever a caller asks for it, whatever the order in
// which other statics are built.
HookState &hook()
{
    static HookState state;
    return state;
}

// Kept outside HookState because disable() replaces that whole object; the handler survives and
// serves the next test as well.
TestHook::UnusedAnswersHandler &unusedAnswersHandler()
{
    static TestHook::UnusedAnswersHandler handler;
    return handler;
}

void reportUnusedAnswers()
{
    HookState &state = hook();
    // Without a handler the queue is left as it is; the callers drop it themselves.
    if (state.answers.isEmpty() || !unusedAnswersHandler())
        return;
    // The answers are copied and the queue emptied before the handler runs, so a handler that
    // calls clear() or disable() does not get the same answers reported again.
    const QList<QVariant> unused = state.answers;
    state.answers.clear();
    unusedAnswersHandler()(unused, state.shown);
}

QMessageBox::StandardButton messageBox(QMessageBox::Icon icon, Kind kind, QWidget *parent, const QString &title,
                                       const QString &text, QMessageBox::StandardButtons buttons,
                                       QMessageBox::StandardButton defaultButton)
{
    const KProgress::ModalPause pause;
    QVariant answer;
    if (takeTestAnswer({kind, title, text, {}}, &answer)) {
        if (answer.isValid())
            return static_cast<QMessageBox::StandardButton>(answer.toInt());
        // With no answer queued, the most cautious button on offer is taken: No, then Cancel, then
        // Ok. A Yes/No question thus gives No, and a plain Ok box gives Ok.
        if (buttons.testFlag(QMessageBox::No))
            return QMessageBox::No;
        if (buttons.testFlag(QMessageBox::Cancel))
            return QMessageBox::Cancel;
        return QMessageBox::Ok;
    }
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}

namespace TestHook {
void enable() { hook().enabled = true; }
void disable()
{
    // Has to come before the reset, which wipes both the answers and the record of shown dialogs
    // that the handler receives.
    reportUnusedAnswers();
    hook() = HookState();
}
bool isEnabled() { return hook().enabled; }
void pushAnswer(const QVariant &answer) { hook().answers.enqueue(answer); }
int pendingAnswers() { return hook().answers.size(); }
// Emptying the queue this way bypasses the handler, so a later clear() or disable() finds nothing
// to report.
QList<QVariant> takePendingAnswers()
{
    const QList<QVariant> answers = hook().answers;
    hook().answers.clear();
    return answers;
}
QList<Shown> shown() { return hook().shown; }
// With nothing recorded this gives an Information entry with empty texts, so a test can compare
// fields without checking first.
Shown last() { return hook().shown.isEmpty() ? Shown{Kind::Information, {}, {}, {}} : hook().shown.last(); }
UnusedAnswersHandler setUnusedAnswersHandler(UnusedAnswersHandler handler)
{
    return std::exchange(unusedAnswersHandler(), std::move(handler));
}
// Unlike disable(), this leaves the hook enabled, so dialogs that follow are still answered from
// the queue.
void clear()
{
    reportUnusedAnswers();
    hook().answers.clear();
    hook().shown.clear();
}
}

bool takeTestAnswer(const Shown &shown, QVariant *answer)
{
    HookState &state = hook();
    if (!state.enabled)
        return false;
    // Recorded even when the queue is empty, so a test also sees the dialogs it had no answer for.
    state.shown.append(shown);
    *answer = state.answers.isEmpty() ? QVariant() : state.answers.dequeue();
    return true;
}

QMessageBox::StandardButton information(QWidget *parent, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Information, Kind::Information, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton question(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Question, Kind::Question, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton warning(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Warning, Kind::Warning, parent, title, text, buttons, defaultButton);
}

QMessageBox::StandardButton critical(QWidget *parent, const QString &title, const QString &text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton defaultButton)
{
    return messageBox(QMessageBox::Critical, Kind::Critical, parent, title, text, buttons, defaultButton);
}

int choice(QWidget *parent, const QString &title, const QString &text, const QStringList &buttons,
           int defaultIndex, int escapeIndex)
{
    const KProgress::ModalPause pause;
    QVariant answer;
    // The queued index is returned without a check against the number of buttons. An empty queue
    // counts as escape.
    if (takeTestAnswer({Kind::Choice, title, text, buttons}, &answer))
        return answer.isValid() ? answer.toInt() : escapeIndex;

    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    QList<QPushButton *> pushButtons;
    for (const QString &caption : buttons)
        pushButtons.append(box.addButton(caption, QMessageBox::AcceptRole));
    if (defaultIndex >= 0 && defaultIndex < pushButtons.size())
        box.setDefaultButton(pushButtons.at(defaultIndex));
    // The buttons all have the accept role, so with two or more of them Qt finds no escape button
    // by itself; it has to be named here for the Escape key to work.
    if (escapeIndex >= 0 && escapeIndex < pushButtons.size())
        box.setEscapeButton(pushButtons.at(escapeIndex));
    box.exec();
    // When no button was clicked the cast gives null, which is not in the list, so indexOf returns
    // -1.
    return pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
}

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const KProgress::ModalPause pause;
    QVariant answer;
    if (takeTestAnswer({Kind::OpenFile, caption, filter, {}, dir}, &answer))
        return answer.toString();
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    const KProgress::ModalPause pause;
    QVariant answer;
    if (takeTestAnswer({Kind::SaveFile, caption, filter, {}, dir}, &answer))
        return answer.toString();
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    const KProgress::ModalPause pause;
    QVariant answer;
    // This picker has no filter, so the start folder is recorded as the text as well as the
    // initial text.
    if (takeTestAnswer({Kind::Folder, caption, dir, {}, dir}, &answer))
        return answer.toString();
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

}
