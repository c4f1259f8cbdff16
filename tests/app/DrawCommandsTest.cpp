/*
 * Runs the drawing commands from the command line, the menu and the toolbar, and checks the
 * entities, extents and undo state they leave. Answers are queued before a command starts, and a
 * timer plays the next one when a new prompt waits; handlers for dialogs are armed beforehand in
 * the same way. Where a test draws several times, it erases model space in between, so that a
 * check sees just the latest result. The text dialog is also tested on its own, without a command.
 */
#include "CommandTestSupport.h"

#include "app/DrawTextDlg.h"
#include "cad/db/Arc.h"
#include "cad/db/Circle.h"
#include "cad/db/Dimension.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/text/MTextParser.h"
#include "db/DbDraw.h"
#include "widgets/GetOptionDlg.h"

#include <QComboBox>
#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolButton>

using namespace commandtest;
using cad::ge::Point3d;

namespace drawcommandstest {

// The checks of hasUndo() and isModified() rely on the base set-up, which leaves model space
// empty, the undo history cleared and the drawing marked as saved.
class DrawCommands : public CommandTest {};

// Opens the single model-space entity for reading as a T. With no entity it returns a null
// pointer, and with several it records a failure but still returns the first, so callers assert
// the pointer before using it. They also reset it before erasing or undoing, as it holds the
// entity open.
template <class T>
cad::db::ObjectPtr<T> only()
{
    const cad::db::ObjectIdArray ids = modelSpaceIds();
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? cad::db::ObjectPtr<T>() : ids.front().open<T>(cad::db::kForRead);
}

// Writes each vertex as "x,y" in QString's default number format, so whole coordinates come out as
// "10,0" and the list compares directly with literals.
QStringList vertices(const cad::db::ObjectPtr<cad::db::Polyline>& pl)
{
    QStringList out;
    for (unsigned i = 0; i < pl->numVerts(); ++i) {
        const cad::ge::Point2d p = pl->getPoint2dAt(i);
        out << QStringLiteral("%1,%2").arg(p.x).arg(p.y);
    }
    return out;
}

// Fills the text dialog and presses OK.
void answerTextDialog(const QString& text, const QString& height, int horizontal, int vertical)
{
    // Captures by value, because the handler runs from a timer after this function has returned
    // and its arguments are gone.
    onDialog([=](QDialog* d) {
        auto* dialog = qobject_cast<DrawTextDlg*>(d);
        ASSERT_TRUE(dialog);
        dialog->textEdit()->setPlainText(text);
        dialog->heightBox()->setEditText(height);
        dialog->horizontalBox()->setCurrentIndex(horizontal);
        dialog->verticalBox()->setCurrentIndex(vertical);
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
    });
}

} // namespace drawcommandstest

using namespace drawcommandstest;

