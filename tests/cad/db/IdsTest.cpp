// Ids and handles: what an id reads as once its object or database is gone, handle text
// forms and look-up, HANDSEED, and the open modes.

#include "DbTestUtil.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;
using dbtest::addLine;

namespace {

// How a stale id must behave: invalid, no object, non-throwing open null, throwing open raises.
void expectDeadId(const ObjectId& id, ErrorCode expected)
{
    EXPECT_FALSE(id.isNull());
    EXPECT_FALSE(id.isValid());
    EXPECT_FALSE(id.isErased());
    EXPECT_EQ(id.objectPointer(), nullptr);
    EXPECT_FALSE(id.openObject(kForRead));
    EXPECT_FALSE(id.tryOpen<Line>(kForWrite));
    try {
        id.safeOpenObject(kForRead);
        ADD_FAILURE() << "safeOpenObject of a dead id did not raise";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), expected);
    }
    EXPECT_THROW(id.open<Line>(kForRead), Error);
}

} // namespace

TEST(ObjectIds, ReadInvalidAfterTheDatabaseIsReleased)
{
    DatabasePtr db = Database::create();
    ObjectId line = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    ObjectId layer = db->getLayerZeroId();
    ObjectId ms = db->getModelSpaceId();
    Handle lineHandle = line.getHandle();
    db.reset();
    for (const ObjectId& id : {line, layer, ms}) {
        SCOPED_TRACE(id.getHandle().ascii().toStdString());
        EXPECT_EQ(id.database(), nullptr);
        expectDeadId(id, ErrorCode::InvalidObjectId);
    }
    // The handle is still known: it is part of the id, not of the object.
    EXPECT_EQ(line.getHandle(), lineHandle);
}

// Ids are made in blocks; a block stays while any id of it is held.
TEST(ObjectIds, IdsSpreadOverManyBlocksOutliveTheirDatabase)
{
    DatabasePtr db = Database::create();
    std::vector<std::pair<ObjectId, Handle>> kept;
    for (int i = 0; i < 2000; ++i) {
        ObjectId id = addLine(db.get(), {0, 0, 0}, {double(i), 1, 0});
        if (i % 97 == 0)
            kept.emplace_back(id, id.getHandle());
    }
    db.reset();
    // Another drawing takes the memory the released blocks gave back.
    DatabasePtr other = Database::create();
    for (int i = 0; i < 2000; ++i)
        addLine(other.get(), {0, 0, 0}, {1, double(i), 0});
    for (const auto& [id, handle] : kept) {
        SCOPED_TRACE(handle.ascii().toStdString());
        EXPECT_EQ(id.getHandle(), handle);
        expectDeadId(id, ErrorCode::InvalidObjectId);
        EXPECT_NE(other->getObjectId(handle), id);
    }
}

TEST(ObjectIds, AnOpenObjectOutlivesItsDatabaseSafely)
{
    DatabasePtr db = Database::create();
    ObjectId id = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    ObjectPtr<Line> line = id.open<Line>(kForRead);
    db.reset();
    // The object is no longer resident; the pointer still reads it and frees it at the end.
    EXPECT_FALSE(line->isDatabaseResident());
    EXPECT_EQ(line->database(), nullptr);
    EXPECT_EQ(line->endPoint(), ge::Point3d(1, 0, 0));
    EXPECT_TRUE(line->layer().isEmpty());
    expectDeadId(id, ErrorCode::InvalidObjectId);
}

TEST(ObjectIds, ErasedObjectsOpenOnlyWhenAskedAndDestroyErasedKillsTheId)
{
    DatabasePtr db = Database::create();
    ObjectId id = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    id.open<Line>(kForWrite)->erase();
    EXPECT_TRUE(id.isValid());
    EXPECT_TRUE(id.isErased());
    EXPECT_FALSE(id.openObject(kForRead));
    EXPECT_TRUE(id.openObject(kForRead, true));
    try {
        id.safeOpenObject();
        ADD_FAILURE() << "opening an erased object did not raise";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::WasErased);
    }
    EXPECT_TRUE(dbtest::modelSpaceIds(db.get()).empty());

    // While a pointer holds it, the object cannot be destroyed.
    {
        ObjectPtr<Object> held = id.openObject(kForRead, true);
        EXPECT_FALSE(db->destroyErased(id));
    }
    // A live object is never destroyed.
    ObjectId live = addLine(db.get(), {0, 0, 0}, {2, 0, 0});
    EXPECT_FALSE(db->destroyErased(live));
    EXPECT_TRUE(live.isValid());

    ASSERT_TRUE(db->destroyErased(id));
    EXPECT_EQ(id.database(), db.get());
    expectDeadId(id, ErrorCode::InvalidObjectId);
    EXPECT_FALSE(db->hasUndo()); // snapshots could refer to it: undo is cleared
    EXPECT_FALSE(db->getObjectId(id.getHandle()).isValid());
}

