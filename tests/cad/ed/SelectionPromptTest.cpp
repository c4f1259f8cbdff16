#include "ScriptedIO.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Circle.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Group.h"
#include "cad/db/Line.h"
#include "cad/ed/CommandContext.h"
#include "cad/ed/Exceptions.h"
#include "cad/ed/Picker.h"
#include "cad/ed/SelectionFrame.h"
#include "cad/ed/SelectionPrompt.h"
#include "cad/gi/WorldDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace cad;
using namespace cad::ed;
using namespace edtest;

namespace selectionprompttest {

// Picking over the entities of model space, as the view does it, simply: a curve is hit when
// it passes within the pick box of the point; windows test the entity extents. The screen
// shows 10 pixels per drawing unit.
class ExtentsPicker : public Picker {
public:
    explicit ExtentsPicker(db::Database* database) : m_db(database) {}

    static constexpr double kPickBox = 0.5;
    static constexpr double kPixelsPerUnit = 10.0;

    std::vector<SelectionPath> pickAt(const ge::Point3d& p) override
    {
        std::vector<SelectionPath> hits;
        const db::ObjectIdArray ids = modelSpace();
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) { // drawn last is on top
            auto curve = it->tryOpen<db::Curve>();
            if (curve && curve->getClosestPointTo(p).distanceTo(p) <= kPickBox)
                hits.push_back(pathOf(*it));
        }
        return hits;
    }

    std::vector<SelectionPath> pickWindow(const ge::Point3d& c1, const ge::Point3d& c2, WindowMode mode) override
    {
        ++windows;
        lastMode = mode;
        ge::Extents3d rect;
        rect.comparingSet(ge::Point3d(c1.x, c1.y, -1), ge::Point3d(c2.x, c2.y, 1));
        std::vector<SelectionPath> hits;
        for (const db::ObjectId& id : modelSpace()) {
            ge::Extents3d ext;
            if (!id.open<db::Entity>()->getGeomExtents(ext))
                continue;
            if (mode == kWindow ? rect.contains(ext) : rect.intersects(ext))
                hits.push_back(pathOf(id));
        }
        return hits;
    }

    ge::Point2d toScreen(const ge::Point3d& p) const override
    {
        return ge::Point2d(p.x * kPixelsPerUnit, p.y * kPixelsPerUnit);
    }

    void highlight(const SelectionPath& path, bool on) override
    {
        ++highlightCalls;
        if (on)
            highlighted.insert(key(path));
        else
            highlighted.erase(key(path));
    }

    void addTransient(const gi::Drawable* d) override
    {
        transients.insert(d);
        ++transientsShown;
    }
    void removeTransient(const gi::Drawable* d) override { transients.erase(d); }
    void transientChanged(const gi::Drawable*) override { ++transientUpdates; }

    // A path of ids and a marker as a comparable key.
    using Key = std::pair<std::vector<db::Handle>, int64_t>;
    static Key key(const SelectionPath& p)
    {
        Key k;
        for (const db::ObjectId& id : p.ids)
            k.first.push_back(id.getHandle());
        k.second = p.marker;
        return k;
    }
    static Key whole(const db::ObjectId& id) { return key(SelectionPath(db::ObjectIdArray{id})); }

    // Hits on the entity are reported as on a nested entity inside it.
    std::map<db::ObjectId, db::ObjectId> nested;
    std::set<Key> highlighted;
    std::set<const gi::Drawable*> transients;
    int highlightCalls = 0;
    int transientsShown = 0;
    int transientUpdates = 0;
    int windows = 0;
    WindowMode lastMode = kWindow;

private:
    db::ObjectIdArray modelSpace() const { return m_db->getModelSpaceId().open<db::BlockTableRecord>()->entityIds(); }
    SelectionPath pathOf(const db::ObjectId& id) const
    {
        auto it = nested.find(id);
        if (it != nested.end())
            return SelectionPath(db::ObjectIdArray{it->second, id}, 7);
        return SelectionPath(db::ObjectIdArray{id}, 0);
    }
    db::Database* m_db;
};

