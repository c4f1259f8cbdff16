// Copying between databases: deep clone, wblock clone with what the copies depend on, and
// insert of a whole database as a block.

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"
#include "cad/db/Group.h"

#include "support/MeterLog.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using dbtest::addBlock;
using dbtest::addLayer;
using dbtest::addLine;

namespace {

// A stand-in for block references and texts: an entity pointing at a block and a text style.
class CloneTestInsert : public Entity {
    // Belongs with CAD_DB_DEFINE_MEMBERS further down, which stands after the unnamed namespace is
    // closed.
    CAD_DB_DECLARE_MEMBERS(CloneTestInsert)
public:
    ObjectId block;
    // May be null; two of the three inserts in the source drawing have no style.
    ObjectId style;
    // Reports both ids as hard pointers, after the references of the base class. The clone tests
    // rest on this: the block and the style count as dependencies because they are reported here,
    // and in a copy these members must hold ids of the destination.
    void visitReferences(ReferenceVisitor& v) override
    {
        Entity::visitReferences(v);
        v.visit(block, ReferenceKind::HardPointer);
        v.visit(style, ReferenceKind::HardPointer);
    }
};

// Appends an insert to the block given as owner. A null style is stored as it is; a null layer
// leaves the entity on the layer it gets by default.
ObjectId addInsert(Database* db, const ObjectId& block, const ObjectId& style, const ObjectId& owner,
                   const ObjectId& layer = ObjectId())
{
    auto btr = owner.open<BlockTableRecord>(kForWrite);
    auto ins = CloneTestInsert::createObject();
    ins->block = block;
    ins->style = style;
    if (!layer.isNull())
        ins->setLayer(layer);
    return btr->appendEntity(ins);
}

ObjectId addLinetype(Database* db, const QString& name)
{
    auto table = db->getLinetypeTableId().open<LinetypeTable>(kForWrite);
    auto lt = LinetypeTableRecord::createObject();
    lt->setName(name);
    // A positive length is a dash and a negative one a gap. The pattern length adds them without
    // their signs: 5 + 2.5 = 7.5.
    LinetypeDash dash;
    dash.length = 5.0;
    LinetypeDash gap;
    gap.length = -2.5;
    lt->setDashes({dash, gap});
    lt->setPatternLength(7.5);
    return table->add(lt);
}

ObjectId addTextStyle(Database* db, const QString& name)
{
    auto table = db->getTextStyleTableId().open<TextStyleTable>(kForWrite);
    auto st = TextStyleTableRecord::createObject();
    st->setName(name);
    // Read back after cloning, to show that the record's data came along and not just its name.
    st->setTextSize(3.5);
    return table->add(st);
}

ObjectId layerOf(const ObjectId& entity) { return entity.open<Entity>()->layerId(); }

// Opens the record through the common base class, so it serves linetypes and text styles alike.
QString nameOf(const ObjectId& record) { return record.open<SymbolTableRecord>()->getName(); }

// The source drawing of the cases.
struct CloneSource {
    // Created by its initialiser, so it is ready when the constructor body starts to fill it.
    DatabasePtr db = Database::create(true, kMetric);
    ObjectId walls, inner, deep, dashed, hidden, booth, nested, sym, anon;
    ObjectId line, insert, anonInsert;

