// The box index: queries on small fixed sets (empty, one box, point and flat boxes, a huge
// box among small ones), inserting, removing and moving items, and answers equal to a scan
// of every box on random sets kept through many changes.

#include "cad/ge/BoxIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using cad::ge::BoxIndex;
using cad::ge::Extents3d;
using cad::ge::Point3d;

namespace {

// The corners are taken as given, not sorted, so box(2, 2, 1, 1) is an empty box, which one of the
// cases needs. Without z values the box lies flat in the plane z = 0.
Extents3d box(double x0, double y0, double x1, double y1, double z0 = 0, double z1 = 0)
{
    return {Point3d(x0, y0, z0), Point3d(x1, y1, z1)};
}

// The order of a query's answers depends on the index's inner layout, so they are sorted before
// being compared with ascending lists.
std::vector<uint32_t> sorted(std::vector<uint32_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

std::vector<uint32_t> found(const BoxIndex& index, const Extents3d& b)
{
    std::vector<uint32_t> out;
    index.query(b, out);
    return sorted(out);
}

std::vector<uint32_t> found(const BoxIndex& index, const Point3d& p)
{
    std::vector<uint32_t> out;
    index.query(p, out);
    return sorted(out);
}

// The reference test for the scans: two boxes meet when their ranges overlap on all three axes.
// The comparisons include equality, so ranges 0 to 1 and 1 to 2 meet at 1, just as touching boxes
// must be found by the index.
bool meets(const Extents3d& a, const Extents3d& b)
{
    return a.minPoint().x <= b.maxPoint().x && b.minPoint().x <= a.maxPoint().x && a.minPoint().y <= b.maxPoint().y
           && b.minPoint().y <= a.maxPoint().y && a.minPoint().z <= b.maxPoint().z && b.minPoint().z <= a.maxPoint().z;
}

// Builds in bulk or item by item.
BoxIndex indexOf(const std::vector<Extents3d>& boxes, bool bulk)
{
    BoxIndex index;
    // Each item is the position of its box in the list, so the expected answers can name boxes by
    // position.
    std::vector<uint32_t> items(boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
        items[i] = uint32_t(i);
    // build hands back its handles through this vector; they are dropped because the callers only
    // run queries.
    std::vector<int> handles;
    if (bulk)
        index.build(boxes, items, handles);
    else
        for (size_t i = 0; i < boxes.size(); ++i)
            index.insert(boxes[i], items[i]);
    return index;
}

// expected holds positions in boxes, in ascending order. A box the index does not take still
// counts as a position: with an empty box first, the unit box after it is item 1.
struct QueryCase {
    const char* name;
    std::vector<Extents3d> boxes;
    Extents3d query;
    std::vector<uint32_t> expected;
};

} // namespace

TEST(BoxIndex, BoxQueriesOnSmallSets)
{
    const Extents3d unit = box(0, 0, 1, 1);
    // Unit boxes with gaps of 1 between them. A query from x = 2.5 to 4.5 reaches into the boxes
    // at 2 to 3 and 4 to 5, items 1 and 2.
    const std::vector<Extents3d> row = {box(0, 0, 1, 1), box(2, 0, 3, 1), box(4, 0, 5, 1), box(6, 0, 7, 1)};
    std::vector<Extents3d> hugeAmongSmall;
    for (int i = 0; i < 50; ++i)
        hugeAmongSmall.push_back(box(i * 10.0, 0, i * 10.0 + 3, 3));
    // This becomes item 50, after the small boxes 0 to 49, and covers them all. Item 10 spans x
    // from 100 to 103, so a query at 101 to 102 finds 10 and 50, while one at 104 to 105 falls in
    // a gap and finds only 50.
    hugeAmongSmall.push_back(box(-1e9, -1e9, 1e9, 1e9));
    const QueryCase cases[] = {
        {"empty index", {}, unit, {}},
        {"one box, query inside", {unit}, box(0.2, 0.2, 0.4, 0.4), {0}},
        {"one box, query around", {unit}, box(-5, -5, 5, 5), {0}},
        {"one box, touching edge", {unit}, box(1, 0.5, 2, 0.6), {0}},
        {"one box, touching corner", {unit}, box(1, 1, 2, 2), {0}},
        {"one box, just apart", {unit}, box(1.000001, 0, 2, 1), {}},
        {"one box, apart in z", {unit}, box(0, 0, 1, 1, 0.5, 1), {}},
        {"empty query box", {unit}, Extents3d(), {}},
        {"point boxes", {box(1, 1, 1, 1), box(2, 2, 2, 2), box(3, 3, 3, 3)}, box(1.5, 1.5, 3, 3), {1, 2}},
        {"flat boxes", {box(0, 0, 10, 0), box(0, 0, 0, 10)}, box(5, -1, 6, 1), {0}},
        {"empty boxes are not held", {Extents3d(), unit, box(2, 2, 1, 1)}, box(-10, -10, 10, 10), {1}},
        {"a row, middle two", row, box(2.5, 0.5, 4.5, 0.5), {1, 2}},
        {"huge among small", hugeAmongSmall, box(101, 1, 102, 2), {10, 50}},
        {"huge among small, in a gap", hugeAmongSmall, box(104, 1, 105, 2), {50}},
    };
    for (const QueryCase& c : cases)
        for (bool bulk : {true, false}) {
            // Bulk building and single inserts may arrange the boxes differently, but have to give
            // the same answers.
            const BoxIndex index = indexOf(c.boxes, bulk);
            EXPECT_EQ(found(index, c.query), c.expected) << c.name << (bulk ? " (built)" : " (inserted)");
        }
}

TEST(BoxIndex, PointQueries)
{
    // Item 2 is a single point and item 3 a segment along y = 5 that runs through it, so one point
    // query can land on both.
    const BoxIndex index = indexOf({box(0, 0, 2, 2), box(1, 1, 3, 3), box(5, 5, 5, 5), box(0, 5, 10, 5)}, true);
    const struct {
        Point3d point;
        std::vector<uint32_t> expected;
    } cases[] = {
        {Point3d(0.5, 0.5, 0), {0}}, {Point3d(1.5, 1.5, 0), {0, 1}},
        {Point3d(2, 2, 0), {0, 1}}, // on the corner of one, inside the other
        {Point3d(3, 3, 0), {1}},    // on the far corner
        {Point3d(5, 5, 0), {2, 3}}, // the point box itself, on the flat one
        {Point3d(5, 5, 0.1), {}},   // above both
        {Point3d(4, 0, 0), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(index, c.point), c.expected) << c.point.x << "," << c.point.y << "," << c.point.z;
}

TEST(BoxIndex, RemoveAndUpdateKeepHandlesAndItems)
{
    BoxIndex index;
    // insert returns a handle, which names the entry in later calls to update, remove, box and
    // item; the second argument is the caller's own number, which queries return.
    const int a = index.insert(box(0, 0, 1, 1), 7);
    const int b = index.insert(box(10, 10, 11, 11), 8);
    const int c = index.insert(box(20, 20, 21, 21), 9);
    // An empty box is not stored: no handle is given and the size below stays 3.
    EXPECT_EQ(index.insert(Extents3d(), 10), BoxIndex::kNull);
    EXPECT_EQ(index.size(), 3);
    EXPECT_EQ(index.bounds(), box(0, 0, 21, 21));

    // Moved: found at its new place only, under the same handle and item.
    EXPECT_EQ(index.update(a, box(30, 30, 31, 31)), a);
    EXPECT_EQ(index.box(a), box(30, 30, 31, 31));
    EXPECT_EQ(index.item(a), 7u);
    EXPECT_EQ(found(index, box(0, 0, 1, 1)), std::vector<uint32_t>{});
    EXPECT_EQ(found(index, Point3d(30.5, 30.5, 0)), std::vector<uint32_t>{7});
    // The bounds shrink as well as grow: with the box at the origin moved away, the lower corner
    // goes from (0, 0) to (10, 10).
    EXPECT_EQ(index.bounds(), box(10, 10, 31, 31));

    index.remove(b);
    // Removing the null handle does nothing, so the size drops by one only, from 3 to 2.
    index.remove(BoxIndex::kNull);
    EXPECT_EQ(index.size(), 2);
    EXPECT_EQ(found(index, box(-100, -100, 100, 100)), (std::vector<uint32_t>{7, 9}));
    EXPECT_EQ(index.box(c), box(20, 20, 21, 21));

    // Moved to an empty box: dropped.
    EXPECT_EQ(index.update(c, Extents3d()), BoxIndex::kNull);
    EXPECT_EQ(found(index, box(-100, -100, 100, 100)), std::vector<uint32_t>{7});
    // Taking out the last entry must release every node and bring the bounds back to the empty
    // state.
    index.remove(a);
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.nodeCount(), 0u);
    EXPECT_FALSE(index.bounds().isValidExtents());
    EXPECT_EQ(found(index, box(-100, -100, 100, 100)), std::vector<uint32_t>{});

    // Freed nodes are used again.
    const int d = index.insert(box(1, 1, 2, 2), 11);
    EXPECT_EQ(found(index, Point3d(1, 1, 0)), std::vector<uint32_t>{11});
    EXPECT_EQ(index.item(d), 11u);
}

// Random boxes of every size (points, flat, ordinary, a few huge), built in bulk, then
// changed by inserts, removes and moves; after each round the answers to random box and
// point queries equal a scan of every box, and the index holds two nodes per item.
TEST(BoxIndex, AnswersEqualAScanThroughChanges)
{
    // The fixed seed repeats the same run with a given standard library; the distributions may
    // give other numbers with another one.
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> pos(-1000, 1000);
    std::uniform_real_distribution<double> unit(0, 1);
    // About 10% points, 10% segments along x, 77% ordinary boxes and 3% huge ones; about 80% start
    // at z = 0, the others between -10 and 10. The sizes are never negative, so no box is empty
    // and each one is really stored, which the size and handle checks below rely on.
    auto randomBox = [&] {
        const double x = pos(rng), y = pos(rng), z = unit(rng) < 0.8 ? 0.0 : pos(rng) / 100;
        const double kind = unit(rng);
        double w = 0, h = 0, d = 0;
        if (kind < 0.1) {
            // a point
        } else if (kind < 0.2) {
            w = unit(rng) * 50; // flat
        } else if (kind < 0.97) {
            w = unit(rng) * 20, h = unit(rng) * 20, d = unit(rng) * 2;
        } else {
            w = h = 1e7, d = 10; // huge
        }
        return box(x, y, x + w, y + h, z, z + d);
    };

    // A map walks its items in ascending order, so the scans below produce lists that compare
    // directly with the sorted query answers.
    std::map<uint32_t, Extents3d> held; // item -> box
    std::map<uint32_t, int> handles;
    std::vector<Extents3d> boxes;
    std::vector<uint32_t> items;
    for (uint32_t i = 0; i < 2000; ++i) {
        boxes.push_back(randomBox());
        items.push_back(i);
        held[i] = boxes.back();
    }
    BoxIndex index;
    std::vector<int> built;
    index.build(boxes, items, built);
    // The handles come back in the order of the boxes, so built[i] belongs to items[i].
    for (size_t i = 0; i < items.size(); ++i)
        handles[items[i]] = built[i];
    // Numbers of removed items are not given out again, so a stale entry would show up as an
    // unexpected item.
    uint32_t next = uint32_t(items.size());

    for (int round = 0; round < 6; ++round) {
        for (int k = 0; k < 300; ++k) {
            const double op = unit(rng);
            // Roughly 30% inserts, 30% removes and 40% moves, which keeps the number of boxes near
            // 2000. Six rounds make 1800 changes at most, so the 2000 starting boxes can't run out
            // and held.size() is not 0 where it is used as a divisor.
            if (op < 0.3 || held.empty()) {
                const Extents3d b = randomBox();
                handles[next] = index.insert(b, next);
                held[next++] = b;
            } else {
                auto it = held.begin();
                std::advance(it, long(rng() % held.size()));
                // Copied, because erasing from held invalidates the iterator while the number is
                // still needed to erase the handle.
                const uint32_t item = it->first;
                if (op < 0.6) {
                    index.remove(handles[item]);
                    held.erase(it);
                    handles.erase(item);
                } else {
                    const Extents3d b = randomBox();
                    // A move to a box that is not empty keeps its handle, so the handles map needs
                    // no change.
                    EXPECT_EQ(index.update(handles[item], b), handles[item]);
                    it->second = b;
                }
            }
        }
        ASSERT_EQ(size_t(index.size()), held.size());
        // A binary tree with n leaves, where each inner node has two children, has n - 1 inner
        // nodes: 2000 boxes need 3999 nodes.
        EXPECT_EQ(index.nodeCount(), 2 * held.size() - 1);
        Extents3d all;
        for (const auto& [item, b] : held)
            all.addExt(b);
        // Exact equality holds because bounds are only minima and maxima of stored coordinates,
        // with no rounding.
        EXPECT_EQ(index.bounds(), all);

        for (int q = 0; q < 200; ++q) {
            const double x = pos(rng), y = pos(rng), s = unit(rng) * 100;
            // The z range is narrower than that of the boxes, so some boxes are left out by z
            // alone.
            const Extents3d query = box(x, y, x + s, y + s, -5, 5);
            std::vector<uint32_t> expected;
            for (const auto& [item, b] : held)
                if (meets(b, query))
                    expected.push_back(item);
            ASSERT_EQ(found(index, query), expected) << "round " << round << " query " << q;
        }
        // Points: on a held box's corner, and anywhere.
        for (int q = 0; q < 100; ++q) {
            auto it = held.begin();
            std::advance(it, long(rng() % held.size()));
            // The corner lies exactly on a box's limit, so it checks that the index counts limits
            // as inside. A box from p to p makes meets a plain test for containing the point.
            for (const Point3d& p : {it->second.maxPoint(), Point3d(pos(rng), pos(rng), 0)}) {
                std::vector<uint32_t> expected;
                for (const auto& [item, b] : held)
                    if (meets(b, Extents3d(p, p)))
                        expected.push_back(item);
                ASSERT_EQ(found(index, p), expected) << "round " << round << " point " << q;
            }
        }
    }
}
