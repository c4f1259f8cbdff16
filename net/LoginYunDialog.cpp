/*
 * Runs the login form as a modal dialog and tells the caller whether a session exists afterwards.
 * The static entry points meet in runLogin, which guards against nesting and skips the dialog when
 * a session is there already. A click hands the fields to the shared LumoAccessNet client, and
 * onResult closes the dialog or leaves it open with a message. The session itself is kept by the
 * client, so the dialog only holds the pending request, which it drops on cancel, on reject and on
 * an answer.
 */
#include "net/LoginYunDialog.h"

#include "net/LumoAccessNet.h"
#include "net/OnlineBusyRow.h"

#include <QScopedValueRollback>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace loginyun_detail {
// Expects label and edit without a parent; the new box takes both over, so they are destroyed
// together with the dialog.
QWidget* row(QWidget* parent, const char* name, const QRect& place, QLabel* label, QLineEdit* edit)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(place);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    label->setParent(box);
    edit->setParent(box);
    layout->addWidget(label);
    layout->addWidget(edit);
    return box;
}
// A login dialog is open: no second one opens over it.
bool asking = false;

// The open dialog is tested before the session: exec() keeps handling events, so other code can
// get here again while the form shows, and it gets false instead of a second form.
bool runLogin(QWidget* parent, const QString& reason)
{
    if (asking)
        return false;
    if (LumoAccessNet::isLoggedIn())
        return true;
    // Puts asking back to false on every way out of this function.
    const QScopedValueRollback<bool> open(asking, true);
    LoginYunDialog dialog(parent);
    dialog.setReason(reason);
    // Accepted alone is not enough: a token refusal of another request may have ended the session
    // again before exec() returned.
    return dialog.exec() == QDialog::Accepted && LumoAccessNet::isLoggedIn();
}
} // namespace loginyun_detail

LoginYunDialog::LoginYunDialog(QWidget* parent) : QDialog(parent), m_client(LumoAccessNet::instance())
{
    setObjectName(QStringLiteral("LoginYunDialog"));
    resize(349, 203);
    setWindowTitle(QStringLiteral("登录云盘"));

    auto* userLabel = new QLabel(QStringLiteral("用户名："));
    userLabel->setObjectName(QStringLiteral("label"));
    m_user = new QLineEdit;
    m_user->setObjectName(QStringLiteral("lineEdit"));
    loginyun_detail::row(this, "layoutWidget", QRect(74, 50, 195, 22), userLabel, m_user)
        ->findChild<QHBoxLayout*>()
        ->setObjectName(QStringLiteral("horizontalLayout"));

    auto* passLabel = new QLabel(QStringLiteral("密  码："));
    passLabel->setObjectName(QStringLiteral("label_2"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("lineEdit_2"));
    m_password->setEchoMode(QLineEdit::Password);
    loginyun_detail::row(this, "layoutWidget1", QRect(74, 90, 195, 22), passLabel, m_password)
        ->findChild<QHBoxLayout*>()
        ->setObjectName(QStringLiteral("horizontalLayout_2"));

    m_login = new QPushButton(QStringLiteral("登录"), this);
    m_login->setObjectName(QStringLiteral("pushButton_2"));
    m_login->setGeometry(80, 160, 75, 23);
    m_login->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_3"));
    cancel->setGeometry(180, 160, 75, 23);

    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("label_reason"));
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setWordWrap(true);
    m_reason->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_reason->setGeometry(20, 10, 309, 34);
    m_reason->hide();
    m_busy = new OnlineBusyRow(this);
    m_busy->setGeometry(20, 122, 309, 30);
    // After a cancel no answer is awaited, so the button must work again for the next try.
    connect(m_busy, &OnlineBusyRow::cancelled, this, [this] {
        m_pending = nullptr;
        m_login->setEnabled(true);
    });

    // Connects by object name, pushButton_2 to on_pushButton_2_clicked for example. It has to run
    // after the names and parents are set, and renaming a button cuts its slot off.
    QMetaObject::connectSlotsByName(this);
}

LoginYunDialog::~LoginYunDialog() = default;

// Escape and closing the window end here too, not just the cancel button.
void LoginYunDialog::reject()
{
    // A login still under way logs nobody in.
    m_busy->cancelAll();
    m_pending = nullptr;
    m_login->setEnabled(true);
    QDialog::reject();
}

bool LoginYunDialog::ensureLoggedIn(QWidget* parent) { return loginyun_detail::runLogin(parent, QString()); }

// The dialog opens only for a refused token; a request that failed otherwise gives false without
// asking the user.
bool LoginYunDialog::renewedAfter(const LumoRequest* request, QWidget* parent)
{
    return request->tokenRefused() && renewLogin(parent);
}

// If another request has led to a new login meanwhile, runLogin returns true at once and no dialog
// shows.
bool LoginYunDialog::renewLogin(QWidget* parent)
{
    return loginyun_detail::runLogin(
        parent,
        QCoreApplication::translate("LumoAccessNet", "The online service ended the login; please log in again."));
}

void LoginYunDialog::setReason(const QString& text)
{
    m_reason->setText(text);
    m_reason->setVisible(!text.isEmpty());
}

// isVisible() also depends on the dialog being shown, so before exec() this gives "".
QString LoginYunDialog::reason() const { return m_reason->isVisible() ? m_reason->text() : QString(); }

void LoginYunDialog::on_pushButton_2_clicked()
{
    // One request at a time: the button waits for the answer.
    if (m_pending)
        return;
    m_login->setEnabled(false);
    m_pending = m_busy->track(m_client->login(m_user->text(), m_password->text()));
    // Connecting after login() has returned loses nothing, since even a request refused on the
    // spot reports its end from the event loop.
    connect(m_pending, &LumoRequest::finished, this, &LoginYunDialog::onResult);
}

void LoginYunDialog::on_pushButton_3_clicked() { reject(); }

// The button is enabled before the message box, so the form is ready for another try once the box
// is closed.
void LoginYunDialog::onResult(bool sucess, jsx::jsonVar obj, QString error)
{
    m_pending = nullptr;
    m_login->setEnabled(true);
    if (sucess) {
        accept();
        return;
    }
    // The service answered and said no; anything else is a failure to reach it.
    const bool refused = obj.isObject();
    QMessageBox::information(this, tr("error"), refused ? tr("user name or password error!") : error);
}

#include "moc_LoginYunDialog.cpp"
