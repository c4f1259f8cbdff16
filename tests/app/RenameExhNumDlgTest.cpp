#include "BoothToolsSupport.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/RenameExhNumDlg.h"
#include "cad/text/MTextParser.h"
#include "db/DbDict.h"

#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/ViewPicker.h"
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

using namespace shelltest;
using namespace boothtools;
using cad::ge::Point3d;

namespace renameexhnumdlgtest {

// Booths of 3 x 3 m in a row, 1 m apart; a pick answers with typed coordinates on a
// booth's bottom edge (the view still shows the template's small line, so the booths lie
// off the screen).
class RenameExh : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
    }
    void addBooths(const QStringList& numbers)
    {
        for (const QString& n : numbers) {
            ExhEntity b(document());
            b.setSize(3000, 3000);
            b.numLabel().text = cad::text::escapeMText(n);
            ASSERT_TRUE(b.createEntity(Point3d(4000.0 * m_count++, 0, 0), true));
        }
    }
    static QString pickAt(int booth) { return QStringLiteral("%1,0").arg(4000 * booth + 1500); }
    // The booths' numbers from left to right.
    static QStringList numbersInRow()
    {
        QMap<double, QString> byX;
        for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
            byX.insert(b.basePoint().x, cad::text::mtextToPlainText(b.numLabel().text));
        return byX.values();
    }
    struct Form {
        const char* prefix; // null: the booth's own
        const char* start;
        const char* order; // radio button
    };
    static constexpr int kEscape = -1;
    static constexpr int kBox = -2; // a message box, answered with OK
    // Fills and accepts the form, then answers the picks (positions in the row), Escape
    // and the message boxes in the order given; the texts of the boxes.
    static QStringList run(const Form& form, const std::vector<int>& steps)
    {
        UserScript user;
        user.dialog<RenameExhNumDlg>([form](RenameExhNumDlg* d) {
            if (form.prefix) {
                click(d, "checkBox_Pre");
                setText(d, "lineEdit_Pre", QString::fromUtf8(form.prefix));
            }
            setText(d, "lineEdit_StartNum", QString::fromUtf8(form.start));
            click(d, form.order);
            click(d, "pushButton_ok");
        });
        for (const int s : steps) {
            if (s == kBox)
                user.box(QStringLiteral("OK"));
            else
                user.prompt(s == kEscape ? QString(QChar(27)) : pickAt(s));
        }
        runCommand("renameExh");
        EXPECT_TRUE(user.done());
        return user.texts;
    }
    int m_count = 0;
};

} // namespace renameexhnumdlgtest

using namespace renameexhnumdlgtest;

