#include "view/SnapSettingDlg.h"

#include "widgets/AppWindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QMainWindow>
#include <QPushButton>

namespace snapsettingdlg_detail {

struct BoxSpec {
    const char* name;
    const char* text;
    int left;
    int top;
};

// Box i stands for mask bit i + 1.
constexpr BoxSpec kBoxes[12] = {
    {"checkEndPnt", "端点", 10, 10},       {"checkMidPnt", "中点", 10, 40},     {"checkCenter", "圆点", 10, 70},
    {"checkNode", "节点", 10, 100},        {"checkQuard", "象限点", 10, 130},   {"checkIntersection", "交点", 10, 160},
    {"checkInsertPnt", "插入点", 10, 190}, {"checkPer", "垂足", 10, 220},       {"checkTan", "切点", 120, 10},
    {"checkNear", "最近点", 120, 40},      {"checkApper", "外观交点", 120, 70}, {"checkPar", "平行", 120, 100},
};

struct ButtonSpec {
    const char* name;
    const char* text;
    int left;
    int top;
};

constexpr ButtonSpec kButtons[4] = {
    {"pushButton_selectAll", "全部选择", 240, 20},
    {"pushButton_unselect", "全部取消", 240, 50},
    {"pushButton_ok", "确认", 150, 230},
    {"pushButton_cancel", "取消", 270, 230},
};

QWidget* dialogParent(QWidget* parent)
{
    if (parent)
        return parent;
    return AppWindow::mainWindow();
}

} // namespace snapsettingdlg_detail

using namespace snapsettingdlg_detail;

SnapSettingDlg::SnapSettingDlg(int mask, QWidget* parent) : QDialog(dialogParent(parent))
{
    setObjectName(QStringLiteral("SnapSettingDlg"));
    resize(363, 267);
    setWindowTitle(QCoreApplication::translate("SnapSettingDlg", "捕捉设置"));
    for (int i = 0; i < 12; ++i) {
        const BoxSpec& spec = kBoxes[i];
        auto* box = new QCheckBox(this);
        box->setObjectName(QLatin1String(spec.name));
        box->setGeometry(spec.left, spec.top, 71, 16);
        box->setText(QCoreApplication::translate("SnapSettingDlg", spec.text));
        box->setChecked((mask & (1 << (i + 1))) != 0);
        m_boxes[static_cast<size_t>(i)] = box;
    }
    for (const ButtonSpec& spec : kButtons) {
        auto* button = new QPushButton(this);
        button->setObjectName(QLatin1String(spec.name));
        button->setGeometry(spec.left, spec.top, 75, 23);
        button->setText(QCoreApplication::translate("SnapSettingDlg", spec.text));
    }
    QMetaObject::connectSlotsByName(this);
}

int SnapSettingDlg::mask() const
{
    int result = 0;
    for (int i = 0; i < 12; ++i)
        if (m_boxes[static_cast<size_t>(i)]->isChecked())
            result |= 1 << (i + 1);
    return result;
}

QCheckBox* SnapSettingDlg::box(int bit) const
{
    if (bit < 1 || bit > 12)
        return nullptr;
    return m_boxes[static_cast<size_t>(bit - 1)];
}

void SnapSettingDlg::tickAll(bool on)
{
    for (QCheckBox* box : m_boxes)
        box->setChecked(on);
}

void SnapSettingDlg::on_pushButton_ok_clicked() { accept(); }

void SnapSettingDlg::on_pushButton_cancel_clicked() { reject(); }

void SnapSettingDlg::on_pushButton_selectAll_clicked() { tickAll(true); }

void SnapSettingDlg::on_pushButton_unselect_clicked() { tickAll(false); }

int runSnapSettingDlg(int mask, QWidget* parent)
{
    SnapSettingDlg dialog(mask, parent);
    return dialog.exec() == QDialog::Accepted ? dialog.mask() : mask;
}

#include "moc_SnapSettingDlg.cpp"
