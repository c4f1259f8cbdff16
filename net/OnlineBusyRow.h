#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class LumoRequest;
class QLabel;
class QProgressBar;
class QPushButton;

// The row an online dialog shows while its requests to the service run: what it waits
// for, a busy bar (the share received during a transfer) and 取消, which cancels them all.
// When the dialog asks for it, the idle row offers 刷新 instead.
class OnlineBusyRow : public QWidget {
    Q_OBJECT
public:
    explicit OnlineBusyRow(QWidget* parent);
    // Requests still under way are cancelled; none of them reports.
    ~OnlineBusyRow() override;

    // Shows the row until the request has reported; returns the request.
    LumoRequest* track(LumoRequest* request);
    bool isBusy() const;
    // Cancels every request under way: none of them reports to its receivers.
    void cancelAll();
    // Whether the idle row offers 刷新.
    void offerRefresh(bool offered);

    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* refreshButton() const { return m_refresh; }
    // What the row says while busy, "" when idle.
    QString text() const;

signals:
    // 取消 stopped the requests under way.
    void cancelled();
    // 刷新 was pressed.
    void refresh();

private:
    void update();

    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QPushButton* m_refresh;
    bool m_refreshOffered = false;
    QList<QPointer<LumoRequest>> m_running;
};
