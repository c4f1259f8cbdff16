#include "CommandTestSupport.h"

#include "app/EditingTools.h"
#include "booth/ExhEntity.h"
#include "booth/ExhMan.h"
#include "booth/ExhStyleMan.h"
#include "cad/db/Circle.h"
#include "cad/db/RecordingDraw.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgIo.h"
#include "cad/ge/Matrix3d.h"
#include "db/DbReactorEntity.h"
#include "support/TestPaths.h"
#include "widgets/GetOptionDlg.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QListView>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <sys/stat.h>

using namespace commandtest;
using cad::ge::Matrix3d;
using cad::ge::Point3d;
using cad::ge::Vector3d;

namespace editcommandstest {

class EditCommands : public CommandTest {
protected:
    void SetUp() override
    {
        // The X clipboard is shared by every test process on the display: these tests
        // take turns, so that none pastes what another one copied.
        clipboardTurn.setStaleLockTime(0);
        clipboardTurn.lock();
        CommandTest::SetUp();
        // The X server ignores a new clipboard owner whose time is older than the last
        // owner's (another process that copied while this one waited): a property change
        // of the window brings the server's current time.
        const QString title = window()->windowTitle();
        window()->setWindowTitle(title + QStringLiteral(" "));
        QTest::qWait(100);
        window()->setWindowTitle(title);
        auto db = database();
        line = shelltest::addLine(db, 0);
        auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        auto c = cad::db::Circle::createObject();
        c->setDatabaseDefaults(db.get());
        c->setCenter(Point3d(20, 10, 0));
        c->setRadius(5);
        circle = ms->appendEntity(c);
        ms.reset();
        c.reset();
        db->clearUndo();
        db->setSaved();
    }
    // The shapes of the two objects after xform.
    QStringList transformed(const Matrix3d& xform)
    {
        cad::db::EntityPtrArray copies = DbModify::cloneEntities({line, circle});
        DbModify::transformEntities(xform, copies);
        QStringList out;
        for (const cad::db::EntityPtr& e : copies) {
            cad::ge::Extents3d ext;
            e->getGeomExtents(ext);
            out << QStringLiteral("%1 %2 %3,%4 %5,%6")
                       .arg(QLatin1String(e->isA().name), e->layer())
                       .arg(coord(ext.minPoint().x), coord(ext.minPoint().y), coord(ext.maxPoint().x),
                            coord(ext.maxPoint().y));
        }
        return out;
    }
    void selectBoth() { cmdView()->selectAll(); }

