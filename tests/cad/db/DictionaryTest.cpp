// Dictionaries, Xrecords, groups and the draw order kept in a block's extension dictionary.

#include "DbTestUtil.h"

#include "cad/db/Dictionary.h"
#include "cad/db/Group.h"
#include "cad/db/SortentsTable.h"

#include <gtest/gtest.h>

#include <functional>

using namespace cad;
using namespace cad::db;
using dbtest::addLine;

TEST(Dictionaries, ReplacingAnEntryErasesTheOldObject)
{
    DatabasePtr db = Database::create();
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    ObjectId sub = nod->setAt(QStringLiteral("morva"), Dictionary::createObject());
    nod.reset();
    auto dict = sub.open<Dictionary>(kForWrite);
    ObjectId first = dict->setAt(QStringLiteral("lumo_num"), Xrecord::createObject());
    ObjectId second = dict->setAt(QStringLiteral("LUMO_NUM"), Xrecord::createObject());
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.isErased());
    EXPECT_EQ(dict->getAt(QStringLiteral("lumo_num")), second);
    EXPECT_EQ(dict->numEntries(), 1u);
    EXPECT_EQ(second.open<Xrecord>()->ownerId(), sub);
    EXPECT_EQ(dict->nameAt(second), QStringLiteral("LUMO_NUM"));

    // Setting the same object again changes nothing; remove keeps the object.
    EXPECT_EQ(dict->setAt(QStringLiteral("lumo_num"), second.openObject(kForWrite)), second);
    EXPECT_FALSE(second.isErased());
    EXPECT_TRUE(dict->remove(QStringLiteral("Lumo_Num")));
    EXPECT_FALSE(dict->has(QStringLiteral("lumo_num")));
    EXPECT_FALSE(second.isErased());
    EXPECT_FALSE(dict->remove(QStringLiteral("lumo_num")));
    EXPECT_THROW(dict->setAt(QString(), Xrecord::createObject()), Error);

    // Entries keep their insertion order.
    for (const char* k : {"c", "a", "b"})
        dict->setAt(QLatin1String(k), Xrecord::createObject());
    QStringList keys;
    for (const auto& e : dict->entries())
        keys << e.name;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(dict->setName(QStringLiteral("a"), QStringLiteral("z")));
    EXPECT_FALSE(dict->setName(QStringLiteral("z"), QStringLiteral("B"))); // taken
    EXPECT_TRUE(dict->has(QStringLiteral("Z")));

    // Erasing a dictionary erases what it owns.
    ObjectId b = dict->getAt(QStringLiteral("b"));
    dict->erase();
    EXPECT_TRUE(b.isErased());
}

// Entries a reader appends are found by name (without case, the last of a name winning),
// also after more entries came, in a copy, and once set or renamed.
TEST(Dictionaries, EntriesAppendedByAReaderAreFound)
{
    DatabasePtr db = Database::create();
    auto dict = Dictionary::createObject();
    const ObjectId a = addLine(db.get(), ge::Point3d(0, 0, 0), ge::Point3d(1, 1, 0));
    const ObjectId b = addLine(db.get(), ge::Point3d(0, 0, 0), ge::Point3d(2, 2, 0));
    const ObjectId c = addLine(db.get(), ge::Point3d(0, 0, 0), ge::Point3d(3, 3, 0));
    dict->appendRawEntry(QStringLiteral("Booth"), a);
    EXPECT_EQ(dict->getAt(QStringLiteral("BOOTH")), a);
    dict->appendRawEntry(QStringLiteral("hall"), b);
    dict->appendRawEntry(QStringLiteral("BOOTH"), c);
    EXPECT_EQ(dict->getAt(QStringLiteral("Hall")), b);
    EXPECT_EQ(dict->getAt(QStringLiteral("booth")), c);

    Dictionary copy(*dict);
    EXPECT_EQ(copy.getAt(QStringLiteral("hall")), b);
    EXPECT_TRUE(copy.getAt(QStringLiteral("none")).isNull());

    EXPECT_TRUE(dict->setName(QStringLiteral("hall"), QStringLiteral("zone")));
    EXPECT_EQ(dict->getAt(QStringLiteral("ZONE")), b);
    EXPECT_TRUE(dict->getAt(QStringLiteral("hall")).isNull());
}

