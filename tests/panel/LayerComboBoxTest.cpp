/*
 * Drives the main window's layer combo box with mouse, wheel and key events and checks its list,
 * the entry it shows and what a pick does to the drawing. The fixture puts two lines on A and one
 * on B, then marks the drawing saved, so a modified flag seen later points to the test's own
 * steps. Results are read back from the document as well as from the box. The helpers ask for the
 * window and document at the moment of use, so they follow a switch to another drawing.
 */
#include "app/ShellTestSupport.h"

#include "cad/db/Entity.h"
#include "cad/db/SymbolTables.h"
#include "cad/ed/Exceptions.h"
#include "db/DbLayer.h"
#include "panel/LayerComboBox.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace shelltest;
using namespace cad::db;

namespace layercomboboxtest {

LayerComboBox* box() { return window()->layerComboBox(); }

QStringList entries()
{
    QStringList names;
    for (int i = 0; i < box()->count(); ++i)
        names << box()->itemText(i);
    return names;
}

ObjectId lineOn(const QString& layer, double x)
{
    const ObjectId layerId = document()->dbLayer()->ensureLayer(layer);
    const ObjectId id = addLine(database(), x);
    id.open<Entity>(kForWrite)->setLayer(layerId);
    return id;
}

QString layerOf(const ObjectId& id) { return id.open<Entity>(kForRead)->layer(); }

// Opens the box's list and clicks the entry, as a user does.
void pick(const QString& name)
{
    box()->showPopup();
    QAbstractItemView* list = box()->view();
    const int row = box()->findText(name);
    // findText gives -1 for a name that is not listed. The assertion then leaves only this helper,
    // and the calling test goes on without a click.
    ASSERT_GE(row, 0) << name.toStdString();
    const QModelIndex index = list->model()->index(row, 0);
    // A row scrolled out of sight has no usable rectangle, so it is brought into view before its
    // centre is taken.
    list->scrollTo(index);
    const QPoint at = list->visualRect(index).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

// The delta becomes the vertical angle, 120 being one notch. sendEvent delivers straight to the
// box, so the event has been handled when the call returns.
void wheelOverBox(int delta)
{
    const QPointF at(box()->width() / 2, box()->height() / 2);
    QWheelEvent e(at, box()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(box(), &e);
}

} // namespace layercomboboxtest

using namespace layercomboboxtest;

class LayerBox : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        openSample();
        a1 = lineOn(QStringLiteral("A"), 0);
        a2 = lineOn(QStringLiteral("A"), 20);
        b = lineOn(QStringLiteral("B"), 40);
        // Adding the layers and lines changed the drawing. Without this the isModified checks
        // would see the fixture's own work.
        database()->setSaved();
    }
    ObjectId a1, a2, b;
};

TEST_F(LayerBox, ListsTheLayersSortedAndShowsTheCurrentOne)
{
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("*ADSK_SYSTEM_LIGHTS"), QStringLiteral("0"), QStringLiteral("A"),
                                      QStringLiteral("B"), QStringLiteral("Defpoints"), QStringLiteral("Tavolo 2"),
                                      QStringLiteral("Tavolo 3")}));
    EXPECT_EQ(box()->currentText(), QStringLiteral("Tavolo 3"));
    EXPECT_FALSE(box()->isEditable());
    // Showing the drawing changed nothing in it.
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_FALSE(window()->isModified());
}

