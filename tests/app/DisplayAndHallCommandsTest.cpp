/*
 * Triggers two menu actions of the main window, one editing the drawing's hall list and one hiding
 * booths by style, and answers their dialogs as a user would. The dialog handler is registered
 * with UserScript before the action is triggered, and user.done() afterwards confirms that it ran.
 * Results are then read back from ExhStyleMan, the drawing's dictionary, the booth entity and the
 * rendered frame.
 */
#include "BoothToolsSupport.h"

#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DisplayExhDlg.h"
#include "booth/ui/LumoItemEditDlg.h"
#include "db/DbDict.h"

#include <QAction>
#include <QListView>
#include <QPlainTextEdit>
#include <QStandardItemModel>

using namespace shelltest;
using namespace boothtools;

namespace displayandhallcommandstest {

class BoothSettingsCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // its new drawing.
        ASSERT_TRUE(window()->newDb());
    }
    // Pixels of the view's frame that are not background.
    static int litPixels()
    {
        // Gives the view time to repaint, so the grabbed frame shows the current scene.
        settle(50);
        const QImage frame = window()->view()->grabFramebuffer();
        // A pixel counts when its grey value (0 to 255) is above 40. The number is useful for
        // comparing two frames of the same view, not as an absolute size.
        int n = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                n += qGray(frame.pixel(x, y)) > 40 ? 1 : 0;
        return n;
    }
    static void trigger(const char* action)
    {
        QAction* a = window()->findChild<QAction*>(QString::fromLatin1(action));
        // Ends this helper but not the calling test, which finds out through user.done() that no
        // dialog was answered.
        ASSERT_TRUE(a) << action;
        a->trigger();
        settle();
    }
};

} // namespace displayandhallcommandstest

using namespace displayandhallcommandstest;

TEST_F(BoothSettingsCommands, HallMenuEditsTheHallListOfTheDrawing)
{
    ExhStyleMan::weList().split(QStringLiteral("1号馆\n2号馆"));
    {
        UserScript user;
        user.dialog<LumoItemEditDlg>([](LumoItemEditDlg* d) {
            EXPECT_EQ(d->parentWidget(), window());
            auto* text = d->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
            EXPECT_EQ(text->toPlainText(), QStringLiteral("1号馆\n2号馆"));
            // The blank middle line has to survive as an empty entry, giving three entries and not
            // two.
            text->setPlainText(QStringLiteral("1号馆\n\n东馆"));
            click(d, "pushButton_ok");
        });
        trigger("action_editWe");
        EXPECT_TRUE(user.done());
    }
    EXPECT_EQ(static_cast<const QStringList&>(ExhStyleMan::weList()),
              (QStringList{QStringLiteral("1号馆"), QString(), QStringLiteral("东馆")}));
    // The same list is stored in the drawing as one newline-joined string, so a change held in
    // memory alone would fail here.
    EXPECT_EQ(document()->dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_we"), QString()),
              QStringLiteral("1号馆\n\n东馆"));
}

TEST_F(BoothSettingsCommands, DisplayMenuHidesTheBoothsOfAStyle)
{
    ExhEntity booth(document());
    // The first style, because the handler below works on row 0 and expects it to name the booth's
    // style.
    booth.setStyle(ExhStyleMan::styleSheet()->styleNames().value(0));
    booth.setSize(3000, 3000);
    booth.numLabel().text = QStringLiteral("A1");
    ASSERT_TRUE(booth.createEntity(cad::ge::Point3d(), true));
    // Brings the booth up large in the frame, so that hiding it can remove more than half of the
    // lit pixels.
    window()->view()->zoomToEntity(booth.id());
    const int shown = litPixels();
    {
        UserScript user;
        user.dialog<DisplayExhDlg>([&](DisplayExhDlg* d) {
            EXPECT_EQ(d->parentWidget(), window());
            auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
            const QModelIndex row = d->model()->index(0, 0);
            EXPECT_EQ(row.data().toString(), booth.style());
            // A click on the row's check box.
            const QRect rect = list->visualRect(row);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 8, rect.center().y()));
            // Confirms that the click hit the check box before OK applies the change.
            EXPECT_EQ(d->model()->itemFromIndex(row)->checkState(), Qt::Unchecked);
            click(d, "pushButton_ok");
        });
        trigger("action_displayExh");
        EXPECT_TRUE(user.done());
    }
    EXPECT_FALSE(booth.id().open<cad::db::Entity>(cad::db::kForRead)->isVisible());
    // The view no longer draws it.
    EXPECT_LT(litPixels(), shown / 2);
    // The style itself carries the hidden state too, besides the booth already drawn.
    EXPECT_FALSE(ExhStyleMan::styleSheet()->findStyle(booth.style())->isVisible());
    // Undone with the command.
    window()->view()->executeCommand(QStringLiteral("undo"), true);
    settle();
    EXPECT_TRUE(booth.id().open<cad::db::Entity>(cad::db::kForRead)->isVisible());
}

// Booths keep their hall as a property: a hall longer than a drawing keeps is refused and the
// list stays as it was.
TEST_F(BoothSettingsCommands, HallListRefusesAHallTooLongForTheDrawing)
{
    ExhStyleMan::weList().split(QStringLiteral("1号馆\n2号馆"));
    // Set up before the dialog opens, since the message box appears while the handler is still
    // inside its click on OK.
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    bool stayedOpen = false;
    {
        UserScript user;
        user.dialog<LumoItemEditDlg>([&stayedOpen](LumoItemEditDlg* d) {
            auto* text = d->findChild<QPlainTextEdit*>(QStringLiteral("plainTextEdit"));
            // One character over the limit of 32752 quoted in the message. The short first line
            // shows that a single overlong hall refuses the whole text.
            text->setPlainText(QStringLiteral("1号馆\n") + QString(32753, QChar(u'馆')));
            click(d, "pushButton_ok");
            // Read between the two clicks: a refused OK leaves the dialog open, and Cancel then
            // closes it so that the action can finish.
            stayedOpen = d->isVisible();
            click(d, "pushButton_cancel");
        });
        trigger("action_editWe");
        EXPECT_TRUE(user.done());
    }
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("有一行有 32753 个字符，超过图纸能保存的 32752 个字符，未保存"));
    EXPECT_EQ(static_cast<const QStringList&>(ExhStyleMan::weList()),
              (QStringList{QStringLiteral("1号馆"), QStringLiteral("2号馆")}));
}
