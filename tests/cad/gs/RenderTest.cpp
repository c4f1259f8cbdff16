// Rendering into an image: colours and their resolution, layers, blocks, linetypes,
// lineweights, highlighting and following the database's changes.

#include "GsTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/db/Circle.h"
#include "cad/db/Hatch.h"
#include "cad/db/SortentsTable.h"
#include "cad/db/Text.h"
#include "cad/gs/Palette.h"
#include "cad/gs/ViewPicker.h"
#include "cad/gs/detail/ModelScene.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>

using namespace cad;
using namespace gstest;

namespace {

// qRgb sets alpha to 255, so a test that masks a pixel with 0xFFFFFF has to mask these constants
// in the same way before comparing.
const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kGreen = qRgb(0, 255, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// In this view 100 units span the 200 pixels, two to the unit. The quarter in y = 50.25 puts the
// line at 100.5 pixels, the middle of a pixel row, so one row carries it and no rounding decides
// between two.
TEST(GsRender, RedLineIsRedWhereItShouldBe)
{
    Scene s;
    s.line(10, 50.25, 90, 50.25, 1);
    const QImage& img = s.frame();
    ASSERT_EQ(img.size(), QSize(200, 200));
    for (double x : {12.0, 50.0, 88.0})
        EXPECT_TRUE(hasColorNear(img, pixelOf(x, 50.25), kRed, 0)) << x;
    // Beyond its ends and away from it: background.
    EXPECT_EQ(countNot(img, QRect(0, 0, 200, 90), kBlack), 0);
    EXPECT_EQ(countNot(img, QRect(0, 110, 200, 90), kBlack), 0);
    // The line ends at 90 units, which is pixel 180; starting at 185 leaves a few pixels for its
    // end while still checking the band of rows the two wide rectangles skip.
    EXPECT_EQ(countNot(img, QRect(185, 90, 15, 20), kBlack), 0);
}

struct ColorCase {
    const char* name;
    cm::Color entityColor;
    // Index of the layer's colour. It decides the result in the by-layer rows; the other rows use
    // 1, and as none of them expects red, a wrong fall back to the layer shows at once.
    int layerColor;
    // Handed to the Scene as its background; index 7 depends on it, so the table has rows for
    // black and for white.
    gs::ColorRef background;
    QRgb expected;
};

class GsColorTest : public ::testing::TestWithParam<ColorCase> {};

// The line starts as ByLayer on the default layer and then gets the layer and colour of the case.
// The inner block ends the write access before the frame is asked for.
TEST_P(GsColorTest, ResolvesColour)
{
    const ColorCase& c = GetParam();
    Scene s(c.background);
    db::ObjectId layer = s.layer(QStringLiteral("L"), c.layerColor);
    db::ObjectId id = s.line(10, 50.25, 90, 50.25, 256);
    {
        db::ObjectPtr<db::Entity> e = id.open<db::Entity>(db::kForWrite);
        e->setLayer(layer);
        e->setColor(c.entityColor);
    }
    const QImage& img = s.frame();
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 50.25), c.expected, 0))
        << c.name << ": " << std::hex << img.pixel(pixelOf(50, 50.25));
}

INSTANTIATE_TEST_SUITE_P(Colours, GsColorTest,
                         ::testing::Values(ColorCase{"index", cm::Color::fromIndex(5), 1, 0, kBlue},
                                           ColorCase{"true colour", cm::Color::fromRgb(10, 128, 250), 1, 0,
                                                     qRgb(10, 128, 250)},
                                           ColorCase{"by layer", cm::Color::byLayer(), 3, 0, kGreen},
                                           ColorCase{"index 7 on black", cm::Color::fromIndex(7), 1, 0, kWhite},
                                           ColorCase{"index 7 on white", cm::Color::fromIndex(7), 1, 0xFFFFFF, kBlack},
                                           ColorCase{"layer 7 on white", cm::Color::byLayer(), 7, 0xFFFFFF, kBlack},
                                           ColorCase{"by block outside blocks", cm::Color::byBlock(), 1, 0, kWhite}),
                         [](const ::testing::TestParamInfo<ColorCase>& info) {
                             // A parameter name may hold only letters, digits and underscores, and
                             // must be unique in the suite: "index 7 on black" becomes
                             // "index_7_on_black".
                             std::string n = info.param.name;
                             // The cast below is needed because isalnum is undefined for negative
                             // values, which a plain char may have.
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

// Between the two palettes entries 0 and 7 change places, black for white, while a real colour
// such as 1 stays red.
TEST(GsRender, PaletteFollowsBackground)
{
    EXPECT_EQ(gs::darkBackgroundPalette()[7], 0xFFFFFFu);
    EXPECT_EQ(gs::darkBackgroundPalette()[0], 0x000000u);
    EXPECT_EQ(gs::lightBackgroundPalette()[7], 0x000000u);
    EXPECT_EQ(gs::lightBackgroundPalette()[0], 0xFFFFFFu);
    EXPECT_EQ(gs::lightBackgroundPalette()[1], 0xFF0000u);
    // Addresses are compared, so paletteForBackground has to return a reference to the shared
    // table and not an equal copy. The next check shows that a dark grey counts as dark: the
    // background need not be pure black.
    EXPECT_EQ(&gs::paletteForBackground(0xFFFFFF), &gs::lightBackgroundPalette());
    EXPECT_EQ(&gs::paletteForBackground(0x202020), &gs::darkBackgroundPalette());
}

TEST(GsRender, LayerStatesWithoutRegeneration)
{
    Scene s;
    db::ObjectId layer = s.layer(QStringLiteral("L"), 1);
    db::ObjectId id = s.line(10, 50.25, 90, 50.25, 256);
    // The pointer that open returns is a temporary, so write access ends with this statement. This
    // form serves for one change; several changes use a named pointer in a block of its own.
    id.open<db::Entity>(db::kForWrite)->setLayer(layer);
    // Sets both flags in one opening, so a step never leaves behind a flag from the step before
    // it.
    auto setLayer = [&](bool off, bool frozen) {
        db::ObjectPtr<db::LayerTableRecord> l = layer.open<db::LayerTableRecord>(db::kForWrite);
        l->setIsOff(off);
        l->setIsFrozen(frozen);
    };
    // The visible state comes back between the hidden ones, so each "not drawn" follows a frame in
    // which the line was there, and each return shows that hiding lost nothing. The last step sets
    // both flags together.
    struct Step {
        bool off, frozen, drawn;
    } steps[] = {{false, false, true}, {true, false, false}, {false, false, true},
                 {false, true, false}, {false, false, true}, {true, true, false}};
    for (const Step& st : steps) {
        setLayer(st.off, st.frozen);
        const QImage& img = s.frame();
        EXPECT_EQ(hasColorNear(img, pixelOf(50, 50.25), kRed, 0), st.drawn)
            << "off " << st.off << " frozen " << st.frozen;
    }
    // A layer's new colour shows.
    setLayer(false, false);
    // The line's own colour is 256, ByLayer, so it turns green although the line itself is not
    // touched.
    layer.open<db::LayerTableRecord>(db::kForWrite)->setColor(cm::Color::fromIndex(3));
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(50, 50.25), kGreen, 0));
}