// Records what a drawable draws in a plan view of 10 pixels per unit.
class RecordingDraw : public gi::ViewportDraw, gi::Geometry, gi::SubEntityTraits, gi::Viewport, gi::Context {
public:
    std::vector<std::vector<ge::Point3d>> polylines;

    gi::Geometry& geometry() override { return *this; }
    gi::SubEntityTraits& subEntityTraits() override { return *this; }
    gi::Context* context() override { return this; }
    gi::Viewport& viewport() override { return *this; }
    db::Database* database() const override { return nullptr; }

    void polyline(int n, const ge::Point3d* pts, const ge::Vector3d*, int64_t) override
    {
        polylines.emplace_back(pts, pts + n);
    }
    void polygon(int, const ge::Point3d*) override { ++others; }
    void shell(int, const int*, const ge::Point3d*) override { ++others; }
    void circle(const ge::Point3d&, double, const ge::Vector3d&) override { ++others; }
    void circularArc(const ge::Point3d&, double, const ge::Vector3d&, const ge::Vector3d&, double, gi::ArcType) override
    {
        ++others;
    }
    void text(const gi::TextRun&) override { ++others; }
    void xline(const ge::Point3d&, const ge::Point3d&) override { ++others; }
    void ray(const ge::Point3d&, const ge::Point3d&) override { ++others; }
    void draw(const gi::Drawable*) override { ++others; }
    void pushModelTransform(const ge::Matrix3d&) override {}
    void popModelTransform() override {}

    void setColor(uint16_t) override {}
    void setTrueColor(const cm::Color&) override {}
    void setLayer(const db::ObjectId&) override {}
    void setLineType(const db::ObjectId&) override {}
    void setLineTypeScale(double) override {}
    void setLineWeight(db::LineWeight) override {}
    void setFillType(gi::FillType) override {}
    void setSelectionMarker(int64_t) override {}
    cm::Color trueColor() const override { return cm::Color(); }
    db::ObjectId layer() const override { return db::ObjectId(); }
    gi::FillType fillType() const override { return gi::kFillNever; }

    ge::Matrix3d getModelToEyeTransform() const override { return ge::Matrix3d(); }
    ge::Matrix3d getWorldToEyeTransform() const override { return ge::Matrix3d(); }
    ge::Matrix3d getEyeToWorldTransform() const override { return ge::Matrix3d(); }
    ge::Point2d getNumPixelsInUnitSquare(const ge::Point3d&) const override
    {
        return ge::Point2d(ExtentsPicker::kPixelsPerUnit, ExtentsPicker::kPixelsPerUnit);
    }
    ge::Point3d getCameraLocation() const override { return ge::Point3d(0, 0, 1); }
    ge::Point3d getCameraTarget() const override { return ge::Point3d(); }
    ge::Vector3d getCameraUpVector() const override { return ge::Vector3d(0, 1, 0); }
    ge::Vector3d viewDir() const override { return ge::Vector3d(0, 0, 1); }

    int others = 0;
};

