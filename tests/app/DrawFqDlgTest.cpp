/*
 * Runs the drawFQ command, which takes a dialog and a picked outline and leaves a hatch, a closed
 * polyline and a name, tied together by a group. The dialog step and the prompts are queued in a
 * UserScript in the order the command asks for them. readZone() then collects what is in the
 * drawing, and modelSpaceCount() against the fixture's base shows how much was added. The last
 * test compares pictures of the view taken before and after, to check that the fill lies under the
 * booths on screen too.
 */
#include "BoothToolsSupport.h"
#include "PrinterTestSupport.h"

#include "booth/ExhEntity.h"
#include "booth/ui/DrawFqDlg.h"
#include "cad/db/Dictionary.h"
#include "cad/db/SortentsTable.h"
#include "db/DbDict.h"
#include "db/DbDraw.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "widgets/MvColorLabel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>

using namespace shelltest;
using namespace boothtools;
using cad::ge::Point3d;

namespace drawfqdlgtest {

// What one zone left in the drawing.
struct Zone {
    cad::db::ObjectPtr<cad::db::Hatch> fill;
    cad::db::ObjectPtr<cad::db::Polyline> outline;
    cad::db::ObjectPtr<cad::db::MText> text;
    cad::db::ObjectPtr<cad::db::Group> group;
    // Only the three classes above are listed; a booth drawn beforehand does not show up here.
    std::vector<QString> order; // class names in model-space order
};

// Keeps the last object of each kind, so it describes one zone only when the drawing holds one.
// The pointers stay null for parts that were not found, which is why callers assert them before
// use.
Zone readZone()
{
    Zone z;
    auto ms = database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    for (const cad::db::ObjectId& id : ms->entityIds()) {
        auto e = id.open<cad::db::Entity>(cad::db::kForRead);
        // cast gives null for an object of another class, so the chain falls through to the next
        // kind.
        if (auto h = cad::db::ObjectPtr<cad::db::Hatch>::cast(e)) {
            z.fill = h;
            z.order.push_back(QStringLiteral("hatch"));
        } else if (auto p = cad::db::ObjectPtr<cad::db::Polyline>::cast(e)) {
            z.outline = p;
            z.order.push_back(QStringLiteral("polyline"));
        } else if (auto t = cad::db::ObjectPtr<cad::db::MText>::cast(e)) {
            z.text = t;
            z.order.push_back(QStringLiteral("mtext"));
        }
    }
    auto groups = database()->getGroupDictionaryId(true).open<cad::db::Dictionary>(cad::db::kForRead);
    for (const auto& entry : groups->entries())
        if (auto g = entry.id.tryOpen<cad::db::Group>(cad::db::kForRead))
            z.group = g;
    return z;
}

size_t modelSpaceCount()
{
    auto ms = database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    return ms->entityIds().size();
}

// The triangle every test picks: typed vertices, then Enter.
void pickTriangle(UserScript& user)
{
    // A right triangle 6000 wide and 3000 high. The middle of its extents is (3000, 1500), where
    // the name is expected to be centred.
    user.prompt("0,0");
    user.prompt("6000,0");
    user.prompt("0,3000");
    // An empty answer is Enter, which ends the picking and closes the outline; a null answer would
    // cancel instead.
    user.prompt("");
}

// Chooses the colour as a user does: a click on the swatch, then the colour dialog
// (answered from a timer: the script's steps are taken in order).
void chooseColour(DrawFqDlg* d, const QColor& colour)
{
    // The click on the swatch does not return while the modal colour dialog is up, so the answer
    // has to come from a timer that fires inside that dialog's event loop. Capturing by reference
    // works because this function is still waiting in the click at that time.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* c = qobject_cast<QColorDialog*>(QApplication::activeModalWidget())) {
            // Stopped before accept, so that the dialog is answered once and the check at the end
            // can tell that it was found.
            poll.stop();
            c->setCurrentColor(colour);
            c->accept();
        }
    });
    poll.start();
    auto* swatch = d->findChild<MvColorLabel*>(QStringLiteral("label_4"));
    ASSERT_TRUE(swatch);
    QTest::mouseClick(swatch, Qt::LeftButton);
    // A timer still running here means that no colour dialog came up and the colour was never
    // chosen.
    EXPECT_FALSE(poll.isActive());
}

class DrawZone : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
        // Counted after the new drawing is made, since whatever the template brings along is not
        // part of a zone.
        base = modelSpaceCount();
    }
    size_t base = 0;
};

} // namespace drawfqdlgtest

using namespace drawfqdlgtest;