TEST_F(LayerBox, ShowsTheLayerOfTheSelection)
{
    // The indexes count in the sorted list of seven: A is 2, B is 3 and Tavolo 3 is 6. The
    // three-line case puts the odd layer last, so comparing only the first two objects would
    // wrongly give A.
    const struct {
        const char* what;
        ObjectIdArray ids;
        int index; // -1: no entry
        const char* shown;
    } cases[] = {
        {"one layer", {a1, a2}, 2, "A"},
        {"mixed layers", {a1, b}, -1, ""},
        {"mixed after the first two", {a1, a2, b}, -1, ""},
        {"other layer", {b}, 3, "B"},
        {"nothing", {}, 6, "Tavolo 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        selectObjects(c.ids);
        EXPECT_EQ(box()->currentIndex(), c.index);
        EXPECT_EQ(box()->currentText(), QString::fromLatin1(c.shown));
    }
    // Showing the selection's layer changes neither the current layer nor the objects.
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_EQ(layerOf(b), QStringLiteral("B"));
    EXPECT_FALSE(window()->isModified());
}

TEST_F(LayerBox, PickingALayerMovesTheSelectionOnItAsOneUndoStep)
{
    selectObjects({a1, a2});
    pick(QStringLiteral("B"));
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("B"));
    EXPECT_EQ(layerOf(a1), QStringLiteral("B"));
    EXPECT_EQ(layerOf(a2), QStringLiteral("B"));
    EXPECT_TRUE(window()->isModified());
    // One undo has to bring back both the current layer and the two lines; recorded as separate
    // steps, some of them would stay changed.
    database()->undo();
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_EQ(layerOf(a1), QStringLiteral("A"));
    EXPECT_EQ(layerOf(a2), QStringLiteral("A"));
    EXPECT_EQ(layerOf(b), QStringLiteral("B"));

    // With nothing selected only the current layer changes.
    selectObjects({});
    pick(QStringLiteral("A"));
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("A"));
    EXPECT_EQ(layerOf(b), QStringLiteral("B"));
}

TEST_F(LayerBox, PickingALayerErasedSinceTheFillChangesNothing)
{
    const ObjectId layer = document()->dbLayer()->ensureLayer(QStringLiteral("Gone"));
    ASSERT_TRUE(entries().contains(QStringLiteral("Gone")));
    // The erased layer stays in the list, so the pick below hits a stale entry and must leave the
    // current layer and b alone.
    layer.open<LayerTableRecord>(kForWrite)->erase();
    ASSERT_TRUE(entries().contains(QStringLiteral("Gone"))); // erasing does not refill
    selectObjects({b});
    pick(QStringLiteral("Gone"));
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_EQ(layerOf(b), QStringLiteral("B"));
}

TEST_F(LayerBox, NewLayersAppearAndUndoneOnesGo)
{
    // Makes the new layer a step of its own, so that the undo below takes back C and not the
    // fixture's layers.
    database()->startUndoRecord();
    document()->dbLayer()->ensureLayer(QStringLiteral("C"));
    EXPECT_EQ(entries().indexOf(QStringLiteral("C")), 4);
    EXPECT_EQ(box()->currentText(), QStringLiteral("Tavolo 3"));
    database()->undo();
    EXPECT_FALSE(entries().contains(QStringLiteral("C")));
    database()->redo();
    EXPECT_TRUE(entries().contains(QStringLiteral("C")));
    EXPECT_EQ(box()->currentText(), QStringLiteral("Tavolo 3"));
}

TEST_F(LayerBox, FollowsEachNewDrawingWithOneSelectionConnection)
{
    const QString other = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("line.dwg"));
    // Three switches of drawing: a selection connection kept from an earlier one could show up as
    // extra refreshes in the counts below.
    ASSERT_TRUE(window()->open(other));
    ASSERT_TRUE(window()->newDb());
    ASSERT_TRUE(window()->open(other));
    EXPECT_FALSE(entries().contains(QStringLiteral("A")));
    QSignalSpy shown(box(), &QComboBox::currentIndexChanged);
    selectObjects({});
    // One refresh: the index is set once (and not at all when it already shows).
    EXPECT_LE(shown.count(), 1);
    const ObjectIdArray all = [] {
        window()->view()->selectAll();
        return window()->view()->selectedIds();
    }();
    ASSERT_FALSE(all.empty());
    shown.clear();
    selectObjects({all.front()});
    EXPECT_LE(shown.count(), 1);
}