TEST_F(RenameExh, NumbersFollowThePicksWithPrefixOrderAndWidth)
{
    const struct {
        QStringList before;
        Form form;
        std::vector<int> picks;
        QStringList after;
    } cases[] = {
        // The booth's own prefix, the old digit run's width.
        {{"A-07", "A-03", "B12"}, {nullptr, "1", "radioButton_Sort"}, {0, 1, 2}, {"A-01", "A-02", "B03"}},
        {{"A7", "A3", "B12"}, {nullptr, "1", "radioButton_Sort"}, {2, 0, 1}, {"A2", "A3", "B01"}},
        // A new prefix; odd and even counters start at the start number itself.
        {{"1", "2", "3"}, {"H", "10", "radioButton_Double"}, {0, 1, 2}, {"H10", "H12", "H14"}},
        // A new prefix: every number of the run as wide as the start number typed, whatever
        // the picked booths' digits were.
        {{"A7", "A-007"}, {"H", "1", "radioButton_Sort"}, {0, 1}, {"H1", "H2"}},
        {{"A7", "A-007"}, {"H", "001", "radioButton_Sort"}, {1, 0}, {"H002", "H001"}},
        // Full-width digits after a full-width prefix or start, and in the booth's own digits.
        {{"1", "2"}, {"Ｈ－", "1", "radioButton_Sort"}, {0, 1}, {"Ｈ－１", "Ｈ－２"}},
        {{"1", "2"}, {"H", "０１", "radioButton_Sort"}, {0, 1}, {"H０１", "H０２"}},
        {{"Ａ０７", "ＶＩＰ"}, {nullptr, "3", "radioButton_Sort"}, {0, 1}, {"Ａ０３", "ＶＩＰ４"}},
        {{"1", "2", "3"}, {"H", "10", "radioButton_Single"}, {0, 1, 2}, {"H10", "H11", "H13"}},
        {{"1", "2"}, {"", "7", "radioButton_Sort"}, {0, 1}, {"7", "8"}},
        // No trailing digits: the whole number is the prefix; padding from the old run.
        {{"VIP", "D-009"}, {nullptr, "5", "radioButton_Sort"}, {0, 1}, {"VIP5", "D-006"}},
        {{"D-009"}, {nullptr, "9", "radioButton_Sort"}, {0}, {"D-009"}},
        {{"C1", "C2"}, {nullptr, "", "radioButton_Sort"}, {0, 1}, {"C0", "C1"}},
        // A row renumbered in place with its own prefix: a booth keeps its own number,
        // and the old numbers are free again.
        {{"E1", "E3", "E4"}, {nullptr, "1", "radioButton_Sort"}, {0, 1, 2}, {"E1", "E2", "E3"}},
        // The same booth twice takes the next number each time.
        {{"F1", "F9"}, {nullptr, "5", "radioButton_Sort"}, {0, 0}, {"F6", "F9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.join(QLatin1Char(' ')).toStdString() + " start " + c.form.start);
        database()->setSaved();
        ASSERT_TRUE(window()->newDb());
        m_count = 0;
        addBooths(c.before);
        std::vector<int> steps = c.picks;
        steps.push_back(kEscape);
        EXPECT_EQ(run(c.form, steps), QStringList());
        EXPECT_EQ(numbersInRow(), c.after);
    }
}

// A booth whose number text is gone gets one with its new number; the number is in use
// once, so the next booth cannot take it again.
TEST_F(RenameExh, BoothWithoutItsNumberTextGetsOne)
{
    addBooths({QStringLiteral("A1"), QStringLiteral("A2")});
    ExhEntity first(document(), ExhStyleMan::exhMan().query().front());
    ASSERT_EQ(first.basePoint().x, 0);
    first.numLabel().id.open<cad::db::MText>(cad::db::kForWrite)->erase();
    EXPECT_EQ(run({"B", "7", "radioButton_Sort"}, {0, 1, kEscape}), QStringList());
    EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("B7"), QStringLiteral("B8")}));
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        EXPECT_TRUE(b.numLabel().id.tryOpen<cad::db::MText>(cad::db::kForRead)) << b.basePoint().x;
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("B8"));
}

TEST_F(RenameExh, RepeatedNumberStopsAndEarlierBoothsKeepTheirNewNumbers)
{
    addBooths({QStringLiteral("G7"), QStringLiteral("G8"), QStringLiteral("G2")});
    const QStringList boxes = run({nullptr, "1", "radioButton_Sort"}, {0, 1, kBox});
    EXPECT_EQ(boxes, QStringList{QStringLiteral("展位号不允许重复！G2")});
    EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("G1"), QStringLiteral("G8"), QStringLiteral("G2")}));
    EXPECT_EQ(ExhStyleMan::currentNumber(), QStringLiteral("G1"));
}

TEST_F(RenameExh, PickOfSomethingElseIsReportedAndThePicksGoOn)
{
    addBooths({QStringLiteral("K5"), QStringLiteral("K6")});
    addLine(database(), -20000); // a line from (-20000, 0) to (-19990, 0)
    // A line marked as a booth by another program: a booth that does not load.
    const cad::db::ObjectId marked = addLine(database(), -30000);
    document()->dbDict()->setXData(marked, QStringLiteral("objtype"), QStringLiteral("lumo_exh"));
    UserScript user;
    user.dialog<RenameExhNumDlg>([](RenameExhNumDlg* d) {
        setText(d, "lineEdit_StartNum", QStringLiteral("3"));
        click(d, "pushButton_ok");
    });
    user.prompt(pickAt(0));
    user.prompt("-19995,0");
    user.box(QStringLiteral("OK"));
    user.prompt("-29995,0");
    user.box(QStringLiteral("OK"));
    user.prompt(pickAt(1));
    user.prompt(nullptr);
    runCommand("renameExh");
    EXPECT_TRUE(user.done());
    EXPECT_EQ(user.texts, (QStringList{QStringLiteral("没有发现展位！"), QStringLiteral("读取展位位置失败！")}));
    // Both booths keep their new numbers: the run was not taken back.
    EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("K3"), QStringLiteral("K4")}));
}

