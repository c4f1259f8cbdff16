#include "view/SnapSettingDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace snapsettingdlgtest {

struct BoxRow {
    const char* name;
    const char* text;
    int left;
    int top;
    int bit;
};

const BoxRow kRows[] = {
    {"checkEndPnt", "端点", 10, 10, 1},       {"checkMidPnt", "中点", 10, 40, 2},
    {"checkCenter", "圆点", 10, 70, 3},       {"checkNode", "节点", 10, 100, 4},
    {"checkQuard", "象限点", 10, 130, 5},     {"checkIntersection", "交点", 10, 160, 6},
    {"checkInsertPnt", "插入点", 10, 190, 7}, {"checkPer", "垂足", 10, 220, 8},
    {"checkTan", "切点", 120, 10, 9},         {"checkNear", "最近点", 120, 40, 10},
    {"checkApper", "外观交点", 120, 70, 11},  {"checkPar", "平行", 120, 100, 12},
};

// Runs the dialog with mask; once it shows, ticks or clears the boxes named in toggle,
// clicks the named buttons in order and returns what runSnapSettingDlg gave.
int runWith(int mask, const std::vector<const char*>& toggle, const std::vector<const char*>& buttons)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<SnapSettingDlg*>(QApplication::activeModalWidget());
        if (!dialog || done)
            return;
        done = true;
        for (const char* name : toggle)
            if (auto* box = dialog->findChild<QCheckBox*>(QLatin1String(name)))
                box->toggle();
        for (const char* name : buttons)
            if (auto* button = dialog->findChild<QPushButton*>(QLatin1String(name)))
                button->click();
    });
    poll.start();
    const int result = runSnapSettingDlg(mask);
    EXPECT_TRUE(done);
    return result;
}

} // namespace snapsettingdlgtest

using namespace snapsettingdlgtest;

TEST(SnapSettingDlg, BoxesWithTheirTextsPlacesAndBits)
{
    SnapSettingDlg dialog(0x1FFE);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("捕捉设置"));
    EXPECT_EQ(dialog.size(), QSize(363, 267));
    for (const BoxRow& row : kRows) {
        SCOPED_TRACE(row.name);
        auto* box = dialog.findChild<QCheckBox*>(QLatin1String(row.name));
        ASSERT_TRUE(box);
        EXPECT_EQ(box, dialog.box(row.bit));
        EXPECT_EQ(box->text(), QString::fromUtf8(row.text));
        EXPECT_EQ(box->geometry(), QRect(row.left, row.top, 71, 16));
        EXPECT_TRUE(box->isChecked());
    }
    EXPECT_EQ(dialog.mask(), 0x1FFE);
}

TEST(SnapSettingDlg, MaskTicksItsBoxesOnly)
{
    const struct {
        int mask;
        int shown;
    } cases[] = {
        {0x1, 0},           // bit 0 is no mode
        {0x2 | 0x40, 0x42}, // end point and intersection
        {0x7E000, 0},       // bits above 12
        {0x1000 | 0x4000, 0x1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        SnapSettingDlg dialog(c.mask);
        EXPECT_EQ(dialog.mask(), c.shown);
    }
}

TEST(SnapSettingDlg, RunGivesTheTickedBoxesOnOkAndTheMaskBackOnCancel)
{
    const struct {
        const char* what;
        int mask;
        std::vector<const char*> toggle;
        std::vector<const char*> buttons;
        int result;
    } cases[] = {
        {"ok unchanged", 0x1FFE, {}, {"pushButton_ok"}, 0x1FFE},
        {"ok drops bit 0", 0x1, {}, {"pushButton_ok"}, 0},
        {"ok after a change", 0x2, {"checkMidPnt", "checkEndPnt"}, {"pushButton_ok"}, 0x4},
        {"select all", 0x0, {}, {"pushButton_selectAll", "pushButton_ok"}, 0x1FFE},
        {"clear all", 0x1FFE, {}, {"pushButton_unselect", "pushButton_ok"}, 0},
        {"cancel keeps every bit", 0x10003, {"checkPar"}, {"pushButton_unselect", "pushButton_cancel"}, 0x10003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runWith(c.mask, c.toggle, c.buttons), c.result);
    }
}
