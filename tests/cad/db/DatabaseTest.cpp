#include "cad/db/Database.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

TEST(Database, DefaultsExist)
{
    DatabasePtr db = Database::create();
    auto layers = db->getLayerTableId().open<LayerTable>();
    EXPECT_TRUE(layers->has(QStringLiteral("0")));
    auto lts = db->getLinetypeTableId().open<LinetypeTable>();
    EXPECT_TRUE(lts->has(QStringLiteral("bylayer")));
    EXPECT_TRUE(db->getModelSpaceId().isValid());
    EXPECT_EQ(db->getCLAYER(), db->getLayerZeroId());
    EXPECT_FALSE(db->isModified());
}

TEST(Database, AppendLine)
{
    DatabasePtr db = Database::create();
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    auto line = Line::createObject();
    line->setStartPoint(ge::Point3d(0, 0, 0));
    line->setEndPoint(ge::Point3d(10, 0, 0));
    ObjectId id = ms->appendEntity(line);
    line.reset();
    ms.reset();
    EXPECT_TRUE(id.isValid());
    EXPECT_EQ(id.open<Line>()->layer(), QStringLiteral("0"));
    EXPECT_TRUE(db->isModified());
}
