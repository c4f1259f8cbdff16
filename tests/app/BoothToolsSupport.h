#pragma once

// Drives a booth tool as a user would: fills and answers its dialogs and message boxes
// and answers the view's prompts, one step after another, while the command runs.

#include "app/ShellTestSupport.h"
#include "booth/ExhStyleMan.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"
#include "widgets/LoopProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <algorithm>
#include <deque>

namespace boothtools {

using namespace shelltest;

// One step: what it waits for and what it then does (deferred, so that nested dialogs
// and prompts open outside the driver's own timer).
class UserScript {
public:
    UserScript()
    {
        m_idle.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~UserScript()
    {
        if (!m_steps.empty())
            ADD_FAILURE() << m_steps.size() << " steps not used";
    }
    // The modal widget of that class: fn runs with it.
    template <class W>
    void dialog(std::function<void(W*)> fn)
    {
        m_steps.push_back({Kind::Modal, [fn](QWidget* w) {
                               auto* d = qobject_cast<W*>(w);
                               if (!d)
                                   return false;
                               fn(d);
                               return true;
                           },
                           QString(), {}});
    }
    // A message box: its text is recorded, the button with that text clicked.
    void box(const QString& button)
    {
        dialog<QMessageBox>([this, button](QMessageBox* b) {
            texts << b->text();
            for (QAbstractButton* a : b->buttons())
                if (a->text() == button)
                    a->click();
        });
    }
    // The next prompt of the view: answered with text (null: Escape).
    void prompt(const char* text)
    {
        m_steps.push_back({Kind::Prompt, {}, text ? QString::fromUtf8(text) : QString(QChar(27)), {}});
    }
    void prompt(const QString& text) { m_steps.push_back({Kind::Prompt, {}, text, {}}); }
    // The next prompt of the view: answered with a click of the left button at the point.
    void click(const cad::ge::Point3d& point) { m_steps.push_back({Kind::Click, {}, QString(), point}); }
    bool done() const { return m_steps.empty(); }

    QStringList texts; // of the message boxes, in order

private:
    enum class Kind { Modal, Prompt, Click };
    struct Step {
        Kind kind;
        std::function<bool(QWidget*)> act;
        QString answer;
        cad::ge::Point3d point;
    };
    void poll()
    {
        if (m_steps.empty() || m_busy)
            return;
        if (m_idle.elapsed() > kStuckMs) {
            // What the script waits for does not come: what waits is cancelled, and the
            // test fails on the steps left instead of hanging.
            m_idle.restart();
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                d->reject();
            shelltest::window()->view()->cancelRunningInput();
            return;
        }
        Step& s = m_steps.front();
        if (s.kind == Kind::Modal) {
            QWidget* modal = QApplication::activeModalWidget();
            // Progress is no dialog to answer: the one asked for comes after it.
            if (!modal || modal == m_last || qobject_cast<QProgressDialog*>(modal))
                return;
            auto act = s.act;
            m_busy = true;
            m_last = modal;
            m_steps.pop_front();
            m_idle.restart();
            QTimer::singleShot(0, [this, act, modal] {
                m_busy = false;
                if (!act(modal))
                    ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
            });
            return;
        }
        MvDwgViewCtrl* view = shelltest::window()->view();
        if (QApplication::activeModalWidget() || !view->isPromptWaiting() || view->promptSerial() == m_serial)
            return;
        m_serial = view->promptSerial();
        const Step step = s;
        m_steps.pop_front();
        m_idle.restart();
        m_busy = true;
        QTimer::singleShot(0, [this, step] {
            m_busy = false;
            MvDwgViewCtrl* v = shelltest::window()->view();
            const QString& answer = step.answer;
            if (step.kind == Kind::Click) {
                const cad::ge::Point3d d = v->activeView()->worldToDevice(step.point);
                const QPointF at(std::lround(d.x), std::lround(d.y));
                for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
                    QMouseEvent e(type, at, v->mapToGlobal(at), button,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(v, &e);
                }
            } else if (answer == QString(QChar(27))) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, answer);
                QApplication::sendEvent(v, &press);
            } else {
                v->answerPrompt(answer);
            }
        });
    }
    static constexpr qint64 kStuckMs = 10000;
    QTimer m_timer;
    QElapsedTimer m_idle;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    quint64 m_serial = 0;
    bool m_busy = false;
};

