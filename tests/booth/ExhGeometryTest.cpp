/*
 * Exercises booth outlines in a drawing: merging, overlap and contact, mirroring, hiding of edge
 * marks, indexed search and queries. The tests place booths through the fixture, act on them
 * singly, through a list or through the shared manager, and then often build a new ExhEntity from
 * the id to check what was stored rather than what an object still holds in memory. The manager
 * calls look at the whole drawing, so a booth left over inside a test changes later counts and
 * overlaps. Lengths are in millimetres.
 */
#include "BoothTestSupport.h"

#include "booth/BoothIndex.h"

#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "db/DbDraw.h"

#include <random>

using namespace cad::db;
using boothtest::BoothTest;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

namespace exhgeometrytest {

// Outlines here are closed rings: the first point is repeated at the end, so a rectangle has five
// points.
Point3dArray pts(std::initializer_list<std::pair<double, double>> xy) { return boothtest::ring(xy); }

// Keeps order and duplicates, so a comparison by number also checks the order in which booths were
// reported.
QStringList numbersOf(const QList<ExhEntity>& booths)
{
    QStringList out;
    for (const ExhEntity& b : booths)
        out << b.numLabel().text;
    return out;
}

// Reads the visibility stored on the mark texts themselves, through a fresh ExhEntity, so flags
// changed only in b's memory don't count. The result has one entry per edge mark, in the order of
// edgeMarks().
QList<bool> markVisibility(const ExhEntity& b)
{
    QList<bool> out;
    const ExhEntity read(b.document(), b.id());
    for (const ExhLabel& m : read.edgeMarks())
        out << m.id.open<MText>(kForRead)->isVisible();
    return out;
}

// The U-shaped outline, 9000 wide, notch 3000 wide and 2000 deep open to the top.
const Point3dArray kU =
    pts({{0, 0}, {9000, 0}, {9000, 3000}, {6000, 3000}, {6000, 1000}, {3000, 1000}, {3000, 3000}, {0, 3000}, {0, 0}});

} // namespace exhgeometrytest
using namespace exhgeometrytest;

TEST_F(BoothTest, MergeTwoBoothsAlongAnEdge)
{
    ExhEntity a = booth(0, 0);
    ExhEntity b = booth(3000, 0);
    ASSERT_TRUE(a.mergeWith(b, true));
    EXPECT_TRUE(a.hasMeger());
    EXPECT_TRUE(b.id().isErased());
    ExhEntity m(doc(), a.id());
    ASSERT_EQ(m.edge().points.size(), 5u); // four corners and the closing point
    // Two booths of 3000 x 3000 give 18e6.
    EXPECT_NEAR(m.exhArea(), 18e6, 1e-3);
    EXPECT_EQ(m.edgeMarks().size(), 4);
    EXPECT_EQ(definitions(), 1);
    // The outline is now 6000 wide while width() still says 3000, so the extent of a merged booth
    // must be taken from its outline.
    EXPECT_EQ(m.width(), 3000); // the sizes are kept
}

TEST_F(BoothTest, MergeWithAnEmptyOutlineChangesNothing)
{
    ExhEntity a = booth(0, 0);
    // No size or outline is set, so there is nothing to merge with; the call has to return false
    // and leave a unmarked as merged.
    ExhEntity empty(doc());
    const Point3dArray before = a.edge().points;
    EXPECT_FALSE(a.mergeWith(empty, false));
    EXPECT_FALSE(a.hasMeger());
    EXPECT_EQ(a.edge().points.size(), before.size());
}

