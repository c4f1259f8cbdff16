#include "cad/db/Dimension.h"
#include "TextTestDraw.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/SymbolTables.h"
#include "cad/ge/Line3d.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace dimensiontest {

class Dimensions : public ::testing::Test {
protected:
    void SetUp() override { db = Database::create(true, kMetric); }

    ObjectId appendAligned(const ge::Point3d& p1, const ge::Point3d& p2, const ge::Point3d& line)
    {
        auto d = AlignedDimension::createObject();
        d->setDatabaseDefaults(db.get());
        d->setXLine1Point(p1);
        d->setXLine2Point(p2);
        d->setDimLinePoint(line);
        d->useDefaultTextPosition();
        d->setJogSymbolHeight(15.0);
        return db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(d);
    }

    struct Contents {
        std::vector<ObjectPtr<Line>> lines;
        std::vector<ObjectPtr<Polyline>> arrows;
        std::vector<ObjectPtr<MText>> texts;
    };
    Contents contentsOf(const ObjectId& dimId)
    {
        Contents c;
        ObjectId blockId = dimId.open<Dimension>()->dimBlockId();
        auto block = blockId.open<BlockTableRecord>();
        EXPECT_TRUE(block->isAnonymous());
        for (const ObjectId& id : block->entityIds()) {
            if (auto l = id.tryOpen<Line>())
                c.lines.push_back(l);
            else if (auto p = id.tryOpen<Polyline>())
                c.arrows.push_back(p);
            else if (auto m = id.tryOpen<MText>())
                c.texts.push_back(m);
        }
        return c;
    }

    DatabasePtr db;
};

void expectNear(const ge::Point3d& a, const ge::Point3d& b, double tol = 1e-9)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(Dimensions, AlignedDimensionBlockHoldsItsGraphics)
{
    ObjectId id = appendAligned({0, 0, 0}, {100, 0, 0}, {50, 20, 0});
    Contents c = contentsOf(id);
    // Two extension lines and the dimension line.
    ASSERT_EQ(c.lines.size(), 3u);
    expectNear(c.lines[0]->startPoint(), {0, 0.625, 0});
    expectNear(c.lines[0]->endPoint(), {0, 21.25, 0});
    expectNear(c.lines[1]->startPoint(), {100, 0.625, 0});
    expectNear(c.lines[2]->startPoint(), {0, 20, 0});
    expectNear(c.lines[2]->endPoint(), {100, 20, 0});
    // Filled arrowheads pointing at the extension lines.
    ASSERT_EQ(c.arrows.size(), 2u);
    EXPECT_NEAR(c.arrows[0]->getPointAt(0).x, 0.0, 1e-9);
    EXPECT_NEAR(c.arrows[0]->getPointAt(1).x, 2.5, 1e-9);
    double sw = 0, ew = 0;
    c.arrows[0]->getWidthsAt(0, sw, ew);
    EXPECT_DOUBLE_EQ(sw, 0.0);
    EXPECT_NEAR(ew, 2.5 / 3.0, 1e-12);
    // The measurement above the line (metric style: text above, trailing zeros off).
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_EQ(c.texts[0]->contents(), QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(c.texts[0]->textHeight(), 2.5);
    expectNear(c.texts[0]->location(), {50, 20 + 0.625 + 1.25, 0});
    expectNear(id.open<Dimension>()->textPosition(), {50, 20 + 0.625 + 1.25, 0});
    // Block entities take the dimension's colour.
    EXPECT_TRUE(c.lines[0]->color().isByBlock());
    EXPECT_EQ(c.lines[0]->layerId(), db->getLayerZeroId());
}

TEST_F(Dimensions, ChangingTheDimensionRebuildsItsBlock)
{
    ObjectId id = appendAligned({0, 0, 0}, {100, 0, 0}, {50, 20, 0});
    ObjectId block = id.open<Dimension>()->dimBlockId();
    {
        auto d = id.open<AlignedDimension>(kForWrite);
        d->setXLine2Point({250, 0, 0});
    }
    EXPECT_EQ(id.open<Dimension>()->dimBlockId(), block); // the same block, new contents
    Contents c = contentsOf(id);
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_EQ(c.texts[0]->contents(), QStringLiteral("250"));
    EXPECT_EQ(block.open<BlockTableRecord>()->numEntities(), 6u);
    // A second dimension gets a block of its own.
    ObjectId other = appendAligned({0, 0, 0}, {10, 10, 0}, {0, 10, 0});
    EXPECT_NE(other.open<Dimension>()->dimBlockId(), block);
}

TEST_F(Dimensions, ReadDimensionKeepsTheBlockOfItsFileUntilChanged)
{
    // As a reader builds it: the block first, then the dimension with its data and block.
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("*D20"));
    ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    auto stored = Line::createObject();
    stored->setEndPoint({1, 1, 0});
    block->appendEntity(stored);
    stored.reset();
    block.reset();
    auto d = AlignedDimension::createObject();
    d->setXLine1Point({0, 0, 0});
    d->setXLine2Point({100, 0, 0});
    d->setDimLinePoint({50, 20, 0});
    d->setDimBlockId(blockId);
    ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(d);
    d.reset();
    EXPECT_EQ(blockId.open<BlockTableRecord>()->numEntities(), 1u);
    id.open<AlignedDimension>(kForWrite).reset(); // opened and closed without a change
    EXPECT_EQ(blockId.open<BlockTableRecord>()->numEntities(), 1u);
    id.open<AlignedDimension>(kForWrite)->setDimLinePoint({50, 30, 0});
    EXPECT_EQ(blockId.open<BlockTableRecord>()->numEntities(), 6u);
}

