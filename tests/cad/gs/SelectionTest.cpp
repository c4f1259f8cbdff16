// Selection in a view: window and crossing, nested paths, visibility, point picks and
// the selection reactor's view of a node.

#include "GsTestSupport.h"

#include "cad/db/BlockReference.h"
#include "cad/gs/SelectionReactor.h"
#include "cad/gs/ViewPicker.h"

#include <gtest/gtest.h>

using namespace cad;
using namespace gstest;

namespace {

// World point to the device point of the scene's 200 x 200 view.
gs::DCPoint dc(double x, double y)
{
    // Two pixels per world unit, with y flipped because device rows count downwards: (25, 25)
    // becomes pixel (50, 150). The view therefore shows world 0 to 100 on both axes.
    return gs::DCPoint(long(std::lround(2.0 * x)), long(std::lround(200.0 - 2.0 * y)));
}

// Keeps the order and any duplicates of the picks, so comparing the result with a one-element
// vector also checks that nothing else was hit and nothing was hit twice.
std::vector<db::ObjectId> tops(const std::vector<ed::SelectionPath>& paths)
{
    std::vector<db::ObjectId> out;
    for (const auto& p : paths)
        out.push_back(p.topId());
    return out;
}

bool contains(const std::vector<db::ObjectId>& v, const db::ObjectId& id)
{
    return std::find(v.begin(), v.end(), id) != v.end();
}

TEST(GsSelection, WindowAndCrossing)
{
    Scene s;
    // Against the box 25-50 used below, this line lies wholly within.
    db::ObjectId inside = s.line(30, 30, 40, 40);
    // Passes right through the box at y 35 with both ends outside it, so a crossing has to test
    // the segment itself and not just its end points.
    db::ObjectId crossing = s.line(20, 35, 80, 35);
    db::ObjectId outside = s.line(5, 90, 15, 95);
    gs::ViewPicker picker(s.view());
    struct Case {
        gs::SelectionMode mode;
        bool inside, crossing, outside;
    } cases[] = {{gs::kWindow, true, false, false}, {gs::kCrossing, true, true, false}};
    for (const Case& c : cases) {
        std::vector<db::ObjectId> hit = tops(picker.pickRect(dc(25, 25), dc(50, 50), c.mode));
        EXPECT_EQ(contains(hit, inside), c.inside) << c.mode;
        EXPECT_EQ(contains(hit, crossing), c.crossing) << c.mode;
        EXPECT_EQ(contains(hit, outside), c.outside) << c.mode;
        // The flags add up to the expected count, 1 for the window and 2 for the crossing, which
        // catches duplicates that the contains checks would let through.
        EXPECT_EQ(hit.size(), size_t(c.inside + c.crossing + c.outside));
    }
    // Corners in any order; world corners through the editor's interface.
    EXPECT_EQ(tops(picker.pickRect(dc(50, 50), dc(25, 25), gs::kWindow)), std::vector<db::ObjectId>{inside});
    EXPECT_EQ(tops(picker.pickWindow(ge::Point3d(50, 50, 0), ge::Point3d(25, 25, 0), ed::Picker::kCrossing)).size(),
              2u);
}

TEST(GsSelection, PointPickTakesTheTopmostFirst)
{
    Scene s;
    db::ObjectId below = s.line(10, 50, 90, 50);
    // Added second and so drawn over the first line; the two meet at (50, 50), where the pick is
    // made.
    db::ObjectId above = s.line(50, 10, 50, 90);
    gs::ViewPicker picker(s.view());
    std::vector<ed::SelectionPath> at = picker.pickAt(ge::Point3d(50, 50, 0));
    ASSERT_EQ(at.size(), 2u);
    // The whole path is compared, not just its top: an entity that is not nested in a block has a
    // path of one id.
    EXPECT_EQ(at[0].ids, db::ObjectIdArray{above});
    EXPECT_EQ(at[1].ids, db::ObjectIdArray{below});
    // Within the pick box (3 pixels) and beyond it.
    EXPECT_EQ(picker.pickAt(ge::Point3d(20, 51.2, 0)).size(), 1u);
    // At two pixels per unit, 1.2 units above the line is 2.4 pixels and still a hit, while 2.5
    // units is 5 pixels and a miss. At x 20 the vertical line is too far away to matter.
    EXPECT_TRUE(picker.pickAt(ge::Point3d(20, 52.5, 0)).empty());
}

TEST(GsSelection, NestedPathThroughBlockReferences)
{
    Scene s;
    db::ObjectId inner = s.block(QStringLiteral("Inner"));
    db::ObjectId nestedLine = s.line(0, 0, 10, 0, 7, inner);
    db::ObjectId outer = s.block(QStringLiteral("Outer"));
    auto innerRef = s.make<db::BlockReference>();
    innerRef->setBlockTableRecord(inner);
    innerRef->setPosition(ge::Point3d(5, 5, 0));
    db::ObjectId innerRefId = s.add(db::EntityPtr(innerRef), outer);
    innerRef.reset();
    auto outerRef = s.make<db::BlockReference>();
    outerRef->setBlockTableRecord(outer);
    outerRef->setPosition(ge::Point3d(20, 30, 0));
    // The scale applies to the inner reference's position too: the line's start goes (0, 0) to (5,
    // 5) in the outer block, then to (20 + 2 * 5, 30 + 2 * 5) = (30, 40); its end goes (10, 0) to
    // (15, 5) to (50, 40).
    outerRef->setScaleFactors(ge::Scale3d(2, 2, 2));
    db::ObjectId outerRefId = s.add(db::EntityPtr(outerRef));
    outerRef.reset();

    // The nested line runs from (30, 40) to (50, 40) in the world.
    struct Collect : gs::SelectionReactor {
        std::vector<db::ObjectIdArray> paths;
        std::vector<ge::Point3d> starts;
        uint32_t selected(const gi::PathNode& node, const gi::Viewport& vp) override
        {
            db::ObjectIdArray ids;
            // Climbs from the drawn entity to the outermost reference, so the ids come innermost
            // first. The highlight calls below depend on that order.
            for (const gi::PathNode* n = &node; n; n = n->parent())
                ids.push_back(n->persistentDrawableId());
            paths.push_back(ids);
            // The node's model coordinates are the inner block's.
            ge::Matrix3d m2w = vp.getEyeToWorldTransform() * vp.getModelToEyeTransform();
            starts.push_back(m2w * ge::Point3d(0, 0, 0));
            // The viewport's transforms and the node's own must agree while the callback runs,
            // whichever a reactor uses.
            EXPECT_TRUE(m2w.isEqualTo(node.modelToWorldTransform(), ge::Tol(1e-9, 1e-9)));
            return kContinue;
        }
    } collect;
    // A small box around the middle of the line's start section, holding neither end: it covers x
    // 39-41 of the line at y 40.
    gs::DCPoint pts[2] = {dc(39, 39), dc(41, 41)};
    s.view()->select(pts, 2, &collect, gs::kCrossing);
    ASSERT_EQ(collect.paths.size(), 1u);
    EXPECT_EQ(collect.paths[0], (db::ObjectIdArray{nestedLine, innerRefId, outerRefId}));
    EXPECT_TRUE(collect.starts[0].isEqualTo(ge::Point3d(30, 40, 0), ge::Tol(1e-9, 1e-9)));

    // The window takes the outer reference when all of it is inside.
    gs::ViewPicker picker(s.view());
    // Starting at x 35, the window cuts off the line's first five units, so the reference is not
    // wholly inside.
    EXPECT_TRUE(picker.pickRect(dc(35, 35), dc(60, 45), gs::kWindow).empty());
    std::vector<ed::SelectionPath> whole = picker.pickRect(dc(25, 35), dc(60, 45), gs::kWindow);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].topId(), outerRefId);
    EXPECT_EQ(whole[0].leafId(), nestedLine);

    // A nested path highlights just that entity.
    EXPECT_TRUE(s.model()->highlight(collect.paths[0]));
    // Asked by the top id alone, the model answers yes although only the nested path was
    // highlighted.
    EXPECT_TRUE(s.model()->isHighlighted(outerRefId));
    // This path runs from the outside in and leaves out the inner reference, so it names nothing
    // that is drawn.
    EXPECT_FALSE(s.model()->highlight(db::ObjectIdArray{outerRefId, nestedLine}));
}