TEST_F(BoothTest, OverlapTouchAndContainment)
{
    ExhEntity a = booth(0, 0, 6000, 6000, QStringLiteral("A"));
    ExhEntity side = booth(6000, 0, 3000, 3000, QStringLiteral("S"));      // shares part of an edge
    ExhEntity inside = booth(1000, 1000, 1000, 1000, QStringLiteral("I")); // wholly inside a
    ExhEntity far = booth(20000, 0, 3000, 3000, QStringLiteral("F"));
    EXPECT_TRUE(a.isAdjacent(side));
    EXPECT_FALSE(a.isAdjacent(far));
    QList<ExhEntity> found;
    // side starts at x = 6000, exactly where a ends. Sharing an edge counts as adjacent but not as
    // overlapping.
    EXPECT_FALSE(side.findOverlaps({a, far}, found));
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(a.findOverlaps({side, inside, inside, far}, found));
    EXPECT_EQ(numbersOf(found), QStringList{QStringLiteral("I")}); // twice in the list, once found
    // Both partners of an overlap are reported, in the order they are met: a comes first in the
    // list and brings in I, then inside brings in A.
    EXPECT_EQ(numbersOf(ExhMan::findOverlapping({a, side, inside, far})),
              (QStringList{QStringLiteral("I"), QStringLiteral("A")}));

    // findTouching skips the booth's own id, whatever that entry's outline is.
    ExhEntity moved(a);
    moved.edge().worldPoints = side.edge().worldPoints;
    // The result is an index into the list. Entry 0 has a's id and is passed over, entry 1 is
    // apart from a, so side at entry 2 is the answer; -1 means none touches.
    EXPECT_EQ(a.findTouching({moved, far, side}), 2);
    EXPECT_EQ(a.findTouching({far}), -1);
}

TEST_F(BoothTest, UNotchNeighbourDoesNotOverlap)
{
    ExhEntity u = shaped(0, 0, kU, QStringLiteral("U"));
    // Spans x 3500 to 5500 and y 1500 to 3000, within the notch at x 3000 to 6000 above y = 1000.
    // Comparing bounding boxes alone would report an overlap here.
    ExhEntity inNotch = booth(3500, 1500, 2000, 1500, QStringLiteral("N")); // inside the U's box, not the U
    EXPECT_TRUE(ExhMan::findOverlapping({u, inNotch}).isEmpty());
    // Spans x 2000 to 4000, so it covers the last 1000 of the U's left arm, which ends at x =
    // 3000.
    ExhEntity across = booth(2000, 1500, 2000, 1000, QStringLiteral("X"));
    EXPECT_EQ(numbersOf(ExhMan::findOverlapping({u, across})), (QStringList{QStringLiteral("X"), QStringLiteral("U")}));
}

TEST_F(BoothTest, ContainsEntity)
{
    ExhEntity a = booth(0, 0);
    const ObjectId in = doc()->dbDraw()->addLine(QString(), 100, 100, 500, 500)->objectId();
    // Starts inside the booth but ends at x = 5000, beyond its right side at 3000; an entity must
    // lie inside entirely to be contained.
    const ObjectId out = doc()->dbDraw()->addLine(QString(), 100, 100, 5000, 500)->objectId();
    EXPECT_TRUE(a.containsEntity(in));
    EXPECT_FALSE(a.containsEntity(out));
    EXPECT_FALSE(a.containsEntity(ObjectId()));
}