TEST(GsRender, ChangesShowAtTheNextFrame)
{
    Scene s;
    db::ObjectId id = s.line(10, 50.25, 90, 50.25, 1);
    s.frame();
    // The count runs on from the first frame, so the test compares differences and not absolute
    // numbers.
    size_t vectorized = s.model()->vectorizeCount();
    {
        db::ObjectPtr<db::Line> l = id.open<db::Line>(db::kForWrite);
        l->setStartPoint(ge::Point3d(10, 20.25, 0));
        l->setEndPoint(ge::Point3d(90, 20.25, 0));
    }
    const QImage& img = s.frame();
    EXPECT_TRUE(hasColorNear(img, pixelOf(50, 20.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(img, pixelOf(50, 50.25), kRed, 0));
    // Two setters on one line, yet one vectorisation: changes gathered before a frame are worked
    // off once for each entity.
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized + 1);
    // Only the old and the new places were drawn again.
    int area = 0;
    for (const QRect& r : s.device->lastUpdatedRects())
        area += r.width() * r.height();
    EXPECT_GT(area, 0);
    // The areas are summed, so overlapping rectangles would count twice. The limit is 10000 of
    // 40000 pixels: room for margins around two lines of 160 pixels, but far below a redraw of the
    // whole image.
    EXPECT_LT(area, 200 * 200 / 4);

    // Appended, erased, undone, redone.
    s.db->startUndoRecord();
    db::ObjectId other = s.line(10, 80.25, 90, 80.25, 3);
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(50, 80.25), kGreen, 0));
    // A record of its own keeps the erase apart from the append: the first undo brings the line
    // back, the second takes the append away, and the redo appends it again.
    s.db->startUndoRecord();
    other.open<db::Entity>(db::kForWrite)->erase();
    EXPECT_FALSE(hasColorNear(s.frame(), pixelOf(50, 80.25), kGreen, 0));
    s.db->undo();
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(50, 80.25), kGreen, 0));
    s.db->undo();
    EXPECT_FALSE(hasColorNear(s.frame(), pixelOf(50, 80.25), kGreen, 0));
    s.db->redo();
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(50, 80.25), kGreen, 0));
}

TEST(GsRender, SelectedEntityIsHighlighted)
{
    Scene s;
    db::ObjectId id = s.line(10, 50.25, 90, 50.25, 1);
    // One pixel row, starting where the line starts; its 160 pixels are the line's 80 units at two
    // pixels each.
    QRect row(pixelOf(10, 50.25).x(), pixelOf(10, 50.25).y(), 160, 1);
    int plain = countColor(s.frame(), row, kRed);
    // A few pixels may be missing at the ends, so the count is kept as the measure for the
    // highlighted frame instead of assuming 160.
    EXPECT_GE(plain, 155);
    ASSERT_TRUE(s.model()->highlight(id));
    EXPECT_TRUE(s.model()->isHighlighted(id));
    int highlighted = countColor(s.frame(), row, kRed);
    // Dashed: about half of it.
    EXPECT_LT(highlighted, plain * 3 / 4);
    // With a plain count of 160 the two bounds admit 41 to 119 red pixels, so neither a solid line
    // nor a vanished one passes.
    EXPECT_GT(highlighted, plain / 4);
    s.model()->highlight(id, false);
    // Taking the highlight away must bring back exactly the first count, with no gaps left in the
    // row.
    EXPECT_EQ(countColor(s.frame(), row, kRed), plain);
}

// A block with a ByBlock line and a ByLayer line on layer 0, referenced on layer L.
struct BlockScene : Scene {
    db::ObjectId layerL, layerOwn, blk, byBlockLine, byLayerLine, ownLayerLine, ref;
    BlockScene()
    {
        // The layers and the block come first because the lines and the reference below need their
        // ids. Colour 3 is green and 5 is blue, so each line shows by its colour which rule it
        // followed.
        layerL = layer(QStringLiteral("L"), 3);
        layerOwn = layer(QStringLiteral("Own"), 5);
        blk = block(QStringLiteral("B"));
        // Colour index 0 is ByBlock and 256 is ByLayer; the last argument puts the line into the
        // block instead of the model space.
        byBlockLine = line(0, 0.25, 40, 0.25, 0, blk);
        byLayerLine = line(0, 10.25, 40, 10.25, 256, blk);
        ownLayerLine = line(0, 20.25, 40, 20.25, 256, blk);
        ownLayerLine.open<db::Entity>(db::kForWrite)->setLayer(layerOwn);
        auto r = make<db::BlockReference>();
        r->setBlockTableRecord(blk);
        // Shifts the block by (10, 40): its lines at y 0.25, 10.25 and 20.25 appear at 40.25,
        // 50.25 and 60.25, from x = 10 to 50. The tests probe them in the middle, at x = 30.
        r->setPosition(ge::Point3d(10, 40, 0));
        ref = add(db::EntityPtr(r));
        db::ObjectPtr<db::Entity> e = ref.open<db::Entity>(db::kForWrite);
        e->setLayer(layerL);
        // Red is used by neither layer, so a red line can have its colour from the reference
        // alone.
        e->setColorIndex(1);
    }
};

