/*
 * Drives the property panel as a user would, with clicks, typed keys and answered dialogs, and
 * checks both the cells it shows and the objects in the drawing. A typical test creates objects,
 * selects them so that the panel builds its tree, acts on a cell found by its option key, then
 * reads that cell and the object again. An edit of a booth erases it and creates a new one, so ids
 * taken before an edit go stale and the later ones come from the panel's idsByEntity(). The panel
 * reloads its cells some time after an edit, so a check of reloaded cells has to wait first.
 * Helpers and tests share the one main window with its dock, view and history, which the fixtures
 * bring into a known state around each test.
 */
#include "app/ShellTestSupport.h"

#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "booth/SdqMan.h"
#include "booth/SymbolLibrary.h"
#include "cad/db/BlockReference.h"
#include "cad/db/Circle.h"
#include "cad/db/Point.h"
#include "cad/text/MTextParser.h"
#include "common/Conversions.h"
#include "db/DbLayer.h"
#include "panel/CInterfaceDatasMorva.h"
#include "panel/LayerComboBox.h"
#include "panel/MvDocProperty.h"
#include "widgets/GModelItemDelegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTreeView>
#include <QWindow>

using namespace shelltest;
using namespace cad::db;
using cad::ge::Point3d;

namespace mvdocpropertytest {

// Looked up anew on each call, so no pointer is kept between tests. A dock holding some other
// widget would give null here, which tree() and model() would then dereference.
MvDocProperty* panel() { return qobject_cast<MvDocProperty*>(window()->propertyDock()->widget()); }
QTreeView* tree() { return panel()->treeView(); }
QStandardItemModel* model() { return panel()->model(); }

// Reads the definition from the source tree, so the tests follow the kinds, groups and keys of
// that file. A failed load is recorded as a test failure, but the definition is returned all the
// same.
cxmlentityproperty shippedDefinition()
{
    cxmlentityproperty def;
    EXPECT_TRUE(def.loadFile(testpaths::sourceDir() + QStringLiteral("/support/config/entities.xml")));
    return def;
}

// Wraps the given entity elements in a root whose text for differing values is '*mixed*', so a
// test with its own definition can recognise that text without depending on the shipped one.
cxmlentityproperty definitionOf(const QString& entities)
{
    cxmlentityproperty def;
    EXPECT_TRUE(
        def.fromXmlString(QStringLiteral("<entities multi='*mixed*'>") + entities + QStringLiteral("</entities>")));
    return def;
}

// The events are run before returning, so that the panel has taken up the new selection by the
// time the caller reads its cells.
void select(const ObjectIdArray& ids)
{
    selectObjects(ids);
    settle();
}

// The model space record is opened for write in a temporary that ends with this statement, so it
// is not held open while the caller goes on to select or edit.
ObjectId append(const ObjectPtr<Entity>& entity)
{
    return database()->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(entity);
}

// The centre lies on the x axis. Tests that need two circles give them different x values, so that
// the radius is not all that differs.
ObjectId circle(double r, double x = 0)
{
    auto c = Circle::createObject();
    c->setCenter(Point3d(x, 0, 0));
    c->setRadius(r);
    return append(c);
}

ObjectId lineOn(const QString& layer, double x)
{
    const ObjectId id = addLine(database(), x);
    id.open<Entity>(kForWrite)->setLayer(document()->dbLayer()->ensureLayer(layer));
    return id;
}

// An empty style falls back to the first name of the style sheet. Booths are 3000 by 3000 and the
// tests place a second one at x = 5000, which leaves a gap of 2000 between them. The returned id
// is good until the first edit that is written to the booth.
ObjectId booth(double x, const QString& number, const QString& style = QString())
{
    ExhEntity b(document());
    b.setStyle(style.isEmpty() ? ExhStyleMan::styleSheet()->styleNames().value(0) : style);
    b.setSize(3000, 3000);
    b.numLabel().text = number;
    EXPECT_TRUE(b.createEntity(Point3d(x, 0, 0), true));
    return b.id();
}

// Every booth of the drawing by number text.
QStringList boothNumbers()
{
    QStringList numbers;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        numbers << b.numLabel().text;
    // Sorted because an edit re-creates booths, and the tests should not depend on the order in
    // which the query finds them.
    numbers.sort();
    return numbers;
}

// The texts come as the combo box holds them: the kind's alias, a tab and the number of objects in
// parentheses, such as "直线\t(3)" for three lines.
QStringList kinds()
{
    QStringList texts;
    for (int i = 0; i < panel()->comboBox()->count(); ++i)
        texts << panel()->comboBox()->itemText(i);
    return texts;
}

QStringList topRows()
{
    QStringList rows;
    for (int i = 0; i < model()->rowCount(); ++i)
        rows << model()->item(i)->text();
    return rows;
}

QStringList headers()
{
    QStringList labels;
    for (int i = 0; i < model()->columnCount(); ++i)
        labels << model()->headerData(i, Qt::Horizontal).toString();
    return labels;
}

// The first cell of the tree whose column names the key.
QModelIndex cell(const QString& key)
{
    // Searches the cells directly below the top-level groups, row by row and from left to right.
    // When two cells carry the same key the leftmost of the upper row wins: with r in columns 1
    // and 2 of a row, column 1 is returned.
    for (int g = 0; g < model()->rowCount(); ++g) {
        QStandardItem* group = model()->item(g);
        for (int r = 0; r < group->rowCount(); ++r)
            for (int c = 0; c < group->columnCount(); ++c)
                if (QStandardItem* item = group->child(r, c);
                    item && item->data(GModelItemDelegate::OptionRole).toString() == key)
                    return item->index();
    }
    // An invalid index stands for a key that is not in the tree. Reading from it gives an invalid
    // QVariant, and callers that go on to click check it first.
    return {};
}

// A key missing from the tree and a cell without a value look the same here: both give an invalid
// QVariant.
QVariant shown(const QString& key) { return cell(key).data(Qt::DisplayRole); }

// Scrolling comes first, because visualRect() is in viewport coordinates and moves with the scroll
// position. Without it the click point of a row further down could lie outside the viewport.
QPoint centreOf(const QModelIndex& index)
{
    tree()->scrollTo(index);
    return tree()->visualRect(index).center();
}

// The cell's editor opened as a user opens it: a click makes it current, F2 edits it (a
// click on the current cell opens it by itself, after the double-click time).
void openEditor(const QModelIndex& index)
{
    if (tree()->currentIndex() != index) {
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(index));
        settle();
    }
    // The result of the wait is dropped on purpose: a test of a disabled cell expects that no
    // editor opens, and then the full two seconds pass. Callers that need the editor check for it
    // themselves.
    QTest::keyClick(tree(), Qt::Key_F2);
    (void)QTest::qWaitFor([&] { return tree()->indexWidget(index) != nullptr; }, 2000);
}

// One plain click, for the cells that act on it directly: check boxes, colours and buttons. Text
// and list cells go through openEditor() instead.
void click(const QString& key)
{
    const QModelIndex index = cell(key);
    EXPECT_TRUE(index.isValid()) << key.toStdString();
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(index));
    settle();
}