TEST(Xrecords, AnyGroupCodesAndLongStringsSurvive)
{
    DatabasePtr db = Database::create();
    const QString big(100 * 1024, QChar(0x5C55)); // 100 K of a CJK character
    const ResBufChain data = {
        ResBuf(1, big),
        ResBuf(1000, QStringLiteral("xdata-style string")),
        ResBuf(70, 5),
        ResBuf(40, 1.25),
        ResBuf(10, ge::Point3d(1, 2, 3)),
        ResBuf(310, QByteArray(1000, '\x7F')),
        ResBuf(340, db->getLayerZeroId()),
        ResBuf(290, true),
        ResBuf(1071, int64_t(123456789)),
    };
    auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    auto x = Xrecord::createObject();
    x->setFromRbChain(data);
    ObjectId id = nod->setAt(QStringLiteral("big"), x);
    x.reset();
    nod.reset();
    ResBufChain back = id.open<Xrecord>()->rbChain();
    ASSERT_EQ(back.size(), data.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(back[0].getString().size(), 100 * 1024);

    // Undo of a change restores the long string.
    db->startUndoRecord();
    id.open<Xrecord>(kForWrite)->setFromRbChain({ResBuf(1, QStringLiteral("small"))});
    db->undo();
    EXPECT_EQ(id.open<Xrecord>()->rbChain(), data);
}

TEST(Groups, OrderedMembersLeaveWhenErasedAndComeBackWithUndo)
{
    DatabasePtr db = Database::create();
    ObjectId a = addLine(db.get(), {0, 0, 0}, {1, 0, 0});
    ObjectId b = addLine(db.get(), {0, 0, 0}, {2, 0, 0});
    ObjectId c = addLine(db.get(), {0, 0, 0}, {3, 0, 0});
    ObjectId groupId;
    {
        auto groups = db->getGroupDictionaryId().open<Dictionary>(kForWrite);
        auto g = Group::createObject();
        groupId = groups->setAt(QStringLiteral("zone-1"), g);
        g->setDescription(QStringLiteral("zone-1"));
        g->setSelectable(true);
        g->append(ObjectIdArray{c, a});
        g->insertAt(1, b);
        g->append(a); // already a member: ignored
    }
    auto members = [&] { return groupId.open<Group>()->allEntityIds(); };
    EXPECT_EQ(members(), (ObjectIdArray{c, b, a}));
    EXPECT_EQ(groupId.open<Group>()->name(), QStringLiteral("zone-1"));

    db->startUndoRecord();
    b.open<Line>(kForWrite)->erase();
    EXPECT_EQ(members(), (ObjectIdArray{c, a}));
    db->undo();
    EXPECT_FALSE(b.isErased());
    EXPECT_EQ(members(), (ObjectIdArray{c, b, a}));
    db->redo();
    EXPECT_EQ(members(), (ObjectIdArray{c, a}));

    // A removed member is no longer followed: erasing it leaves the group alone.
    groupId.open<Group>(kForWrite)->remove(c);
    EXPECT_EQ(members(), ObjectIdArray{a});
    EXPECT_FALSE(c.open<Line>()->hasPersistentReactor(groupId));
    db->startUndoRecord();
    c.open<Line>(kForWrite)->erase();
    EXPECT_EQ(members(), ObjectIdArray{a});
}

TEST(DrawOrder, MovesKeepTheRelativeOrderOfTheMovedEntities)
{
    DatabasePtr db = Database::create();
    ObjectIdArray e;
    for (int i = 0; i < 5; ++i)
        e.push_back(addLine(db.get(), {0, 0, 0}, {double(i + 1), 0, 0}));
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    EXPECT_FALSE(ms->getSortentsTable());
    ObjectPtr<SortentsTable> st = ms->getSortentsTable(true, kForWrite);
    ASSERT_TRUE(st);
    ObjectId stId = st->objectId();
    EXPECT_EQ(st->blockId(), ms->objectId());
    auto ext = ms->extensionDictionary().open<Dictionary>();
    EXPECT_EQ(ext->getAt(QStringLiteral("ACAD_SORTENTS")), stId);
    EXPECT_EQ(st->getFullDrawOrder(), e); // handle order to start with

    struct Step {
        const char* what;
        std::function<void(SortentsTable*)> move;
        std::vector<int> order;
    };
    const Step steps[] = {
        {"to top",
         [&](SortentsTable* t) {
             t->moveToTop({e[3], e[1]});
         },
         {0, 2, 4, 1, 3}},
        {"to bottom", [&](SortentsTable* t) { t->moveToBottom({e[4]}); }, {4, 0, 2, 1, 3}},
        {"above",
         [&](SortentsTable* t) {
             t->moveAbove({e[4], e[3]}, e[0]);
         },
         {0, 4, 3, 2, 1}},
        {"below", [&](SortentsTable* t) { t->moveBelow({e[1]}, e[4]); }, {0, 1, 4, 3, 2}},
        {"swap", [&](SortentsTable* t) { t->swapOrder(e[0], e[2]); }, {2, 1, 4, 3, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.move(st.get());
        ObjectIdArray want;
        for (int i : s.order)
            want.push_back(e[size_t(i)]);
        EXPECT_EQ(st->getFullDrawOrder(), want);
    }
    EXPECT_TRUE(st->firstEntityIsDrawnBeforeSecond(e[4], e[0]));
    ObjectIdArray some{e[0], e[1], e[2]};
    st->getRelativeDrawOrder(some);
    EXPECT_EQ(some, (ObjectIdArray{e[2], e[1], e[0]}));

    // Errors: a target among the moved ids, an entity of another block.
    ObjectId other = addLine(db.get(), {0, 0, 0}, {1, 1, 0}, dbtest::addBlock(db.get(), QStringLiteral("B")));
    EXPECT_THROW(st->moveAbove({e[1]}, e[1]), Error);
    EXPECT_THROW(st->moveToTop({other}), Error);
    st.reset();
    ms.reset();

    // New entities are drawn on top; erased ones drop out.
    ObjectId fresh = addLine(db.get(), {0, 0, 0}, {9, 0, 0});
    e[1].open<Line>(kForWrite)->erase();
    ObjectIdArray order = stId.open<SortentsTable>()->getFullDrawOrder();
    EXPECT_EQ(order, (ObjectIdArray{e[2], e[4], e[3], e[0], fresh}));

    // Undo takes a move back.
    db->startUndoRecord();
    stId.open<SortentsTable>(kForWrite)->moveToBottom({fresh});
    EXPECT_EQ(stId.open<SortentsTable>()->getFullDrawOrder().front(), fresh);
    db->undo();
    EXPECT_EQ(stId.open<SortentsTable>()->getFullDrawOrder().back(), fresh);
}

TEST(DrawOrder, StoredSortHandlesPlaceListedEntitiesAmongTheOthers)
{
    DatabasePtr db = Database::create();
    ObjectIdArray e;
    for (int i = 0; i < 4; ++i)
        e.push_back(addLine(db.get(), {0, 0, 0}, {double(i + 1), 0, 0}));
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto st = ms->getSortentsTable(true, kForWrite);
    // As a file stores it: the last entity takes the place of the first one's handle, which in
    // turn sorts after the second.
    st->setSortHandles({{e[0].getHandle(), e[3]}, {e[1].getHandle().next(), e[0]}});
    EXPECT_EQ(st->getFullDrawOrder(), (ObjectIdArray{e[3], e[1], e[0], e[2]}));
    st->moveToTop({e[1]});
    // After a move every entity is listed, with the entities' own handles as sort handles.
    auto pairs = st->sortHandles();
    ASSERT_EQ(pairs.size(), 4u);
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(pairs[i].first, e[i].getHandle());
    EXPECT_EQ(st->getFullDrawOrder(), (ObjectIdArray{e[3], e[0], e[2], e[1]}));
}
