#pragma once

#include "common/AppContext.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// Progress of a long loop on the GUI thread (re-creating many booths, say): a window-modal
// progress dialog over parent (the main window when none is given; without either, no
// dialog) appears once the loop has run for the show-after time (by default early enough
// to be on screen half a second after the loop began), and from then on each step() a few
// times a second moves it and lets the windows repaint. A loop that ends sooner shows
// nothing. Cancel is offered when asked for: the loop asks step() and stops when it says
// so. Without Cancel, user input stays blocked while the loop runs. The dialog closes
// with the object, or at finish().
//
// Work in parts (read the booths, then test them) shares one dialog: each part calls
// startPart with the steps before it, and counts its own steps from 0.
//
// While one lives the drawing counts as in work (AppContext::WorkScope): the events its
// steps let run save nothing.
class LoopProgress {
public:
    static constexpr int kShowAfterMs = 300;

    // showAfterMs < 0: the default time (see setShowAfter).
    LoopProgress(const QString& label, qsizetype total, QWidget* parent = nullptr, bool cancellable = false,
                 int showAfterMs = -1);
    ~LoopProgress();
    LoopProgress(const LoopProgress&) = delete;
    LoopProgress& operator=(const LoopProgress&) = delete;

    // done of total items are finished (done counted from the start of the current part;
    // the bar never goes back); false once the user has cancelled. Cheap when called for
    // every item.
    bool step(qsizetype done);
    // The steps of the parts still to come are counted from first on.
    void startPart(qsizetype first);
    qsizetype partStart() const { return m_partStart; }
    // The whole work has that many steps (known once the first part has looked).
    void setTotal(qsizetype total);
    // The work is over: the dialog goes now (what follows waits for the user).
    void finish();
    bool cancelled() const { return m_cancelled; }
    // Whether the dialog is up (shown, and not finished).
    bool shown() const { return m_dialog != nullptr; }

    // The default time before the dialog appears (kShowAfterMs unless set; tests set 0).
    static void setShowAfter(int ms);

private:
    QString m_label;
    qsizetype m_total;
    QPointer<QWidget> m_parent;
    bool m_cancellable;
    bool m_cancelled = false;
    int m_showAfterMs;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = 0;
    qsizetype m_done = 0;
    qsizetype m_partStart = 0;
    QProgressDialog* m_dialog = nullptr;
    AppContext::WorkScope m_work;
};