TEST_F(BoothTest, MirrorAboutAVerticalLine)
{
    ExhEntity b(doc());
    b.setSize(3000, 3000);
    b.setBasePoint(Point3d(1000, 0, 0));
    b.mirror(Point3d(1000, 0, 0), Point3d(1000, 10, 0));
    // Outline points are relative to the base point, which lies on the mirror axis and stays put.
    // The expected ring runs clockwise, so code reading mirrored outlines must not rely on a
    // counter-clockwise direction.
    const Point3dArray want = pts({{0, 0}, {-3000, 0}, {-3000, 3000}, {0, 3000}, {0, 0}});
    ASSERT_EQ(b.edge().points.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(b.edge().points[i].isEqualTo(want[i])) << i;
}

TEST_F(BoothTest, MirrorBoothsDeleteOrKeep)
{
    ExhEntity a = booth(1000, 0, 3000, 3000, QStringLiteral("M"));
    const ObjectId line = doc()->dbDraw()->addLine(QString(), 0, 0, 10, 10)->objectId();
    // A line marked as a booth: no booth, it stays with the other objects.
    const ObjectId marked = doc()->dbDraw()->addLine(QString(), 0, 0, 20, 10)->objectId();
    doc()->dbDict()->setXData(marked, QStringLiteral("objtype"), QStringLiteral("lumo_exh"));
    ObjectIdArray ids{line, a.id(), marked};
    const ObjectIdArray made = ExhMan(doc()).mirrorBooths(ids, Point3d(1000, 0, 0), Point3d(1000, 10, 0), true);
    ASSERT_EQ(made.size(), 1u);
    // The list is changed by the call: the mirrored booth is taken out and the other objects stay
    // in their order, left for the caller to handle.
    EXPECT_EQ(ids, (ObjectIdArray{line, marked}));
    EXPECT_FALSE(marked.isErased());
    EXPECT_TRUE(a.id().isErased());
    ExhEntity m(doc(), made[0]);
    EXPECT_TRUE(m.basePoint().isEqualTo(Point3d(1000, 0, 0)));
    // The booth covered x 1000 to 4000; reflected about x = 1000 it covers -2000 to 1000.
    EXPECT_TRUE(m.extents().minPoint().isEqualTo(Point3d(-2000, 0, 0)));
    EXPECT_EQ(m.numLabel().text, QStringLiteral("M"));
    EXPECT_EQ(m.edgeMarks().size(), 4);
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 1);
    EXPECT_EQ(definitions(), 1);

    ObjectIdArray keep{m.id()};
    ExhMan(doc()).mirrorBooths(keep, Point3d(1000, 0, 0), Point3d(1000, 10, 0), false);
    EXPECT_TRUE(keep.empty());
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 2); // two booths at the same base point
}

TEST_F(BoothTest, ExtentsOf)
{
    // An empty list yields invalid extents, so callers must check validity before using the corner
    // points.
    EXPECT_FALSE(ExhEntity::extentsOf({}).isValidExtents());
    const cad::ge::Extents3d e = ExhEntity::extentsOf({booth(0, 0), booth(5000, 1000)});
    EXPECT_TRUE(e.minPoint().isEqualTo(Point3d(0, 0, 0)));
    EXPECT_TRUE(e.maxPoint().isEqualTo(Point3d(8000, 4000, 0)));
}

TEST_F(BoothTest, AutoHideMarksBetweenNeighbours)
{
    ExhEntity a = booth(0, 0);
    ExhEntity b = booth(3000, 0);
    ExhEntity alone = booth(20000, 0);
    ExhStyleMan::exhMan().autoHideAllMarks();
    // a's right mark and b's left mark lie across the other booth.
    EXPECT_EQ(markVisibility(a), (QList<bool>{true, false, true, true}));
    EXPECT_EQ(markVisibility(b), (QList<bool>{true, true, true, false}));
    EXPECT_EQ(markVisibility(alone), (QList<bool>{true, true, true, true}));

    // The member form against a list gives the same, and never shows a hidden mark.
    ExhEntity fresh(doc(), a.id());
    // b is left out of the list on purpose: against these booths no mark of a needs hiding, so
    // mark 1 staying hidden shows that this form only ever hides. The call still returns true.
    EXPECT_TRUE(fresh.autoHideMarks({ExhEntity(doc(), a.id()), ExhEntity(doc(), alone.id())}));
    EXPECT_EQ(markVisibility(a), (QList<bool>{true, false, true, true}));
}

// Hiding again changes nothing, so nothing is written and the drawing stays unchanged; a
// mark hidden by hand where it should show is shown again, in one undo step.
TEST_F(BoothTest, AutoHideWritesOnlyTheMarksItChanges)
{
    ExhEntity a = booth(0, 0);
    ExhEntity b = booth(3000, 0);
    ExhEntity alone = booth(20000, 0);
    ExhStyleMan::exhMan().autoHideAllMarks();
    // Marks the current state as saved, so isModified() below reports only what the second pass
    // writes.
    db->setSaved();
    db->startUndoRecord();
    ExhStyleMan::exhMan().autoHideAllMarks();
    EXPECT_FALSE(db->isModified());

    ExhEntity hand(doc(), alone.id());
    hand.edgeMarks()[0].visible = false;
    // The flag set above lives in the object; this call puts it into the drawing.
    writeLabelsVisibility(hand.edgeMarks());
    // Saving and opening a new undo record after the hand edit separates it from the automatic
    // pass. The undo below then returns to the hand-hidden mark, which is also the saved state.
    db->setSaved();
    db->startUndoRecord();
    ExhStyleMan::exhMan().autoHideAllMarks();
    EXPECT_TRUE(db->isModified());
    EXPECT_EQ(markVisibility(alone), (QList<bool>{true, true, true, true}));
    EXPECT_EQ(markVisibility(a), (QList<bool>{true, false, true, true}));
    db->undo();
    EXPECT_EQ(markVisibility(alone), (QList<bool>{false, true, true, true}));
    EXPECT_FALSE(db->isModified());
}