TEST(GsRender, BlockReferencesResolveByBlockAndLayerZero)
{
    BlockScene s;
    const QImage& img = s.frame();
    EXPECT_TRUE(hasColorNear(img, pixelOf(30, 40.25), kRed, 0));   // ByBlock: the reference's red
    EXPECT_TRUE(hasColorNear(img, pixelOf(30, 50.25), kGreen, 0)); // layer 0, ByLayer: layer L
    EXPECT_TRUE(hasColorNear(img, pixelOf(30, 60.25), kBlue, 0));  // its own layer

    // Reference on an off layer: what lies on layer 0 goes, what has its own layer stays.
    s.layerL.open<db::LayerTableRecord>(db::kForWrite)->setIsOff(true);
    const QImage& off = s.frame();
    // The ByBlock line goes too: its colour comes from the reference, but it lies on layer 0, and
    // within a reference that layer stands for the reference's layer L.
    EXPECT_FALSE(hasColorNear(off, pixelOf(30, 40.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(off, pixelOf(30, 50.25), kGreen, 0));
    EXPECT_TRUE(hasColorNear(off, pixelOf(30, 60.25), kBlue, 0));
    // Frozen: the whole reference goes.
    {
        db::ObjectPtr<db::LayerTableRecord> l = s.layerL.open<db::LayerTableRecord>(db::kForWrite);
        // Turned on again, so that freezing alone has to hide the reference, including the blue
        // line that stayed while the layer was off.
        l->setIsOff(false);
        l->setIsFrozen(true);
    }
    EXPECT_EQ(countNot(s.frame(), QRect(0, 0, 200, 200), kBlack), 0);
}

TEST(GsRender, BlockDefinitionChangesRedrawTheirReferences)
{
    BlockScene s;
    s.frame();
    {
        db::ObjectPtr<db::Line> l = s.byBlockLine.open<db::Line>(db::kForWrite);
        // Moves the line within the block from y = 0.25 to 30.25; with the reference at y = 40 it
        // goes from 40.25 to 70.25. The reference itself is not changed, so the redraw must come
        // from the block.
        l->setStartPoint(ge::Point3d(0, 30.25, 0));
        l->setEndPoint(ge::Point3d(40, 30.25, 0));
    }
    const QImage& img = s.frame();
    EXPECT_TRUE(hasColorNear(img, pixelOf(30, 70.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(img, pixelOf(30, 40.25), kRed, 0));
    // A new entity of the block shows too.
    s.line(0, -20.25, 40, -20.25, 2, s.blk);
    // In the block the new line lies at y = -20.25, so the reference shows it at 40 - 20.25 =
    // 19.75, below its own insertion point.
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(30, 19.75), kYellow, 0));
}

TEST(GsRender, LinetypesDash)
{
    Scene s;
    // The linetype file is looked for beside the test program. applicationDirPath needs an
    // application object, so the program must have created one before the tests run.
    s.db->loadLineTypeFile(QStringLiteral("DASHED"),
                           QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.lin"));
    db::ObjectPtr<db::LinetypeTable> lt = s.db->getLinetypeTableId().open<db::LinetypeTable>(db::kForRead);
    db::ObjectId dashed = lt->getAt(QStringLiteral("DASHED"));
    // Without the linetype the counts below would say nothing about dashes, so the test ends here
    // if the file was not loaded.
    ASSERT_FALSE(dashed.isNull());
    // Ends the read access to the table before entities are added and changed.
    lt.reset();
    db::ObjectId id = s.line(0, 50.25, 100, 50.25, 1);
    QRect row(0, pixelOf(0, 50.25).y(), 200, 1);
    // The solid line fills nearly the whole row, so what is missing later is due to the gaps.
    EXPECT_GE(countColor(s.frame(), row, kRed), 195);
    {
        db::ObjectPtr<db::Entity> e = id.open<db::Entity>(db::kForWrite);
        e->setLinetype(dashed);
        e->setLinetypeScale(0.4); // 12.7 dash, 6.35 gap in acad.lin: 5.08 and 2.54 units
    }
    int dashedCount = countColor(s.frame(), row, kRed);
    // A dash of 5.08 in a period of 7.62 units is two thirds, about 133 of 200 pixels. The bounds
    // leave room for rounding at each dash end and for the pattern being cut off at the line's
    // end.
    EXPECT_GT(dashedCount, 110);
    EXPECT_LT(dashedCount, 160);
    // The gaps are where the pattern puts them: from 5.08 to 7.62 units.
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(2.5, 50.25), kRed, 0));
    // 6.35 is the middle of that gap and 2.5 lies near the middle of the first dash, so a pixel of
    // rounding changes neither answer.
    EXPECT_FALSE(hasColorNear(s.frame(), pixelOf(6.35, 50.25), kRed, 0));
}

TEST(GsRender, LineweightsWhenDisplayed)
{
    Scene s;
    db::ObjectId id = s.line(10, 50.25, 90, 50.25, 1);
    id.open<db::Entity>(db::kForWrite)->setLineWeight(db::kLnWt200);
    // A column crossing the line at x = 50: the number of red pixels in it is the line's
    // thickness.
    QRect column(pixelOf(50, 0).x(), 0, 1, 200);
    // The weight is already set here, but the view does not display lineweights yet, so the line
    // stays one pixel thick.
    EXPECT_EQ(countColor(s.frame(), column, kRed), 1);
    s.view()->setLineweightDisplay(true);
    s.device->setProperty(QStringLiteral("DPI"), 254); // 2 mm are 20 pixels
    int thick = countColor(s.frame(), column, kRed);
    // At 254 dots to the inch there are 10 pixels to the millimetre; two pixels either way are
    // allowed for the edges.
    EXPECT_GE(thick, 18);
    EXPECT_LE(thick, 22);
}

TEST(GsRender, CirclesAndArcsAreRound)
{
    Scene s;
    auto c = s.make<db::Circle>();
    c->setCenter(ge::Point3d(50, 50, 0));
    c->setRadius(40);
    db::ObjectId id = s.add(db::EntityPtr(c));
    id.open<db::Entity>(db::kForWrite)->setColorIndex(2);
    const QImage& img = s.frame();
    // Twenty-four points, 15 degrees apart, enough to catch a circle drawn with too few chords or
    // with a wrong radius.
    for (int deg = 0; deg < 360; deg += 15) {
        double a = deg * M_PI / 180.0;
        // These points do not fall on pixel middles as the quarter-unit lines do, hence 1 and not
        // 0 as the last argument.
        EXPECT_TRUE(hasColorNear(img, pixelOf(50 + 40 * std::cos(a), 50 + 40 * std::sin(a)), kYellow, 1)) << deg;
    }
    // The middle must stay empty: the circle is a curve and not a disc.
    EXPECT_FALSE(hasColorNear(img, pixelOf(50, 50), kYellow, 5));
}

TEST(GsRender, TextIsDrawnInItsBox)
{
    Scene s;
    // Latin and Chinese letters both go through the test, as one font need not hold the glyphs of
    // the other.
    for (const QString& str : {QStringLiteral("HELLO"), QStringLiteral("展位号")}) {
        auto t = s.make<db::Text>();
        t->setTextString(str);
        t->setHeight(10.0);
        // The Latin text has its baseline at y = 60 and the Chinese one at 20, so the areas
        // checked below do not meet.
        t->setPosition(ge::Point3d(10, str.startsWith(QLatin1Char('H')) ? 60 : 20, 0));
        db::ObjectId id = s.add(db::EntityPtr(t));
        id.open<db::Entity>(db::kForWrite)->setColorIndex(3);
    }
    const QImage& img = s.frame();
    // Ink above each baseline, within the letters' height; nothing far to the right.
    EXPECT_GT(countNear(img, QRect(pixelOf(10, 70).x(), pixelOf(10, 70).y(), 70, 20), kGreen), 40);
    // From y = 31 the 24 rows reach down 12 units to 19, one unit more than the text's height at
    // either end, as Chinese glyphs may pass the baseline. The Latin line above is checked in
    // exactly its 10 units.
    EXPECT_GT(countNear(img, QRect(pixelOf(10, 31).x(), pixelOf(10, 31).y(), 70, 24), kGreen), 40);
    EXPECT_EQ(countNot(img, QRect(pixelOf(80, 90).x(), 0, 40, 200), kBlack), 0);
    // The six rows from y = 55 down to 52 lie between the two lines of text: below the baseline at
    // 60 and well above the top of the lower text at about 30.
    EXPECT_EQ(countNot(img, QRect(0, pixelOf(0, 55).y(), 200, 6), kBlack), 0);
    // Whole letters: ink near the baseline and near the top of each line, in both the first
    // frame and frames drawn from kept images.
    for (int frame = 0; frame < 3; ++frame) {
        const QImage& again = s.frame();
        for (double base : {60.0, 20.0}) {
            // Six rows are three units: this strip runs from the baseline to base + 3, the next
            // one from base + 6 to base + 9. A text cut off at either side fails one of them even
            // if its total ink would do.
            QRect low(pixelOf(10, base + 3).x(), pixelOf(10, base + 3).y(), 70, 6);
            QRect high(pixelOf(10, base + 9).x(), pixelOf(10, base + 9).y(), 70, 6);
            EXPECT_GT(countNear(again, low, kGreen), 20) << "frame " << frame << " line at " << base;
            EXPECT_GT(countNear(again, high, kGreen), 20) << "frame " << frame << " line at " << base;
        }
        // Without this the next turn could return the same pixels again; it makes the whole frame
        // be drawn anew.
        s.device->invalidate();
    }
}

// A text style added (by a legend, say) redraws no text; a change of a style in use redraws the texts.
TEST(GsRender, NewTextStyleRedrawsNoText)
{
    Scene s;
    for (double y : {20.0, 60.0}) {
        auto t = s.make<db::Text>();
        t->setTextString(QStringLiteral("HELLO"));
        t->setHeight(10.0);
        t->setPosition(ge::Point3d(10, y, 0));
        s.add(db::EntityPtr(t));
    }
    s.frame();
    const size_t vectorized = s.model()->vectorizeCount();
    db::ObjectId added;
    {
        db::ObjectPtr<db::TextStyleTable> t = s.db->getTextStyleTableId().open<db::TextStyleTable>(db::kForWrite);
        // The record is made outside the database and becomes part of it through add, which also
        // gives the id needed once the table is closed.
        auto style = db::TextStyleTableRecord::createObject();
        style->setName(QStringLiteral("Legend"));
        added = t->add(db::ObjectPtr<db::SymbolTableRecord>(style));
    }
    // Added and changed between the same two frames: the change concerns a style that no frame has
    // seen yet, so it must not set off the texts either.
    added.open<db::TextStyleTableRecord>(db::kForWrite)->setXScale(2.0);
    s.frame();
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized);
    // Once drawn, a change of any style may concern the texts.
    s.db->getTEXTSTYLE().open<db::TextStyleTableRecord>(db::kForWrite)->setXScale(1.5);
    s.frame();
    // Two texts, each vectorised once more.
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized + 2);
}

