#include "ViewTestSupport.h"

#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "view/GripManager.h"

#include <gtest/gtest.h>

using namespace viewtest;
using cad::db::ObjectIdArray;
using cad::ge::Point3d;

namespace layerstateselectiontest {

// Four lines side by side: on layer 0, on a layer that is off, on a frozen one, on a locked one.
class LayerStateSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = cad::db::Database::create(true, cad::db::kMetric);
        shown = addLine(db, Point3d(0, 0, 0), Point3d(0, 100, 0));
        off = onLayer(addLine(db, Point3d(30, 0, 0), Point3d(30, 100, 0)), "Off", [](auto& l) { l.setIsOff(true); });
        frozen = onLayer(addLine(db, Point3d(60, 0, 0), Point3d(60, 100, 0)), "Frozen",
                         [](auto& l) { l.setIsFrozen(true); });
        locked = onLayer(addLine(db, Point3d(90, 0, 0), Point3d(90, 100, 0)), "Locked",
                         [](auto& l) { l.setIsLocked(true); });
        w.attach(db);
        // The drawing's extents include the hidden lines: the view shows all four places.
        w.view->zoomExtents();
        ViewWindow::settle();
    }
    template <class F>
    cad::db::ObjectId onLayer(const cad::db::ObjectId& id, const char* name, F setUp)
    {
        auto table = db->getLayerTableId().open<cad::db::LayerTable>(cad::db::kForWrite);
        auto layer = cad::db::LayerTableRecord::createObject();
        layer->setName(QString::fromLatin1(name));
        setUp(*layer);
        const cad::db::ObjectId layerId = table->add(layer);
        id.open<cad::db::Entity>(cad::db::kForWrite)->setLayer(layerId);
        return id;
    }
    ObjectIdArray sorted(ObjectIdArray ids) const
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    ViewWindow w;
    cad::db::DatabasePtr db;
    cad::db::ObjectId shown, off, frozen, locked;
};

} // namespace layerstateselectiontest

using namespace layerstateselectiontest;

TEST_F(LayerStateSelection, SelectAllAndWindowsTakeOnlyWhatIsShown)
{
    w.view->selectAll();
    EXPECT_EQ(sorted(w.view->selectedIds()), sorted({shown, locked}));
    w.view->unselect();

    for (const bool crossing : {false, true}) {
        SCOPED_TRACE(crossing ? "crossing" : "window");
        const QPoint a = w.toPixel(Point3d(-10, -10, 0)), b = w.toPixel(Point3d(100, 110, 0));
        if (crossing)
            w.drag(b, a);
        else
            w.drag(a, b);
        EXPECT_EQ(sorted(w.view->selectedIds()), sorted({shown, locked}));
        w.escape();
    }
}

TEST_F(LayerStateSelection, CommandsGetNothingOnLockedLayers)
{
    ObjectIdArray got;
    ScopedCommand edit(QStringLiteral("vtedit"), 1, [&](cad::ed::CommandContext*) {
        got = w.view->getSelection(QStringLiteral("Select objects:"));
    });
    // The selection made beforehand.
    const QString leftOut = QStringLiteral("1 object(s) on locked layers left out.");
    w.view->selectAll();
    w.view->historyBox()->clear();
    w.view->executeCommand(QStringLiteral("vtedit"));
    EXPECT_EQ(got, ObjectIdArray{shown});
    EXPECT_TRUE(w.view->historyLines().contains(leftOut))
        << w.view->historyLines().join(QLatin1Char('|')).toStdString();

    // The selection made at the command's prompt, by a window over all four lines.
    got.clear();
    const QPoint a = w.toPixel(Point3d(-10, -10, 0)), b = w.toPixel(Point3d(100, 110, 0));
    auto clickAt = [&](const QPoint& p) {
        w.move(p);
        w.press(p);
        w.release(p);
    };
    w.view->historyBox()->clear();
    w.script({[&] { clickAt(a); }, [&] { clickAt(b); }, [&] { w.enter(); }});
    w.view->executeCommand(QStringLiteral("vtedit"));
    EXPECT_EQ(got, ObjectIdArray{shown});
    EXPECT_TRUE(w.view->historyLines().contains(leftOut))
        << w.view->historyLines().join(QLatin1Char('|')).toStdString();

    // Nothing locked among the objects: nothing is said.
    w.view->historyBox()->clear();
    w.view->unselect();
    clickAt(w.toPixel(Point3d(0, 50, 0)));
    ASSERT_EQ(w.view->selectedIds(), ObjectIdArray{shown});
    w.view->executeCommand(QStringLiteral("vtedit"));
    EXPECT_EQ(got, ObjectIdArray{shown});
    EXPECT_FALSE(w.view->historyLines().contains(leftOut));
}

// Objects of locked, off and frozen layers show no grips, even when selected, and a click
// where their grip would be stretches nothing; a layer opened again gives its objects
// their grips back, and locked again takes them.
TEST_F(LayerStateSelection, OnlyObjectsOfOpenLayersGetGrips)
{
    GripManager& grips = w.view->editor().gripManager();
    auto set = cad::ed::SelectionSet::create(db);
    for (const cad::db::ObjectId& id : {shown, off, frozen, locked})
        set->append(id);
    w.view->editor().setWorkingSelectionSet(set);
    w.view->editor().selectionChanged();
    ViewWindow::settle();
    EXPECT_NE(grips.gripsOf(shown), nullptr);
    for (const cad::db::ObjectId& id : {off, frozen, locked})
        EXPECT_EQ(grips.gripsOf(id), nullptr);

    // A stretch prompt, were one to start, is told and cancelled.
    bool stretchPrompt = false;
    ViewWindow::later(
        [&] {
            stretchPrompt = w.view->isPromptWaiting();
            if (stretchPrompt)
                w.escape();
        },
        200);
    const QPoint end = w.toPixel(Point3d(90, 100, 0));
    w.move(end);
    w.press(end);
    w.release(end);
    QTest::qWait(300);
    EXPECT_FALSE(stretchPrompt);
    EXPECT_EQ(grips.gripsOf(locked), nullptr);
    EXPECT_EQ(locked.open<cad::db::Line>(cad::db::kForRead)->endPoint(), Point3d(90, 100, 0));

    w.view->editor().setWorkingSelectionSet(set);
    w.view->editor().selectionChanged();
    const auto layerOf = [&](const cad::db::ObjectId& id) {
        return id.open<cad::db::Entity>(cad::db::kForRead)
            ->layerId()
            .open<cad::db::LayerTableRecord>(cad::db::kForWrite);
    };
    layerOf(locked)->setIsLocked(false);
    QTest::qWait(20);
    ViewWindow::settle();
    EXPECT_NE(grips.gripsOf(locked), nullptr) << "unlocked";
    layerOf(locked)->setIsLocked(true);
    QTest::qWait(20);
    ViewWindow::settle();
    EXPECT_EQ(grips.gripsOf(locked), nullptr) << "locked again";
}
