/*
 * Checks how PolygonTool merges, compares and probes flat outlines given as rings of points. The
 * tests build their input with rect() and a few hand-made bad rings, pass it to a tool object, and
 * usually judge a union by its area, its point count and whether it is closed, so the point where
 * a ring starts does not matter. Many cases sit around the tool's grid of 1e-6, where contact,
 * overlap and gap must be told apart although the coordinates carry rounding noise. An empty ring
 * is the answer for input that cannot become one simple outline.
 */
#include "db/PolygonTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using cad::ge::Extents3d;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

namespace {

// For positive w and h the corners run counter-clockwise from the lower left, which fixes the edge
// numbers that OutwardSide relies on: 0 bottom, 1 right, 2 top, 3 left. A closed ring holds five
// points, an open one four.
Point3dArray rect(double x, double y, double w, double h, bool closed = true)
{
    Point3dArray r{Point3d(x, y, 0), Point3d(x + w, y, 0), Point3d(x + w, y + h, 0), Point3d(x, y + h, 0)};
    if (closed)
        r.push_back(r.front());
    return r;
}

// Shoelace sum, positive for a counter-clockwise ring. The ring must repeat its first point,
// because the edge from the last point back to the first is not added here. For rect(0, 0, 10, 5)
// the terms are 0, 50, 50 and 0, so the result is 50.
double signedArea(const Point3dArray& ring)
{
    double a = 0;
    // Written as i + 1 < size() so that an empty ring ends the loop at once; size() - 1 would wrap
    // round to a huge number.
    for (size_t i = 0; i + 1 < ring.size(); ++i)
        a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return a / 2;
}

double area(const Point3dArray& ring) { return std::abs(signedArea(ring)); }

// Four points are the least a closed ring can have: three corners and the first one again. The
// size test also keeps front() and back() away from an empty ring.
bool isClosed(const Point3dArray& ring) { return ring.size() >= 4 && ring.front() == ring.back(); }

// Two consecutive points that are equal, or three in a row on one line.
bool hasNeedlessVertex(const Point3dArray& ring)
{
    // The ring must not be empty, or this wraps round; UniteCases asserts isClosed before it comes
    // here.
    const size_t n = ring.size() - 1; // without the closing point
    for (size_t i = 0; i < n; ++i) {
        // Adding n before taking 1 away keeps the unsigned index from wrapping: with n = 4 the
        // point before 0 is (0 + 4 - 1) % 4 = 3.
        const Point3d& a = ring[(i + n - 1) % n];
        const Point3d& b = ring[i];
        const Point3d& c = ring[(i + 1) % n];
        // The cross product is twice the area of the triangle a, b, c. For (0,0), (5,0), (10,0) it
        // is 5 * 0 - 0 * 10 = 0, so b adds nothing. A spike that runs out to b and back to a gives
        // 0 as well.
        if (a == b || std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) < 1e-9)
            return true;
    }
    return false;
}

// Rings that are not simple polygons.
const Point3dArray kBowtie{Point3d(0, 0, 0), Point3d(10, 10, 0), Point3d(10, 0, 0), Point3d(0, 10, 0)};
// Two squares joined at (10, 10), which the ring passes twice, as its third and its seventh point.
// No edges cross, so a test for crossings alone would let it through.
const Point3dArray kFigureEight{Point3d(0, 0, 0),   Point3d(10, 0, 0),  Point3d(10, 10, 0), Point3d(20, 10, 0),
                                Point3d(20, 20, 0), Point3d(10, 20, 0), Point3d(10, 10, 0), Point3d(0, 10, 0)};
// An x just under half a grid step (1e-6) past 1000.
constexpr double kHalfStep = 1000 + 0.5e-6;
// Three points on one line, which enclose no area.
const Point3dArray kFlat{Point3d(0, 0, 0), Point3d(5, 0, 0), Point3d(10, 0, 0)};

} // namespace

