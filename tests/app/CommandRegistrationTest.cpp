/*
 * Compares the shared command stack with a table of expected commands, and checks that registering
 * twice adds nothing and that lookup ignores case. The first test hands the two registration
 * functions to DbService before fetching its instance, while the next two call the functions
 * directly. Because commandStack() outlives a single test, the tests depend on repeated
 * registration being harmless. The last test runs an unregistered command against a recording IO
 * object to check its fallback message.
 */
#include "app/CommandRegistration.h"

#include "app/CommandBase.h"
#include "cad/ed/BaseIO.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/CommandStack.h"
#include "cad/ed/Exceptions.h"
#include "db/DbService.h"

#include <gtest/gtest.h>

using cad::ed::CommandStack;
using cad::ed::commandStack;

namespace commandregistrationtest {

struct Row {
    const char* global;
    const char* local; // empty: the global name
    // Compared for exact equality, so a command that gains or loses a single bit fails its row.
    uint32_t flags;
};

// The command set in registration order.
const Row kCommands[] = {
    {"new", "", 0x1000001},
    {"open", "", 0x1000001},
    {"saveas", "", 0x1000001},
    {"save", "", 0x1000001},
    {"layer", "", 1},
    {"undo", "", 0x1000001},
    {"redo", "", 0x1000001},
    {"setUCS", "", 1},
    {"resetUCS", "", 1},
    {"line", "l", 1},
    {"polyLine", "pl", 1},
    {"rect", "", 1},
    {"circle", "c", 1},
    {"arc", "a", 1},
    {"polygon", "", 1},
    {"text", "", 1},
    {"dim", "", 1},
    {"move", "m", 1},
    {"mirror", "", 1},
    {"del", "", 1},
    {"rotate", "ro", 1},
    {"co", "", 1},
    {"scale", "sc", 1},
    {"copy", "", 1},
    {"paste", "", 1},
    {"selectall", "", 1},
    {"opend", "", 1},
    {"zoom", "", 1},
    {"snap", "", 1},
    {"unsnap", "", 1},
    {"snapsetting", "", 1},
    {"orth", "", 1},
    {"unorth", "", 1},
    {"sysConfig", "", 1},
    {"pstyle", "", 1},
    {"drawExh", "", 1},
    {"editWe", "", 1},
    {"renameExh", "", 1},
    {"drawSdq", "", 1},
    {"refreshSDQ", "", 1},
    {"drawSDQCur", "", 1},
    {"drawTuli", "", 1},
    {"searchExh", "", 1},
    {"displayExh", "", 1},
    {"exhAutoHideMark", "", 1},
    {"clound", "", 1},
    {"batch", "", 1},
    {"drawFQ", "", 1},
    {"showProperty", "", 1},
    {"unshowProperty", "", 1},
    {"mergeExh", "", 1},
    {"checkExh", "", 1},
    {"checkSdq", "", 1},
    {"print", "", 1},
};

// Records what a command prints. A request for a string or a point throws Cancel, so a command
// that prompts unexpectedly ends instead of waiting for input.
class HistoryIO : public cad::ed::BaseIO {
public:
    QStringList history;
    QString getString(const QString&, int, cad::ed::StringTracker*) override { throw cad::ed::Cancel(); }
    void putString(const QString& text) override { history << text; }
    cad::ge::Point3d getPoint(const QString&, int, cad::ed::PointTracker*) override { throw cad::ed::Cancel(); }
};

} // namespace commandregistrationtest

using namespace commandregistrationtest;

TEST(CommandRegistration, AllCommandsInOrderWithNamesAndFlags)
{
    // Must come before instance(), since the commands are expected on the stack once that call has
    // returned.
    DbService::setCommandRegistration(registerDrawingCommands, registerExhibitionCommands);
    DbService::instance();

    const std::vector<cad::ed::CommandPtr> lumo = commandStack().commands(CommandBase::lumoGroupName());
    // Fatal on purpose: the loop runs over lumo but indexes kCommands with the same i, so a longer
    // list would read past the table.
    ASSERT_EQ(lumo.size(), std::size(kCommands));
    for (size_t i = 0; i < lumo.size(); ++i) {
        const Row& row = kCommands[i];
        SCOPED_TRACE(row.global);
        EXPECT_EQ(lumo[i]->globalName(), QString::fromLatin1(row.global));
        // An empty local name falls back to the global one: "layer" expects "layer", while "line"
        // expects "l".
        EXPECT_EQ(lumo[i]->localName(), QString::fromLatin1(*row.local ? row.local : row.global));
        EXPECT_EQ(lumo[i]->flags(), row.flags);
        EXPECT_EQ(lumo[i]->groupName(), QStringLiteral("lumo"));
    }
}

TEST(CommandRegistration, SecondRegistrationAddsNothing)
{
    // Two rounds, so the second repeats known names even when this test runs alone in its process.
    registerDrawingCommands();
    registerExhibitionCommands();
    registerDrawingCommands();
    registerExhibitionCommands();
    EXPECT_EQ(commandStack().commands(CommandBase::lumoGroupName()).size(), std::size(kCommands));
}

TEST(CommandRegistration, NamesFoundInAnyCase)
{
    registerDrawingCommands();
    registerExhibitionCommands();
    // Both kinds of name are covered: "PL" matches the local name "pl", "polyline" the global name
    // "polyLine".
    const struct {
        const char* typed;
        const char* global;
    } cases[] = {{"LINE", "line"},
                 {"l", "line"},
                 {"PL", "polyLine"},
                 {"Ro", "rotate"},
                 {"SC", "scale"},
                 {"polyline", "polyLine"},
                 {"EXHAUTOHIDEMARK", "exhAutoHideMark"}};
    for (const auto& c : cases) {
        const cad::ed::CommandPtr cmd = commandStack().lookupCmd(QString::fromLatin1(c.typed));
        ASSERT_TRUE(cmd) << c.typed;
        EXPECT_EQ(cmd->globalName(), QString::fromLatin1(c.global)) << c.typed;
    }
}

// A command whose body is not there yet (the registered ones all have theirs, or will).
class PlaceholderCmd : public CommandBase {
public:
    QString globalName() const override { return QStringLiteral("vtplaceholder"); }
    void execute(cad::ed::CommandContext* context) override { reportNotAvailable(context); }
};

TEST(CommandRegistration, CommandWithoutBodyReportsOneLine)
{
    // Executed directly without being registered, so the count of the lumo group is not affected.
    PlaceholderCmd cmd;
    HistoryIO io;
    // Declared after io, whose address it takes, so it is destroyed first.
    const cad::ed::CommandContextPtr ctx = cad::ed::CommandContext::create(&io);
    cmd.execute(ctx.get());
    // Comparing the whole list also rules out extra lines.
    EXPECT_EQ(io.history, QStringList{QStringLiteral("vtplaceholder: not available yet")});
}