    cad::db::ObjectId line, circle;
    QLockFile clipboardTurn{QDir::tempPath() + QStringLiteral("/morva-clipboard-tests.lock")};
};

// What an entity is after a copy and paste: kind, layer, XData and the geometry it draws.
struct EntityPicture {
    QString kind, layer;
    QStringList xdata;
    QStringList primitives;
    bool operator==(const EntityPicture&) const = default;
};

void PrintTo(const EntityPicture& e, std::ostream* os)
{
    *os << e.kind.toStdString() << " on " << e.layer.toStdString() << ", " << e.xdata.join(u' ').toStdString() << ", "
        << e.primitives.join(QStringLiteral("; ")).left(400).toStdString();
}

QString point(const Point3d& p) { return QStringLiteral("%1,%2,%3").arg(coord(p.x), coord(p.y), coord(p.z)); }

// XData as text: each application and its values (without the time stamp that every
// appended or changed entity gets anew).
QStringList xdataText(const std::vector<cad::db::XDataApp>& apps)
{
    QStringList out;
    for (const cad::db::XDataApp& app : apps) {
        if (app.app == EntityDbReactor::stampKey())
            continue;
        QString text = app.app + QLatin1Char(':');
        for (const cad::db::ResBuf& item : app.items) {
            const int code = item.restype();
            QString value;
            if (code == cad::db::kDxfXdReal || (code >= 1010 && code < 1060))
                value = code >= 1040 ? coord(item.getDouble()) : point(item.getPoint3d());
            else if (code == 1070 || code == 1071)
                value = QString::number(item.getInt64());
            else if (code == 1004)
                value = QString::fromLatin1(item.getBinary().toHex());
            else
                value = item.getString();
            text += QStringLiteral(" %1=%2").arg(code).arg(value);
        }
        out << text;
    }
    return out;
}

std::vector<EntityPicture> pictures(const cad::db::ObjectIdArray& ids)
{
    std::vector<EntityPicture> out;
    for (const cad::db::ObjectId& id : ids) {
        auto e = id.open<cad::db::Entity>(cad::db::kForRead);
        RecordingDraw draw;
        draw.db = e->database();
        e->worldDraw(&draw);
        EntityPicture picture{QLatin1String(e->isA().name), e->layer(), xdataText(e->xDataApps()), {}};
        for (const RecordingDraw::Primitive& prim : draw.prims) {
            QString text = QString::number(int(prim.kind)) + QLatin1Char(' ') + coord(prim.radius);
            for (const Point3d& p : prim.points)
                text += QLatin1Char(' ') + point(prim.xform * p);
            picture.primitives << text;
        }
        out.push_back(std::move(picture));
    }
    return out;
}

// Registers an application in the drawing and gives the entity XData of it.
void addXData(const cad::db::ObjectId& id)
{
    const QString app = QStringLiteral("MORVA_PASTE_TEST");
    cad::db::Database* db = id.database();
    auto apps = db->getRegAppTableId().open<cad::db::RegAppTable>(cad::db::kForWrite);
    if (!apps->has(app)) {
        auto rec = cad::db::RegAppTableRecord::createObject();
        rec->setName(app);
        apps->add(cad::db::ObjectPtr<cad::db::SymbolTableRecord>(rec));
    }
    apps.reset();
    auto e = id.open<cad::db::Entity>(cad::db::kForWrite);
    std::vector<cad::db::XDataApp> xdata = e->xDataApps();
    xdata.push_back({app,
                     {cad::db::ResBuf(cad::db::kDxfXdAsciiString, QStringLiteral("展位 A-12")),
                      cad::db::ResBuf(cad::db::kDxfXdInteger16, 7), cad::db::ResBuf(cad::db::kDxfXdReal, 2.5)}});
    e->setXDataApps(std::move(xdata));
}

// The point a paste drags from, typed so that the pasted objects stay where they were.
QString pasteBase(const cad::db::ObjectIdArray& ids)
{
    const cad::ge::Extents3d box = DbModify::extentsOf(ids);
    const Point3d p = box.isValidExtents() ? box.minPoint() : Point3d();
    return QString::number(p.x, 'g', 17) + QLatin1Char(',') + QString::number(p.y, 'g', 17);
}

// Runs xdotool with arguments; its standard output.
QString xdotool(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), arguments);
    p.waitForFinished(20000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

} // namespace editcommandstest

using namespace editcommandstest;

TEST_F(EditCommands, EachEditGivesItsTransformAsOneUndoStep)
{
    const struct {
        const char* command;
        std::vector<const char*> answers;
        Matrix3d xform;
    } cases[] = {
        {"move", {"0,0", "100,50"}, Matrix3d::translation(Vector3d(100, 50, 0))},
        {"move", {"10,10", "-5.5,-20"}, Matrix3d::translation(Vector3d(-15.5, -30, 0))},
        {"rotate", {"0,0", "90"}, Matrix3d::rotation(M_PI / 2, Vector3d(0, 0, 1), Point3d())},
        {"rotate", {"10,0", "10,-10"}, Matrix3d::rotation(3 * M_PI / 2, Vector3d(0, 0, 1), Point3d(10, 0, 0))},
        {"scale", {"0,0", "2"}, Matrix3d::scaling(2, Point3d())},
        {"scale", {"0,0", "-1", "0.5"}, Matrix3d::scaling(0.5, Point3d())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.answers.back());
        const QStringList before = shapes(modelSpaceIds());
        const QStringList expected = transformed(c.xform);
        selectBoth();
        std::vector<std::function<void()>> steps;
        for (const char* a : c.answers)
            steps.push_back(typed(a));
        runCommand(QString::fromLatin1(c.command), steps);
        EXPECT_EQ(shapes(modelSpaceIds()), expected);
        runCommand(QStringLiteral("undo"), {});
        EXPECT_EQ(shapes(modelSpaceIds()), before);
        EXPECT_FALSE(database()->hasUndo());
    }
}