TEST(PolygonTool, UniteSharedEdgeGivesOneOutline)
{
    PolygonTool tool;
    // The second ring comes without its closing point: unite has to take open and closed rings
    // alike.
    const Point3dArray u = tool.unite(rect(0, 0, 10, 5), rect(10, 0, 10, 5, false));
    ASSERT_TRUE(isClosed(u));
    EXPECT_DOUBLE_EQ(area(u), 100.0);
    for (const Point3d& p : u)
        EXPECT_EQ(p.z, 0.0);
    // The shared edge is gone, and so are the corners on the long edges: four corners.
    EXPECT_TRUE(tool.containsPoint(u, 10, 2.5));
    EXPECT_EQ(u.size(), 5u);
    EXPECT_GT(signedArea(u), 0.0) << "counter-clockwise";
}

TEST(PolygonTool, UniteCases)
{
    // The point count includes the closing point. The overlapping squares give 100 + 100 - 25 =
    // 175 and eight corners, hence 9. Near 3000 neighbouring doubles lie about 4.5e-13 apart, so
    // an offset of 5e-13 is the smallest gap that can be stored there.
    struct Case {
        const char* name;
        Point3dArray a, b;
        double area;   // 0: nothing merged
        size_t points; // of the closed result
    } cases[] = {
        {"overlapping", rect(0, 0, 10, 10), rect(5, 5, 10, 10), 175, 9},
        {"nested", rect(0, 0, 10, 10), rect(2, 2, 3, 3), 100, 5},
        {"edge apart by rounding noise", rect(0, 0, 3000, 3000), rect(3000 + 5e-13, 0, 3000, 3000), 18e6, 5},
        {"overlap of rounding noise", rect(0, 0, 3000, 3000), rect(3000 - 1e-9, 0, 3000, 3000), 18e6, 5},
        {"edges either side of a half grid step", rect(0, 0, kHalfStep - 1e-12, 1000),
         rect(kHalfStep + 1e-12, 0, 1000, 1000), 2000e3, 5},
        {"collinear input vertices",
         {Point3d(0, 0, 0), Point3d(5, 0, 0), Point3d(10, 0, 0), Point3d(10, 10, 0), Point3d(0, 10, 0),
          Point3d(0, 10, 0)},
         rect(10, 0, 10, 10),
         200,
         5},
        {"part of an edge", rect(0, 0, 10, 10), rect(10, 5, 10, 10), 200, 9},
        {"disjoint", rect(0, 0, 10, 10), rect(20, 0, 10, 10), 0, 0},
        {"corner contact", rect(0, 0, 10, 10), rect(10, 10, 10, 10), 0, 0},
        {"empty", rect(0, 0, 10, 10), {}, 0, 0},
        {"two points", rect(0, 0, 10, 10), {Point3d(0, 0, 0), Point3d(5, 5, 0)}, 0, 0},
        {"repeated points",
         rect(0, 0, 10, 10),
         {Point3d(0, 0, 0), Point3d(5, 5, 0), Point3d(0, 0, 0), Point3d(5, 5, 0)},
         0,
         0},
        {"self-crossing", rect(2, 2, 6, 6), kBowtie, 0, 0},
        {"touching itself", rect(0, 0, 10, 10), kFigureEight, 0, 0},
        {"flat", rect(0, 0, 5, 5), kFlat, 0, 0},
    };
    PolygonTool tool;
    for (const Case& c : cases) {
        const Point3dArray u = tool.unite(c.a, c.b);
        // These cases must yield an empty ring, which the shape checks below cannot take.
        if (c.area == 0) {
            EXPECT_TRUE(u.empty()) << c.name;
            continue;
        }
        ASSERT_TRUE(isClosed(u)) << c.name;
        // The tolerance grows with the area. The half grid step case really covers 2000000.0005,
        // and 1e-9 * 2e6 allows a difference of 0.002.
        EXPECT_NEAR(area(u), c.area, 1e-9 * c.area) << c.name;
        EXPECT_EQ(u.size(), c.points) << c.name;
        EXPECT_FALSE(hasNeedlessVertex(u)) << c.name;
    }
}

