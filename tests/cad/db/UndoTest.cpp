// Undo records: what one record covers, undo and redo of each kind of change, the
// "changed since saved" state, and the roll-back of a command that changed nothing.

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cad;
using namespace cad::db;
using dbtest::addLayer;
using dbtest::addLine;

namespace {

// A picture of the parts of a drawing the cases change.
struct UndoSnapshot {
    std::vector<std::pair<QString, ge::Point3d>> lines; // layer, end point
    QStringList layers;
    QString clayer;
    QStringList namedObjects;
    bool operator==(const UndoSnapshot&) const = default;
};

UndoSnapshot undoSnapshot(Database* db)
{
    UndoSnapshot s;
    for (const ObjectId& id : dbtest::modelSpaceIds(db))
        if (auto l = id.tryOpen<Line>())
            s.lines.emplace_back(l->layer(), l->endPoint());
    auto layers = db->getLayerTableId().open<LayerTable>();
    for (const ObjectId& id : layers->recordIds())
        s.layers << id.open<LayerTableRecord>()->getName();
    s.clayer = db->getCLAYER().open<LayerTableRecord>()->getName();
    for (const auto& e : db->getNamedObjectsDictionaryId().open<Dictionary>()->entries())
        s.namedObjects << e.name;
    return s;
}

struct UndoCase {
    const char* name;
    std::function<void(Database*, const ObjectId& line)> change;
};

} // namespace

TEST(Undo, EachKindOfChangeIsUndoneAndRedone)
{
    const UndoCase cases[] = {
        {"create", [](Database* db, const ObjectId&) { addLine(db, {0, 0, 0}, {9, 9, 0}); }},
        {"modify", [](Database*, const ObjectId& l) { l.open<Line>(kForWrite)->setEndPoint({4, 4, 0}); }},
        {"erase", [](Database*, const ObjectId& l) { l.open<Line>(kForWrite)->erase(); }},
        {"layer creation", [](Database* db, const ObjectId&) { addLayer(db, QStringLiteral("Walls")); }},
        {"current layer (CLAYER)",
         [](Database* db, const ObjectId&) { db->setCLAYER(addLayer(db, QStringLiteral("Booths"))); }},
        {"dictionary entry",
         [](Database* db, const ObjectId&) {
             auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
             nod->setAt(QStringLiteral("morva"), Dictionary::createObject());
         }},
        {"several changes in one record",
         [](Database* db, const ObjectId& l) {
             ObjectId layer = addLayer(db, QStringLiteral("Zones"));
             auto line = l.open<Line>(kForWrite);
             line->setLayer(layer);
             line->setEndPoint({7, 0, 0});
             db->setCLAYER(layer);
             addLine(db, {1, 1, 0}, {2, 2, 0});
         }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        DatabasePtr db = Database::create();
        ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
        db->startUndoRecord();
        const UndoSnapshot before = undoSnapshot(db.get());
        c.change(db.get(), line);
        const UndoSnapshot after = undoSnapshot(db.get());
        ASSERT_FALSE(before == after);
        EXPECT_TRUE(db->hasUndo());
        EXPECT_FALSE(db->hasRedo());

        db->undo();
        EXPECT_EQ(undoSnapshot(db.get()), before);
        EXPECT_TRUE(db->hasRedo());
        db->redo();
        EXPECT_EQ(undoSnapshot(db.get()), after);
        EXPECT_FALSE(db->hasRedo());
        db->undo();
        EXPECT_EQ(undoSnapshot(db.get()), before);
    }
}

TEST(Undo, RecordsAreMarks)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->clearUndo();
    for (int i = 2; i <= 4; ++i) {
        db->startUndoRecord();
        line.open<Line>(kForWrite)->setEndPoint({double(i), 0, 0});
        line.open<Line>(kForWrite)->setStartPoint({0, double(i), 0}); // same record, second open
    }
    db->undo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(3, 0, 0));
    EXPECT_EQ(line.open<Line>()->startPoint(), ge::Point3d(0, 3, 0));
    db->undo();
    db->undo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));
    EXPECT_FALSE(db->hasUndo());
    db->undo(); // nothing left: no effect
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));

    // A new change drops what could be redone.
    db->redo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(2, 0, 0));
    EXPECT_TRUE(db->hasRedo());
    db->startUndoRecord();
    line.open<Line>(kForWrite)->setEndPoint({8, 0, 0});
    EXPECT_FALSE(db->hasRedo());
}

