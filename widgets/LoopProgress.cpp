#include "widgets/LoopProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace loopprogress_detail {
// Milliseconds between two updates of a shown dialog.
constexpr qint64 kUpdateMs = 40;
} // namespace loopprogress_detail

LoopProgress::LoopProgress(const QString& label, qsizetype total, QWidget* parent, int showAfterMs)
    : m_label(label), m_total(total), m_parent(parent), m_showAfterMs(showAfterMs)
{
    m_clock.start();
}

LoopProgress::~LoopProgress() { delete m_dialog; }

void LoopProgress::step(qsizetype done)
{
    const qint64 now = m_clock.elapsed();
    if (now < m_showAfterMs || (m_dialog && now - m_lastUpdate < loopprogress_detail::kUpdateMs))
        return;
    m_lastUpdate = now;
    if (!m_dialog) {
        m_dialog = new QProgressDialog(m_label, QString(), 0, int(qMax<qsizetype>(m_total, 1)), m_parent);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        m_dialog->show();
    }
    m_done = qMax(m_done, qMin(done, m_total));
    m_dialog->setValue(int(m_done));
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