// A small drawing, in drawing order:
//   A line (0,0)-(10,0)      B line (0,5)-(10,5)      C circle (30,0) r 5
//   D line (20,10)-(40,10)   E circle (5,0) r 1 (over A: both pass through (6,0))
class SelectionPromptFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto ms = database->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
        auto line = [&](double x1, double y1, double x2, double y2) {
            auto l = db::Line::createObject();
            l->setStartPoint(ge::Point3d(x1, y1, 0));
            l->setEndPoint(ge::Point3d(x2, y2, 0));
            return ms->appendEntity(l);
        };
        auto circle = [&](double x, double y, double r) {
            auto c = db::Circle::createObject();
            c->setCenter(ge::Point3d(x, y, 0));
            c->setRadius(r);
            return ms->appendEntity(c);
        };
        A = line(0, 0, 10, 0);
        B = line(0, 5, 10, 5);
        C = circle(30, 0, 5);
        D = line(20, 10, 40, 10);
        E = circle(5, 0, 1);
        ctx->setPicker(&picker);
    }

    SelectionSetPtr select(int options, const SelectionSet* start = nullptr, const QString& keywords = QString())
    {
        return ctx->select(QString(), options, start, keywords);
    }
    SelectionSetPtr setOf(std::initializer_list<db::ObjectId> ids)
    {
        SelectionSetPtr s = SelectionSet::create(database);
        for (const db::ObjectId& id : ids)
            s->append(id);
        return s;
    }
    std::set<ExtentsPicker::Key> highlightedOf(std::initializer_list<db::ObjectId> ids)
    {
        std::set<ExtentsPicker::Key> keys;
        for (const db::ObjectId& id : ids)
            keys.insert(ExtentsPicker::whole(id));
        return keys;
    }

    db::DatabasePtr database = db::Database::create();
    ExtentsPicker picker{database.get()};
    ScriptedIO io;
    CommandContextPtr ctx = CommandContext::create(&io, database);
    db::ObjectId A, B, C, D, E;
};

} // namespace selectionprompttest

using namespace selectionprompttest;

TEST_F(SelectionPromptFixture, WindowFromLeftToRightTakesWhatIsWhollyInside)
{
    io.script({pick(-2, -2), move(20, 20), move(12, 6), pick(12, 6), enter()});
    SelectionSetPtr set = select(0);
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{A, B, E}));
    EXPECT_EQ(picker.lastMode, Picker::kWindow);
    EXPECT_EQ(io.prompts, (QStringList{SelectionPrompt::defaultPrompt(), SelectionPrompt::cornerPrompt(),
                                       SelectionPrompt::defaultPrompt()}));
    EXPECT_TRUE(io.pointOptions[1] & kGptEndDrag);

    // the rubber band was the corner prompt's tracker, shown while it waited
    EXPECT_EQ(io.trackerKinds, (QStringList{"none", "frame", "none"}));
    EXPECT_EQ(io.frameCrossing, std::vector<bool>{false});
    EXPECT_EQ(io.trackerDrawables, 1); // the frame told the view it draws
    EXPECT_EQ(picker.transientsShown, 1);
    EXPECT_TRUE(picker.transients.empty());
    EXPECT_GE(picker.transientUpdates, 3);

    // picked entities were highlighted while the prompt ran, and are not any more
    EXPECT_EQ(picker.highlightCalls, 6);
    EXPECT_TRUE(picker.highlighted.empty());
}

TEST_F(SelectionPromptFixture, WindowFromRightToLeftTakesWhatCrosses)
{
    io.script({pick(27, 2), pick(8, -1), enter()});
    SelectionSetPtr set = select(0);
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{A, C}));
    EXPECT_EQ(picker.lastMode, Picker::kCrossing);
    EXPECT_EQ(io.frameCrossing, std::vector<bool>{true});
}

