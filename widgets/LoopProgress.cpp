#include "widgets/LoopProgress.h"

#include "widgets/AppWindow.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QObject>
#include <QProgressDialog>

#include <limits>

namespace loopprogress_detail {
int showAfterMs = LoopProgress::kShowAfterMs;
// Milliseconds between two updates of a shown dialog.
constexpr qint64 kUpdateMs = 40;
} // namespace loopprogress_detail

void LoopProgress::setShowAfter(int ms) { loopprogress_detail::showAfterMs = ms; }

LoopProgress::LoopProgress(const QString& label, qsizetype total, QWidget* parent, bool cancellable, int showAfterMs)
    : m_label(label), m_total(qMax<qsizetype>(total, 1)), m_parent(parent), m_cancellable(cancellable),
      m_showAfterMs(showAfterMs < 0 ? loopprogress_detail::showAfterMs : showAfterMs)
{
    if (!parent)
        m_parent = AppWindow::mainWindow();
    m_clock.start();
}

LoopProgress::~LoopProgress() { delete m_dialog; }

void LoopProgress::startPart(qsizetype first) { m_partStart = qMax<qsizetype>(first, 0); }

void LoopProgress::setTotal(qsizetype total)
{
    m_total = qMax<qsizetype>(total, 1);
    if (m_dialog)
        m_dialog->setMaximum(int(m_total));
}

void LoopProgress::finish()
{
    delete m_dialog;
    m_dialog = nullptr;
    // Nothing shows again.
    m_showAfterMs = std::numeric_limits<int>::max();
}

bool LoopProgress::step(qsizetype done)
{
    if (m_cancelled)
        return false;
    // A click on Cancel stops the loop at its next step.
    if (m_dialog && m_dialog->wasCanceled()) {
        m_cancelled = true;
        return false;
    }
    done += m_partStart;
    const qint64 now = m_clock.elapsed();
    if (now < m_showAfterMs || (m_dialog && now - m_lastUpdate < loopprogress_detail::kUpdateMs))
        return true;
    if (!m_dialog) {
        if (!m_parent)
            return true;
        m_dialog =
            new QProgressDialog(m_label, m_cancellable ? QObject::tr("Cancel") : QString(), 0, int(m_total), m_parent);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    m_lastUpdate = now;
    m_done = qMax(m_done, qMin(done, m_total));
    m_dialog->setValue(int(m_done));
    // With Cancel the user's click has to come through; without, input waits for the loop.
    QCoreApplication::processEvents(m_cancellable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}
