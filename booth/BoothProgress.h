#pragma once

#include <QElapsedTimer>
#include <QString>
#include <memory>

class QProgressDialog;

// Progress of long work on many booths: a progress dialog over the main window appears
// once the work has run for half a second (without a main window, none), and while it is
// up the window repaints at each step. Cancel is offered when asked for; the work asks
// step() and stops when it says so.
class BoothProgress {
public:
    BoothProgress(const QString& label, int total, bool cancellable);
    ~BoothProgress();
    BoothProgress(const BoothProgress&) = delete;
    BoothProgress& operator=(const BoothProgress&) = delete;

    // done of the total steps are done; false once the user has cancelled.
    bool step(int done);
    bool cancelled() const { return m_cancelled; }
    // Whether a dialog has been shown.
    bool shown() const { return m_dialog != nullptr; }

    // The time before the dialog appears (500 ms unless set; tests set 0).
    static void setShowAfter(int ms);

private:
    QString m_label;
    int m_total;
    bool m_cancellable;
    bool m_cancelled = false;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = -1;
    std::unique_ptr<QProgressDialog> m_dialog;
};
