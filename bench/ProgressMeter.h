#pragma once

// What a planner sees of a long change: when a progress dialog first paints, whether one
// showed, and the longest stretch without a turn of the event loop while none showed (a
// window that does not repaint), in ms from start().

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
        m_showingBefore = showing;
        m_last = now;
    }
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0, m_frozen = 0;
    bool m_shown = false, m_showingBefore = false;
};
