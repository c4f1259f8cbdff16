#include "ViewTestSupport.h"

#include "app/CommandRegistration.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/Entity.h"
#include "cad/db/NoUndoScope.h"
#include "cad/gs/Model.h"
#include "view/ErrorMessage.h"
#include "view/PointInput.h"

#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace viewtest;
using cad::ge::Point3d;

namespace commandexecutiontest {

class CommandExecution : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        first = addLine(db, Point3d(0, 0, 0), Point3d(100, 0, 0));
        w.attach(db);
        db->clearUndo();
        w.view->historyBox()->clear();
    }
    size_t modelSpaceCount() const
    {
        auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
        return ms->entityIds().size();
    }
    QStringList history() const { return w.view->historyLines(); }

    ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId first;
};

// Appends a line to model space of the context's drawing.
void appendLine(cad::ed::CommandContext* ctx, double y)
{
    addLine(ctx->databasePtr(), Point3d(0, y, 0), Point3d(10, y, 0));
}

} // namespace commandexecutiontest

using namespace commandexecutiontest;

TEST_F(CommandExecution, EchoesTypedNameAndRunsInAnyCase)
{
    ScopedCommand cmd(
        QStringLiteral("vtLine"), 1, [](cad::ed::CommandContext* ctx) { ctx->putString("ran"); }, QStringLiteral("vl"));
    for (const QString& typed : {QStringLiteral("vtline"), QStringLiteral("VTLINE"), QStringLiteral("VtLine"),
                                 QStringLiteral("vl"), QStringLiteral("VL")}) {
        w.view->historyBox()->clear();
        w.type(typed);
        w.enter();
        EXPECT_EQ(history(), (QStringList{QStringLiteral("Command: ") + typed, QStringLiteral("ran")}))
            << qPrintable(typed);
    }
    EXPECT_EQ(cmd->runs, 5);
}

TEST_F(CommandExecution, RegisteredLocalNamesRunTheirCommands)
{
    registerDrawingCommands();
    registerExhibitionCommands();
    setPointInputView(w.view);
    // Each command asks its first question; Escape ends it.
    const struct {
        const char* typed;
        const char* prompt;
    } cases[] = {{"l", "select point"}, {"Pl", "select point"}, {"c", "select point"}, {"RECT", "select point"}};
    for (const auto& c : cases) {
        w.view->historyBox()->clear();
        w.script({[&] { w.escape(); }});
        w.view->executeCommand(QString::fromLatin1(c.typed), true);
        EXPECT_EQ(history(), (QStringList{QStringLiteral("Command: ") + QString::fromLatin1(c.typed),
                                          QString::fromLatin1(c.prompt)}));
    }
    setPointInputView(nullptr);
}

TEST_F(CommandExecution, UnknownCommandIsReportedInUpperCase)
{
    w.type("nosuch");
    w.enter();
    EXPECT_EQ(history(), (QStringList{"Command: nosuch", "Unknown command \"NOSUCH\"."}));
    EXPECT_FALSE(db->hasUndo());
}

TEST_F(CommandExecution, UndoRecordAroundCommand)
{
    ScopedCommand cmd(QStringLiteral("vtadd"), 1, [](cad::ed::CommandContext* ctx) { appendLine(ctx, 5); });
    w.view->executeCommand(QStringLiteral("vtadd"));
    EXPECT_EQ(modelSpaceCount(), 2u);
    ASSERT_TRUE(db->hasUndo());
    db->undo();
    EXPECT_EQ(modelSpaceCount(), 1u);
    EXPECT_TRUE(first.tryOpen<cad::db::Entity>(cad::db::kForRead));
}

TEST_F(CommandExecution, CancelRollsBackTheCommand)
{
    ScopedCommand cmd(QStringLiteral("vtaddpick"), 1, [](cad::ed::CommandContext* ctx) {
        appendLine(ctx, 5);
        ctx->getPoint(QStringLiteral("next point"));
        appendLine(ctx, 6);
    });
    w.script({[&] { w.escape(); }});
    w.view->executeCommand(QStringLiteral("vtaddpick"));
    EXPECT_EQ(modelSpaceCount(), 1u);
    EXPECT_EQ(history(), (QStringList{"Command: vtaddpick", "next point"}));
    // The earlier state is what undo finds: nothing of the cancelled run is left to undo.
    EXPECT_FALSE(db->hasUndo());
}

