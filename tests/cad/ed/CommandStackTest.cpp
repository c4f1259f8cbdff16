/*
 * Drives the command stack from registration and lookup to execution, and compares the
 * notifications its reactors receive. Most tests share a fixture with seven commands and two
 * logging reactors; command bodies write to the same log, so one list comparison proves the order
 * of start, body and outcome. A run sends a start notification, then the body, then ended,
 * cancelled or failed depending on how the body left. Later tests change the stack while it is
 * running, build undo on top of the notifications, and register a command with static storage.
 */
#include "ScriptedIO.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/ed/Command.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandStack.h"
#include "cad/ed/CommandStackReactor.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/StaticObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace cad;
using namespace cad::ed;

namespace commandstacktest {

// A command assembled from constructor arguments, with a replaceable function as its body, so a
// test can decide what a run does without a class of its own.
class FnCommand : public Command {
public:
    FnCommand(QString global, QString local = QString(), QString group = QStringLiteral("lumo"), uint32_t flags = 1,
              std::function<void(CommandContext*)> body = {})
        : m_global(std::move(global)), m_local(std::move(local)), m_group(std::move(group)), m_flags(flags),
          m_body(std::move(body))
    {
    }
    QString groupName() const override { return m_group; }
    QString globalName() const override { return m_global; }
    // An empty local name falls back to the base class, which answers with the global name; the
    // lookup table below relies on this for "co".
    QString localName() const override { return m_local.isEmpty() ? Command::localName() : m_local; }
    uint32_t flags() const override { return m_flags; }
    void execute(CommandContext* ctx) override
    {
        // Counted before the body, so a run that throws is counted too.
        ++runs;
        if (m_body)
            m_body(ctx);
    }
    // Call this between runs: replacing the body from inside itself would destroy the function
    // that is executing.
    void setBody(std::function<void(CommandContext*)> body) { m_body = std::move(body); }
    int runs = 0;

private:
    QString m_global, m_local, m_group;
    uint32_t m_flags;
    std::function<void(CommandContext*)> m_body;
};

// Returns the concrete type so that a test keeps access to setBody and runs, while the stack holds
// the same object as a plain command.
RefPtr<FnCommand> makeCmd(const QString& global, const QString& local = QString(),
                          const QString& group = QStringLiteral("lumo"), uint32_t flags = 1)
{
    return RefPtr<FnCommand>(new FnCommand(global, local, group, flags));
}

// Writes lines of the form "A:start line": tag, event, global name. It refers to the caller's list
// and does not copy it, so the list must outlive the reactor.
class LogReactor : public CommandStackReactor {
public:
    LogReactor(QStringList& log, QString tag) : m_log(log), m_tag(std::move(tag)) {}
    void commandWillStart(Command* c, CommandContext*) override { m_log << m_tag + ":start " + c->globalName(); }
    void commandEnded(Command* c, CommandContext*) override { m_log << m_tag + ":ended " + c->globalName(); }
    void commandCancelled(Command* c, CommandContext*) override { m_log << m_tag + ":cancelled " + c->globalName(); }
    void commandFailed(Command* c, CommandContext*) override { m_log << m_tag + ":failed " + c->globalName(); }
    CommandPtr unknownCommand(const QString& name, CommandContext*) override
    {
        m_log << m_tag + ":unknown " + name;
        // Null, the initial value, passes the question on to the next reactor; a command ends the
        // search and is run.
        return replacement;
    }
    CommandPtr replacement;

private:
    QStringList& m_log;
    QString m_tag;
};

// The registered names of a small command set: global, local.
class CommandStackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The first entry spells out std::pair because the element type is deduced from it; the
        // bare braces after it have no type of their own. "co" is both a full name and the
        // beginning of "copy", which shows up any matching by prefix.
        for (auto [g, l] : {std::pair{"new", ""},
                            {"line", "l"},
                            {"polyLine", "pl"},
                            {"circle", "c"},
                            {"co", ""},
                            {"copy", ""},
                            {"rotate", "ro"}})
            stack.addCommand(makeCmd(QString::fromLatin1(g), QString::fromLatin1(l)));
        // Reactors are notified in the order they were added, so the A lines come before the B
        // lines in the logs.
        stack.addReactor(&a);
        stack.addReactor(&b);
    }
    CommandStack stack;
    // Declared before the two reactors, whose initializers bind to it. In the same way io comes
    // before the context that uses it.
    QStringList log;
    LogReactor a{log, QStringLiteral("A")};
    LogReactor b{log, QStringLiteral("B")};
    edtest::ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io);
};

} // namespace commandstacktest

