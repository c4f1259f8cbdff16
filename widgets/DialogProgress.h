#pragma once

#include "common/Progress.h"
#include "widgets/LoopProgress.h"

// The LoopProgress dialog behind a Progress: what the model reports shows in the dialog
// (after its show-after time, with Cancel when asked for).
class DialogProgress final : public Progress {
public:
    explicit DialogProgress(const QString& label, qsizetype total, QWidget* parent = nullptr, bool cancellable = false,
                            int showAfterMs = -1)
        : m_loop(label, total, parent, cancellable, showAfterMs)
    {
    }

    bool step(qsizetype done) override { return m_loop.step(done); }
    void startPart(qsizetype first) override { m_loop.startPart(first); }
    qsizetype partStart() const override { return m_loop.partStart(); }
    void setTotal(qsizetype total) override { m_loop.setTotal(total); }
    void finish() override { m_loop.finish(); }
    bool cancelled() const override { return m_loop.cancelled(); }
    bool shown() const { return m_loop.shown(); }

private:
    LoopProgress m_loop;
};
