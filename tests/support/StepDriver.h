#pragma once

// Answers what a running command asks, as a user would, one step after another: a dialog
// step waits for a new modal widget (a progress dialog is none to answer: the one asked for
// comes after it), a prompt step for a new prompt of the editor's view. Each step runs
// deferred, so that nested dialogs and prompts open outside the driver's own timer.

#include "app/morva.h"
#include "cad/ge/Point3d.h"
#include "cad/gs/View.h"
#include "view/MvDwgViewCtrl.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <cmath>
#include <deque>
#include <functional>

namespace stepdriver {

inline MvDwgViewCtrl* view() { return morva::instance()->view(); }

// The view's device point of a world point, in whole pixels.
inline QPoint devicePoint(MvDwgViewCtrl* v, const cad::ge::Point3d& p)
{
    const cad::ge::Point3d d = v->activeView()->worldToDevice(p);
    return QPoint(int(std::lround(d.x)), int(std::lround(d.y)));
}

// A mouse event of the left button (none for a move) at a device point of the view.
inline void mouse(MvDwgViewCtrl* v, QEvent::Type type, const QPoint& at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(at), v->mapToGlobal(QPointF(at)), button,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v, &e);
}

// The cursor moved to the point, and a click of the left button there.
inline void clickAt(MvDwgViewCtrl* v, const QPoint& at)
{
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        mouse(v, type, at);
}

inline void pressEscape(MvDwgViewCtrl* v)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
    QApplication::sendEvent(v, &press);
}

class StepDriver {
public:
    // Polls every intervalMs. With stuckMs, when nothing a step waits for comes for that
    // long, the modal dialog is rejected and the view's input cancelled (stuck() is told),
    // so that a run ends on the steps left instead of hanging.
    explicit StepDriver(int intervalMs, qint64 stuckMs = 0) : m_stuckMs(stuckMs)
    {
        m_idle.start();
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            poll();
            polled();
        });
        m_timer.start();
    }
    virtual ~StepDriver() = default;
    StepDriver(const StepDriver&) = delete;
    StepDriver& operator=(const StepDriver&) = delete;

    // The modal widget of that class: fn runs with it. A modal widget of another class is
    // unexpected().
    template <class W>
    void dialog(std::function<void(W*)> fn)
    {
        m_steps.push_back({[fn](QWidget* w) {
                               auto* d = qobject_cast<W*>(w);
                               if (d)
                                   fn(d);
                               return d != nullptr;
                           },
                           {}});
    }
    // The next prompt of the view: fn answers it.
    void prompt(std::function<void(MvDwgViewCtrl*)> fn) { m_steps.push_back({{}, std::move(fn)}); }
    // The next prompt of the view: a click of the left button at the point.
    void click(const cad::ge::Point3d& point)
    {
        prompt([point](MvDwgViewCtrl* v) { clickAt(v, devicePoint(v, point)); });
    }
    bool done() const { return m_steps.empty(); }
    size_t left() const { return m_steps.size(); }

protected:
    virtual void unexpected(QWidget*) {}
    virtual void stuck() {}
    // After each poll.
    virtual void polled() {}

private:
    struct Step {
        std::function<bool(QWidget*)> answer;      // a dialog step
        std::function<void(MvDwgViewCtrl*)> reply; // a prompt step
    };

    void poll()
    {
        if (m_steps.empty() || m_busy)
            return;
        if (m_stuckMs > 0 && m_idle.elapsed() > m_stuckMs) {
            m_idle.restart();
            stuck();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
            view()->cancelRunningInput();
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        const Step step = m_steps.front();
        if (step.answer) {
            if (!modal || modal == m_last || qobject_cast<QProgressDialog*>(modal))
                return;
            m_last = modal;
        } else {
            MvDwgViewCtrl* v = view();
            if (modal || !v->isPromptWaiting() || v->promptSerial() == m_serial)
                return;
            m_serial = v->promptSerial();
        }
        m_steps.pop_front();
        m_idle.restart();
        m_busy = true;
        QTimer::singleShot(0, &m_timer, [this, step, target = QPointer<QWidget>(modal)] {
            m_busy = false;
            if (!step.answer)
                step.reply(view());
            else if (target && !step.answer(target))
                unexpected(target);
        });
    }

    const qint64 m_stuckMs;
    QTimer m_timer;
    QElapsedTimer m_idle;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    quint64 m_serial = 0;
    bool m_busy = false;
};

} // namespace stepdriver