// The history says what failed in the planner's words; the kit's own text goes to the log.
TEST_F(CommandExecution, FailureRollsBackAndReportsTheError)
{
    const struct {
        const char* what;
        std::function<void()> fail;
        const char* said;
    } cases[] = {
        {"a refused value",
         [] { throw cad::Error(cad::ErrorCode::InvalidInput, QStringLiteral("the drawing refused")); },
         "The value cannot be used here."},
        {"an erased object",
         [] { throw cad::Error(cad::ErrorCode::WasErased, QStringLiteral("Object 15CD6 was erased")); },
         "The object is no longer in the drawing (erased or undone)."},
        {"a text for the planner",
         [] { throw PlannerError(cad::ErrorCode::Internal, QStringLiteral("said as it is")); }, "said as it is"},
        {"no drawing error", [] { throw std::runtime_error("bad_alloc somewhere"); },
         "The operation could not be completed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedCommand cmd(QStringLiteral("vtfail"), 1, [&c](cad::ed::CommandContext* ctx) {
            appendLine(ctx, 5);
            c.fail();
        });
        w.view->historyBox()->clear();
        w.view->executeCommand(QStringLiteral("vtfail"));
        EXPECT_EQ(modelSpaceCount(), 1u);
        EXPECT_EQ(history(), (QStringList{"Command: vtfail", QString::fromLatin1(c.said)}));
    }
}

TEST_F(CommandExecution, NoUndoFlagStartsNoRecordAndCancelKeepsEarlierWork)
{
    ScopedCommand add(QStringLiteral("vtadd"), 1, [](cad::ed::CommandContext* ctx) { appendLine(ctx, 5); });
    ScopedCommand file(QStringLiteral("vtfile"), 0x1000001, [](cad::ed::CommandContext* ctx) {
        appendLine(ctx, 7);
        ctx->getPoint(QStringLiteral("where"));
    });
    w.view->executeCommand(QStringLiteral("vtadd"));
    ASSERT_EQ(modelSpaceCount(), 2u);
    // The cancelled command started no record: nothing is rolled back, and certainly not
    // the line of the command before it.
    w.script({[&] { w.escape(); }});
    w.view->executeCommand(QStringLiteral("vtfile"));
    EXPECT_EQ(modelSpaceCount(), 3u);
    // Its change went into the record of the command before; one undo takes both back.
    db->undo();
    EXPECT_EQ(modelSpaceCount(), 1u);
}

TEST_F(CommandExecution, RegenAndReRegenerateWithoutUndoRecord)
{
    cad::gs::Model* model = w.view->device()->gsModel();
    for (const char* typed : {"REGEN", "regen", "RE", "re"}) {
        w.view->historyBox()->clear();
        const size_t before = model->vectorizeCount();
        w.view->executeCommand(QString::fromLatin1(typed));
        w.view->grabFramebuffer();
        EXPECT_GT(model->vectorizeCount(), before) << qPrintable(typed);
        EXPECT_EQ(history(), QStringList{QStringLiteral("Command: ") + QString::fromLatin1(typed)});
    }
    EXPECT_FALSE(db->hasUndo());
}