TEST_F(EditCommands, EscapeLeavesTheDrawingAsItWas)
{
    for (const char* command : {"move", "rotate", "scale", "co", "mirror"}) {
        for (int answered = 0; answered <= 1; ++answered) {
            SCOPED_TRACE(std::string(command) + " " + std::to_string(answered));
            const QStringList before = shapes(modelSpaceIds());
            selectBoth();
            if (QLatin1String(command) == QLatin1String("mirror"))
                chooseRow(0);
            std::vector<std::function<void()>> steps;
            if (answered)
                steps.push_back(typed("0,0"));
            steps.push_back([] {
                // The preview follows the cursor before Escape.
                cmdView()->onMouseMove(QPoint(300, 200), 0);
                cmdView()->onMouseMove(QPoint(350, 260), 0);
                sendEscape();
            });
            runCommand(QString::fromLatin1(command), steps);
            EXPECT_EQ(shapes(modelSpaceIds()), before);
            EXPECT_FALSE(database()->hasUndo());
            EXPECT_FALSE(database()->isModified());
        }
    }
}

TEST_F(EditCommands, RepeatedCopiesUntilEscape)
{
    for (const int count : {40, 41}) {
        SCOPED_TRACE(count);
        DbModify::eraseIds(modelSpaceIds());
        for (int i = 0; i < count; ++i)
            shelltest::addLine(database(), i * 10.0);
        selectBoth();
        runCommand(QStringLiteral("co"), answers({"0,0", "0,100", "0,200", nullptr}));
        const cad::db::ObjectIdArray ids = modelSpaceIds();
        ASSERT_EQ(ids.size(), size_t(3 * count));
        const QStringList all = shapes(ids);
        QStringList originals = all.mid(0, count), moved;
        for (const QString& s : all.mid(count, count))
            moved << s;
        // The first copies stand 100 above the originals.
        cad::db::EntityPtrArray expected =
            DbModify::cloneEntities(cad::db::ObjectIdArray(ids.begin(), ids.begin() + count));
        DbModify::transformEntities(Matrix3d::translation(Vector3d(0, 100, 0)), expected);
        cad::ge::Extents3d e0;
        expected.front()->getGeomExtents(e0);
        cad::ge::Extents3d c0;
        ids[size_t(count)].open<cad::db::Entity>(cad::db::kForRead)->getGeomExtents(c0);
        EXPECT_NEAR(c0.minPoint().y, e0.minPoint().y, 1e-9);
        EXPECT_NEAR(c0.minPoint().x, e0.minPoint().x, 1e-9);
        // One undo takes every copy of the command.
        runCommand(QStringLiteral("undo"), {});
        EXPECT_EQ(modelSpaceIds().size(), size_t(count));
    }
}

TEST_F(EditCommands, MirrorDeletesOrKeepsTheOld)
{
    const QStringList before = shapes(modelSpaceIds());
    const QStringList mirrored =
        transformed(Matrix3d::mirroring(cad::ge::Line3d::through(Point3d(0, 0, 0), Point3d(0, 10, 0))));
    selectBoth();
    chooseRow(0);
    runCommand(QStringLiteral("mirror"), answers({"0,0", "0,10"}));
    EXPECT_EQ(shapes(modelSpaceIds()), mirrored);
    runCommand(QStringLiteral("undo"), {});
    EXPECT_EQ(shapes(modelSpaceIds()), before);

    selectBoth();
    chooseRow(1);
    runCommand(QStringLiteral("mirror"), answers({"0,0", "0,10"}));
    EXPECT_EQ(shapes(modelSpaceIds()), before + mirrored);

    // Booths are written anew, mirrored (their labels upright); the rest as ordinary objects.
    DbModify::eraseIds(modelSpaceIds());
    line = shelltest::addLine(database(), 0);
    ExhEntity booth(document());
    booth.setSize(3000, 2000);
    booth.numLabel().text = QStringLiteral("M1");
    ASSERT_TRUE(booth.createEntity(Point3d(1000, 0, 0), true));
    for (int keep = 0; keep < 2; ++keep) {
        SCOPED_TRACE(keep ? "copy" : "delete old");
        selectBoth();
        chooseRow(keep);
        runCommand(QStringLiteral("mirror"), answers({"0,0", "0,10"}));
        const QList<ExhEntity> booths = ExhStyleMan::exhMan().query().booths();
        ASSERT_EQ(booths.size(), keep ? 2 : 1);
        const ExhEntity& mirroredBooth = booths.back();
        EXPECT_EQ(mirroredBooth.numLabel().text, QStringLiteral("M1"));
        const cad::ge::Extents3d box = mirroredBooth.extents();
        EXPECT_NEAR(box.minPoint().x, -4000, 1e-6);
        EXPECT_NEAR(box.maxPoint().x, -1000, 1e-6);
        EXPECT_EQ(booth.id().isErased(), !keep);
        runCommand(QStringLiteral("undo"), {});
        EXPECT_EQ(ExhStyleMan::exhMan().query().booths().size(), 1);
    }
}

