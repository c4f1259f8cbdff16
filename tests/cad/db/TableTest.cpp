/*
 * Checks a table's layout, drawing, transforms and row and column edits, mostly on one shared
 * legend. Each test builds a fresh legend of three rows and three columns in a new database,
 * changes it and compares the results with numbers worked out from the fixture's sizes. Drawing
 * tests pass a recording draw to worldDraw and examine the polylines, texts and nested blocks it
 * collected.
 */
#include "cad/db/Table.h"
#include "TextTestDraw.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/ge/Line3d.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace cad::db;

namespace tabletest {

class Tables : public ::testing::Test {
protected:
    void SetUp() override { db = Database::create(true, kMetric); }

    // Three columns, a header and two body rows, the way legends are built.
    ObjectPtr<Table> legend()
    {
        // The row and column counts are set before any cell is addressed. The top edge is at y
        // 7500 and three rows of 2500 hang down from it, so the bottom edge is at y 0. The columns
        // of 6000, 9000 and 4000 start at x 0, 6000 and 15000.
        auto t = Table::createObject();
        t->setDatabaseDefaults(db.get());
        t->setNumRows(3);
        t->setNumColumns(3);
        t->generateLayout();
        t->setPosition(ge::Point3d(0.0, 7500.0, 0.0));
        t->setRowHeight(2500.0);
        t->setTextString(0, 0, QStringLiteral("图例\nLEGEND"));
        t->setTextString(0, 1, QStringLiteral("描述\nDESCRIPTION"));
        t->setTextString(0, 2, QStringLiteral("数量\nQTY"));
        for (int c = 0; c < 3; ++c) {
            t->setAlignment(0, c, Table::kMiddleCenter);
            t->setTextHeight(0, c, 800.0);
            t->setBackgroundColor(0, c, cm::Color::fromRgb(255, 255, 0));
        }
        for (int r = 1; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                t->setTextHeight(r, c, 500.0);
                t->setAlignment(r, c, c == 1 ? Table::kMiddleLeft : Table::kMiddleCenter);
            }
        t->setTextString(1, 1, QStringLiteral("  Water\n supply"));
        t->setTextString(1, 2, QStringLiteral("12"));
        t->setColumnWidth(0, 6000.0);
        t->setColumnWidth(1, 9000.0);
        t->setColumnWidth(2, 4000.0);
        return t;
    }

    ObjectId circleBlock(double radius)
    {
        // The circle's centre is at (100, 100) and not at the block's origin, so a table that
        // centred the origin instead of the contents would be found out.
        auto b = BlockTableRecord::createObject();
        b->setName(QStringLiteral("symbol%1").arg(radius));
        ObjectId id = db->getBlockTableId().open<BlockTable>(kForWrite)->add(b);
        auto c = Circle::createObject();
        c->setCenter(ge::Point3d(100.0, 100.0, 0.0));
        c->setRadius(radius);
        b->appendEntity(c);
        return id;
    }

