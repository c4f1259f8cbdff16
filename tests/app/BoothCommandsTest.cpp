#include "BoothToolsSupport.h"

#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "booth/ui/DisplayExhDlg.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/PainterDevice.h"
#include "cad/text/MTextParser.h"
#include "db/DbDict.h"
#include "db/DbLayer.h"
#include "db/DbModify.h"
#include "widgets/GetOptionDlg.h"

#include <QListView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>

using namespace shelltest;
using cad::ge::Point3d;

namespace boothcommandstest {

class BoothCommands : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ASSERT_TRUE(window()->newDb());
    }
    ExhEntity booth(double x, double y, const QString& number, double w = 3000, double h = 3000)
    {
        ExhEntity b(document());
        b.setSize(w, h);
        b.numLabel().text = number;
        b.createEntity(Point3d(x, y, 0), true);
        return b;
    }
    void run(const char* command)
    {
        window()->view()->selectAll();
        window()->view()->executeCommand(QString::fromLatin1(command), true);
        settle();
    }
    static QStringList numbers() { return ExhStyleMan::exhMan().query().numbers(); }
    // Ten booths in a row, D0 to D9.
    cad::db::ObjectIdArray boothRow()
    {
        cad::db::ObjectIdArray row;
        for (int i = 0; i < 10; ++i)
            row.push_back(booth(3000.0 * i, 0, QStringLiteral("D%1").arg(i)).id());
        return row;
    }
};

// The device the window's view draws with, when it is the QPainter one.
cad::gs::PainterDevice* painterDevice()
{
    return dynamic_cast<cad::gs::PainterDevice*>(window()->view()->device()->underlyingDevice());
}

// What merging can change, as text: the model space in draw order (each entity's handle,
// class, layer, visibility, block and position, XData) and every block definition with
// its entities (outline vertices, texts).
QStringList drawingImage()
{
    using namespace cad::db;
    QStringList rows;
    auto entityRow = [](const ObjectId& id) {
        ObjectPtr<Entity> e = id.open<Entity>(kForRead);
        QString row = id.handle().ascii() + QLatin1Char(' ') + QLatin1String(e->isA().name) + QLatin1Char(' ')
                      + e->layer() + (e->isVisible() ? QString() : QStringLiteral(" hidden"));
        if (auto ref = id.tryOpen<BlockReference>(kForRead))
            row += QStringLiteral(" block %1 at %2,%3")
                       .arg(ref->blockTableRecord().handle().ascii())
                       .arg(ref->position().x)
                       .arg(ref->position().y);
        if (auto line = id.tryOpen<Polyline>(kForRead))
            for (unsigned i = 0; i < line->numVerts(); ++i)
                row += QStringLiteral(" %1,%2").arg(line->getPointAt(i).x).arg(line->getPointAt(i).y);
        if (auto text = id.tryOpen<MText>(kForRead))
            row += QStringLiteral(" \"%1\" at %2,%3")
                       .arg(text->contents())
                       .arg(text->location().x)
                       .arg(text->location().y);
        for (const XDataApp& app : e->xDataApps()) {
            row += QStringLiteral(" [") + app.app;
            for (const ResBuf& item : app.items)
                row += QLatin1Char(' ') + item.getString();
            row += QLatin1Char(']');
        }
        return row;
    };
    const ObjectId model = database()->getModelSpaceId();
    for (const ObjectId& id : model.open<BlockTableRecord>(kForRead)->entityIdsInDrawOrder())
        rows << entityRow(id);
    for (const ObjectId& blockId : database()->getBlockTableId().open<BlockTable>(kForRead)->recordIds()) {
        if (blockId == model)
            continue;
        ObjectPtr<BlockTableRecord> block = blockId.open<BlockTableRecord>(kForRead);
        rows << QStringLiteral("block %1 %2").arg(blockId.handle().ascii(), block->getName());
        for (const ObjectId& id : block->entityIds())
            rows << QStringLiteral("  ") + entityRow(id);
    }
    return rows;
}

// The rows of the drawing's image that differ from want: missing ones with "-", new ones with "+".
QStringList changedRows(const QStringList& want)
{
    const QStringList now = drawingImage();
    QStringList changed;
    for (const QString& row : want)
        if (!now.contains(row))
            changed << QStringLiteral("- ") + row;
    for (const QString& row : now)
        if (!want.contains(row))
            changed << QStringLiteral("+ ") + row;
    if (changed.isEmpty() && now != want)
        changed << QStringLiteral("(the same rows in another order)");
    return changed;
}

