#include "ViewTestSupport.h"

#include "cad/db/Text.h"
#include "cad/gs/Device.h"
#include "view/GripManager.h"
#include "view/PointInput.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace viewtest;
using cad::db::ObjectId;
using cad::db::ObjectIdArray;
using cad::ge::Point3d;

namespace griptest {

// Lines and a circle in a view of one unit a pixel; objects are selected through the
// editor's working selection, as clicks select them.
class Grips : public UnitPixelDrawing {
public:
    void show() { UnitPixelDrawing::show(false); }
    void select(const ObjectIdArray& ids)
    {
        auto set = cad::ed::SelectionSet::create(db);
        for (const ObjectId& id : ids)
            set->append(id);
        w.view->editor().setWorkingSelectionSet(set);
        w.view->editor().selectionChanged();
    }
    GripManager& grips() { return w.view->editor().gripManager(); }
    size_t visibleGrips()
    {
        size_t n = 0;
        for (int s = GripManager::kWarm; s <= GripManager::kDragImage; ++s) {
            GripManager::Grips g;
            grips().gripsWithStatus(GripManager::Status(s), g);
            for (const GripManager::GripData* d : g)
                n += !d->invisible;
        }
        return n;
    }
    GripManager::Status statusAt(const Point3d& p)
    {
        GripManager::Grips g;
        const QPoint px = w.toPixel(p);
        grips().gripsAt(px.x(), px.y(), g);
        EXPECT_FALSE(g.empty());
        return g.empty() ? GripManager::kWarm : g.front()->status;
    }
    // The colour of a palette index as the view draws it.
    QColor paletteColor(int index) const
    {
        const cad::gs::ColorRef c = w.view->device()->underlyingDevice()->logicalPalette()[size_t(index)];
        return QColor(cad::gs::redOf(c), cad::gs::greenOf(c), cad::gs::blueOf(c));
    }
    // Pixels of a colour in the grip square around a point.
    int pixelsOf(const QImage& image, const Point3d& at, const QColor& color)
    {
        const QPoint c = w.toPixel(at);
        int n = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const QColor p(image.pixel(c + QPoint(dx, dy)));
                n += std::abs(p.red() - color.red()) < 24 && std::abs(p.green() - color.green()) < 24
                     && std::abs(p.blue() - color.blue()) < 24;
            }
        return n;
    }
    void click(const QPoint& p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w.move(p, Qt::NoButton, mods);
        w.press(p, Qt::LeftButton, mods);
        w.release(p, Qt::LeftButton, mods);
    }
};

} // namespace griptest

using namespace griptest;

TEST_F(Grips, SelectedObjectsShowTheirGripPointsUpToTheLimit)
{
    ObjectIdArray lines;
    for (int i = 0; i < 101; ++i)
        lines.push_back(appendTo(ms, line(Point3d(300, 200 + i, 0), Point3d(320, 200 + i, 0))));
    const ObjectId circle = addCircle(db, Point3d(500, 300, 0), 20);
    show();
    ASSERT_EQ(grips().gripObjectLimit(), 100);
    select({lines[0], circle});
    EXPECT_EQ(grips().numObjects(), 2u);
    EXPECT_EQ(grips().gripsOf(lines[0])->size(), 3u); // ends and midpoint
    EXPECT_EQ(grips().gripsOf(circle)->size(), 5u);   // centre and quadrants

    select(ObjectIdArray(lines.begin(), lines.begin() + 100));
    EXPECT_EQ(grips().numObjects(), 100u);
    select(lines);
    EXPECT_EQ(grips().numObjects(), 0u) << "more than GRIPOBJLIMIT objects show no grips";
    EXPECT_TRUE(grips().isDisabled());
    select(ObjectIdArray(lines.begin(), lines.begin() + 100));
    EXPECT_EQ(grips().numObjects(), 100u);

    w.view->unselect();
    EXPECT_EQ(grips().numObjects(), 0u);
}

TEST_F(Grips, GripsAtOnePlaceAreSharedAndDrawnOnce)
{
    const ObjectId a = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    const ObjectId b = appendTo(ms, line(Point3d(400, 300, 0), Point3d(400, 400, 0)));
    show();
    select({a, b});
    EXPECT_EQ(visibleGrips(), 5u);
    GripManager::Grips at;
    const QPoint p = w.toPixel(Point3d(400, 300, 0));
    grips().gripsAt(p.x(), p.y(), at);
    ASSERT_EQ(at.size(), 2u);
    EXPECT_TRUE(at[0]->shared && at[1]->shared);
    EXPECT_NE(at[0]->invisible, at[1]->invisible);
}