// Booths around a courtyard do not make one simple outline: nothing is merged.
TEST(PolygonTool, UniteAroundACourtyardGivesNothing)
{
    PolygonTool tool;
    // The booths leave the square from (10, 10) to (20, 20) free. Their union would need a second
    // ring for that hole, which the single returned ring cannot hold.
    EXPECT_TRUE(
        tool.uniteAll({rect(0, 0, 30, 10), rect(0, 20, 30, 10), rect(0, 10, 10, 10), rect(20, 10, 10, 10)}).empty());
    // Closing the courtyard with a fifth booth gives the square.
    const Point3dArray u = tool.uniteAll(
        {rect(0, 0, 30, 10), rect(0, 20, 30, 10), rect(0, 10, 10, 10), rect(20, 10, 10, 10), rect(10, 10, 10, 10)});
    ASSERT_TRUE(isClosed(u));
    EXPECT_DOUBLE_EQ(area(u), 900.0);
    EXPECT_EQ(u.size(), 5u);
}

TEST(PolygonTool, UniteAll)
{
    PolygonTool tool;
    // One outline leaves nothing to merge, and an empty entry beside it does not count as a second
    // one.
    EXPECT_TRUE(tool.uniteAll({rect(0, 0, 10, 10)}).empty());
    EXPECT_TRUE(tool.uniteAll({rect(0, 0, 10, 10), {}}).empty());
    EXPECT_TRUE(tool.uniteAll({}).empty());
    const Point3dArray u = tool.uniteAll({rect(0, 0, 10, 10), {}, rect(10, 0, 10, 10), rect(20, 0, 10, 10)});
    ASSERT_TRUE(isClosed(u));
    EXPECT_DOUBLE_EQ(area(u), 300.0);
    EXPECT_EQ(u.size(), 5u);
    // A ring of two points is not skipped like an empty one: it voids the whole union, although
    // the two squares alone would merge.
    EXPECT_TRUE(tool.uniteAll({rect(0, 0, 10, 10), rect(10, 0, 10, 10), {Point3d(), Point3d(1, 1, 0)}}).empty());
}