TEST_F(DrawZone, TriangleWithTheDialogUnchangedGivesAHiddenGreyFillOutlineNameAndTaggedGroup)
{
    // A booth drawn before the zone.
    ExhEntity booth(document());
    booth.setSize(1000, 1000);
    ASSERT_TRUE(booth.createEntity(Point3d(500, 500, 0), true));
    // Counted again, so that the booth belongs to the starting state and the undo at the end is
    // expected to leave it in place.
    base = modelSpaceCount();
    {
        UserScript user;
        user.dialog<DrawFqDlg>([](DrawFqDlg* d) {
            EXPECT_EQ(d->parentWidget(), window());
            EXPECT_EQ(d->windowTitle(), QStringLiteral("绘制分区"));
            // The backslash starts a code in MText, so the name reads back as typed only if it was
            // escaped when the text was made.
            d->findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("A区\\1"));
            click(d, "pushButton_ok");
        });
        pickTriangle(user);
        runCommand("DRAWFQ");
        EXPECT_TRUE(user.done());
    }
    // Three entities: fill, outline and name. The group is no entity of model space; it lives in
    // the group dictionary.
    ASSERT_EQ(modelSpaceCount(), base + 3);
    const Zone z = readZone();
    // Fill underneath, name on top.
    EXPECT_EQ(z.order,
              (std::vector<QString>{QStringLiteral("hatch"), QStringLiteral("polyline"), QStringLiteral("mtext")}));
    ASSERT_TRUE(z.fill && z.outline && z.text && z.group);

    EXPECT_EQ(z.fill->layer(), QStringLiteral("0"));
    EXPECT_EQ(z.fill->patternName(), QStringLiteral("SOLID"));
    // With the fill box unticked the hatch is still made, in the default grey, but invisible.
    EXPECT_FALSE(z.fill->isVisible());
    EXPECT_EQ(z.fill->color(), cad::cm::Color::fromRgb(128, 128, 128));
    // Drawn first: behind the booth and the zone's own parts.
    ASSERT_TRUE(document()->dbModify()->sortentsTable(cad::db::ObjectId()));
    // The booth was created earlier, so by creation order alone it would be drawn before the fill.
    // The draw order table has to put the fill at the very front of the list, which is the bottom
    // on screen.
    const cad::db::ObjectIdArray drawn = document()->dbModify()->sortentsTable(cad::db::ObjectId())->getFullDrawOrder();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front(), z.fill->objectId());
    ASSERT_EQ(z.fill->numLoops(), 1);
    EXPECT_EQ(z.fill->getLoopAt(0).vertices.size(), 3u);

    EXPECT_EQ(z.outline->layer(), QStringLiteral("fq_line"));
    EXPECT_TRUE(z.outline->isClosed());
    // Three vertices, not four: the outline is closed by its flag and does not repeat the first
    // point.
    ASSERT_EQ(z.outline->numVerts(), 3u);
    EXPECT_EQ(z.outline->getPointAt(1), Point3d(6000, 0, 0));
    EXPECT_EQ(z.outline->getPointAt(2), Point3d(0, 3000, 0));

    EXPECT_EQ(z.text->layer(), QStringLiteral("fq_text"));
    EXPECT_EQ(cad::text::mtextToPlainText(z.text->contents()), QStringLiteral("A区\\1"));
    EXPECT_DOUBLE_EQ(z.text->textHeight(), 1000);
    cad::ge::Extents3d box;
    ASSERT_TRUE(z.text->getGeomExtents(box));
    EXPECT_NEAR(box.center().x, 3000, 1e-6);
    EXPECT_NEAR(box.center().y, 1500, 1e-6);

    // The fill is the group's third member, so it goes with the zone.
    EXPECT_EQ(z.group->allEntityIds(),
              (cad::db::ObjectIdArray{z.text->objectId(), z.outline->objectId(), z.fill->objectId()}));
    EXPECT_TRUE(z.group->isSelectable());
    // The name differs from zone to zone, so its form is checked and not a fixed value; the
    // description has to repeat it.
    EXPECT_EQ(z.group->name().size(), 36);
    EXPECT_FALSE(z.group->name().contains(QLatin1Char('{')));
    EXPECT_EQ(z.group->description(), z.group->name());
    // The tag is stored as extended data on the group itself, not on one of its members.
    EXPECT_EQ(document()->dbDict()->getXData(z.group->objectId(), QStringLiteral("object_type"), QString()),
              QStringLiteral("morvafq"));

    // One command, one undo step.
    window()->view()->executeCommand(QStringLiteral("undo"), true);
    settle();
    // Back at the count that includes the booth: the single undo took the three parts of the zone
    // and nothing older.
    EXPECT_EQ(modelSpaceCount(), base);
}

