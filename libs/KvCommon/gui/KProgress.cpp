/*
 * Lets a long loop on the GUI thread show its progress and be cancelled: the loop calls step(),
 * which from time to time updates the dialog and processes pending events, and whose answer says
 * whether to go on. One guard object, shared by the whole program, holds the running progresses
 * and a count of pauses, and filters the application's events while the first is not empty and the
 * second is zero. A progress joins the guard in its constructor and leaves it in finish(), which
 * the destructor calls too. The dialog exists only for part of that time, so its cancelled state
 * is copied into the progress before it is destroyed.
 */
#include "KProgress.h"

#include <QApplication>
#include <QCloseEvent>
#include <QProgressDialog>
#include <QWidget>

namespace {
constexpr int kScale = 10000;
constexpr qint64 kUpdateEveryMs = 50;
constexpr qint64 kShowAfterMs = 400;
}

// Swallows the user's input for every window but the progress dialogs while
// work runs, installed on the application as long as some progress is running
// and no box is being asked.
class KProgressInputGuard : public QObject
{
public:
    static KProgressInputGuard &instance()
    {
        static KProgressInputGuard guard;
        return guard;
    }

    void add(KProgress *progress)
    {
        m_running.append(progress);
        update();
    }
    void remove(KProgress *progress)
    {
        m_running.removeAll(progress);
        update();
    }
    const QList<KProgress *> &running() const { return m_running; }
    bool isPaused() const { return m_pauses > 0; }
    // Pauses are counted, so nested boxes work: input is blocked again only when the last pause
    // has ended. The dialogs are destroyed here, and step() makes no new one while the count is
    // above zero.
    void pause()
    {
        ++m_pauses;
        for (KProgress *progress : qAsConst(m_running))
            progress->closeDialog();
        update();
    }
    void resume()
    {
        --m_pauses;
        // Restarting the clock makes each dialog wait its full delay again, so it does not flash
        // up the moment a box is answered.
        for (KProgress *progress : qAsConst(m_running))
            progress->m_sinceStart.restart();
        update();
    }

protected:
    // Returning true ends the event here. Paint, timer and other events pass, which keeps the
    // windows drawn while input is blocked.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUserInput(event->type()) || !watched->isWidgetType())
            return false;
        const auto *widget = static_cast<QWidget *>(watched);
        for (const KProgress *progress : qAsConst(m_running)) {
            if (progress->ownsWidget(widget))
                return false;
        }
        // A close event starts out accepted, and QWidget::close() reads that flag afterwards.
        // Filtering the event alone would still let the window close.
        if (event->type() == QEvent::Close)
            event->ignore();
        return true;
    }

private:
    static bool isUserInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    // Brings the installed filter in line with the list and the pause count; it must follow each
    // change to either. qApp is null when no application object exists.
    void update()
    {
        const bool wanted = !m_running.isEmpty() && m_pauses == 0 && qApp;
        if (wanted == m_installed)
            return;
        if (wanted)
            qApp->installEventFilter(this);
        else if (qApp)
            qApp->removeEventFilter(this);
        m_installed = wanted;
    }

    QList<KProgress *> m_running;
    int m_pauses = 0;
    bool m_installed = false;
};

// Input is blocked from here on, well before a dialog is visible. The maximum is kept at 1 or more
// because scaled() divides by it.
KProgress::KProgress(QWidget *parent, const QString &label, qint64 maximum, bool cancellable)
    : m_parent(parent)
    , m_label(label)
    , m_cancellable(cancellable)
    , m_maximum(qMax<qint64>(1, maximum))
{
    m_sinceStart.start();
    m_sinceUpdate.start();
    KProgressInputGuard::instance().add(this);
}

KProgress::~KProgress()
{
    finish();
}

// May be called repeatedly: the flag makes a second call, such as the destructor's after an
// explicit one, do nothing.
void KProgress::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    closeDialog();
    KProgressInputGuard::instance().remove(this);
}

namespace {
// Nothing here sets it back to false, so a cancellable progress made after cancelAll() is
// cancelled at its first step.
bool everythingCancelled = false;
}

void KProgress::cancelAll()
{
    everythingCancelled = true;
}

bool KProgress::isBusy()
{
    return !KProgressInputGuard::instance().running().isEmpty();
}

// Maps the work's qint64 count to the int range of the dialog. Clamping comes first, so 250 of
// 1000 gives 2500 and 1200 of 1000 gives 10000.
int KProgress::scaled(qint64 value) const
{
    return static_cast<int>(qBound<qint64>(0, value, m_maximum) * kScale / m_maximum);
}

// The dialog is made only when it is to be seen, and destroyed rather than
// hidden: QProgressDialog shows itself from its own timer, which must never
// bring it back over a box or after the work.
void KProgress::showDialog()
{
    m_dialog = std::make_unique<QProgressDialog>(m_label, m_cancellable ? QObject::tr("Cancel") : QString(), 0, kScale,
                                                 m_parent);
    m_dialog->setWindowModality(Qt::WindowModal);
    // Without these two settings the dialog would reset and hide itself on reaching its maximum,
    // though the work may still go on or raise the maximum.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setValue(m_value);
    m_dialog->show();
}

void KProgress::closeDialog()
{
    if (!m_dialog)
        return;
    m_canceled = m_canceled || m_dialog->wasCanceled();
    m_dialog.reset();
}

bool KProgress::ownsWidget(const QWidget *widget) const
{
    return m_dialog && (widget == m_dialog.get() || m_dialog->isAncestorOf(widget));
}

// Between updates a call costs little more than a clock reading: a loop of two seconds updates
// about 40 times, however many rows it has. A value at or above the maximum skips the throttle, so
// the last step is always processed.
bool KProgress::step(qint64 value)
{
    m_canceled = m_canceled || (m_cancellable && everythingCancelled);
    if (m_finished)
        return !m_canceled;
    if (m_sinceUpdate.elapsed() >= kUpdateEveryMs || value >= m_maximum) {
        m_sinceUpdate.restart();
        m_value = scaled(value);
        if (!m_dialog && !KProgressInputGuard::instance().isPaused() && m_sinceStart.elapsed() >= kShowAfterMs)
            showDialog();
        if (m_dialog)
            m_dialog->setValue(m_value);
        QCoreApplication::processEvents();
        // The dialog is tested again because the events just processed may have opened a box,
        // whose pause destroys it.
        m_canceled = m_canceled || (m_dialog && m_dialog->wasCanceled());
    }
    return !m_canceled;
}

void KProgress::setLabel(const QString &label)
{
    m_label = label;
    if (m_dialog)
        m_dialog->setLabelText(label);
}

void KProgress::setMaximum(qint64 maximum)
{
    m_maximum = qMax<qint64>(1, maximum);
}

bool KProgress::wasCanceled() const
{
    return m_canceled || (m_dialog && m_dialog->wasCanceled());
}

// The returned function holds a plain pointer to this progress. A total of 0 becomes a maximum of
// 1.
KProgressCallback KProgress::callback()
{
    return [this](qint64 done, qint64 total) {
        setMaximum(total);
        return step(done);
    };
}

KProgress::ModalPause::ModalPause()
{
    KProgressInputGuard::instance().pause();
}

KProgress::ModalPause::~ModalPause()
{
    KProgressInputGuard::instance().resume();
}