// A closed ring from its lowest, then leftmost point (where a ring starts is no part of it).
Point3dArray ringFromLowest(Point3dArray ring)
{
    // A refused union arrives here as an empty ring, on which pop_back would be undefined.
    if (ring.size() < 2)
        return ring;
    ring.pop_back();
    // Equal y is settled by x, so the start does not depend on where the ring began: (10,0),
    // (10,10), (0,10), (0,0), (10,0) becomes (0,0), (10,0), (10,10), (0,10), (0,0). The direction
    // stays, so rings that wind opposite ways still differ.
    const auto lowest = std::min_element(ring.begin(), ring.end(), [](const Point3d& a, const Point3d& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::rotate(ring.begin(), lowest, ring.end());
    ring.push_back(ring.front());
    return ring;
}

// United in groups (told of as they go), a large set gives what one union gives; the
// report sees every outline and a false from it stops the union.
TEST(PolygonTool, UniteAllInGroupsAsOneUnion)
{
    PolygonTool tool;
    struct Case {
        const char* name;
        int columns, rows;
        bool courtyard; // the middle square left out
    };
    const Case cases[] = {
        {"600 squares", 30, 20, false}, {"600 squares around a hole", 30, 20, true}, {"a row of 257", 257, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Square i stands in column i % columns and row i / columns. In the 30 by 20 case the one
        // left out is (20 / 2) * 30 + 15 = 315, column 15 of row 10, which has neighbours on all
        // four sides and so leaves a hole.
        QList<Point3dArray> squares;
        // Scrambled: every seventh square first.
        for (int start = 0; start < 7; ++start)
            for (int i = start; i < c.columns * c.rows; i += 7)
                if (!c.courtyard || i != (c.rows / 2) * c.columns + c.columns / 2)
                    squares.append(rect(10.0 * (i % c.columns), 10.0 * (i / c.columns), 10, 10));
        std::vector<qsizetype> told;
        const Point3dArray grouped = tool.uniteAll(squares, [&](qsizetype n) {
            told.push_back(n);
            return true;
        });
        // The two runs may start their rings at different points, so both are turned to the same
        // start first. With the hole both are empty.
        EXPECT_EQ(ringFromLowest(grouped), ringFromLowest(tool.uniteAll(squares)));
        EXPECT_EQ(grouped.empty(), c.courtyard);
        if (!c.courtyard) {
            EXPECT_DOUBLE_EQ(area(grouped), 100.0 * c.columns * c.rows);
        }
        ASSERT_GE(told.size(), 2u);
        // The numbers told are running totals: they do not fall, and the last is the count of
        // outlines passed in.
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(told.back(), squares.size());
        int calls = 0;
        // ++calls < 1 is false at the first call already, so the union must end there, with an
        // empty result and no second call.
        EXPECT_TRUE(tool.uniteAll(squares, [&](qsizetype) { return ++calls < 1; }).empty());
        EXPECT_EQ(calls, 1);
    }
}

TEST(PolygonTool, OutlinesThatAreNotSimplePolygonsAreRefused)
{
    PolygonTool tool;
    // The third outline is a triangle that names (10, 0) twice in a row; such a repeat does not
    // make an outline unusable.
    const Point3dArray usable[] = {rect(0, 0, 10, 10),
                                   rect(0, 0, 10, 10, false),
                                   {Point3d(0, 0, 0), Point3d(10, 0, 0), Point3d(10, 0, 0), Point3d(0, 10, 0)}};
    for (const Point3dArray& o : usable)
        EXPECT_TRUE(tool.isUsableOutline(o));
    // The last rectangle is 1e-8 high, a hundredth of a grid step, and so counts as flat.
    const Point3dArray refused[] = {
        kBowtie, kFigureEight, kFlat, {}, {Point3d(), Point3d(1, 1, 0)}, rect(0, 0, 10, 1e-8)};
    const Point3dArray square = rect(2, 2, 6, 6);
    for (const Point3dArray& o : refused) {
        EXPECT_FALSE(tool.isUsableOutline(o)) << o.size();
        // Both orders are tried, so a bad outline must be refused as the first and as the second
        // argument.
        for (const auto& [a, b] : {std::pair{o, square}, std::pair{square, o}}) {
            EXPECT_FALSE(tool.contains(a, b)) << o.size();
            EXPECT_FALSE(tool.overlaps(a, b)) << o.size();
            EXPECT_FALSE(tool.meets(a, b)) << o.size();
        }
        EXPECT_FALSE(tool.containsPoint(o, 5, 5)) << o.size();
        Point3d p;
        // No side has the number -1, so finding it again shows that a refused call leaves side
        // alone.
        int side = -1;
        EXPECT_FALSE(tool.outwardSide(o, 0, p, side, 1.0)) << o.size();
        EXPECT_EQ(side, -1);
    }
}

TEST(PolygonTool, Predicates)
{
    // The three answers build on each other: in this table contains comes with overlaps, and
    // overlaps with meets. A shared stretch of edge meets without overlapping, while a single
    // common corner does not even meet. Noise below a grid step is contact; 2e-6 is a gap.
    struct Case {
        const char* name;
        Point3dArray a, b;
        bool contains, overlaps, meets;
    } cases[] = {
        {"shared edge", rect(0, 0, 10, 10), rect(10, 0, 10, 10), false, false, true},
        {"part of an edge", rect(0, 0, 10, 10), rect(10, 5, 10, 10), false, false, true},
        {"edge apart by rounding noise", rect(0, 0, 3000, 3000), rect(3000 + 5e-13, 0, 3000, 3000), false, false, true},
        {"overlap of rounding noise", rect(0, 0, 3000, 3000), rect(3000 - 1e-9, 0, 3000, 3000), false, false, true},
        {"edges either side of a half grid step", rect(0, 0, kHalfStep - 1e-12, 1000),
         rect(kHalfStep + 1e-12, 0, 1000, 1000), false, false, true},
        {"gap of two grid steps", rect(0, 0, 10, 10), rect(10 + 2e-6, 0, 10, 10), false, false, false},
        {"gap", rect(0, 0, 10, 10), rect(10.001, 0, 10, 10), false, false, false},
        {"corner contact", rect(0, 0, 10, 10), rect(10, 10, 5, 5), false, false, false},
        {"inside", rect(0, 0, 10, 10), rect(2, 2, 3, 3), true, true, true},
        {"inside touching edge", rect(0, 0, 10, 10), rect(0, 2, 3, 3), true, true, true},
        {"around", rect(2, 2, 3, 3), rect(0, 0, 10, 10), false, true, true},
        {"crossing", rect(0, 4, 20, 2), rect(9, 0, 2, 10), false, true, true},
        {"disjoint", rect(0, 0, 10, 10), rect(30, 0, 5, 5), false, false, false},
        {"same", rect(0, 0, 10, 10), rect(0, 0, 10, 10, false), true, true, true},
        {"two points", rect(0, 0, 10, 10), {Point3d(1, 1, 0), Point3d(2, 2, 0)}, false, false, false},
        {"empty", {}, rect(0, 0, 1, 1), false, false, false},
    };
    PolygonTool tool;
    for (const Case& c : cases) {
        EXPECT_EQ(tool.contains(c.a, c.b), c.contains) << c.name;
        EXPECT_EQ(tool.overlaps(c.a, c.b), c.overlaps) << c.name;
        EXPECT_EQ(tool.meets(c.a, c.b), c.meets) << c.name;
    }
}

TEST(PolygonTool, ExtentsAndPoints)
{
    PolygonTool tool;
    const Point3dArray a = rect(0, 0, 10, 10);
    // Heights are left out of the comparison: the box lies at z = 5, the outline at 0.
    EXPECT_TRUE(tool.containsExtents(a, Extents3d(Point3d(1, 1, 5), Point3d(3, 3, 5))));
    EXPECT_FALSE(tool.containsExtents(a, Extents3d(Point3d(8, 8, 0), Point3d(12, 12, 0))));
    EXPECT_TRUE(tool.overlapsExtents(a, Extents3d(Point3d(8, 8, 0), Point3d(12, 12, 0))));
    // The box has just the line x = 10 in common with the outline, and touching is not
    // overlapping.
    EXPECT_FALSE(tool.overlapsExtents(a, Extents3d(Point3d(10, 0, 0), Point3d(12, 12, 0))));
    EXPECT_FALSE(tool.overlapsExtents(a, Extents3d()));
    EXPECT_TRUE(tool.containsPoint(a, 5, 5));
    // A point on the border is not inside.
    EXPECT_FALSE(tool.containsPoint(a, 10, 5));
    EXPECT_FALSE(tool.containsPoint({Point3d(), Point3d(1, 0, 0)}, 0.5, 0));
}

TEST(PolygonTool, OutwardSide)
{
    // Edge i runs from point i to point i + 1 as stored, so the closed rectangle has edges 0 to 3
    // and the open one has no edge 3. The expected point is the edge's midpoint moved outward by
    // 2.0: edge 0 has (5, 0) and gives (5, -2). Sides are 0 left, 1 right, 2 above and 3 below.
    struct Case {
        Point3dArray outline;
        int edge;
        bool ok;
        int side;
        Point3d point;
    } cases[] = {
        {rect(0, 0, 10, 5), 0, true, 3, Point3d(5, -2, 0)},
        {rect(0, 0, 10, 5), 1, true, 1, Point3d(12, 2.5, 0)},
        {rect(0, 0, 10, 5), 2, true, 2, Point3d(5, 7, 0)},
        {rect(0, 0, 10, 5), 3, true, 0, Point3d(-2, 2.5, 0)},
        {rect(0, 0, 10, 5), 4, false, -1, Point3d()},
        {rect(0, 0, 10, 5), -1, false, -1, Point3d()},
        {rect(0, 0, 10, 5, false), 3, false, -1, Point3d()},
        {rect(0, 0, 10, 0.4), 0, false, -1, Point3d(5, 0, 0)},
        {{Point3d(), Point3d(1, 0, 0)}, 0, false, -1, Point3d()},
        // A refused outline: the midpoint still.
        {kBowtie, 0, false, -1, Point3d(5, 5, 0)},
    };
    // In the rectangle 0.4 high, the points 2.0 to either side of edge 0, (5, 2) and (5, -2), both
    // lie outside, so no side is given and the point stays the midpoint (5, 0).
    PolygonTool tool;
    for (const Case& c : cases) {
        Point3d p;
        int side = -1;
        EXPECT_EQ(tool.outwardSide(c.outline, c.edge, p, side, 2.0), c.ok) << c.edge;
        EXPECT_EQ(side, c.side) << c.edge;
        // A failing row with a default point makes no demand on p, so p is not compared there.
        if (c.ok || c.point != Point3d()) {
            EXPECT_TRUE(p.isEqualTo(c.point)) << c.edge << " " << p.x << "," << p.y;
        }
    }
}

namespace {

// The outline of a rectangle of the hall turned by degrees about the hall's origin, in
// hall coordinates far from zero (as booths rotated together with their neighbours).
Point3dArray turned(double x, double y, double w, double h, double degrees)
{
    const double a = degrees * M_PI / 180;
    const double c = std::cos(a), s = std::sin(a);
    Point3dArray r;
    for (const Point3d& p : rect(x, y, w, h)) {
        // The point (40000, 25000) is the centre of the turn and lands on (123456.7, 98765.4). At
        // 0 degrees (0, 0) goes to (83456.7, 73765.4).
        const double px = p.x - 40000, py = p.y - 25000;
        r.emplace_back(123456.7 + px * c - py * s, 98765.4 + px * s + py * c, 0);
    }
    return r;
}

} // namespace

// Booths turned together keep their contacts at any angle: a wide booth below two that
// meet it in a T, a tall one beside them. Shared edges and T-junctions are contacts, not
// overlaps, and they merge into one outline; a real overlap or gap of two grid steps is
// still told apart from contact, as between outlines parallel to the axes.
TEST(PolygonTool, TurnedOutlinesKeepTheirContacts)
{
    for (const double deg : {0.0, 1.0, 10.0, 17.3, 30.0, 45.0, 60.0, 72.5, 89.0, 90.0}) {
        // The four tile a block of 9000 by 6000. The common corner of b and c at (3000, 3000) lies
        // in the middle of a's top edge; once turned, rounding can put it slightly off that line,
        // and the contact must survive this.
        const Point3dArray a = turned(0, 0, 6000, 3000, deg);
        const Point3dArray b = turned(0, 3000, 3000, 3000, deg);
        const Point3dArray c = turned(3000, 3000, 3000, 3000, deg);
        const Point3dArray d = turned(6000, 0, 3000, 6000, deg);
        const std::vector<std::pair<const Point3dArray*, const char*>> all{{&a, "a"}, {&b, "b"}, {&c, "c"}, {&d, "d"}};
        PolygonTool tool;
        for (const auto& [p, pn] : all)
            for (const auto& [q, qn] : all) {
                if (p == q)
                    continue;
                const std::string name = std::to_string(deg) + "° " + pn + qn;
                EXPECT_FALSE(tool.overlaps(*p, *q)) << name;
                // b ends at x = 3000 and d starts at 6000, with c between them, so this is the one
                // pair that does not touch.
                const bool apart = (p == &b && q == &d) || (p == &d && q == &b);
                EXPECT_EQ(tool.meets(*p, *q), !apart) << name;
            }
        const Point3dArray u = tool.uniteAll({a, b, c, d});
        ASSERT_TRUE(isClosed(u)) << deg;
        // 18e6 for a and for d, 9e6 for b and for c.
        EXPECT_NEAR(area(u), 54e6, 1e-6 * 54e6) << deg;
        EXPECT_EQ(u.size(), 5u) << deg; // the 9000 × 6000 block
        EXPECT_FALSE(tool.unite(a, b).empty()) << deg;
        EXPECT_FALSE(tool.unite(b, c).empty()) << deg;

        // Moved into a by a tenth, or away by two grid steps: overlap, and apart.
        const double t = deg * M_PI / 180;
        // Moves a ring along the hall's own y axis, which points to (-sin t, cos t) after the
        // turn. This stays square to the seam between a and b at any angle; a change of y alone
        // would also slide b along it.
        auto shifted = [&](const Point3dArray& r, double dy) {
            Point3dArray out = r;
            for (Point3d& p : out) {
                p.x -= dy * std::sin(t);
                p.y += dy * std::cos(t);
            }
            return out;
        };
        EXPECT_TRUE(tool.overlaps(a, shifted(b, -300))) << deg;
        EXPECT_FALSE(tool.meets(a, shifted(b, 2e-5))) << deg;
    }
}