TEST_F(DrawZone, TickedFillTakesTheChosenColourBlackByLayer)
{
    const struct {
        // Red is stored as a colour of its own, while black is stored as ByLayer.
        QColor colour;
        bool byLayer;
    } cases[] = {{QColor(255, 0, 0), false}, {QColor(0, 0, 0), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour.name().toStdString());
        // Marking the drawing as saved keeps newDb from asking whether to save the zone of the
        // previous round, a question the script has no answer for.
        database()->setSaved();
        ASSERT_TRUE(window()->newDb());
        {
            UserScript user;
            user.dialog<DrawFqDlg>([&](DrawFqDlg* d) {
                auto* styles = d->findChild<QComboBox*>(QStringLiteral("comboBox"));
                EXPECT_EQ(styles->currentIndex(), 0);
                const int at = styles->findText(QStringLiteral("ZoneStyle"));
                // Index 0 is the entry selected by default, so a position above 0 means that a
                // different style is really being chosen.
                EXPECT_GT(at, 0);
                styles->setCurrentIndex(at);
                d->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
                chooseColour(d, c.colour);
                EXPECT_EQ(d->findChild<MvColorLabel*>(QStringLiteral("label_4"))->color(), c.colour);
                click(d, "pushButton_ok");
            });
            pickTriangle(user);
            // Written after the dialog step but run before it: the lambda is only stored until
            // runCommand opens the dialog, and by then the style must exist to be listed.
            document()->dbDraw()->ensureTextStyle(QStringLiteral("ZoneStyle"), 0);
            runCommand("drawFQ");
            EXPECT_TRUE(user.done());
        }
        const Zone z = readZone();
        ASSERT_TRUE(z.fill && z.text);
        EXPECT_TRUE(z.fill->isVisible());
        EXPECT_EQ(z.fill->color().isByLayer(), c.byLayer);
        if (!c.byLayer) {
            EXPECT_TRUE(z.fill->color().isByColor());
            EXPECT_EQ(z.fill->color().rgb(), 0xff0000u);
        }
        EXPECT_EQ(z.text->textStyle(), document()->dbModify()->textStyleId(QStringLiteral("ZoneStyle")));
        EXPECT_TRUE(z.text->textStyle().isValid());
    }
}

TEST_F(DrawZone, FewerThanThreeVerticesOrCancelAddNothing)
{
    // Two vertices and then Enter, one vertex and then cancel, and cancel at the first prompt.
    // None of these gives an area.
    const std::vector<std::vector<const char*>> answers = {{"0,0", "5000,0", ""}, {"0,0", nullptr}, {nullptr}};
    for (const auto& steps : answers) {
        SCOPED_TRACE(steps.size());
        {
            UserScript user;
            user.dialog<DrawFqDlg>([](DrawFqDlg* d) { click(d, "pushButton_ok"); });
            for (const char* s : steps)
                user.prompt(s);
            runCommand("drawFQ");
            EXPECT_TRUE(user.done());
        }
        EXPECT_EQ(modelSpaceCount(), base);
        // The layers must not appear either, so they may only be made once there is an outline to
        // draw.
        EXPECT_FALSE(document()->dbLayer()->hasLayer(QStringLiteral("fq_text")));
        EXPECT_FALSE(document()->dbLayer()->hasLayer(QStringLiteral("fq_line")));
        EXPECT_FALSE(readZone().group);
    }
    // Cancel in the dialog: no prompt at all.
    {
        UserScript user;
        user.dialog<DrawFqDlg>([](DrawFqDlg* d) { click(d, "pushButton_cancel"); });
        runCommand("drawFQ");
        EXPECT_TRUE(user.done());
    }
    // The script had no point to give, so a prompt still waiting here would mean that the command
    // went on after the cancel.
    EXPECT_FALSE(window()->view()->isPromptWaiting());
    EXPECT_EQ(modelSpaceCount(), base);
}