TEST_F(Dimensions, MirroredDimensionReadsForward)
{
    ObjectId id = appendAligned({0, 0, 0}, {100, 0, 0}, {50, 20, 0});
    {
        auto d = id.open<AlignedDimension>(kForWrite);
        d->transformBy(ge::Matrix3d::mirroring(ge::Line3d::through({-10, 0, 0}, {-10, 1, 0})));
    }
    auto d = id.open<AlignedDimension>();
    expectNear(d->xLine1Point(), {-20, 0, 0});
    expectNear(d->xLine2Point(), {-120, 0, 0});
    EXPECT_NEAR(d->normal().z, 1.0, 1e-12);
    Contents c = contentsOf(id);
    ASSERT_EQ(c.texts.size(), 1u);
    EXPECT_NEAR(c.texts[0]->direction().x, 1.0, 1e-12);
    EXPECT_GT(c.texts[0]->location().y, 20.0); // still above the line
}

struct FormatCase {
    const char* override;
    double lfac;
    int dec;
    int zin;
    const char* post;
    double value;
    const char* expected;
};

TEST_F(Dimensions, MeasurementText)
{
    const FormatCase cases[] = {
        {"", 1.0, 2, 8, "", 1500.0, "1500"},     {"", 1.0, 2, 0, "", 1500.0, "1500.00"},
        {"", 0.001, 2, 8, "", 1550.0, "1.55"},   {"", 1.0, 1, 8, "<> mm", 12.25, "12.3 mm"},
        {"", 1.0, 0, 0, "m", 3.0, "3m"},         {"L=<>", 1.0, 0, 0, "", 42.0, "L=42"},
        {"Fixed", 1.0, 0, 0, "", 42.0, "Fixed"}, {" ", 1.0, 0, 0, "", 42.0, ""},
    };
    for (const FormatCase& c : cases) {
        auto d = AlignedDimension::createObject();
        d->setDatabaseDefaults(db.get());
        d->setXLine2Point({c.value, 0, 0});
        d->setDimensionText(QString::fromUtf8(c.override));
        d->setDimVarOverride(QStringLiteral("DIMLFAC"), ResBuf(144, c.lfac));
        d->setDimVarOverride(QStringLiteral("DIMDEC"), ResBuf(271, c.dec));
        d->setDimVarOverride(QStringLiteral("DIMZIN"), ResBuf(78, c.zin));
        d->setDimVarOverride(QStringLiteral("DIMPOST"), ResBuf(3, QString::fromUtf8(c.post)));
        d->setDimVarOverride(QStringLiteral("DIMDSEP"), ResBuf(278, int('.')));
        EXPECT_EQ(d->formattedText(), QString::fromUtf8(c.expected)) << c.override << " " << c.value;
    }
}

