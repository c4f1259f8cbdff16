/*
 * Shows the progress of a group of service requests and lets one button cancel them. track() puts
 * a request into m_running and listens to it; its end, cancelAll() and offerRefresh() all lead to
 * update(), which decides from m_running and m_refreshOffered which widgets are visible. The list
 * holds guarded pointers, so a request deleted elsewhere leaves a null entry, not a dangling one.
 */
#include "net/OnlineBusyRow.h"

#include "net/LumoAccessNet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

OnlineBusyRow::OnlineBusyRow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("widget_busy"));
    auto* row = new QHBoxLayout(this);
    row->setObjectName(QStringLiteral("horizontalLayout_busy"));
    row->setContentsMargins(0, 0, 0, 0);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("label_busy"));
    m_text->setTextFormat(Qt::PlainText);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("pushButton_Cancel"));
    m_cancel->setAutoDefault(false);
    m_refresh = new QPushButton(tr("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("pushButton_Refresh"));
    m_refresh->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        cancelAll();
        emit cancelled();
    });
    connect(m_refresh, &QPushButton::clicked, this, &OnlineBusyRow::refresh);
    row->addWidget(m_text);
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    row->addStretch();
    row->addWidget(m_refresh);
    update();
}

OnlineBusyRow::~OnlineBusyRow() { cancelAll(); }

LumoRequest* OnlineBusyRow::track(LumoRequest* request)
{
    m_running << request;
    connect(request, &LumoRequest::finished, this, [this, request] {
        m_running.removeAll(request);
        update();
    });
    connect(request, &LumoRequest::transfer, this, [this](int finished, QNetworkReply*, qint64 pos, qint64 total) {
        if (finished)
            return;
        // A size the service did not tell leaves the bar busy.
        m_bar->setRange(0, total > 0 ? 1000 : 0);
        // The bar counts thousandths of the total: 512 of 2048 bytes give 250. The product is
        // computed in qint64 and only the quotient becomes an int.
        if (total > 0)
            m_bar->setValue(int(pos * 1000 / total));
        m_text->setText(tr("%1 KB received").arg(pos / 1024));
    });
    update();
    return request;
}

bool OnlineBusyRow::isBusy() const
{
    for (const QPointer<LumoRequest>& request : m_running)
        if (request)
            return true;
    return false;
}

void OnlineBusyRow::cancelAll()
{
    // The list is emptied before the first cancel, so whatever asks isBusy() during the loop finds
    // the row idle.
    for (const QPointer<LumoRequest>& request : std::exchange(m_running, {})) {
        if (!request)
            continue;
        // Its receivers hear nothing more of it.
        disconnect(request, nullptr, nullptr, nullptr);
        // cancel() reports at once, hence the disconnect before it. That also cuts off the slot
        // track() connected, so update() has to be called after the loop.
        request->cancel();
    }
    update();
}

void OnlineBusyRow::offerRefresh(bool offered)
{
    m_refreshOffered = offered;
    update();
}

QString OnlineBusyRow::text() const { return isBusy() ? m_text->text() : QString(); }

void OnlineBusyRow::update()
{
    // Entries whose request was deleted without reporting are null by now and must not keep the
    // row busy.
    m_running.removeAll(nullptr);
    const bool busy = !m_running.isEmpty();
    if (!busy) {
        m_bar->setRange(0, 0);
        m_text->setText(tr("Waiting for the online service..."));
    }
    m_text->setVisible(busy);
    m_bar->setVisible(busy);
    m_cancel->setVisible(busy);
    m_refresh->setVisible(!busy && m_refreshOffered);
}

#include "moc_OnlineBusyRow.cpp"
