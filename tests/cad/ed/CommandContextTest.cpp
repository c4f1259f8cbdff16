/*
 * Runs command prompts without a user: ScriptedIO is loaded with moves, picks, text, Enter and
 * Escape, and the command context turns them into return values or exceptions. An answer comes
 * back as a value, while cancelled, empty or unexpected input leaves the prompt as an exception,
 * so the class hierarchy of those exceptions is checked first. The remaining tests cover what a
 * context stores between prompts, how trackers follow the cursor, and how keywords are matched.
 * Scripted events are consumed in order, so a script must line up with the calls after it.
 */
#include "ScriptedIO.h"

#include "cad/db/Database.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/InputTracker.h"
#include "cad/ed/SelectionSet.h"

#include <gtest/gtest.h>

#include <typeinfo>

using namespace cad;
using namespace cad::ed;
using namespace edtest;

TEST(EdExceptions, HierarchyAndCatchOrder)
{
    // The order handlers must stand in: other input before cancel, cad::Error catches all.
    auto classify = [](const std::function<void()>& raise) -> QString {
        // OtherInput and EmptyInput derive from Cancel, so a Cancel handler placed first would
        // swallow both. Keyword is no Cancel but is an Exception, so it has to stand before that
        // last handler.
        try {
            raise();
        } catch (const OtherInput& e) {
            return QStringLiteral("other:") + e.string();
        } catch (const EmptyInput&) {
            return QStringLiteral("empty");
        } catch (const Cancel&) {
            return QStringLiteral("cancel");
        } catch (const Keyword& k) {
            return QStringLiteral("keyword:%1:%2").arg(k.keywordIndex()).arg(k.keyword());
        } catch (const Exception&) {
            return QStringLiteral("exception");
        }
        return QString();
    };
    EXPECT_EQ(classify([] { throw OtherInput(QStringLiteral("12a")); }), QStringLiteral("other:12a"));
    EXPECT_EQ(classify([] { throw EmptyInput(); }), QStringLiteral("empty"));
    EXPECT_EQ(classify([] { throw Cancel(); }), QStringLiteral("cancel"));
    EXPECT_EQ(classify([] { throw Keyword(2, QStringLiteral("Undo")); }), QStringLiteral("keyword:2:Undo"));

    auto asError = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (const cad::Error& e) {
            return !e.description().isEmpty();
        }
        return false;
    };
    // Code that knows nothing of prompts can catch cad::Error and still has a description to show.
    EXPECT_TRUE(asError([] { throw OtherInput(QString()); }));
    EXPECT_TRUE(asError([] { throw Keyword(0, QStringLiteral("A")); }));

    // Keyword stays outside Cancel on purpose of these checks: a handler for cancelled input lets
    // a keyword through.
    static_assert(std::is_base_of_v<Cancel, OtherInput> && std::is_base_of_v<Cancel, EmptyInput>);
    static_assert(std::is_base_of_v<Exception, Cancel> && std::is_base_of_v<cad::Error, Exception>);
    static_assert(std::is_base_of_v<Exception, Keyword> && !std::is_base_of_v<Cancel, Keyword>);
}