TEST(SelectionFrame, SolidForAWindowDashedForACrossing)
{
    struct ScreenOnly : Picker {
        std::vector<SelectionPath> pickAt(const ge::Point3d&) override { return {}; }
        std::vector<SelectionPath> pickWindow(const ge::Point3d&, const ge::Point3d&, WindowMode) override
        {
            return {};
        }
        ge::Point2d toScreen(const ge::Point3d& p) const override { return ge::Point2d(p.x * 10, p.y * 10); }
        void highlight(const SelectionPath&, bool) override {}
        void addTransient(const gi::Drawable*) override {}
        void removeTransient(const gi::Drawable*) override {}
        void transientChanged(const gi::Drawable*) override {}
    } picker;
    SelectionFrame frame(&picker, ge::Point3d(0, 0, 0));

    frame.setValue(ge::Point3d(10, 5, 0));
    EXPECT_FALSE(frame.isCrossing());
    RecordingDraw solid;
    EXPECT_FALSE(frame.worldDraw(&solid));
    frame.viewportDraw(&solid);
    ASSERT_EQ(solid.polylines.size(), 1u);
    EXPECT_EQ(solid.polylines[0], (std::vector<ge::Point3d>{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}, {0, 5, 0}, {0, 0, 0}}));

    frame.setValue(ge::Point3d(-10, 5, 0));
    EXPECT_TRUE(frame.isCrossing());
    RecordingDraw dashed;
    frame.viewportDraw(&dashed);
    // 100 by 50 pixels: dashes of 6 pixels every 10 along 300 pixels of outline
    EXPECT_EQ(dashed.polylines.size(), 30u);
    double inked = 0.0;
    for (const auto& seg : dashed.polylines) {
        ASSERT_EQ(seg.size(), 2u);
        const double len = seg[0].distanceTo(seg[1]);
        EXPECT_LE(len, SelectionFrame::kDashPixels / 10.0 + 1e-9);
        inked += len;
        for (const ge::Point3d& p : seg) // on the outline of the rectangle (-10,0)-(0,5)
            EXPECT_TRUE(std::abs(p.x) < 1e-9 || std::abs(p.x + 10) < 1e-9 || std::abs(p.y) < 1e-9
                        || std::abs(p.y - 5) < 1e-9);
    }
    EXPECT_NEAR(inked, 30 * 0.6, 1e-9);
    EXPECT_EQ(dashed.others, 0);
}

TEST_F(SelectionPromptFixture, ClicksAddAndShiftClicksRemove)
{
    io.script({pick(2, 0), pick(3, 5), pick(30, 5), shiftPick(2, 0), pick(3, 5), enter()});
    SelectionSetPtr set = select(0);
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{B, C}));
    EXPECT_EQ(picker.windows, 0);
}

TEST_F(SelectionPromptFixture, AMemberOfASelectableGroupBringsTheGroup)
{
    auto groups = database->getGroupDictionaryId(true).open<db::Dictionary>(db::kForWrite);
    auto group = db::Group::createObject();
    groups->setAt(QStringLiteral("zone"), group);
    group->setSelectable(true);
    group->append(db::ObjectIdArray{A, C});
    auto other = db::Group::createObject();
    groups->setAt(QStringLiteral("unselectable"), other);
    other->setSelectable(false);
    other->append(db::ObjectIdArray{B, D});
    groups = nullptr;
    group = nullptr;
    other = nullptr;

    // a click on A takes C along, a click on B only B; Shift on C takes both off again
    io.script({pick(2, 0), pick(3, 5), enter()});
    EXPECT_EQ(select(0)->objectIds(), (db::ObjectIdArray{A, C, B}));
    io.script({pick(2, 0), shiftPick(30, 5), enter()});
    EXPECT_TRUE(select(0)->isEmpty());
    // a window over C alone takes A too
    io.script({pick(24, -6), pick(36, 6), enter()});
    EXPECT_EQ(select(0)->objectIds(), (db::ObjectIdArray{C, A}));
    // a single pick gets the entity itself
    io.script({pick(2, 0)});
    EXPECT_EQ(select(kSelSingleEntity | kSelSinglePass)->objectIds(), db::ObjectIdArray{A});
    EXPECT_TRUE(picker.highlighted.empty());
}

TEST_F(SelectionPromptFixture, ShiftClickRemovesTheTopmostMemberUnderTheCursor)
{
    // E lies over A at (6,0); only A is selected, so the Shift-click there removes A
    io.script({pick(2, 0), shiftPick(6, 0), enter()});
    EXPECT_TRUE(select(0)->isEmpty());
    // without Shift the topmost entity is taken
    io.script({pick(6, 0), enter()});
    EXPECT_EQ(select(0)->objectIds(), db::ObjectIdArray{E});
}

TEST_F(SelectionPromptFixture, ShiftWindowRemovesWhatItTakes)
{
    io.script({pick(-5, -10), pick(45, 15), shiftPick(-2, -2), pick(12, 6), enter()});
    SelectionSetPtr set = select(0);
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{C, D}));
    EXPECT_EQ(picker.windows, 2);
}