TEST_F(DrawCommands, ShapesFromTypedPoints)
{
    // After "D", rect takes a width and a height: 0,0 with 50 and 20 ends at 50,20. The second
    // circle point lies on the circle, so 10,10 and 15,10 give radius 5 and extents from 5 to 15.
    // The arc takes start, end and a point between them: 0,0, 20,0 and 10,10 make a half circle of
    // radius 10. Rows without shapes are degenerate input, a single vertex or a zero radius, which
    // must add nothing.
    const struct {
        const char* command;
        std::vector<const char*> answers; // "" is Enter
        QStringList shapes;
    } cases[] = {
        {"polyLine", {"0,0", "10,0", "10,10", ""}, {"AcDbPolyline 0 0.0000,0.0000 10.0000,10.0000"}},
        {"pl", {"0,0", ""}, {}},
        {"rect", {"0,0", "D", "50", "20"}, {"AcDbPolyline 0 0.0000,0.0000 50.0000,20.0000"}},
        {"rect", {"10,10", "-40,-5"}, {"AcDbPolyline 0 -40.0000,-5.0000 10.0000,10.0000"}},
        {"circle", {"10,10", "15,10"}, {"AcDbCircle 0 5.0000,5.0000 15.0000,15.0000"}},
        {"c", {"10,10", "10,10"}, {}},
        {"arc", {"0,0", "20,0", "10,10"}, {"AcDbArc 0 0.0000,0.0000 20.0000,10.0000"}},
        {"polygon", {"0,0", "10,0", "10,10", ""}, {"AcDbPolyline 0 0.0000,0.0000 10.0000,10.0000"}},
        {"polygon", {"0,0", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::function<void()>> steps;
        for (const char* a : c.answers)
            steps.push_back(typed(a));
        runCommand(QString::fromLatin1(c.command), steps);
        EXPECT_EQ(shapes(modelSpaceIds()), c.shapes);
        // Reached even after a mismatch, since EXPECT_EQ does not stop the test, so the next case
        // starts from an empty model space.
        DbModify::eraseIds(modelSpaceIds());
    }
}

TEST_F(DrawCommands, PolylineVerticesAndClosedFlags)
{
    runCommand(QStringLiteral("polyLine"), answers({"0,0", "10,0", "10,10", ""}));
    auto pl = only<cad::db::Polyline>();
    ASSERT_TRUE(pl);
    EXPECT_EQ(vertices(pl), (QStringList{"0,0", "10,0", "10,10"}));
    EXPECT_FALSE(pl->isClosed());
    // A bulge of zero means a straight segment.
    for (unsigned i = 0; i < pl->numVerts(); ++i)
        EXPECT_EQ(pl->getBulgeAt(i), 0.0);
    // Releases the open entity before it is erased.
    pl.reset();
    DbModify::eraseIds(modelSpaceIds());

    // Two vertices make a closed two-vertex polygon.
    runCommand(QStringLiteral("polygon"), answers({"0,0", "10,0", ""}));
    pl = only<cad::db::Polyline>();
    ASSERT_TRUE(pl);
    EXPECT_EQ(vertices(pl), (QStringList{"0,0", "10,0"}));
    // The extents in the shape table cannot tell a polygon from an open polyline through the same
    // points; this flag does.
    EXPECT_TRUE(pl->isClosed());
    pl.reset();
    DbModify::eraseIds(modelSpaceIds());

    // The option letter is lower case here and upper case in the shape table, so both spellings
    // are covered.
    runCommand(QStringLiteral("rect"), answers({"100,100", "d", "50", "20"}));
    pl = only<cad::db::Polyline>();
    ASSERT_TRUE(pl);
    EXPECT_TRUE(pl->isClosed());
    // The closed flag supplies the last edge, so the first corner is not stored again as a fifth
    // vertex.
    EXPECT_EQ(pl->numVerts(), 4u);
}

TEST_F(DrawCommands, LineChainIsOneUndoStep)
{
    // Three points make two lines, the second starting where the first ends. Escape (null) ends
    // the chain but keeps the lines already drawn.
    runCommand(QStringLiteral("line"), answers({"0,0", "100,0", "100,50", nullptr}));
    const cad::db::ObjectIdArray ids = modelSpaceIds();
    ASSERT_EQ(ids.size(), 2u);
    auto a = ids[0].open<cad::db::Line>(cad::db::kForRead);
    auto b = ids[1].open<cad::db::Line>(cad::db::kForRead);
    EXPECT_EQ(a->startPoint(), Point3d(0, 0, 0));
    EXPECT_EQ(a->endPoint(), Point3d(100, 0, 0));
    EXPECT_EQ(b->startPoint(), Point3d(100, 0, 0));
    EXPECT_EQ(b->endPoint(), Point3d(100, 50, 0));
    a.reset();
    b.reset();
    // One undo has to remove both lines, which shows that the whole chain was recorded as a single
    // step.
    runCommand(QStringLiteral("undo"), {});
    EXPECT_TRUE(modelSpaceIds().empty());
}

TEST_F(DrawCommands, EscapeAtEveryPromptAddsNothing)
{
    // With typedBefore 2, arc gets 0,0 and 30,10 and then Escape at its third prompt. The line
    // command is listed with 0 alone, because Escape later in a chain is its normal end.
    const struct {
        const char* command;
        int typedBefore; // answers given before Escape
    } cases[] = {{"line", 0},    {"polyLine", 0}, {"polyLine", 1}, {"rect", 0}, {"rect", 1},
                 {"circle", 0},  {"circle", 1},   {"arc", 0},      {"arc", 1},  {"arc", 2},
                 {"polygon", 0}, {"polygon", 1},  {"polygon", 2}};
    const char* points[] = {"0,0", "30,10", "10,20"};
    for (const auto& c : cases) {
        // The count is part of the trace because the same command appears in several rows.
        SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.typedBefore));
        std::vector<std::function<void()>> steps;
        for (int i = 0; i < c.typedBefore; ++i)
            steps.push_back(typed(points[i]));
        steps.push_back(esc());
        runCommand(QString::fromLatin1(c.command), steps);
        EXPECT_TRUE(modelSpaceIds().empty());
        // An empty model space is not proof enough: an entity added and then removed would still
        // show up in the undo history or the modified flag. Nothing is reset between cases, so a
        // trace left by one also fails the following ones.
        EXPECT_FALSE(database()->hasUndo());
        EXPECT_FALSE(database()->isModified());
    }
}