TEST_F(BoothTest, AutoHideOnlyBoothLeavesMarks)
{
    ExhEntity a = booth(0, 0);
    ExhStyleMan::exhMan().autoHideAllMarks();
    EXPECT_EQ(markVisibility(a), (QList<bool>{true, true, true, true}));
    EXPECT_FALSE(ExhStyleMan::exhMan().autoHideMarks(ObjectId()));
    // True even though no mark had to change; only the null id above gives false.
    EXPECT_TRUE(ExhStyleMan::exhMan().autoHideMarks(a.id()));
}

// The indexed forms answer as the pairwise ones on a hall of rectangles, L shapes and overlaps.
TEST_F(BoothTest, IndexedAnswersEqualPairwise)
{
    // The fixed seed repeats the same layout on each run with a given standard library. The
    // distribution's mapping is not fixed by the standard, so another library may produce a
    // different hall.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> jitter(0, 9);
    QList<ExhEntity> booths;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            // Booths touch within blocks of four columns and three rows, with 2000 wide aisles
            // between blocks: column 3 ends at 12000 and column 4 starts at 14000.
            const double x = c * 3000 + (c / 4) * 2000;
            const double y = r * 3000 + (r / 3) * 2000;
            const int k = jitter(rng);
            const QString n = QStringLiteral("%1-%2").arg(r).arg(c);
            if (k == 0)
                booths.append(shaped(
                    x, y, pts({{0, 0}, {3000, 0}, {3000, 1500}, {1500, 1500}, {1500, 3000}, {0, 3000}, {0, 0}}), n));
            else if (k == 1)
                booths.append(booth(x + 1000, y + 500, 3000, 2000, n)); // overlaps neighbours
            else
                booths.append(booth(x, y, 3000, 3000, n));
        }
    // One list collects the results of all calls, and a booth already in it is not added again,
    // which makes it comparable with findOverlapping, order included.
    QList<ExhEntity> pairwise;
    for (const ExhEntity& b : booths)
        b.findOverlaps(booths, pairwise);
    EXPECT_FALSE(pairwise.isEmpty());
    EXPECT_EQ(numbersOf(ExhMan::findOverlapping(booths)), numbersOf(pairwise));

    QList<QList<bool>> expected;
    for (ExhEntity b : booths) {
        // The member form never shows a hidden mark, so each booth must start with all marks shown
        // and written before its expected state is taken.
        setLabelsVisible(b.edgeMarks(), true);
        writeLabelsVisibility(b.edgeMarks());
        b.autoHideMarks(booths);
        expected << markVisibility(b);
    }
    ExhStyleMan::exhMan().autoHideAllMarks();
    for (int i = 0; i < booths.size(); ++i)
        EXPECT_EQ(markVisibility(booths[i]), expected[i]) << i;
}

