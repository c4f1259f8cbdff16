/*
 * Drives the drawExh command from its form to the placed block of booths, and checks the numbering
 * function blockNumbers by itself. A UserScript is loaded with the answers before runCommand
 * starts, because the dialog, message boxes and point prompts come up while the command runs. The
 * results are then read back from the drawing through booths(), keyed by booth number, and from
 * the static current number of ExhStyleMan. Lengths are typed in metres and land in the drawing as
 * a thousand units each, so a width of 3 becomes 3000.
 */
#include "BoothToolsSupport.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DrawExhbDlg.h"
#include "cad/text/MTextParser.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>

using namespace shelltest;
using namespace boothtools;
using cad::ge::Point3d;

namespace drawexhbdlgtest {

class DrawExh : public ShellTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since window() is used straight after it; the new drawing
        // then gives each test a start without booths.
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
    }
    // Number -> base point of every booth of the drawing.
    static QMap<QString, Point3d> booths()
    {
        QMap<QString, Point3d> found;
        // The map is keyed by the plain text of the number, so two booths that share a number
        // would count as one. A size of 6 therefore also says that six different numbers were
        // drawn.
        for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
            found.insert(cad::text::mtextToPlainText(b.numLabel().text), b.basePoint());
        return found;
    }
    // Static, so that the dialog lambdas, some of which capture nothing, can call it. The fields
    // are set in the order listed, and a later entry for the same field would win.
    static void fill(DrawExhbDlg* d, std::initializer_list<std::pair<const char*, QString>> fields)
    {
        for (const auto& [name, text] : fields)
            setText(d, name, text);
    }
};

void expectAt(const QMap<QString, Point3d>& found, const char* number, double x, double y)
{
    SCOPED_TRACE(number);
    // ASSERT leaves only this function, not the calling test. It has to precede the reads below,
    // because operator[] on a const QMap returns a default point for a missing number, and that
    // would be compared as if it were a position.
    ASSERT_TRUE(found.contains(QString::fromUtf8(number)));
    EXPECT_NEAR(found[QString::fromUtf8(number)].x, x, 1e-6);
    EXPECT_NEAR(found[QString::fromUtf8(number)].y, y, 1e-6);
}

} // namespace drawexhbdlgtest

using namespace drawexhbdlgtest;