TEST_F(CommandExecution, EmptyEnterOrSpaceRepeatsTheLastCommandLine)
{
    ScopedCommand cmd(QStringLiteral("vtcount"), 1, {});
    // Nothing run yet: Enter only shows the prompt, Space does nothing.
    w.enter();
    w.key(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(cmd->runs, 0);
    EXPECT_TRUE(history().isEmpty());

    w.type("vtcount");
    w.enter();
    w.enter();
    w.key(Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(cmd->runs, 3);
    EXPECT_EQ(history(), (QStringList{"Command: vtcount", "Command: vtcount", "Command: vtcount"}));
}

TEST_F(CommandExecution, WordsOfTheLineAnswerTheCommandsPrompts)
{
    std::vector<Point3d> points;
    ScopedCommand cmd(QStringLiteral("vtpts"), 1, [&](cad::ed::CommandContext* ctx) {
        points.push_back(ctx->getPoint(QStringLiteral("first")));
        points.push_back(ctx->getPoint(QStringLiteral("second")));
    });
    w.view->executeCommand(QStringLiteral("vtpts 1,2 -3.5,4"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], Point3d(1, 2, 0));
    EXPECT_EQ(points[1], Point3d(-3.5, 4, 0));
    EXPECT_EQ(history(), (QStringList{"Command: vtpts", "first", "1,2", "second", "-3.5,4"}));
}

// A line starting with "(" is an expression: with no evaluator, typing it and Enter does
// nothing and says nothing, not even the echo; the next line runs as usual.
TEST_F(CommandExecution, ExpressionLineDoesNothingAndSaysNothing)
{
    ScopedCommand after(QStringLiteral("vtafter"), 1, {});
    w.type(QStringLiteral("(setq a 1)"));
    EXPECT_EQ(w.view->inputField()->text(), QStringLiteral("(setq a 1)")) << "blanks inside parentheses";
    w.enter();
    EXPECT_TRUE(history().isEmpty()) << history().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(w.view->inputField()->text().isEmpty());
    EXPECT_EQ(modelSpaceCount(), 1u);
    EXPECT_FALSE(db->hasUndo());
    w.type(QStringLiteral("vtafter"));
    w.enter();
    EXPECT_EQ(after->runs, 1);
    EXPECT_EQ(history(), QStringList{QStringLiteral("Command: vtafter")});
}

TEST_F(CommandExecution, ModifyingCommandClearsTheSelectionAndSignals)
{
    ScopedCommand add(QStringLiteral("vtadd"), 1, [](cad::ed::CommandContext* ctx) { appendLine(ctx, 5); });
    ScopedCommand idle(QStringLiteral("vtidle"), 1, {});
    int signalCount = 0;
    QObject::connect(w.view, &MvDwgViewCtrl::onSelectionChange, [&] { ++signalCount; });

    // Nothing selected, nothing changed: no signal.
    w.view->executeCommand(QStringLiteral("vtidle"));
    EXPECT_EQ(signalCount, 0);

    w.view->selectAll();
    ASSERT_EQ(w.view->selectedIds().size(), 1u);
    signalCount = 0;
    w.view->executeCommand(QStringLiteral("vtadd"));
    EXPECT_TRUE(w.view->selectedIds().empty());
    EXPECT_EQ(signalCount, 1);
}

TEST_F(CommandExecution, SelectCommandsKeepTheSelectionWithPickAdd2)
{
    ScopedCommand select(QStringLiteral("SELECT"), 1, [&](cad::ed::CommandContext*) { w.view->selectAll(); });
    w.view->executeCommand(QStringLiteral("select"));
    EXPECT_EQ(w.view->selectedIds().size(), 1u);

    db->appServices()->setSetting(QStringLiteral("PICKADD"), 1);
    w.view->executeCommand(QStringLiteral("select"));
    EXPECT_TRUE(w.view->selectedIds().empty());
    db->appServices()->setSetting(QStringLiteral("PICKADD"), 2);
}

TEST_F(CommandExecution, PickFirstSetIsTheSelection)
{
    cad::ed::SelectionSetPtr seen;
    ScopedCommand cmd(QStringLiteral("vtpf"), 1, [&](cad::ed::CommandContext* ctx) { seen = ctx->pickfirst(); });
    w.view->selectAll();
    w.view->executeCommand(QStringLiteral("vtpf"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->objectIds(), cad::db::ObjectIdArray{first});
}

TEST_F(CommandExecution, CommandAskedForWhileOneWaitsCancelsItFirst)
{
    ScopedCommand waiting(QStringLiteral("vtwait"), 1, [](cad::ed::CommandContext* ctx) {
        appendLine(ctx, 5);
        ctx->getPoint(QStringLiteral("waiting"));
        appendLine(ctx, 6);
    });
    int secondRuns = 0;
    bool firstWasWaiting = true;
    ScopedCommand second(QStringLiteral("vtsecond"), 1, [&](cad::ed::CommandContext*) {
        ++secondRuns;
        firstWasWaiting = w.view->isPromptWaiting();
    });
    w.script({[&] { w.view->executeCommand(QStringLiteral("vtsecond")); }});
    w.view->executeCommand(QStringLiteral("vtwait"));
    // The first has unwound (rolled back); the second runs from the event loop afterwards.
    EXPECT_EQ(modelSpaceCount(), 1u);
    EXPECT_EQ(secondRuns, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return secondRuns == 1; }, 5000)) << secondRuns;
    EXPECT_FALSE(firstWasWaiting);
    EXPECT_EQ(history(), (QStringList{"Command: vtwait", "waiting", "Command: vtsecond"}));
}

TEST_F(CommandExecution, EveryPromptOfACancelledCommandCancels)
{
    int prompts = 0;
    ScopedCommand stubborn(QStringLiteral("vtstubborn"), 1, [&](cad::ed::CommandContext* ctx) {
        for (int i = 0; i < 3; ++i) {
            try {
                ctx->getPoint(QStringLiteral("again"));
            } catch (const cad::ed::Cancel&) {
                ++prompts;
            }
        }
    });
    ScopedCommand other(QStringLiteral("vtother"), 1, {});
    w.script({[&] { w.view->executeCommand(QStringLiteral("vtother")); }});
    w.view->executeCommand(QStringLiteral("vtstubborn"));
    EXPECT_EQ(prompts, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->runs == 1; }, 5000)) << other->runs;
}