TEST_F(EditCommands, DeleteTheSelectionOrNothing)
{
    cmdView()->unselect();
    runCommand(QStringLiteral("del"), answers({nullptr}));
    EXPECT_EQ(modelSpaceIds().size(), 2u);
    EXPECT_FALSE(database()->hasUndo());
    selectBoth();
    runCommand(QStringLiteral("del"), {});
    EXPECT_TRUE(modelSpaceIds().empty());
    runCommand(QStringLiteral("undo"), {});
    EXPECT_EQ(modelSpaceIds().size(), 2u);
}

// The selection of the editing commands asks in Chinese, and so does the second corner of a
// window started by a click on empty space, and the orbit.
TEST_F(EditCommands, PromptsReadInChinese)
{
    cmdView()->unselect();
    for (const char* command : {"move", "co", "rotate", "mirror", "del"}) {
        SCOPED_TRACE(command);
        cmdView()->historyBox()->clear();
        const QPoint empty = cmdView()->rect().center() + QPoint(200, 150);
        runScript({[&] {
                       QTest::mouseMove(cmdView(), empty);
                       QTest::mousePress(cmdView(), Qt::LeftButton, Qt::NoModifier, empty);
                   },
                   [&] { sendEscape(); }});
        typeLine(QString::fromLatin1(command));
        settle();
        for (int i = 0; i < 3 && cmdView()->isCommandRunning(); ++i) {
            sendEscape();
            settle();
        }
        const QStringList history = cmdView()->historyLines();
        EXPECT_TRUE(history.contains(QStringLiteral("选择对象："))) << history.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(history.contains(QStringLiteral("指定对角点："))) << history.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(modelSpaceIds().size(), 2u);

    // The orbit's prompt too.
    cmdView()->historyBox()->clear();
    runScript({[] { sendEscape(); }});
    typeLine(QStringLiteral("3dorbit"));
    settle();
    EXPECT_TRUE(cmdView()->historyLines().contains(QStringLiteral("按 ESC 或 ENTER 键退出。")))
        << cmdView()->historyLines().join(QLatin1Char('|')).toStdString();
}

TEST_F(EditCommands, ClipboardTextsThatArePasted)
{
    const QString tmp = appFilePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    const QString fifo = tmp + QStringLiteral("/marker-fifo");
    QFile::remove(fifo);
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString regular = tmp + QStringLiteral("/marker-file.dwg");
    {
        QFile f(regular);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString outside = support + QStringLiteral("/acad.lin");
    const struct {
        QString text;
        QString path;
    } cases[] = {
        {QStringLiteral("copy#") + regular, QFileInfo(regular).canonicalFilePath()},
        {QStringLiteral("copy#") + tmp + QStringLiteral("/../tmp/marker-file.dwg"),
         QFileInfo(regular).canonicalFilePath()},
        {QStringLiteral("copy#"), QString()},
        {QStringLiteral("x#") + regular, QString()},
        {QStringLiteral("x#/dev/zero"), QString()},
        {QStringLiteral("copy#/dev/zero"), QString()},
        {QStringLiteral("copy#") + tmp, QString()},
        {QStringLiteral("copy#") + fifo, QString()},
        {QStringLiteral("copy#") + tmp + QStringLiteral("/missing.dwg"), QString()},
        {QStringLiteral("copy#") + outside, QString()},
        {QStringLiteral("COPY#") + regular, QString()},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(editingtools::sideDrawingOfMarker(c.text), c.path);
    }
    // A refused text pastes nothing and asks for nothing.
    QGuiApplication::clipboard()->setText(QStringLiteral("copy#") + fifo);
    const quint64 prompts = cmdView()->promptSerial();
    runCommand(QStringLiteral("paste"), {});
    EXPECT_EQ(cmdView()->promptSerial(), prompts);
    EXPECT_EQ(modelSpaceIds().size(), 2u);
    QFile::remove(fifo);
    QFile::remove(regular);
}

// One test for everything that writes tmp/copy.dwg (tests run in parallel processes).
TEST_F(EditCommands, CopyAndPasteBetweenDrawings)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available";
    auto db = database();
    // A layer and XData that must travel with the objects.
    {
        auto layers = db->getLayerTableId().open<cad::db::LayerTable>(cad::db::kForWrite);
        auto layer = cad::db::LayerTableRecord::createObject();
        layer->setName(QStringLiteral("展位层"));
        layers->add(layer);
        auto e = circle.open<cad::db::Entity>(cad::db::kForWrite);
        e->setLayer(QStringLiteral("展位层"));
    }
    const QString side = editingtools::sideDrawingPath();
    QFile::remove(side);
    QDir(QFileInfo(side).absolutePath()).removeRecursively();
    selectBoth();
    runCommand(QStringLiteral("copy"), {});
    ASSERT_TRUE(QFileInfo(side).isFile());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("copy#") + side);
    const QStringList copied = shapes(modelSpaceIds());

    // Into a new drawing, placed with its lower left corner at (100, 100).
    database()->setSaved();
    ASSERT_TRUE(window()->newDb());
    DbModify::eraseIds(modelSpaceIds());
    database()->clearUndo();
    database()->setSaved();
    const auto layerCount = [] {
        auto t = database()->getLayerTableId().open<cad::db::LayerTable>(cad::db::kForRead);
        return t->recordIds().size();
    };
    const size_t layersBefore = layerCount();
    // Escape: nothing pasted, the layer it brought is gone again.
    runCommand(QStringLiteral("paste"), answers({nullptr}));
    EXPECT_TRUE(modelSpaceIds().empty());
    EXPECT_EQ(layerCount(), layersBefore);
    EXPECT_FALSE(database()->hasUndo());

    runCommand(QStringLiteral("paste"), answers({"100,100"}));
    const cad::db::ObjectIdArray pasted = modelSpaceIds();
    ASSERT_EQ(pasted.size(), 2u);
    // The copied objects' box started at (0, 0)... their lower left corner now is (100, 100).
    cad::ge::Extents3d box = DbModify::extentsOf(pasted);
    EXPECT_NEAR(box.minPoint().x, 100.0, 1e-9);
    EXPECT_NEAR(box.minPoint().y, 100.0, 1e-9);
    EXPECT_EQ(pasted.size(), size_t(copied.size()));
    EXPECT_EQ(pasted.back().open<cad::db::Entity>(cad::db::kForRead)->layer(), QStringLiteral("展位层"));
    EXPECT_EQ(layerCount(), layersBefore + 1);
    runCommand(QStringLiteral("undo"), {});
    EXPECT_TRUE(modelSpaceIds().empty());

    // A copy that cannot be written keeps the old side drawing and the clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    const QByteArray old = [&] {
        QFile f(side);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString blocked = QFileInfo(side).absolutePath() + QStringLiteral("/copy.dwg.blocked");
    shelltest::addLine(database(), 7);
    cmdView()->selectAll();
    // The side drawing's place taken by a folder: the rename over it fails.
    ASSERT_TRUE(QFile::rename(side, blocked));
    ASSERT_TRUE(QDir().mkpath(side + QStringLiteral("/inner")));
    cmdView()->historyBox()->clear();
    runCommand(QStringLiteral("copy"), {});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("other"));
    EXPECT_GE(cmdView()->historyLines().size(), 2);
    EXPECT_TRUE(cmdView()->historyLines().last().startsWith(QStringLiteral("复制：")));
    QDir(side).removeRecursively();
    ASSERT_TRUE(QFile::rename(blocked, side));
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
}

