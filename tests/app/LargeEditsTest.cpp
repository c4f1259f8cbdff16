// Edits of many objects in the main window: the change runs with the view held under one
// progress that offers Cancel, Cancel takes the whole change back, an accepted change is one
// undo step; previews of more objects than the stand-in's limit show their boxes.

#include "BoothToolsSupport.h"
#include "CommandTestSupport.h"

#include "app/EditingTools.h"
#include "booth/ExhEntity.h"
#include "cad/db/Circle.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/gs/View.h"
#include "view/PreviewStandIn.h"

#include <QClipboard>
#include <QTest>

#include <algorithm>


using namespace commandtest;
using cad::ge::Point3d;

namespace largeeditstest {

class LargeEdits : public CommandTest {
protected:
    // count booths of 3 x 3 m in rows of 20, touching.
    static void boothRows(int count)
    {
        for (int i = 0; i < count; ++i) {
            ExhEntity b(document());
            b.setSize(3000, 3000);
            b.numLabel().text = QStringLiteral("L%1").arg(i);
            b.createEntity(Point3d((i % 20) * 3000.0, (i / 20) * 3000.0, 0), true);
        }
        database()->clearUndo();
    }
    // count circles in rows of 20 about the origin, 2 m apart.
    static void circles(int count)
    {
        auto ms = database()->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        for (int i = 0; i < count; ++i) {
            auto c = cad::db::Circle::createObject();
            c->setDatabaseDefaults(database().get());
            c->setCenter(Point3d((i % 20) * 2000.0 - 19000.0, (i / 20) * 2000.0 - 10000.0, 0));
            c->setRadius(500);
            ms->appendEntity(c);
        }
        ms.reset();
        database()->clearUndo();
    }
};

// At the nth change of the drawing: whether the view is held and which progress is up
// (its label, whether it offers Cancel); with cancelIt, that progress is cancelled then.
class ChangeWatch : public cad::db::DatabaseReactor {
public:
    ChangeWatch(int nth, bool cancelIt) : m_nth(nth), m_cancel(cancelIt) { database()->addReactor(this); }
    ~ChangeWatch() override { database()->removeReactor(this); }
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;
    void objectAppended(const cad::db::Database*, const cad::db::Object*) override { changed(); }
    void objectModified(const cad::db::Database*, const cad::db::Object*) override { changed(); }
    void objectErased(const cad::db::Database*, const cad::db::Object*, bool) override { changed(); }

    bool held = false;
    QString label;
    bool cancelOffered = false;

private:
    void changed()
    {
        if (++m_seen != m_nth)
            return;
        held = window()->view()->sceneHeld();
        const boothtools::ProgressOnScreen seen = boothtools::progressOnScreen(m_cancel);
        label = seen.label;
        cancelOffered = seen.cancelOffered;
    }
    boothtools::ProgressAtOnce m_atOnce;
    int m_nth;
    bool m_cancel;
    int m_seen = 0;
};

// Steps run one after the other, each once a new prompt waits, while the object lives
// (steps left over when the command ended early never reach the next one).
class PromptSteps {
public:
    explicit PromptSteps(std::vector<std::function<void()>> steps) : m_steps(std::move(steps))
    {
        m_serial = cmdView()->promptSerial();
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_next < m_steps.size() && cmdView()->isPromptWaiting() && cmdView()->promptSerial() != m_serial) {
                m_serial = cmdView()->promptSerial();
                m_steps[m_next++]();
            }
        });
        m_timer.start();
    }

private:
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
    quint64 m_serial = 0;
    QTimer m_timer;
};

struct EditCase {
    const char* command;
    int option; // the mirror's row (-1: no question)
    std::initializer_list<const char*> answers;
    const char* label;
};

const EditCase kEdits[] = {
    {"move", -1, {"0,0", "0,100000"}, "正在移动对象…"},
    {"co", -1, {"0,0", "0,100000", nullptr}, "正在复制对象…"},
    {"rotate", -1, {"0,0", "90"}, "正在旋转对象…"},
    {"scale", -1, {"0,0", "2"}, "正在缩放对象…"},
    {"mirror", 0, {"0,-1000", "1000,-1000"}, "正在镜像对象…"},
    {"mirror", 1, {"0,-1000", "1000,-1000"}, "正在镜像对象…"},
    {"del", -1, {}, "正在删除对象…"},
};

} // namespace largeeditstest

using namespace largeeditstest;

// Each edit of a few hundred booths: held and under its progress with Cancel while it
// writes; cancelled there, the drawing is as it was with nothing to undo; accepted, one
// undo takes all of it back.
TEST_F(LargeEdits, EditsRunHeldUnderProgressAndCancelTakesThemBackWhole)
{
    boothRows(240);
    const QStringList before = shapes(modelSpaceIds());
    for (const EditCase& c : kEdits) {
        for (const bool cancelIt : {true, false}) {
            SCOPED_TRACE(std::string(c.command) + " " + std::to_string(c.option) + (cancelIt ? " cancelled" : " done"));
            cmdView()->selectAll();
            if (c.option >= 0)
                chooseRow(c.option);
            {
                ChangeWatch watch(30, cancelIt);
                // Cancelled, the repeated copy asks for no next copy: its Escape stays unused.
                const PromptSteps steps(answers(c.answers));
                cmdView()->executeCommand(QString::fromLatin1(c.command), true);
                settle();
                EXPECT_TRUE(watch.held);
                EXPECT_EQ(watch.label, QString::fromUtf8(c.label));
                EXPECT_TRUE(watch.cancelOffered);
            }
            EXPECT_FALSE(window()->view()->sceneHeld());
            if (cancelIt) {
                EXPECT_EQ(shapes(modelSpaceIds()), before);
                EXPECT_FALSE(database()->hasUndo());
                continue;
            }
            EXPECT_NE(shapes(modelSpaceIds()), before);
            runCommand(QStringLiteral("undo"), {});
            EXPECT_EQ(shapes(modelSpaceIds()), before);
            EXPECT_FALSE(database()->hasUndo());
        }
    }
}

