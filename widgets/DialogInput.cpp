#include "widgets/DialogInput.h"

#include "widgets/AppWindow.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

DialogInput::DialogInput(const QString& labelText, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogInput"));
    resize(264, 135);
    setWindowTitle(QCoreApplication::translate("DialogInput", "请输入"));
    auto* grid = new QGridLayout(this);
    auto* column = new QVBoxLayout();
    column->addStretch();
    auto* row = new QHBoxLayout();
    m_label = new QLabel(QCoreApplication::translate("DialogInput", "请输入："), this);
    m_label->setObjectName(QStringLiteral("label"));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    row->addWidget(m_label);
    row->addWidget(m_lineEdit);
    column->addLayout(row);
    column->addStretch();
    auto* buttons = new QHBoxLayout();
    auto* ok = new QPushButton(QCoreApplication::translate("DialogInput", "确定"), this);
    ok->setObjectName(QStringLiteral("pushButton"));
    auto* cancel = new QPushButton(QCoreApplication::translate("DialogInput", "取消"), this);
    cancel->setObjectName(QStringLiteral("pushButton_2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    column->addLayout(buttons);
    grid->addLayout(column, 0, 0);
    m_label->setText(labelText);
    QMetaObject::connectSlotsByName(this);
}

void DialogInput::on_pushButton_clicked()
{
    m_text = m_lineEdit->text();
    accept();
}

void DialogInput::on_pushButton_2_clicked() { reject(); }

QString DialogInput::getText(const QString& labelText, const QString& defaultText)
{
    DialogInput dialog(labelText, AppWindow::mainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return defaultText;
    return dialog.text();
}

#include "moc_DialogInput.cpp"
