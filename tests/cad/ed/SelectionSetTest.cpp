/*
 * Checks the selection set on its own, without prompts or a picker. Each test fills a set with ids
 * of lines appended to the model space of a new database, then compares the return values of
 * append and remove with what the set reports afterwards. The tests cover order and membership
 * through many removals, nested paths counted under their outermost entity, and ids that outlive
 * their database.
 */
#include "cad/ed/SelectionSet.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::ed;

namespace selectionsettest {

// Returns the ids in creation order, so ids[i] is the line ending at (i + 1, 0, 0); the tests rely
// on that index.
db::ObjectIdArray makeLines(const db::DatabasePtr& database, int n)
{
    auto ms = database->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
    db::ObjectIdArray ids;
    for (int i = 0; i < n; ++i) {
        auto line = db::Line::createObject();
        line->setEndPoint(ge::Point3d(i + 1, 0, 0));
        ids.push_back(ms->appendEntity(line));
    }
    return ids;
}

} // namespace selectionsettest

using namespace selectionsettest;

TEST(SelectionSet, KeepsSelectionOrderThroughRemovals)
{
    db::DatabasePtr database = db::Database::create();
    const db::ObjectIdArray ids = makeLines(database, 100);
    SelectionSetPtr set = SelectionSet::create(database);
    EXPECT_EQ(set->database(), database.get());
    // Filling from the back makes selection order the reverse of creation order, so a set that
    // sorted by id could not pass.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        EXPECT_TRUE(set->append(*it));
    // A duplicate and a null id are both refused with false, and the count stays at 100.
    EXPECT_FALSE(set->append(ids[3]));
    EXPECT_FALSE(set->append(db::ObjectId()));
    EXPECT_EQ(set->numEntities(), 100u);

    // remove every id but the multiples of 7: far more gaps than members, so the set compacts
    db::ObjectIdArray expected;
    // Walks in selection order, so expected becomes 98, 91, ... 7, 0: 15 members stay and 85 go.
    for (int i = 99; i >= 0; --i) {
        if (i % 7 == 0)
            expected.push_back(ids[i]);
        else
            EXPECT_TRUE(set->remove(ids[i]));
    }
    EXPECT_FALSE(set->remove(ids[1]));
    EXPECT_EQ(set->objectIds(), expected);
    EXPECT_EQ(set->numEntities(), expected.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(set->isMember(ids[i]), i % 7 == 0) << i;

    // appended again after removal: at the end
    set->append(ids[1]);
    // ids[1] was first appended just before ids[0]; now it follows it, so its old place is not
    // reused.
    EXPECT_EQ(set->objectIds().back(), ids[1]);
    set->clear();
    EXPECT_TRUE(set->isEmpty());
    EXPECT_TRUE(set->objectIds().empty());
}

TEST(SelectionSet, SubentityPathsBelongToTheirTopEntity)
{
    db::DatabasePtr database = db::Database::create();
    const db::ObjectIdArray ids = makeLines(database, 3);
    const db::ObjectId top = ids[0], inner = ids[1], other = ids[2];
    SelectionSetPtr set = SelectionSet::create(database);

    const SelectionPath nested(db::ObjectIdArray{inner, top}, 3);
    const SelectionPath nestedOtherMarker(db::ObjectIdArray{inner, top}, 4);
    const SelectionPath part(db::ObjectIdArray{other}, 2);
    EXPECT_TRUE(set->append(nested));
    EXPECT_FALSE(set->append(nested));
    EXPECT_TRUE(set->append(nestedOtherMarker));
    EXPECT_TRUE(set->append(part));
    EXPECT_FALSE(set->append(SelectionPath()));
    // Three accepted paths give two members, because the last id of a path names the member and
    // two paths end in top.
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{top, other}));
    // The marker comes from the first path appended; the later 4 does not replace it.
    EXPECT_EQ(set->marker(top), 3);
    EXPECT_EQ(set->numSubentities(top), 2u);
    EXPECT_TRUE(set->isMember(nested));
    // Same ids but marker 5: the marker is part of a path's identity.
    EXPECT_FALSE(set->isMember(SelectionPath(db::ObjectIdArray{inner, top}, 5)));
    EXPECT_FALSE(set->isMember(inner)); // members are entities of the space

    // the clone is a separate set
    SelectionSetPtr copy = set->clone();
    EXPECT_TRUE(copy->remove(nested));
    EXPECT_EQ(copy->subentities(top), std::vector<SelectionPath>{nestedOtherMarker});
    EXPECT_EQ(set->numSubentities(top), 2u);

    // the last path of a member takes the member with it
    EXPECT_TRUE(copy->remove(nestedOtherMarker));
    EXPECT_FALSE(copy->isMember(top));
    EXPECT_FALSE(copy->remove(nestedOtherMarker));
    // removing the entity drops all its paths
    EXPECT_TRUE(set->remove(top));
    EXPECT_FALSE(set->isMember(nested));
    EXPECT_EQ(set->numSubentities(top), 0u);
    EXPECT_EQ(set->objectIds(), db::ObjectIdArray{other});
}

TEST(SelectionSet, IdsOfAReleasedDatabaseStaySafe)
{
    SelectionSetPtr set = SelectionSet::create();
    {
        // This pointer is local to the block, so the database is released at its end while the set
        // lives on.
        db::DatabasePtr database = db::Database::create();
        for (const db::ObjectId& id : makeLines(database, 2))
            set->append(id);
    }
    // the set holds no database; its ids outlive theirs and read as invalid
    ASSERT_EQ(set->numEntities(), 2u);
    for (const db::ObjectId& id : set->objectIds())
        EXPECT_FALSE(id.isValid());
    // Removal still finds a member whose id no longer reads as valid.
    EXPECT_TRUE(set->remove(set->objectIds().front()));
}