TEST(GsRender, HeldSceneKeepsItsPixelsUntilLetGo)
{
    Scene s;
    const db::ObjectId moved = s.line(10, 50.25, 90, 50.25, 1);
    s.frame();
    const size_t vectorized = s.model()->vectorizeCount();
    // Counts the device's requests for a repaint; the function handed over below refers to this
    // variable.
    int redraws = 0;
    s.device->setRedrawRequest([&redraws] { ++redraws; });
    s.device->setSceneHeld(true);
    {
        db::ObjectPtr<db::Line> l = moved.open<db::Line>(db::kForWrite);
        l->setStartPoint(ge::Point3d(10, 20.25, 0));
        l->setEndPoint(ge::Point3d(90, 20.25, 0));
    }
    // One line moved and one added while the scene is held: a held frame must ignore both kinds of
    // change.
    s.line(10, 80.25, 90, 80.25, 3);
    // A frame while held: the old picture, nothing vectorised or drawn.
    const QImage& held = s.frame();
    EXPECT_TRUE(hasColorNear(held, pixelOf(50, 50.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(held, pixelOf(50, 20.25), kRed, 0));
    EXPECT_FALSE(hasColorNear(held, pixelOf(50, 80.25), kGreen, 0));
    // The pixels alone could look right after a needless redraw; the empty list and the unchanged
    // count show that no work was done.
    EXPECT_TRUE(s.device->lastUpdatedRects().empty());
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized);
    // Let go: a repaint is asked for, and the next frame shows both changes.
    const int before = redraws;
    s.device->setSceneHeld(false);
    EXPECT_GT(redraws, before);
    const QImage& after = s.frame();
    EXPECT_FALSE(hasColorNear(after, pixelOf(50, 50.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(after, pixelOf(50, 20.25), kRed, 0));
    EXPECT_TRUE(hasColorNear(after, pixelOf(50, 80.25), kGreen, 0));
    // The moved line and the new one, each once: the held frame neither lost the changes nor made
    // them count twice.
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized + 2);
}

TEST(GsRender, PreparedInPartsTheRestWaitsForTheFrame)
{
    Scene s;
    const db::ObjectId lines[] = {s.line(10, 20.25, 90, 20.25, 1), s.line(10, 50.25, 90, 50.25, 1),
                                  s.line(10, 80.25, 90, 80.25, 1)};
    s.frame();
    const size_t vectorized = s.model()->vectorizeCount();
    for (const db::ObjectId& id : lines)
        id.open<db::Entity>(db::kForWrite)->setColorIndex(3);
    // Changing an entity merely marks it; nothing is vectorised until prepare or a frame comes.
    EXPECT_EQ(s.model()->pendingCount(), 3u);
    // The second argument limits the number of entities built in this call: two of the three.
    s.model()->prepare(s.view(), 2);
    EXPECT_EQ(s.model()->pendingCount(), 1u);
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized + 2);
    // Nobody asks for the last part; the frame itself has to finish what is pending before it
    // draws.
    const QImage& img = s.frame();
    EXPECT_EQ(s.model()->pendingCount(), 0u);
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized + 3);
    for (double y : {20.25, 50.25, 80.25}) {
        EXPECT_TRUE(hasColorNear(img, pixelOf(50, y), kGreen, 0)) << y;
        // Each line was recoloured in place, so red left in its pixel would be an old picture of
        // it.
        EXPECT_FALSE(hasColorNear(img, pixelOf(50, y), kRed, 0)) << y;
    }
}

TEST(GsRender, MostOfTheSceneMovedInPartsIsFoundWhereItIsNow)
{
    // More than half the scene changed: between parts, a look in the scene finds what is
    // done at its new place and not at its old one; the frame after the last part shows
    // all of it moved.
    Scene s;
    std::vector<db::ObjectId> lines;
    auto x = [](int i) { return 5.0 + 9.0 * (i % 10); };
    auto y = [](int i) { return 3.0 * (i / 10); };
    for (int i = 0; i < 150; ++i)
        lines.push_back(s.line(x(i), y(i), x(i), y(i) + 1.5, 1));
    s.frame();
    // A shift by 50 puts the lowest line at y = 50, above the old top of 43.5, so no line's new
    // place covers another one's old place.
    for (const db::ObjectId& id : lines)
        id.open<db::Entity>(db::kForWrite)->transformBy(ge::Matrix3d::translation(ge::Vector3d(0, 50, 0)));
    gs::detail::ModelScene* scene = s.model()->scene(s.db->getModelSpaceId());
    // The scene exists since the first frame built it; the pointer is used below, so a null must
    // end the test.
    ASSERT_NE(scene, nullptr);
    auto foundAt = [&](const db::ObjectId& id, double px, double py) {
        std::vector<gs::detail::CachedEntity*> found;
        // With the identity matrix the rectangle is given in world coordinates: one unit wide and
        // high around the point.
        scene->candidates(gs::detail::EyeRectTest(ge::Matrix3d(), px - 0.5, px + 0.5, py - 0.5, py + 0.5), found,
                          false);
        // The search may return several entities, so the answer is whether this id is among them.
        return std::any_of(found.begin(), found.end(),
                           [&](const gs::detail::CachedEntity* ce) { return ce->id == id; });
    };
    for (int part = 0; part < 3; ++part) {
        s.model()->prepare(s.view(), 50);
        // 150 entities in parts of 50 leave 100, 50 and 0 pending.
        EXPECT_EQ(s.model()->pendingCount(), size_t(100 - 50 * part)) << part;
        // The middle of the part just finished: 25, 75 and 125. This counts on the entities being
        // worked off in the order in which they were changed.
        const int done = 50 * part + 25;
        EXPECT_TRUE(foundAt(lines[size_t(done)], x(done), y(done) + 50.75)) << part;
        EXPECT_FALSE(foundAt(lines[size_t(done)], x(done), y(done) + 0.75)) << part;
    }
    const QImage& img = s.frame();
    for (int i : {0, 75, 149}) {
        EXPECT_TRUE(hasColorNear(img, pixelOf(x(i), y(i) + 50.75), kRed, 0)) << i;
        EXPECT_FALSE(hasColorNear(img, pixelOf(x(i), y(i) + 0.75), kRed, 0)) << i;
    }
}

