#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

// Progress of work done on the GUI thread. The dialog appears only when the
// work takes longer than a moment, and updates are throttled so that even a
// loop over a million rows pays almost nothing for them.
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

private:
    int scaled(qint64 value) const;

    std::unique_ptr<QProgressDialog> m_dialog;
    QElapsedTimer m_sinceUpdate;
    qint64 m_maximum;
    bool m_canceled = false;
};