// Shows booth progress at once and, while it lives, watches the database: cancel() cancels
// the progress dialogs on screen (label: the label of the last).
class CancelOnChange : public cad::db::DatabaseReactor {
public:
    CancelOnChange() { database()->addReactor(this); }
    ~CancelOnChange() override { database()->removeReactor(this); }
    CancelOnChange(const CancelOnChange&) = delete;
    CancelOnChange& operator=(const CancelOnChange&) = delete;
    QString label;

protected:
    void cancel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                label = d->labelText();
                d->cancel();
            }
    }

private:
    boothtools::ProgressAtOnce m_atOnce;
};

// Cancels once the given number of the booths has been erased (the merged booth is written
// by then).
class CancelAtErasure : public CancelOnChange {
public:
    CancelAtErasure(const cad::db::ObjectIdArray& booths, int erasures) : m_booths(booths), m_erasures(erasures) {}
    void objectAppended(const cad::db::Database*, const cad::db::Object* obj) override
    {
        appendedBooths += ExhEntity::isExhEntity(obj);
    }
    void objectErased(const cad::db::Database*, const cad::db::Object* obj, bool erased) override
    {
        if (erased && std::find(m_booths.begin(), m_booths.end(), obj->objectId()) != m_booths.end()
            && ++erasedBooths == m_erasures)
            cancel();
    }
    int appendedBooths = 0;
    int erasedBooths = 0;

private:
    cad::db::ObjectIdArray m_booths;
    int m_erasures;
};

// Cancels once the object has been changed.
class CancelAtModified : public CancelOnChange {
public:
    explicit CancelAtModified(const cad::db::ObjectId& id) : m_id(id) {}
    void objectModified(const cad::db::Database*, const cad::db::Object* obj) override
    {
        if (obj->objectId() == m_id && label.isEmpty())
            cancel();
    }

private:
    cad::db::ObjectId m_id;
};

// When the object changes: whether the view is held, and the progress dialog up (its
// label, and whether it offers Cancel).
class HeldAtModified : public CancelOnChange {
public:
    explicit HeldAtModified(const cad::db::ObjectId& id) : m_id(id) {}
    void objectModified(const cad::db::Database*, const cad::db::Object* obj) override
    {
        if (obj->objectId() != m_id)
            return;
        held = window()->view()->sceneHeld();
        const boothtools::ProgressOnScreen seen = boothtools::progressOnScreen();
        if (!seen.label.isEmpty()) {
            label = seen.label;
            cancelOffered = seen.cancelOffered;
        }
    }
    bool held = false;
    bool cancelOffered = false;

private:
    cad::db::ObjectId m_id;
};

} // namespace boothcommandstest
using namespace boothcommandstest;

TEST_F(BoothCommands, MergeExhJoinsTouchingBoothsOrSaysItFailed)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    const ExhEntity far = booth(20000, 0, QStringLiteral("F"));
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("mergeExh");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("merge fail!"));
        EXPECT_TRUE(answers.boxes()[0].title.isEmpty());
    }
    EXPECT_EQ(numbers(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("F")}));

    ExhEntity::eraseExh(far.id());
    run("mergeExh");
    EXPECT_EQ(numbers(), QStringList{QStringLiteral("A")});
    const QList<ExhEntity> left = ExhStyleMan::exhMan().query().booths();
    ASSERT_EQ(left.size(), 1);
    EXPECT_NEAR(left[0].exhArea(), 18e6, 1e-3);
    // One command, one undo step back to the two booths.
    window()->view()->executeCommand(QStringLiteral("undo"), true);
    settle();
    EXPECT_EQ(numbers(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// With nothing selected, clicks inside booths pick them (a click beside every booth is told
// and the picks go on), the picked booths stay highlighted until the command ends, and an
// empty answer merges them.
TEST_F(BoothCommands, MergeExhPicksByClicksInsideBooths)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    booth(6000, 0, QStringLiteral("C"));
    const ExhEntity far = booth(20000, 0, QStringLiteral("F"));
    window()->view()->unselect();
    window()->view()->zoomExtents();
    cad::gs::Model* model = boothtools::HighlightWatch::model();
    boothtools::HighlightWatch watch;
    boothtools::UserScript user;
    user.click(Point3d(3300, 2700, 0));  // inside B, off its labels
    user.click(Point3d(12000, 1500, 0)); // beside every booth
    user.click(Point3d(300, 300, 0));    // inside A
    user.prompt("3500,500");             // typed, inside B again
    user.prompt("");                     // done
    boothtools::runCommand("mergeExh");
    watch.stop();
    EXPECT_TRUE(user.done());
    EXPECT_TRUE(window()->view()->historyBox()->toPlainText().contains(QStringLiteral("此处没有展位，请在展位内点选")));
    EXPECT_EQ(watch.most, 2);
    // Merged into the first booth picked.
    QStringList left = numbers();
    left.sort();
    EXPECT_EQ(left, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("F")}));
    bool merged = false;
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths()) {
        EXPECT_FALSE(model->isHighlighted(b.id())) << "highlights end with the command";
        if (b.id() != far.id() && std::abs(b.exhArea() - 18e6) < 1e-3)
            merged = true;
    }
    EXPECT_TRUE(merged);

    // Escape after picks merges nothing and ends the highlights.
    boothtools::UserScript escape;
    escape.click(Point3d(6300, 300, 0));
    escape.prompt(nullptr);
    boothtools::runCommand("mergeExh");
    EXPECT_TRUE(escape.done());
    EXPECT_EQ(numbers().size(), 3);
    for (const ExhEntity& b : ExhStyleMan::exhMan().query().booths())
        EXPECT_FALSE(model->isHighlighted(b.id()));
}

