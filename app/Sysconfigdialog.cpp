#include "app/Sysconfigdialog.h"

#include "app/morva.h"
#include "common/SysConfig.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>

namespace Ui {

void sysconfigdialog::setupUi(QDialog* dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("sysconfigdialog"));
    dialog->resize(328, 271);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setSpacing(6);
    gridLayout->setContentsMargins(11, 11, 11, 11);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    horizontalLayout_5 = new QHBoxLayout();
    horizontalLayout_5->setSpacing(6);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer);
    checkBox = new QCheckBox(dialog);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    horizontalLayout_5->addWidget(checkBox);
    label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("label"));
    horizontalLayout_5->addWidget(label);
    spinBox = new QSpinBox(dialog);
    spinBox->setObjectName(QStringLiteral("spinBox"));
    spinBox->setRange(morva::kMinSaveMinutes, morva::kMaxSaveMinutes);
    horizontalLayout_5->addWidget(spinBox);
    horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_5->addItem(horizontalSpacer_2);
    gridLayout->addLayout(horizontalLayout_5, 0, 0, 1, 1);

    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setSpacing(6);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    pushButton_ok = new QPushButton(dialog);
    pushButton_ok->setObjectName(QStringLiteral("pushButton_ok"));
    horizontalLayout->addWidget(pushButton_ok);
    horizontalSpacer_4 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_4);
    pushButton_cancel = new QPushButton(dialog);
    pushButton_cancel->setObjectName(QStringLiteral("pushButton_cancel"));
    horizontalLayout->addWidget(pushButton_cancel);
    horizontalSpacer_5 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_5);
    gridLayout->addLayout(horizontalLayout, 1, 0, 1, 1);

    retranslateUi(dialog);
    QMetaObject::connectSlotsByName(dialog);
}

void sysconfigdialog::retranslateUi(QDialog* dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("sysconfigdialog", "系统设置"));
    checkBox->setText(QCoreApplication::translate("sysconfigdialog", "是否自动保存"));
    label->setText(QCoreApplication::translate("sysconfigdialog", "间隔："));
    spinBox->setSuffix(QCoreApplication::translate("sysconfigdialog", "分"));
    pushButton_ok->setText(QCoreApplication::translate("sysconfigdialog", "确定"));
    pushButton_cancel->setText(QCoreApplication::translate("sysconfigdialog", "取消"));
}

} // namespace Ui

Sysconfigdialog::Sysconfigdialog(QWidget* parent) : QDialog(parent)
{
    ui.setupUi(this);
    // The period the timer runs with.
    ui.spinBox->setValue(morva::autosaveMinutes());
    ui.checkBox->setChecked(getSysConfig(QStringLiteral("autosave"), QStringLiteral("1")) == QLatin1String("1"));
    ui.spinBox->setEnabled(ui.checkBox->isChecked());
}

Sysconfigdialog::~Sysconfigdialog() = default;

int Sysconfigdialog::run()
{
    Sysconfigdialog dialog(morva::instance());
    return dialog.exec();
}

void Sysconfigdialog::on_checkBox_stateChanged(int state) { ui.spinBox->setEnabled(state == Qt::Checked); }

void Sysconfigdialog::on_pushButton_ok_clicked()
{
    setSysConfig(QStringLiteral("savetime"), QString::number(ui.spinBox->value()));
    setSysConfig(QStringLiteral("autosave"), ui.checkBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    if (morva::exists())
        morva::instance()->resetTime();
    accept();
}

void Sysconfigdialog::on_pushButton_cancel_clicked() { reject(); }

#include "moc_Sysconfigdialog.cpp"