// One booth a hundred kilometres wide among ordinary ones keeps the index small and is
// still found: it overlaps every booth it covers.
TEST_F(BoothTest, HugeBoothKeepsTheIndexSmall)
{
    QList<ExhEntity> booths;
    // A 4000 pitch leaves gaps of 1000 between the small booths, so their only overlaps are with
    // the huge one.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c)
            booths.append(booth(c * 4000.0, r * 4000.0, 3000, 3000, QStringLiteral("%1-%2").arg(r).arg(c)));
    booths.append(booth(-1000, -1000, 1e8, 1e8, QStringLiteral("huge")));
    const BoothIndex index(booths);
    // For 201 booths the limit is 804 entries, however much area the huge one covers.
    EXPECT_LE(index.entryCount(), size_t(4 * booths.size()));
    std::vector<int> near;
    index.candidates(booths[57].extents(), near);
    // Booth 57 is row 2, column 17. The index offers only itself and the huge booth, which was
    // appended last at position 200.
    EXPECT_EQ(near, (std::vector<int>{57, int(booths.size()) - 1}));
    EXPECT_EQ(ExhMan::findOverlapping(booths).size(), booths.size());
}

TEST_F(BoothTest, QueriesByStyleAndIds)
{
    ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A1"));
    ExhEntity b = booth(3000, 0, 3000, 3000, QStringLiteral("B1"), QStringLiteral("光地"));
    ExhEntity gone = booth(6000, 0, 3000, 3000, QStringLiteral("G"));
    ExhEntity::eraseExh(gone.id());
    const ObjectId line = doc()->dbDraw()->addLine(QString(), 0, 0, 1, 1)->objectId();
    ExhMan& man = ExhStyleMan::exhMan();

    EXPECT_EQ(man.query().ids(), (ObjectIdArray{a.id(), b.id()}));
    EXPECT_EQ(man.query(QStringLiteral("光地")).ids(), ObjectIdArray{b.id()});
    // A style has to match as a whole; its first character alone finds nothing.
    EXPECT_TRUE(man.query(QStringLiteral("光")).empty());
    // A query over given ids keeps their order and repeats, and drops the line and the erased
    // booth.
    EXPECT_EQ(man.query({line, b.id(), a.id(), b.id(), gone.id()}).ids(), (ObjectIdArray{b.id(), a.id(), b.id()}));
    EXPECT_EQ(man.query({line, a.id(), b.id()}, QStringLiteral("标摊")).ids(), ObjectIdArray{a.id()});
    // An extra condition, asked first.
    EXPECT_EQ(man.query(QString(), TCondition::create(QStringLiteral("展位-光地"))).ids(), ObjectIdArray{b.id()});

    const DvQueryResultExt all = man.query();
    EXPECT_EQ(all.numbers(), (QStringList{QStringLiteral("A1"), QStringLiteral("B1")}));
    EXPECT_TRUE(all.hasNumber(QStringLiteral("A1")));
    // Numbers are compared exactly, with case and spaces counting, and the number of an erased
    // booth is no longer present.
    for (const char* near : {"a1", " A1", "A1 ", "G"})
        EXPECT_FALSE(all.hasNumber(QString::fromLatin1(near))) << near;
    EXPECT_EQ(numbersOf(all.booths()), (QStringList{QStringLiteral("A1"), QStringLiteral("B1")}));
}

TEST_F(BoothTest, QueriesOfAnEmptyDrawing)
{
    const DvQueryResultExt all = ExhStyleMan::exhMan().query();
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(all.numbers().isEmpty());
    EXPECT_FALSE(all.hasNumber(QString()));
    ExhStyleMan::exhMan().autoHideAllMarks();
    EXPECT_TRUE(all.booths().isEmpty());
}