TEST_F(RenameExh, StartNumberMustBeAWholeNumberOfZeroOrMore)
{
    addBooths({QStringLiteral("M1")});
    for (const char* start : {"-1", "x", "1.5", "1000000000"}) {
        SCOPED_TRACE(start);
        QString shown;
        bool open = false;
        UserScript user;
        user.dialog<RenameExhNumDlg>([&](RenameExhNumDlg* d) {
            setText(d, "lineEdit_StartNum", QString::fromLatin1(start));
            click(d, "pushButton_ok");
            shown = d->errorText();
            open = d->isVisible();
            click(d, "pushButton_cancel");
        });
        const quint64 prompts = window()->view()->promptSerial();
        runCommand("renameExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(shown, QStringLiteral("起始编号必须是0到999999999之间的整数。"));
        EXPECT_TRUE(open);
        // Cancelled: no pick was asked for and nothing changed.
        EXPECT_EQ(window()->view()->promptSerial(), prompts);
        EXPECT_EQ(numbersInRow(), QStringList{QStringLiteral("M1")});
    }
}

TEST_F(RenameExh, FormStartsWithTheBoothsOwnPrefixAndTheCheckBoxEnablesTheNewOne)
{
    RenameExhNumDlg d(*document(), window());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("重排展位号"));
    auto* prefix = d.findChild<QLineEdit*>(QStringLiteral("lineEdit_Pre"));
    auto* box = d.findChild<QCheckBox*>(QStringLiteral("checkBox_Pre"));
    ASSERT_TRUE(prefix && box);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(prefix->isEnabled());
    EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("radioButton_Sort"))->isChecked());
    box->click();
    EXPECT_TRUE(prefix->isEnabled());
    int counter = -1;
    EXPECT_EQ(d.getNum(counter, QStringLiteral("A-07")), QStringLiteral("0"));
    EXPECT_EQ(counter, 0);
}

TEST_F(RenameExh, PicksByClicks)
{
    addBooths({QStringLiteral("A1"), QStringLiteral("A2")});
    window()->view()->zoomExtents();
    UserScript user;
    user.dialog<RenameExhNumDlg>([](RenameExhNumDlg* d) {
        setText(d, "lineEdit_StartNum", QStringLiteral("5"));
        click(d, "pushButton_ok");
    });
    user.click(Point3d(1500, 0, 0));
    user.click(Point3d(5500, 0, 0));
    user.prompt(nullptr);
    runCommand("renameExh");
    EXPECT_TRUE(user.done());
    EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("A5"), QStringLiteral("A6")}));
}

// The booths are read with progress before the picks (their numbers) and at the first
// click inside a booth (their outlines); Cancel in either ends the run as Escape does.
TEST_F(RenameExh, CancelWhileTheBoothsAreReadEndsThePicks)
{
    addBooths({QStringLiteral("A1"), QStringLiteral("A2")});
    window()->view()->zoomExtents();
    for (const int nth : {1, 2}) {
        SCOPED_TRACE(nth == 1 ? "before the picks" : "at the first click");
        ProgressWatch cancel(nth);
        UserScript user;
        user.dialog<RenameExhNumDlg>([](RenameExhNumDlg* d) {
            setText(d, "lineEdit_StartNum", QStringLiteral("5"));
            click(d, "pushButton_ok");
        });
        if (nth == 2)
            user.click(Point3d(700, 1000, 0)); // inside the first booth, off its outline and labels
        runCommand("renameExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(cancel.label, QStringLiteral("正在读取展位…"));
        EXPECT_FALSE(window()->view()->isPromptWaiting());
        EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
    }
}

// Clicks inside booths pick them, a click beside every booth is told and the picks go on,
// and the renumbered booths stay highlighted until the run ends.
TEST_F(RenameExh, ClicksInsideBoothsPickThemAndAMissGoesOn)
{
    addBooths({QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")});
    window()->view()->zoomExtents();
    cad::gs::Model* model = boothtools::HighlightWatch::model();
    boothtools::HighlightWatch watch;
    UserScript user;
    user.dialog<RenameExhNumDlg>([](RenameExhNumDlg* d) {
        setText(d, "lineEdit_StartNum", QStringLiteral("5"));
        click(d, "pushButton_ok");
    });
    user.click(Point3d(8300, 300, 0));  // inside the third booth, off its labels
    user.click(Point3d(3500, 1500, 0)); // in the aisle between the first two
    user.click(Point3d(300, 2700, 0));  // inside the first booth
    user.prompt("1,1");                 // typed, inside the first booth again
    user.prompt(nullptr);
    runCommand("renameExh");
    watch.stop();
    EXPECT_TRUE(user.done());
    EXPECT_EQ(numbersInRow(), (QStringList{QStringLiteral("A7"), QStringLiteral("A2"), QStringLiteral("A5")}));
    EXPECT_TRUE(window()->view()->historyBox()->toPlainText().contains(QStringLiteral("此处没有展位，请在展位内点选")));
    EXPECT_EQ(watch.most, 2);
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        EXPECT_FALSE(model->isHighlighted(b.id())) << "highlights end with the run";
}