// Double click opens the cell's editor, the text is typed over its own, Enter writes it.
void typeInto(const QString& key, const QString& text)
{
    const QModelIndex index = cell(key);
    // A fatal check leaves this helper only. The calling test records the failure and runs on to
    // its own expectations.
    ASSERT_TRUE(index.isValid()) << key.toStdString();
    openEditor(index);
    settle();
    auto* edit = qobject_cast<QLineEdit*>(tree()->indexWidget(index));
    ASSERT_NE(edit, nullptr) << key.toStdString();
    // Selecting the old text first makes the typed text replace it; otherwise "B7" could end up
    // joined to the "A1" already there.
    edit->selectAll();
    // Chinese text arrives as an input method's commit.
    bool ascii = true;
    // One character of 128 or above sends the whole text through the input method: "B7" goes in as
    // two key clicks, "华展" as a single commit. QTest's key clicks turn characters into Latin-1,
    // which has no Chinese characters.
    for (QChar ch : text)
        ascii = ascii && ch.unicode() < 128;
    if (ascii) {
        QTest::keyClicks(edit, text);
    } else {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(edit, &commit);
    }
    // Return hands the text back to the cell. The events run afterwards let the write happen
    // before the caller looks at the drawing, though the delayed reload of the tree may still be
    // to come.
    QTest::keyClick(edit, Qt::Key_Return);
    settle();
}

// The combo box editor of the cell, opened as a double click opens it.
QComboBox* openCombo(const QString& key)
{
    // The wait below stores what it finds in box on each try, so box is null when no combo box
    // appeared in time. Callers therefore test the result before using it.
    const QModelIndex index = cell(key);
    EXPECT_TRUE(index.isValid()) << key.toStdString();
    openEditor(index);
    // The editor comes with the next events; a busy machine takes longer.
    QComboBox* box = nullptr;
    (void)QTest::qWaitFor([&] { return (box = qobject_cast<QComboBox*>(tree()->indexWidget(index))) != nullptr; },
                          2000);
    settle();
    return box;
}

// Clicks the entry in the open combo box's list.
void choose(QComboBox* box, const QString& text)
{
    // An editor may already have opened its list by itself, in which case the list is used as it
    // is.
    if (!box->view()->isVisible())
        box->showPopup();
    // findText() gives -1 for a text that is not offered. The check stops here rather than
    // clicking at the place of a row that does not exist.
    const int row = box->findText(text);
    ASSERT_GE(row, 0) << text.toStdString();
    const QModelIndex index = box->view()->model()->index(row, 0);
    box->view()->scrollTo(index);
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, Qt::NoModifier, box->view()->visualRect(index).center());
    settle();
}

// Answers the next colour dialog with the colour (an invalid colour cancels it).
class ColorAnswer {
public:
    explicit ColorAnswer(const QColor& color) : m_color(color)
    {
        // A modal dialog runs its own event loop inside the click that opens it, so the test
        // cannot answer it in line. A timer still fires within that loop, and polling every 5 ms
        // catches the dialog soon after it appears.
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // With no modal widget, or with one that is not a colour dialog, the cast gives null
            // and the timer keeps polling.
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Stopped before the dialog is answered, so one object answers one dialog and no more.
            // dialogs() is therefore 0 or 1, and a second dialog needs a second object.
            m_timer.stop();
            ++m_dialogs;
            if (m_color.isValid()) {
                // Accepting takes the dialog's current colour, so it has to be set beforehand.
                dialog->setCurrentColor(m_color);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        m_timer.start();
    }
    int dialogs() const { return m_dialogs; }

private:
    QColor m_color;
    // The timer's lambda holds a pointer to this object. As a member the timer ends with it, so it
    // cannot fire once the answer has gone out of scope.
    QTimer m_timer;
    int m_dialogs = 0;
};

// Waits 60 ms beyond the panel's reload delay, so that a reload scheduled just before the call has
// its turn. Where a slow machine could need longer, the tests poll for the expected value instead.
void waitForReload() { settle(MvDocProperty::kReloadDelayMs + 60); }

// True for a null id as well as for an erased object. Undo can make it false again for the same
// id, because it brings the erased booth back.
bool isGone(const ObjectId& id) { return !id.isValid() || id.isErased(); }

// Gives each test an open sample drawing, an active window, a visible property dock and the
// shipped definition. The dock has to be visible because a hidden panel does not follow the
// selection, and the window has to be active for keys to find their focus widget.
class PropertyPanel : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        openSample();
        QApplication::setActiveWindow(window());
        window()->showPropertyDock(true);
        // Nothing of the previous test is still to be rebuilt.
        waitForReload();
        // Some tests put in a definition of their own, so the shipped one is set again for the
        // next. It comes after the wait, when no reload from before is pending.
        panel()->setDefinition(shippedDefinition());
    }
    // The window is still used after the base class has torn down, so ShellTest::TearDown() must
    // leave it alive.
    void TearDown() override
    {
        ShellTest::TearDown();
        window()->showPropertyDock(false);
        settle();
    }
    // The position of the booth kind in the current definition, which is also its key in
    // idsByEntity(). It is looked up on each call, since a test may have replaced the definition.
    static int boothEntity() { return panel()->definition().indexOfEntity(QStringLiteral("AcDbBlockReferenceExh")); }
};


// Style names match exactly, including case, and whatever is not recognised becomes a text cell:
// "color" gives the colour editor, while "Color" and "combo" give plain text.
TEST(PropertyPanelKinds, EditorKindOfEachStyle)
{
    const struct {
        const char* style;
        int kind;
    } cases[] = {
        {"combobox", GModelItemDelegate::ComboItem}, {"button", GModelItemDelegate::ButtonItem},
        {"checkbox", GModelItemDelegate::CheckItem}, {"color", GModelItemDelegate::ColorItem},
        {"", GModelItemDelegate::TextItem},          {"Color", GModelItemDelegate::TextItem},
        {"combo", GModelItemDelegate::TextItem},
    };
    for (const auto& c : cases)
        EXPECT_EQ(editorKind(QString::fromLatin1(c.style)), c.kind) << c.style;
}

TEST_F(PropertyPanel, KindsInDefinitionOrderWithTheirCounts)
{
    const ObjectIdArray lines{addLine(database(), 0), addLine(database(), 20), addLine(database(), 40)};
    const ObjectId b1 = booth(0, QStringLiteral("A1")), b2 = booth(5000, QStringLiteral("A2"));
    // The lines come first in the selection; the booth kind comes first in the definition.
    select({lines[0], lines[1], b1, lines[2], b2});
    // The selection runs line, line, booth, line, booth, which makes two booths and three lines.
    // Their order in the box follows the definition, not the selection.
    EXPECT_EQ(kinds(), (QStringList{QStringLiteral("展位\t(2)"), QStringLiteral("直线\t(3)")}));
    const CXmlEntity& booths = panel()->definition().at(size_t(boothEntity()));
    EXPECT_EQ(topRows(), booths.groupNames());
    EXPECT_EQ(headers(), (QStringList{QStringLiteral("属性"), QStringLiteral("值")}));
    // Within a kind the ids keep the order in which they were selected.
    EXPECT_EQ(panel()->idsByEntity().value(boothEntity()), (ObjectIdArray{b1, b2}));
    // "A1" and "A2" differ, so the one cell for both booths shows the definition's text for mixed
    // values.
    EXPECT_EQ(shown(QStringLiteral("num_text")), QVariant(panel()->definition().multi()));
    EXPECT_TRUE(tree()->isExpanded(model()->index(0, 0)));

    // Choosing the other kind shows its tree.
    panel()->comboBox()->setCurrentIndex(1);
    settle();
    EXPECT_EQ(topRows(), panel()->definition().entity(QStringLiteral("AcDbLine"))->groupNames());
    // The three lines were added at 0, 20 and 40, so x1 differs and shows the mixed text, while y1
    // is 0 for all three and shows as a number.
    EXPECT_EQ(shown(QStringLiteral("y1")), QVariant(0.0));
    EXPECT_EQ(shown(QStringLiteral("x1")), QVariant(panel()->definition().multi()));
}

