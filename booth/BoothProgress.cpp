#include "booth/BoothProgress.h"

#include "common/AppContext.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QObject>
#include <QProgressDialog>

namespace boothprogress_detail {

int showAfterMs = 500;
// Between two repaints of the dialog.
constexpr qint64 kUpdateMs = 50;

} // namespace boothprogress_detail

using namespace boothprogress_detail;

void BoothProgress::setShowAfter(int ms) { showAfterMs = ms; }

BoothProgress::BoothProgress(const QString& label, int total, bool cancellable)
    : m_label(label), m_total(std::max(total, 1)), m_cancellable(cancellable)
{
    m_clock.start();
}

BoothProgress::~BoothProgress()
{
    if (m_dialog)
        m_dialog->setValue(m_total);
}

bool BoothProgress::step(int done)
{
    if (m_cancelled)
        return false;
    const qint64 now = m_clock.elapsed();
    if (!m_dialog) {
        if (now < showAfterMs)
            return true;
        QWidget* parent = AppContext::instance()->mainWindow();
        if (!parent)
            return true;
        m_dialog = std::make_unique<QProgressDialog>(m_label, m_cancellable ? QObject::tr("Cancel") : QString(), 0,
                                                     m_total, parent);
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(0);
        m_dialog->setAutoReset(false);
        m_dialog->setAutoClose(false);
        m_dialog->show();
    } else if (now - m_lastUpdate < kUpdateMs) {
        return true;
    }
    m_lastUpdate = now;
    // A modal dialog's setValue lets the events through: the window repaints, Cancel is seen.
    m_dialog->setValue(std::min(done, m_total));
    QCoreApplication::processEvents();
    if (m_dialog->wasCanceled())
        m_cancelled = true;
    return !m_cancelled;
}