    DatabasePtr db;
};

TEST_F(Tables, LegendLayoutWidthsAndHeights)
{
    auto t = legend();
    EXPECT_DOUBLE_EQ(t->width(), 19000.0);
    // By the line spacing used in RowsGrowToHoldTheirText, two lines need 800 + 5/3 * 800, about
    // 2133, before margins.
    EXPECT_DOUBLE_EQ(t->height(), 7500.0); // two lines of 800 fit into 2500
    ge::Extents3d e;
    ASSERT_TRUE(t->getGeomExtents(e));
    EXPECT_NEAR(e.minPoint().y, 0.0, 1e-9);
    EXPECT_NEAR(e.maxPoint().x, 19000.0, 1e-9);
    // The rows hang down from the position.
    ge::Point3dArray c = t->getCellExtents(1, 1);
    // Corner 0 is the top left and corner 2 the bottom right. Row 1 runs from y 5000 down to 2500,
    // column 1 from x 6000 to 15000.
    EXPECT_NEAR(c[0].x, 6000.0, 1e-9);
    EXPECT_NEAR(c[0].y, 5000.0, 1e-9);
    EXPECT_NEAR(c[2].x, 15000.0, 1e-9);
    EXPECT_NEAR(c[2].y, 2500.0, 1e-9);
}

TEST_F(Tables, RowsGrowToHoldTheirText)
{
    auto t = legend();
    t->setTextString(2, 1, QStringLiteral("a\nb\nc\nd"));
    // Four lines of 500 take one text height plus three line steps of 5/3 * 500, so 500 + 2500 =
    // 3000 and the two margins, more than the row's 2500.
    const double needed = 500.0 + 3.0 * 5.0 / 3.0 * 500.0 + 2.0 * t->vertCellMargin();
    // The height already counts the grown row before generateLayout is called; the other two rows
    // give the 5000.
    EXPECT_NEAR(t->height(), 5000.0 + needed, 1e-6);
    t->generateLayout();
    EXPECT_NEAR(t->rowHeight(2), needed, 1e-6);
    EXPECT_DOUBLE_EQ(t->rowHeight(1), 2500.0);
}

TEST_F(Tables, DrawsBackgroundsTextsAndGrid)
{
    auto t = legend();
    texttest::RecordingDraw wd;
    t->worldDraw(&wd);
    int yellow = 0;
    for (const auto& p : wd.polylines)
        if (p.filled && p.color == cm::Color::fromRgb(255, 255, 0))
            ++yellow;
    EXPECT_EQ(yellow, 3);
    // Two lines in each header cell, two in the description, one count.
    EXPECT_EQ(wd.texts.size(), 2u * 3u + 2u + 1u);
    // The count is centred in its cell.
    const gi::TextRun* count = nullptr;
    for (const auto& r : wd.texts)
        if (r.text == QStringLiteral("12"))
            count = &r;
    ASSERT_NE(count, nullptr);
    // Column 2 starts at x 15000 and is 4000 wide, so its middle is at 17000. Across the row, the
    // baseline plus half the 500 text height must meet the middle of row 1, at y 3750.
    EXPECT_NEAR(count->origin.x + count->width / 2.0, 15000.0 + 2000.0, 1e-6);
    EXPECT_NEAR(count->origin.y + 250.0, 5000.0 - 1250.0, 1e-6);
    // The description text starts at the left margin and stays inside its column.
    for (const auto& r : wd.texts)
        if (r.text.contains(QStringLiteral("Water")) || r.text.contains(QStringLiteral("supply"))) {
            EXPECT_GE(r.origin.x, 6000.0);
            EXPECT_LE(r.origin.x + r.width, 15000.0);
        }
    // Four edges per cell.
    int strokes = 0;
    for (const auto& p : wd.polylines)
        if (!p.filled && p.points.size() == 2)
            ++strokes;
    // An edge shared by two cells is counted once for each of them, so the total is 36 and not the
    // 24 distinct edges.
    EXPECT_EQ(strokes, 9 * 4);
}

TEST_F(Tables, BlockCellShowsTheBlockCentredWithoutFitting)
{
    auto t = legend();
    ObjectId block = circleBlock(500.0);
    t->setCellType(1, 0, Table::kBlockCell);
    t->setBlockTableRecordId(1, 0, block, false);
    EXPECT_FALSE(t->isAutoScale(1, 0));
    texttest::RecordingDraw wd;
    t->worldDraw(&wd);
    ASSERT_EQ(wd.nested.size(), 1u);
    const ge::Matrix3d& m = wd.nestedTransforms[0];
    // The block's centre lands in the cell's centre, at its own size.
    ge::Point3d centre = m * ge::Point3d(100.0, 100.0, 0.0);
    // Cell (1, 0) spans x 0 to 6000 and y 5000 to 2500, which puts its centre at (3000, 3750).
    EXPECT_NEAR(centre.x, 3000.0, 1e-6);
    EXPECT_NEAR(centre.y, 3750.0, 1e-6);
    // (600, 100) lies on the circle, 500 from its centre. The distance survives only if the
    // transform does not scale.
    EXPECT_NEAR((m * ge::Point3d(600.0, 100.0, 0.0) - centre).length(), 500.0, 1e-6);
    // A block taller than the row grows the row when it is not fitted.
    t->setBlockTableRecordId(2, 0, circleBlock(2000.0), false);
    // Rows 0 and 1 give 5000 and the circle's diameter is 4000, so the total must exceed even the
    // bare sum.
    EXPECT_GT(t->height(), 5000.0 + 4000.0);
}

TEST_F(Tables, MirrorKeepsTheTableReadableAndScaleSizesIt)
{
    auto t = legend();
    ge::Extents3d before;
    t->getGeomExtents(before);
    // Mirroring in the line x = -100 takes x to -200 - x. The table's span of 0 to 19000 becomes
    // -19200 to -200, and the old right edge gives the new left one.
    ge::Matrix3d mirror = ge::Matrix3d::mirroring(ge::Line3d::through({-100, 0, 0}, {-100, 1, 0}));
    t->transformBy(mirror);
    EXPECT_NEAR(t->direction().x, 1.0, 1e-12);
    EXPECT_NEAR(t->normal().z, 1.0, 1e-12);
    ge::Extents3d after;
    t->getGeomExtents(after);
    EXPECT_NEAR(after.minPoint().x, -200.0 - before.maxPoint().x, 1e-6);
    EXPECT_NEAR(after.maxPoint().x, -200.0 - before.minPoint().x, 1e-6);
    EXPECT_NEAR(after.maxPoint().y, before.maxPoint().y, 1e-6);
    t->transformBy(ge::Matrix3d::scaling(0.5, t->position()));
    EXPECT_DOUBLE_EQ(t->width(), 9500.0);
    EXPECT_DOUBLE_EQ(t->textHeight(0, 0), 400.0);
}

TEST_F(Tables, RowsAndColumnsInsertDeleteAndMerge)
{
    auto t = legend();
    // The old row 1 moves down to row 2 and takes its count with it; the new row has no text.
    t->insertRows(1, 1000.0);
    EXPECT_EQ(t->numRows(), 4);
    EXPECT_EQ(t->textString(2, 2), QStringLiteral("12"));
    EXPECT_TRUE(t->textString(1, 2).isEmpty());
    EXPECT_EQ(t->alignment(1, 0), Table::kMiddleCenter); // formats of the row above
    t->deleteRows(1);
    // An index equal to the column count appends at the right, and the width becomes 19000 + 1500.
    t->insertColumns(3, 1500.0);
    EXPECT_EQ(t->numColumns(), 4);
    EXPECT_DOUBLE_EQ(t->width(), 20500.0);
    t->deleteColumns(3);
    // The arguments are first row, last row, first column, last column. Asking about the covered
    // middle cell must report the whole range and the extents of the merged cell.
    t->mergeCells(2, 2, 0, 2);
    int r0 = -1, r1 = -1, c0 = -1, c1 = -1;
    EXPECT_TRUE(t->isMergedCell(2, 1, &r0, &r1, &c0, &c1));
    EXPECT_EQ(c0, 0);
    EXPECT_EQ(c1, 2);
    ge::Point3dArray e = t->getCellExtents(2, 1);
    EXPECT_NEAR(e[1].x - e[0].x, 19000.0, 1e-9);
    // The rows are 0 to 2, so row 3 is out of range. A row count of zero and a row height of zero
    // are refused as well.
    EXPECT_THROW(t->setTextString(3, 0, QStringLiteral("x")), Error);
    EXPECT_THROW(t->setNumRows(0), Error);
    EXPECT_THROW(t->setRowHeight(0, 0.0), Error);
}

} // namespace tabletest
