// A change without undo: what is changed under the scope is neither recorded nor counted as
// a change of an unmodified drawing, while an undo done under it (a roll-back) counts as
// usual; recording comes back as it was before the scope, also when scopes nest and when the
// change throws.

#include "DbTestUtil.h"

#include "cad/db/NoUndoScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace cad;
using namespace cad::db;
using dbtest::addLine;

namespace {

double endX(const ObjectId& line) { return line.open<Line>()->endPoint().x; }

void moveEnd(const ObjectId& line, double x) { line.open<Line>(kForWrite)->setEndPoint({x, 0, 0}); }

} // namespace

TEST(NoUndoScope, RestoresRecordingAndModifiedStateAsTheyWere)
{
    const struct {
        const char* name;
        bool recordingOff;
        bool modified;
    } cases[] = {
        {"recording, saved", false, false},
        {"recording, modified", false, true},
        {"not recording, saved", true, false},
        {"not recording, modified", true, true},
    };
    for (const auto& c : cases) {
        DatabasePtr db = Database::create();
        ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
        ObjectId other = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
        db->clearUndo();
        db->setSaved();
        db->startUndoRecord();
        if (c.modified)
            moveEnd(line, 2);
        const bool hadUndo = db->hasUndo();
        db->disableUndoRecording(c.recordingOff);
        {
            const NoUndoScope scope(*db);
            EXPECT_TRUE(db->isUndoRecordingDisabled()) << c.name;
            moveEnd(other, 7);
            EXPECT_TRUE(db->isModified()) << c.name;
        }
        EXPECT_EQ(db->isUndoRecordingDisabled(), c.recordingOff) << c.name;
        EXPECT_EQ(db->isModified(), c.modified) << c.name;
        EXPECT_EQ(db->hasUndo(), hadUndo) << c.name;
        // Undo takes back what was recorded before, never the change made under the scope.
        db->disableUndoRecording(false);
        db->undo();
        EXPECT_EQ(endX(line), 1) << c.name;
        EXPECT_EQ(endX(other), 7) << c.name;
    }
}

TEST(NoUndoScope, AnInnerScopeLeavesTheOuterOneNotRecording)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->clearUndo();
    db->setSaved();
    db->startUndoRecord();
    {
        const NoUndoScope outer(*db);
        {
            const NoUndoScope inner(*db);
            moveEnd(line, 2);
        }
        EXPECT_TRUE(db->isUndoRecordingDisabled());
        moveEnd(line, 3); // still under the outer scope
        EXPECT_TRUE(db->isModified());
    }
    EXPECT_FALSE(db->isUndoRecordingDisabled());
    EXPECT_FALSE(db->isModified());
    EXPECT_FALSE(db->hasUndo());

    // Recording is on again: the next change is undone as usual.
    db->startUndoRecord();
    moveEnd(line, 4);
    EXPECT_TRUE(db->isModified());
    db->undo();
    EXPECT_EQ(endX(line), 3);
    EXPECT_FALSE(db->isModified());
}

TEST(NoUndoScope, AChangeThatThrowsLeavesTheStateAsBefore)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->clearUndo();
    db->setSaved();
    auto changeAndThrow = [&](double x) {
        const NoUndoScope scope(*db);
        moveEnd(line, x);
        throw std::runtime_error("change refused");
    };
    {
        const NoUndoScope outer(*db);
        EXPECT_THROW(changeAndThrow(2), std::runtime_error);
        EXPECT_TRUE(db->isUndoRecordingDisabled());
    }
    EXPECT_FALSE(db->isUndoRecordingDisabled());
    EXPECT_FALSE(db->isModified());

    // Left by an exception with nothing around it.
    EXPECT_THROW(changeAndThrow(3), std::runtime_error);
    EXPECT_FALSE(db->isUndoRecordingDisabled());
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(endX(line), 3);
}

// A command saved the drawing after its change and is then rolled back under the scope: the
// drawing differs from the file again, and says so.
TEST(NoUndoScope, AnUndoUnderItCountsAsAChange)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->clearUndo();
    db->startUndoRecord();
    moveEnd(line, 2);
    db->setSaved();
    {
        const NoUndoScope scope(*db);
        db->undo();
    }
    EXPECT_EQ(endX(line), 1);
    EXPECT_TRUE(db->isModified());
}
