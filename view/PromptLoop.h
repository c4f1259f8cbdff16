#pragma once

#include "cad/ge/Point3d.h"

#include <QString>
#include <QtGlobal>
#include <vector>

class QEventLoop;

// The prompts of a view that wait for an answer, innermost last. Each waits in a nested
// event loop (no busy waiting) until it is answered or cancelled; a prompt also ends with a
// cancel when the window is closed or the application quits. Once a cancel of everything
// was asked for, every prompt until things have unwound is cancelled at once.
class PromptLoop {
public:
    enum Answer { kNoAnswer = 0, kPointAnswer = 1, kTextAnswer = 2, kCancelAnswer = 4 };

    // One waiting prompt and its answer.
    struct Frame {
        Answer kind = kNoAnswer;
        cad::ge::Point3d point;
        QString text;
        int options = 0;
        // The left button was down when the prompt began and has not come up since.
        bool dragFromPress = false;
        QEventLoop* loop = nullptr;
    };

    // A frame waits from push to pop; each push starts a new prompt (serial()).
    void push(Frame& frame);
    void pop();
    // Sleeps until the frame is answered; without an answer (closed window, a cancel asked
    // for, the application quitting) the frame ends as kCancelAnswer.
    void wait(Frame& frame);
    // Answers the innermost prompt unless it already has an answer.
    void respond(Answer kind);
    // Cancels every waiting prompt; with busy (a command runs) also every prompt until
    // clearCancel.
    void cancelAll(bool busy);
    void clearCancel() { m_cancelRequested = false; }
    void setWindowClosed(bool closed) { m_windowClosed = closed; }

    bool isWaiting() const { return !m_frames.empty(); }
    // The innermost prompt; null when none waits.
    Frame* current() const { return m_frames.empty() ? nullptr : m_frames.back(); }
    // True when a prompt waits and has no answer yet.
    bool isOpen() const { return current() && current()->kind == kNoAnswer; }
    // Options of the innermost prompt (0 when none waits).
    int options() const { return m_frames.empty() ? 0 : m_frames.back()->options; }
    quint64 serial() const { return m_serial; }

    // An answer typed while the innermost prompt had its answer but had not ended yet (keys
    // that came in one batch, as when the machine is busy): it answers the next prompt.
    struct TypedAnswer {
        bool cancel = false; // Escape
        QString text;
    };
    void typeAhead(TypedAnswer answer) { m_typedAhead.push_back(std::move(answer)); }
    // The oldest answer typed ahead; false when there is none.
    bool takeTypedAhead(TypedAnswer& answer);
    void dropTypedAhead() { m_typedAhead.clear(); }

private:
    std::vector<Frame*> m_frames;
    std::vector<TypedAnswer> m_typedAhead;
    quint64 m_serial = 0;
    bool m_cancelRequested = false;
    bool m_windowClosed = false;
};
