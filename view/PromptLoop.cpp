/*
 * Keeps a stack of waiting prompts, each blocked in wait() on its own event loop until respond()
 * or cancelAll() writes an answer into its frame and quits that loop.
 */
#include "view/PromptLoop.h"

#include <QEventLoop>

void PromptLoop::push(Frame& frame)
{
    // Only the pointer is kept: the frame must outlive its matching pop().
    m_frames.push_back(&frame);
    ++m_serial;
}

void PromptLoop::pop() { m_frames.pop_back(); }

void PromptLoop::wait(Frame& frame)
{
    if (m_windowClosed || m_cancelRequested) {
        frame.kind = kCancelAnswer;
        return;
    }
    QEventLoop loop;
    frame.loop = &loop;
    // The loop sleeps until an event comes; respond() ends it. When it ends without an
    // answer the application is quitting: the prompt is cancelled.
    if (frame.kind == kNoAnswer)
        loop.exec();
    frame.loop = nullptr;
    if (frame.kind == kNoAnswer)
        frame.kind = kCancelAnswer;
}

void PromptLoop::respond(Answer kind)
{
    Frame* frame = current();
    // The first answer wins; later ones are dropped.
    if (!frame || frame->kind != kNoAnswer)
        return;
    frame->kind = kind;
    if (frame->loop)
        frame->loop->quit();
}

bool PromptLoop::takeTypedAhead(TypedAnswer& answer)
{
    if (m_typedAhead.empty())
        return false;
    answer = std::move(m_typedAhead.front());
    m_typedAhead.erase(m_typedAhead.begin());
    return true;
}

void PromptLoop::cancelAll(bool busy)
{
    // The flag makes each later wait() return cancelled at once while it stays set.
    if (busy || !m_frames.empty())
        m_cancelRequested = true;
    for (Frame* frame : m_frames) {
        if (frame->kind == kNoAnswer)
            frame->kind = kCancelAnswer;
        if (frame->loop)
            frame->loop->quit();
    }
}