TEST_F(SelectionPromptFixture, SinglePickEndsWithTheFirstEntity)
{
    SelectionSetPtr start = setOf({A});
    io.script({pick(50, 50), pick(30, 5), enter()});
    SelectionSetPtr set = select(kSelSingleEntity | kSelSinglePass, start.get());
    EXPECT_EQ(set->objectIds(), db::ObjectIdArray{C}); // the start set is not used
    EXPECT_EQ(io.prompts, (QStringList{SelectionPrompt::defaultPrompt(), SelectionPrompt::defaultPrompt()}));
    EXPECT_EQ(io.events.size(), 1u); // ended at the pick; the Enter was not needed
    EXPECT_EQ(picker.windows, 0);    // a miss opens no window
}

TEST_F(SelectionPromptFixture, EscapeCancelsAndPutsTheHighlightingBack)
{
    SelectionSetPtr start = setOf({D});
    picker.highlighted = highlightedOf({D}); // as the editor shows its selection
    io.script({pick(2, 0), shiftPick(30, 10), escape()});
    EXPECT_THROW(select(0, start.get()), Cancel);
    EXPECT_EQ(picker.highlighted, highlightedOf({D}));
    EXPECT_EQ(start->objectIds(), db::ObjectIdArray{D});
    EXPECT_TRUE(picker.transients.empty());

    // an Escape at the corner prompt too
    io.script({pick(-2, -2), escape()});
    EXPECT_THROW(select(0), Cancel);
    EXPECT_TRUE(picker.transients.empty());
}

TEST_F(SelectionPromptFixture, EndsOnEnterOrSpaceOrRightClick)
{
    // the view reports all three as an empty answer; a string reader as EmptyInput
    struct EmptyAnswer : ScriptedIO {
        ge::Point3d getPoint(const QString& prompt, int options, PointTracker* tracker) override
        {
            if (events.empty())
                throw EmptyInput();
            return ScriptedIO::getPoint(prompt, options, tracker);
        }
    } reader;
    CommandContextPtr c = CommandContext::create(&reader, database);
    c->setPicker(&picker);
    reader.script({pick(2, 0)});
    EXPECT_EQ(c->select()->objectIds(), db::ObjectIdArray{A});

    io.script({enter()});
    EXPECT_TRUE(select(0)->isEmpty());
}

TEST_F(SelectionPromptFixture, ClickInTheIdleViewOptions)
{
    const int idle = kSelPickLastPoint | kSelSinglePass | kSelLeaveHighlighted | kSelNoDefaultPrompt;
    ASSERT_EQ(idle, 201);

    // on an entity: picked at the last point without any prompt, and left highlighted
    SelectionSetPtr working = setOf({A});
    picker.highlighted = highlightedOf({A});
    ctx->setLastPoint(ge::Point3d(30, 5, 0));
    SelectionSetPtr set = select(idle, working.get());
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{A, C}));
    EXPECT_TRUE(io.prompts.isEmpty());
    EXPECT_EQ(picker.highlighted, highlightedOf({A, C}));
    EXPECT_EQ(working->objectIds(), db::ObjectIdArray{A}); // the start set is not changed

    // on empty space: a window from the last point, then the prompt ends
    ctx->setLastPoint(ge::Point3d(-2, -2, 0));
    io.script({pick(12, 6), enter()});
    set = select(idle, set.get());
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{A, C, B, E}));
    EXPECT_EQ(io.prompts, QStringList{SelectionPrompt::cornerPrompt()});
    EXPECT_EQ(io.events.size(), 1u);

    // with Shift (PICKADD > 0) the click removes
    ctx->setLastPoint(ge::Point3d(2, 0, 0));
    set = select(idle | kSelRemove, set.get());
    EXPECT_EQ(set->objectIds(), (db::ObjectIdArray{C, B, E}));
    EXPECT_EQ(picker.highlighted, highlightedOf({C, B, E}));
}

