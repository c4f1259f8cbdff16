#pragma once

// Drives a booth tool as a user would: fills and answers its dialogs and message boxes
// and answers the view's prompts, one step after another, while the command runs.

#include "app/ShellTestSupport.h"
#include "booth/ExhStyleMan.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/View.h"
#include "support/StepDriver.h"
#include "widgets/LoopProgress.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <deque>

namespace boothtools {

using namespace shelltest;

// The steps of a test: what waits for nothing for 10 s is cancelled, and the test fails on
// an unexpected dialog and on steps left over.
class UserScript : public stepdriver::StepDriver {
public:
    UserScript() : StepDriver(5, 10000) {}
    ~UserScript() override
    {
        if (!done())
            ADD_FAILURE() << left() << " steps not used";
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
    using StepDriver::prompt;
    // The next prompt of the view: answered with text (null or the Escape character: Escape).
    void prompt(const char* text) { prompt(text ? QString::fromUtf8(text) : QString(QChar(27))); }
    void prompt(const QString& text)
    {
        prompt([text](MvDwgViewCtrl* v) {
            if (text == QString(QChar(27)))
                stepdriver::pressEscape(v);
            else
                v->answerPrompt(text);
        });
    }

    QStringList texts; // of the message boxes, in order

protected:
    void unexpected(QWidget* modal) override
    {
        ADD_FAILURE() << "unexpected dialog " << modal->metaObject()->className();
    }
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

// The progress dialog on screen (cancelled when asked): whether one is up, its label, and
// whether it offers Cancel.
struct ProgressOnScreen {
    bool shown = false;
    QString label;
    bool cancelOffered = false;
};

inline ProgressOnScreen progressOnScreen(bool cancelIt = false)
{
    ProgressOnScreen seen;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
            seen.shown = true;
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