using namespace commandstacktest;

TEST_F(CommandStackFixture, LooksUpGlobalAndLocalNamesInAnyCase)
{
    struct Case {
        const char* typed;
        int flags;
        const char* found; // global name, or nullptr
    } cases[] = {
        {"line", CommandStack::kAllNames, "line"},
        {"LINE", CommandStack::kAllNames, "line"},
        {"LiNe", CommandStack::kAllNames, "line"},
        {"L", CommandStack::kAllNames, "line"},
        {"l", CommandStack::kAllNames, "line"},
        {"PL", CommandStack::kAllNames, "polyLine"},
        {"POLYLINE", CommandStack::kAllNames, "polyLine"},
        {"c", CommandStack::kAllNames, "circle"},
        {"CO", CommandStack::kAllNames, "co"},
        {"Copy", CommandStack::kAllNames, "copy"},
        {"Ro", CommandStack::kAllNames, "rotate"},
        {"x", CommandStack::kAllNames, nullptr},
        {"", CommandStack::kAllNames, nullptr},
        {"lin", CommandStack::kAllNames, nullptr},
        {"l", CommandStack::kGlobalNames, nullptr},
        {"line", CommandStack::kGlobalNames, "line"},
        {"line", CommandStack::kLocalNames, nullptr},
        {"L", CommandStack::kLocalNames, "line"},
        // without a local name of its own a command answers to its global name as local name
        {"co", CommandStack::kLocalNames, "co"},
    };
    // Names match whole, so "lin" finds nothing. The flags choose which names count: "l" finds
    // line among all or local names but not among global ones, and "line" fails among local names
    // because that command has a local name of its own, "l".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CommandPtr cmd = stack.lookupCmd(QString::fromLatin1(c.typed), c.flags);
        if (!c.found) {
            EXPECT_FALSE(cmd);
            continue;
        }
        // Stops the test here on null, since the next line dereferences the result.
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->globalName(), QString::fromLatin1(c.found));
    }
}

TEST_F(CommandStackFixture, GlobalNameWinsOverAnEarlierLocalName)
{
    // Both commands answer to "xx", the first by its local name and the second by its global one.
    // A search that took the commands one by one would stop at the first; global names have to be
    // tried across all groups before local names.
    stack.addCommand(makeCmd(QStringLiteral("first"), QStringLiteral("xx")));
    stack.addCommand(makeCmd(QStringLiteral("XX"), QString(), QStringLiteral("later")));
    EXPECT_EQ(stack.lookupCmd(QStringLiteral("xx"))->groupName(), QStringLiteral("later"));
}