// Merging selected booths shows one progress, reading them included; Cancel takes the
// whole command back.
TEST_F(BoothCommands, MergeExhCancelledLeavesTheBooths)
{
    for (int i = 0; i < 100; ++i)
        booth(3000.0 * (i % 10), 3000.0 * (i / 10), QStringLiteral("M%1").arg(i));
    const QStringList before = numbers();
    {
        // The selected booths are read inside the merge's one dialog.
        boothtools::ProgressWatch watch;
        run("mergeExh");
        EXPECT_EQ(watch.labels, QStringList{QStringLiteral("正在合并展位…")});
        database()->undo();
    }
    ASSERT_EQ(numbers(), before);
    boothtools::CancelProgress cancel;
    run("mergeExh");
    EXPECT_EQ(cancel.label, QStringLiteral("正在合并展位…"));
    EXPECT_EQ(numbers(), before);
}

// Cancel once the merge has written (the merged booth made, three old booths erased)
// leaves the drawing exactly as it was, and undo and redo afterwards neither bring the
// merge back nor lose the change made before it.
TEST_F(BoothCommands, MergeExhCancelledAfterWritingLeavesTheDrawingAsItWas)
{
    using namespace cad::db;
    cad::db::ObjectIdArray row;
    for (int i = 0; i < 30; ++i)
        row.push_back(booth(3000.0 * i, 0, QStringLiteral("M%1").arg(i)).id());
    // A plain copy of the first booth (as copying makes it) shares its definition.
    {
        ObjectPtr<BlockReference> src = row.front().open<BlockReference>(kForRead);
        ObjectPtr<BlockReference> dup = BlockReference::createObject();
        dup->setDatabaseDefaults(database().get());
        dup->setBlockTableRecord(src->blockTableRecord());
        dup->setPosition(Point3d(0, 20000, 0));
        dup->setXDataApps(src->xDataApps());
        src.reset();
        database()->getModelSpaceId().open<BlockTableRecord>(kForWrite)->appendEntity(dup);
    }
    ASSERT_TRUE(document()->dbModify()->moveToBottom(row.back()));
    // The change before the merge, an undo step of its own.
    const QStringList beforeLine = drawingImage();
    changeDrawing(-10000);
    const QStringList before = drawingImage();
    {
        CancelAtErasure cancel(row, 3);
        selectObjects(row);
        window()->view()->executeCommand(QStringLiteral("mergeExh"), true);
        settle();
        EXPECT_EQ(cancel.label, QStringLiteral("正在合并展位…"));
        EXPECT_EQ(cancel.appendedBooths, 1);
        EXPECT_GE(cancel.erasedBooths, 3);
    }
    EXPECT_EQ(changedRows(before), QStringList());
    EXPECT_FALSE(database()->hasRedo());
    // Redo has nothing to bring back; undo takes back the line, redo brings it again.
    database()->redo();
    EXPECT_EQ(changedRows(before), QStringList()) << "redo after the cancel";
    database()->undo();
    EXPECT_EQ(changedRows(beforeLine), QStringList()) << "undo";
    database()->redo();
    EXPECT_EQ(changedRows(before), QStringList()) << "redo";
    database()->redo();
    EXPECT_EQ(changedRows(before), QStringList()) << "second redo";
    // The booths merge as before.
    selectObjects(row);
    window()->view()->executeCommand(QStringLiteral("mergeExh"), true);
    settle();
    EXPECT_EQ(ExhStyleMan::exhMan().query().size(), 2u);
}

