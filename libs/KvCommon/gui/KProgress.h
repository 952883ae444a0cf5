#pragma once

#include "KProgressCallback.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// Progress of work done on the GUI thread. From the moment it is made until
// it ends, the program takes no input but the progress dialog's Cancel, so a
// click cannot start other work in the middle of this one. The dialog appears
// only when the work takes longer than a moment; updates are throttled so
// that even a loop over a million rows pays almost nothing for them.
class KProgress
{
public:
    KProgress(QWidget *parent, const QString &label, qint64 maximum, bool cancellable = true);
    ~KProgress();
    KProgress(const KProgress &) = delete;
    KProgress &operator=(const KProgress &) = delete;

    // Reports value (0..maximum); false once the user has cancelled.
    bool step(qint64 value);
    void setLabel(const QString &label);
    void setMaximum(qint64 maximum);
    bool wasCanceled() const;
    // For work that reports done of total: sets the maximum to the total,
    // steps to done and answers false once cancelled. Used while this lives.
    KProgressCallback callback();
    // Ends the dialog and gives input back; later steps only count. Call it
    // before showing the work's result.
    void finish();

    // True while some work with a progress is running and not finished.
    static bool isBusy();
    // Cancels every cancellable work with a progress, running or to come, as
    // its Cancel button would: the program is to end once the work has.
    static void cancelAll();

    // While one exists, every running progress hides its dialog and lets
    // input through, so that a box shown in the middle of the work is the one
    // thing on screen and can be answered. KModal holds one around each box.
    class ModalPause
    {
    public:
        ModalPause();
        ~ModalPause();
        ModalPause(const ModalPause &) = delete;
        ModalPause &operator=(const ModalPause &) = delete;
    };

private:
    int scaled(qint64 value) const;
    void showDialog();
    void closeDialog();
    bool ownsWidget(const QWidget *widget) const;

    friend class KProgressInputGuard;

    QPointer<QWidget> m_parent;
    QString m_label;
    bool m_cancellable;
    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceUpdate;
    qint64 m_maximum;
    int m_value = 0;
    bool m_canceled = false;
    bool m_finished = false;
};