TEST(GsRender, HeldSceneIsDrawnWhereItsPixelsAreLost)
{
    // A new size keeps no pixels to show: the scene is drawn, held or not.
    Scene s;
    s.line(10, 50.25, 90, 50.25, 1);
    s.frame();
    s.device->setSceneHeld(true);
    // The sides are given as left, right, bottom, top, which makes an image 300 wide and 200 high.
    s.device->onSize(gs::DCRect(0, 300, 200, 0));
    const QImage& img = s.frame();
    ASSERT_EQ(img.size(), QSize(300, 200));
    // The new size may change the scale, so the count asks for a good part of the line and not for
    // an exact length.
    EXPECT_GT(countColor(img, QRect(0, pixelOf(0, 50.25).y(), 300, 1), kRed), 100);
    EXPECT_FALSE(s.device->lastUpdatedRects().empty());
}

TEST(GsRender, OverlaysDrawOverTheKeptScene)
{
    struct Cross : gi::Drawable {
        ge::Point3d at{50, 50, 0};
        // False leaves the drawing to viewportDraw, which gets the viewport and with it the scale.
        bool worldDraw(gi::WorldDraw*) const override { return false; }
        void viewportDraw(gi::ViewportDraw* vd) const override
        {
            // 20 pixels long, whatever the zoom.
            double half = 10.0 / vd->viewport().getNumPixelsInUnitSquare(at).x;
            // At two pixels to the unit half is 5 units, at four it is 2.5: the cross measures 20
            // pixels either way.
            ge::Point3d h[2] = {at - ge::Vector3d(half, 0, 0), at + ge::Vector3d(half, 0, 0)};
            vd->subEntityTraits().setColor(2);
            vd->geometry().polyline(2, h);
        }
    } cross;
    // The view is given the address of cross. It is declared before the Scene, so it is still
    // alive when the Scene is destroyed.
    cross.at = ge::Point3d(50, 30.25, 0);
    Scene s;
    s.line(10, 50.25, 90, 50.25, 1);
    s.frame();
    size_t vectorized = s.model()->vectorizeCount();
    s.view()->add(&cross);
    QRect row(0, pixelOf(0, 30.25).y(), 200, 1);
    EXPECT_NEAR(countColor(s.frame(), row, kYellow), 20, 1);
    // The overlay was drawn, yet no part of the kept scene was: overlays are laid over it and do
    // not disturb it.
    EXPECT_TRUE(s.device->lastUpdatedRects().empty());
    s.view()->zoom(2.0);
    // The zoom changed which world point lies under a pixel, so the cross is put back by device
    // coordinates: column 100, middle of row 140.
    cross.at = s.view()->deviceToWorld(100, 140.5);
    EXPECT_NEAR(countColor(s.frame(), QRect(0, 140, 200, 1), kYellow), 20, 1);
    // Neither the overlay nor the zoom changes an entity, so the geometry at hand serves for both
    // scales.
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized);
    s.view()->erase(&cross);
    EXPECT_EQ(countColor(s.frame(), QRect(0, 140, 200, 1), kYellow), 0);
}

// A window that keeps the scene and repaints only what the overlays changed: after a text
// overlay moves, the repainted window is the same as one painted whole.
TEST(GsRender, MovedTextOverlayLeavesNoInkBehind)
{
    struct Label : gi::Drawable {
        // Points to a text that is never added to the database; the test's own pointer t keeps it
        // alive as long as the label is in use.
        const db::Entity* text = nullptr;
        ge::Vector3d shift;
        bool worldDraw(gi::WorldDraw*) const override { return false; }
        void viewportDraw(gi::ViewportDraw* vd) const override
        {
            // Push and pop must pair up, or the shift would also apply to what is drawn after this
            // label.
            vd->geometry().pushModelTransform(ge::Matrix3d::translation(shift));
            vd->geometry().draw(text);
            vd->geometry().popModelTransform();
        }
    };
    // Upright and turned, as the marks along a booth's sides are.
    for (double angle : {0.0, 0.5}) {
        Scene s;
        s.line(10, 10, 90, 10, 1);
        auto t = s.make<db::Text>();
        t->setTextString(QStringLiteral("3"));
        t->setHeight(12.0);
        t->setPosition(ge::Point3d(20, 40, 0));
        t->setRotation(angle);
        t->setColorIndex(3);
        Label label;
        label.text = t.get();
        s.view()->add(&label);

        // The reference picture: the scene is brought up to date, copied whole, and the overlays
        // painted last because they lie on top.
        auto paintWhole = [&](QImage& into) {
            s.device->updateScene();
            QPainter p(&into);
            p.drawImage(QPoint(0, 0), s.device->sceneImage());
            s.device->paintOverlays(p);
        };
        QImage window(200, 200, QImage::Format_RGB32);
        paintWhole(window);
        const QRect first(pixelOf(14, 56), pixelOf(30, 39));
        // If the digit were missing, every comparison below would hold with nothing in it, so the
        // test stops here.
        ASSERT_GT(countNear(window, first, kGreen), 10) << "angle " << angle;
        // Moved down and to the right a few times, as a dragged preview goes; the window
        // repaints the overlays' changes only.
        for (const ge::Vector3d& to : {ge::Vector3d(4, -3, 0), ge::Vector3d(9, -7, 0), ge::Vector3d(15, -12, 0)}) {
            // The shift is changed directly in the label and the view is not told; updateScene has
            // to notice the move by itself.
            label.shift = to;
            s.device->updateScene();
            // The region must cover the label's old place, to be wiped, as well as its new one, to
            // be drawn.
            const QRegion changed = s.device->overlayChanges();
            QPainter p(&window);
            // The clip keeps painting inside the reported region. If that region is too small, old
            // ink stays or new ink is cut off, and the comparison with the whole picture finds it.
            p.setClipRegion(changed);
            // The scene's pixels go back first and wipe the old ink; the overlays follow on top.
            for (const QRect& r : changed)
                p.drawImage(r.topLeft(), s.device->sceneImage(), r);
            s.device->paintOverlays(p);
            // The painter must be finished before the image's pixels are read below.
            p.end();
            QImage whole(200, 200, QImage::Format_RGB32);
            paintWhole(whole);
            int differ = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 200; ++x)
                    differ += window.pixel(x, y) != whole.pixel(x, y);
            EXPECT_EQ(differ, 0) << "angle " << angle << ", shift " << to.x << "," << to.y;
        }
        // The label is declared after the Scene and so destroyed before it; the view has to let go
        // of its address first.
        s.view()->erase(&label);
    }
}

} // namespace