// The trailing digits are counted up and padded to the width they had: 08, 09, 10 stays at two
// digits, while 9 grows to 10. A number without trailing digits is repeated, and a count of 0
// gives an empty list.
TEST(BlockNumbers, FollowTheTrailingDigitsAtTheirWidth)
{
    const struct {
        const char* first;
        int count;
        QStringList numbers;
    } cases[] = {
        {"A-08", 3, {"A-08", "A-09", "A-10"}},
        {"0099", 2, {"0099", "0100"}},
        {"D-9", 2, {"D-9", "D-10"}},
        {"VIP", 2, {"VIP", "VIP"}},
        {"7", 0, {}},
        // Long runs count as text; full-width digits stay full-width.
        {"A2147483646", 3, {"A2147483646", "A2147483647", "A2147483648"}},
        {"A12345678901", 2, {"A12345678901", "A12345678902"}},
        {"A０９", 2, {"A０９", "A１０"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The first number goes through fromUtf8 because the full-width digits of the last case
        // take several bytes each.
        EXPECT_EQ(blockNumbers(QString::fromUtf8(c.first), c.count), c.numbers);
    }
}

TEST_F(DrawExh, BlockOfTwoRowsPlacedByItsCornerAfterOneTStepThenShifted)
{
    {
        UserScript user;
        user.dialog<DrawExhbDlg>([](DrawExhbDlg* d) {
            // Booth width and height are left at the form's own 3, so the column step is 3000 +
            // 1500 = 4500 and the row step 3000 + 500 = 3500. A shift of 2 and 1 becomes 2000 and
            // 1000.
            fill(d, {{"lineEdit_BoothNum", QStringLiteral("A-08")},
                     {"lineEdit_rownum", QStringLiteral("2")},
                     {"lineEdit_colnum", QStringLiteral("3")},
                     {"lineEdit_colspace", QStringLiteral("1.5")},
                     {"lineEdit_rowspace", QStringLiteral("0.5")},
                     {"lineEdit_HorizontalMove", QStringLiteral("2")},
                     {"lineEdit_VerticalMove", QStringLiteral("1")}});
            // Braces group formatting in MText, so this name reads back whole further down only if
            // they were escaped when the label was written.
            d->findChild<QTextEdit*>(QStringLiteral("textEdit_CompanyNameCh"))
                ->setPlainText(QStringLiteral("甲{公司}"));
            click(d, "pushButton_Ok");
        });
        user.prompt("T");
        user.prompt("100000,50000");
        runCommand("drawExh");
        EXPECT_TRUE(user.done());
    }
    // Block box 0..(3*3000 + 2*1500) x 0..(2*3000 + 500); the cursor first holds its
    // base point (0, 0), after one T its top-left corner (0, 6500); then the shift of (2000, 1000).
    const double x0 = 100000 + 2000;
    // The picked point is where the top-left corner lands, so the base lies 6500 below it: 50000 -
    // 6500 + 1000 = 44500.
    const double y0 = 50000 - 6500 + 1000;
    const QMap<QString, Point3d> found = booths();
    EXPECT_EQ(found.size(), 6);
    expectAt(found, "A-08", x0, y0);
    expectAt(found, "A-09", x0 + 4500, y0);
    expectAt(found, "A-10", x0 + 9000, y0);
    // Numbers run along a row first and then go up: A-08 to A-10 fill the lower row, and A-11
    // starts the next one 3500 higher, back at the first column.
    expectAt(found, "A-11", x0, y0 + 3500);
    expectAt(found, "A-13", x0 + 9000, y0 + 3500);
    // The six booths use A-08 to A-13, so the number offered next is A-14.
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("A-14"));
    const QList<ExhEntity> all = ExhStyleMan::exhMan().query().booths();
    EXPECT_EQ(cad::text::mtextToPlainText(all[0].cnLabel().text), QStringLiteral("甲{公司}"));
    EXPECT_NEAR(all[0].width(), 3000, 1e-9);
    // One command, one undo step.
    window()->view()->executeCommand(QStringLiteral("undo"), true);
    settle();
    EXPECT_TRUE(booths().isEmpty());
}

TEST_F(DrawExh, FormErrorsKeepTheDialogOpenAndDrawNothing)
{
    const struct {
        const char* field;
        const char* text;
        const char* error;
    } cases[] = {
        {"lineEdit_rownum", "0", "行数和列数必须是不小于1的整数。"},
        {"lineEdit_colnum", "x", "行数和列数必须是不小于1的整数。"},
        {"lineEdit_rownum", "101", "一次最多绘制10000个展位。"},
        {"comboBox_BoothWidth", "0", "展位宽和高必须是大于0且不超过1000米的数。"},
        {"comboBox_BoothHeight", "1000.5", "展位宽和高必须是大于0且不超过1000米的数。"},
        {"lineEdit_rowspace", "-1", "间距必须是不小于0的数。"},
        {"lineEdit_colspace", "a", "间距必须是不小于0的数。"},
        {"lineEdit_HorizontalMove", "x", "偏移必须是数字。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // Both results live outside the lambda, because it runs during runCommand and they are
        // checked only after the command has returned.
        QString shown;
        bool open = false;
        UserScript user;
        user.dialog<DrawExhbDlg>([&](DrawExhbDlg* d) {
            fill(d, {{"lineEdit_BoothNum", QStringLiteral("B1")}, {"lineEdit_colnum", QStringLiteral("100")}});
            // The row cases keep 100 columns, so that 101 rows make 101 * 100 = 10100 booths and
            // pass the limit of 10000. The other cases go back to one column, which leaves the
            // field under test as the only wrong value.
            if (QString::fromLatin1(c.field) != QStringLiteral("lineEdit_rownum"))
                setText(d, "lineEdit_colnum", QStringLiteral("1"));
            setText(d, c.field, QString::fromLatin1(c.text));
            click(d, "pushButton_Ok");
            shown = d->errorText();
            open = d->isVisible();
            // The refused form is still open, so it must be cancelled here for the command to
            // return. The error text and visibility are read before that.
            click(d, "pushButton_Cancle");
        });
        runCommand("drawExh");
        EXPECT_EQ(shown, QString::fromUtf8(c.error));
        EXPECT_TRUE(open);
        EXPECT_TRUE(booths().isEmpty());
    }
}

TEST_F(DrawExh, EveryNumberOfTheBlockIsCheckedAgainstTheDrawing)
{
    ExhEntity taken(document());
    taken.setSize(3000, 3000);
    // A-10 is the third number of a block of three that starts at A-08. The check must therefore
    // cover the whole block and not just the number typed, and the box names the number that
    // clashes.
    taken.numLabel().text = QStringLiteral("A-10");
    taken.createEntity(Point3d(-50000, 0, 0), true);
    const struct {
        const char* number;
        const char* box;
    } cases[] = {{"A-08", "展位号不允许重复！A-10"}, {"", "请填写展位号！"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        bool open = false;
        UserScript user;
        user.dialog<DrawExhbDlg>([&](DrawExhbDlg* d) {
            fill(d, {{"lineEdit_BoothNum", QString::fromUtf8(c.number)}, {"lineEdit_colnum", QStringLiteral("3")}});
            // Queued before the click, because the click runs into a message box and may not
            // return until that is answered. The timer notes that the form is still open and
            // rejects it, so that the command can end.
            QTimer::singleShot(0, [d, &open] {
                open = d->isVisible();
                d->reject();
            });
            click(d, "pushButton_Ok");
        });
        user.box(QStringLiteral("OK"));
        runCommand("drawExh");
        EXPECT_EQ(user.texts, QStringList{QString::fromUtf8(c.box)});
        EXPECT_EQ(booths().keys(), QStringList{QStringLiteral("A-10")});
    }
}

TEST_F(DrawExh, CancelledDragLeavesNoBoothAndTheNumberAdvanced)
{
    const struct {
        const char* number;
        const char* next;
    } cases[] = {{"C7", "C8"}, {"VIP", "VIP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        UserScript user;
        user.dialog<DrawExhbDlg>([&](DrawExhbDlg* d) {
            fill(d, {{"lineEdit_BoothNum", QString::fromUtf8(c.number)}});
            click(d, "pushButton_Ok");
        });
        // A null answer cancels the point prompt, where an empty string would stand for Enter.
        user.prompt(nullptr);
        runCommand("drawExh");
        EXPECT_TRUE(booths().isEmpty());
        // The number moves on although nothing was placed: C7 becomes C8. VIP has no digits to
        // count up and stays.
        EXPECT_EQ(ExhStyleMan::currentNumber(), QString::fromUtf8(c.next));
        EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 0);
    }
}

// The progress of writing a block: Cancel there leaves no booth and asks for no point;
// otherwise it closes before the block is placed (the drag finds the window free), and a
// typed point places the block under a progress of its own.
TEST_F(DrawExh, ProgressOfWritingTheBlock)
{
    // The cancelled run comes first because it leaves the drawing empty. The second run can then
    // expect exactly 100 booths, and its block is still there for the check after the loop.
    for (const bool cancelIt : {true, false}) {
        SCOPED_TRACE(cancelIt ? "cancelled" : "placed");
        ProgressWatch watch(cancelIt ? 1 : 0);
        UserScript user;
        user.dialog<DrawExhbDlg>([&](DrawExhbDlg* d) {
            fill(d, {{"lineEdit_BoothNum", QStringLiteral("P1")},
                     {"lineEdit_rownum", QStringLiteral("10")},
                     {"lineEdit_colnum", QStringLiteral("10")}});
            click(d, "pushButton_Ok");
        });
        // The cancelled run gets no point in its script, since the command ends before it asks for
        // one.
        if (!cancelIt)
            user.prompt("100000,0");
        runCommand("drawExh");
        EXPECT_TRUE(user.done());
        // Placed, the move to the picked point shows its own progress.
        QStringList labels{QStringLiteral("正在绘制展位…")};
        if (!cancelIt)
            labels << QStringLiteral("正在移动对象…");
        EXPECT_EQ(watch.labels, labels);
        EXPECT_FALSE(watch.upAtPrompt);
        const QMap<QString, Point3d> found = booths();
        EXPECT_EQ(found.size(), cancelIt ? 0 : 100);
        EXPECT_EQ(ExhStyleMan::exhMan().query().size(), cancelIt ? 0u : 100u);
    }
    // Without a T and without a shift the cursor holds the block's base point, so P1 lands on the
    // typed point itself.
    expectAt(booths(), "P1", 100000, 0);
}

TEST_F(DrawExh, FormStartsWithTheProposalStylesAndSizes)
{
    // The current number is static state that the form reads when it is built, so it has to be set
    // before the dialog is constructed.
    ExhStyleMan::setCurrentNumber(QStringLiteral("K-01"));
    DrawExhbDlg d(*document(), window());
    EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("lineEdit_BoothNum"))->text(), QStringLiteral("K-01"));
    auto* width = d.findChild<QComboBox*>(QStringLiteral("comboBox_BoothWidth"));
    QStringList sizes;
    for (int i = 0; i < width->count(); ++i)
        sizes << width->itemText(i);
    EXPECT_EQ(sizes, (QStringList{"3", "6.00", "9.00", "12.00"}));
    EXPECT_EQ(width->currentText(), QStringLiteral("3"));
    auto* style = d.findChild<QComboBox*>(QStringLiteral("comboBox_style"));
    ASSERT_GT(style->count(), 0);
    EXPECT_EQ(style->itemText(0), ExhStyleMan::styleSheet()->styleNames().value(0));
    EXPECT_FALSE(style->isEditable());
    const ExhEntity b = d.templateBooth();
    EXPECT_NEAR(b.height(), 3000, 1e-9);
    EXPECT_EQ(b.numLabel().text, QStringLiteral("K-01"));
}