// Every entity kind of the sample drawings travels through the clipboard into another
// drawing with its geometry, layer and XData (the first entity of each gets XData of ours).
TEST_F(EditCommands, CopyAndPasteKeepsEveryKindOfTheSamples)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available";
    const QString samples = testpaths::samplesDir(), more = testpaths::moreSamplesDir();
    if (samples.isEmpty() || more.isEmpty())
        GTEST_SKIP() << "the sample drawings are missing";
    const QStringList files = {
        samples + QStringLiteral("/examples/example_2018.dwg"),
        samples + QStringLiteral("/2018/Arc.dwg"),
        samples + QStringLiteral("/2018/circle.dwg"),
        samples + QStringLiteral("/2018/Donut.dwg"),
        samples + QStringLiteral("/2018/Ellipse.dwg"),
        samples + QStringLiteral("/2018/Line.dwg"),
        samples + QStringLiteral("/2018/Point.dwg"),
        samples + QStringLiteral("/2018/Polygon.dwg"),
        samples + QStringLiteral("/2018/Polyline.dwg"),
        samples + QStringLiteral("/2018/Spline.dwg"),
        samples + QStringLiteral("/2018/Text.dwg"),
        more + QStringLiteral("/2018/Helix.dwg"),
        more + QStringLiteral("/2018/Multiline.dwg"),
        more + QStringLiteral("/2018/PolyLine3D.dwg"),
        more + QStringLiteral("/2018/ConstructionLine.dwg"),
        more + QStringLiteral("/2018/RAY.dwg"),
        more + QStringLiteral("/2010/Leader.dwg"),
        more + QStringLiteral("/2010/Constraints.dwg"),
    };
    QSet<QString> kinds;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const cad::db::DatabasePtr sample = cad::dwg::readDwgFile(file, nullptr);
        ASSERT_TRUE(sample);
        ASSERT_TRUE(window()->newDb());
        DbModify::eraseIds(modelSpaceIds());
        // The sample's entities cloned into the editor's drawing, which is then copied.
        cad::db::ObjectIdArray sampleIds;
        auto ms = sample->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
        for (const cad::db::ObjectId& id : ms->entityIds())
            sampleIds.push_back(id);
        ms.reset();
        ASSERT_FALSE(sampleIds.empty());
        ASSERT_EQ(DbModify().copyToDatabase(database(), sampleIds).size(), sampleIds.size());
        const cad::db::ObjectIdArray source = modelSpaceIds();
        addXData(source.front());
        const std::vector<EntityPicture> expected = pictures(source);
        for (const EntityPicture& e : expected)
            kinds.insert(e.kind);
        cmdView()->selectAll();
        runCommand(QStringLiteral("copy"), {});
        const QString base = pasteBase(source);

        database()->setSaved();
        ASSERT_TRUE(window()->newDb());
        DbModify::eraseIds(modelSpaceIds());
        database()->setSaved();
        runCommand(QStringLiteral("paste"), {typed(base.toLatin1().constData())});
        const cad::db::ObjectIdArray pasted = modelSpaceIds();
        ASSERT_EQ(pasted.size(), source.size());
        const std::vector<EntityPicture> got = pictures(pasted);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], expected[i]) << "entity " << i;
        database()->setSaved();
    }
    // The kinds the table went through (a sample that lost its kinds would show here).
    for (const char* kind : {"AcDbLine",
                             "AcDbCircle",
                             "AcDbArc",
                             "AcDbEllipse",
                             "AcDbSpline",
                             "AcDbPolyline",
                             "AcDbText",
                             "AcDbMText",
                             "AcDbHatch",
                             "AcDbBlockReference",
                             "AcDbRay",
                             "AcDbXline",
                             "AcDbLeader",
                             "AcDbMline",
                             "AcDb3dPolyline",
                             "AcDbPoint",
                             "AcDbTable",
                             "AcDbMLeader",
                             "AcDbRotatedDimension",
                             "AcDbAlignedDimension",
                             "AcDbArcDimension",
                             "AcDbOrdinateDimension"})
        EXPECT_TRUE(kinds.contains(QLatin1String(kind)))
            << kind << " not among " << QStringList(kinds.values()).join(u' ').toStdString();
}