TEST_F(Dimensions, OverridesLiveInTheAcadXData)
{
    auto d = AlignedDimension::createObject();
    d->setDatabaseDefaults(db.get());
    d->setXLine2Point({100, 0, 0});
    // As a file stores them: the DSTYLE list of the "ACAD" application.
    d->setXData({ResBuf(1001, "ACAD"), ResBuf(1000, "DSTYLE"), ResBuf(1002, "{"), ResBuf(1070, int64_t(140)),
                 ResBuf(1040, 7.5), ResBuf(1070, int64_t(271)), ResBuf(1070, int64_t(0)), ResBuf(1002, "}")});
    EXPECT_DOUBLE_EQ(d->dimVarDouble(QStringLiteral("DIMTXT")), 7.5);
    EXPECT_EQ(d->dimVarInt(QStringLiteral("DIMDEC")), 0);
    EXPECT_DOUBLE_EQ(d->dimVarDouble(QStringLiteral("DIMASZ")), 2.5); // from the style
    d->setDimVarOverride(QStringLiteral("dimasz"), ResBuf(41, 4.0));
    d->setDimVarOverride(QStringLiteral("DIMTXT"), ResBuf(140, 3.0));
    EXPECT_EQ(d->dimVarOverrides().size(), 3u);
    EXPECT_DOUBLE_EQ(d->dimVarDouble(QStringLiteral("DIMTXT")), 3.0);
    ResBufChain x = d->xData(QStringLiteral("ACAD"));
    ASSERT_EQ(x.size(), 1u + 2u + 6u + 1u);
    EXPECT_EQ(x.back().getString(), QStringLiteral("}"));
    d->removeDimVarOverride(QStringLiteral("DIMTXT"));
    d->removeDimVarOverride(QStringLiteral("DIMDEC"));
    d->removeDimVarOverride(QStringLiteral("DIMASZ"));
    EXPECT_TRUE(d->dimVarOverrides().empty());
    EXPECT_FALSE(d->hasXData(QStringLiteral("ACAD")));
    EXPECT_THROW(d->setDimVarOverride(QStringLiteral("NOTAVAR"), ResBuf(1, 1.0)), Error);
    // The graphics follow the overrides.
    d->setDimVarOverride(QStringLiteral("DIMTXT"), ResBuf(140, 10.0));
    for (const EntityPtr& e : d->computeGraphics()) {
        if (auto m = ObjectPtr<MText>::cast(e)) {
            EXPECT_DOUBLE_EQ(m->textHeight(), 10.0);
        }
    }
}

TEST_F(Dimensions, MetricStyleWritesADecimalComma)
{
    auto d = AlignedDimension::createObject();
    d->setDatabaseDefaults(db.get());
    d->setXLine2Point({12.5, 0, 0});
    EXPECT_EQ(d->formattedText(), QStringLiteral("12,5"));
}

TEST_F(Dimensions, RotatedDimensionMeasuresAlongItsAngle)
{
    auto d = RotatedDimension::createObject();
    d->setDatabaseDefaults(db.get());
    d->setXLine1Point({0, 0, 0});
    d->setXLine2Point({30, 40, 0});
    d->setDimLinePoint({0, 60, 0});
    EXPECT_NEAR(d->measurement(), 30.0, 1e-12);
    d->setRotation(ge::kHalfPi);
    EXPECT_NEAR(d->measurement(), 40.0, 1e-12);
    EntityPtrArray g = d->computeGraphics();
    EXPECT_EQ(g.size(), 6u);
    d->transformBy(ge::Matrix3d::rotation(ge::kHalfPi, ge::Vector3d::kZAxis()));
    EXPECT_NEAR(d->rotation(), ge::kPi, 1e-12);
    EXPECT_NEAR(d->measurement(), 40.0, 1e-9);
}

TEST_F(Dimensions, GripsSnapsAndTextPosition)
{
    ObjectId id = appendAligned({0, 0, 0}, {100, 0, 0}, {50, 20, 0});
    auto d = id.open<AlignedDimension>(kForWrite);
    ge::Point3dArray grips, nodes;
    d->getGripPoints(grips);
    ASSERT_EQ(grips.size(), 4u);
    expectNear(grips[3], d->textPosition());
    d->getOsnapPoints(kOsModeNode, 0, {}, {}, ge::Matrix3d(), nodes);
    EXPECT_EQ(nodes.size(), 4u);
    d->moveGripPointsAt({1}, ge::Vector3d(20, 0, 0));
    EXPECT_NEAR(d->measurement(), 120.0, 1e-12);
    d->moveGripPointsAt({3}, ge::Vector3d(0, 30, 0));
    EXPECT_FALSE(d->isUsingDefaultTextPosition());
    ge::Point3d moved = d->textPosition();
    d.reset();
    Contents c = contentsOf(id);
    ASSERT_EQ(c.texts.size(), 1u);
    expectNear(c.texts[0]->location(), moved);
}