TEST(GsSelection, AHeldSceneIsHitAsItShows)
{
    // While held, a pick vectorises nothing: what was appended meanwhile is not hit, what was
    // erased meanwhile is not either; once let go the pick finds the scene as it is now.
    Scene s;
    const db::ObjectId gone = s.line(10, 50, 90, 50);
    const db::ObjectId kept = s.line(50, 10, 50, 90);
    // Draws both lines before the count is taken; otherwise the first pick would have them to
    // vectorise and the comparison below would not start from a settled scene.
    s.frame();
    const size_t vectorized = s.model()->vectorizeCount();
    s.device->setSceneHeld(true);
    const db::ObjectId added = s.line(10, 20, 90, 20);
    gone.open<db::Entity>(db::kForWrite)->erase();
    gs::ViewPicker picker(s.view());
    EXPECT_TRUE(picker.pickAt(ge::Point3d(30, 20, 0)).empty());
    EXPECT_TRUE(picker.pickAt(ge::Point3d(30, 50, 0)).empty());
    EXPECT_EQ(tops(picker.pickAt(ge::Point3d(50, 30, 0))), std::vector<db::ObjectId>{kept});
    EXPECT_EQ(s.model()->vectorizeCount(), vectorized);
    // The appended line waits.
    EXPECT_EQ(s.model()->pendingCount(), 1u);
    s.device->setSceneHeld(false);
    // No frame is drawn in between: the pick itself brings the scene up to date, which is why
    // nothing is pending afterwards.
    EXPECT_EQ(tops(picker.pickAt(ge::Point3d(30, 20, 0))), std::vector<db::ObjectId>{added});
    EXPECT_TRUE(picker.pickAt(ge::Point3d(30, 50, 0)).empty());
    EXPECT_EQ(s.model()->pendingCount(), 0u);
}