    // The dependencies form a chain: the insert shows Sym, Sym holds a circle on Inner and an
    // insert of Nested, and Nested holds a line on Deep, whose linetype is HIDDEN. Records are
    // made before the things that point at them, because a pointer needs an existing id.
    CloneSource()
    {
        Database* d = db.get();
        dashed = addLinetype(d, QStringLiteral("DASHED"));
        hidden = addLinetype(d, QStringLiteral("HIDDEN"));
        walls = addLayer(d, QStringLiteral("Walls"), 1);
        // DASHED is used by Walls alone, so it tells whether the linetype of a layer that is not
        // copied stays behind.
        walls.open<LayerTableRecord>(kForWrite)->setLinetypeObjectId(dashed);
        inner = addLayer(d, QStringLiteral("Inner"), 2);
        deep = addLayer(d, QStringLiteral("Deep"), 3);
        deep.open<LayerTableRecord>(kForWrite)->setLinetypeObjectId(hidden);
        booth = addTextStyle(d, QStringLiteral("Booth"));
        // Registered before the line gets its XData, whose first item names this application.
        dbtest::addRegApp(d, QStringLiteral("lumo"));

        nested = addBlock(d, QStringLiteral("Nested"));
        ObjectId nl = addLine(d, {0, 0, 0}, {1, 0, 0}, nested);
        nl.open<Line>(kForWrite)->setLayer(deep);
        sym = addBlock(d, QStringLiteral("Sym"));
        ObjectId c = dbtest::addCircle(d, {0, 0, 0}, 2.0, sym);
        c.open<Circle>(kForWrite)->setLayer(inner);
        addInsert(d, nested, ObjectId(), sym);
        // An anonymous name such as this one can turn up in any other drawing as well, for a block
        // with quite different contents.
        anon = addBlock(d, QStringLiteral("*U1"));
        addLine(d, {0, 0, 0}, {0, 5, 0}, anon);

        line = addLine(d, {0, 0, 0}, {10, 0, 0});
        {
            // The inner braces release the line before the insert is added.
            auto l = line.open<Line>(kForWrite);
            l->setLayer(walls);
            l->setXData({ResBuf(kDxfRegAppName, QStringLiteral("lumo")), ResBuf(1000, QStringLiteral("exh"))});
        }
        insert = addInsert(d, sym, booth, d->getModelSpaceId(), walls);
        anonInsert = addInsert(d, anon, ObjectId(), d->getModelSpaceId());
    }
};

} // namespace

CAD_DB_DEFINE_MEMBERS(CloneTestInsert, Entity, "AcDbCloneTestInsert", "CLONETESTINSERT")