TEST_F(PropertyPanel, ObjectsOfNoKindAreNotOffered)
{
    auto point = cad::db::Point::createObject();
    const ObjectId id = append(point);
    select({id});
    EXPECT_TRUE(kinds().isEmpty());
    // The tree shows the first kind's groups with empty cells; an edit reaches no object.
    EXPECT_EQ(topRows(), panel()->definition().at(0).groupNames());
    // The cell is there but holds no value at all, which is different from the mixed text of
    // objects that disagree.
    EXPECT_FALSE(shown(QStringLiteral("layer")).isValid());
    const QString layer = id.open<Entity>(kForRead)->layer();
    // Written straight into the model, as a cell editor's result would be. Waiting for the reload
    // afterwards makes sure that a late write would have been noticed too.
    model()->setData(cell(QStringLiteral("layer")), QStringLiteral("0"));
    waitForReload();
    EXPECT_EQ(id.open<Entity>(kForRead)->layer(), layer);
    // Nothing selected: the panel is empty.
    select({});
    // Unlike a selection of objects without a kind, which still shows the groups of the first
    // kind, an empty selection leaves no rows.
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_TRUE(kinds().isEmpty());
}

TEST_F(PropertyPanel, CellsShowTheCommonValueOrTheMultiText)
{
    // The row has a plain label, an editable cell for r and a button that has the same key but a
    // fixed text. The button must show "press" whatever the radius is, and the cell beside it must
    // follow the selected circles.
    panel()->setDefinition(
        definitionOf(QStringLiteral("<entity name='AcDbCircle' alias='circle' header='key,value,extra'><group name='g'>"
                                    "<row><column value='radius'/><column name='r' style='' enable='true'/>"
                                    "<column name='r' style='button' value='press'/></row></group></entity>")));
    const struct {
        const char* what;
        double first, second;
        QVariant value;
    } cases[] = {
        {"same radius", 5, 5, QVariant(5.0)},
        {"different radii", 5, 7, QVariant(QStringLiteral("*mixed*"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Radii 5 and 5 give the common value 5, while 5 and 7 give "*mixed*". The circles of the
        // first pass stay in the drawing but are not selected in the second, so they do not count.
        select({circle(c.first), circle(c.second, 100)});
        EXPECT_EQ(headers(), (QStringList{QStringLiteral("key"), QStringLiteral("value"), QStringLiteral("extra")}));
        QStandardItem* group = model()->item(0);
        EXPECT_EQ(group->child(0, 0)->text(), QStringLiteral("radius"));
        EXPECT_EQ(group->child(0, 1)->data(Qt::DisplayRole).toString(), c.value.toString());
        EXPECT_EQ(group->child(0, 2)->text(), QStringLiteral("press"));
        EXPECT_EQ(group->child(0, 2)->data(GModelItemDelegate::KindRole).toInt(), int(GModelItemDelegate::ButtonItem));
        // The value cell may be edited because its column says enable='true'; the label cell
        // beside it stays read-only.
        EXPECT_TRUE(group->child(0, 1)->isEditable());
        EXPECT_FALSE(group->child(0, 0)->isEditable());
    }
}

TEST_F(PropertyPanel, HiddenPanelKeepsWhatItShowed)
{
    const ObjectId c = circle(5);
    select({c});
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("圆\t(1)")});
    window()->showPropertyDock(false);
    settle();
    // Selected while the dock is hidden. The panel does not take it up, and showing the dock again
    // does not catch up either; the next change of selection does.
    select({addLine(database(), 0)});
    window()->showPropertyDock(true);
    settle();
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("圆\t(1)")});
    EXPECT_EQ(shown(QStringLiteral("r")).toDouble(), 5.0);
    select({c, addLine(database(), 30)});
    // The circle was selected first but is listed second, because the kinds follow the definition.
    EXPECT_EQ(kinds(), (QStringList{QStringLiteral("直线\t(1)"), QStringLiteral("圆\t(1)")}));
}

TEST_F(PropertyPanel, TypedNumberReachesEveryBoothAndTheNextEditTheNewBooths)
{
    const ObjectId b1 = booth(0, QStringLiteral("A1")), b2 = booth(5000, QStringLiteral("A2"));
    select({b1, b2});
    typeInto(QStringLiteral("num_text"), QStringLiteral("B7"));
    EXPECT_EQ(boothNumbers(), (QStringList{QStringLiteral("B7"), QStringLiteral("B7")}));
    // Writing a booth erases it and creates a new one, so both old ids are gone and the panel has
    // to hold the two new ones. Without that the next edit would go to erased objects.
    EXPECT_TRUE(isGone(b1));
    EXPECT_TRUE(isGone(b2));
    const ObjectIdArray renewed = panel()->idsByEntity().value(boothEntity());
    ASSERT_EQ(renewed.size(), 2u);
    for (const ObjectId& id : renewed)
        EXPECT_FALSE(isGone(id));
    // Both booths now carry the same number, so the cell shows it in place of the mixed text.
    EXPECT_EQ(shown(QStringLiteral("num_text")).toString(), QStringLiteral("B7"));

    // The second edit in the same tree goes to the re-created booths.
    typeInto(QStringLiteral("cn_text"), QStringLiteral("华展"));
    QStringList names;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        names << b.cnLabel().text + b.numLabel().text;
    // Both expected entries are equal, so the order in which the query returns the booths does not
    // matter.
    EXPECT_EQ(names, (QStringList{QStringLiteral("华展B7"), QStringLiteral("华展B7")}));
    // Each edit is one undo step.
    database()->undo();
    EXPECT_EQ(boothNumbers(), (QStringList{QStringLiteral("B7"), QStringLiteral("B7")}));
    // value() with a fallback entity keeps the test from reaching past the end should the query
    // find no booth.
    EXPECT_EQ(ExhStyleMan::exhMan().query().booths().value(0, ExhEntity(document())).cnLabel().text, QString());
    database()->undo();
    // One undo brings back both numbers, so an edit is one step however many booths it wrote.
    EXPECT_EQ(boothNumbers(), (QStringList{QStringLiteral("A1"), QStringLiteral("A2")}));
}

// What the panel shows after undo and redo is what the drawing holds: for an object edited
// in place and for booths, which an edit re-creates.
TEST_F(PropertyPanel, UndoAndRedoShowInThePanel)
{
    const ObjectId line = addLine(database(), 0);
    select({line});
    // The value from before the edit is taken from the cell itself, so the check after undo does
    // not depend on how the helper draws its line.
    const QString y2 = shown(QStringLiteral("y2")).toString();
    typeInto(QStringLiteral("y2"), QStringLiteral("5"));
    ASSERT_EQ(shown(QStringLiteral("y2")).toString(), QStringLiteral("5"));
    database()->undo();
    settle();
    EXPECT_EQ(shown(QStringLiteral("y2")).toString(), y2);
    database()->redo();
    settle();
    EXPECT_EQ(shown(QStringLiteral("y2")).toString(), QStringLiteral("5"));

    // Undo here erases the booth the panel is showing and restores the earlier one, so the panel
    // has to change to another id and not merely read the same object again.
    const ObjectId b1 = booth(0, QStringLiteral("A1"));
    select({b1});
    typeInto(QStringLiteral("num_text"), QStringLiteral("B7"));
    ASSERT_EQ(shown(QStringLiteral("num_text")).toString(), QStringLiteral("B7"));
    database()->undo();
    settle();
    EXPECT_EQ(boothNumbers(), QStringList{QStringLiteral("A1")});
    EXPECT_EQ(shown(QStringLiteral("num_text")).toString(), QStringLiteral("A1"));
}