TEST_F(CommandStackFixture, GroupsAddRemoveAndRestrictLookup)
{
    auto other = makeCmd(QStringLiteral("line"), QString(), QStringLiteral("other"));
    stack.addCommand(other); // same name in another group is allowed; the first group wins
    EXPECT_EQ(stack.groupNames(), (QStringList{QStringLiteral("lumo"), QStringLiteral("other")}));
    EXPECT_EQ(stack.lookupCmd(QStringLiteral("line"))->groupName(), QStringLiteral("lumo"));
    // Restricting the lookup to a group reaches the command that the first group hides. Group
    // names ignore case as well.
    EXPECT_EQ(stack.lookupCmd(QStringLiteral("line"), CommandStack::kAllNames, QStringLiteral("OTHER")).get(),
              other.get());

    // "LINE" clashes with the "line" already in group lumo, because names are compared without
    // case. A null command and an empty global name are refused in the same way.
    EXPECT_THROW(stack.addCommand(makeCmd(QStringLiteral("LINE"))), cad::Error);
    EXPECT_THROW(stack.addCommand(CommandPtr()), cad::Error);
    EXPECT_THROW(stack.addCommand(makeCmd(QString())), cad::Error);

    // The result tells whether something was removed, so the second attempt gives false. The local
    // name "c" goes with the command.
    EXPECT_TRUE(stack.removeCommand(QStringLiteral("lumo"), QStringLiteral("Circle")));
    EXPECT_FALSE(stack.removeCommand(QStringLiteral("lumo"), QStringLiteral("circle")));
    EXPECT_FALSE(stack.lookupCmd(QStringLiteral("c")));

    // Removing the group takes its commands with it, and "line" now resolves to the one in the
    // other group, hidden until here.
    EXPECT_TRUE(stack.removeGroup(QStringLiteral("lumo")));
    EXPECT_FALSE(stack.removeGroup(QStringLiteral("lumo")));
    EXPECT_FALSE(stack.lookupCmd(QStringLiteral("pl")));
    EXPECT_EQ(stack.lookupCmd(QStringLiteral("line")).get(), other.get());
    EXPECT_EQ(stack.groupNames(), QStringList{QStringLiteral("other")});

    // a command naming no group goes to the default group
    struct Plain : Command {
        QString globalName() const override { return QStringLiteral("plain"); }
        void execute(CommandContext*) override {}
    };
    stack.addCommand(CommandPtr(new Plain));
    EXPECT_EQ(stack.commands(Command::defaultGroupName()).size(), 1u);
}

TEST_F(CommandStackFixture, ReactorsHearASuccessfulRunInOrder)
{
    // The new pointer shares the object registered in the stack, so a body set here is the one the
    // stack will run.
    auto line = RefPtr<FnCommand>(dynamic_cast<FnCommand*>(stack.lookupCmd(QStringLiteral("line")).get()));
    line->setBody([&](CommandContext* c) {
        EXPECT_EQ(c, ctx.get());
        log << QStringLiteral("body");
    });
    // Started by its local name "L", but the log shows "line", since the reactors print the global
    // name.
    EXPECT_TRUE(stack.executeCommand(QStringLiteral("L"), ctx.get()));
    EXPECT_EQ(log, (QStringList{"A:start line", "B:start line", "body", "A:ended line", "B:ended line"}));
}

TEST_F(CommandStackFixture, CancelAndFailureAreReportedAndPassedOn)
{
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* outcome;
    } cases[] = {
        {"escape", [] { throw Cancel(); }, "cancelled"},
        {"other input", [] { throw OtherInput(QStringLiteral("abc")); }, "cancelled"},
        {"empty input", [] { throw EmptyInput(); }, "cancelled"},
        {"core error", [] { throw cad::Error(ErrorCode::WasErased); }, "failed"},
        {"keyword", [] { throw Keyword(0, QStringLiteral("Base")); }, "failed"},
        {"other exception", [] { throw std::runtime_error("boom"); }, "failed"},
    };
    auto circle = RefPtr<FnCommand>(dynamic_cast<FnCommand*>(stack.lookupCmd(QStringLiteral("circle")).get()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must produce exactly four lines: two starts and two outcomes, with no "ended"
        // among them.
        log.clear();
        circle->setBody([&](CommandContext*) { c.raise(); });
        bool passedOn = false;
        // Catches everything because std::runtime_error shares no base with the cad exceptions.
        // The stack has to rethrow after notifying, or its caller would take the run for a
        // success.
        try {
            stack.executeCommand(QStringLiteral("CIRCLE"), ctx.get());
        } catch (...) {
            passedOn = true;
        }
        EXPECT_TRUE(passedOn);
        const QString outcome = QString::fromLatin1(c.outcome);
        EXPECT_EQ(log, (QStringList{"A:start circle", "B:start circle", "A:" + outcome + " circle",
                                    "B:" + outcome + " circle"}));
    }
}

