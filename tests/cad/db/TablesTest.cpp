// Symbol tables and records: name rules, look-ups without regard to case, the records every
// drawing keeps, iteration that skips erased records.

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"
#include "cad/db/Layout.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

// Walks through what a newly created database holds: the standing table records, the layouts, the
// header variables and the host settings.
TEST(SymbolTables, DefaultsOfANewDatabase)
{
    DatabasePtr db = Database::create(true, kMetric);
    struct Rec {
        ObjectId table;
        const char* name;
    };
    const Rec recs[] = {
        {db->getLayerTableId(), "0"},
        {db->getLinetypeTableId(), "ByBlock"},
        {db->getLinetypeTableId(), "ByLayer"},
        {db->getLinetypeTableId(), "Continuous"},
        {db->getTextStyleTableId(), "Standard"},
        {db->getDimStyleTableId(), "Standard"},
        {db->getRegAppTableId(), "ACAD"},
        {db->getBlockTableId(), "*Model_Space"},
        {db->getBlockTableId(), "*Paper_Space"},
        {db->getViewportTableId(), "*Active"},
    };
    for (const Rec& r : recs) {
        SCOPED_TRACE(r.name);
        // Opening each table through the common base type lets one loop check tables of different
        // kinds.
        EXPECT_TRUE(r.table.open<SymbolTable>()->has(QLatin1String(r.name)));
    }
    auto layer0 = db->getLayerZeroId().open<LayerTableRecord>();
    EXPECT_EQ(layer0->color().colorIndex(), 7);
    EXPECT_FALSE(layer0->isOff());
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>();
    EXPECT_TRUE(nod->has(QStringLiteral("ACAD_GROUP")));
    auto layouts = nod->getAt(QStringLiteral("ACAD_LAYOUT")).open<Dictionary>();
    auto model = layouts->getAt(QStringLiteral("Model")).open<Layout>();
    // The model layout and the model space block refer to each other, and both directions are
    // checked because each is a separately stored id.
    EXPECT_EQ(model->getBlockTableRecordId(), db->getModelSpaceId());
    EXPECT_EQ(db->getModelSpaceId().open<BlockTableRecord>()->getLayoutId(), model->objectId());
    EXPECT_TRUE(layouts->has(QStringLiteral("Layout1")));
    EXPECT_EQ(db->getMEASUREMENT(), kMetric);
    EXPECT_TRUE(db->getTILEMODE());
    // The minimum lies above the maximum, which marks extents that hold nothing yet. The first
    // ordinary point taken in is below one and above the other, so it replaces both.
    EXPECT_EQ(db->getEXTMIN(), ge::Point3d(1e20, 1e20, 1e20));
    EXPECT_EQ(db->getEXTMAX(), ge::Point3d(-1e20, -1e20, -1e20));
    EXPECT_EQ(db->getUCSXDIR(), ge::Vector3d::kXAxis());
    EXPECT_EQ(db->getPUCSYDIR(), ge::Vector3d::kYAxis());
    EXPECT_EQ(db->getDWGCODEPAGE(), QStringLiteral("ANSI_936"));
    // Header variables by name ignore case.
    EXPECT_EQ(db->getSysVar(QStringLiteral("clayer")).getObjectId(), db->getLayerZeroId());

    // An empty database has no tables at all.
    DatabasePtr empty = Database::create(false);
    // With false as the argument no default objects are made, so even the layer table's id is
    // null.
    EXPECT_TRUE(empty->getLayerTableId().isNull());
    EXPECT_EQ(empty->numObjects(), 0u);

    // Host settings.
    HostAppServices* s = db->appServices();
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getPICKFIRST(), 1);
    EXPECT_EQ(s->getPICKADD(), 2);
    EXPECT_EQ(s->getGRIPSIZE(), 5);
    EXPECT_EQ(s->getGRIPOBJLIMIT(), 100);
    EXPECT_EQ(s->getGRIPCOLOR(), 160);
    EXPECT_EQ(s->getGRIPHOVER(), 3);
    EXPECT_EQ(s->getGRIPHOT(), 1);
}

// A layer added without a linetype must come out with Continuous, while one that was given a
// linetype keeps it.
TEST(SymbolTables, NewLayersHaveALinetype)
{
    DatabasePtr db = Database::create();
    auto table = db->getLayerTableId().open<LayerTable>(kForWrite);
    auto plain = LayerTableRecord::createObject();
    plain->setName(QStringLiteral("Booths"));
    const ObjectId plainId = table->add(plain);
    auto dashed = LayerTableRecord::createObject();
    dashed->setName(QStringLiteral("Grid"));
    // ByBlock differs from the default, so the check can tell a kept linetype from one that was
    // filled in.
    const ObjectId byBlock = db->getLinetypeTableId().open<LinetypeTable>()->getAt(QStringLiteral("ByBlock"));
    dashed->setLinetypeObjectId(byBlock);
    const ObjectId dashedId = table->add(dashed);
    table.reset();
    EXPECT_EQ(plainId.open<LayerTableRecord>()->linetypeObjectId(), db->getLinetypeContinuousId());
    EXPECT_EQ(dashedId.open<LayerTableRecord>()->linetypeObjectId(), byBlock);
}

