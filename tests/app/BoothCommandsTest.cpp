#include "BoothToolsSupport.h"

#include "app/GetOptionDlg.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/MText.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"

#include <QListView>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>

using namespace shelltest;
using cad::ge::Point3d;

namespace boothcommandstest {

class BoothCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
    }
    ExhEntity booth(double x, double y, const QString& number, double w = 3000, double h = 3000)
    {
        ExhEntity b;
        b.setSize(w, h);
        b.numLabel().text = number;
        b.createEntity(Point3d(x, y, 0), true);
        return b;
    }
    void run(const char* command)
    {
        window()->view()->selectAll();
        window()->view()->executeCommand(QString::fromLatin1(command), true);
        settle();
    }
    static QStringList numbers() { return ExhStyleMan::exhMan().query().numbers(); }
};

} // namespace boothcommandstest
using namespace boothcommandstest;

TEST_F(BoothCommands, MergeExhJoinsTouchingBoothsOrSaysItFailed)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    const ExhEntity far = booth(20000, 0, QStringLiteral("F"));
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("mergeExh");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("merge fail!"));
        EXPECT_TRUE(answers.boxes()[0].title.isEmpty());
    }
    EXPECT_EQ(numbers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("F")}));

    ExhEntity::eraseExh(far.id());
    run("mergeExh");
    EXPECT_EQ(numbers(), QStringList{QStringLiteral("A")});
    const QList<ExhEntity> left = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NEAR(left[0].exhArea(), 18e6, 1e-3);
    // One command, one undo step back to the two booths.
    window()->view()->executeCommand(QStringLiteral("undo"), true);
    settle();
    EXPECT_EQ(numbers(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// With nothing selected, clicks inside booths pick them (a click beside every booth is told
// and the picks go on), the picked booths stay highlighted until the command ends, and an
// empty answer merges them.
TEST_F(BoothCommands, MergeExhPicksByClicksInsideBooths)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    booth(6000, 0, QStringLiteral("C"));
    const ExhEntity far = booth(20000, 0, QStringLiteral("F"));
    window()->view()->unselect();
    window()->view()->zoomExtents();
    cad::gs::Model* model = boothtools::HighlightWatch::model();
    boothtools::HighlightWatch watch;
    boothtools::UserScript user;
    user.click(Point3d(3300, 2700, 0));  // inside B, off its labels
    user.click(Point3d(12000, 1500, 0)); // beside every booth
    user.click(Point3d(300, 300, 0));    // inside A
    user.prompt("3500,500");             // typed, inside B again
    user.prompt("");                     // done
    boothtools::runCommand("mergeExh");
    watch.stop();
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(window()->view()->historyBox()->toPlainText().contains(QStringLiteral("此处没有展位，请在展位内点选")));
    EXPECT_EQ(watch.most, 2);
    // Merged into the first booth picked.
    QStringList left = numbers();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("F")}));
    bool merged = false;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths()) {
        EXPECT_FALSE(model->isHighlighted(b.id())) << "highlights end with the command";
        if (b.id() != far.id() && std::abs(b.exhArea() - 18e6) < 1e-3)
            merged = true;
    }
    EXPECT_TRUE(merged);

    // Escape after picks merges nothing and ends the highlights.
    boothtools::UserScript escape;
    escape.click(Point3d(6300, 300, 0));
    escape.prompt(nullptr);
    boothtools::runCommand("mergeExh");
    EXPECT_TRUE(escape.done());
    EXPECT_EQ(numbers().size(), 3);
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        EXPECT_FALSE(model->isHighlighted(b.id()));
}

// Cancel in the progress of merging takes the whole command back.
TEST_F(BoothCommands, MergeExhCancelledLeavesTheBooths)
{
    for (int i = 0; i < 100; ++i)
        booth(3000.0 * (i % 10), 3000.0 * (i / 10), QStringLiteral("M%1").arg(i));
    const QStringList before = numbers();
    {
        boothtools::CancelProgress cancel;
        run("mergeExh");
        EXPECT_EQ(cancel.label, QStringLiteral("正在合并展位…"));
    }
    EXPECT_EQ(numbers(), before);
}

TEST_F(BoothCommands, CheckExhListsOverlapsOrSaysAllRight)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B")); // only touches A
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("checkExh");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("恭喜您，没有发现重叠展位！"));
    }
    booth(5000, 1000, QStringLiteral("C"), 2000, 1000); // overlaps B
    EXPECT_EQ(pickerRows([this] { run("checkExh"); }),
              (QStringList{QStringLiteral("展位号C"), QStringLiteral("展位号B")}));
}

// A booth whose outline crosses itself (a bow tie over two booths) is named as damaged by
// the check and by merging, and its marks stand at its edges' midpoints.
TEST_F(BoothCommands, DamagedOutlineIsNamedByCheckAndMerge)
{
    booth(20000, 0, QStringLiteral("D"));
    booth(20000, 3000, QStringLiteral("E"));
    ExhEntity bow;
    bow.numLabel().text = QStringLiteral("X");
    bow.edge().points = {Point3d(0, 0, 0), Point3d(3000, 6000, 0), Point3d(3000, 0, 0), Point3d(0, 6000, 0),
                         Point3d(0, 0, 0)};
    ASSERT_TRUE(bow.createEntity(Point3d(20000, 0, 0), true));
    const QString damaged = QStringLiteral("展位号X\t展位轮廓已损坏（自相交或不是单个多边形）");
    EXPECT_EQ(pickerRows([this] { run("checkExh"); }), QStringList{damaged});

    const ExhEntity read(bow.id());
    ASSERT_EQ(read.edgeMarks().size(), 4);
    const double midX[] = {1500, 3000, 1500, 0};
    for (int i = 0; i < 4; ++i) {
        const Point3d at = read.edgeMarks()[i].id.open<cad::db::MText>(cad::db::kForRead)->location();
        EXPECT_NEAR(at.x, midX[i], 1e-6) << i;
        EXPECT_NEAR(at.y, 3000, 1e-6) << i;
    }

    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    run("mergeExh");
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("merge fail!\n") + damaged);
    EXPECT_EQ(numbers().size(), 3);
}

// Cancel in the progress of mark hiding takes the whole command back.
TEST_F(BoothCommands, ExhAutoHideMarkCancelledLeavesTheMarksAsTheyWere)
{
    const ExhEntity a = booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    // A mark hidden by hand, that hiding would show again first.
    ExhEntity read(a.id());
    read.edgeMarks()[3].id.open<cad::db::MText>(cad::db::kForWrite)->setVisibility(cad::db::kInvisible);
    auto visibility = [&] {
        QList<bool> visible;
        const ExhEntity now(a.id());
        for (const ExhLabel& m : now.edgeMarks())
            visible << m.id.open<cad::db::MText>(cad::db::kForRead)->isVisible();
        return visible;
    };
    {
        boothtools::CancelProgress cancel;
        run("exhAutoHideMark");
        EXPECT_EQ(cancel.label, QStringLiteral("正在隐藏边长标注…"));
    }
    EXPECT_EQ(visibility(), (QList<bool>{true, true, true, false}));
}

TEST_F(BoothCommands, ExhAutoHideMarkHidesMarksBetweenNeighbours)
{
    const ExhEntity a = booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    run("exhAutoHideMark");
    QList<bool> visible;
    const ExhEntity read(a.id());
    for (const ExhLabel& m : read.edgeMarks())
        visible << m.id.open<cad::db::MText>(cad::db::kForRead)->isVisible();
    EXPECT_EQ(visible, (QList<bool>{true, false, true, true}));
}
