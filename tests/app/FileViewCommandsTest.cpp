#include "ShellTestSupport.h"

#include "cad/ed/CommandStack.h"
#include "view/SnapSettingDlg.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>

using namespace shelltest;

namespace fileviewcommandstest {

// Waits until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

MvDwgViewCtrl* view() { return window()->view(); }

} // namespace fileviewcommandstest

using namespace fileviewcommandstest;

class FileViewCommands : public ShellTest {};

TEST_F(FileViewCommands, NewRunsAfterTheCommandHasReturned)
{
    openSample();
    const cad::db::DatabasePtr before = database();
    QSignalSpy opened(window(), &morva::onOpenDb);
    view()->executeCommand(QStringLiteral("new"), true);
    EXPECT_EQ(database(), before); // not inside the command
    EXPECT_EQ(opened.count(), 0);
    ASSERT_TRUE(waitFor([&] { return opened.count() == 1; }));
    EXPECT_FALSE(window()->isNamedFile());
    settle(400);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(FileViewCommands, NewAsksOnceHoweverLongTheQuestionStaysOpen)
{
    openSample();
    changeDrawing();
    QSignalSpy opened(window(), &morva::onOpenDb);
    int questions = 0;
    QTimer poll;
    poll.setInterval(10);
    QElapsedTimer shown;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!shown.isValid()) {
            ++questions;
            shown.start();
        }
        if (shown.elapsed() > 1000) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("否"))
                    b->click();
            poll.stop();
        }
    });
    poll.start();
    view()->executeCommand(QStringLiteral("new"), true);
    ASSERT_TRUE(waitFor([&] { return opened.count() == 1; }, 5000));
    settle(500);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(FileViewCommands, OpenAsksForTheFileAfterTheCommand)
{
    openSample();
    const QString second = copySample(QStringLiteral("examples/example_2013.dwg"), QStringLiteral("other.dwg"));
    DialogAnswers answers;
    answers.file(second);
    view()->executeCommand(QStringLiteral("open"), true);
    EXPECT_EQ(answers.fileDialogs(), 0);
    ASSERT_TRUE(waitFor([&] { return database()->getFilename() == second; }));
    EXPECT_EQ(answers.fileDialogs(), 1);
}

TEST_F(FileViewCommands, SaveAndSaveAsGoThroughTheWindow)
{
    openSample();
    changeDrawing();
    database()->setFilename(QStringLiteral("/nonexistent-folder/plan.dwg"));
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    answers.file(QString());
    view()->executeCommand(QStringLiteral("save"), true);
    // the window's save ran: it refused the missing folder with its box
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("保存文件失败！"));
    EXPECT_EQ(answers.boxes()[0].informative, QStringLiteral("文件夹不存在"));
    view()->executeCommand(QStringLiteral("saveas"), true);
    EXPECT_EQ(answers.fileDialogs(), 1);
    EXPECT_TRUE(answers.allUsed());
    // No undo record is left behind by the file commands.
    database()->undo();
    EXPECT_FALSE(database()->hasUndo());
}

TEST_F(FileViewCommands, UndoAndRedoWithNothingToDoChangeNothing)
{
    openSample();
    view()->historyBox()->clear();
    view()->executeCommand(QStringLiteral("undo"), true);
    view()->executeCommand(QStringLiteral("redo"), true);
    EXPECT_EQ(view()->historyLines(), (QStringList{QStringLiteral("命令： undo"), QStringLiteral("命令： redo")}));
    EXPECT_FALSE(window()->isModified());

    const cad::db::ObjectId line = changeDrawing();
    view()->executeCommand(QStringLiteral("undo"), true);
    EXPECT_TRUE(line.isErased());
    view()->executeCommand(QStringLiteral("redo"), true);
    EXPECT_FALSE(line.isErased());
}

TEST_F(FileViewCommands, ViewSwitchesAndPlaceholders)
{
    openSample();
    view()->historyBox()->clear();
    const struct {
        const char* command;
        std::function<bool()> holds;
    } cases[] = {
        {"unsnap", [] { return !view()->isOsnapEnabled(); }},
        {"snap", [] { return view()->isOsnapEnabled(); }},
        {"orth", [] { return view()->isOrtho(); }},
        {"unorth", [] { return !view()->isOrtho(); }},
        {"selectall", [] { return view()->selectedIds().size() == 68; }},
        {"setUCS", [] { return true; }},
        {"resetUCS", [] { return true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        view()->historyBox()->clear();
        view()->executeCommand(QString::fromLatin1(c.command), true);
        EXPECT_TRUE(c.holds());
        EXPECT_EQ(view()->historyLines(), QStringList{QStringLiteral("命令： ") + QString::fromLatin1(c.command)});
    }
    EXPECT_FALSE(window()->isModified());
}

TEST_F(FileViewCommands, ZoomShowsTheWholeDrawing)
{
    openSample();
    cad::gs::View* gsView = view()->activeView();
    ASSERT_TRUE(gsView);
    const cad::ge::Extents3d whole = view()->viewExtents();
    for (int i = 0; i < 5; ++i)
        view()->onMouseWheel(QPoint(50, 50), 120, 0);
    EXPECT_LT(view()->viewExtents().maxPoint().x - view()->viewExtents().minPoint().x,
              whole.maxPoint().x - whole.minPoint().x);
    // In any case the program's zoom runs, never the editor's (which would prompt).
    for (const char* name : {"zoom", "ZOOM", "zOoM"}) {
        for (int i = 0; i < 5; ++i)
            view()->onMouseWheel(QPoint(50, 50), 120, 0);
        view()->historyBox()->clear();
        view()->executeCommand(QString::fromLatin1(name), true);
        EXPECT_NEAR(view()->viewExtents().minPoint().x, whole.minPoint().x, 1e-6 * std::abs(whole.minPoint().x) + 1e-6);
        EXPECT_NEAR(view()->viewExtents().maxPoint().y, whole.maxPoint().y, 1e-6 * std::abs(whole.maxPoint().y) + 1e-6);
        EXPECT_EQ(view()->historyLines().size(), 1) << name;
        EXPECT_FALSE(view()->isCommandRunning());
    }
}

TEST_F(FileViewCommands, SnapSettingStoresTheModesOfTheDialog)
{
    openSample();
    EXPECT_EQ(view()->osnapModes(), ~0u); // every mode until the user picks some
    view()->setOsnapEnabled(true);
    view()->setOsnapModes(0x2);
    const struct {
        const char* button;
        uint32_t modes;
    } cases[] = {
        {"pushButton_selectAll", 0x1FFE},
        {"pushButton_cancel", 0x1FFE},
        {"pushButton_unselect", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* parent = nullptr;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<SnapSettingDlg*>(QApplication::activeModalWidget());
            if (!dialog || parent)
                return;
            parent = dialog->parentWidget();
            dialog->findChild<QPushButton*>(QLatin1String(c.button))->click();
            if (dialog->isVisible())
                dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        });
        poll.start();
        view()->executeCommand(QStringLiteral("snapsetting"), true);
        EXPECT_EQ(parent, window());
        EXPECT_EQ(view()->osnapModes(), c.modes);
        EXPECT_TRUE(view()->isOsnapEnabled()); // modes off, object snap itself still on
    }
}
