// Undo records: what one record covers, undo and redo of each kind of change (records
// keep notes instead of copies where they can: creations, erase flags, appends to lists),
// the "changed since saved" state, the roll-back of a command that changed nothing, and
// undone creations freed (in parts, after the change that drops them) once they can no
// longer be redone.

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

using namespace cad;
using namespace cad::db;
using dbtest::addLayer;
using dbtest::addLine;

namespace {

// A picture of the parts of a drawing the cases change: the lines drawn, the lists of
// model space and of the block "Parts" as stored (erased ids with their flags), the layer
// table as stored and as its names find its records.
struct UndoSnapshot {
    std::vector<std::pair<QString, ge::Point3d>> lines; // layer, end point
    std::vector<std::pair<QString, bool>> modelSpace;   // handle, erased
    std::vector<std::pair<QString, bool>> parts;
    QStringList layers;
    QStringList layerLookup; // name -> the handle getAt finds, erased records included
    QString clayer;
    QStringList namedObjects;
    bool operator==(const UndoSnapshot&) const = default;
};

void PrintTo(const UndoSnapshot& s, std::ostream* os)
{
    auto list = [&](const char* name, const std::vector<std::pair<QString, bool>>& ids) {
        *os << name << ":";
        for (const auto& [h, erased] : ids)
            *os << " " << h.toStdString() << (erased ? "(erased)" : "");
        *os << "\n";
    };
    *os << "\nlines:";
    for (const auto& [layer, end] : s.lines)
        *os << " " << layer.toStdString() << "@" << end.x << "," << end.y;
    *os << "\n";
    list("model space", s.modelSpace);
    list("Parts", s.parts);
    *os << "layers: " << s.layers.join(QStringLiteral(", ")).toStdString() << "\n"
        << "found: " << s.layerLookup.join(QStringLiteral(", ")).toStdString() << "\n"
        << "CLAYER: " << s.clayer.toStdString() << "\n"
        << "named objects: " << s.namedObjects.join(QStringLiteral(", ")).toStdString() << "\n";
}

std::vector<std::pair<QString, bool>> storedList(const ObjectIdArray& ids)
{
    std::vector<std::pair<QString, bool>> out;
    for (const ObjectId& id : ids)
        out.emplace_back(id.handle().ascii(), id.isErased());
    return out;
}

UndoSnapshot undoSnapshot(Database* db)
{
    UndoSnapshot s;
    for (const ObjectId& id : dbtest::modelSpaceIds(db))
        if (auto l = id.tryOpen<Line>())
            s.lines.emplace_back(l->layer(), l->endPoint());
    auto blocks = db->getBlockTableId().open<BlockTable>();
    s.modelSpace = storedList(db->getModelSpaceId().open<BlockTableRecord>()->rawEntityIds());
    if (auto parts = blocks->getAt(QStringLiteral("Parts"), kForRead))
        s.parts = storedList(ObjectPtr<BlockTableRecord>::cast(parts)->rawEntityIds());
    auto layers = db->getLayerTableId().open<LayerTable>();
    // The names the cases make, looked up whether they are records or not.
    QStringList names = {QStringLiteral("Walls"), QStringLiteral("Booths"), QStringLiteral("Zones"),
                         QStringLiteral("Temp"), QStringLiteral("Kept")};
    for (const ObjectId& id : layers->recordIds(false)) {
        const QString name = id.open<LayerTableRecord>(kForRead, true)->getName();
        s.layers << name + (id.isErased() ? QStringLiteral(" (erased)") : QString());
        names << name;
    }
    for (const QString& name : names)
        s.layerLookup << name + QStringLiteral(" -> ") + layers->getAt(name, true).handle().ascii();
    s.clayer = db->getCLAYER().open<LayerTableRecord>()->getName();
    for (const auto& e : db->getNamedObjectsDictionaryId().open<Dictionary>()->entries())
        s.namedObjects << e.name;
    return s;
}

ObjectId partsBlock(Database* db) { return db->getBlockTableId().open<BlockTable>()->getAt(QStringLiteral("Parts")); }

struct UndoCase {
    const char* name;
    std::function<void(Database*, const ObjectId& line)> change;
};

} // namespace