TEST_F(Dimensions, StoredBlockOfAKindKeptAsDataFollowsTransforms)
{
    // A radial dimension as a reader leaves it: data and the block from the file.
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("*D7"));
    ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    auto leader = Line::createObject();
    leader->setStartPoint({0, 0, 0});
    leader->setEndPoint({10, 0, 0});
    block->appendEntity(leader);
    leader.reset();
    block.reset();
    auto r = RadialDimension::createObject();
    r->setCenter({0, 0, 0});
    r->setChordPoint({10, 0, 0});
    r->setDimBlockId(blockId);
    r->setDimBlockStale(false);
    ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(r);
    r.reset();
    EXPECT_EQ(blockId.open<BlockTableRecord>()->numEntities(), 1u);
    EXPECT_NEAR(id.open<RadialDimension>()->measurement(), 10.0, 1e-12);
    {
        auto d = id.open<RadialDimension>(kForWrite);
        d->transformBy(ge::Matrix3d::translation({5, 5, 0}));
    }
    expectNear(id.open<RadialDimension>()->center(), {5, 5, 0});
    ObjectIdArray ents = blockId.open<BlockTableRecord>()->entityIds();
    ASSERT_EQ(ents.size(), 1u);
    expectNear(ents[0].open<Line>()->startPoint(), {5, 5, 0});
    texttest::RecordingDraw wd;
    id.open<RadialDimension>()->worldDraw(&wd);
    EXPECT_EQ(wd.nested.size(), 1u);
}

// Copies moved or mirrored before they are appended (copy, mirror keeping the old) leave
// the original's graphics where they were and get blocks of their own.
TEST_F(Dimensions, TransformedCopyLeavesTheOriginalsBlockAlone)
{
    const ObjectId id = appendAligned({0, 0, 0}, {100, 0, 0}, {50, 20, 0});
    const ObjectId block = id.open<Dimension>()->dimBlockId();
    const ge::Point3d textBefore = contentsOf(id).texts.at(0)->location();
    for (const ge::Matrix3d& x : {ge::Matrix3d::translation({0, 500, 0}),
                                  ge::Matrix3d::mirroring(ge::Line3d::through({200, 0, 0}, {200, 10, 0}))}) {
        EntityPtr copy = id.open<Entity>()->getTransformedCopy(x);
        Contents original = contentsOf(id);
        ASSERT_EQ(original.texts.size(), 1u);
        expectNear(original.texts[0]->location(), textBefore);
        const ObjectId copyId = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(copy);
        copy.reset();
        EXPECT_NE(copyId.open<Dimension>()->dimBlockId(), block);
        EXPECT_EQ(id.open<Dimension>()->dimBlockId(), block);
        Contents moved = contentsOf(copyId);
        ASSERT_EQ(moved.texts.size(), 1u);
        expectNear(moved.texts[0]->location(), x * textBefore, 1e-6);
        expectNear(contentsOf(id).texts.at(0)->location(), textBefore);
    }
}

TEST_F(Dimensions, PreviewOutsideTheDatabaseDrawsComputedGraphics)
{
    auto d = AlignedDimension::createObject();
    d->setDatabaseDefaults(db.get());
    d->setXLine1Point({0, 0, 0});
    d->setXLine2Point({100, 0, 0});
    d->setDimLinePoint({50, -20, 0});
    texttest::RecordingDraw wd;
    d->worldDraw(&wd);
    EXPECT_EQ(wd.nested.size(), 6u);
    ASSERT_EQ(wd.texts.size(), 1u);
    EXPECT_EQ(wd.texts[0].text, QStringLiteral("100"));
    ge::Extents3d e;
    ASSERT_TRUE(d->getGeomExtents(e));
    // From the extension lines' ends beyond the dimension line to their starts near the origins.
    EXPECT_NEAR(e.minPoint().y, -20.0 - 1.25, 1e-9);
    EXPECT_NEAR(e.maxPoint().y, -0.625, 1e-9);
}

} // namespace dimensiontest
