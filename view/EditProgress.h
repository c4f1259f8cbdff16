#pragma once

#include "common/AppContext.h"
#include "common/Progress.h"
#include "widgets/LoopProgress.h"

#include <optional>

// Progress of one edit of many entities (a move, a mirror, copies placed): a progress
// dialog with Cancel over the main window that shows once the edit has run for a while,
// and the drawing view held from the start (it keeps its picture, and the application
// context reads as held, so that nothing else starts on the drawing meanwhile). The edit
// steps it from its first walk on; complete() then vectorises the changed entities in
// parts under the same dialog and lets the view draw them once.
//
// Cancelled at any step, the edit stops where it is and complete() throws
// cad::ed::Cancel: the running command's undo record takes the whole edit back (the view
// stays held until that roll-back draws it; so it does when any exception leaves).
class EditProgress final : public Progress {
public:
    EditProgress(const QString& label, qsizetype total);
    ~EditProgress() override;
    EditProgress(const EditProgress&) = delete;
    EditProgress& operator=(const EditProgress&) = delete;

    bool step(qsizetype done) override { return m_loop.step(done); }
    void startPart(qsizetype first) override { m_loop.startPart(first); }
    qsizetype partStart() const override { return m_loop.partStart(); }
    void setTotal(qsizetype total) override;
    // The dialog goes; the view stays held until complete() or the object's end.
    void finish() override { m_loop.finish(); }
    bool cancelled() const override { return m_loop.cancelled(); }

    // The edit is written (or was cancelled): see above.
    void complete();
    // The edit is given up (Escape at a prompt that follows): thrown back as a Cancel, the
    // view held until the roll-back draws it.
    [[noreturn]] void abandon();

private:
    LoopProgress m_loop;
    qsizetype m_total;
    int m_exceptions;
    std::optional<AppContext::SceneHold> m_hold;
};