TEST_F(CommandStackFixture, UnknownNameAsksReactorsAndRunsTheirReplacement)
{
    // With no replacement offered, the call returns false and does not throw; nothing ran, so
    // there are no start or outcome lines.
    EXPECT_FALSE(stack.executeCommand(QStringLiteral("REGEN"), ctx.get()));
    EXPECT_EQ(log, (QStringList{"A:unknown REGEN", "B:unknown REGEN"}));

    log.clear();
    // Never added to the stack, so the run below can come from the reactor's answer alone.
    auto regen = makeCmd(QStringLiteral("REGEN"), QStringLiteral("RE"), QString(), 0x1000000);
    a.replacement = regen;
    EXPECT_TRUE(stack.executeCommand(QStringLiteral("REGEN"), ctx.get()));
    EXPECT_EQ(regen->runs, 1);
    // the first reactor that answers wins; the replacement runs with the usual notifications
    EXPECT_EQ(log,
              (QStringList{"A:unknown REGEN", "A:start REGEN", "B:start REGEN", "A:ended REGEN", "B:ended REGEN"}));
}

TEST_F(CommandStackFixture, NestedRunsAreHeardByEveryReactorPresent)
{
    auto inner = makeCmd(QStringLiteral("inner"));
    auto outer = makeCmd(QStringLiteral("outer"));
    stack.addCommand(inner);
    stack.addCommand(outer);
    // Leaves A as the one permanent reactor, which keeps the expected log short.
    stack.removeReactor(&b);
    QStringList innerLog;
    LogReactor nestedReactor(innerLog, QStringLiteral("N"));
    inner->setBody([&](CommandContext*) { throw Cancel(); });
    outer->setBody([&](CommandContext* c) {
        // Added after outer has started and removed before it ends, so this reactor hears the
        // whole inner run and nothing of the outer one.
        stack.addReactor(&nestedReactor); // as a nested command line does
        try {
            // The inner cancel is reported first and then reaches this body as an exception.
            // Because it is caught here, outer finishes normally and is reported as ended.
            stack.executeCommand(QStringLiteral("INNER"), c);
        } catch (const Cancel&) {
            log << QStringLiteral("outer caught");
        }
        stack.removeReactor(&nestedReactor);
    });
    EXPECT_TRUE(stack.executeCommand(QStringLiteral("outer"), ctx.get()));
    EXPECT_EQ(log,
              (QStringList{"A:start outer", "A:start inner", "A:cancelled inner", "outer caught", "A:ended outer"}));
    EXPECT_EQ(innerLog, (QStringList{"N:start inner", "N:cancelled inner"}));
}

TEST_F(CommandStackFixture, ReactorsMayLeaveDuringANotification)
{
    struct Remover : CommandStackReactor {
        CommandStack* stack = nullptr;
        CommandStackReactor* victim = nullptr;
        void commandWillStart(Command*, CommandContext*) override { stack->removeReactor(victim); }
    } remover;
    remover.stack = &stack;
    remover.victim = &b;
    // Both are taken out and added again to get the order remover, b, a. While the first is being
    // notified it removes the second: b must not be called any more, even in this round, and a
    // must not be skipped when it moves up from position 2 to 1.
    stack.removeReactor(&a);
    stack.removeReactor(&b);
    stack.addReactor(&remover);
    stack.addReactor(&b);
    stack.addReactor(&a);
    stack.executeCommand(QStringLiteral("new"), ctx.get());
    EXPECT_EQ(log, (QStringList{"A:start new", "A:ended new"}));
    EXPECT_FALSE(stack.hasReactor(&b));
}