TEST_F(DrawCommands, TextFromTheDialogPlacedWhereItIsPicked)
{
    // Braces and backslashes are control characters in MText, so this text comes back unchanged
    // only if it was escaped on the way in. The handler is armed first because the dialog opens
    // before the point is asked for.
    answerTextDialog(QStringLiteral("展位 {A}\\1"), QStringLiteral("500"), 1, 2);
    runCommand(QStringLiteral("text"), answers({"100,200"}));
    auto text = only<cad::db::MText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->location(), Point3d(100, 200, 0));
    // From horizontal 1 and vertical 2: 2 * 3 + 1 + 1 = 8, which is bottom centre.
    EXPECT_EQ(int(text->attachment()), 8);
    EXPECT_EQ(text->textHeight(), 500.0);
    EXPECT_EQ(cad::text::mtextToPlainText(text->contents()), QStringLiteral("展位 {A}\\1"));
    text.reset();
    DbModify::eraseIds(modelSpaceIds());
    // Drops the steps recorded so far, so that hasUndo() below speaks for the two cancelled runs
    // alone.
    database()->clearUndo();

    // Cancel in the dialog, and Escape at the placement: nothing is left, nothing to undo.
    onDialog([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("pushButton_cancel"))->click(); });
    runCommand(QStringLiteral("text"), {});
    answerTextDialog(QStringLiteral("x"), QStringLiteral("300"), 0, 0);
    runCommand(QStringLiteral("text"), answers({nullptr}));
    EXPECT_TRUE(modelSpaceIds().empty());
    EXPECT_FALSE(database()->hasUndo());
}

