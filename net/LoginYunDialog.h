#pragma once

#include "common/JsonVar.h"

#include <QDialog>
#include <QPointer>

class LumoAccessNet;
class LumoRequest;
class OnlineBusyRow;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password of the online service and logs in. Accepted only
// after a successful login; a failed one says why and leaves the fields for another try.
// While the service is asked, the busy row shows with 取消. The password is kept nowhere.
class LoginYunDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginYunDialog(QWidget* parent);
    ~LoginYunDialog() override;

    // Cancels a login still under way: its reply logs nobody in.
    void reject() override;

    // Runs the dialog unless the user is logged in already; true when logged in afterwards.
    static bool ensureLoggedIn(QWidget* parent);
    // After the service refused the token (LumoRequest::tokenRefused): the dialog again,
    // saying so; true when logged in anew. While one login dialog is open no other opens:
    // false at once.
    static bool renewLogin(QWidget* parent);
    // renewLogin when the service refused the request's token; true when it is to be sent anew.
    static bool renewedAfter(const LumoRequest* request, QWidget* parent);

    // The line above the fields ("" hides it).
    void setReason(const QString& text);
    QString reason() const;
    OnlineBusyRow* busyRow() const { return m_busy; }

public slots:
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();
    void onResult(bool sucess, jsx::jsonVar obj, QString error);

private:
    LumoAccessNet* m_client;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QPushButton* m_login;
    QLabel* m_reason;
    OnlineBusyRow* m_busy;
    QPointer<LumoRequest> m_pending;
};
