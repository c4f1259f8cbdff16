/*
 * Checks that replacing the drawing while the view waits for input cancels that input first, both
 * for a selection window and for a running command. Each test arms a timer and then starts the
 * input; the timer's callback notes that the prompt waits, replaces the drawing and moves the
 * mouse over the view. The checks after it look at the prompt, the command and the database now in
 * the window. The helpers send their events straight to the view or the window, so these are
 * handled before the helper returns.
 */
#include "app/ShellTestSupport.h"

#include "app/MorvaForm.h"
#include "app/dyaction.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"

#include <QDropEvent>
#include <QMenu>
#include <QMimeData>

using namespace shelltest;

namespace replaceunderprompttest {

// Asks the window each time instead of keeping a pointer across a replacement of the drawing.
MvDwgViewCtrl* theView() { return window()->view(); }

void moveOverView(const QPoint& pos)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(pos), theView()->mapToGlobal(QPointF(pos)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(theView(), &e);
}

void buttonOverView(QEvent::Type type, const QPoint& pos)
{
    // Qt reports the buttons as they are after the event: a press includes the left button, a
    // release no longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), theView()->mapToGlobal(QPointF(pos)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(theView(), &e);
}

// The entry of the recent-files menu for that path, as the menu shows it.
dyaction* recentEntry(const QString& path)
{
    QMenu* menu = window()->form().action_last_open;
    // Opening a menu emits this signal first, so the entries are read as a user would find them.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
        if (auto* entry = qobject_cast<dyaction*>(a); entry && entry->path() == path)
            return entry;
    // A path the menu does not list gives null; the callers use the result unchecked, so they must
    // have opened the file before.
    return nullptr;
}

void dropFile(const QString& path)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // A drag enters the window before it drops, so both events are sent in that order. Neither
    // owns the mime data, which has to outlive them on this stack.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &enter);
    QDropEvent e(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &e);
}

} // namespace replaceunderprompttest

using namespace replaceunderprompttest;

class ReplaceUnderPrompt : public ShellTest {};

// A click on an empty spot asks for the selection window's second corner; while that
// waits the drawing is replaced, then the mouse moves over the new one.
TEST_F(ReplaceUnderPrompt, WindowSelectionIsCancelledBeforeTheDrawingGoes)
{
    const QString first = openSample(QStringLiteral("first.dwg"));
    const QString second = openSample(QStringLiteral("second.dwg"));
    // The cases run in order, each starting from the drawing the last one left: second to first,
    // first to second, second to the template's, and back to first. So each case really changes
    // the drawing.
    const struct {
        const char* how;
        std::function<void()> replace;
        QString expected; // file name of the drawing afterwards; empty for the template's
    } cases[] = {
        {"recent file", [&] { recentEntry(first)->trigger(); }, first},
        {"drop", [&] { dropFile(second); }, second},
        {"new", [] { window()->newDb(); }, QString()},
        {"open", [&] { window()->open(first); }, first},
    };
    const QPoint empty(6, 6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Both flags start with the value that fails, so a timer that never fires cannot pass the
        // test.
        bool waited = false;
        bool stillWaiting = true;
        QTimer::singleShot(50, [&] {
            waited = theView()->isPromptWaiting();
            c.replace();
            for (int x = 20; x < 200; x += 20)
                moveOverView(QPoint(x, x));
            QTimer::singleShot(50, [&] {
                // Read before the cancel below it; after that cancel the prompt would be gone in
                // either case.
                stillWaiting = theView()->isPromptWaiting();
                // Not left waiting when it fails.
                theView()->cancelRunningInput();
            });
        });
        moveOverView(empty);
        buttonOverView(QEvent::MouseButtonPress, empty);
        settle(200);
        // The button pressed over the old drawing goes up over the new one.
        buttonOverView(QEvent::MouseButtonRelease, empty);
        settle(50);
        EXPECT_TRUE(waited);
        EXPECT_FALSE(stillWaiting);
        EXPECT_FALSE(theView()->isPromptWaiting());
        ASSERT_TRUE(database());
        if (c.expected.isEmpty())
            EXPECT_FALSE(window()->isNamedFile());
        else
            EXPECT_EQ(QFileInfo(database()->getFilename()), QFileInfo(c.expected));
        // The new drawing's view takes the mouse and selects as before.
        ASSERT_TRUE(theView()->picker());
        // The view's command context has to follow to the new database, or later commands would
        // work in the replaced one.
        EXPECT_EQ(theView()->commandContext()->database(), database().get());
        for (int x = 200; x < 400; x += 25)
            moveOverView(QPoint(x, x / 2));
        theView()->selectAll();
        EXPECT_FALSE(theView()->selectedIds().empty());
        theView()->unselect();
    }
}

// A command waiting for a point is cancelled and has ended before the drawing goes.
TEST_F(ReplaceUnderPrompt, WaitingCommandUnwindsBeforeTheDrawingGoes)
{
    const QString first = openSample(QStringLiteral("first.dwg"));
    openSample(QStringLiteral("second.dwg"));
    class PointCommand : public cad::ed::Command {
    public:
        QString groupName() const override { return QStringLiteral("replacetest"); }
        QString globalName() const override { return QStringLiteral("WAITPOINT"); }
        void execute(cad::ed::CommandContext* context) override
        {
            try {
                context->userIO()->getPoint(QStringLiteral("Point:"));
            } catch (const cad::ed::Cancel&) {
                // The drawing it works in is still the one it started in.
                cancelledIn = AppContext::instance()->currentDocument()->database()->getFilename();
                // Passed on so that the caller sees a cancelled command, not one that ran to its
                // end.
                throw;
            }
        }
        QString cancelledIn;
    };
    // This reference keeps the command alive after its removal from the stack, when cancelledIn is
    // still read.
    const cad::RefPtr<PointCommand> command(new PointCommand);
    cad::ed::commandStack().addCommand(cad::ed::CommandPtr(command.get()));
    const QString old = database()->getFilename();
    bool waited = false;
    QTimer::singleShot(50, [&] {
        waited = theView()->isPromptWaiting();
        recentEntry(first)->trigger();
        moveOverView(QPoint(100, 100));
    });
    theView()->executeCommand(QStringLiteral("WAITPOINT"), false);
    settle(200);
    // The command stack outlives this test, so the command is taken out again by its group and
    // global name.
    cad::ed::commandStack().removeCommand(QStringLiteral("replacetest"), QStringLiteral("WAITPOINT"));
    EXPECT_TRUE(waited);
    // The name stays empty if the command was never cancelled, so this also proves that the cancel
    // reached it.
    EXPECT_EQ(command->cancelledIn, old);
    EXPECT_FALSE(theView()->isCommandRunning());
    EXPECT_EQ(QFileInfo(database()->getFilename()), QFileInfo(first));
}