TEST_F(SelectionPromptFixture, SubentitySelectionKeepsTheNestedPath)
{
    // C stands for a block reference: hits on it land on a nested entity (marker 7)
    db::ObjectId inner = D;
    picker.nested[C] = inner;
    const SelectionPath path(db::ObjectIdArray{inner, C}, 7);

    ctx->setLastPoint(ge::Point3d(30, 5, 0));
    SelectionSetPtr set = select(201 | kSelAllowSubents);
    EXPECT_EQ(set->objectIds(), db::ObjectIdArray{C});
    EXPECT_EQ(set->subentities(C), std::vector<SelectionPath>{path});
    EXPECT_TRUE(set->isMember(path));
    EXPECT_EQ(picker.highlighted, std::set<ExtentsPicker::Key>{ExtentsPicker::key(path)});

    // without sub-entity selection the same click takes the block reference as a whole
    picker.highlighted.clear();
    set = select(201);
    EXPECT_EQ(set->objectIds(), db::ObjectIdArray{C});
    EXPECT_EQ(set->numSubentities(C), 0u);
    EXPECT_EQ(set->marker(C), 7);
    EXPECT_EQ(picker.highlighted, highlightedOf({C}));

    // an entity selected as a whole is not selected again in parts
    SelectionSetPtr whole = setOf({C});
    set = select(201 | kSelAllowSubents, whole.get());
    EXPECT_EQ(set->objectIds(), db::ObjectIdArray{C});
    EXPECT_EQ(set->numSubentities(C), 0u);

    // a Control-click with Shift removes the nested path, and with it the member
    SelectionSetPtr withPath = select(201 | kSelAllowSubents);
    set = select(201 | kSelAllowSubents | kSelRemove, withPath.get());
    EXPECT_TRUE(set->isEmpty());
}

TEST_F(SelectionPromptFixture, KeywordsAndInvalidText)
{
    io.script({edtest::text(QStringLiteral("zz")), pick(2, 0), edtest::text(QStringLiteral("l"))});
    try {
        select(0, nullptr, QStringLiteral("Previous Last"));
        FAIL() << "no keyword";
    } catch (const Keyword& k) {
        EXPECT_EQ(k.keywordIndex(), 1);
        EXPECT_EQ(k.keyword(), QStringLiteral("Last"));
    }
    EXPECT_EQ(io.history, QStringList{"error: " + SelectionPrompt::invalidSelectionMessage()});
    EXPECT_TRUE(picker.highlighted.empty());

    // typed coordinates are a pick there
    io.script({edtest::text(QStringLiteral("30,5")), enter()});
    EXPECT_EQ(select(0)->objectIds(), db::ObjectIdArray{C});
}

TEST_F(SelectionPromptFixture, ACornerOnTheFirstPointIsAskedAgain)
{
    io.script({pick(-2, -2), pick(-2.1, -2.1), pick(12, 6), enter()});
    EXPECT_EQ(select(0)->objectIds(), (db::ObjectIdArray{A, B, E}));
    ASSERT_EQ(io.pointOptions.size(), 4u);
    EXPECT_TRUE(io.pointOptions[1] & kGptEndDrag);
    EXPECT_FALSE(io.pointOptions[2] & kGptEndDrag); // the drag is over: a second click ends it

    // an empty answer at the corner gives the window up and the prompt goes on
    io.pointOptions.clear();
    io.script({pick(-2, -2), enter(), pick(2, 0), enter()});
    EXPECT_EQ(select(0)->objectIds(), db::ObjectIdArray{A});
    EXPECT_EQ(picker.windows, 1);
}

TEST_F(SelectionPromptFixture, PromptTexts)
{
    io.script({enter(), enter(), enter()});
    select(0);
    ctx->select(QStringLiteral("Select booths:"));
    select(kSelNoDefaultPrompt);
    EXPECT_EQ(io.prompts, (QStringList{SelectionPrompt::defaultPrompt(), QStringLiteral("Select booths:"), QString()}));
}