TEST(WblockClone, DependenciesComeAlongAndTheDestinationRecordWins)
{
    CloneSource src;
    // Counted before the clone, so the comparison at the end shows that nothing was added to the
    // source.
    const size_t srcObjects = src.db->numObjects();
    DatabasePtr dest = Database::create(true, kMetric);
    ObjectId destWalls = addLayer(dest.get(), QStringLiteral("WALLS"), 5); // same name, other case
    ObjectId destAnon = addBlock(dest.get(), QStringLiteral("*U1"));
    dbtest::addCircle(dest.get(), {0, 0, 0}, 1.0, destAnon);
    // The set-up is marked as saved and the undo record opened after it, so that one undo covers
    // the clone alone and can bring the drawing back to unmodified.
    dest->setSaved();
    dest->startUndoRecord();

    IdMapping map;
    map.setDestDb(dest.get());
    src.db->wblockCloneObjects({src.line, src.insert, src.anonInsert}, dest->getModelSpaceId(), map, kDrcIgnore);

    ObjectIdArray ms = dbtest::modelSpaceIds(dest.get());
    ASSERT_EQ(ms.size(), 3u);
    ObjectId line = map.lookup(src.line), ins = map.lookup(src.insert), anonIns = map.lookup(src.anonInsert);
    // The copies stand in model space in the order in which their ids were passed.
    EXPECT_EQ(ms, (ObjectIdArray{line, ins, anonIns}));
    for (const ObjectId& id : ms)
        EXPECT_EQ(id.database(), dest.get());

    // The name clash: the destination's layer is used as it is.
    EXPECT_EQ(layerOf(line), destWalls);
    // Colour 5 and the continuous linetype are the destination's own values; the source layer has
    // colour 1 and DASHED.
    EXPECT_EQ(destWalls.open<LayerTableRecord>()->color().colorIndex(), 5);
    EXPECT_EQ(destWalls.open<LayerTableRecord>()->linetypeObjectId(), dest->getLinetypeContinuousId());
    EXPECT_EQ(map.lookup(src.walls), destWalls);
    // Nothing that was copied uses DASHED, since its layer was not, so looking the name up gives a
    // null id.
    EXPECT_EQ(dest->getLinetypeTableId().open<LinetypeTable>()->getAt(QStringLiteral("DASHED")), ObjectId());

    // XData and its registered application.
    EXPECT_EQ(line.open<Line>()->xData(QStringLiteral("lumo")).at(1).getString(), QStringLiteral("exh"));
    EXPECT_TRUE(dest->getRegAppTableId().open<RegAppTable>()->has(QStringLiteral("lumo")));

    // The block, its layers, the nested block with its layer and that layer's linetype.
    auto insObj = ins.open<CloneTestInsert>();
    EXPECT_EQ(nameOf(insObj->style), QStringLiteral("Booth"));
    EXPECT_EQ(insObj->style.database(), dest.get());
    EXPECT_DOUBLE_EQ(insObj->style.open<TextStyleTableRecord>()->textSize(), 3.5);
    auto sym = insObj->block.open<BlockTableRecord>();
    EXPECT_EQ(sym->getName(), QStringLiteral("Sym"));
    EXPECT_EQ(sym->database(), dest.get());
    // The contents keep their order: the circle first, then the insert of the nested block.
    ObjectIdArray symEnts = sym->entityIds();
    ASSERT_EQ(symEnts.size(), 2u);
    EXPECT_EQ(symEnts[0].open<Circle>()->layer(), QStringLiteral("Inner"));
    EXPECT_EQ(layerOf(symEnts[0]).open<LayerTableRecord>()->color().colorIndex(), 2);
    EXPECT_EQ(symEnts[0].open<Circle>()->ownerId(), sym->objectId());
    auto nested = symEnts[1].open<CloneTestInsert>()->block.open<BlockTableRecord>();
    EXPECT_EQ(nested->getName(), QStringLiteral("Nested"));
    ObjectId deepLine = nested->entityIds().at(0);
    auto deep = layerOf(deepLine).open<LayerTableRecord>();
    EXPECT_EQ(deep->getName(), QStringLiteral("Deep"));
    EXPECT_EQ(nameOf(deep->linetypeObjectId()), QStringLiteral("HIDDEN"));
    EXPECT_EQ(deep->linetypeObjectId().database(), dest.get());

    // An anonymous block is always copied, under a free name.
    auto anon = anonIns.open<CloneTestInsert>()->block.open<BlockTableRecord>();
    // In the destination *U1 belongs to a block with a circle. Matching by name, as is done for
    // layers, would make the insert show that circle, so the copy with its line needs a block of
    // its own, under the next number.
    EXPECT_NE(anon->objectId(), destAnon);
    EXPECT_TRUE(anon->isAnonymous());
    EXPECT_EQ(anon->getName(), QStringLiteral("*U2"));
    EXPECT_EQ(anon->numEntities(), 1u);
    EXPECT_TRUE(anon->entityIds().at(0).tryOpen<Line>());
    EXPECT_EQ(dest->getBlockTableId().open<BlockTable>()->getAt(QStringLiteral("*U2")), anon->objectId());

    // The source is untouched; one undo takes the whole copy back.
    EXPECT_EQ(src.db->numObjects(), srcObjects);
    EXPECT_TRUE(dest->isModified());
    // Takes back the entities together with the layers and blocks that came with them. Nothing
    // else has changed since setSaved, so the modified flag clears too.
    dest->undo();
    EXPECT_TRUE(dbtest::modelSpaceIds(dest.get()).empty());
    EXPECT_FALSE(dest->getLayerTableId().open<LayerTable>()->has(QStringLiteral("Inner")));
    EXPECT_FALSE(dest->getBlockTableId().open<BlockTable>()->has(QStringLiteral("Sym")));
    EXPECT_FALSE(dest->isModified());
}