TEST(SymbolTables, NameRules)
{
    struct Case {
        QString name;
        bool valid;
    };
    // The names of 255 and 256 characters sit on either side of the length limit. The empty name
    // is refused, while spaces, dots, dollar signs and Chinese characters are accepted.
    const Case cases[] = {
        {QStringLiteral("Walls"), true},
        {QStringLiteral("展位-1"), true},
        {QStringLiteral("a b.c_d$e-f"), true},
        {QString(255, QLatin1Char('k')), true},
        {QString(), false},
        {QString(256, QLatin1Char('k')), false},
        {QStringLiteral("a<b"), false},
        {QStringLiteral("a>b"), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a\\b"), false},
        {QStringLiteral("a\"b"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("a;b"), false},
        {QStringLiteral("a?b"), false},
        {QStringLiteral("a*b"), false},
        {QStringLiteral("*ab"), false}, // no leading '*' for layers
        {QStringLiteral("a|b"), false},
        {QStringLiteral("a,b"), false},
        {QStringLiteral("a=b"), false},
        {QStringLiteral("a`b"), false},
        {QStringLiteral("tab\there"), false},
        {QStringLiteral("line\nfeed"), false},
    };
    DatabasePtr db = Database::create();
    for (const Case& c : cases) {
        // Cuts the name to 20 characters so that the long cases do not flood a failure message.
        SCOPED_TRACE(c.name.left(20).toStdString());
        auto table = db->getLayerTableId().open<LayerTable>(kForWrite);
        auto rec = LayerTableRecord::createObject();
        if (c.valid) {
            rec->setName(c.name);
            EXPECT_TRUE(table->add(rec).isValid());
        } else {
            // EXPECT_THROW would not show the error code, so the exception is caught by hand.
            // ADD_FAILURE does not throw; if setName accepts a bad name, the failure is recorded
            // and the raw name check still runs.
            try {
                rec->setName(c.name);
                ADD_FAILURE() << "setName accepted it";
            } catch (const Error& e) {
                EXPECT_EQ(e.code(), ErrorCode::InvalidSymbolTableName);
            }
            // A raw name (file readers) is still refused when the record is added.
            rec->setNameRaw(c.name);
            EXPECT_THROW(table->add(rec), Error);
            // A refused add must leave the record outside the database, not half attached.
            EXPECT_FALSE(rec->isDatabaseResident());
        }
    }
    // Blocks may start with '*' (anonymous blocks).
    EXPECT_NO_THROW(dbtest::addBlock(db.get(), QStringLiteral("*U1")));
    // The star is allowed only in front; inside a block name it is refused as it is for layers.
    EXPECT_THROW(dbtest::addBlock(db.get(), QStringLiteral("a*b")), Error);
}

TEST(SymbolTables, LookupsIgnoreCaseAndDuplicatesAreRefused)
{
    DatabasePtr db = Database::create();
    ObjectId walls = dbtest::addLayer(db.get(), QStringLiteral("Walls"));
    auto table = db->getLayerTableId().open<LayerTable>(kForWrite);
    // Each spelling must lead to the same id, the one returned when the layer was added.
    for (const char* n : {"Walls", "WALLS", "walls", "wAlLs"})
        EXPECT_EQ(table->getAt(QLatin1String(n)), walls) << n;
    EXPECT_TRUE(table->has(QStringLiteral("WALLS")));
    // A prefix of a name is no match; only the whole name counts.
    EXPECT_FALSE(table->has(QStringLiteral("Wall")));

    auto dup = LayerTableRecord::createObject();
    // Setting the name succeeds because the record is not in a table yet. The clash with Walls,
    // which differs only in case, shows up in add().
    dup->setName(QStringLiteral("WALLS"));
    try {
        table->add(dup);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::DuplicateKey);
    }
    table.reset();

    // Renaming keeps the index right; a rename onto another record's name is refused.
    ObjectId doors = dbtest::addLayer(db.get(), QStringLiteral("Doors"));
    walls.open<LayerTableRecord>(kForWrite)->setName(QStringLiteral("Outer walls"));
    table = db->getLayerTableId().open<LayerTable>();
    // After the rename the old name must lead nowhere and the new one to the same id, so the
    // look-up follows the record's current name.
    EXPECT_TRUE(table->getAt(QStringLiteral("walls")).isNull());
    EXPECT_EQ(table->getAt(QStringLiteral("OUTER WALLS")), walls);
    // A rename is checked against the other records without regard to case, just as add() is.
    EXPECT_THROW(doors.open<LayerTableRecord>(kForWrite)->setName(QStringLiteral("outer WALLS")), Error);
    // A change of case only is a rename of the record itself.
    EXPECT_NO_THROW(walls.open<LayerTableRecord>(kForWrite)->setName(QStringLiteral("OUTER walls")));
    // The stored name takes the new spelling, although both spellings look up the same record.
    EXPECT_EQ(walls.open<LayerTableRecord>()->getName(), QStringLiteral("OUTER walls"));

    // Dictionaries ignore case too.
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>();
    EXPECT_EQ(nod->getAt(QStringLiteral("acad_group")), db->getGroupDictionaryId());
}

TEST(SymbolTables, RecordsEveryDrawingNeedsCannotBeErasedOrRenamed)
{
    DatabasePtr db = Database::create();
    ObjectId current = dbtest::addLayer(db.get(), QStringLiteral("Current"));
    // This layer is an ordinary one. Being the current layer is the only thing that puts it among
    // the protected ids below.
    db->setCLAYER(current);
    const ObjectId keep[] = {db->getLayerZeroId(),
                             db->getLinetypeByLayerId(),
                             db->getLinetypeByBlockId(),
                             db->getLinetypeContinuousId(),
                             db->getModelSpaceId(),
                             db->getPaperSpaceId(),
                             db->getTextStyleStandardId(),
                             db->getDimStyleStandardId(),
                             db->getLayerTableId(),
                             db->getNamedObjectsDictionaryId(),
                             current};
    // The ids belong to tables, records and a dictionary, so they are opened without naming a
    // type. A refused erase must give the error code below and also leave the object unerased.
    for (const ObjectId& id : keep) {
        SCOPED_TRACE(id.getHandle().ascii().toStdString());
        try {
            id.openObject(kForWrite)->erase();
            ADD_FAILURE() << "erased";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::CannotBeErasedByCaller);
        }
        EXPECT_FALSE(id.isErased());
    }
    // Only a few of the ids are tried for renaming; the current layer is left out because this
    // test makes no claim about its name.
    for (const ObjectId& id : {db->getLayerZeroId(), db->getLinetypeContinuousId(), db->getModelSpaceId()})
        EXPECT_THROW(id.open<SymbolTableRecord>(kForWrite)->setName(QStringLiteral("Other")), Error);

    // Once another layer is current, the old one can go.
    db->setCLAYER(db->getLayerZeroId());
    // The same erase was refused a moment ago, which shows that the protection comes from the
    // current layer variable and is not stored for good.
    current.open<LayerTableRecord>(kForWrite)->erase();
    EXPECT_TRUE(current.isErased());
}

