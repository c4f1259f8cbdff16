#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

// Progress of a long loop on the GUI thread (re-creating many booths, say): a window-modal
// progress dialog over parent appears once the loop has run for showAfterMs (by default
// early enough to be on screen half a second after the loop began), and from
// then on each step() a few times a second moves it and lets the windows repaint (user
// input stays blocked by the dialog). A loop that ends sooner shows nothing. The dialog
// has no cancel button; it closes with the object.
class LoopProgress {
public:
    static constexpr int kShowAfterMs = 400;

    LoopProgress(const QString& label, qsizetype total, QWidget* parent, int showAfterMs = kShowAfterMs);
    ~LoopProgress();
    LoopProgress(const LoopProgress&) = delete;
    LoopProgress& operator=(const LoopProgress&) = delete;

    // done of total items are finished (the bar never goes back). Cheap when called for
    // every item.
    void step(qsizetype done);
    // Whether the dialog has been shown.
    bool shown() const { return m_dialog != nullptr; }

private:
    QString m_label;
    qsizetype m_total;
    QPointer<QWidget> m_parent;
    int m_showAfterMs;
    QElapsedTimer m_clock;
    qint64 m_lastUpdate = 0;
    qsizetype m_done = 0;
    QProgressDialog* m_dialog = nullptr;
};