TEST_F(PropertyPanel, RefusedValueGoesBackAndSaysWhy)
{
    const ObjectId c = circle(5);
    select({c});
    const int lines = int(window()->view()->historyLines().size());
    typeInto(QStringLiteral("r"), QStringLiteral("abc"));
    EXPECT_EQ(c.open<Circle>(kForRead)->radius(), 5.0);
    // The refused text gives way to the object's value when the panel reloads, so the cell is read
    // after the wait.
    waitForReload();
    EXPECT_EQ(shown(QStringLiteral("r")).toDouble(), 5.0);
    EXPECT_GT(window()->view()->historyLines().size(), lines);
    // A valid number typed right after the refused one shows that the refusal leaves the cell
    // usable.
    typeInto(QStringLiteral("r"), QStringLiteral("12.5"));
    EXPECT_EQ(c.open<Circle>(kForRead)->radius(), 12.5);
}

// Absurd sizes typed into the panel are refused with the reason in the history, and the
// booth stays as it was.
TEST_F(PropertyPanel, AbsurdBoothSizesAndLabelHeightsAreRefused)
{
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    // Typed sizes count in metres: 60000 lies above the limit of 1000 and is refused, while the
    // 1000 typed at the end is accepted, so the limit itself is allowed. The label height is
    // measured against the booth instead, and 5000 exceeds it.
    const struct {
        const char* key;
        const char* typed;
        const char* said;
    } cases[] = {
        {"width", "1e300", "width：“1e300”不是 0.1 米到 1000 米之间的尺寸"},
        {"height", "60000", "height：“60000”不是 0.1 米到 1000 米之间的尺寸"},
        {"cn_fontStyle_height", "5000", "cn_fontStyle_height：“5000”超过了展位的尺寸"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const QVariant before = shown(key);
        typeInto(key, QString::fromLatin1(c.typed));
        // The unchanged id is the proof that nothing was written, since a write would have
        // replaced the booth.
        EXPECT_FALSE(isGone(b));
        ASSERT_FALSE(window()->view()->historyLines().isEmpty());
        EXPECT_EQ(window()->view()->historyLines().last(), QString::fromUtf8(c.said));
        waitForReload();
        EXPECT_EQ(shown(key), before);
    }
    typeInto(QStringLiteral("width"), QStringLiteral("1000"));
    // Here the booth being gone means success: the size was accepted and the booth created anew.
    EXPECT_TRUE(isGone(b));
}

TEST_F(PropertyPanel, ColourChosenInTheDialogIsWrittenOnce)
{
    const ObjectId line = addLine(database(), 0);
    const ObjectId b = booth(5000, QStringLiteral("A1"));
    select({line});
    {
        // Has to exist before the click, because the dialog opened by the click waits for its
        // answer.
        ColorAnswer red(QColor(255, 0, 0));
        click(QStringLiteral("color"));
        EXPECT_EQ(red.dialogs(), 1);
    }
    EXPECT_EQ(toQColor(line.open<Entity>(kForRead)->color()), QColor(255, 0, 0));
    {
        // The braces matter: with round brackets this line would declare a function named cancel.
        // The invalid colour makes the answer a rejection, and the red chosen before has to stay.
        ColorAnswer cancel{QColor()};
        click(QStringLiteral("color"));
        EXPECT_EQ(cancel.dialogs(), 1);
    }
    EXPECT_EQ(toQColor(line.open<Entity>(kForRead)->color()), QColor(255, 0, 0));

    // A booth written twice would need two undo steps to come back.
    select({b});
    {
        ColorAnswer green(QColor(0, 255, 0));
        click(QStringLiteral("fillcolor"));
    }
    const ObjectId renewed = panel()->idsByEntity().value(boothEntity()).at(0);
    EXPECT_EQ(ExhEntity(document(), renewed).fill().color, QColor(0, 255, 0));
    EXPECT_TRUE(isGone(b));
    // A single undo restores the old booth under its old id and erases the new one, which shows
    // that the colour was written in one step.
    database()->undo();
    EXPECT_FALSE(isGone(b));
    EXPECT_TRUE(isGone(renewed));
}

TEST_F(PropertyPanel, ListOnMixedValuesStartsBlankAndWritesOnlyAChoice)
{
    const QStringList styles = ExhStyleMan::styleSheet()->styleNames();
    // The second booth takes the second style while booth() gives the first one by default, so
    // without two styles the values would not be mixed.
    ASSERT_GE(styles.size(), 2);
    const ObjectId b1 = booth(0, QStringLiteral("A1")), b2 = booth(5000, QStringLiteral("A2"), styles[1]);
    select({b1, b2});
    const QString multi = panel()->definition().multi();
    EXPECT_EQ(shown(QStringLiteral("zxzt")).toString(), multi);
    // The two styles put the booths on two layers.
    EXPECT_EQ(shown(QStringLiteral("layer")).toString(), multi);

    QComboBox* box = openCombo(QStringLiteral("zxzt"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEditable());
    // The mixed text is not offered as an entry. The list has a blank first entry instead and
    // starts on it, so that leaving the editor untouched does not look like choosing a style.
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(box->itemText(0), QString());
    // Left without a choice: the editor's text is handed back as leaving does.
    box->hidePopup();
    emit panel()->delegate()->commitData(box);
    emit panel()->delegate()->closeEditor(box);
    waitForReload();
    // The blank text was handed back but not written: both booths keep their ids, and the second
    // keeps its own style.
    EXPECT_FALSE(isGone(b1));
    EXPECT_FALSE(isGone(b2));
    EXPECT_EQ(ExhEntity(document(), b2).style(), styles[1]);
    EXPECT_EQ(shown(QStringLiteral("zxzt")).toString(), multi);

    box = openCombo(QStringLiteral("zxzt"));
    ASSERT_NE(box, nullptr);
    choose(box, styles[1]);
    const ObjectIdArray renewed = panel()->idsByEntity().value(boothEntity());
    ASSERT_EQ(renewed.size(), 2u);
    for (const ObjectId& id : renewed)
        EXPECT_EQ(ExhEntity(document(), id).style(), styles[1]);
    EXPECT_EQ(shown(QStringLiteral("zxzt")).toString(), styles[1]);
    // The re-created booths are shown anew once the panel reloads (a loaded machine may take
    // a while): their layer follows the new style.
    const QString layer = renewed[0].open<Entity>(kForRead)->layer();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(QStringLiteral("layer")).toString() == layer; }, 20000))
        << shown(QStringLiteral("layer")).toString().toStdString() << " instead of " << layer.toStdString();
}

