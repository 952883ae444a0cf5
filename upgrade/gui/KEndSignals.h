#pragma once

#include <QObject>
#include <QTimer>

class QSocketNotifier;

// Ends the window on Ctrl-C, SIGTERM and SIGHUP the way its own Cancel and
// close buttons would, and as kvupgrade does: a running transfer is
// cancelled, so that no multipart upload stays unfinished and no partial file
// stays behind; a box still open is closed unanswered; then the windows close
// and the program ends with 128 + the signal's number. A second signal ends
// the program at once.
class KEndSignals : public QObject
{
public:
    KEndSignals();
    ~KEndSignals() override;

private:
    void signalled();
    void endWhenIdle();

    QSocketNotifier *m_notifier = nullptr;
    QTimer m_poll;
    int m_signal = 0;
};