namespace {

// Makes a solid hatch that is not in a database yet; the caller adds it. The loops are filled by
// the even-odd rule, so a loop inside the first one becomes a hole.
db::ObjectPtr<db::Hatch> solidHatch(Scene& s, const std::vector<std::vector<ge::Point2d>>& loops)
{
    auto h = s.make<db::Hatch>();
    h->setPattern(db::Hatch::kPreDefined, QStringLiteral("SOLID"));
    // One zero bulge for each vertex keeps the sides of the polygon straight.
    for (const auto& loop : loops)
        h->appendLoop(db::Hatch::kPolyline, loop, std::vector<double>(loop.size(), 0.0));
    return h;
}

TEST(GsRender, SolidHatchFillsItsInside)
{
    Scene s;
    // A square with a square hole.
    auto h = solidHatch(s, {{{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}});
    db::ObjectId id = s.add(db::EntityPtr(h));
    // Lets go of the hatch before it is opened again through its id.
    h.reset();
    id.open<db::Entity>(db::kForWrite)->setColorIndex(4);
    const QImage& img = s.frame();
    const QRgb cyan = qRgb(0, 255, 255);
    for (auto [x, y] : std::vector<std::pair<double, double>>{{15, 15}, {85, 85}, {30, 50}, {50, 70}})
        EXPECT_TRUE(hasColorNear(img, pixelOf(x, y), cyan, 0)) << x << "," << y;
    // (50, 50) and (45, 55) lie in the hole, the other two outside the square.
    for (auto [x, y] : std::vector<std::pair<double, double>>{{50, 50}, {5, 50}, {95, 95}, {45, 55}})
        EXPECT_FALSE(hasColorNear(img, pixelOf(x, y), cyan, 0)) << x << "," << y;
    // The fill follows FILLMODE.
    s.db->setSysVar(QStringLiteral("FILLMODE"), db::ResBuf(70, 0));
    const QImage& outline = s.frame();
    EXPECT_FALSE(hasColorNear(outline, pixelOf(15, 15), cyan, 0));
    // (10, 50) is on the left side of the square: with the fill off the boundary is still drawn.
    EXPECT_TRUE(hasColorNear(outline, pixelOf(10, 50), cyan, 1));
}

// Overlapping fills follow the draw order of their space and of the blocks they are drawn
// from, and a new order shows at the next frame; a point pick meets the topmost first.
TEST(GsRender, DrawOrderFollowsTheBlocksOrderTable)
{
    Scene s;
    db::ObjectId blk = s.block(QStringLiteral("Pair"));
    // Adds a red and then a green rectangle, each 20 wide, the green one 10 further right. They
    // overlap from x + 10 to x + 20, where the later one, green, is on top at first. A null space
    // id means the model space.
    auto addPair = [&](db::ObjectId space, double x) {
        db::ObjectIdArray ids;
        for (int color : {1, 3}) {
            double x0 = x + (color == 1 ? 0 : 10);
            auto h = solidHatch(s, {{{x0, 20}, {x0 + 20, 20}, {x0 + 20, 60}, {x0, 60}}});
            h->setColorIndex(color);
            ids.push_back(s.add(db::EntityPtr(h), space));
        }
        return ids;
    };
    db::ObjectIdArray top = addPair(db::ObjectId(), 5);
    addPair(blk, 0);
    auto ref = s.make<db::BlockReference>();
    ref->setBlockTableRecord(blk);
    ref->setPosition(ge::Point3d(55, 0, 0));
    s.add(db::EntityPtr(ref));
    ref.reset();
    // The pair in the space starts at 5 and overlaps from 15 to 25; the block's pair appears at 55
    // and overlaps from 65 to 75. Each probe is the middle of its overlap.
    const QPoint inSpace = pixelOf(20, 40), inBlock = pixelOf(70, 40);
    auto colors = [&]() {
        const QImage& img = s.frame();
        return std::make_pair(img.pixel(inSpace) & 0xFFFFFF, img.pixel(inBlock) & 0xFFFFFF);
    };
    EXPECT_EQ(colors(), std::make_pair(kGreen & 0xFFFFFF, kGreen & 0xFFFFFF));
    gs::ViewPicker picker(s.view());
    auto topmostAt = [&](double x, double y) {
        std::vector<ed::SelectionPath> hits = picker.pickAt(ge::Point3d(x, y, 0));
        // The picker returns the topmost hit first; leafId is the entity itself. A null id stands
        // for no hit.
        return hits.empty() ? db::ObjectId() : hits.front().leafId();
    };
    EXPECT_EQ(topmostAt(20, 40), top[1]);
    {
        db::ObjectPtr<db::BlockTableRecord> ms = s.db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        // True creates the order table if the block has none yet.
        ms->getSortentsTable(true, db::kForWrite)->moveToBottom({top[1]});
    }
    // The space's order has changed, the block's has not, so the second colour stays green.
    EXPECT_EQ(colors(), std::make_pair(kRed & 0xFFFFFF, kGreen & 0xFFFFFF));
    EXPECT_EQ(topmostAt(20, 40), top[0]);
    {
        db::ObjectPtr<db::BlockTableRecord> b = blk.open<db::BlockTableRecord>(db::kForWrite);
        // The block's first entity is its red rectangle; moving it up must show through the
        // reference.
        b->getSortentsTable(true, db::kForWrite)->moveToTop({b->entityIds().front()});
    }
    EXPECT_EQ(colors(), std::make_pair(kRed & 0xFFFFFF, kRed & 0xFFFFFF));
    // A new entity goes on top; undoing the order brings the old one back.
    s.db->startUndoRecord();
    {
        db::ObjectPtr<db::BlockTableRecord> ms = s.db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        ms->getSortentsTable(false, db::kForWrite)->moveToTop({top[1]});
    }
    EXPECT_EQ(colors().first, kGreen & 0xFFFFFF);
    s.db->undo();
    EXPECT_EQ(colors().first, kRed & 0xFFFFFF);
    // Covers the probe at (20, 40). The order table was made before this hatch existed, so it
    // shows how entities are placed that the table did not list.
    auto blue = solidHatch(s, {{{15, 30}, {25, 30}, {25, 50}, {15, 50}}});
    blue->setColorIndex(5);
    s.add(db::EntityPtr(blue));
    blue.reset();
    EXPECT_EQ(colors().first, kBlue & 0xFFFFFF);
}

// An erased entity brought back takes its place in the draw order again, after other
// entities were reordered meanwhile: by undo (the order table as it was) or by unerase
// (the table no longer lists it: its own handle places it).
TEST(GsRender, UnerasedEntityTakesItsPlaceInTheDrawOrder)
{
    for (bool byUndo : {true, false}) {
        SCOPED_TRACE(byUndo ? "undo" : "unerase");
        Scene s;
        db::ObjectIdArray ids;
        for (int color : {1, 3, 5}) {
            // Three squares in the same place, so a single pixel tells which one is on top.
            auto h = solidHatch(s, {{{20, 20}, {60, 20}, {60, 60}, {20, 60}}});
            h->setColorIndex(color);
            ids.push_back(s.add(db::EntityPtr(h)));
        }
        const db::ObjectId red = ids[0], green = ids[1], blue = ids[2];
        auto moveToTop = [&](const db::ObjectId& id) {
            db::ObjectPtr<db::BlockTableRecord> ms = s.db->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
            ms->getSortentsTable(true, db::kForWrite)->moveToTop({id});
        };
        auto topColor = [&]() { return s.frame().pixel(pixelOf(40, 40)) & 0xFFFFFF; };
        moveToTop(red); // green, blue, red
        EXPECT_EQ(topColor(), kRed & 0xFFFFFF);
        s.db->startUndoRecord();
        green.open<db::Entity>(db::kForWrite)->erase();
        EXPECT_EQ(topColor(), kRed & 0xFFFFFF);
        // Its own record, so that one undo takes back the reorder and the next one the erase.
        s.db->startUndoRecord();
        moveToTop(blue); // red, blue
        EXPECT_EQ(topColor(), kBlue & 0xFFFFFF);
        if (byUndo) {
            s.db->undo();
            EXPECT_EQ(topColor(), kRed & 0xFFFFFF);
            s.db->undo(); // green comes back at the bottom
            EXPECT_EQ(topColor(), kRed & 0xFFFFFF);
            // Undo brought back the order green, blue, red; moving blue up has to work with green
            // in the table again.
            moveToTop(blue);
            EXPECT_EQ(topColor(), kBlue & 0xFFFFFF);
        } else {
            // True opens the entity although it is erased.
            db::ObjectPtr<db::Object> e = green.openObject(db::kForWrite, true);
            ASSERT_TRUE(e);
            e->erase(false); // between red and blue, by its handle
            e.reset();
            EXPECT_EQ(topColor(), kBlue & 0xFFFFFF);
            // With blue on top, green's place cannot be seen; once blue is gone, green must show
            // over red.
            blue.open<db::Entity>(db::kForWrite)->erase();
            EXPECT_EQ(topColor(), kGreen & 0xFFFFFF);
        }
        gs::ViewPicker picker(s.view());
        std::vector<ed::SelectionPath> hits = picker.pickAt(ge::Point3d(40, 40, 0));
        ASSERT_FALSE(hits.empty());
        // The picker has to agree with the picture: after undo blue is on top, after unerase blue
        // is erased and green is.
        EXPECT_EQ(hits.front().leafId(), byUndo ? blue : green);
    }
}

// A reorder in a block's order table sorts what its references drew without vectorising
// them again, through nested blocks; an array of the block (whose placements the cache
// cannot tell apart) is vectorised again.
TEST(GsRender, BlockReorderSortsNestedGeometry)
{
    Scene s;
    db::ObjectId inner = s.block(QStringLiteral("Inner")), outer = s.block(QStringLiteral("Outer"));
    db::ObjectIdArray contents;
    for (int color : {1, 3}) {
        // Both squares lie in the same place, so the order alone decides the colour of each
        // placement.
        auto h = solidHatch(s, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}});
        h->setColorIndex(color);
        contents.push_back(s.add(db::EntityPtr(h), inner));
    }
    for (double x : {0.0, 12.0}) {
        auto r = s.make<db::BlockReference>();
        r->setBlockTableRecord(inner);
        r->setPosition(ge::Point3d(x, 0, 0));
        s.add(db::EntityPtr(r), outer);
    }
    s.line(-1, 5.25, 25, 5.25, 5, outer); // over both placements
    auto ref = s.make<db::BlockReference>();
    ref->setBlockTableRecord(outer);
    // Puts the inner squares at x 10 to 20 and 22 to 32, y 10 to 20, with the blue line across
    // them at y = 15.25.
    ref->setPosition(ge::Point3d(10, 10, 0));
    s.add(db::EntityPtr(ref));
    ref.reset();
    auto array = s.make<db::MInsertBlock>();
    array->setBlockTableRecord(inner);
    array->setPosition(ge::Point3d(10, 60, 0));
    array->setColumns(2);
    // Two columns 30 apart: squares at x 10 to 20 and 40 to 50, y 60 to 70.
    array->setColumnSpacing(30);
    s.add(db::EntityPtr(array));
    array.reset();
    // One probe for each placement: two through the nested block, at y = 17 to keep clear of the
    // blue line, and two in the array.
    const std::vector<QPoint> probes = {pixelOf(15, 17), pixelOf(27, 17), pixelOf(15, 65), pixelOf(45, 65)};
    auto colors = [&]() {
        const QImage& img = s.frame();
        std::vector<QRgb> out;
        for (const QPoint& p : probes)
            out.push_back(img.pixel(p) & 0xFFFFFF);
        return out;
    };
    const QRgb red = kRed & 0xFFFFFF, green = kGreen & 0xFFFFFF;
    EXPECT_EQ(colors(), std::vector<QRgb>(4, green));
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(20, 15.25), kBlue, 1));
    {
        // Making the order table changes the block (its extension dictionary).
        db::ObjectPtr<db::BlockTableRecord> b = inner.open<db::BlockTableRecord>(db::kForWrite);
        b->getSortentsTable(true, db::kForWrite)->moveToTop({contents[0]});
    }
    EXPECT_EQ(colors(), std::vector<QRgb>(4, red));
    // Counted from here, after the table was made, because making it changes the block and may
    // cause builds that a plain reorder does not.
    size_t before = s.model()->vectorizeCount();
    s.db->startUndoRecord();
    {
        db::ObjectPtr<db::BlockTableRecord> b = inner.open<db::BlockTableRecord>(db::kForWrite);
        b->getSortentsTable(false, db::kForWrite)->moveToTop({contents[1]});
    }
    EXPECT_EQ(colors(), std::vector<QRgb>(4, green));
    // The line of the outer block stays over both placements.
    EXPECT_TRUE(hasColorNear(s.frame(), pixelOf(20, 15.25), kBlue, 1));
    EXPECT_EQ(s.model()->vectorizeCount() - before, 1u); // the array only
    s.db->undo();
    EXPECT_EQ(colors(), std::vector<QRgb>(4, red));
    // Undoing is a reorder as well: again the array is built once more and the nested references
    // are merely sorted.
    EXPECT_EQ(s.model()->vectorizeCount() - before, 2u);
}