// The display settings: the first style's row unticked (and, given a box, that layer box),
// then OK.
void untickFirstStyle(boothtools::UserScript& user, const char* layerBox = nullptr)
{
    user.dialog<DisplayExhDlg>([layerBox](DisplayExhDlg* d) {
        d->model()->item(0)->setCheckState(Qt::Unchecked);
        if (layerBox)
            d->findChild<QAbstractButton*>(QLatin1String(layerBox))->click();
        boothtools::click(d, "pushButton_ok");
    });
}

// While its progress is up the view shows the picture it had; the booths are drawn once
// the work ends, without being asked.
TEST_F(BoothCommands, DisplaySettingsHoldTheViewUnderTheirProgress)
{
    cad::db::ObjectIdArray row;
    for (int i = 0; i < 10; ++i) {
        ExhEntity b = booth(3000.0 * i, 0, QStringLiteral("D%1").arg(i));
        ASSERT_EQ(b.style(), ExhStyleMan::styleSheet()->styleNames().value(0));
        row.push_back(b.id());
    }
    window()->view()->zoomExtents();
    settle();
    // What the window shows: the kept scene, drawn without a grab.
    auto* painter = painterDevice();
    ASSERT_TRUE(painter) << "the view draws with QPainter on a software renderer";
    const auto lit = [painter] {
        const QImage& scene = painter->sceneImage();
        int n = 0;
        for (int y = 0; y < scene.height(); ++y)
            for (int x = 0; x < scene.width(); ++x)
                n += (scene.pixel(x, y) & 0xFFFFFF) != 0;
        return n;
    };
    const int shown = lit();
    ASSERT_GT(shown, 0);
    {
        HeldAtModified watch(row[5]);
        boothtools::UserScript user;
        untickFirstStyle(user);
        boothtools::runCommand("displayExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(watch.label, QStringLiteral("正在更新展位…"));
        EXPECT_TRUE(watch.held);
        EXPECT_TRUE(watch.cancelOffered);
    }
    EXPECT_FALSE(window()->view()->sceneHeld());
    for (const cad::db::ObjectId& id : row)
        EXPECT_FALSE(id.open<cad::db::Entity>(cad::db::kForRead)->isVisible());
    EXPECT_LT(lit(), shown / 10);
}

// While the database takes a change of the object back or puts it again: whether the view
// is held, the picture it shows, and the progress dialog up (its label, and whether it
// offers Cancel).
class HeldInUndo : public cad::db::DatabaseObserver {
public:
    explicit HeldInUndo(const cad::db::ObjectId& id) : m_id(id) { database()->addObserver(this); }
    ~HeldInUndo() override { database()->removeObserver(this); }
    HeldInUndo(const HeldInUndo&) = delete;
    HeldInUndo& operator=(const HeldInUndo&) = delete;
    void objectChanged(const cad::db::Database* db, const cad::db::Object* obj, cad::db::ChangeKind) override
    {
        if (obj->objectId() != m_id || !db->isUndoing())
            return;
        held = window()->view()->sceneHeld();
        if (auto* painter = painterDevice())
            picture = painter->sceneImage().copy();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->isVisible()) {
                label = d->labelText();
                const auto* button = d->findChild<QPushButton*>();
                cancelOffered = button && button->isVisible();
            }
    }
    bool held = false;
    bool cancelOffered = false;
    QString label;
    QImage picture;

private:
    boothtools::ProgressAtOnce m_atOnce;
    cad::db::ObjectId m_id;
};

// Whether the display settings, opened as the planner opens them, show the first style's
// row ticked; closed with Cancel.
bool firstStyleTicked()
{
    bool ticked = false;
    boothtools::UserScript user;
    user.dialog<DisplayExhDlg>([&ticked](DisplayExhDlg* d) {
        ticked = d->model()->item(0)->checkState() == Qt::Checked;
        boothtools::click(d, "pushButton_cancel");
    });
    boothtools::runCommand("displayExh");
    EXPECT_TRUE(user.done());
    return ticked;
}