TEST_F(Grips, HitTestReachesGripSizePixels)
{
    const ObjectId a = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    show();
    select({a});
    const QPoint p = w.toPixel(Point3d(300, 300, 0));
    const struct {
        QPoint offset;
        bool hit;
    } cases[] = {{{0, 0}, true},  {{5, 5}, true},   {{-5, -5}, true}, {{6, 0}, false},
                 {{0, 6}, false}, {{-6, 0}, false}, {{5, -6}, false}};
    for (const auto& c : cases) {
        GripManager::Grips g;
        grips().gripsAt(p.x() + c.offset.x(), p.y() + c.offset.y(), g);
        EXPECT_EQ(!g.empty(), c.hit) << c.offset.x() << "," << c.offset.y();
    }
}

// The real view: the squares in their colours, warm, under the cursor and hot; Shift-clicks
// toggle hot and warm; leaving a grip makes it warm again.
TEST_F(Grips, HoverAndShiftClicksShowInTheirColours)
{
    const ObjectId a = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    show();
    select({a});
    const Point3d end(300, 300, 0), mid(350, 300, 0);
    QImage image = w.view->grabFramebuffer();
    EXPECT_GT(pixelsOf(image, end, paletteColor(160)), 50);

    w.move(w.toPixel(end) + QPoint(2, -2));
    EXPECT_EQ(statusAt(end), GripManager::kHover);
    image = w.view->grabFramebuffer();
    EXPECT_GT(pixelsOf(image, end, paletteColor(3)), 50);
    EXPECT_GT(pixelsOf(image, mid, paletteColor(160)), 50);

    w.move(w.toPixel(end) + QPoint(30, 30));
    EXPECT_EQ(statusAt(end), GripManager::kWarm);

    click(w.toPixel(end), Qt::ShiftModifier);
    EXPECT_EQ(statusAt(end), GripManager::kHot);
    w.move(w.toPixel(end) + QPoint(30, 30));
    EXPECT_GT(pixelsOf(w.view->grabFramebuffer(), end, paletteColor(1)), 50);
    click(w.toPixel(end), Qt::ShiftModifier);
    EXPECT_EQ(statusAt(end), GripManager::kWarm);
    EXPECT_EQ(w.view->selectedIds(), ObjectIdArray{a}) << "clicks on grips leave the selection alone";
}

// Objects dragged away by a command (move) take their grips along: none stays at the old
// place while the preview follows the cursor.
TEST_F(Grips, GripsOfObjectsDraggedAwayGoWithThem)
{
    const ObjectId id = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    show();
    select({id});
    const QColor warm = paletteColor(160);
    ASSERT_GT(pixelsOf(w.view->grabFramebuffer(), Point3d(400, 300, 0), warm), 50);
    setPointInputView(w.view);
    ScopedCommand drag(QStringLiteral("vtdrag"), 1, [&](cad::ed::CommandContext*) {
        dragEntities({id}, Point3d(300, 300, 0), kDragHide, QString(), cad::ge::Extents3d());
    });
    int during = -1;
    w.script({[&] {
        w.move(w.toPixel(Point3d(350, 200, 0)));
        w.settle();
        during = pixelsOf(w.view->grabFramebuffer(), Point3d(400, 300, 0), warm);
        w.escape();
    }});
    w.view->executeCommand(QStringLiteral("vtdrag"), false);
    setPointInputView(nullptr);
    EXPECT_EQ(during, 0);
    // The command ends with the selection cleared; nothing is left hidden.
    EXPECT_FALSE(grips().areGripsHidden(id));
}

namespace griptest {

// A click on a grip, then the answers of the stretch prompts, one step a prompt.
class Stretch : public Grips {
public:
    void stretchFrom(const Point3d& grip, std::vector<std::function<void()>> answers)
    {
        w.script(std::move(answers));
        click(w.toPixel(grip));
        w.settle();
    }
    std::function<void()> pick(const Point3d& p)
    {
        return [this, p] {
            const QPoint px = w.toPixel(p);
            w.move(px);
            w.press(px);
            w.release(px);
        };
    }
    std::function<void()> typed(const QString& text)
    {
        return [this, text] {
            w.type(text);
            w.enter();
        };
    }
    std::function<void()> escape()
    {
        return [this] { w.escape(); };
    }
    template <class T>
    cad::db::ObjectPtr<T> read(const ObjectId& id)
    {
        return id.open<T>(cad::db::kForRead);
    }
    std::vector<cad::db::ObjectPtr<cad::db::Line>> linesOfModelSpace()
    {
        std::vector<cad::db::ObjectPtr<cad::db::Line>> out;
        auto block = ms.open<cad::db::BlockTableRecord>(cad::db::kForRead);
        for (const ObjectId& id : block->entityIds())
            if (auto l = id.tryOpen<cad::db::Line>(cad::db::kForRead))
                out.push_back(l);
        return out;
    }
};

} // namespace griptest

