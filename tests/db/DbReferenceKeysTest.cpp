#include "DbTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/db/IdMapping.h"
#include "db/DbDict.h"
#include "db/DbDraw.h"
#include "db/DbModify.h"
#include "db/DbReferenceKeys.h"

#include <gtest/gtest.h>

using namespace cad::db;
using cad::ge::Point3d;

TEST(DbReferenceKeys, Keys)
{
    struct Case {
        const char* key;
        bool reference;
    } cases[] = {{"_num", true},        {"_edg", true},
                 {"_fill", true},       {"_cn", true},
                 {"_en", true},         {"_squ", true},
                 {"_NUM", true},        {"_edgmark_0", true},
                 {"_edgmark_12", true}, {"_edgmark_count", false},
                 {"_edgmark_", false},  {"_edgmark_1a", false},
                 {"_width", false},     {"_style", false},
                 {"objtype", false},    {"_number", false}};
    for (const Case& c : cases)
        EXPECT_EQ(DbReferenceKeys::isReferenceKey(QString::fromLatin1(c.key)), c.reference) << c.key;
    EXPECT_EQ(DbReferenceKeys::edgeMarkKey(3), QStringLiteral("_edgmark_3"));
    for (const QString& k : DbReferenceKeys::fixedKeys())
        EXPECT_TRUE(DbReferenceKeys::isReferenceKey(k)) << k.toStdString();
}

namespace dbreferencekeystest {

// A line a whose reference keys name b, c (in the clone set or not), and keys that only
// look like handles.
class CloneReferences : public ::testing::Test {
protected:
    CloneReferences() : doc(dbtest::newDatabase())
    {
        a = dbtest::addLine(doc.database(), 0);
        b = dbtest::addLine(doc.database(), 20);
        c = dbtest::addLine(doc.database(), 40);
        // Objects made earlier, so their handles exist in a fresh drawing too.
        DbDict& dict = *doc.dbDict();
        dict.setXDataHandle(a, QStringLiteral("_num"), b);
        dict.setXDataHandle(a, DbReferenceKeys::edgeMarkKey(0), b);
        dict.setXDataHandle(a, QStringLiteral("_fill"), c);
        dict.setXData(a, QStringLiteral("_edgmark_count"), QStringLiteral("1"));
        dict.setXData(a, QStringLiteral("_style"), b.getHandle().ascii());
    }
    QString text(const ObjectId& id, const char* key) const
    {
        return doc.dbDict()->getXData(id, QString::fromLatin1(key), QStringLiteral("<none>"));
    }
    // The keys that are no references come along unchanged.
    void expectPlainKeys(const ObjectId& copy) const
    {
        EXPECT_EQ(text(copy, "_edgmark_count"), QStringLiteral("1"));
        EXPECT_EQ(text(copy, "_style"), b.getHandle().ascii());
    }
    DbDocument doc;
    ObjectId a, b, c;
};

} // namespace dbreferencekeystest
using dbreferencekeystest::CloneReferences;

TEST_F(CloneReferences, CopyIntoAnotherDrawingNamesTheCopies)
{
    DatabasePtr side = dbtest::newDatabase();
    // Objects of the side drawing whose handles could be taken for the source's.
    for (int i = 0; i < 40; ++i)
        dbtest::addLine(side, i);
    const ObjectIdArray copies = doc.dbModify()->copyToDatabase(side, {a, b});
    ASSERT_EQ(copies.size(), 2u);
    DbDocument sideDoc(side);
    EXPECT_EQ(sideDoc.dbDict()->getXDataId(copies[0], QStringLiteral("_num")), copies[1]);
    EXPECT_EQ(sideDoc.dbDict()->getXDataId(copies[0], QStringLiteral("_edgmark_0")), copies[1]);
    // c was not copied: the reference is dropped, not left naming whatever has c's handle.
    EXPECT_EQ(sideDoc.dbDict()->getXData(copies[0], QStringLiteral("_fill"), QStringLiteral("<none>")),
              QStringLiteral("<none>"));
    EXPECT_EQ(sideDoc.dbDict()->getXData(copies[0], QStringLiteral("_edgmark_count"), QString()), QStringLiteral("1"));
    EXPECT_EQ(sideDoc.dbDict()->getXData(copies[0], QStringLiteral("_style"), QString()), b.getHandle().ascii());
    // The source keeps its references.
    EXPECT_EQ(doc.dbDict()->getXDataId(a, QStringLiteral("_fill")), c);
}

TEST_F(CloneReferences, CopyWithinTheDrawingNamesTheCopiesOrTheOriginals)
{
    IdMapping map;
    doc.database()->deepCloneObjects({a, b}, doc.database()->getModelSpaceId(), map);
    const ObjectId a2 = map.lookup(a), b2 = map.lookup(b);
    ASSERT_TRUE(a2.isValid() && b2.isValid());
    EXPECT_EQ(doc.dbDict()->getXDataId(a2, QStringLiteral("_num")), b2);
    EXPECT_EQ(doc.dbDict()->getXDataId(a2, QStringLiteral("_edgmark_0")), b2);
    // c was not copied and is still the object meant.
    EXPECT_EQ(doc.dbDict()->getXDataId(a2, QStringLiteral("_fill")), c);
    expectPlainKeys(a2);

    IdMapping alone;
    doc.database()->deepCloneObjects({a}, doc.database()->getModelSpaceId(), alone);
    EXPECT_EQ(doc.dbDict()->getXDataId(alone.lookup(a), QStringLiteral("_num")), b);
}