TEST_F(CommandExecution, UnknownNamesFallBackToTheEditorsCommands)
{
    cad::RefPtr<TestCommand> own(new TestCommand(QStringLiteral("VTEDITOR"), 0, {}));
    w.view->editor().addCommand(cad::ed::CommandPtr(own.get()));
    w.type("vtEditor");
    w.enter();
    EXPECT_EQ(own->runs, 1);
    EXPECT_EQ(history(), QStringList{"Command: vtEditor"});
    // An editor command opens an undo record like any command of flags 0.
    EXPECT_FALSE(db->hasUndo());
}

namespace commandexecutiontest {

// Notes whether undo recording is off when an undo is done; throws there once when asked.
class RollBackWatch : public cad::db::DatabaseObserver {
public:
    void objectChanged(const cad::db::Database*, const cad::db::Object*, cad::db::ChangeKind) override {}
    void undoRedoDone(const cad::db::Database* db) override
    {
        recordingOff.push_back(db->isUndoRecordingDisabled());
        if (std::exchange(throwOnce, false))
            throw cad::Error(cad::ErrorCode::InvalidInput, QStringLiteral("undo refused"));
    }
    std::vector<bool> recordingOff;
    bool throwOnce = false;
};

} // namespace commandexecutiontest

// The roll-back of a cancelled or failed command undoes with recording off and leaves
// recording as it was when the command started: on, also when the command turned it off or
// the undo itself fails; off, when the command ran inside a change without undo (whose change
// no roll-back can take back). The next command is recorded and undone as usual.
TEST_F(CommandExecution, ARollBackUndoesWithoutRecordingAndLeavesRecordingAsTheCommandFoundIt)
{
    const struct {
        const char* name;
        bool fail;
        bool turnOff;
        bool undoThrows;
        bool insideNoUndo;
        std::vector<bool> undoneWithRecordingOff;
        size_t kept; // lines of the run left in the drawing
    } cases[] = {
        {"cancelled", false, false, false, false, {true}, 0},
        {"failed", true, false, false, false, {true}, 0},
        {"cancelled, recording turned off", false, true, false, false, {true}, 0},
        {"failed, recording turned off", true, true, false, false, {true}, 0},
        {"cancelled, the undo failing", false, false, true, false, {true}, 0},
        {"failed, the undo failing", true, false, true, false, {true}, 0},
        {"cancelled inside a change without undo", false, false, false, true, {}, 1},
        {"failed inside a change without undo", true, false, false, true, {}, 1},
    };
    ScopedCommand add(QStringLiteral("vtadd"), 1, [](cad::ed::CommandContext* ctx) { appendLine(ctx, 5); });
    for (const auto& c : cases) {
        ScopedCommand broken(QStringLiteral("vtbroken"), 1, [&c](cad::ed::CommandContext* ctx) {
            appendLine(ctx, 6);
            if (c.turnOff)
                ctx->database()->disableUndoRecording(true);
            if (c.fail)
                throw cad::Error(cad::ErrorCode::InvalidInput, QStringLiteral("the drawing refused"));
            ctx->getPoint(QStringLiteral("next point"));
        });
        RollBackWatch watch;
        watch.throwOnce = c.undoThrows;
        db->addObserver(&watch);
        const size_t before = modelSpaceCount();
        if (!c.fail)
            w.script({[&] { w.escape(); }});
        {
            std::optional<cad::db::NoUndoScope> noUndo;
            if (c.insideNoUndo)
                noUndo.emplace(*db);
            w.view->executeCommand(QStringLiteral("vtbroken"));
            EXPECT_EQ(db->isUndoRecordingDisabled(), c.insideNoUndo) << c.name;
        }
        db->removeObserver(&watch);
        EXPECT_EQ(watch.recordingOff, c.undoneWithRecordingOff) << c.name;
        EXPECT_FALSE(db->isUndoRecordingDisabled()) << c.name;
        EXPECT_EQ(modelSpaceCount(), before + c.kept) << c.name;

        w.view->executeCommand(QStringLiteral("vtadd"));
        ASSERT_EQ(modelSpaceCount(), before + c.kept + 1) << c.name;
        db->undo();
        EXPECT_EQ(modelSpaceCount(), before + c.kept) << c.name;
    }
}