TEST(WblockClone, AnExistingBlockOfTheSameNameIsUsedAndNotFilled)
{
    CloneSource src;
    DatabasePtr dest = Database::create();
    // Written in lower case, because names match without regard to case. A block found this way is
    // used as it stands: it keeps its single line, and Inner and Nested, which only the source's
    // Sym needs, stay behind.
    ObjectId destSym = addBlock(dest.get(), QStringLiteral("sym"));
    addLine(dest.get(), {0, 0, 0}, {3, 3, 0}, destSym);
    IdMapping map;
    map.setDestDb(dest.get());
    src.db->wblockCloneObjects({src.insert}, dest->getModelSpaceId(), map, kDrcIgnore);
    ObjectId ins = map.lookup(src.insert);
    EXPECT_EQ(ins.open<CloneTestInsert>()->block, destSym);
    EXPECT_EQ(destSym.open<BlockTableRecord>()->numEntities(), 1u);
    EXPECT_FALSE(dest->getLayerTableId().open<LayerTable>()->has(QStringLiteral("Inner")));
    EXPECT_FALSE(dest->getBlockTableId().open<BlockTable>()->has(QStringLiteral("Nested")));
    // The entity's own layer still comes along.
    EXPECT_EQ(ins.open<CloneTestInsert>()->layer(), QStringLiteral("Walls"));
}

TEST(WblockClone, ClonesAreToldAsAppendedOnceAndWhole)
{
    CloneSource src;
    DatabasePtr dest = Database::create();
    struct Seen : DatabaseReactor {
        std::vector<std::pair<QString, bool>> entities; // layer name, layer in the database
        int appended = 0;
        // Looks at the entity at the moment of the call, as a listener would. Its layer must
        // already be a record of the destination by then.
        void objectAppended(const Database* db, const Object* o) override
        {
            ++appended;
            if (auto* e = dynamic_cast<const Entity*>(o))
                entities.emplace_back(e->layer(), e->layerId().database() == db);
        }
    } seen;
    dest->addReactor(&seen);
    IdMapping map;
    map.setDestDb(dest.get());
    src.db->wblockCloneObjects({src.line, src.insert}, dest->getModelSpaceId(), map, kDrcIgnore);
    // line, insert, circle, nested insert, nested line
    ASSERT_EQ(seen.entities.size(), 5u);
    // An entity announced too early would show here with an empty layer name or with a layer of
    // another database.
    for (const auto& [layer, inDest] : seen.entities) {
        EXPECT_FALSE(layer.isEmpty());
        EXPECT_TRUE(inDest);
    }
    // The reactor is a local that is destroyed before the database, so it has to be taken off
    // while both still exist.
    dest->removeReactor(&seen);
}

// The source's host meter steps through the clone from its first object on (a window shows
// it while thousands of booths are copied), once from start to limit.
TEST(WblockClone, StepsTheHostsMeterAsTheObjectsAreCloned)
{
    // Declared before the database that is given its address, so it outlives that database.
    MeterLog log;
    DatabasePtr src = Database::create(true, kMetric, &log);
    ObjectIdArray ids;
    for (int i = 0; i < 400; ++i)
        ids.push_back(addLine(src.get(), {double(i), 0, 0}, {double(i), 5, 0}));
    DatabasePtr dest = Database::create(true, kMetric);
    // A new drawing already has objects of its own; subtracting them leaves the ones the clone has
    // added.
    const size_t before = dest->numObjects();
    // objects cloned by the time a quarter of the steps is made
    size_t atQuarter = 0;
    // Runs inside the clone and notes how far the copying is when a quarter of the announced steps
    // has been made.
    log.atStep = [&] {
        if (log.steps == log.limit / 4)
            atQuarter = dest->numObjects() - before;
    };
    IdMapping map;
    map.setDestDb(dest.get());
    src->wblockCloneObjects(ids, dest->getModelSpaceId(), map, kDrcIgnore);
    EXPECT_EQ(dbtest::modelSpaceIds(dest.get()).size(), ids.size());
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.stops, 1);
    EXPECT_GT(log.limit, 0);
    EXPECT_EQ(log.steps, log.limit);
    EXPECT_FALSE(log.stepOutsideStart);
    // Strictly between none and all 400 lines. A meter run through before the copying would give 0
    // here, and one run after it 400 or more.
    EXPECT_GT(atQuarter, 0);
    EXPECT_LT(atQuarter, ids.size());
}