TEST_F(CloneReferences, InsertAsBlockNamesTheCopiesInTheBlock)
{
    DbDocument target(dbtest::newDatabase());
    ObjectPtr<BlockTableRecord> block = target.dbDraw()->insertDatabaseAsBlock(doc.database(), QStringLiteral("sym"));
    ASSERT_TRUE(block);
    const ObjectIdArray inBlock = block->entityIds(true);
    ASSERT_EQ(inBlock.size(), 3u);
    EXPECT_EQ(target.dbDict()->getXDataId(inBlock[0], QStringLiteral("_num")), inBlock[1]);
    EXPECT_EQ(target.dbDict()->getXDataId(inBlock[0], QStringLiteral("_fill")), inBlock[2]);
    EXPECT_EQ(target.dbDict()->getXData(inBlock[0], QStringLiteral("_edgmark_count"), QString()), QStringLiteral("1"));
}

// The parts of a booth live in its block; its reference names them.
TEST(CloneReferencesOfABlock, CopiedReferenceNamesThePartsOfTheCopiedBlock)
{
    DbDocument doc(dbtest::newDatabase());
    ObjectPtr<BlockTableRecord> block = doc.dbDraw()->createBlock(QStringLiteral("booth"));
    ASSERT_TRUE(block);
    ObjectPtr<Line> edge = doc.dbDraw()->addLine(QString(), Point3d(), Point3d(3000, 0, 0), false);
    const ObjectId edgeId = block->appendEntity(edge);
    edge.reset();
    const ObjectId blockId = block->objectId();
    block.reset();
    const ObjectId ref = doc.dbDraw()->addBlockReference(QString(), blockId, Point3d(100, 100, 0))->objectId();
    ASSERT_TRUE(doc.dbDict()->setXDataHandle(ref, QStringLiteral("_edg"), edgeId));

    DatabasePtr side = dbtest::newDatabase();
    const ObjectIdArray copies = doc.dbModify()->copyToDatabase(side, {ref});
    ASSERT_EQ(copies.size(), 1u);
    DbDocument sideDoc(side);
    const ObjectId copiedEdge = sideDoc.dbDict()->getXDataId(copies[0], QStringLiteral("_edg"));
    ASSERT_TRUE(copiedEdge.isValid());
    const ObjectId copiedBlock = copies[0].open<BlockReference>()->blockTableRecord();
    EXPECT_EQ(copiedEdge.open<Entity>()->ownerId(), copiedBlock);
    EXPECT_NE(copiedBlock, blockId);

    // Pasted back into the drawing it came from: the definition of that name is there, the
    // paste brings its own under a new name (for every reference that uses it there) and
    // the reference names its parts.
    const ObjectId plain = doc.dbDraw()->addBlockReference(QString(), blockId, Point3d(5000, 0, 0))->objectId();
    doc.dbModify()->copyToDatabase(side, {plain});
    const ObjectIdArray pasted = doc.dbModify()->pasteFromDatabase(side, doc.database());
    ASSERT_EQ(pasted.size(), 2u);
    const ObjectId pastedBlock = pasted[0].open<BlockReference>()->blockTableRecord();
    EXPECT_NE(pastedBlock, blockId);
    const ObjectId pastedEdge = doc.dbDict()->getXDataId(pasted[0], QStringLiteral("_edg"));
    ASSERT_TRUE(pastedEdge.isValid());
    EXPECT_EQ(pastedEdge.open<Entity>()->ownerId(), pastedBlock);
    EXPECT_EQ(pasted[1].open<BlockReference>()->blockTableRecord(), pastedBlock);
}

// Two references sharing one definition, only one of them naming its parts: the plain
// one keeps the drawing's definition of that name.
TEST(CloneReferencesOfABlock, PastedPlainReferenceKeepsTheDrawingsDefinition)
{
    DbDocument doc(dbtest::newDatabase());
    ObjectPtr<BlockTableRecord> block = doc.dbDraw()->createBlock(QStringLiteral("sym"));
    ASSERT_TRUE(block);
    block->appendEntity(doc.dbDraw()->addLine(QString(), Point3d(), Point3d(10, 0, 0), false));
    const ObjectId blockId = block->objectId();
    block.reset();
    const ObjectId ref = doc.dbDraw()->addBlockReference(QString(), blockId, Point3d())->objectId();
    DatabasePtr side = dbtest::newDatabase();
    doc.dbModify()->copyToDatabase(side, {ref});
    const ObjectIdArray pasted = doc.dbModify()->pasteFromDatabase(side, doc.database());
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].open<BlockReference>()->blockTableRecord(), blockId);
}