TEST_F(Stretch, EachKindMovesTheGripPointItWasStretchedBy)
{
    const ObjectId lineId = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    const ObjectId poly = appendTo(ms, polyline({{{300, 200}, 0.5}, {{400, 200}, 0.0}, {{400, 100}, 0.0}}));
    const ObjectId circle = addCircle(db, Point3d(520, 300, 0), 20);
    auto text = cad::db::Text::createObject();
    text->setDatabaseDefaults(db.get());
    text->setPosition(Point3d(250, 400, 0));
    text->setHeight(10);
    text->setTextString(QStringLiteral("A01"));
    const ObjectId textId = appendTo(ms, text);
    const ObjectId boothBlock = newBlock(db, QStringLiteral("BOOTH-A01"));
    appendTo(boothBlock, polyline({{{0, 0}, 0.0}, {{30, 0}, 0.0}, {{30, 30}, 0.0}, {{0, 30}, 0.0}}));
    const ObjectId booth = appendTo(ms, reference(boothBlock, Point3d(500, 420, 0), 1.0));
    show();
    select({lineId, poly, circle, textId, booth});
    EXPECT_EQ(grips().gripsOf(booth)->size(), 1u) << "a booth shows its insertion grip";

    stretchFrom(Point3d(400, 300, 0), {pick(Point3d(420, 350, 0))});
    EXPECT_EQ(read<cad::db::Line>(lineId)->endPoint(), Point3d(420, 350, 0));
    EXPECT_EQ(read<cad::db::Line>(lineId)->startPoint(), Point3d(300, 300, 0));

    stretchFrom(Point3d(400, 200, 0), {pick(Point3d(410, 190, 0))});
    EXPECT_EQ(read<cad::db::Polyline>(poly)->getPointAt(1), Point3d(410, 190, 0));
    EXPECT_EQ(read<cad::db::Polyline>(poly)->getBulgeAt(0), 0.5) << "the vertex keeps its arc's bulge";

    stretchFrom(Point3d(540, 300, 0), {pick(Point3d(560, 300, 0))});
    EXPECT_NEAR(read<cad::db::Circle>(circle)->radius(), 40.0, 1e-9) << "a quadrant grip changes the radius";
    EXPECT_EQ(read<cad::db::Circle>(circle)->center(), Point3d(520, 300, 0));

    stretchFrom(Point3d(250, 400, 0), {pick(Point3d(270, 420, 0))});
    EXPECT_EQ(read<cad::db::Text>(textId)->position(), Point3d(270, 420, 0));

    stretchFrom(Point3d(500, 420, 0), {pick(Point3d(550, 440, 0))});
    EXPECT_EQ(read<cad::db::BlockReference>(booth)->position(), Point3d(550, 440, 0)) << "the whole booth moves";

    EXPECT_EQ(w.view->selectedIds(), (ObjectIdArray{lineId, poly, circle, textId, booth}));
    GripManager::Grips hot;
    grips().gripsWithStatus(GripManager::kHot, hot);
    EXPECT_TRUE(hot.empty());
}

TEST_F(Stretch, OneUndoTakesBackAStretchOfSharedGrips)
{
    const ObjectId a = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    const ObjectId b = appendTo(ms, line(Point3d(400, 300, 0), Point3d(400, 400, 0)));
    show();
    select({a, b});
    stretchFrom(Point3d(400, 300, 0), {pick(Point3d(430, 320, 0))});
    EXPECT_EQ(read<cad::db::Line>(a)->endPoint(), Point3d(430, 320, 0));
    EXPECT_EQ(read<cad::db::Line>(b)->startPoint(), Point3d(430, 320, 0));
    // The grips show at the new place.
    w.move(w.toPixel(Point3d(480, 380, 0)));
    EXPECT_GT(pixelsOf(w.view->grabFramebuffer(), Point3d(430, 320, 0), paletteColor(160)), 50);
    EXPECT_EQ(statusAt(Point3d(430, 320, 0)), GripManager::kWarm);

    db->undo();
    w.settle();
    EXPECT_EQ(read<cad::db::Line>(a)->endPoint(), Point3d(400, 300, 0));
    EXPECT_EQ(read<cad::db::Line>(b)->startPoint(), Point3d(400, 300, 0));
    EXPECT_EQ(statusAt(Point3d(400, 300, 0)), GripManager::kWarm) << "the grips follow the undo";
}