TEST(ObjectIds, NullIdRaisesNullObjectId)
{
    ObjectId id;
    EXPECT_TRUE(id.isNull());
    EXPECT_FALSE(id.isValid());
    EXPECT_FALSE(id.openObject());
    try {
        id.safeOpenObject();
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NullObjectId);
    }
}

TEST(Handles, TextFormsRoundTrip)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
        const char* ascii;
    };
    const Case cases[] = {
        {"1F", true, 0x1F, "1F"},   {"1f", true, 0x1F, "1F"},
        {"0x1f", true, 0x1F, "1F"}, {" 2A ", true, 0x2A, "2A"},
        {"0", true, 0, "0"},        {"FFFFFFFFFFFFFFFF", true, 0xFFFFFFFFFFFFFFFFull, "FFFFFFFFFFFFFFFF"},
        {"", false, 0, "0"},        {"G1", false, 0, "0"},
        {"-5", false, 0, "0"},      {"10000000000000000", false, 0, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool ok = !c.ok;
        Handle h = Handle::fromAscii(QString::fromLatin1(c.text), &ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(h.value(), c.value);
        EXPECT_EQ(h.ascii(), QLatin1String(c.ascii));
    }
}

TEST(Handles, LookUpFromTextWithoutCreatingIds)
{
    DatabasePtr db = Database::create();
    ObjectId id = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    const QString text = id.getHandle().ascii();
    EXPECT_EQ(db->getObjectId(Handle::fromAscii(text)), id);
    EXPECT_EQ(db->getObjectId(Handle::fromAscii(text.toLower())), id);

    // An unknown handle gives the null id and leaves no trace; with create it gives an id
    // without an object (a forward reference for readers).
    Handle unknown(0x7FFF0);
    EXPECT_TRUE(db->getObjectId(unknown).isNull());
    EXPECT_TRUE(db->getObjectId(unknown).isNull());
    ObjectId forward = db->getObjectId(unknown, true);
    EXPECT_FALSE(forward.isNull());
    EXPECT_FALSE(forward.isValid());
    EXPECT_EQ(db->getObjectId(unknown), forward);
    EXPECT_TRUE(db->getObjectId(Handle()).isNull());
}

TEST(Handles, NewObjectsTakeHandseed)
{
    DatabasePtr db = Database::create();
    Handle seed = db->handseed();
    ObjectId a = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    EXPECT_EQ(a.getHandle(), seed);
    EXPECT_EQ(db->handseed(), seed.next());

    // A reader places an object at a high handle: HANDSEED moves past it.
    auto far = Line::createObject();
    ObjectId farId = db->addObject(far, db->getModelSpaceId(), Handle(0x500), false);
    far.reset();
    EXPECT_EQ(farId.getHandle(), Handle(0x500));
    EXPECT_EQ(db->handseed(), Handle(0x501));
    ObjectId b = addLine(db.get(), {0, 0, 0}, {2, 0, 0});
    EXPECT_EQ(b.getHandle(), Handle(0x501));

    // HANDSEED never goes back below a handle in use; a handle in use is refused.
    db->setHandseed(Handle(0x10));
    EXPECT_EQ(db->handseed(), Handle(0x502));
    db->setHandseed(Handle(0x900));
    EXPECT_EQ(db->handseed(), Handle(0x900));
    auto dup = Line::createObject();
    EXPECT_THROW(db->addObject(dup, db->getModelSpaceId(), Handle(0x500), false), Error);
    EXPECT_FALSE(dup->isDatabaseResident());

    // Handles are never reused, not even after an erase.
    b.open<Line>(kForWrite)->erase();
    EXPECT_EQ(addLine(db.get(), {0, 0, 0}, {3, 0, 0}).getHandle(), Handle(0x900));
}

TEST(OpenModes, ReadWriteUpgradeAndClassChecks)
{
    DatabasePtr db = Database::create();
    ObjectId id = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    {
        ObjectPtr<Line> line = id.open<Line>(kForRead);
        EXPECT_TRUE(line->isReadEnabled());
        EXPECT_FALSE(line->isWriteEnabled());
        try {
            line->setEndPoint({5, 0, 0});
            ADD_FAILURE() << "a write through a read-open object did not raise";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), ErrorCode::NotOpenForWrite);
        }
        EXPECT_EQ(line->endPoint(), ge::Point3d(1, 0, 0));
        line->upgradeOpen();
        EXPECT_TRUE(line->isWriteEnabled());
        line->setEndPoint({5, 0, 0});
        line->downgradeOpen();
        EXPECT_FALSE(line->isWriteEnabled());
        EXPECT_THROW(line->setEndPoint({6, 0, 0}), Error);
    }
    EXPECT_EQ(id.open<Line>()->endPoint(), ge::Point3d(5, 0, 0));
    EXPECT_EQ(id.openObject()->openMode(), kForRead);

    // Wrong class: the throwing form raises "wrong class", the others give null.
    try {
        id.open<Circle>(kForRead);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), ErrorCode::NotThatKindOfClass);
    }
    EXPECT_FALSE(id.tryOpen<Circle>());
    EXPECT_TRUE(id.tryOpen<Curve>());
    ObjectPtr<Object> obj = id.openObject();
    EXPECT_FALSE(ObjectPtr<Circle>::cast(obj));
    EXPECT_THROW(ObjectPtr<Circle>::castThrow(obj), Error);
    EXPECT_TRUE(ObjectPtr<Entity>::castThrow(obj));
    EXPECT_TRUE(obj->isKindOf<Curve>());
    EXPECT_FALSE(obj->isKindOf<Circle>());

    // After the last pointer goes the object is closed.
    Object* raw = obj.get();
    obj.reset();
    EXPECT_EQ(raw->openMode(), kNotOpen);
}

