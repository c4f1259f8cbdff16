#include "BoothToolsSupport.h"

#include "booth/ExhEntity.h"
#include "booth/ui/DrawExhbDlg.h"

#include <QAction>

using namespace shelltest;
using cad::ge::Point3d;

namespace modifiedmarkertest {

class ModifiedMarker : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
        for (int i = 0; i < 3; ++i) {
            ExhEntity b(document());
            b.setSize(3000, 3000);
            b.numLabel().text = QStringLiteral("A%1").arg(i);
            b.createEntity(Point3d(3000.0 * i, 0, 0), true);
        }
        database()->clearUndo();
        database()->setSaved();
        window()->view()->unselect();
        window()->view()->zoomExtents();
        checkModify();
    }
    static QAction* undoAction() { return window()->findChild<QAction*>(QStringLiteral("action_undo")); }
    // What the window tells of the drawing: the marker in the title and the undo action.
    static void expectUnchanged()
    {
        checkModify();
        EXPECT_FALSE(title().contains(QLatin1Char('*'))) << title().toStdString();
        EXPECT_FALSE(undoAction()->isEnabled());
        EXPECT_FALSE(database()->isModified());
        EXPECT_FALSE(database()->hasUndo());
    }
};

} // namespace modifiedmarkertest

using namespace modifiedmarkertest;

// Booths picked and then Escape: nothing changed, and the window says so.
TEST_F(ModifiedMarker, EscapeAfterBoothPicksLeavesNoMarkAndNoUndo)
{
    expectUnchanged();
    for (const char* command : {"mergeExh"}) {
        SCOPED_TRACE(command);
        boothtools::UserScript user;
        user.click(Point3d(300, 300, 0));
        user.click(Point3d(3300, 300, 0));
        user.prompt(nullptr);
        boothtools::runCommand(command);
        EXPECT_TRUE(user.done());
        expectUnchanged();
    }
}

// Booths drawn and their placing cancelled: nothing changed.
TEST_F(ModifiedMarker, EscapeWhilePlacingNewBoothsLeavesNoMarkAndNoUndo)
{
    for (const char* number : {"C7", "D1"}) {
        SCOPED_TRACE(number);
        boothtools::UserScript user;
        user.dialog<DrawExhbDlg>([&](DrawExhbDlg* d) {
            boothtools::setText(d, "lineEdit_BoothNum", QString::fromLatin1(number));
            boothtools::click(d, "pushButton_Ok");
        });
        user.prompt(nullptr);
        boothtools::runCommand("drawExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 3);
        expectUnchanged();
    }
}

// While a drawing opens, the window never tells of changes: what opening does to the
// drawing (the reactors' repairs and settings; on a large hall this takes seconds, and the
// modified check comes in between) shows no marker in the title and enables no undo.
TEST_F(ModifiedMarker, OpeningADrawingShowsNoMarkAndNoUndo)
{
    // A reactor that changes the drawing it is told of, and then lets the check run.
    struct ChangesOnOpen : DbReactor {
        void afterOpen() override
        {
            if (!active)
                return;
            shelltest::addLine(database(), 5);
            checkModify();
            titles << title();
            undoOn = undoOn || undoAction()->isEnabled();
        }
        bool active = false;
        bool undoOn = false;
        QStringList titles;
    };
    static ChangesOnOpen* reactor = nullptr;
    if (!reactor) {
        reactor = new ChangesOnOpen;
        document()->addReactor(reactor); // owned by the document
    }
    reactor->titles.clear();
    reactor->undoOn = false;
    reactor->active = true;
    const QString path = copySample(QStringLiteral("examples/example_2018.dwg"), QStringLiteral("hall.dwg"));
    const bool opened = window()->open(path);
    reactor->active = false;
    ASSERT_TRUE(opened);
    ASSERT_EQ(reactor->titles.size(), 1);
    EXPECT_FALSE(reactor->titles.front().contains(QLatin1Char('*'))) << reactor->titles.front().toStdString();
    EXPECT_FALSE(reactor->undoOn);
    expectUnchanged();
}