// While it lives, progress dialogs show at once.
class ProgressAtOnce {
public:
    ProgressAtOnce() { LoopProgress::setShowAfter(0); }
    ~ProgressAtOnce() { LoopProgress::setShowAfter(LoopProgress::kShowAfterMs); }
    ProgressAtOnce(const ProgressAtOnce&) = delete;
    ProgressAtOnce& operator=(const ProgressAtOnce&) = delete;
};

// Shows booth progress at once and watches what shows: the labels of the progress dialogs
// (each once, in order) and whether one was up while a prompt of the view waited. With
// cancelNth, the progress dialog that shows as the nth (from 1) is cancelled (label: its
// label).
class ProgressWatch {
public:
    explicit ProgressWatch(int cancelNth = 0)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, cancelNth] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = qobject_cast<QProgressDialog*>(w);
                if (!d || !d->isVisible() || d->wasCanceled())
                    continue;
                if (!labels.contains(d->labelText()))
                    labels << d->labelText();
                upAtPrompt = upAtPrompt || shelltest::window()->view()->isPromptWaiting();
                if (std::find(m_seen.begin(), m_seen.end(), d) != m_seen.end())
                    continue;
                m_seen.emplace_back(d);
                if (int(m_seen.size()) == cancelNth) {
                    label = d->labelText();
                    d->cancel();
                }
            }
        });
        m_poll.start(1);
    }
    QStringList labels;
    bool upAtPrompt = false;
    QString label;

private:
    ProgressAtOnce m_atOnce;
    QTimer m_poll;
    std::vector<QPointer<QProgressDialog>> m_seen; // a dialog gone reads null
};

// Shows booth progress at once and cancels the first progress dialog that shows; its label.
class CancelProgress : public ProgressWatch {
public:
    CancelProgress() : ProgressWatch(1) {}
};

// The progress dialog on screen (cancelled when asked): its label, and whether it offers
// Cancel; an empty label when none is up.
struct ProgressOnScreen {
    QString label;
    bool cancelOffered = false;
};

inline ProgressOnScreen progressOnScreen(bool cancelIt = false)
{
    ProgressOnScreen seen;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
            seen.label = d->labelText();
            const auto* button = d->findChild<QPushButton*>();
            seen.cancelOffered = button && button->isVisible() && button->text() == QStringLiteral("取消");
            if (cancelIt)
                d->cancel();
        }
    return seen;
}

// The most booths highlighted in the view at once while it lives (polled).
class HighlightWatch {
public:
    HighlightWatch()
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            int n = 0;
            for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
                n += model()->isHighlighted(b.id());
            most = std::max(most, n);
        });
        m_poll.start(5);
    }
    void stop() { m_poll.stop(); }
    static cad::gs::Model* model() { return shelltest::window()->view()->device()->gsModel(); }
    int most = 0;

private:
    QTimer m_poll;
};

inline void runCommand(const char* name)
{
    shelltest::window()->view()->executeCommand(QString::fromLatin1(name), true);
    shelltest::settle();
}

inline void setText(QWidget* dialog, const char* name, const QString& text)
{
    if (auto* e = dialog->findChild<QLineEdit*>(QLatin1String(name)))
        e->setText(text);
    else if (auto* c = dialog->findChild<QComboBox*>(QLatin1String(name)))
        c->setEditText(text);
    else
        ADD_FAILURE() << "no field " << name;
}

inline void click(QWidget* dialog, const char* name)
{
    auto* b = dialog->findChild<QAbstractButton*>(QLatin1String(name));
    ASSERT_TRUE(b) << name;
    b->click();
}

} // namespace boothtools