TEST_F(Stretch, KeywordsOfTheStretchPrompt)
{
    const Point3d start(300, 300, 0), end(400, 300, 0);
    const ObjectId id = appendTo(ms, line(start, end));
    show();
    select({id});
    const Point3d a(420, 350, 0), b(440, 250, 0);
    struct Case {
        const char* name;
        std::vector<std::function<void()>> answers;
        Point3d end;                     // of the line afterwards
        std::vector<Point3d> copiesEnds; // of the copies placed
    };
    const std::vector<Case> cases = {
        {"EscapeChangesNothing", {escape()}, end, {}},
        {"EnterChangesNothing", {typed(QString())}, end, {}},
        {"ExitBeforeAPointChangesNothing", {typed(QStringLiteral("X"))}, end, {}},
        {"BasePointAsksForANewBase",
         {typed(QStringLiteral("B")), pick(Point3d(390, 300, 0)), pick(a)},
         Point3d(430, 350, 0),
         {}},
        {"CopyPlacesStretchedCopiesUntilEnter",
         {typed(QStringLiteral("C")), pick(a), pick(b), typed(QString())},
         end,
         {a, b}},
        {"UndoTakesBackTheLastCopy",
         {typed(QStringLiteral("c")), pick(a), pick(b), typed(QStringLiteral("U")), typed(QStringLiteral("x"))},
         end,
         {a}},
        {"EscapeKeepsTheCopiesPlaced", {typed(QStringLiteral("Copy")), pick(b), escape()}, end, {b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stretchFrom(end, c.answers);
        std::vector<Point3d> copies;
        for (const auto& l : linesOfModelSpace())
            if (l->objectId() != id) {
                EXPECT_EQ(l->startPoint(), start);
                copies.push_back(l->endPoint());
            }
        EXPECT_EQ(read<cad::db::Line>(id)->endPoint(), c.end);
        EXPECT_EQ(copies, c.copiesEnds);
        GripManager::Grips hot;
        grips().gripsWithStatus(GripManager::kDragImage, hot);
        EXPECT_TRUE(hot.empty()) << "the grips are warm again";
        // One undo takes back the stretch with every copy it placed (Escape included).
        if (c.end != end || !c.copiesEnds.empty())
            db->undo();
        w.settle();
        ASSERT_EQ(linesOfModelSpace().size(), 1u);
        ASSERT_EQ(read<cad::db::Line>(id)->endPoint(), end);
    }
}

// A typed distance at the stretch prompt goes from the grip toward the preview's point, as
// at every other point prompt, with ortho too; one too far out is refused and asked again.
TEST_F(Stretch, TypedDistanceGoesTowardThePreview)
{
    const Point3d start(300, 300, 0), end(400, 300, 0);
    const ObjectId id = appendTo(ms, line(start, end));
    show();
    select({id});
    const struct {
        const char* what;
        bool ortho;
        Point3d pointer;
        const char* typed;
        Point3d expected;
    } cases[] = {
        {"free", false, Point3d(430, 340, 0), "25", Point3d(415, 320, 0)},
        {"ortho", true, Point3d(430, 310, 0), "25", Point3d(425, 300, 0)},
        {"ortho, pointer above", true, Point3d(405, 360, 0), "40", Point3d(400, 340, 0)},
        {"too far out, then Escape", false, Point3d(430, 340, 0), "1e17", end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.view->setOrtho(c.ortho);
        w.view->historyBox()->clear();
        const QString typedText = QString::fromLatin1(c.typed);
        const bool refused = c.expected == end;
        std::vector<std::function<void()>> answers{[this, &c, typedText] {
            w.move(w.toPixel(c.pointer));
            typed(typedText)();
        }};
        if (refused)
            answers.push_back(escape());
        stretchFrom(end, answers);
        w.view->setOrtho(false);
        EXPECT_TRUE(read<cad::db::Line>(id)->endPoint().isEqualTo(c.expected, cad::ge::Tol(1e-9, 1e-9)))
            << read<cad::db::Line>(id)->endPoint().x << "," << read<cad::db::Line>(id)->endPoint().y;
        EXPECT_EQ(read<cad::db::Line>(id)->startPoint(), start);
        EXPECT_EQ(w.view->historyLines().contains(
                      QStringLiteral("The point is too far out (coordinates up to 1e12); enter another.")),
                  refused)
            << w.view->historyLines().join(QLatin1Char('|')).toStdString();
        if (!refused)
            db->undo();
        w.settle();
        ASSERT_EQ(read<cad::db::Line>(id)->endPoint(), end);
    }
}

TEST_F(Stretch, AClickBesideAHotGripDragsTheHotGripFromTheClickedPoint)
{
    const ObjectId id = appendTo(ms, line(Point3d(300, 300, 0), Point3d(400, 300, 0)));
    show();
    select({id});
    click(w.toPixel(Point3d(400, 300, 0)), Qt::ShiftModifier);
    ASSERT_EQ(statusAt(Point3d(400, 300, 0)), GripManager::kHot);
    stretchFrom(Point3d(300, 300, 0), {pick(Point3d(320, 320, 0))});
    EXPECT_EQ(read<cad::db::Line>(id)->startPoint(), Point3d(300, 300, 0));
    EXPECT_EQ(read<cad::db::Line>(id)->endPoint(), Point3d(420, 320, 0));
}