TEST(GsRender, ConcaveFillsTriangulate)
{
    // The triangles the OpenGL back end fills with cover exactly the even-odd inside.
    Scene s;
    auto h =
        solidHatch(s, {{{0, 0}, {100, 0}, {100, 100}, {50, 30}, {0, 100}}, {{20, 10}, {30, 10}, {30, 20}, {20, 20}}});
    db::ObjectId id = s.add(db::EntityPtr(h));
    h.reset();
    s.frame();
    // The cached geometry exists because the frame above built it.
    gs::detail::CachedEntity* ce = s.model()->scene(s.db->getModelSpaceId())->find(id);
    ASSERT_NE(ce, nullptr);
    ASSERT_EQ(ce->geom.prims.size(), 1u);
    const std::vector<uint32_t>& tris = ce->geom.fillTriangles(0);
    ASSERT_EQ(tris.size() % 3, 0u);
    double area = 0.0;
    // Every three indices name the corners of one triangle in the entity's points.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const ge::Point3d& a = ce->geom.points[tris[i]];
        const ge::Point3d& b = ce->geom.points[tris[i + 1]];
        const ge::Point3d& c = ce->geom.points[tris[i + 2]];
        // Half the length of the cross product. The absolute value makes the turn of the corners
        // irrelevant, so triangles that overlap or reach into the notch or hole add to the sum
        // instead of cancelling out.
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2.0;
    }
    // Outline 100*100 - the notch (100*70/2) = 6500, minus the 10 x 10 hole.
    EXPECT_NEAR(area, 6500.0 - 100.0, 1e-6);
}

} // namespace