// A hall list of an older drawing may hold a hall longer than a drawing keeps as a booth
// property: choosing it is refused with a line in the history and the booth stays.
TEST_F(PropertyPanel, AHallTooLongForTheDrawingIsRefused)
{
    // One character more than the 32752 that the message names as the limit.
    const QString longHall(32753, QChar(u'馆'));
    // The text is split into two halls, a normal one and the long one, so the same list serves the
    // refusal and the accepted choice after it.
    ExhStyleMan::weList().split(QStringLiteral("1号馆\n") + longHall);
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    // With the history cleared, the message looked for below can come only from this edit.
    window()->view()->historyBox()->clear();
    QComboBox* box = openCombo(QStringLiteral("we"));
    ASSERT_NE(box, nullptr);
    // Clicked near its start, where the planner sees it (the row is far wider than the list).
    box->showPopup();
    const QModelIndex row = box->view()->model()->index(box->findText(longHall), 0);
    ASSERT_TRUE(row.isValid());
    box->view()->scrollTo(row);
    const QRect rect = box->view()->visualRect(row);
    QTest::mouseClick(box->view()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 10, rect.center().y()));
    settle();
    waitForReload();
    EXPECT_FALSE(isGone(b));
    // The hall is still empty, as it was when the booth was created.
    EXPECT_EQ(ExhEntity(document(), b).we(), QString());
    EXPECT_TRUE(window()->view()->historyLines().contains(
        QStringLiteral("we：文字有 32753 个字符，超过图纸能保存的 32752 个字符，未修改")))
        << window()->view()->historyLines().join(QLatin1Char('\n')).left(300).toStdString();
    // The other hall of the list is taken.
    box = openCombo(QStringLiteral("we"));
    ASSERT_NE(box, nullptr);
    choose(box, QStringLiteral("1号馆"));
    const ObjectIdArray renewed = panel()->idsByEntity().value(boothEntity());
    ASSERT_EQ(renewed.size(), 1u);
    EXPECT_EQ(ExhEntity(document(), renewed[0]).we(), QStringLiteral("1号馆"));
}

TEST_F(PropertyPanel, LayerListOffersTheDrawingsLayersOnly)
{
    const ObjectId a = lineOn(QStringLiteral("A"), 0), b = lineOn(QStringLiteral("B"), 20);
    select({a, b});
    QComboBox* box = openCombo(QStringLiteral("layer"));
    ASSERT_NE(box, nullptr);
    // The box takes no typed text, so a layer that the drawing does not have cannot be entered
    // here.
    EXPECT_FALSE(box->isEditable());
    choose(box, QStringLiteral("B"));
    // The line on A moves to B and the other stays there; a choice from the list goes to the whole
    // selection.
    EXPECT_EQ(a.open<Entity>(kForRead)->layer(), QStringLiteral("B"));
    EXPECT_EQ(b.open<Entity>(kForRead)->layer(), QStringLiteral("B"));
    EXPECT_EQ(shown(QStringLiteral("layer")).toString(), QStringLiteral("B"));
}

TEST_F(PropertyPanel, ListOnOneValueStartsOnIt)
{
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    QComboBox* box = openCombo(QStringLiteral("zxzt"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), ExhEntity(document(), b).style());
    // No blank entry is added when the selected booths agree on a value, unlike the list opened on
    // mixed styles.
    EXPECT_EQ(box->findText(QString()), -1);
    box->hidePopup();
    emit panel()->delegate()->commitData(box);
    emit panel()->delegate()->closeEditor(box);
    settle();
    // The same value back writes nothing: the booth keeps its id.
    EXPECT_FALSE(isGone(b));
}

TEST_F(PropertyPanel, LabelByStyleSwitchRebuildsTheTreeFromTheNewBooth)
{
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    // A freshly created booth takes its number label's settings from the style, so the first click
    // switches this off.
    EXPECT_TRUE(shown(QStringLiteral("num_bystyle")).toBool());
    click(QStringLiteral("num_bystyle"));
    EXPECT_TRUE(isGone(b));
    const ObjectId renewed = panel()->idsByEntity().value(boothEntity()).at(0);
    // The new booth already holds the change at this point, but the tree needs its reload before
    // the cell can be checked.
    EXPECT_FALSE(ExhEntity(document(), renewed).numLabel().isAllByStyle());
    waitForReload();
    EXPECT_EQ(shown(QStringLiteral("num_bystyle")), QVariant(false));
    EXPECT_EQ(cell(QStringLiteral("num_bystyle")).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // Switched on again from the rebuilt tree.
    click(QStringLiteral("num_bystyle"));
    EXPECT_TRUE(ExhEntity(document(), panel()->idsByEntity().value(boothEntity()).at(0)).numLabel().isAllByStyle());
}

TEST_F(PropertyPanel, CellsTheDefinitionDisablesTakeNoClicks)
{
    panel()->setDefinition(definitionOf(QStringLiteral(
        "<entity name='AcDbBlockReferenceExh' alias='booth' header='k,v'><group name='g'>"
        "<row><column value='fill'/><column name='fill' style='checkbox' enable='false'/></row>"
        "<row><column value='colour'/><column name='fillcolor' style='color' enable='false'/></row>"
        "<row><column value='number'/><column name='num_text' enable='false'/></row></group></entity>")));
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    // No dialog is expected. Should one open all the same, it is answered and counted, so the test
    // fails on the count instead of hanging.
    ColorAnswer red(QColor(255, 0, 0));
    click(QStringLiteral("fill"));
    click(QStringLiteral("fillcolor"));
    openEditor(cell(QStringLiteral("num_text")));
    settle();
    EXPECT_EQ(tree()->indexWidget(cell(QStringLiteral("num_text"))), nullptr);
    EXPECT_EQ(red.dialogs(), 0);
    EXPECT_FALSE(isGone(b));
    // The flag is off in a new booth, so a check box that took the click would have switched it
    // on.
    EXPECT_FALSE(ExhEntity(document(), b).fill().visible);
}

TEST_F(PropertyPanel, DrawingErrorDuringAnEditIsReportedAndTheRestStays)
{
    const ObjectId b1 = booth(0, QStringLiteral("A1")), b2 = booth(5000, QStringLiteral("A2"));
    select({b1, b2});
    // The first booth goes away behind the panel's back.
    ExhEntity::eraseExh(b1);
    const int lines = int(window()->view()->historyLines().size());
    // The panel still holds both ids when it writes. The erased one makes the whole edit fail: the
    // other booth keeps its id and its "A2", and the panel drops the erased one from its count.
    typeInto(QStringLiteral("num_text"), QStringLiteral("C1"));
    settle(20);
    EXPECT_GT(window()->view()->historyLines().size(), lines);
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("展位\t(1)")});
    ASSERT_EQ(panel()->idsByEntity().value(boothEntity()).size(), 1u);
    EXPECT_EQ(panel()->idsByEntity().value(boothEntity()).at(0), b2);
    EXPECT_EQ(shown(QStringLiteral("num_text")).toString(), QStringLiteral("A2"));
    // The panel goes on working with what is left.
    typeInto(QStringLiteral("num_text"), QStringLiteral("C2"));
    EXPECT_EQ(boothNumbers(), QStringList{QStringLiteral("C2")});
}

TEST_F(PropertyPanel, ObjectThatCannotBeReadIsLeftOutOfTheKinds)
{
    const ObjectId line = addLine(database(), 0), c = circle(5);
    const ObjectId gone = booth(0, QStringLiteral("A1"));
    select({line, gone, c});
    ExhEntity::eraseExh(gone);
    const int lines = int(window()->view()->historyLines().size());
    // Passes the erased id straight to the panel, whose own selection was taken while the booth
    // still existed.
    panel()->showObjects({line, gone, c});
    EXPECT_EQ(kinds(), (QStringList{QStringLiteral("直线\t(1)"), QStringLiteral("圆\t(1)")}));
    // The unreadable object costs exactly one line in the history, and the other two are offered
    // as usual.
    EXPECT_EQ(window()->view()->historyLines().size(), lines + 1);
    EXPECT_EQ(topRows(), panel()->definition().entity(QStringLiteral("AcDbLine"))->groupNames());
}