TEST_F(BoothTest, MergeBoothsResults)
{
    // One booth: nothing.
    ExhEntity a = booth(0, 0, 3000, 3000, QStringLiteral("A"));
    EXPECT_EQ(ExhMan::mergeBooths({a}), ExhMan::MergeResult::NotEnoughBooths);

    // A chain a-b-c listed out of order merges into the first, keeping its number.
    ExhEntity b = booth(3000, 0, 3000, 3000, QStringLiteral("B"));
    ExhEntity c = booth(6000, 0, 3000, 3000, QStringLiteral("C"));
    ExhEntity stray = booth(20000, 0, 3000, 3000, QStringLiteral("S"));
    const int before = definitions();
    // stray touches none of the others, so the whole merge is refused and the booths that could
    // have joined stay as they were.
    EXPECT_EQ(ExhMan::mergeBooths({a, c, stray, b}), ExhMan::MergeResult::Failed);
    EXPECT_EQ(definitions(), before);
    EXPECT_FALSE(a.id().isErased());
    ExhEntity merged(doc());
    // a and c don't touch until b joins them, so merging can't simply follow the list order.
    ASSERT_EQ(ExhMan::mergeBooths({a, c, b}, &merged), ExhMan::MergeResult::Merged);
    EXPECT_TRUE(a.id().isErased() && b.id().isErased() && c.id().isErased());
    ExhEntity m(doc(), merged.id());
    EXPECT_EQ(m.numLabel().text, QStringLiteral("A"));
    EXPECT_EQ(m.edge().points.size(), 5u);
    EXPECT_NEAR(m.exhArea(), 27e6, 1e-3);
    QStringList marks;
    for (const ExhLabel& l : m.edgeMarks())
        marks << l.text;
    // Sorted because the order of the edges is not what is being checked. The texts are metres:
    // the 9000 x 3000 outline gives 9 and 3 twice each.
    marks.sort();
    EXPECT_EQ(marks, (QStringList{QStringLiteral("3"), QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("9")}));
    EXPECT_EQ(ExhStyleMan::exhMan().query().size(), 2u);
    EXPECT_EQ(definitions(), 2);
}

// Booths turned together with the rotate command (their references turned, far from the
// origin) keep their contacts: a wide booth under two in a T and a tall one beside them
// show no overlap at any angle, and all four merge into one 9 × 6 m outline.
TEST_F(BoothTest, TurnedBoothsInATJunctionTouchAndMerge)
{
    for (int step = 0; step <= 18; ++step) {
        const double deg = 5.0 * step;
        SCOPED_TRACE(deg);
        // Coordinates this large, once rotated, carry rounding errors, so shared edges no longer
        // coincide exactly and the contact tests need a tolerance.
        const Point3d o(187654.3, 76543.2, 0);
        QList<ExhEntity> booths{booth(o.x, o.y, 6000, 3000, QStringLiteral("A")),
                                booth(o.x, o.y + 3000, 3000, 3000, QStringLiteral("B")),
                                booth(o.x + 3000, o.y + 3000, 3000, 3000, QStringLiteral("C")),
                                booth(o.x + 6000, o.y, 3000, 6000, QStringLiteral("D"))};
        const auto turn =
            cad::ge::Matrix3d::rotation(deg * M_PI / 180, cad::ge::Vector3d::kZAxis(), Point3d(1000, 2000, 0));
        for (ExhEntity& b : booths) {
            b.id().open<BlockReference>(kForWrite)->transformBy(turn);
            // Only the block reference was turned; the object still holds the old world points and
            // has to be read again.
            b = ExhEntity(doc(), b.id());
        }
        QList<ExhEntity> damaged;
        EXPECT_TRUE(numbersOf(ExhStyleMan::exhMan().checkOverlaps(&damaged)).isEmpty());
        EXPECT_TRUE(damaged.isEmpty());
        EXPECT_TRUE(booths[0].isAdjacent(booths[1]));
        EXPECT_TRUE(booths[1].isAdjacent(booths[2]));
        // B ends at 3000 from the corner and D starts at 6000, with C between them.
        EXPECT_FALSE(booths[1].isAdjacent(booths[3]));
        ExhEntity merged(doc());
        ASSERT_EQ(ExhMan::mergeBooths(booths, &merged), ExhMan::MergeResult::Merged);
        const ExhEntity m(doc(), merged.id());
        EXPECT_EQ(m.numLabel().text, QStringLiteral("A"));
        // 18e6 + 9e6 + 9e6 + 18e6 = 54e6; the tolerance is wider than in the unturned tests
        // because of the rotation.
        EXPECT_NEAR(m.exhArea(), 54e6, 1);
        // The corners where booths met along a straight side must be gone, leaving four corners
        // and the closing point.
        EXPECT_EQ(m.edge().points.size(), 5u);
        // The next angle places its booths at the same spot, and checkOverlaps would count this
        // one against them.
        ExhEntity::eraseExh(m.id());
    }
}