TEST_F(DrawCommands, TextDialogRefusesAnEmptyTextAndABadHeight)
{
    // Each row has a single fault, either an empty text with a valid height or a valid text with a
    // bad height, so the focused field tells which check refused it.
    const struct {
        const char* text;
        const char* height;
        const char* focused;
    } cases[] = {{"", "300", "textEdit"}, {"a", "abc", "comboBox"}, {"a", "0", "comboBox"}, {"a", "-5", "comboBox"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        // Shown without a modal loop, so the test can press OK itself and inspect the dialog
        // straight away.
        DrawTextDlg dialog(*document(), window());
        dialog.show();
        dialog.textEdit()->setPlainText(QString::fromLatin1(c.text));
        dialog.heightBox()->setEditText(QString::fromLatin1(c.height));
        dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
        settle();
        EXPECT_TRUE(dialog.isVisible());
        // Fatal, because the next line dereferences the focus widget.
        ASSERT_TRUE(dialog.focusWidget());
        EXPECT_EQ(dialog.focusWidget()->objectName(), QLatin1String(c.focused));
    }
    // Rows are vertical, columns horizontal, and the value is v * 3 + h + 1: v = 1 and h = 2 give
    // 6.
    const int attachments[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int v = 0; v < 3; ++v)
        for (int h = 0; h < 3; ++h)
            EXPECT_EQ(DrawTextDlg::mtextAttachment(h, v), attachments[v][h]);
    // Indices outside 0 to 2 give 9, the bottom right value. A combo box without a selection
    // reports -1.
    EXPECT_EQ(DrawTextDlg::mtextAttachment(7, -1), 9);
}

// The dialog lists the styles of the document it was given and makes its text in that
// document's drawing, whichever document is current.
TEST_F(DrawCommands, TextDialogWritesIntoTheDocumentItWasGiven)
{
    DbDocument given(cad::db::Database::create(true, cad::db::kMetric));
    const QString style = QStringLiteral("只在此图");
    // The style goes into the given document alone. The check that the current one lacks it makes
    // its presence in the dialog proof of which document was read.
    const cad::db::ObjectId styleId = given.dbDraw()->ensureTextStyle(style, 0);
    ASSERT_TRUE(styleId.isValid());
    ASSERT_NE(document(), &given);
    ASSERT_FALSE(document()->dbModify()->textStyleNames().contains(style));
    // Kept for comparison at the end, to show that the current drawing's model space did not
    // change.
    const cad::db::ObjectIdArray here = modelSpaceIds();

    DrawTextDlg dialog(given, window());
    dialog.show();
    ASSERT_GE(dialog.styleBox()->findText(style), 0);
    // Equal counts rule out styles of the current document being listed as well.
    EXPECT_EQ(dialog.styleBox()->count(), given.dbModify()->textStyleNames().size());
    dialog.styleBox()->setCurrentIndex(dialog.styleBox()->findText(style));
    dialog.textEdit()->setPlainText(QStringLiteral("展位 A"));
    dialog.heightBox()->setEditText(QStringLiteral("500"));
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
    settle();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    const cad::db::ObjectPtr<cad::db::MText> text = dialog.createMText();
    EXPECT_EQ(text->database(), given.database().get());
    // Compared by id and not by name, so the text must refer to the very style created in the
    // given drawing.
    EXPECT_EQ(text->textStyle(), styleId);
    EXPECT_EQ(text->textHeight(), 500.0);
    EXPECT_EQ(cad::text::mtextToPlainText(text->contents()), QStringLiteral("展位 A"));
    // The current drawing got nothing.
    EXPECT_FALSE(document()->dbModify()->textStyleNames().contains(style));
    EXPECT_EQ(modelSpaceIds(), here);
}

TEST_F(DrawCommands, DimensionWithTheChosenStyle)
{
    onDialog([](QDialog* d) {
        auto* dialog = qobject_cast<GetOptionDlg*>(d);
        ASSERT_TRUE(dialog);
        // Rows are numbered from 1 for the user while the model counts from 0, so item 0 starts
        // with "1" and a tab.
        EXPECT_TRUE(dialog->model()->item(0)->text().startsWith(QStringLiteral("1\t")));
        dialog->listView()->setCurrentIndex(dialog->model()->index(0, 0));
        dialog->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click();
    });
    // The first two points are the measured ones, and the third places the dimension line.
    runCommand(QStringLiteral("dim"), answers({"0,0", "100,0", "50,20"}));
    auto dim = only<cad::db::AlignedDimension>();
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->xLine1Point(), Point3d(0, 0, 0));
    EXPECT_EQ(dim->xLine2Point(), Point3d(100, 0, 0));
    EXPECT_EQ(dim->dimLinePoint(), Point3d(50, 20, 0));
    EXPECT_EQ(dim->jogSymbolHeight(), 15.0);
    EXPECT_FALSE(dim->dimensionStyle().isNull());
    dim.reset();
    DbModify::eraseIds(modelSpaceIds());
    database()->clearUndo();

    // Cancelling the style list asks for no point; Escape at the placement adds nothing.
    onDialog([](QDialog* d) { d->reject(); });
    // The serial changes with a new prompt, which the script runner relies on too, so an unchanged
    // value afterwards means that no point was asked for.
    const quint64 prompts = cmdView()->promptSerial();
    runCommand(QStringLiteral("dim"), {});
    EXPECT_EQ(cmdView()->promptSerial(), prompts);
    // No row is chosen here, so OK has to work with the dialog's initial selection.
    onDialog([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click(); });
    runCommand(QStringLiteral("dim"), answers({"0,0", "100,0", nullptr}));
    EXPECT_TRUE(modelSpaceIds().empty());
    EXPECT_FALSE(database()->hasUndo());
}