TEST(GsSelection, InvisibleGeometryIsNotHit)
{
    Scene s;
    db::ObjectId off = s.layer(QStringLiteral("Off"));
    db::ObjectId frozen = s.layer(QStringLiteral("Frozen"));
    // All four lines share the same geometry, so only visibility can decide which of them is hit.
    db::ObjectId visible = s.line(10, 50, 90, 50);
    db::ObjectId invisible = s.line(10, 50, 90, 50);
    invisible.open<db::Entity>(db::kForWrite)->setVisibility(db::kInvisible);
    db::ObjectId onOff = s.line(10, 50, 90, 50);
    onOff.open<db::Entity>(db::kForWrite)->setLayer(off);
    db::ObjectId onFrozen = s.line(10, 50, 90, 50);
    onFrozen.open<db::Entity>(db::kForWrite)->setLayer(frozen);
    off.open<db::LayerTableRecord>(db::kForWrite)->setIsOff(true);
    frozen.open<db::LayerTableRecord>(db::kForWrite)->setIsFrozen(true);
    gs::ViewPicker picker(s.view());
    EXPECT_EQ(tops(picker.pickAt(ge::Point3d(50, 50, 0))), std::vector<db::ObjectId>{visible});
    // These corners span the whole view, so the window leaves out the other three for their
    // visibility and not for their position.
    EXPECT_EQ(tops(picker.pickRect(dc(0, 0), dc(100, 100), gs::kWindow)), std::vector<db::ObjectId>{visible});
    // Back on: hit again, without a regeneration.
    off.open<db::LayerTableRecord>(db::kForWrite)->setIsOff(false);
    // The two hits are the visible line and the one on the layer switched back on; the invisible
    // entity and the frozen layer stay out.
    EXPECT_EQ(picker.pickAt(ge::Point3d(50, 50, 0)).size(), 2u);
    // Outside the view: nothing (only visible geometry is hit).
    s.line(150, 50, 160, 50);
    // The box encloses the new line completely, but x 140-170 lies to the right of the view, which
    // ends at 100.
    EXPECT_TRUE(picker.pickRect(dc(140, 40), dc(170, 60), gs::kCrossing).empty());
}

