#include "cad/db/Database.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"

#include <gtest/gtest.h>
#include <map>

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

// The header with ids as handles (ids of two databases compare so).
static std::map<QString, QString> headerText(const Database& db)
{
    std::map<QString, QString> out;
    for (const auto& [name, value] : db.sysVars())
        out[name] = std::holds_alternative<ObjectId>(value.value())
                        ? value.getObjectId().getHandle().ascii()
                        : QString::number(value.value().index()) + u' ' + value.getString();
    return out;
}

// Variables set together as a reader gives them: into an empty header and over one that has
// values, as one setSysVar after another would leave them.
TEST(Database, VariablesSetTogetherAsOneByOne)
{
    for (const bool buildDefaults : {false, true}) {
        SCOPED_TRACE(buildDefaults ? "with defaults" : "empty");
        DatabasePtr together = Database::create(buildDefaults);
        DatabasePtr oneByOne = Database::create(buildDefaults);
        std::vector<std::pair<QString, ResBuf>> vars = {{QStringLiteral("ANGBASE"), ResBuf(50, 0.5)},
                                                        {QStringLiteral("LTSCALE"), ResBuf(40, 2.0)},
                                                        {QStringLiteral("PDMODE"), ResBuf()},
                                                        {QStringLiteral("TEXTSIZE"), ResBuf(40, 7.0)}};
        for (const auto& [name, value] : vars)
            oneByOne->setSysVar(name, value);
        together->setSysVarsRead(std::move(vars));
        EXPECT_TRUE(headerText(*together) == headerText(*oneByOne));
        EXPECT_EQ(together->getSysVar(QStringLiteral("ltscale")).getDouble(), 2.0);
        EXPECT_FALSE(together->hasSysVar(QStringLiteral("PDMODE")));
    }
    // The same for the variables of a dimension style.
    for (const bool filled : {false, true}) {
        SCOPED_TRACE(filled ? "dimension style with values" : "empty dimension style");
        auto together = DimStyleTableRecord::createObject();
        auto oneByOne = DimStyleTableRecord::createObject();
        if (filled)
            for (auto* ds : {together.get(), oneByOne.get()}) {
                ds->setDimVar(QStringLiteral("DIMASZ"), ResBuf(41, 9.0));
                ds->setDimVar(QStringLiteral("DIMTXT"), ResBuf(140, 9.0));
            }
        std::vector<std::pair<QString, ResBuf>> vars = {{QStringLiteral("DIMASZ"), ResBuf(41, 2.5)},
                                                        {QStringLiteral("DIMDEC"), ResBuf(271, 3)},
                                                        {QStringLiteral("DIMPOST"), ResBuf(3, QStringLiteral("mm"))}};
        for (const auto& [name, value] : vars)
            oneByOne->setDimVar(name, value);
        together->setDimVarsRead(std::move(vars));
        EXPECT_TRUE(together->dimVars() == oneByOne->dimVars());
        EXPECT_EQ(together->dimasz(), 2.5);
        EXPECT_EQ(together->dimVar(QStringLiteral("dimdec")).getInt32(), 3);
    }
}