namespace {

// Frames kept in images of entities look as frames drawn directly.
TEST(GsRender, KeptEntityImagesMatchDirectDrawing)
{
    Scene s(0, 300, 200);
    db::ObjectId blk = s.block(QStringLiteral("Booth"));
    {
        auto h = solidHatch(s, {{{0, 0}, {12, 0}, {12, 9}, {0, 9}}});
        h->setColorIndex(30);
        s.add(db::EntityPtr(h), blk);
        s.line(0, 0, 12, 0, 7, blk);
        s.line(12, 0, 12, 9, 7, blk);
        auto t = s.make<db::Text>();
        t->setTextString(QStringLiteral("A12 展位"));
        t->setHeight(2.5);
        t->setPosition(ge::Point3d(1, 4, 0));
        t->setColorIndex(2);
        s.add(db::EntityPtr(t), blk);
    }
    for (int i = 0; i < 12; ++i) {
        auto r = s.make<db::BlockReference>();
        r->setBlockTableRecord(blk);
        // Six booths to a row. The odd steps of 15.1 and 30.3 put them at different fractions of a
        // pixel, where an image kept from one booth could be off for another; one is also turned.
        r->setPosition(ge::Point3d(3.3 + 15.1 * (i % 6), 10.7 + 30.3 * (i / 6), 0));
        if (i == 5)
            r->setRotation(0.3);
        s.add(db::EntityPtr(r));
    }
    QImage direct(300, 200, QImage::Format_RGB32);
    // Draws with a new device each time, so nothing kept from earlier frames can take part. It
    // copies the view of the Scene, so both pictures show the same area at the same scale.
    auto drawDirect = [&]() {
        RefPtr<gs::PainterDevice> dev = gs::PainterDevice::create();
        RefPtr<gs::LayoutHelper> h = gs::setupActiveLayoutViews(dev.get(), &s.context);
        dev->onSize(gs::DCRect(0, 300, 200, 0));
        gs::View* v = s.view();
        h->activeView()->setView(v->position(), v->target(), v->upVector(), v->fieldWidth(), v->fieldHeight());
        dev->setPaintDevice(&direct);
        dev->update();
    };
    // The factors multiply: the scales are 1, 1.7 and 1.7 * 0.6 = 1.02 times the first.
    for (double zoom : {1.0, 1.7, 0.6}) {
        s.view()->zoom(zoom);
        drawDirect();
        for (int frame = 0; frame < 3; ++frame) {
            // Forces each frame to be drawn again, so later turns can use the images that earlier
            // ones kept.
            s.device->invalidate();
            const QImage& kept = s.frame();
            int differ = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 300; ++x) {
                    QRgb a = kept.pixel(x, y), b = direct.pixel(x, y);
                    // Two steps in each channel are allowed for rounding when images are blended;
                    // a shifted edge or letter differs by far more.
                    if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2
                        || std::abs(qBlue(a) - qBlue(b)) > 2)
                        ++differ;
                }
            EXPECT_EQ(differ, 0) << "zoom " << zoom << " frame " << frame;
        }
    }
}

} // namespace

// A block vectorised whole tells how far it is, every 256 entities at the shortest interval.
// What the sink lets run (the event loop: a change of an entity not built yet, a frame)
// builds nothing and draws none of the half-built block; the block is built once, the
// change in it, and its frame is that of a build told nothing.
TEST(GsRender, AWholeBuildTellsItsProgress)
{
    std::vector<db::ObjectId> lines[2];
    Scene quiet, told;
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 1000; ++i)
            lines[k].push_back((k ? told : quiet).line(i % 100, i / 10, i % 100 + 1, i / 10 + 0.5, 1 + i % 6));
    auto recolour = [](const db::ObjectId& id) { id.open<db::Entity>(db::kForWrite)->setColorIndex(3); };
    // The quiet scene gets the change before its build, the told one in the middle of it; the
    // pictures must still be equal.
    recolour(lines[0].back());
    // A copy of its own, so that later drawing cannot change the picture to compare with.
    const QImage expected = quiet.frame().copy();
    std::vector<std::pair<size_t, size_t>> reports;
    // The largest value lets min take over the first count, and it fails the check below if the
    // sink is never called.
    size_t drawnInside = SIZE_MAX, builtInside = 0;
    // Set on the class and not on one model, which is why the quiet scene was drawn before. The
    // function refers to locals of this test, so it has to be removed before they go.
    gs::Model::setBuildProgress(
        [&](size_t done, size_t total) {
            reports.emplace_back(done, total);
            // At the first report nothing is built, so the last line is still to come and the
            // running build must pick up its new colour.
            if (done == 0)
                recolour(lines[1].back());
            const size_t before = told.model()->vectorizeCount();
            told.view()->invalidate();
            (void)told.frame();
            drawnInside = std::min(drawnInside, told.model()->drawnCount());
            builtInside += told.model()->vectorizeCount() - before;
        },
        0);
    // Without a limit the whole space is built in this one call.
    told.model()->prepare(told.view());
    gs::Model::setBuildProgress({});
    const QImage got = told.frame().copy();
    // Reports come before each group of 256: 1000 is three groups and 232, so the last is at 768
    // and none follows for the end.
    const std::vector<std::pair<size_t, size_t>> steps{{0, 1000}, {256, 1000}, {512, 1000}, {768, 1000}};
    EXPECT_EQ(reports, steps);
    EXPECT_EQ(drawnInside, 0u);
    EXPECT_EQ(builtInside, 0u);
    EXPECT_EQ(told.model()->scene(told.db->getModelSpaceId())->size(), 1000u);
    // After the build the frame draws all the lines, so the zero above came from the build being
    // unfinished.
    EXPECT_EQ(told.model()->drawnCount(), 1000u);
    EXPECT_TRUE(got == expected);
}