TEST(GsSelection, SelectionMarkersAndStop)
{
    // Declared ahead of the scene so that it outlives it: the view is given the address of this
    // local object.
    struct Marked : gi::Drawable {
        bool worldDraw(gi::WorldDraw* wd) const override
        {
            for (int i = 0; i < 3; ++i) {
                // The marker is set before each polyline and applies to what is drawn after it,
                // giving markers 1, 2 and 3 to the lines at y 20, 30 and 40.
                wd->subEntityTraits().setSelectionMarker(i + 1);
                ge::Point3d p[2] = {ge::Point3d(10, 20.0 + 10 * i, 0), ge::Point3d(90, 20.0 + 10 * i, 0)};
                wd->geometry().polyline(2, p);
            }
            return true;
        }
    } marked;
    Scene s;
    s.line(50, 0, 50, 100);
    auto overlay = gs::Model::create(gs::kDirect);
    s.view()->add(&marked, overlay.get());
    struct Collect : gs::SelectionReactor {
        std::vector<int64_t> markers;
        std::vector<const gi::Drawable*> drawables;
        // Changed between the two selections below, so that one reactor shows both going on and
        // stopping.
        uint32_t result = kContinue;
        uint32_t selected(const gi::PathNode& node, const gi::Viewport&) override
        {
            markers.push_back(node.selectionMarker());
            drawables.push_back(node.transientDrawable());
            return result;
        }
    } collect;
    // Covers y 15-35, so it meets the marked lines at 20 and 30 but not the one at 40, as well as
    // the vertical entity at x 50.
    gs::DCPoint pts[2] = {dc(45, 15), dc(55, 35)};
    s.view()->select(pts, 2, &collect, gs::kCrossing);
    // The transient's two marked lines first, then the entity.
    ASSERT_EQ(collect.markers.size(), 3u);
    EXPECT_EQ(collect.markers[0], 1);
    EXPECT_EQ(collect.markers[1], 2);
    EXPECT_EQ(collect.drawables[0], &marked);
    // A database entity has no transient drawable, which is how a reactor can tell the two kinds
    // of hit apart.
    EXPECT_EQ(collect.drawables[2], nullptr);
    collect.markers.clear();
    collect.result = gs::SelectionReactor::kBreak;
    s.view()->select(pts, 2, &collect, gs::kCrossing);
    // The same box gave three hits before; kBreak ends the selection after the first callback.
    EXPECT_EQ(collect.markers.size(), 1u);
    // The editor's picker leaves transient drawables out.
    gs::ViewPicker picker(s.view());
    EXPECT_EQ(picker.pickRect(dc(45, 15), dc(55, 35), gs::kCrossing).size(), 1u);
    s.view()->erase(&marked);
}

TEST(GsSelection, FilledAreasAreHitInside)
{
    struct Square : gi::Drawable {
        bool worldDraw(gi::WorldDraw* wd) const override
        {
            // Without the fill only the outline would be there to hit, and the centre is 30 units
            // away from it.
            wd->subEntityTraits().setFillType(gi::kFillAlways);
            ge::Point3d p[4] = {ge::Point3d(20, 20, 0), ge::Point3d(80, 20, 0), ge::Point3d(80, 80, 0),
                                ge::Point3d(20, 80, 0)};
            wd->geometry().polygon(4, p);
            return true;
        }
    } square;
    Scene s;
    auto overlay = gs::Model::create(gs::kDirect);
    s.view()->add(&square, overlay.get());
    struct Count : gs::SelectionReactor {
        int n = 0;
        uint32_t selected(const gi::PathNode&, const gi::Viewport&) override
        {
            ++n;
            return kContinue;
        }
    };
    // The centre, a point one unit inside a corner, and a point 10 units (20 pixels) left of the
    // square, well clear of its edge.
    for (auto [x, y, hit] :
         std::vector<std::tuple<double, double, bool>>{{50, 50, true}, {21, 79, true}, {10, 50, false}}) {
        Count c;
        gs::DCPoint p = dc(x, y);
        // A single point instead of two corners makes this a pick at a point.
        s.view()->select(&p, 1, &c, gs::kCrossing);
        // Only whether there is a hit matters here, not how many times the reactor is called for
        // one square.
        EXPECT_EQ(c.n > 0, hit) << x << "," << y;
    }
    s.view()->erase(&square);
}

} // namespace