TEST_F(LayerBox, WheelArrowsAndLettersOverTheBoxChangeNothing)
{
    database()->clearUndo();
    database()->setSaved();
    // A mixed selection leaves the box without an entry, so a wheel step or key that did apply
    // would move the three lines to one layer.
    selectObjects({a1, a2, b});
    box()->setFocus();
    const QString shown = box()->currentText();
    for (int delta : {120, 120, -120, -240, 15})
        wheelOverBox(delta);
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(box(), key);
        // Closes a list that the key may have opened, so that the next key meets the closed box
        // again.
        box()->hidePopup();
    }
    // Listed names begin with these characters if case is ignored, so a type-ahead search would
    // find a match.
    for (const char* typed : {"0", "b", "t"}) {
        QTest::keyClicks(box(), QString::fromLatin1(typed));
        box()->hidePopup();
    }
    settle(20);
    EXPECT_EQ(box()->currentText(), shown);
    EXPECT_EQ(layerOf(a1), QStringLiteral("A"));
    EXPECT_EQ(layerOf(b), QStringLiteral("B"));
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_FALSE(window()->isModified());
    EXPECT_FALSE(database()->hasUndo());

    // Enter on an entry chosen in the opened list applies it.
    box()->showPopup();
    QAbstractItemView* list = box()->view();
    list->setCurrentIndex(list->model()->index(box()->findText(QStringLiteral("0")), 0));
    QTest::keyClick(list, Qt::Key_Return);
    settle();
    EXPECT_EQ(layerOf(a1), QStringLiteral("0"));
    EXPECT_EQ(layerOf(b), QStringLiteral("0"));
}

TEST_F(LayerBox, PickWhileACommandWaitsCancelsItFirst)
{
    database()->clearUndo();
    bool cancelled = false;
    class WaitCommand : public cad::ed::Command {
    public:
        // Keeps a reference to the test's flag, so the command has to be removed before that
        // variable goes out of scope.
        explicit WaitCommand(bool& cancelled) : m_cancelled(cancelled) {}
        QString groupName() const override { return QStringLiteral("layerboxtest"); }
        QString globalName() const override { return QStringLiteral("LBWAIT"); }
        void execute(cad::ed::CommandContext* context) override
        {
            // Gives the cancelled command something to roll back, so that the undo checks at the
            // end can notice a leftover.
            lineOn(QStringLiteral("A"), 500);
            try {
                context->userIO()->getPoint(QStringLiteral("Point:"));
            } catch (const cad::ed::Cancel&) {
                m_cancelled = true;
                throw;
            }
        }

    private:
        bool& m_cancelled;
    };
    cad::ed::commandStack().addCommand(cad::ed::CommandPtr(new WaitCommand(cancelled)));
    selectObjects({b});
    // getPoint waits inside executeCommand, so the pick has to be queued beforehand and fires from
    // the event loop of that wait.
    QTimer::singleShot(50, [] { pick(QStringLiteral("A")); });
    window()->view()->executeCommand(QStringLiteral("LBWAIT"), false);
    settle(100);
    cad::ed::commandStack().removeCommand(QStringLiteral("layerboxtest"), QStringLiteral("LBWAIT"));
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("A"));
    // The command's work was rolled back on its own; the pick is one step of its own.
    ASSERT_TRUE(database()->hasUndo());
    // After this one undo nothing may be left: a line step kept from the command would still be
    // there as a second.
    database()->undo();
    EXPECT_EQ(document()->dbLayer()->currentLayerName(), QStringLiteral("Tavolo 3"));
    EXPECT_FALSE(database()->hasUndo());
}

TEST_F(LayerBox, FollowsUndoAndRedoOfTheCurrentLayer)
{
    // With a selection the box would show the selection's layer instead of the current one.
    selectObjects({});
    pick(QStringLiteral("B"));
    ASSERT_EQ(box()->currentText(), QStringLiteral("B"));
    database()->undo();
    EXPECT_EQ(box()->currentText(), QStringLiteral("Tavolo 3"));
    database()->redo();
    EXPECT_EQ(box()->currentText(), QStringLiteral("B"));
}
