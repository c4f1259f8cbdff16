#include "DbTestSupport.h"

#include "cad/db/Dictionary.h"
#include "cad/db/SymbolTables.h"
#include "db/DbDict.h"
#include "db/DbReactorEntity.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace cad::db;

namespace entitystamptest {

qint64 stampOf(const ObjectId& id)
{
    const QString text =
        DbDict::xDataText(id.safeOpenObject(kForRead, true).get(), QStringLiteral("modify_time"), QString());
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : -1;
}

// A document whose drawing has the stamp switched on.
class EntityStampTest : public ::testing::Test {
protected:
    EntityStampTest() : doc(dbtest::newDatabase())
    {
        for (DbReactor* r : doc.reactors())
            if (dynamic_cast<DbReactorEntity*>(r))
                r->afterOpen();
    }
    DbDocument doc;
};

} // namespace entitystamptest
using entitystamptest::EntityStampTest;
using entitystamptest::stampOf;

TEST_F(EntityStampTest, AppendedEntityIsStamped)
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    const ObjectId line = dbtest::addLine(doc.database());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    const qint64 stamp = stampOf(line);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(doc.database()->getRegAppTableId().open<RegAppTable>()->has(QStringLiteral("modify_time")));
}

TEST_F(EntityStampTest, NonEntitiesAreNotStamped)
{
    auto nod = doc.database()->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
    const ObjectId dict = nod->setAt(QStringLiteral("d"), Dictionary::createObject());
    const ObjectId rec = nod->setAt(QStringLiteral("x"), Xrecord::createObject());
    nod.reset();
    EXPECT_EQ(stampOf(dict), -1);
    EXPECT_EQ(stampOf(rec), -1);
    EXPECT_EQ(stampOf(doc.database()->getNamedObjectsDictionaryId()), -1);
}

TEST_F(EntityStampTest, ModifyRestampsEraseDoesNot)
{
    const ObjectId line = dbtest::addLine(doc.database());
    const qint64 beforeWrite = QDateTime::currentMSecsSinceEpoch();
    doc.dbDict()->setXData(line, QStringLiteral("modify_time"), QStringLiteral("5"));
    EXPECT_GE(stampOf(line), beforeWrite);
    {
        // Put an old value in place without the reactor, then erase.
        doc.database()->removeReactor(EntityDbReactor::instance());
        doc.dbDict()->setXData(line, QStringLiteral("modify_time"), QStringLiteral("5"));
        doc.database()->addReactor(EntityDbReactor::instance());
    }
    line.open<Entity>(kForWrite)->erase();
    EXPECT_EQ(stampOf(line), 5);
    line.open<Line>(kForWrite, true)->setEndPoint(cad::ge::Point3d(1, 1, 0));
    EXPECT_GT(stampOf(line), 5);
}

TEST_F(EntityStampTest, UndoOfAnAppendLeavesNoStrayChange)
{
    DatabasePtr db = doc.database();
    db->startUndoRecord();
    const ObjectId line = dbtest::addLine(db);
    EXPECT_GT(stampOf(line), 0);
    db->undo();
    EXPECT_TRUE(line.isErased() || !line.isValid());
}

TEST(EntityStamp, EachDrawingGetsTheStamp)
{
    DatabasePtr a = dbtest::newDatabase();
    DatabasePtr b = dbtest::newDatabase();
    DbDocument doc(a);
    DbReactorEntity* r = nullptr;
    for (DbReactor* x : doc.reactors())
        if (auto* e = dynamic_cast<DbReactorEntity*>(x))
            r = e;
    ASSERT_NE(r, nullptr);
    r->afterOpen();
    r->afterOpen(); // added once only
    doc.setDatabase(b);
    r->afterOpen();
    EXPECT_TRUE(a->hasReactor(EntityDbReactor::instance()));
    EXPECT_TRUE(b->hasReactor(EntityDbReactor::instance()));
    EXPECT_GT(stampOf(dbtest::addLine(a)), 0);
    EXPECT_GT(stampOf(dbtest::addLine(b)), 0);
    EXPECT_EQ(stampOf(dbtest::addLine(dbtest::newDatabase())), -1);
}