TEST(CommandContext, HoldsDatabaseDataPickfirstAndLastPoint)
{
    db::DatabasePtr database = db::Database::create();
    // The context keeps the address of io, so io is declared first and destroyed after it.
    ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io, database);
    EXPECT_EQ(ctx->database(), database.get());
    EXPECT_EQ(ctx->baseIO(), &io);

    const QString key = QStringLiteral("OdaMfcApp Working Selection Set");
    // A key that was never set reads as null and does not throw.
    EXPECT_FALSE(ctx->arbitraryData(key));
    SelectionSetPtr working = SelectionSet::create(database);
    working->append(database->getModelSpaceId());
    ctx->setArbitraryData(key, working);
    EXPECT_EQ(ctx->arbitraryDataAs<SelectionSet>(key), working);
    EXPECT_EQ(ctx->arbitraryDataKeys(), QStringList{key});
    EXPECT_FALSE(ctx->arbitraryDataAs<CommandContext>(key)); // another class reads as null
    ctx->setArbitraryData(key, nullptr);
    EXPECT_FALSE(ctx->arbitraryData(key));
    // Storing null released the context's reference; the local pointer is the one left.
    EXPECT_EQ(working->refCount(), 1);

    EXPECT_FALSE(ctx->pickfirst());
    ctx->setPickfirst(working);
    EXPECT_EQ(ctx->pickfirst(), working);
    ctx->setLastPoint(ge::Point3d(3, 4, 0));
    EXPECT_EQ(ctx->lastPoint(), ge::Point3d(3, 4, 0));

    ctx->putString(QStringLiteral("line one"));
    ctx->putError(QStringLiteral("bad"));
    EXPECT_EQ(io.history, (QStringList{"line one", "error: bad"}));
}

TEST(CommandContext, PointPromptGivesTheBasePointAndPassesTypedTextOn)
{
    ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io);
    // Counts calls as well as values, so the test can tell that drawables added for a prompt are
    // taken away again.
    struct Recorder : PointTracker {
        std::vector<ge::Point3d> values;
        int added = 0, removed = 0;
        void setValue(const ge::Point3d& p) override { values.push_back(p); }
        int addDrawables(gs::View*) override { return ++added; }
        void removeDrawables(gs::View*) override { ++removed; }
    } tracker;

    const ge::Point3d base(10, 20, 0);
    // One getPoint call uses up both events: the move feeds the tracker, the pick ends the prompt.
    io.script({move(11, 21), pick(12, 22)});
    EXPECT_EQ(ctx->getPoint(QStringLiteral("Specify stretch point:"), 3, &base, QString(), &tracker),
              ge::Point3d(12, 22, 0));
    // The I/O sees a base point tracker although the caller passed a Recorder, and the Recorder
    // still gets its values, so the two work together in one prompt.
    ASSERT_EQ(io.trackerKinds.back(), QStringLiteral("base"));
    EXPECT_EQ(io.basePoints.back(), base);
    EXPECT_EQ(io.pointOptions.back(), 3);
    // the caller's tracker sees everything: the base point first, then the cursor
    EXPECT_EQ(tracker.values, (std::vector<ge::Point3d>{base, {11, 21, 0}, {12, 22, 0}}));
    EXPECT_EQ(tracker.added, 1);
    EXPECT_EQ(tracker.removed, 1);

    // a base point alone still reaches the view; no tracker and no base point pass nothing
    io.script({pick(1, 1), pick(2, 2)});
    ctx->getPoint(QStringLiteral("p"), 0, &base);
    EXPECT_EQ(io.basePoints.back(), base);
    // kNoBasePoint is a marker value for "no base point" and must not be taken for a real
    // coordinate.
    EXPECT_FALSE(PointDefTracker::hasBasePoint(PointDefTracker::kNoBasePoint));
    ctx->getPoint(QStringLiteral("p"));
    EXPECT_EQ(io.trackerKinds.back(), QStringLiteral("none"));

    // keywords are the caller's to read: the typed text comes back as other input
    io.script({edtest::text(QStringLiteral("B")), enter(), enter()});
    // The text answers this call and the two Enters answer the next two. Enter without options is
    // other input; with kInpThrowEmpty it becomes EmptyInput.
    try {
        ctx->getPoint(QStringLiteral("Specify stretch point or [Base point/Copy/Undo/eXit]:"), 3, &base,
                      QStringLiteral("Base Copy Undo eXit"));
        FAIL();
    } catch (const OtherInput& e) {
        EXPECT_EQ(e.string(), QStringLiteral("B"));
    }
    EXPECT_THROW(ctx->getPoint(QStringLiteral("p")), OtherInput);
    EXPECT_THROW(ctx->getPoint(QStringLiteral("p"), kInpThrowEmpty), EmptyInput);

    io.script({escape()});
    EXPECT_THROW(ctx->getPoint(QStringLiteral("p"), 0, nullptr, QString(), &tracker), Cancel);
    // The count carries over from the first prompt: one removal there and one here make 2.
    EXPECT_EQ(tracker.removed, 2); // the prompt scope ended with the exception
}