TEST(Undo, EachKindOfChangeIsUndoneAndRedone)
{
    const UndoCase cases[] = {
        {"create",
         [](Database* db, const ObjectId&) {
             addLine(db, {0, 0, 0}, {9, 9, 0});
         }},
        {"modify",
         [](Database*, const ObjectId& l) {
             l.open<Line>(kForWrite)->setEndPoint({4, 4, 0});
         }},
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
        {"erase a block with what it holds",
         [](Database* db, const ObjectId&) { partsBlock(db).open<BlockTableRecord>(kForWrite)->erase(); }},
        {"erase, then change the erased object",
         [](Database*, const ObjectId& l) {
             l.open<Line>(kForWrite)->erase();
             l.open<Line>(kForWrite, true)->setEndPoint({5, 5, 0});
         }},
        {"create and erase in one record",
         [](Database* db, const ObjectId&) {
             addLine(db, {3, 3, 0}, {4, 4, 0}).open<Line>(kForWrite)->erase();
         }},
        {"append, then change the list as a whole",
         [](Database* db, const ObjectId&) {
             addLine(db, {0, 1, 0}, {0, 2, 0});
             addLine(db, {0, 3, 0}, {0, 4, 0});
             auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
             ObjectIdArray ids = ms->rawEntityIds();
             std::reverse(ids.begin(), ids.end());
             ms->setRawEntityIds(ids);
             addLine(db, {0, 5, 0}, {0, 6, 0});
         }},
        {"append to a list changed before in the record",
         [](Database* db, const ObjectId& l) {
             auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
             ms->setRawEntityIds({l});
             ms.reset();
             addLine(db, {0, 7, 0}, {0, 8, 0});
         }},
        {"new layer renamed in the same record",
         [](Database* db, const ObjectId&) {
             addLayer(db, QStringLiteral("Temp")).open<LayerTableRecord>(kForWrite)->setName(QStringLiteral("Kept"));
         }},
    };
    for (const UndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        DatabasePtr db = Database::create();
        ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
        const ObjectId parts = dbtest::addBlock(db.get(), QStringLiteral("Parts"));
        addLine(db.get(), {0, 0, 0}, {2, 0, 0}, parts);
        addLine(db.get(), {0, 0, 0}, {3, 0, 0}, parts);
        db->startUndoRecord();
        const UndoSnapshot before = undoSnapshot(db.get());
        c.change(db.get(), line);
        const UndoSnapshot after = undoSnapshot(db.get());
        ASSERT_FALSE(before == after);
        EXPECT_TRUE(db->hasUndo());
        EXPECT_FALSE(db->hasRedo());

        // Twice round, so that what undo keeps for redo and redo for undo is tried too.
        for (int round = 0; round < 2; ++round) {
            db->undo();
            EXPECT_EQ(undoSnapshot(db.get()), before);
            EXPECT_TRUE(db->hasRedo());
            db->redo();
            EXPECT_EQ(undoSnapshot(db.get()), after);
            EXPECT_FALSE(db->hasRedo());
        }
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

TEST(Undo, UndoneCreationsAreFreedOnceTheyCanNoLongerBeRedone)
{
    DatabasePtr db = Database::create();
    ObjectId kept = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    db->startUndoRecord();
    ObjectId made = addLine(db.get(), {0, 0, 0}, {2, 0, 0});
    ObjectId held = addLine(db.get(), {0, 0, 0}, {3, 0, 0});
    db->undo();
    // While redo can bring them back they stay.
    EXPECT_TRUE(made.isValid());
    EXPECT_TRUE(made.isErased());
    db->redo();
    EXPECT_FALSE(made.isErased());
    db->undo();

    // A new change drops the redo; the undone lines wait to be freed, in parts, and go then,
    // but for one still held open.
    ObjectPtr<Line> open = held.open<Line>(kForRead, true);
    db->startUndoRecord();
    kept.open<Line>(kForWrite)->setEndPoint({5, 0, 0});
    EXPECT_FALSE(db->hasRedo());
    EXPECT_TRUE(db->hasDroppedRedo());
    EXPECT_TRUE(made.isValid());
    EXPECT_TRUE(made.isErased());
    int parts = 1;
    while (db->freeDroppedRedo(1))
        ++parts;
    EXPECT_GT(parts, 1);
    EXPECT_FALSE(db->hasDroppedRedo());
    EXPECT_FALSE(made.isValid());
    EXPECT_FALSE(made.tryOpen<Line>(kForRead, true));
    EXPECT_TRUE(held.isValid());
    EXPECT_EQ(open->endPoint(), ge::Point3d(3, 0, 0));
    EXPECT_EQ(dbtest::modelSpaceIds(db.get()), ObjectIdArray{kept});
    db->undo();
    EXPECT_EQ(kept.open<Line>()->endPoint(), ge::Point3d(1, 0, 0));

    // clearUndo drops the redo as well.
    db->startUndoRecord();
    ObjectId another = addLine(db.get(), {0, 0, 0}, {4, 0, 0});
    db->undo();
    db->clearUndo();
    EXPECT_FALSE(another.isValid());
    // And frees at once what a change dropped.
    db->startUndoRecord();
    ObjectId waiting = addLine(db.get(), {0, 0, 0}, {7, 0, 0});
    db->undo();
    db->startUndoRecord();
    kept.open<Line>(kForWrite)->setEndPoint({8, 0, 0});
    EXPECT_TRUE(waiting.isValid());
    db->clearUndo();
    EXPECT_FALSE(waiting.isValid());
    EXPECT_FALSE(db->hasDroppedRedo());

    // So does a roll-back, which leaves nothing to redo.
    db->startUndoRecord();
    ObjectId rolledBack = addLine(db.get(), {0, 0, 0}, {6, 0, 0});
    db->disableUndoRecording(true);
    db->undo();
    db->disableUndoRecording(false);
    EXPECT_FALSE(rolledBack.isValid());
    EXPECT_EQ(dbtest::modelSpaceIds(db.get()), ObjectIdArray{kept});
}