// A change after an undo does not free what the undo kept for redo (copies of a few hundred
// booths here): it returns with them still there, and the window frees them in its idle turns.
TEST_F(LargeEdits, WhatAChangeDropsFromRedoIsFreedWhileIdle)
{
    boothRows(240);
    const cad::db::ObjectIdArray before = modelSpaceIds();
    cmdView()->selectAll();
    runCommand(QStringLiteral("co"), answers({"0,0", "0,100000", nullptr}));
    cad::db::ObjectIdArray copies;
    for (const cad::db::ObjectId& id : modelSpaceIds())
        if (std::find(before.begin(), before.end(), id) == before.end())
            copies.push_back(id);
    ASSERT_GE(copies.size(), 240u);
    runCommand(QStringLiteral("undo"), {});
    ASSERT_TRUE(database()->hasRedo());

    database()->startUndoRecord();
    before.front().open<cad::db::Entity>(cad::db::kForWrite)->setColorIndex(3);
    EXPECT_FALSE(database()->hasRedo());
    EXPECT_TRUE(database()->hasDroppedRedo());
    EXPECT_TRUE(std::all_of(copies.begin(), copies.end(), [](const cad::db::ObjectId& id) { return id.isValid(); }));
    EXPECT_TRUE(QTest::qWaitFor([] { return !database()->hasDroppedRedo(); }, 5000));
    EXPECT_TRUE(std::none_of(copies.begin(), copies.end(), [](const cad::db::ObjectId& id) { return id.isValid(); }));
    EXPECT_TRUE(before.front().isValid());
}

// A copy to the clipboard of many booths shows its progress while the booths are cloned
// into the side drawing, before that is written, and is gone once the copy is done.
TEST_F(LargeEdits, CopyToTheClipboardShowsItsProgressFromTheClone)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available";
    boothRows(240);
    const QString side = editingtools::sideDrawingPath();
    QFile::remove(side);
    cmdView()->selectAll();
    boothtools::ProgressAtOnce atOnce;
    boothtools::ProgressOnScreen seen;
    bool sideWritten = true;
    // runs in the first turn of the event loop the copy lets happen
    QTimer::singleShot(0, [&] {
        seen = boothtools::progressOnScreen();
        sideWritten = QFileInfo::exists(side);
    });
    runCommand(QStringLiteral("copy"), {});
    EXPECT_EQ(seen.label, QStringLiteral("正在复制对象…"));
    EXPECT_FALSE(sideWritten);
    EXPECT_TRUE(QFileInfo(side).isFile());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy#") + side);
    EXPECT_TRUE(boothtools::progressOnScreen().label.isEmpty());
}

// Pixels of the view's frame of the stand-in's bluish hue (the drawing here is white on
// black; a turned picture blends its lines into the background).
int standInPixels()
{
    settle(30);
    const QImage frame = cmdView()->grabFramebuffer();
    static int shot = 0;
    if (qEnvironmentVariableIsSet("LARGE_EDITS_SHOTS"))
        frame.save(QStringLiteral("/tmp/large-edits-%1.png").arg(shot++));
    int n = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QColor p = frame.pixelColor(x, y);
            n += p.blue() > 60 && p.blue() > p.red() + 25 ? 1 : 0;
        }
    return n;
}

// The previews of move, rotate and mirror show the objects themselves up to the limit, and
// their boxes (in the stand-in's colour) above it.
TEST_F(LargeEdits, PreviewsOfManyObjectsShowTheirBoxes)
{
    const struct {
        const char* command;
        int option;
        Point3d cursor; // where the cursor goes at the last prompt, the base at the origin
    } previews[] = {
        {"move", -1, Point3d(3000, 1000, 0)},
        {"rotate", -1, Point3d(0, 5000, 0)},
        {"mirror", 0, Point3d(0, 5000, 0)},
    };
    for (const int count : {int(PreviewStandIn::kAbove), int(PreviewStandIn::kAbove) + 1}) {
        DbModify::eraseIds(modelSpaceIds());
        circles(count);
        cmdView()->zoomExtents();
        settle(30);
        const int inHall = standInPixels();
        for (const auto& p : previews) {
            SCOPED_TRACE(std::string(p.command) + " " + std::to_string(count));
            cmdView()->selectAll();
            if (p.option >= 0)
                chooseRow(p.option);
            int shown = -1;
            const Point3d at = p.cursor;
            runCommand(QString::fromLatin1(p.command), {typed("0,0"), [&shown, at] {
                                                            const Point3d d =
                                                                cmdView()->activeView()->worldToDevice(at);
                                                            cmdView()->onMouseMove(QPoint(int(d.x), int(d.y)), 0);
                                                            shown = standInPixels();
                                                            sendEscape();
                                                        }});
            EXPECT_EQ(inHall, 0);
            if (count > int(PreviewStandIn::kAbove))
                // Boxes of 1 m on a side, each some pixels wide.
                EXPECT_GT(shown, count * 4);
            else
                EXPECT_EQ(shown, 0);
            EXPECT_FALSE(database()->hasUndo());
        }
    }
}