// Another running editor copies; this one pastes what it copied through the X clipboard
// and the side drawing both find beside the executable.
TEST_F(EditCommands, PasteWhatAnotherRunningEditorCopied)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is missing";
    // The other editor's drawing: a line on a layer of its own, a circle with XData.
    const cad::db::DatabasePtr other = cad::db::Database::create(true, cad::db::kMetric);
    {
        auto layers = other->getLayerTableId().open<cad::db::LayerTable>(cad::db::kForWrite);
        auto layer = cad::db::LayerTableRecord::createObject();
        layer->setName(QStringLiteral("对方图层"));
        layers->add(layer);
    }
    const cad::db::ObjectId otherLine = shelltest::addLine(other, 30);
    otherLine.open<cad::db::Entity>(cad::db::kForWrite)->setLayer(QStringLiteral("对方图层"));
    {
        auto ms = other->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        auto c = cad::db::Circle::createObject();
        c->setDatabaseDefaults(other.get());
        c->setCenter(Point3d(70, 45, 0));
        c->setRadius(12.5);
        addXData(ms->appendEntity(c));
    }
    auto otherMs = other->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    const cad::db::ObjectIdArray otherIds = otherMs->entityIds();
    otherMs.reset();
    const std::vector<EntityPicture> expected = pictures(otherIds);
    const QString base = pasteBase(otherIds);
    const QString file = testpaths::tempDir() + QStringLiteral("/other-editor.dwg");
    other->writeFile(file);

    // The other editor is a copy in this test's own application folder: its settings, recent
    // files and side drawing stay there, and the build's own stay as they are.
    const QString program = appFilePath(QStringLiteral("morva"));
    QFile::remove(program);
    ASSERT_TRUE(QFile::copy(testpaths::binDir() + QStringLiteral("/morva"), program));
    const auto buildFiles = [] {
        QStringList state;
        for (const char* name : {"/support/config/sysconfig.json", "/tmp/copy.dwg"}) {
            const QFileInfo info(testpaths::binDir() + QLatin1String(name));
            state << QStringLiteral("%1 %2 %3")
                         .arg(QLatin1String(name))
                         .arg(info.size())
                         .arg(info.exists() ? info.lastModified().toMSecsSinceEpoch() : -1);
        }
        return state;
    };
    const QStringList buildBefore = buildFiles();
    QGuiApplication::clipboard()->setText(QStringLiteral("nothing copied yet"));
    QProcess editor;
    editor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    editor.setStandardOutputFile(QProcess::nullDevice());
    editor.start(program, {file});
    ASSERT_TRUE(editor.waitForStarted());
    // Its main window, named after the drawing (a loaded machine may take minutes to start it).
    QString windowId;
    QElapsedTimer clock;
    clock.start();
    while (windowId.isEmpty() && editor.state() == QProcess::Running && clock.elapsed() < 240000) {
        QTest::qWait(200);
        windowId = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), file})
                       .section(QLatin1Char('\n'), 0, 0);
    }
    ASSERT_FALSE(windowId.isEmpty()) << "the other editor did not show its window";
    QTest::qWait(500);
    // Typed into its command line as a user would. While its window has the focus xdotool
    // presses the keys of the display's keyboard: should another window take the focus in
    // between, keys are lost (the commands are typed again after an Escape), and one pressed
    // before may be let go only in a message to the window, so that the display holds it down
    // and repeats it into whatever window has the focus. Every key typed is let go on the
    // display's keyboard at the end.
    struct KeysLetGo {
        ~KeysLetGo()
        {
            xdotool({QStringLiteral("keyup"), QStringLiteral("s"), QStringLiteral("e"), QStringLiteral("l"),
                     QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("a"), QStringLiteral("o"),
                     QStringLiteral("p"), QStringLiteral("y"), QStringLiteral("Return"), QStringLiteral("Escape")});
        }
    } keysLetGo;
    QString marker;
    for (int attempt = 0; attempt < 3 && !marker.startsWith(QStringLiteral("copy#")); ++attempt) {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), windowId});
        if (attempt > 0)
            xdotool({QStringLiteral("key"), QStringLiteral("--window"), windowId, QStringLiteral("Escape")});
        for (const QString& line : {QStringLiteral("selectall"), QStringLiteral("copy")}) {
            xdotool({QStringLiteral("type"), QStringLiteral("--window"), windowId, QStringLiteral("--delay"),
                     QStringLiteral("20"), line});
            xdotool({QStringLiteral("key"), QStringLiteral("--window"), windowId, QStringLiteral("Return")});
        }
        clock.restart();
        while (!marker.startsWith(QStringLiteral("copy#")) && clock.elapsed() < 20000) {
            QTest::qWait(100);
            marker = QGuiApplication::clipboard()->text();
        }
    }
    EXPECT_EQ(marker, QStringLiteral("copy#") + editingtools::sideDrawingPath());

    DbModify::eraseIds(modelSpaceIds());
    runCommand(QStringLiteral("paste"), {typed(base.toLatin1().constData())});
    editor.terminate();
    if (!editor.waitForFinished(10000))
        editor.kill();
    const cad::db::ObjectIdArray pasted = modelSpaceIds();
    ASSERT_EQ(pasted.size(), expected.size());
    EXPECT_EQ(pictures(pasted), expected);
    EXPECT_EQ(buildFiles(), buildBefore);
    jsx::jsonVar settings;
    ASSERT_TRUE(settings.loadFile(appFilePath(QStringLiteral("support/config/sysconfig.json"))));
    EXPECT_TRUE(settings.lookup("lastOpen").toQString().contains(QStringLiteral("other-editor.dwg")));
}
