#include "net/LoginYunDialog.h"

#include "net/LumoAccessNet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace loginyun_detail {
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

    QMetaObject::connectSlotsByName(this);
}

LoginYunDialog::~LoginYunDialog()
{
    if (m_pending) {
        disconnect(m_pending, nullptr, this, nullptr);
        m_pending->cancel();
    }
}

void LoginYunDialog::reject()
{
    if (m_pending) {
        disconnect(m_pending, nullptr, this, nullptr);
        m_pending->cancel();
        m_login->setEnabled(true);
    }
    QDialog::reject();
}

bool LoginYunDialog::ensureLoggedIn(QWidget* parent)
{
    if (LumoAccessNet::isLoggedIn())
        return true;
    LoginYunDialog dialog(parent);
    return dialog.exec() == QDialog::Accepted && LumoAccessNet::isLoggedIn();
}

void LoginYunDialog::on_pushButton_2_clicked()
{
    // One request at a time: the button waits for the answer.
    m_login->setEnabled(false);
    m_pending = m_client->login(m_user->text(), m_password->text());
    connect(m_pending, &LumoRequest::finished, this, &LoginYunDialog::onResult);
}

void LoginYunDialog::on_pushButton_3_clicked() { reject(); }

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
