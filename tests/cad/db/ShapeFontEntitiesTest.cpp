// The entities that show texts draw them with the strokes of their style's shape font.

#include "TextTestDraw.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dimension.h"
#include "cad/db/MText.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Table.h"
#include "cad/db/Text.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace shapefontentitiestest {

// A drawing whose standard style uses the test fonts (by absolute path).
DatabasePtr drawingWithShapeFonts()
{
    static const QString dir = testpaths::tempDir();
    static const bool written =
        shapecompiler::writeFont(dir + QStringLiteral("/lat.shx"), shapecompiler::latinSource())
        && shapecompiler::writeFont(dir + QStringLiteral("/big.shx"), shapecompiler::bigSource());
    EXPECT_TRUE(written);
    DatabasePtr db = Database::create(true, kMetric);
    ObjectPtr<TextStyleTableRecord> st = db->getTextStyleStandardId().open<TextStyleTableRecord>(kForWrite);
    st->setFileName(dir + QStringLiteral("/lat.shx"));
    st->setBigFontFileName(dir + QStringLiteral("/big.shx"));
    return db;
}

// Every run stroked, and the texts' widths those of the font (H 0.9, D 0.8, 国 1.0 heights).
void expectStroked(const texttest::RecordingDraw& wd, double expectedWidth)
{
    ASSERT_FALSE(wd.texts.empty());
    double width = 0.0;
    for (const gi::TextRun& r : wd.texts) {
        EXPECT_TRUE(r.strokeFont) << r.text.toStdString();
        width += r.width / r.height;
    }
    EXPECT_NEAR(width, expectedWidth, 1e-4);
}

TEST(ShapeFontEntities, DimensionText)
{
    DatabasePtr db = drawingWithShapeFonts();
    auto d = AlignedDimension::createObject();
    d->setDatabaseDefaults(db.get());
    d->setXLine1Point({0, 0, 0});
    d->setXLine2Point({100, 0, 0});
    d->setDimLinePoint({50, 20, 0});
    d->useDefaultTextPosition();
    d->setDimensionText(QStringLiteral("HD\u56FD"));
    const ObjectId id = db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(d);
    d.reset();
    texttest::RecordingDraw wd;
    for (const ObjectId& e : id.open<Dimension>()->dimBlockId().open<BlockTableRecord>()->entityIds())
        if (auto m = e.tryOpen<MText>())
            m->worldDraw(&wd);
    expectStroked(wd, 2.7);
}

TEST(ShapeFontEntities, TableCells)
{
    DatabasePtr db = drawingWithShapeFonts();
    auto t = Table::createObject();
    t->setDatabaseDefaults(db.get());
    t->setNumRows(1);
    t->setNumColumns(2);
    t->generateLayout();
    t->setColumnWidth(0, 100.0);
    t->setColumnWidth(1, 100.0);
    t->setRowHeight(20.0);
    t->setTextString(0, 0, QStringLiteral("HH"));
    t->setTextString(0, 1, QStringLiteral("\u56FDD"));
    texttest::RecordingDraw wd;
    t->worldDraw(&wd);
    expectStroked(wd, 1.8 + 1.8);
}

TEST(ShapeFontEntities, BottomAlignedTextStandsOnTheFontsDescent)
{
    // The test font's descent is 3 of its 10 units: a text aligned at its bottom has its
    // baseline 0.3 heights above the alignment point.
    DatabasePtr db = drawingWithShapeFonts();
    auto t = Text::createObject();
    t->setDatabaseDefaults(db.get());
    t->setTextString(QStringLiteral("HD"));
    t->setHeight(10.0);
    t->setHorizontalMode(kTextLeft);
    t->setVerticalMode(kTextBottom);
    t->setAlignmentPoint({100, 50, 0});
    db->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(t);
    t->adjustAlignment();
    EXPECT_NEAR(t->position().y, 53.0, 1e-4);
    EXPECT_NEAR(t->position().x, 100.0, 1e-9);
}

} // namespace shapefontentitiestest