// Undo and redo of the display settings show their progress without Cancel and hold the
// view; the drawing, the picture and the settings the dialog shows come back as they were.
TEST_F(BoothCommands, UndoAndRedoOfDisplaySettingsShowProgressAndHoldTheView)
{
    const cad::db::ObjectIdArray row = boothRow();
    window()->view()->zoomExtents();
    settle();
    auto* painter = painterDevice();
    ASSERT_TRUE(painter) << "the view draws with QPainter on a software renderer";
    const QImage shown = painter->sceneImage().copy();
    const QStringList before = drawingImage();
    {
        boothtools::UserScript user;
        untickFirstStyle(user);
        boothtools::runCommand("displayExh");
        EXPECT_TRUE(user.done());
    }
    const QImage hidden = painter->sceneImage().copy();
    const QStringList after = drawingImage();
    ASSERT_NE(hidden, shown);
    ASSERT_NE(after, before);
    ASSERT_FALSE(firstStyleTicked());
    const struct {
        const char* command;
        QString label;
        const QImage& picture;
        const QStringList& rows;
        bool ticked;
    } steps[] = {
        {"undo", QStringLiteral("正在撤销…"), shown, before, true},
        {"redo", QStringLiteral("正在重做…"), hidden, after, false},
        {"undo", QStringLiteral("正在撤销…"), shown, before, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        HeldInUndo watch(row[5]);
        boothtools::runCommand(step.command);
        EXPECT_EQ(watch.label, step.label);
        EXPECT_TRUE(watch.held);
        EXPECT_FALSE(watch.cancelOffered);
        EXPECT_FALSE(window()->view()->sceneHeld());
        EXPECT_EQ(changedRows(step.rows), QStringList());
        // Drawn at the end without being asked.
        EXPECT_TRUE(painter->sceneImage() == step.picture);
        EXPECT_EQ(firstStyleTicked(), step.ticked);
    }
}

// The roll-back of display settings cancelled in their progress shows its own progress and
// holds the view, which shows the picture from before the command until the end (it is not
// drawn half changed between the cancel and the roll-back).
TEST_F(BoothCommands, RollBackOfCancelledDisplaySettingsShowsProgressAndHoldsTheView)
{
    const cad::db::ObjectIdArray row = boothRow();
    window()->view()->zoomExtents();
    settle();
    auto* painter = painterDevice();
    ASSERT_TRUE(painter) << "the view draws with QPainter on a software renderer";
    const QImage shown = painter->sceneImage().copy();
    const QStringList before = drawingImage();
    HeldInUndo watch(row[2]);
    {
        CancelAtModified cancel(row[4]);
        boothtools::UserScript user;
        untickFirstStyle(user);
        boothtools::runCommand("displayExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(cancel.label, QStringLiteral("正在更新展位…"));
    }
    EXPECT_EQ(watch.label, QStringLiteral("正在撤销…"));
    EXPECT_TRUE(watch.held);
    EXPECT_FALSE(watch.cancelOffered);
    EXPECT_TRUE(watch.picture == shown);
    EXPECT_FALSE(window()->view()->sceneHeld());
    EXPECT_EQ(changedRows(before), QStringList());
    settle();
    EXPECT_TRUE(painter->sceneImage() == shown);
}

// Cancel in the progress takes back every booth changed so far and the stored sheet, puts
// the sheet in memory back and switches no layer; nothing is left to redo.
TEST_F(BoothCommands, DisplaySettingsCancelledInTheirProgressLeaveTheDrawingAsItWas)
{
    const cad::db::ObjectIdArray row = boothRow();
    const QString style = ExhStyleMan::styleSheet()->styleNames().value(0);
    const auto stored = [] {
        return document()->dbDict()->getString(ExhStyleMan::dictName(), QStringLiteral("lumo_style"), QString());
    };
    const QString storedBefore = stored();
    ASSERT_TRUE(document()->dbLayer()->isLayerOn(QStringLiteral("lumo_num")));
    {
        CancelAtModified cancel(row[4]);
        boothtools::UserScript user;
        untickFirstStyle(user, "checkBox_num");
        boothtools::runCommand("displayExh");
        EXPECT_TRUE(user.done());
        EXPECT_EQ(cancel.label, QStringLiteral("正在更新展位…"));
    }
    for (const cad::db::ObjectId& id : row)
        EXPECT_TRUE(id.open<cad::db::Entity>(cad::db::kForRead)->isVisible());
    EXPECT_TRUE(ExhStyleMan::styleSheet()->findStyle(style)->isVisible());
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_TRUE(document()->dbLayer()->isLayerOn(QStringLiteral("lumo_num")));
    EXPECT_FALSE(database()->hasRedo());
    EXPECT_FALSE(window()->view()->sceneHeld());
}

TEST_F(BoothCommands, CheckExhListsOverlapsOrSaysAllRight)
{
    booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B")); // only touches A
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        run("checkExh");
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("恭喜您，没有发现重叠展位！"));
    }
    // Overlaps B; its number is listed as the booth shows it, without the codes it is kept in.
    booth(5000, 1000, cad::text::escapeMText(QStringLiteral("C{1}\\2")), 2000, 1000);
    EXPECT_EQ(pickerRows([this] { run("checkExh"); }),
              (QStringList{QStringLiteral("展位号C{1}\\2"), QStringLiteral("展位号B")}));
}