TEST(Undo, EmptyRecordsAreNoStepsAndRollBackOfANoChangeCommandKeepsTheOneBefore)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->startUndoRecord();
    line.open<Line>(kForWrite)->setEndPoint({2, 0, 0});

    // A command that changes nothing and is cancelled: roll-back with recording disabled.
    db->startUndoRecord();
    db->disableUndoRecording(true);
    db->undo();
    db->disableUndoRecording(false);
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(2, 0, 0));

    // A command that changes nothing and ends: the user's undo reaches the change before it.
    db->startUndoRecord();
    db->startUndoRecord();
    EXPECT_TRUE(db->hasUndo());
    db->undo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));

    // closeUndoRecord drops an empty last record only.
    db->redo();
    db->startUndoRecord();
    db->closeUndoRecord();
    db->closeUndoRecord();
    db->disableUndoRecording(true);
    db->undo(); // the last record has the change
    db->disableUndoRecording(false);
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));
}

// The roll-back of a cancelled command is no step that redo brings back.
TEST(Undo, RolledBackRecordIsNoRedoStep)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->startUndoRecord();
    line.open<Line>(kForWrite)->setEndPoint({2, 0, 0});
    db->startUndoRecord();
    line.open<Line>(kForWrite)->setEndPoint({3, 0, 0});
    db->disableUndoRecording(true);
    db->undo();
    db->disableUndoRecording(false);
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(2, 0, 0));
    EXPECT_FALSE(db->hasRedo());
    db->redo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(2, 0, 0));
    db->undo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));
    db->redo();
    db->redo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(2, 0, 0));
}

TEST(Undo, ChangesWithRecordingDisabledAreNotUndoneButCountAsChanges)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->setSaved();
    db->clearUndo();
    db->disableUndoRecording(true);
    EXPECT_TRUE(db->isUndoRecordingDisabled());
    line.open<Line>(kForWrite)->setEndPoint({5, 0, 0});
    db->disableUndoRecording(false);
    EXPECT_FALSE(db->hasUndo());
    EXPECT_TRUE(db->isModified());
    db->undo();
    EXPECT_EQ(line.open<Line>()->endPoint(), ge::Point3d(5, 0, 0));
}

TEST(Undo, ModifiedStateFollowsTheSavedPosition)
{
    DatabasePtr db = Database::create();
    EXPECT_FALSE(db->isModified()); // a new database is unchanged
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(db->isModified());
    db->undo();
    EXPECT_FALSE(db->isModified()); // undone back to the created state
    db->redo();
    EXPECT_TRUE(db->isModified());

    db->setSaved();
    EXPECT_FALSE(db->isModified());
    db->startUndoRecord();
    line.open<Line>(kForWrite)->setEndPoint({2, 0, 0});
    EXPECT_TRUE(db->isModified());
    db->undo();
    EXPECT_FALSE(db->isModified()); // back at the saved state
    db->undo();
    EXPECT_TRUE(db->isModified()); // before the saved state
    db->redo();
    EXPECT_FALSE(db->isModified());
    db->redo();
    EXPECT_TRUE(db->isModified());

    // Opening for write without changing anything is no change; neither is an empty record.
    db->setSaved();
    db->startUndoRecord();
    line.open<Line>(kForWrite);
    EXPECT_FALSE(db->isModified());
    // A header variable is a change.
    db->setCLAYER(addLayer(db.get(), QStringLiteral("L1")));
    EXPECT_TRUE(db->isModified());
    db->undo();
    EXPECT_FALSE(db->isModified());
    EXPECT_EQ(db->getCLAYER(), db->getLayerZeroId());
}

TEST(Undo, IdsOfUndoneCreationsStayAndComeBackWithRedo)
{
    DatabasePtr db = Database::create();
    db->startUndoRecord();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    ObjectId layer = addLayer(db.get(), QStringLiteral("Temp"));
    db->undo();
    EXPECT_TRUE(line.isErased());
    EXPECT_TRUE(layer.isErased());
    EXPECT_FALSE(db->getLayerTableId().open<LayerTable>()->has(QStringLiteral("Temp")));
    // The name is free again while undone.
    db->redo();
    EXPECT_FALSE(line.isErased());
    EXPECT_EQ(db->getLayerTableId().open<LayerTable>()->getAt(QStringLiteral("temp")), layer);
    EXPECT_EQ(dbtest::modelSpaceIds(db.get()), ObjectIdArray{line});
}