// The handle table grows and spreads handles of every layout: dense, strided, far above
// the others, up to the largest; each handle finds its own object, missing ones none.
TEST(Handles, LookUpAcrossHandleLayouts)
{
    struct Layout {
        const char* name;
        uint64_t first, step;
    };
    const Layout layouts[] = {
        {"dense", 0x100, 1},
        {"stride 2^16", 0x10000, 0x10000},
        {"stride 2^32", uint64_t(1) << 32, uint64_t(1) << 32},
        {"far", uint64_t(0xFFFF) << 40, 3},
        {"top", ~uint64_t(0) - 5000, 1},
    };
    constexpr int kCount = 3000;
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        DatabasePtr db = Database::create();
        const size_t before = db->numObjects();
        std::vector<ObjectId> ids;
        for (int i = 0; i < kCount; ++i) {
            auto line = Line::createObject();
            ids.push_back(db->addObject(line, db->getModelSpaceId(), Handle(l.first + uint64_t(i) * l.step), false));
        }
        EXPECT_EQ(db->numObjects(), before + kCount);
        for (int i = 0; i < kCount; ++i) {
            const Handle h(l.first + uint64_t(i) * l.step);
            ASSERT_EQ(db->getObjectId(h), ids[size_t(i)]) << i;
            EXPECT_EQ(ids[size_t(i)].getHandle(), h);
        }
        EXPECT_TRUE(db->getObjectId(Handle(l.first + uint64_t(kCount) * l.step)).isNull());
        if (l.step > 1) {
            EXPECT_TRUE(db->getObjectId(Handle(l.first + 1)).isNull());
        }
        Handle last;
        size_t visited = 0;
        db->forEachObject([&](Object* o) {
            EXPECT_LT(last, o->objectId().getHandle());
            last = o->objectId().getHandle();
            ++visited;
        });
        EXPECT_EQ(visited, before + kCount);
    }
}