TEST_F(PropertyPanel, SymbolButtonsReplaceTheSymbolsAndEmptyThePanel)
{
    QString error;
    // The test fills the library folder itself, so that there are symbols of at least two types to
    // exchange.
    ASSERT_TRUE(symbollibrary::writeLibrary(support + QStringLiteral("/maps"), &error)) << error.toStdString();
    const QStringList types = SdqMan::symbolTypes();
    ASSERT_GE(types.size(), 2);
    const QString first = SdqMan::symbolFiles(types[0]).value(0);
    const QString other = SdqMan::symbolFiles(types[1]).value(0);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(other.isEmpty());
    const QString firstName = QFileInfo(first).completeBaseName();
    // Gives a null id when the insertion fails, so that the test goes on to fail at its
    // expectations instead of dereferencing null.
    auto insert = [&](double x) {
        auto ref = SdqMan(document()).insertSymbol(SdqMan::libraryFile(types[0], firstName), Point3d(x, 0, 0));
        return ref ? ref->objectId() : ObjectId();
    };
    const ObjectId s1 = insert(0), s2 = insert(1000);
    select({s1, s2});
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("水电气\t(2)")});
    // The cell shows type and file joined by a slash, the same form that symbolFile() returns
    // below.
    EXPECT_EQ(shown(QStringLiteral("path")).toString(), types[0] + QLatin1Char('/') + first);

    // A drawing outside the library is refused with the message, and the file dialog comes again.
    const QString outside = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("outside.dwg"));
    {
        // The answers are used up in the order given: the drawing outside the library, OK on the
        // message it causes, then a valid file in the second dialog. allUsed() confirms that this
        // second dialog did come.
        DialogAnswers answers;
        answers.file(outside);
        answers.button(QStringLiteral("OK"));
        answers.file(support + QStringLiteral("/maps/") + types[1] + QLatin1Char('/') + other);
        click(QStringLiteral("sdq_select_path"));
        settle(20);
        EXPECT_TRUE(answers.allUsed());
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("错误"));
        EXPECT_EQ(answers.boxes()[0].text,
                  QStringLiteral("请选择程序路径下support/maps下的图纸！") + supportFilePath(QString()));
    }
    EXPECT_TRUE(isGone(s1));
    EXPECT_TRUE(isGone(s2));
    const ObjectIdArray replaced = SdqMan(document()).selectSymbols().ids();
    ASSERT_EQ(replaced.size(), 2u);
    for (const ObjectId& id : replaced)
        EXPECT_EQ(SdqMan(document()).symbolFile(id), types[1] + QLatin1Char('/') + other);
    // The replaced symbols have new ids, and neither the selection nor the panel is carried over
    // to them. This differs from a booth edit, after which the panel holds the new booths.
    EXPECT_TRUE(window()->view()->selectedIds().empty());
    EXPECT_EQ(model()->rowCount(), 0);

    // Re-inserting from the library gives new references of the same drawing.
    select(replaced);
    click(QStringLiteral("sdq_redraw"));
    settle(20);
    for (const ObjectId& id : replaced)
        EXPECT_TRUE(isGone(id));
    const ObjectIdArray again = SdqMan(document()).selectSymbols().ids();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(SdqMan(document()).symbolFile(again[0]), types[1] + QLatin1Char('/') + other);
    EXPECT_EQ(model()->rowCount(), 0);
}

TEST_F(PropertyPanel, ListsOfTheFactoryByKey)
{
    // The hall list is reached through a static function and can still hold entries from an
    // earlier test, so it is emptied first.
    ExhStyleMan::weList().clear();
    ExhStyleMan::weList() << QStringLiteral("1号馆") << QStringLiteral("2号馆");
    // Declared before the editors so that it outlives them: each editor was made for an index into
    // this model.
    QStandardItemModel cells;
    auto editorFor = [&](const char* key, const QString& value) {
        auto* item = new QStandardItem(value);
        item->setData(QString::fromLatin1(key), GModelItemDelegate::OptionRole);
        cells.appendRow(item);
        static CInterfaceDatasMorva factory(QStringLiteral("*mixed*"));
        // Created without a parent, so the editor belongs to the caller, which keeps it in a
        // unique_ptr.
        return factory.createEditor(GModelItemDelegate::ComboItem, nullptr, QStyleOptionViewItem(), item->index());
    };
    std::unique_ptr<QWidget> none(editorFor("num_text", QStringLiteral("A1")));
    // The key decides whether there is a list at all. One that has none gives no editor, even when
    // a combo box is asked for.
    EXPECT_EQ(none, nullptr);

    std::unique_ptr<QWidget> layer(editorFor("layer", QStringLiteral("0")));
    auto* layers = qobject_cast<QComboBox*>(layer.get());
    ASSERT_NE(layers, nullptr);
    EXPECT_FALSE(layers->isEditable());
    EXPECT_EQ(layers->currentText(), QStringLiteral("0"));
    QStringList names;
    for (int i = 0; i < layers->count(); ++i)
        names << layers->itemText(i);
    EXPECT_EQ(names, document()->dbLayer()->layerNames());

    // A hall of the booth's own that the list lacks stays to be edited; a typed one is taken.
    std::unique_ptr<QWidget> hall(editorFor("we", QStringLiteral("3号馆")));
    auto* halls = qobject_cast<QComboBox*>(hall.get());
    ASSERT_NE(halls, nullptr);
    EXPECT_TRUE(halls->isEditable());
    EXPECT_EQ(halls->currentText(), QStringLiteral("3号馆"));
    // Mixed halls start on an empty text, so the mixed text itself cannot be handed back as the
    // name of a hall.
    std::unique_ptr<QWidget> mixedHall(editorFor("we", QStringLiteral("*mixed*")));
    EXPECT_EQ(qobject_cast<QComboBox*>(mixedHall.get())->currentText(), QString());

    for (const char* key : {"num_fontStyle_name", "fontName"}) {
        std::unique_ptr<QWidget> fonts(editorFor(key, QStringLiteral("Standard")));
        auto* box = qobject_cast<QComboBox*>(fonts.get());
        ASSERT_NE(box, nullptr) << key;
        EXPECT_EQ(box->currentText(), QStringLiteral("Standard")) << key;
    }
    std::unique_ptr<QWidget> styles(editorFor("zxzt", QStringLiteral("none of them")));
    auto* styleBox = qobject_cast<QComboBox*>(styles.get());
    ASSERT_NE(styleBox, nullptr);
    EXPECT_EQ(styleBox->currentText(), QString());
    // A style that the sheet does not know is treated like mixed values: a blank entry joins the
    // names, so two styles would make three entries.
    EXPECT_EQ(styleBox->count(), ExhStyleMan::styleSheet()->styleNames().size() + 1);
}


TEST_F(PropertyPanel, LabelTextsShowAsPlainTextAndAreWrittenAsTyped)
{
    ExhEntity image(document());
    image.setStyle(ExhStyleMan::styleSheet()->styleNames().value(0));
    image.setSize(3000, 3000);
    image.numLabel().text = QStringLiteral("A1");
    // The stored text has a backslash before each brace, the MText way of writing a literal brace;
    // the cell shows the braces alone.
    image.cnLabel().text = QStringLiteral("Example \\{Trading\\}");
    ASSERT_TRUE(image.createEntity(Point3d(0, 0, 0), true));
    select({image.id()});
    EXPECT_EQ(shown(QStringLiteral("cn_text")).toString(), QStringLiteral("Example {Trading}"));
    // The area text the booth writes itself carries format codes; the cell shows what is drawn.
    const QString area = ExhEntity(document(), image.id()).squLabel().text;
    // Makes sure that the stored text does hold format codes. Without them the two checks that
    // follow would pass even if the cell showed the text unconverted.
    ASSERT_TRUE(area.contains(QLatin1Char('\\'))) << area.toStdString();
    EXPECT_EQ(shown(QStringLiteral("squ_text")).toString(), cad::text::mtextToPlainText(area));
    EXPECT_FALSE(shown(QStringLiteral("squ_text")).toString().contains(QLatin1Char('\\')));

    // Braces and the backslash have a meaning of their own in MText. Stored as typed, they would
    // be read as grouping and format codes and the drawn text would differ from what was entered.
    const QString typed = QStringLiteral("Acme {West}\\Park");
    typeInto(QStringLiteral("cn_text"), typed);
    const ObjectId renewed = panel()->idsByEntity().value(boothEntity()).at(0);
    const QString stored = ExhEntity(document(), renewed).cnLabel().text;
    EXPECT_EQ(cad::text::mtextToPlainText(stored), typed);
    EXPECT_EQ(stored, cad::text::escapeMText(typed));
    waitForReload();
    EXPECT_EQ(shown(QStringLiteral("cn_text")).toString(), typed);
}