TEST_F(CommandStackFixture, ACommandRemovedWhileItRunsFinishes)
{
    auto self = makeCmd(QStringLiteral("self"));
    stack.addCommand(self);
    self->setBody([&](CommandContext*) { stack.removeCommand(QStringLiteral("lumo"), QStringLiteral("self")); });
    self.reset(); // only the stack holds it now
    // The body drops the stack's reference, which is the last one outside the run. The stack must
    // hold its own for the duration, or the command would be destroyed while its body executes and
    // the ended notification would refer to a dead object.
    EXPECT_TRUE(stack.executeCommand(QStringLiteral("self"), ctx.get()));
    EXPECT_EQ(log.last(), QStringLiteral("B:ended self"));
    EXPECT_FALSE(stack.lookupCmd(QStringLiteral("self")));
}

// The policy the view builds on these notifications: an undo record per run unless the
// command's flags carry kNoUndoMarker, and a cancelled run rolled back.
TEST(CommandStackUndo, FlagsDecideTheUndoRecordAndCancelRollsBack)
{
    // The record is opened before the body runs, so the changes the body makes fall into it and
    // one undo takes them back together.
    struct UndoReactor : CommandStackReactor {
        void commandWillStart(Command* c, CommandContext* ctx) override
        {
            if (!(c->flags() & Command::kNoUndoMarker))
                ctx->database()->startUndoRecord();
        }
        void commandCancelled(Command*, CommandContext* ctx) override { ctx->database()->undo(); }
    } undo;
    db::DatabasePtr database = db::Database::create();
    edtest::ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io, database);
    CommandStack stack;
    stack.addReactor(&undo);
    auto addLine = [](CommandContext* c) {
        auto ms = c->database()->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        auto line = db::Line::createObject();
        line->setEndPoint(ge::Point3d(10, 0, 0));
        ms->appendEntity(line);
    };
    // Opens model space anew on every call, so it reports the current state after a run or an
    // undo.
    auto count = [&] { return database->getModelSpaceId().open<db::BlockTableRecord>()->numEntities(); };
    auto draw = makeCmd(QStringLiteral("draw"));
    // The line is added before the prompt, so Escape at the prompt arrives when there is already a
    // change to roll back.
    draw->setBody([&](CommandContext* c) {
        addLine(c);
        c->userIO()->getPoint(QStringLiteral("next point"));
    });
    stack.addCommand(draw);

    io.script({edtest::pick(1, 1)});
    stack.executeCommand(QStringLiteral("draw"), ctx.get());
    EXPECT_EQ(count(), 1u);

    io.script({edtest::escape()});
    // The count goes from 1 to 2 inside the body and back to 1 through the reactor, before the
    // exception reaches this line.
    EXPECT_THROW(stack.executeCommand(QStringLiteral("draw"), ctx.get()), Cancel);
    EXPECT_EQ(count(), 1u); // the second line was rolled back

    database->undo();
    EXPECT_EQ(count(), 0u); // the first run was a record of its own
}

TEST(StaticObject, ReleasingTheLastPointerKeepsTheObject)
{
    // The object holds one reference to itself, so its count does not reach zero when outside
    // pointers let go. Reaching zero would mean deleting an object that was not created with new.
    static StaticObject<FnCommand> cmd(QStringLiteral("static"));
    {
        CommandStack stack;
        stack.addCommand(CommandPtr(&cmd));
        // One reference is the object's own and one is the stack's; the temporary pointer passed
        // to addCommand is already gone.
        EXPECT_EQ(cmd.refCount(), 2);
    }
    // The stack released its reference at the end of the block, and the command can still be used.
    EXPECT_EQ(cmd.refCount(), 1);
    EXPECT_EQ(cmd.globalName(), QStringLiteral("static"));
}
