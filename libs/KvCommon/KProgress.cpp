/*
 * Wraps a QProgressDialog whose range is fixed at 0 to kScale, while callers count in their own
 * 64-bit units. step converts the value, lets pending events run and remembers a cancel for good.
 */
#include "KProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace {
constexpr int kScale = 10000;
constexpr qint64 kUpdateEveryMs = 50;
}

KProgress::KProgress(QWidget *parent, const QString &label, qint64 maximum, bool cancellable)
    : m_dialog(std::make_unique<QProgressDialog>(label, cancellable ? QObject::tr("Cancel") : QString(), 0, kScale,
                                                 parent))
    , m_maximum(qMax<qint64>(1, maximum))
{
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setMinimumDuration(400);
    // Otherwise the dialog would reset and hide itself on reaching its maximum, though the caller
    // may still go on.
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setValue(0);
    m_sinceUpdate.start();
}

KProgress::~KProgress()
{
    m_dialog->close();
}

int KProgress::scaled(qint64 value) const
{
    // Multiplied in 64 bits before dividing: 50 of 200 gives 2500. m_maximum is at least 1, so the
    // division is always defined.
    return static_cast<int>(qBound<qint64>(0, value, m_maximum) * kScale / m_maximum);
}

bool KProgress::step(qint64 value)
{
    // The final value passes the throttle, so the bar can reach its end.
    if (m_sinceUpdate.elapsed() >= kUpdateEveryMs || value >= m_maximum) {
        m_sinceUpdate.restart();
        m_dialog->setValue(scaled(value));
        QCoreApplication::processEvents();
        m_canceled = m_canceled || m_dialog->wasCanceled();
    }
    return !m_canceled;
}

void KProgress::setLabel(const QString &label)
{
    m_dialog->setLabelText(label);
}

void KProgress::setMaximum(qint64 maximum)
{
    m_maximum = qMax<qint64>(1, maximum);
}

bool KProgress::wasCanceled() const
{
    return m_canceled;
}