TEST_F(PropertyPanel, FlagsShowAsCheckBoxesWithoutWords)
{
    const ObjectId b = booth(0, QStringLiteral("A1"));
    select({b});
    for (const char* key : {"fill", "num_bystyle"}) {
        SCOPED_TRACE(key);
        const QModelIndex index = cell(QString::fromLatin1(key));
        ASSERT_TRUE(index.isValid());
        // Without a current cell or a selection no highlight is painted, which would otherwise
        // upset the comparison with the background colour.
        tree()->setCurrentIndex(QModelIndex());
        tree()->clearSelection();
        settle();
        const QRect rect = tree()->visualRect(index);
        const QImage shot = tree()->viewport()->grab(rect).toImage();
        // Right of the check box the cell is empty: no "true" or "false" drawn there.
        const QRgb background = shot.pixel(shot.width() - 2, shot.height() / 2);
        int inked = 0;
        // The check box is taken to lie within the row's height plus 8 pixels from the left. In a
        // row 20 pixels high, columns 0 to 27 belong to the box and every pixel from column 28 on
        // must match the background.
        for (int x = rect.height() + 8; x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                inked += shot.pixel(x, y) != background ? 1 : 0;
        EXPECT_EQ(inked, 0);
        // The check box itself is drawn.
        int box = 0;
        // The second condition keeps the scan inside the picture when the cell is narrower than
        // the area set aside for the box.
        for (int x = 0; x < rect.height() + 8 && x < shot.width(); ++x)
            for (int y = 0; y < shot.height(); ++y)
                box += shot.pixel(x, y) != background ? 1 : 0;
        EXPECT_GT(box, 0);
    }
}

// Keys and the pointer as the window system delivers them: to the widget under the pointer
// and to the window's focus widget.
QWindow* topWindow() { return window()->windowHandle(); }
// A point within the view, converted to the coordinates of the main window, because the mouse
// events are sent to the window and Qt finds the widget under them.
QPoint overDrawing() { return window()->view()->mapTo(window(), QPoint(200, 150)); }
void movePointer(const QPoint& inWindow)
{
    QTest::mouseMove(topWindow(), inWindow);
    settle();
}
// The keys are sent to the window, so the text lands wherever the focus is. Each character is
// turned into Latin-1, so this suits plain command names and digits but not Chinese text.
void typeToFocus(const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(topWindow(), c.toLatin1());
    settle();
}
void keyToFocus(Qt::Key key)
{
    QTest::keyClick(topWindow(), key);
    settle();
}
// Reports a failure unless there is exactly one booth, and still returns an entity when there is
// none, so callers can go on comparing without reaching past the list.
ExhEntity onlyBooth()
{
    const QList<ExhEntity> booths = ExhStyleMan::exhMan().query().booths();
    EXPECT_EQ(booths.size(), 1);
    return booths.value(0, ExhEntity(document()));
}

// Adds a clean end for tests that type commands: one that stopped early may leave a command
// waiting for input, and Escape ends that prompt before the base class tears down.
class KeysOverTheDrawing : public PropertyPanel {
protected:
    void TearDown() override
    {
        if (window()->view()->isPromptWaiting())
            window()->view()->onChar(CDwgViewCtrl::kEscape, 1, 0);
        settle();
        PropertyPanel::TearDown();
    }
};

// Wherever the keyboard was (a cell editor of the panel, the layer box, the history), a
// move over the drawing brings typed commands to the command line: the booth stays as it
// was, the command runs, and Escape there cancels its prompt.
TEST_F(KeysOverTheDrawing, TypedCommandsReachTheCommandLine)
{
    // The commands have to be known before they are typed; otherwise "move" or "line" would not
    // reach the prompt that the cases expect.
    registerDrawingCommands();
    // The typed texts are chosen so that a wrong receiver would show: "9" would change the width
    // if it landed in the number editor. It is also the one text that starts no prompt.
    const struct {
        const char* what;
        std::function<void()> focusElsewhere;
        const char* typed;
        bool prompts; // the typed command asks for something
    } cases[] = {
        {"a text cell's editor", [] { openEditor(cell(QStringLiteral("cn_text"))); }, "move", true},
        {"a number cell's editor", [] { openEditor(cell(QStringLiteral("width"))); }, "9", false},
        {"a list cell's editor",
         [] {
             QComboBox* box = openCombo(QStringLiteral("layer"));
             ASSERT_NE(box, nullptr);
             // The open list is closed but the editor stays, so the keyboard is in the cell and
             // not in a popup.
             box->hidePopup();
             settle();
         },
         "line", true},
        {"the layer box",
         [] {
             LayerComboBox* box = window()->layerComboBox();
             QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
             settle();
             // The click opens the layer list and Escape closes it again, which leaves the box
             // holding the focus.
             keyToFocus(Qt::Key_Escape);
         },
         "line", true},
        {"the history",
         [] {
             QTextEdit* history = window()->view()->historyBox();
             QTest::mouseClick(history->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
             settle();
         },
         "line", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select({booth(0, QStringLiteral("A1"))});
        const ExhEntity before = onlyBooth();
        const QString layer = before.id().open<Entity>(kForRead)->layer();
        // The pointer starts outside the drawing, so the later move really enters it, whatever
        // place the previous case left it at.
        movePointer(window()->layerComboBox()->mapTo(window(), QPoint(5, 5)));
        c.focusElsewhere();
        // Guards the case itself: if the view already had the focus, the move over the drawing
        // would prove nothing.
        ASSERT_NE(QApplication::focusWidget(), window()->view());

        movePointer(overDrawing());
        EXPECT_EQ(QApplication::focusWidget(), window()->view());
        EXPECT_EQ(tree()->indexWidget(tree()->currentIndex()), nullptr) << "the cell editor is closed";
        const int lines = int(window()->view()->historyLines().size());
        typeToFocus(QString::fromLatin1(c.typed));
        // A prompt waits inside the Return; Escape over the drawing ends it.
        bool answered = false, prompted = false;
        // Set up before Return is sent, since a command that prompts does not come back from that
        // key until it is ended. The timer fires inside the prompt, notes that it is waiting and
        // then sends Escape.
        QTimer::singleShot(20, [&] {
            prompted = window()->view()->isPromptWaiting();
            keyToFocus(Qt::Key_Escape);
            answered = true;
        });
        keyToFocus(Qt::Key_Return);
        // When the command does not prompt, Return comes back at once and the timer may still be
        // pending, so its answer is awaited before prompted is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
        EXPECT_EQ(prompted, c.prompts);
        EXPECT_FALSE(window()->view()->isPromptWaiting());

        const ExhEntity after = onlyBooth();
        // Nothing was written: a write re-creates the booth.
        EXPECT_EQ(after.id(), before.id());
        EXPECT_EQ(after.cnLabel().text, before.cnLabel().text);
        EXPECT_EQ(after.numLabel().text, QStringLiteral("A1"));
        EXPECT_DOUBLE_EQ(after.width(), before.width());
        EXPECT_EQ(after.id().open<Entity>(kForRead)->layer(), layer);
        // Takes only the lines written since the typing began; the first of them must end with the
        // typed text, which shows that the command line received it.
        const QStringList history = window()->view()->historyLines().mid(lines);
        EXPECT_TRUE(!history.isEmpty() && history.first().endsWith(QString::fromLatin1(c.typed)))
            << history.join(QLatin1Char('|')).toStdString();
        // Each pass creates its own booth and onlyBooth() expects a single one, so this pass's
        // booth is erased before the next.
        for (const ExhEntity& old : ExhStyleMan::exhMan().query().booths())
            old.id().open<Entity>(kForWrite)->erase();
        settle();
    }
}

// Another window (a search window, a dialog) keeps the keys typed into it while the
// pointer passes over the drawing.
TEST_F(KeysOverTheDrawing, AnotherWindowKeepsItsKeys)
{
    QDialog other(window());
    auto* field = new QLineEdit(&other);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // The dialog is made active and its field focused, so that the focus is in another window when
    // the pointer crosses the drawing.
    QApplication::setActiveWindow(&other);
    field->setFocus();
    settle();
    movePointer(overDrawing());
    EXPECT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    // The letters must not turn up in the command line as well.
    EXPECT_TRUE(window()->view()->inputField()->text().isEmpty());
    other.close();
    QApplication::setActiveWindow(window());
    settle();
}

// A panel edit writes the booth anew: the view's selection follows it to its new id. Undo
// and redo leave no erased booth in the selection or the panel: the next edit and the next
// command reach the booth the drawing shows, and the history holds no text of the kit.
TEST_F(KeysOverTheDrawing, UndoAndRedoKeepTheSelectionOnTheBoothsThatAreThere)
{
    registerDrawingCommands();
    QAction* undo = window()->findChild<QAction*>(QStringLiteral("action_undo"));
    QAction* redo = window()->findChild<QAction*>(QStringLiteral("action_redo"));
    ASSERT_TRUE(undo && redo);
    select({booth(0, QStringLiteral("A1"))});
    // Remembers where the history stands, so that the last check reads the lines of this test
    // alone.
    const qsizetype lines = window()->view()->historyLines().size();
    auto live = [](const ObjectIdArray& ids) {
        return std::all_of(ids.begin(), ids.end(), [](const ObjectId& id) { return !isGone(id); });
    };
    typeInto(QStringLiteral("cn_text"), QStringLiteral("甲"));
    waitForReload();
    EXPECT_EQ(window()->view()->selectedIds(), ObjectIdArray{onlyBooth().id()});
    typeInto(QStringLiteral("num_text"), QStringLiteral("A2"));
    waitForReload();
    // Each step keeps the booth that is there selected, and the panel shows it.
    const struct {
        QAction* step;
        const char* name;
        const char* number;
    } steps[] = {{undo, "甲", "A1"}, {undo, "", "A1"}, {redo, "甲", "A1"}, {redo, "甲", "A2"}, {undo, "甲", "A1"}};
    for (const auto& c : steps) {
        SCOPED_TRACE(std::string(c.step == undo ? "undo to " : "redo to ") + c.name + c.number);
        // The window's check enables the actions (every half second).
        checkModify();
        ASSERT_TRUE(c.step->isEnabled());
        c.step->trigger();
        // The step and the panel's rebuild take their time on a loaded machine.
        const bool shows = QTest::qWaitFor(
            [&] {
                // Waits for the drawing and the panel together; the drawing alone would already be
                // right before the panel has reloaded.
                return onlyBooth().cnLabel().text == QString::fromUtf8(c.name)
                       && shown(QStringLiteral("num_text")).toString() == QString::fromLatin1(c.number);
            },
            10000);
        EXPECT_TRUE(shows) << shown(QStringLiteral("num_text")).toString().toStdString();
        // The step replaces the booth, so the view's selection has to move to the id that is in
        // the drawing now.
        EXPECT_EQ(window()->view()->selectedIds(), ObjectIdArray{onlyBooth().id()});
        EXPECT_TRUE(live(panel()->idsByEntity().value(boothEntity())));
    }
    // The booth takes the next edit, and a command.
    waitForReload();
    typeInto(QStringLiteral("cn_text"), QStringLiteral("乙"));
    EXPECT_EQ(onlyBooth().cnLabel().text, QStringLiteral("乙"));
    waitForReload();
    // The command works on the view's selection. It removes the booth only if that selection names
    // the live one, so an empty drawing afterwards confirms it.
    window()->view()->executeCommand(QStringLiteral("del"), true);
    settle();
    EXPECT_TRUE(ExhStyleMan::exhMan().query().booths().isEmpty());
    // Lines that echo a command may contain Latin letters, such as the typed del. Any other new
    // line must have none.
    for (const QString& line : window()->view()->historyLines().mid(lines))
        EXPECT_TRUE(
            line.startsWith(QStringLiteral("命令："))
            || std::none_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 128 && c.isLetter(); }))
            << line.toStdString();
}

// Ctrl+Z and Ctrl+Y undo and redo the drawing wherever the keyboard is in its window: in the
// view, and in the empty command line (where a progress leaves it after a big edit). With text
// typed there, the field keeps its own undo and the drawing stays.
TEST_F(KeysOverTheDrawing, UndoKeysReachTheDrawingFromTheEmptyCommandLine)
{
    registerDrawingCommands();
    select({booth(0, QStringLiteral("A1"))});
    // Taken before the edit, as the text that a successful undo has to bring back.
    const QString original = onlyBooth().cnLabel().text;
    typeInto(QStringLiteral("cn_text"), QStringLiteral("甲"));
    waitForReload();
    QLineEdit* field = window()->view()->inputField();
    const struct {
        const char* where;
        QWidget* focus;
        const char* typed;
        bool reachesDrawing;
    } cases[] = {
        {"the view", window()->view(), "", true},
        {"the empty command line", field, "", true},
        {"the command line with text", field, "li", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        checkModify();
        c.focus->setFocus();
        settle();
        ASSERT_EQ(QApplication::focusWidget(), c.focus);
        // Cases with an empty text type nothing, so the field stays empty and the keys are meant
        // for the drawing.
        if (*c.typed)
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(topWindow(), Qt::Key_Z, Qt::ControlModifier);
        settle();
        // When the drawing is not meant to change, the full three seconds pass, so an undo that
        // came late would still be noticed.
        const bool undone = QTest::qWaitFor([&] { return onlyBooth().cnLabel().text == original; }, 3000);
        EXPECT_EQ(undone, c.reachesDrawing);
        if (!undone) {
            EXPECT_TRUE(field->text().isEmpty()) << "the field's own undo took back what was typed";
            continue;
        }
        waitForReload();
        checkModify();
        c.focus->setFocus();
        settle();
        // Redo puts 甲 back, so the next case starts from the same state with one step to undo.
        QTest::keyClick(topWindow(), Qt::Key_Y, Qt::ControlModifier);
        settle();
        EXPECT_TRUE(QTest::qWaitFor([&] { return onlyBooth().cnLabel().text == QStringLiteral("甲"); }, 3000));
        waitForReload();
    }
}

} // namespace mvdocpropertytest
