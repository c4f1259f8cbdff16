#include "view/EditProgress.h"

#include "cad/ed/Exceptions.h"

#include <exception>

EditProgress::EditProgress(const QString& label, qsizetype total)
    : m_loop(label, total, nullptr, true), m_total(qMax<qsizetype>(total, 1)), m_exceptions(std::uncaught_exceptions())
{
    m_hold.emplace();
}

EditProgress::~EditProgress()
{
    // Left by an exception: a roll-back follows and draws the view.
    if (m_hold && std::uncaught_exceptions() > m_exceptions)
        m_hold->drawLater();
}

void EditProgress::setTotal(qsizetype total)
{
    m_total = qMax<qsizetype>(total, 1);
    m_loop.setTotal(total);
}

void EditProgress::complete()
{
    if (!m_hold) {
        if (m_loop.cancelled())
            abandon();
        return;
    }
    if (!m_loop.cancelled()) {
        // The view's share: the changed entities vectorised in parts, then drawn once.
        constexpr size_t kPart = 500;
        const size_t changed = m_hold->prepare(0);
        m_loop.startPart(m_total);
        m_loop.setTotal(m_total + qsizetype(changed));
        for (size_t left = changed; left > 0 && m_loop.step(qsizetype(changed - left));) {
            const size_t now = m_hold->prepare(kPart);
            // None done: the view does the rest when it draws.
            if (now >= left)
                break;
            left = now;
        }
    }
    if (m_loop.cancelled())
        abandon();
    // The view draws now, while the dialog may still be up.
    m_hold.reset();
    m_loop.finish();
}

void EditProgress::abandon()
{
    // Drawn by the roll-back that follows, not now.
    if (m_hold) {
        m_hold->drawLater();
        m_hold.reset();
    }
    m_loop.finish();
    throw cad::ed::Cancel();
}
