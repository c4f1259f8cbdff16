/*
 * Checks how point and string prompts react to typing, mouse, input method, input field, context
 * menu and shutdown. The fixture registers two commands, vtpoint and vttext, that wait at a prompt
 * and turn its return value or exception into an Outcome. A test first queues its steps, then runs
 * a command, which comes back once the prompt has ended, and finally reads the outcome and the
 * history lines. Tests that need several prompts or other options register a command of their own.
 */
#include "ViewTestSupport.h"

#include <QMenu>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace viewtest;
using cad::ge::Point3d;

namespace prompttest {

// How a point prompt ended.
struct Outcome {
    // None remains if the command never got to an end the fixture knows. The point counts only
    // with Point, and the text only with Other.
    enum Kind { None, Point, Other, Cancel } kind = None;
    Point3d point;
    QString text;
};

// The commands' lambdas write to the members through this. Both commands are declared last, so
// they are destroyed before the outcome, the answer and the options they use.
class Prompts : public ::testing::Test {
protected:
    Prompts()
        : point(QStringLiteral("vtpoint"), 1,
                [this](cad::ed::CommandContext* ctx) {
                    try {
                        outcome.point = ctx->getPoint(QStringLiteral("select point"), options);
                        // Set after getPoint returned; if it throws, a handler below sets the kind
                        // instead.
                        outcome.kind = Outcome::Point;
                    } catch (const cad::ed::OtherInput& e) {
                        // Input that is no point arrives as an exception carrying the text.
                        outcome.kind = Outcome::Other;
                        outcome.text = e.string();
                    } catch (const cad::ed::Cancel&) {
                        outcome.kind = Outcome::Cancel;
                    }
                }),
          text(QStringLiteral("vttext"), 1, [this](cad::ed::CommandContext* ctx) {
              try {
                  answer = ctx->getString(QStringLiteral("name"));
                  // A returned string counts as Other; the text itself goes to answer, not to the
                  // outcome.
                  outcome.kind = Outcome::Other;
              } catch (const cad::ed::Cancel&) {
                  outcome.kind = Outcome::Cancel;
              }
          })
    {
    }
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        addLine(db, Point3d(0, 0, 0), Point3d(100, 50, 0));
        w.attach(db);
        // Emptied after attaching, so that the history holds just what the test's own commands
        // write.
        w.view->historyBox()->clear();
    }
    // Runs vtpoint with the steps answering it.
    void askPoint(std::vector<std::function<void()>> steps)
    {
        // Reset so that a test calling this several times never reads the result of the call
        // before.
        outcome = Outcome();
        // The steps must be queued before the command starts, because executeCommand does not
        // return while the prompt waits.
        w.script(std::move(steps));
        w.view->executeCommand(QStringLiteral("vtpoint"), false);
    }

    ViewWindow w;
    cad::db::DatabasePtr db;
    Outcome outcome;
    QString answer;
    int options = 0;
    ScopedCommand point;
    ScopedCommand text;
};

// User plus system time of the whole process, all threads included. Only the difference between
// two calls is of use.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

} // namespace prompttest

using namespace prompttest;