TEST_F(DrawZone, TextHeightThatIsNoNumberAboveZeroKeepsTheDialogOpen)
{
    std::vector<QString> errors;
    {
        UserScript user;
        user.dialog<DrawFqDlg>([&](DrawFqDlg* d) {
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("lineEdit_2"))->text(), QStringLiteral("1000"));
            // "inf" is in the list because Qt's text-to-double conversion accepts it as infinity,
            // which is above zero and would slip past a plain comparison.
            for (const char* bad : {"", "0", "-5", "abc", "inf"}) {
                setText(d, "lineEdit_2", QString::fromLatin1(bad));
                click(d, "pushButton_ok");
                EXPECT_TRUE(d->isVisible()) << bad;
                errors.push_back(d->errorText());
            }
            setText(d, "lineEdit_2", QStringLiteral("250.5"));
            // The same dialog, refused five times, now closes, and only then do the vertex prompts
            // start.
            click(d, "pushButton_ok");
        });
        pickTriangle(user);
        runCommand("drawFQ");
        EXPECT_TRUE(user.done());
    }
    for (const QString& e : errors)
        EXPECT_EQ(e, QStringLiteral("字高必须是大于0的数。"));
    const Zone z = readZone();
    ASSERT_TRUE(z.text);
    EXPECT_DOUBLE_EQ(z.text->textHeight(), 250.5);
}

TEST_F(DrawZone, ZoneValuesReadTheForm)
{
    DrawFqDlg d(*document());
    d.findChild<QTextEdit*>(QStringLiteral("textEdit"))->setPlainText(QStringLiteral("一\n二"));
    setText(&d, "lineEdit_2", QStringLiteral("x"));
    d.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
    QString name, style;
    bool fill = false;
    QColor colour;
    // Starts at -1 so that the 0 expected for the unreadable "x" must have been written by the
    // call.
    double height = -1;
    d.zoneValues(name, fill, colour, height, style);
    EXPECT_EQ(name, QStringLiteral("一\n二"));
    EXPECT_TRUE(fill);
    EXPECT_EQ(colour, QColor(128, 128, 128));
    EXPECT_EQ(height, 0);
    EXPECT_EQ(style, document()->dbModify()->textStyleNames().value(0));
    EXPECT_FALSE(style.isEmpty());
}

namespace drawfqdlgtest {

// The pixels of a picture that are not its background (the corner's colour).
QList<QPoint> drawnPixels(const QImage& picture)
{
    QList<QPoint> out;
    // The corner pixel stands for the background, so the picture must have nothing drawn at (0,
    // 0).
    const QRgb background = picture.pixel(0, 0);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) != background)
                out << QPoint(x, y);
    return out;
}

} // namespace drawfqdlgtest

// A filled zone drawn over booths lies under them on screen, as in the file: the booths'
// pixels keep their colours, and the fill shows around them.
TEST_F(DrawZone, FilledZoneLiesUnderTheBoothsOnScreen)
{
    for (int i = 0; i < 3; ++i) {
        ExhEntity booth(document());
        booth.setSize(1000, 1000);
        // The booths span x from 500 to 1500, 2000 to 3000 and 3500 to 4500, each with y from 500
        // to 1500, which leaves gaps 500 wide.
        ASSERT_TRUE(booth.createEntity(Point3d(500 + 1500 * i, 500, 0), true));
    }
    // Zoomed once, before the first picture. The pixel positions found there are looked up again
    // in the second picture, so the view must not move in between.
    window()->view()->zoomExtents();
    const QImage before = printertest::viewPicture();
    const QList<QPoint> boothPixels = drawnPixels(before);
    // Enough pixels for the percentage below to mean something; a blank picture fails here.
    ASSERT_GT(boothPixels.size(), 100);
    {
        UserScript user;
        user.dialog<DrawFqDlg>([](DrawFqDlg* d) {
            d->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
            chooseColour(d, QColor(255, 0, 0));
            click(d, "pushButton_ok");
        });
        // The rectangle reaches well past the row of booths on all sides, so each booth pixel has
        // fill behind it.
        for (const char* p : {"-2000,-2000", "8000,-2000", "8000,4000", "-2000,4000", ""})
            user.prompt(p);
        runCommand("drawFQ");
        EXPECT_TRUE(user.done());
    }
    const QImage after = printertest::viewPicture();
    // Every booth pixel still shows the booth (edges of lines and letters blend with the
    // fill behind them), none the bare fill.
    int kept = 0;
    for (const QPoint& p : boothPixels)
        kept += after.pixel(p) != qRgb(255, 0, 0) ? 1 : 0;
    EXPECT_GT(kept, boothPixels.size() * 95 / 100) << "of " << boothPixels.size();
    // Between two booths the fill shows (the framebuffer may be larger than the widget).
    const Point3d gap = window()->view()->activeView()->worldToDevice(Point3d(1750, 1000, 0));
    // Turns widget coordinates into picture pixels: a widget 800 wide with a picture 1600 wide
    // gives 2. The point (1750, 1000) is the middle of the first gap.
    const double ratio = double(after.width()) / window()->view()->width();
    EXPECT_EQ(after.pixel(QPoint(int(gap.x * ratio), int(gap.y * ratio))), qRgb(255, 0, 0));
}