TEST(DeepClone, CopiesInsideOneDatabaseShareTheRecords)
{
    CloneSource src;
    Database* db = src.db.get();
    // The line is in a group: its copy is not.
    ObjectId groupId;
    {
        auto groups = db->getGroupDictionaryId().open<Dictionary>(kForWrite);
        auto g = Group::createObject();
        groupId = groups->setAt(QStringLiteral("g"), g);
        g->append(src.line);
    }
    ObjectId target = addBlock(db, QStringLiteral("Copies"));
    // The count is compared after the clone, to show that no layer was added.
    const size_t layers = db->getLayerTableId().open<LayerTable>()->numRecords();
    IdMapping map;
    db->deepCloneObjects({src.line, src.insert}, target, map);
    ObjectIdArray copies = target.open<BlockTableRecord>()->entityIds();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], map.lookup(src.line));
    // The first pair belongs to the line, which was named in the call and so counts as primary.
    EXPECT_TRUE(map.pairs().front().isPrimary);
    auto line = copies[0].open<Line>();
    EXPECT_EQ(line->layerId(), src.walls);
    EXPECT_EQ(line->ownerId(), target);
    EXPECT_EQ(line->endPoint(), ge::Point3d(10, 0, 0));
    EXPECT_TRUE(line->hasXData(QStringLiteral("lumo")));
    // The copy must not carry the group as a reactor, and the group must go on listing the
    // original alone.
    EXPECT_FALSE(line->hasPersistentReactor(groupId));
    EXPECT_EQ(groupId.open<Group>()->allEntityIds(), ObjectIdArray{src.line});
    EXPECT_EQ(copies[1].open<CloneTestInsert>()->block, src.sym);
    EXPECT_EQ(db->getLayerTableId().open<LayerTable>()->numRecords(), layers);
    // The originals stay where they are.
    EXPECT_EQ(src.line.open<Line>()->ownerId(), db->getModelSpaceId());

    // The owner must be of the same database.
    DatabasePtr other = Database::create();
    IdMapping map2;
    EXPECT_THROW(db->deepCloneObjects({src.line}, other->getModelSpaceId(), map2), Error);
}

TEST(DeepClone, ShallowCloneOutsideTheDatabaseResolvesItsLayer)
{
    CloneSource src;
    EntityPtr copy = src.line.open<Line>()->cloneEntity();
    // The copy has no owner and is not resident, yet it still knows the database of the original,
    // which lets its layer id give a name.
    EXPECT_FALSE(copy->isDatabaseResident());
    EXPECT_EQ(copy->database(), src.db.get());
    EXPECT_EQ(copy->layer(), QStringLiteral("Walls"));
    EXPECT_TRUE(copy->ownerId().isNull());
    copy->setColorIndex(3); // writable without opening
    // Colouring the copy must not reach the original, which still has the default colour.
    EXPECT_EQ(src.line.open<Line>()->color(), cm::Color());
}

TEST(Insert, ADatabaseBecomesABlockAtItsInsertionBase)
{
    CloneSource src;
    // The base point has to turn up as the origin of the new block.
    src.db->setINSBASE({10, 20, 0});
    DatabasePtr dest = Database::create();
    ObjectId blockId = dest->insert(QStringLiteral("Symbol"), src.db.get(), false);
    auto block = blockId.open<BlockTableRecord>();
    EXPECT_EQ(block->getName(), QStringLiteral("Symbol"));
    EXPECT_EQ(block->origin(), ge::Point3d(10, 20, 0));
    // These are the line and the two inserts from the source's model space. They go into the
    // block, and the destination's model space stays empty because no reference to the block is
    // made.
    EXPECT_EQ(block->numEntities(), 3u);
    EXPECT_TRUE(dest->getLayerTableId().open<LayerTable>()->has(QStringLiteral("Walls")));
    EXPECT_TRUE(dest->getBlockTableId().open<BlockTable>()->has(QStringLiteral("Sym")));
    EXPECT_TRUE(dbtest::modelSpaceIds(dest.get()).empty());
    // The name is taken now.
    EXPECT_THROW(dest->insert(QStringLiteral("symbol"), src.db.get()), Error);
    // A colon is not allowed in a block name, and a null source leaves nothing to insert; both
    // must throw, just as the taken name does, which matches in spite of its case.
    EXPECT_THROW(dest->insert(QStringLiteral("bad:name"), src.db.get()), Error);
    EXPECT_THROW(dest->insert(QStringLiteral("x"), nullptr), Error);
}