TEST(SymbolTables, IteratorsSkipErasedRecordsAndEntitiesOnRequest)
{
    DatabasePtr db = Database::create();
    ObjectId a = dbtest::addLayer(db.get(), QStringLiteral("A"));
    ObjectId b = dbtest::addLayer(db.get(), QStringLiteral("B"));
    // B is erased before the table is walked. The default iterator must pass over it, while the
    // record itself still exists for calls that ask for erased ones.
    b.open<LayerTableRecord>(kForWrite)->erase();
    auto table = db->getLayerTableId().open<LayerTable>();
    QStringList names;
    for (SymbolTableIterator it(table.get()); !it.done(); it.step())
        names << it.getRecord()->getName();
    EXPECT_EQ(names, (QStringList{QStringLiteral("0"), QStringLiteral("A")}));
    int all = 0;
    // The last argument turns off the skipping of erased records, so 0, A and B give three.
    for (SymbolTableIterator it(table.get(), true, false); !it.done(); it.step())
        ++all;
    EXPECT_EQ(all, 3);
    EXPECT_TRUE(table->getAt(QStringLiteral("B")).isNull());
    // A plain look-up of an erased name gives a null id; the extra argument lets the look-up find
    // it.
    EXPECT_EQ(table->getAt(QStringLiteral("B"), true), b);
    EXPECT_EQ(table->getAt(QStringLiteral("a")), a);

    ObjectId l1 = dbtest::addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    ObjectId l2 = dbtest::addLine(db.get(), {0, 0, 0}, {2, 0, 0});
    ObjectId l3 = dbtest::addLine(db.get(), {0, 0, 0}, {3, 0, 0});
    // The middle line is the one erased, so stepping has to cross the gap instead of stopping at
    // it.
    l2.open<Line>(kForWrite)->erase();
    auto ms = db->getModelSpaceId().open<BlockTableRecord>();
    ObjectIdArray seen;
    for (BlockTableRecordIterator it = ms->newIterator(); !it.done(); it.step())
        seen.push_back(it.entity()->objectId());
    EXPECT_EQ(seen, (ObjectIdArray{l1, l3}));
    seen.clear();
    // Here the iterator starts at the end and keeps erased entities. The step must be told to go
    // backwards too, which gives l3, l2, l1.
    for (BlockTableRecordIterator it = ms->newIterator(false, false); !it.done(); it.step(false))
        seen.push_back(it.objectId());
    EXPECT_EQ(seen, (ObjectIdArray{l3, l2, l1}));
    BlockTableRecordIterator it = ms->newIterator();
    EXPECT_TRUE(it.seek(l3));
    EXPECT_EQ(it.objectId(), l3);
    // This iterator skips erased entities, so it cannot be placed on one, although l2 still has an
    // id.
    EXPECT_FALSE(it.seek(l2));
    EXPECT_EQ(ms->numEntities(), 2u);
    // Counting works the same way: two live lines, or three with the erased one.
    EXPECT_EQ(ms->numEntities(false), 3u);
}