// A booth whose outline crosses itself (a bow tie over two booths) is named as damaged by
// the check and by merging, and its marks stand at its edges' midpoints.
TEST_F(BoothCommands, DamagedOutlineIsNamedByCheckAndMerge)
{
    booth(20000, 0, QStringLiteral("D"));
    booth(20000, 3000, QStringLiteral("E"));
    ExhEntity bow(document());
    bow.numLabel().text = QStringLiteral("X");
    bow.edge().points = {Point3d(0, 0, 0), Point3d(3000, 6000, 0), Point3d(3000, 0, 0), Point3d(0, 6000, 0),
                         Point3d(0, 0, 0)};
    ASSERT_TRUE(bow.createEntity(Point3d(20000, 0, 0), true));
    const QString damaged = QStringLiteral("展位号X\t展位轮廓已损坏（自相交或不是单个多边形）");
    EXPECT_EQ(pickerRows([this] { run("checkExh"); }), QStringList{damaged});

    const ExhEntity read(document(), bow.id());
    ASSERT_EQ(read.edgeMarks().size(), 4);
    const double midX[] = {1500, 3000, 1500, 0};
    for (int i = 0; i < 4; ++i) {
        const Point3d at = read.edgeMarks()[i].id.open<cad::db::MText>(cad::db::kForRead)->location();
        EXPECT_NEAR(at.x, midX[i], 1e-6) << i;
        EXPECT_NEAR(at.y, 3000, 1e-6) << i;
    }

    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    run("mergeExh");
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("merge fail!\n") + damaged);
    EXPECT_EQ(numbers().size(), 3);
}

// Cancel in the progress of mark hiding takes the whole command back.
TEST_F(BoothCommands, ExhAutoHideMarkCancelledLeavesTheMarksAsTheyWere)
{
    const ExhEntity a = booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    // A mark hidden by hand, that hiding would show again first.
    ExhEntity read(document(), a.id());
    read.edgeMarks()[3].id.open<cad::db::MText>(cad::db::kForWrite)->setVisibility(cad::db::kInvisible);
    auto visibility = [&] {
        QList<bool> visible;
        const ExhEntity now(document(), a.id());
        for (const ExhLabel& m : now.edgeMarks())
            visible << m.id.open<cad::db::MText>(cad::db::kForRead)->isVisible();
        return visible;
    };
    {
        boothtools::CancelProgress cancel;
        run("exhAutoHideMark");
        EXPECT_EQ(cancel.label, QStringLiteral("正在隐藏边长标注…"));
    }
    EXPECT_EQ(visibility(), (QList<bool>{true, true, true, false}));
    // Cancelled once the hand-hidden mark has been shown again.
    {
        CancelAtModified cancel(read.edgeMarks()[3].id);
        run("exhAutoHideMark");
        EXPECT_EQ(cancel.label, QStringLiteral("正在隐藏边长标注…"));
    }
    EXPECT_EQ(visibility(), (QList<bool>{true, true, true, false}));
    EXPECT_FALSE(database()->hasRedo());
}

TEST_F(BoothCommands, ExhAutoHideMarkHidesMarksBetweenNeighbours)
{
    const ExhEntity a = booth(0, 0, QStringLiteral("A"));
    booth(3000, 0, QStringLiteral("B"));
    run("exhAutoHideMark");
    QList<bool> visible;
    const ExhEntity read(document(), a.id());
    for (const ExhLabel& m : read.edgeMarks())
        visible << m.id.open<cad::db::MText>(cad::db::kForRead)->isVisible();
    EXPECT_EQ(visible, (QList<bool>{true, false, true, true}));
}
