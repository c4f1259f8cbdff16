#pragma once
#include <chrono>
#include <cstdio>

// What a planner sees of a long change: when a progress dialog first paints, whether one
// showed, and the longest stretch without a turn of the event loop while none showed (a
// window that does not repaint), in ms from start(); and the longest stretch without a turn
// of the event loop at all (a dialog that does not move counts too).

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <algorithm>

class ProgressMeter : public QObject {
public:
    explicit ProgressMeter(bool startNow = true)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        qApp->installEventFilter(this);
        if (startNow)
            start();
    }
    ~ProgressMeter() override { qApp->removeEventFilter(this); }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    bool started() const { return m_clock.isValid(); }
    // The longest stretch (see above).
    double stop()
    {
        tick();
        m_timer.stop();
        return double(m_frozen);
    }
    double elapsed() const { return double(m_clock.elapsed()); }
    double longestStall() const { return double(m_stall); }
    bool progressShown() const { return m_shown || firstPaint >= 0; }
    qint64 firstPaint = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_clock.isValid() && firstPaint < 0 && event->type() == QEvent::Paint
            && qobject_cast<QProgressDialog*>(watched))
            firstPaint = m_clock.elapsed();
        return false;
    }

private:
    void tick()
    {
        if (!m_clock.isValid())
            return;
        const qint64 now = m_clock.elapsed();
        bool showing = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            showing = showing || (qobject_cast<QProgressDialog*>(w) && w->isVisible());
        m_shown = m_shown || showing;
        if (!m_showingBefore)
            m_frozen = std::max(m_frozen, now - m_last);
        m_stall = std::max(m_stall, now - m_last);
        if (now - m_last > 100)
            std::fprintf(stderr, "GAP %lld ms ending at %lld\n", (long long)(now - m_last),
                         (long long)std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                                 .count()
                             % 1000000);
        m_showingBefore = showing;
        m_last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0, m_frozen = 0, m_stall = 0;
    bool m_shown = false, m_showingBefore = false;
};