TEST(CommandContext, KeywordsMatchByCapitalsOrBeginning)
{
    const QString list = QStringLiteral("Base Copy Undo eXit");
    struct Case {
        const char* typed;
        // Zero-based position in the list, or -1 for no match.
        int index;
    } cases[] = {{"B", 0},  {"b", 0},    {"base", 0}, {"BAS", 0},    {"c", 1}, {"UNDO", 2}, {"x", 3},  {"X", 3},
                 {"ex", 3}, {"exit", 3}, {"e", -1},   {"exits", -1}, {"", -1}, {"z", -1},   {" u ", 2}};
    // Typed text must be a beginning of the word that reaches its capital, or the capital itself.
    // For eXit, "x" and "ex" give 3, "e" stops before the X and gives -1, and "exits" runs past
    // the word. Case and outer blanks are ignored.
    for (const Case& c : cases)
        EXPECT_EQ(UserIO::findKeyword(list, QString::fromLatin1(c.typed)), c.index) << c.typed;
    EXPECT_EQ(UserIO::findKeyword(QStringLiteral("All Center Dynamic Extents"), QStringLiteral("E")), 3);
    EXPECT_EQ(UserIO::findKeyword(QStringLiteral("yes no"), QStringLiteral("y")), -1); // no capitals: whole word
    EXPECT_EQ(UserIO::findKeyword(QStringLiteral("yes no"), QStringLiteral("NO")), 1);
}

TEST(CommandContext, KeywordAndStringPrompts)
{
    ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io);
    const QString list = QStringLiteral("Delete Keep");
    // "q" matches nothing, so the same call reports an error and asks again; "k" then gives index
    // 1.
    io.script({edtest::text(QStringLiteral("q")), edtest::text(QStringLiteral("k"))});
    EXPECT_EQ(ctx->getKeyword(QStringLiteral("Erase [Delete/Keep]:"), list), 1);
    EXPECT_EQ(io.history, QStringList{"error: " + CommandContext::invalidKeywordMessage()});

    // One event for each of the next three calls. The last default, 5, lies outside the indexes 0
    // and 1, and the typed "D" decides.
    io.script({enter(), enter(), edtest::text(QStringLiteral("D"))});
    EXPECT_EQ(ctx->getKeyword(QStringLiteral("p"), list, 1), 1); // Enter takes the default
    EXPECT_THROW(ctx->getKeyword(QStringLiteral("p"), list, -1, kInpThrowEmpty), EmptyInput);
    EXPECT_EQ(ctx->getKeyword(QStringLiteral("p"), list, 5), 0); // a default out of range is none

    // Enter returns the default "A-1" in the first call but throws in the second, where
    // kInpThrowEmpty is set. Escape cancels a string prompt just as it does a point prompt.
    io.script({enter(), enter(), edtest::text(QStringLiteral("abc")), escape()});
    EXPECT_EQ(ctx->getString(QStringLiteral("name"), 0, QStringLiteral("A-1")), QStringLiteral("A-1"));
    EXPECT_THROW(ctx->getString(QStringLiteral("name"), kInpThrowEmpty), EmptyInput);
    EXPECT_EQ(ctx->getString(QStringLiteral("name")), QStringLiteral("abc"));
    EXPECT_THROW(ctx->getString(QStringLiteral("name")), Cancel);
}

TEST(CommandContext, SelectNeedsAPicker)
{
    ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io);
    // Selecting through this I/O raises an error instead of returning an empty set.
    EXPECT_THROW(ctx->select(), cad::Error);
    // A context can be created without any I/O; the error comes when output is first attempted.
    CommandContextPtr noInput = CommandContext::create(nullptr);
    EXPECT_THROW(noInput->putString(QStringLiteral("x")), cad::Error);
}