TEST_F(Prompts, TypedCoordinatesAndOtherInput)
{
    // Two or three numbers separated by commas make a point, and a missing z becomes 0. Four
    // numbers, or a part that is no number as in "x,1", are passed on whole as other input.
    const struct {
        const char* typed;
        Outcome::Kind kind;
        Point3d point;
    } cases[] = {
        {"12,5", Outcome::Point, Point3d(12, 5, 0)},
        {"12.5,3.25,7", Outcome::Point, Point3d(12.5, 3.25, 7)},
        {"0.5,1", Outcome::Point, Point3d(0.5, 1, 0)},
        {"-12.5,3", Outcome::Point, Point3d(-12.5, 3, 0)},
        {"-3,-4,-5", Outcome::Point, Point3d(-3, -4, -5)},
        {"1,2,3,4", Outcome::Other, Point3d()},
        {"abc", Outcome::Other, Point3d()},
        {"x,1", Outcome::Other, Point3d()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        w.view->historyBox()->clear();
        askPoint({[&] {
            w.type(QString::fromLatin1(c.typed));
            w.enter();
        }});
        EXPECT_EQ(outcome.kind, c.kind);
        if (c.kind == Outcome::Point)
            EXPECT_EQ(outcome.point, c.point);
        else
            EXPECT_EQ(outcome.text, QString::fromLatin1(c.typed));
        // The prompt and the answer as typed; a typed point is not echoed a second time.
        EXPECT_EQ(w.view->historyLines(), (QStringList{"select point", QString::fromLatin1(c.typed)}));
    }
}

TEST_F(Prompts, EmptyAnswersAndEscape)
{
    askPoint({[&] { w.enter(); }});
    EXPECT_EQ(outcome.kind, Outcome::Other);
    EXPECT_TRUE(outcome.text.isEmpty());

    // Space ends an answer just like Enter, so on an empty line it gives an empty answer too.
    askPoint({[&] { w.key(Qt::Key_Space, QStringLiteral(" ")); }});
    EXPECT_EQ(outcome.kind, Outcome::Other);
    EXPECT_TRUE(outcome.text.isEmpty());

    // Escape cancels even with text already typed, and "12" must not stay in the field for the
    // next prompt.
    askPoint({[&] {
        w.type("12");
        w.escape();
    }});
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
    EXPECT_TRUE(w.view->inputField()->text().isEmpty());
}

// A picked point leaves no typed text behind, so the prompt writes its coordinates to the history
// itself, z included.
TEST_F(Prompts, PickedPointIsEchoedWithSixDecimals)
{
    const QPoint pixel(200, 150);
    askPoint({[&] {
        w.move(pixel);
        w.press(pixel);
        w.release(pixel);
    }});
    ASSERT_EQ(outcome.kind, Outcome::Point);
    // The same conversion the pick goes through, so the tolerance can be far below the size of a
    // pixel.
    const Point3d expected = w.view->screenToWorld(pixel.x(), pixel.y());
    EXPECT_NEAR(outcome.point.x, expected.x, 1e-9);
    EXPECT_NEAR(outcome.point.y, expected.y, 1e-9);
    EXPECT_EQ(w.view->historyLines(),
              (QStringList{"select point", QString::asprintf("%.6f,%.6f,%.6f", expected.x, expected.y, 0.0)}));
}

// The case of the letters is kept, and two backspaces shorten "lInE" to "lI" before Enter sends
// it.
TEST_F(Prompts, TypingShowsInTheInputFieldAndBackspaceRemoves)
{
    QString shown;
    askPoint({[&] {
        w.type("lInE");
        shown = w.view->inputField()->text();
        w.key(Qt::Key_Backspace);
        w.key(Qt::Key_Backspace);
        w.enter();
    }});
    EXPECT_EQ(shown, QStringLiteral("lInE"));
    EXPECT_EQ(outcome.kind, Outcome::Other);
    EXPECT_EQ(outcome.text, QStringLiteral("lI"));
}

TEST_F(Prompts, QuotedAnswerKeepsBlanks)
{
    // Outside quotes the blank would end the answer after "line". The closing quote ends it here,
    // so no Enter follows, and the quotes themselves are not part of the text.
    askPoint({[&] { w.type(QStringLiteral("\"line 12\"")); }});
    EXPECT_EQ(outcome.kind, Outcome::Other);
    EXPECT_EQ(outcome.text, QStringLiteral("line 12"));
}

TEST_F(Prompts, ChineseAnswerThroughTheInputMethod)
{
    askPoint({[&] {
        // An input method delivers finished text in an event of its own, without key presses; it
        // must land in the same answer that Enter then sends.
        QInputMethodEvent ime;
        ime.setCommitString(QStringLiteral("展位"));
        QApplication::sendEvent(w.view, &ime);
        w.enter();
    }});
    EXPECT_EQ(outcome.kind, Outcome::Other);
    EXPECT_EQ(outcome.text, QStringLiteral("展位"));
}

TEST_F(Prompts, InputFieldAnswersTheWaitingPrompt)
{
    askPoint({[&] {
        w.view->inputField()->setText(QStringLiteral("7,8"));
        // Emitting the signal stands for Enter pressed in the field, a different way in than keys
        // sent to the view.
        emit w.view->inputField()->returnPressed();
    }});
    EXPECT_EQ(outcome.kind, Outcome::Point);
    EXPECT_EQ(outcome.point, Point3d(7, 8, 0));
}

TEST_F(Prompts, StringPromptReturnsTheTextWithoutEcho)
{
    w.script({[&] {
        w.type("booth");
        w.enter();
    }});
    w.view->executeCommand(QStringLiteral("vttext"), false);
    EXPECT_EQ(answer, QStringLiteral("booth"));
    // Just the prompt is in the history: unlike at a point prompt, the typed answer is not added.
    EXPECT_EQ(w.view->historyLines(), QStringList{"name"});
}

TEST_F(Prompts, ShiftIsReportedAsKeyState)
{
    Qt::KeyboardModifiers seen;
    // Needs its own command, because the key state has to be read inside the command, right after
    // the pick.
    ScopedCommand keys(QStringLiteral("vtkeys"), 1, [&](cad::ed::CommandContext* ctx) {
        ctx->getPoint(QStringLiteral("pick"));
        seen = ctx->baseIO()->getKeyState();
    });
    const QPoint pixel(100, 100);
    w.script({[&] {
        w.move(pixel, Qt::NoButton, Qt::ShiftModifier);
        w.press(pixel, Qt::LeftButton, Qt::ShiftModifier);
        w.release(pixel, Qt::LeftButton, Qt::ShiftModifier);
    }});
    w.view->executeCommand(QStringLiteral("vtkeys"), false);
    EXPECT_TRUE(seen & Qt::ShiftModifier);
}

TEST_F(Prompts, WaitingPromptUsesNoProcessorTime)
{
    // A negative value means that the timer below never fired; the ASSERT_GE tells this apart from
    // a low reading.
    double used = -1.0;
    askPoint({[&] {
        const double start = cpuSeconds();
        // The step returns at once and leaves the prompt waiting for a second. start is captured
        // by value, since the step's local variable is gone when the callback runs.
        ViewWindow::later(
            [&, start] {
                used = cpuSeconds() - start;
                w.escape();
            },
            1000);
    }});
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
    ASSERT_GE(used, 0.0);
    // A polling wait would use most of the second; a slow machine may add a repaint or two.
    EXPECT_LT(used, 0.5);
}

TEST_F(Prompts, ClosingTheWindowCancelsThePrompt)
{
    // Closing the window during the wait must end the prompt, or the command would never return.
    askPoint({[&] { w.container->close(); }});
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
    // While the window is closed prompts cancel at once.
    askPoint({});
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
}

TEST_F(Prompts, QuittingTheApplicationCancelsThePrompt)
{
    // The prompt runs from inside the application's event loop, which quit() ends.
    ViewWindow::later([&] { askPoint({[&] { QCoreApplication::quit(); }}); });
    QCoreApplication::exec();
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
}

TEST_F(Prompts, ContextMenuOffersEnterAndCancelWhileAPromptWaits)
{
    QStringList names;
    askPoint({[&] {
        // Queued before the event is sent, so that it can run while the menu is open.
        ViewWindow::later([&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // Collected by object name, which does not depend on the displayed wording; separators
            // are left out.
            for (QAction* a : menu->actions())
                if (!a->isSeparator())
                    names << a->objectName();
            for (QAction* a : menu->actions())
                if (a->objectName() == QLatin1String("cancel"))
                    a->trigger();
            // Triggering an action from code does not close the popup, so this is done here.
            menu->close();
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(50, 50), w.view->mapToGlobal(QPoint(50, 50)));
        QApplication::sendEvent(w.view, &e);
    }});
    EXPECT_EQ(names, (QStringList{"enter", "cancel"}));
    EXPECT_EQ(outcome.kind, Outcome::Cancel);
}

TEST_F(Prompts, OrthoKeepsPicksHorizontalOrVerticalFromTheBasePoint)
{
    std::vector<Point3d> got;
    const Point3d base(10, 10, 0);
    ScopedCommand cmd(QStringLiteral("vtortho"), 1, [&](cad::ed::CommandContext* ctx) {
        // Both prompts get the same base, so the second pick is measured from (10, 10) again and
        // not from the first pick.
        got.push_back(ctx->getPoint(QStringLiteral("to"), 0, &base));
        got.push_back(ctx->getPoint(QStringLiteral("to"), 0, &base));
    });
    w.view->setOrtho(true);
    // The larger offset from the base decides: (40, 14) is off by (30, 4), so y is locked to 10;
    // (12, 35) is off by (2, 25), so x is locked to 10.
    const QPoint nearlyRight = w.toPixel(Point3d(40, 14, 0));
    const QPoint nearlyUp = w.toPixel(Point3d(12, 35, 0));
    w.script({[&] {
                  w.move(nearlyRight);
                  w.press(nearlyRight);
                  w.release(nearlyRight);
              },
              [&] {
                  w.move(nearlyUp);
                  w.press(nearlyUp);
                  w.release(nearlyUp);
              }});
    w.view->executeCommand(QStringLiteral("vtortho"), false);
    w.view->setOrtho(false);
    ASSERT_EQ(got.size(), 2u);
    // The locked coordinate is taken from the base and has to match exactly; the free one depends
    // on the pixel and gets half a unit.
    EXPECT_DOUBLE_EQ(got[0].y, 10.0);
    EXPECT_NEAR(got[0].x, 40.0, 0.5);
    EXPECT_DOUBLE_EQ(got[1].x, 10.0);
    EXPECT_NEAR(got[1].y, 35.0, 0.5);
}

TEST_F(Prompts, PressAnswersOnePromptAndTheReleaseTheNext)
{
    std::vector<Point3d> got;
    ScopedCommand cmd(QStringLiteral("vtdrag"), 1, [&](cad::ed::CommandContext* ctx) {
        // With kGptBeginDrag the press alone answers, which leaves the release to the second
        // prompt.
        got.push_back(ctx->getPoint(QStringLiteral("press"), cad::ed::kGptBeginDrag));
        got.push_back(ctx->getPoint(QStringLiteral("release"), 0));
    });
    const QPoint a(100, 100), b(220, 160);
    w.script({[&] {
                  w.move(a);
                  w.press(a);
              },
              [&] {
                  // The button is reported as held during the move, as in a real drag; the release
                  // at b then gives the second point.
                  w.move(b, Qt::LeftButton);
                  w.release(b);
              }});
    w.view->executeCommand(QStringLiteral("vtdrag"), false);
    ASSERT_EQ(got.size(), 2u);
    const Point3d expected = w.view->screenToWorld(b.x(), b.y());
    EXPECT_NEAR(got[1].x, expected.x, 1e-9);
    EXPECT_NEAR(got[1].y, expected.y, 1e-9);
}

// Keys that come in one batch (typed while the machine was busy) reach the view before the
// prompt they answer has ended: what follows the Enter answers the next prompt, in order.
TEST_F(Prompts, AnswersTypedAheadGoToTheNextPrompts)
{
    QStringList got;
    ScopedCommand cmd(QStringLiteral("vttwo"), 1, [&](cad::ed::CommandContext* ctx) {
        // Three prompts in a row; other input uses one up, while a cancel ends the command early.
        for (int i = 0; i < 3; ++i) {
            try {
                const Point3d p = ctx->getPoint(QStringLiteral("point"));
                got << QStringLiteral("%1,%2").arg(p.x).arg(p.y);
            } catch (const cad::ed::OtherInput& e) {
                got << QStringLiteral("other ") + e.string();
            } catch (const cad::ed::Cancel&) {
                got << QStringLiteral("cancel");
                return;
            }
        }
    });
    // All keys of a case are sent within a single step, so the later ones arrive while the first
    // prompt has not yet returned. In the second case the three answers are "1,2", then "abc" as
    // other input, then Escape as a cancel.
    const struct {
        const char* what;
        std::function<void()> keys;
        QStringList expected;
    } cases[] = {
        {"points",
         [&] {
             for (const char* a : {"1,2", "3,4", "5,6"}) {
                 w.type(QString::fromLatin1(a));
                 w.enter();
             }
         },
         {"1,2", "3,4", "5,6"}},
        {"a point, other input and Escape",
         [&] {
             w.type("1,2");
             w.enter();
             w.type("abc");
             w.enter();
             w.escape();
         },
         {"1,2", "other abc", "cancel"}},
        {"a point and Escape",
         [&] {
             w.type("7,8");
             w.enter();
             w.escape();
         },
         {"7,8", "cancel"}},
        {"lines of the input field",
         [&] {
             // The field is overwritten for each line, so a line must be taken over when
             // returnPressed is emitted and not when the prompt gets to it.
             for (const char* a : {"1,1", "2,2", "3,3"}) {
                 w.view->inputField()->setText(QString::fromLatin1(a));
                 emit w.view->inputField()->returnPressed();
             }
         },
         {"1,1", "2,2", "3,3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        got.clear();
        // A prompt that waits once the batch is in was not answered by it: Escape ends it.
        // Steps left over once the command has ended do nothing.
        const auto ended = std::make_shared<bool>(false);
        // The flag is captured as a shared pointer copy, so a step left over from one case still
        // reads that case's own flag, even after the loop has moved on.
        const auto escapeUnlessEnded = [&, ended] {
            if (!*ended)
                w.escape();
        };
        w.script({c.keys, escapeUnlessEnded, escapeUnlessEnded});
        w.view->executeCommand(QStringLiteral("vttwo"), false);
        *ended = true;
        // Joined into one string so that a failure prints the whole sequence of answers.
        EXPECT_EQ(got.join(QStringLiteral(" | ")).toStdString(), c.expected.join(QStringLiteral(" | ")).toStdString());
        EXPECT_FALSE(w.view->isPromptWaiting());
    }
}