// In a new drawing of the editor's own template (a hall in millimetres), a dimension's text
// stands a few hundred millimetres high: legible where booths are metres wide.
TEST_F(DrawCommands, DimensionTextReadsInAMillimetreHall)
{
    const QString made = testpaths::binDir() + QStringLiteral("/support/template.dwg");
    ASSERT_TRUE(QFileInfo::exists(made)) << "the build makes the template";
    // QFile::copy() does not overwrite an existing file, so a template already there has to go
    // first.
    QFile::remove(support + QStringLiteral("/template.dwg"));
    ASSERT_TRUE(QFile::copy(made, support + QStringLiteral("/template.dwg")));
    // The drawing from SetUp was made before the template was replaced, so a new one is needed to
    // pick it up.
    ASSERT_TRUE(window()->newDb());
    onDialog([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("pushButton_ok"))->click(); });
    // Started before the command is typed, because the runner notes the current prompt serial and
    // answers just the prompts that come after it.
    runScript(answers({"0,0", "6000,0", "3000,800"}));
    typeLine(QStringLiteral("dim"));
    settle();
    auto dim = only<cad::db::AlignedDimension>();
    ASSERT_TRUE(dim);
    // The drawn height is DIMTXT times DIMSCALE, so neither variable says enough by itself: 2.5 at
    // a scale of 100, for example, gives 250, within the 200 to 500 accepted here.
    const double scale = dim->dimVarDouble(QStringLiteral("DIMSCALE"));
    EXPECT_GE(dim->dimVarDouble(QStringLiteral("DIMTXT")) * scale, 200.0);
    EXPECT_LE(dim->dimVarDouble(QStringLiteral("DIMTXT")) * scale, 500.0);
    // The text above the dimension line: the dimension reaches that high.
    cad::ge::Extents3d box;
    ASSERT_TRUE(dim->getGeomExtents(box));
    // The dimension line lies at y = 800 and the text is at least 200 high, so the box must reach
    // beyond 1000.
    EXPECT_GT(box.maxPoint().y, 800.0 + 200.0);
}

TEST_F(DrawCommands, MenuActionsAndToolbarButtonsRunTheCommands)
{
    // In the answers, "" is Enter and null is Escape; kind is the class name expected of the one
    // entity drawn.
    const struct {
        const char* action;
        std::vector<const char*> answers;
        const char* kind;
    } cases[] = {
        {"action_line", {"0,0", "10,0", nullptr}, "AcDbLine"},
        {"action_polyline", {"0,0", "10,0", ""}, "AcDbPolyline"},
        {"action_rect", {"0,0", "10,10"}, "AcDbPolyline"},
        {"action_circle", {"0,0", "10,0"}, "AcDbCircle"},
        {"action_arc", {"0,0", "10,0", "5,5"}, "AcDbArc"},
        {"action_polygon", {"0,0", "10,0", "5,5", ""}, "AcDbPolyline"},
    };
    for (const auto& c : cases) {
        QAction* action = window()->findChild<QAction*>(QString::fromLatin1(c.action));
        ASSERT_TRUE(action) << c.action;
        // The button is found through its default action, which shows that toolbar and menu share
        // one QAction.
        QToolButton* button = nullptr;
        for (QToolButton* b : window()->findChildren<QToolButton*>())
            if (b->defaultAction() == action)
                button = b;
        ASSERT_TRUE(button) << c.action;
        // Pass 0 triggers the action and pass 1 clicks the button; both get the same answers and
        // must draw the same kind of entity.
        for (int viaButton = 0; viaButton <= 1; ++viaButton) {
            SCOPED_TRACE(std::string(c.action) + (viaButton ? " button" : " menu"));
            std::vector<std::function<void()>> steps;
            for (const char* a : c.answers)
                steps.push_back(a ? typed(a) : esc());
            runScript(steps);
            if (viaButton)
                button->click();
            else
                action->trigger();
            settle();
            const cad::db::ObjectIdArray ids = modelSpaceIds();
            // Exactly one entity also shows that a single click or trigger did not run the command
            // twice.
            ASSERT_EQ(ids.size(), 1u);
            EXPECT_EQ(QLatin1String(ids[0].open<cad::db::Entity>(cad::db::kForRead)->isA().name),
                      QLatin1String(c.kind));
            // Clears the way for the next pass, whose count must again be one.
            DbModify::eraseIds(ids);
        }
    }
}
