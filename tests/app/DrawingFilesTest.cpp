/*
 * Exercises how the main window opens, creates, saves and closes drawings, including damaged ones,
 * and what it then shows in its title, history and recent-files list. The tests work on the one
 * window that window() returns and on the settings file behind setSysConfig. Message boxes and
 * file dialogs are modal, so a DialogAnswers object has to hold the replies before the call that
 * raises them. Fixture files are written or copied to the temporary folder, some with records
 * damaged on purpose, and are checked byte for byte where a save must not touch them.
 */
#include "BoothToolsSupport.h"
#include "ShellTestSupport.h"

#include "app/MorvaForm.h"
#include "app/OpenReport.h"
#include "app/dyaction.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Line.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/detail/DwgContainer.h"
#include "common/AppPaths.h"
#include "panel/LayerComboBox.h"
#include "support/DwgDamage.h"
#include "support/ShapeCompiler.h"
#include "view/MvDwgViewCtrl.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QThread>
#include <QUrl>

using namespace shelltest;

namespace drawingfilestest {

const QString kNoName = QStringLiteral("未命名");

// The entries of the recent-files menu as it shows.
QList<QAction*> recentMenu()
{
    QMenu* menu = window()->form().action_last_open;
    // The slot is called by name and fills the menu anew from the settings. Actions taken from an
    // earlier call must not be used after another one.
    QMetaObject::invokeMethod(window(), "lastOpen");
    return menu->actions();
}

QStringList texts(const QList<QAction*>& actions)
{
    QStringList t;
    for (QAction* a : actions)
        t << a->text();
    return t;
}

// Sends a drag of the given URLs over the window and then drops it; returns whether the
// drag was accepted.
bool dragAndDrop(const QList<QUrl>& urls, bool drop)
{
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window(), &enter);
    const bool accepted = enter.isAccepted();
    // The drop is sent even when the drag was refused, which a real drag would not do. This way
    // the drop handler has to turn down unsuitable files by itself as well.
    if (drop) {
        QDropEvent dropEvent(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window(), &dropEvent);
    }
    return accepted;
}

// Sends the window a close request; true when it would close.
bool closeAccepted()
{
    // A close event starts out accepted and the window ignores it to refuse. Sending the event
    // directly does not hide the window, so a test can go on using it after a true result.
    QCloseEvent event;
    QApplication::sendEvent(window(), &event);
    return event.isAccepted();
}

} // namespace drawingfilestest

using namespace drawingfilestest;

class DrawingFiles : public ShellTest {};

TEST_F(DrawingFiles, OpenShowsTheDrawingTitleAndLayers)
{
    // Set up before the opening, because a signal spy only counts what is emitted after it is
    // made.
    QSignalSpy opened(window(), &morva::onOpenDb);
    const QString path = openSample();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(database()->getFilename(), path);
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    EXPECT_TRUE(window()->isNamedFile());
    EXPECT_FALSE(window()->isModified());
    // Loading the file must not leave anything to undo, or the user could step back behind the
    // opened state.
    EXPECT_FALSE(database()->hasUndo());
    EXPECT_EQ(window()->view()->database(), database().get());
    EXPECT_TRUE(window()->view()->isReady());
    EXPECT_EQ(window()->layerComboBox()->currentText(), QStringLiteral("Tavolo 3"));
    EXPECT_EQ(recentFiles(), QStringList{path});
}

// A drawing whose active layout is a sheet opens on model space, where everything is drawn;
// the sheet and its entities stay in the drawing.
TEST_F(DrawingFiles, ADrawingSavedOnALayoutOpensShowingModelSpace)
{
    const QString path = testpaths::tempDir() + QStringLiteral("/on-layout.dwg");
    {
        const cad::db::DatabasePtr db = cad::db::Database::create(true, cad::db::kMetric);
        auto ms = db->getModelSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        auto hall = cad::db::Line::createObject();
        // The hall is 60000 wide and the sheet's border only 297, so the width of the view tells
        // which of the two spaces is shown.
        hall->setStartPoint(cad::ge::Point3d(0, 0, 0));
        hall->setEndPoint(cad::ge::Point3d(60000, 30000, 0));
        ms->appendEntity(hall);
        auto ps = db->getPaperSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForWrite);
        auto border = cad::db::Line::createObject();
        border->setStartPoint(cad::ge::Point3d(0, 0, 0));
        border->setEndPoint(cad::ge::Point3d(297, 210, 0));
        ps->appendEntity(border);
        // With TILEMODE off a drawing is on a paper layout instead of model space.
        db->setTILEMODE(false);
        cad::dwg::writeDwgFile(db.get(), path);
        ASSERT_FALSE(cad::dwg::readDwgFile(path, nullptr)->getTILEMODE()) << "the fixture opens on its sheet";
    }
    ASSERT_TRUE(window()->open(path));
    // The switch to model space happens during the opening and counts neither as a change nor as
    // an undo step.
    EXPECT_TRUE(database()->getTILEMODE());
    EXPECT_FALSE(window()->isModified());
    EXPECT_FALSE(database()->hasUndo());
    auto ps = database()->getPaperSpaceId().open<cad::db::BlockTableRecord>(cad::db::kForRead);
    // The border line is still on the sheet: only the active space was changed.
    EXPECT_EQ(ps->entityIds().size(), 1u);
    // Zoom to extents with the middle button shows the hall, not the 297 × 210 sheet.
    MvDwgViewCtrl* view = window()->view();
    const QPoint centre = view->rect().center();
    QTest::mouseDClick(view, Qt::MiddleButton, Qt::NoModifier, centre);
    // the double click's last press is released, as a hand does (later tests see no held button)
    QTest::mouseRelease(view, Qt::MiddleButton, Qt::NoModifier, centre);
    settle();
    const cad::ge::Extents3d shown = view->viewExtents();
    // Extents of the sheet would span a few hundred units. The two checks below also require the
    // hall's full length, from 0 to 60000, to be in view.
    EXPECT_GT(shown.maxPoint().x - shown.minPoint().x, 50000.0);
    EXPECT_LE(shown.minPoint().x, 0.0);
    EXPECT_GE(shown.maxPoint().x, 60000.0);
}

TEST_F(DrawingFiles, OpeningTheOpenDrawingAgainChangesNothing)
{
    const QString path = openSample();
    const cad::db::DatabasePtr before = database();
    // A marker entry that belongs to no file. If the second opening were recorded, the path would
    // appear in the list next to it.
    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[\"x.dwg\"]"));
    QSignalSpy opened(window(), &morva::onOpenDb);
    EXPECT_TRUE(window()->open(path));
    // The same object as before, not an equal one read afresh, so nothing that points into the
    // drawing becomes stale.
    EXPECT_EQ(database(), before);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(recentFiles(), QStringList{QStringLiteral("x.dwg")});
}

TEST_F(DrawingFiles, AFileThatCannotBeReadKeepsTheDrawing)
{
    const QString path = openSample();
    const cad::db::DatabasePtr before = database();
    const QString broken = testpaths::tempDir() + QStringLiteral("/broken.dwg");
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a drawing");
    f.close();

    DialogAnswers answers;
    // The reply is queued first, because the box is shown inside open() and would otherwise wait
    // for someone to press it.
    answers.button(QStringLiteral("OK"));
    EXPECT_FALSE(window()->open(broken));
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("错误！"));
    EXPECT_EQ(answers.boxes()[0].text,
              QStringLiteral("打开文件失败！") + broken + QStringLiteral("\n不是 DWG 图纸文件"));
    // The file has to be read successfully before the old drawing is given up, so the database,
    // title and recent list are those from before.
    EXPECT_EQ(database(), before);
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    EXPECT_EQ(recentFiles(), QStringList{path});
}

TEST_F(DrawingFiles, TheErrorBoxNamesWhyAFileCannotBeOpened)
{
    openSample();
    QFile sample(testpaths::samplesDir() + QStringLiteral("/examples/example_2000.dwg"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray bytes = sample.readAll();
    QByteArray r12 = bytes;
    // A DWG file begins with six characters that name its version, so replacing them is enough to
    // make it look like an R12 drawing.
    r12.replace(0, 6, "AC1009");
    QByteArray header = bytes;
    // XOR with a value other than zero changes each of these 32 bytes. The version at the very
    // start is left alone, so the file is refused for its header and not for its version.
    for (int i = 0x20; i < 0x40; ++i)
        header[i] = char(header[i] ^ 0x33);
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {r12, QStringLiteral("不支持的版本 AC1009：无法打开 R12 及更早版本的图纸")},
        {header, QStringLiteral("文件头已损坏")},
    };
    // Both cases write to the same path, so the second also shows that a refused file is not
    // remembered and is read again.
    for (const auto& [contents, reason] : cases) {
        const QString path = testpaths::tempDir() + QStringLiteral("/refused.dwg");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contents);
        f.close();
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        EXPECT_FALSE(window()->open(path));
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("打开文件失败！") + path + QLatin1Char('\n') + reason);
    }
}

// A copy of a sample with three records that cannot be framed (left out) and two that
// cannot be read (kept unchanged).
QString writeDamagedCopy()
{
    QFile sample(testpaths::samplesDir() + QStringLiteral("/examples/example_2007.dwg"));
    if (!sample.open(QIODevice::ReadOnly))
        return QString();
    cad::dwg::DwgSections s = cad::dwg::readContainer(sample.readAll());
    // The undamaged drawing is read only to learn the handles of its lines. The offsets of the
    // records to break are then looked up by handle in the unpacked sections.
    const cad::db::DatabasePtr clean = cad::dwg::readDwgData(cad::dwg::writeContainer(s));
    const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(s);
    int damaged = 0;
    for (const cad::db::ObjectId& id : clean->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds()) {
        // Only lines are damaged, so the position in the count does not depend on what else the
        // sample holds.
        if (!id.tryOpen<cad::db::Line>())
            continue;
        if (damaged < 3)
            dwgdamage::breakOwnHandle(s, offsets.at(id.getHandle().value()));
        else if (damaged < 5)
            dwgdamage::retypeAsDimension(s, offsets.at(id.getHandle().value()));
        ++damaged;
    }
    // Too few lines to damage gives an empty path, which the callers assert on, so no test goes on
    // with a half-made fixture.
    if (damaged < 5)
        return QString();
    const QString path = testpaths::tempDir() + QStringLiteral("/damaged.dwg");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // The container is written anew around the changed sections, so the file as a whole still
    // opens and only the chosen records fail.
    f.write(cad::dwg::writeContainer(s));
    return path;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(DrawingFiles, ADrawingWithDamagedObjectsOpensAndSaysWhatWasSkipped)
{
    openSample();
    const QString path = writeDamagedCopy();
    ASSERT_FALSE(path.isEmpty());

    // Cleared so that the lines compared below come from this opening and not from the sample
    // opened before it.
    window()->view()->historyBox()->clear();
    EXPECT_TRUE(window()->open(path));
    EXPECT_EQ(database()->getFilename(), path);
    // The whole list is compared, so the order counts as well: left out, kept, the notice about
    // the new name, and then the fonts.
    EXPECT_EQ(
        window()->view()->historyLines(),
        (QStringList{QStringLiteral("有 3 个对象无法读取，已略去"), QStringLiteral("有 2 个对象无法读取，已原样保留"),
                     QStringLiteral("图纸已修复；保存时将要求输入新文件名，损坏的原文件保持不变"),
                     QStringLiteral("以替代字体显示的字体：txt（未找到）")}));
}

// A copy of a third-party drawing whose first Xrecord with data cannot be read.
QString writeCopyWithBrokenXrecord(const QString& name)
{
    QFile sample(QDir(testpaths::thirdSamplesDir()).filePath(name));
    if (!sample.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = sample.readAll();
    cad::dwg::DwgSections s = cad::dwg::readContainer(bytes);
    const cad::db::DatabasePtr clean = cad::dwg::readDwgData(bytes);
    uint64_t xrecord = 0;
    clean->forEachObject([&](cad::db::Object* o) {
        // An Xrecord without data is passed over because there would be nothing in it to break. A
        // handle of 0 means that none has been found yet, so only the first one is taken.
        if (!xrecord && o->isKindOf<cad::db::Xrecord>() && !static_cast<cad::db::Xrecord*>(o)->rbChain().empty())
            xrecord = o->getHandle().value();
    });
    if (!xrecord)
        return QString();
    dwgdamage::breakXrecordData(s, dwgdamage::objectOffsets(s).at(xrecord));
    const QString path = testpaths::tempDir() + QLatin1Char('/') + name;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Both samples used here, AC1018 and AC1027, are packed in the container layout that came with
    // R2004, so one writer serves them.
    f.write(cad::dwg::detail::writeContainerR2004(s));
    return path;
}

// A record kept unread is said to be kept only where a save writes it back (an Xrecord of
// 2013); where it cannot (one of 2004, whose data items are in the code page), the open says
// the save leaves it out, and what the save leaves out, before any save.
TEST_F(DrawingFiles, TheOpenSaysWhetherASaveKeepsTheRecordsItCouldNotRead)
{
    if (testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "no third-party drawings";
    openSample();
    const struct {
        const char* file;
        QStringList lines;
        bool saveKeepsIt;
    } cases[] = {
        {"sample_AC1027.dwg", {QStringLiteral("有 1 个对象无法读取，已原样保留")}, true},
        {"sample_AC1018.dwg",
         {QStringLiteral("有 1 个对象无法读取，保存时将略去"),
          QStringLiteral("保存时将略去此图的 1 个对象：XRECORD (1)")},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // The copy keeps the sample's name but lies in the temporary folder, so the sample itself
        // is not changed.
        const QString path = writeCopyWithBrokenXrecord(QLatin1String(c.file));
        ASSERT_FALSE(path.isEmpty());
        window()->view()->historyBox()->clear();
        ASSERT_TRUE(window()->open(path));
        // Read once and cut to the expected number of lines, one for the first drawing and two for
        // the second, because the font lines depend on the drawing.
        QStringList lines = window()->view()->historyLines();
        // The lines about damage come first (nothing else of these drawings is damaged), the
        // fonts follow.
        lines = lines.mid(0, c.lines.size());
        EXPECT_EQ(lines, c.lines) << window()->view()->historyLines().join(QLatin1Char('\n')).toStdString();
        // What the history says must agree with the writer's own plan: the list of kinds left out
        // is empty exactly when the record is said to be kept.
        EXPECT_EQ(cad::dwg::kindsASaveLeavesOut(database().get()).empty(), c.saveKeepsIt);
    }
}

TEST_F(DrawingFiles, TheFirstSaveOfARepairedDrawingAsksForANewNameAndKeepsTheDamagedFile)
{
    openSample();
    const QString path = writeDamagedCopy();
    ASSERT_FALSE(path.isEmpty());
    // The bytes are taken before the window touches the file and are compared again after each
    // save below.
    const QByteArray original = fileBytes(path);
    ASSERT_TRUE(window()->open(path));

    // The damaged file itself is refused as the new name; save asks for one.
    const QString repaired = testpaths::tempDir() + QStringLiteral("/repaired.dwg");
    // Any copy from an earlier run is removed, so that the file found later must have been written
    // by this save.
    QFile::remove(repaired);
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        // Saving under the damaged file's own path is refused with a box and without a file
        // dialog; only the plain save after it asks for a name.
        EXPECT_FALSE(window()->saveAs(path));
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("图纸已修复：请以其他文件名保存，损坏的原文件将保留。"));
        answers.file(repaired);
        EXPECT_TRUE(window()->save());
        EXPECT_EQ(answers.fileDialogs(), 1);
        EXPECT_TRUE(answers.allUsed());
    }
    EXPECT_EQ(fileBytes(path), original);
    ASSERT_TRUE(QFileInfo::exists(repaired));
    // The new file is read again to see that it no longer needs repair: the unreadable records did
    // not carry their damage along.
    EXPECT_FALSE(cad::dwg::readDwgData(fileBytes(repaired))->readDamage().repaired());
    // Once saved under its new name, a save writes there without asking.
    DialogAnswers none;
    // The drawing now has a sound file of its own, so the save goes there. No answers are queued,
    // and the count of dialogs has to stay 0.
    EXPECT_TRUE(window()->save());
    EXPECT_EQ(none.fileDialogs(), 0);
    EXPECT_EQ(fileBytes(path), original);
}

TEST_F(DrawingFiles, ARepairedDrawingAutosavesToARecoveryCopyAndKeepsItsOwnTitle)
{
    openSample();
    const QString path = writeDamagedCopy();
    ASSERT_FALSE(path.isEmpty());
    const QByteArray original = fileBytes(path);
    ASSERT_TRUE(window()->open(path));
    window()->view()->historyBox()->clear();
    database()->startUndoRecord();
    // A change of the user's own. The drawing must still count as modified after the autosave,
    // since a recovery copy is no replacement for a save.
    addLine(database(), 500);

    // the window's own timer, every 30 ms
    morva::setAutosaveMinuteLength(30);
    setSysConfig(QStringLiteral("autosave"), QStringLiteral("1"));
    setSysConfig(QStringLiteral("savetime"), QStringLiteral("1"));
    // Called after the settings and the shortened minute are in place, so that the timer is
    // started with them: one minute of 30 ms.
    window()->resetTime();
    const QString copy = supportFilePath(window()->recoveryFileName());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy); }, 5000));
    settle(200); // later autosaves write the copy again
    // The minute length is static and the settings are shared, so both are put back and the timer
    // stopped; otherwise autosaves would go on running in later tests.
    window()->autosaveTimer()->stop();
    morva::setAutosaveMinuteLength(60000);
    setSysConfig(QStringLiteral("autosave"), QStringLiteral("0"));

    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("damaged-恢复副本-"))) << copy.toStdString();
    // A repaired drawing has a file name, so it must not be treated like an unnamed one and
    // autosaved as a copy of the template.
    EXPECT_EQ(QDir(support).entryList({QStringLiteral("template-*")}), QStringList());
    EXPECT_EQ(fileBytes(path), original);
    // The recovery copy does not become the drawing's file: its name, the modified state and the
    // star in the title stay as they were.
    EXPECT_EQ(database()->getFilename(), path);
    EXPECT_TRUE(window()->isModified());
    checkModify();
    EXPECT_EQ(title(), morva::titlePrefix() + path + QLatin1Char('*'));
    const cad::db::DatabasePtr kept = cad::dwg::readDwgData(fileBytes(copy));
    // The copy holds as many entities as the open drawing, which includes the line added above.
    EXPECT_EQ(kept->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds().size(),
              database()->getModelSpaceId().open<cad::db::BlockTableRecord>()->entityIds().size());
    // Several autosaves have run by now, at one every 30 ms, but the list holds a single line: the
    // notice is given once and not at each writing.
    EXPECT_EQ(window()->view()->historyLines(),
              QStringList{QStringLiteral("自动保存把修复后的图纸保存在 %1；损坏的原文件保持不变。").arg(copy)});

    // closing still asks, and the planner's save asks for a name
    {
        DialogAnswers close;
        close.button(QStringLiteral("取消"));
        EXPECT_FALSE(closeAccepted());
        EXPECT_EQ(close.boxes().size(), 1);
    }
    const QString named = testpaths::tempDir() + QStringLiteral("/named.dwg");
    DialogAnswers answers;
    answers.file(named);
    // Saved through the menu action. The name is asked for although autosaves have already written
    // the drawing.
    window()->form().action_save->trigger();
    EXPECT_EQ(answers.fileDialogs(), 1);
    EXPECT_TRUE(QFileInfo::exists(named));
    EXPECT_EQ(fileBytes(path), original);
    EXPECT_FALSE(window()->isModified());
}

TEST_F(DrawingFiles, TheHistoryNamesTheShapeFontsDrawnWithASubstitute)
{
    openSample();
    // Fonts of the support folder: one read, one damaged; a third is missing.
    const QString fonts = supportFilePath(QStringLiteral("fonts"));
    ASSERT_TRUE(QDir().mkpath(fonts));
    const QString good = fonts + QStringLiteral("/morvatest_lat.shx");
    const QString broken = fonts + QStringLiteral("/morvatest_cut.shx");
    const QString shapes = fonts + QStringLiteral("/morvatest_shapes.shx");
    ASSERT_TRUE(shapecompiler::writeFont(good, shapecompiler::latinSource()));
    ASSERT_TRUE(shapecompiler::writeFont(shapes, shapecompiler::shapesSource()));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the first 40 bytes of a valid font are kept, so the file is recognised as a font
        // but its index is cut short.
        f.write(shapecompiler::compile(shapecompiler::latinSource()).left(40));
    }
    // Removes the fonts when the test function is left, also when a failed ASSERT returns early.
    // The support folder is shared, and leftover fonts would be found by other tests.
    struct Cleanup {
        QString a, b, c;
        ~Cleanup()
        {
            QFile::remove(a);
            QFile::remove(b);
            QFile::remove(c);
        }
    } cleanup{good, broken, shapes};
    cad::db::DatabasePtr db = cad::db::Database::create();
    {
        cad::db::ObjectPtr<cad::db::TextStyleTable> styles =
            db->getTextStyleTableId().open<cad::db::TextStyleTable>(cad::db::kForWrite);
        // The cut font is named twice, as the main font of one style and the big font of another,
        // to show that it is reported once. The good font is written in capitals and without its
        // suffix and must still be found.
        const struct {
            const char* name;
            const char* file;
            const char* big;
        } rows[] = {
            {"read", "MORVATEST_LAT", ""},
            {"cut", "morvatest_cut.shx", "morvatest_lat.shx"},
            {"missing", "morvatest_none.shx", "morvatest_cut.shx"},
        };
        for (const auto& r : rows) {
            auto style = cad::db::TextStyleTableRecord::createObject();
            style->setName(QString::fromLatin1(r.name));
            style->setFileName(QString::fromLatin1(r.file));
            style->setBigFontFileName(QString::fromLatin1(r.big));
            styles->add(cad::db::ObjectPtr<cad::db::SymbolTableRecord>(style));
        }
        // Shape files of SHAPE entities and linetypes: one read, one missing.
        for (const char* file : {"morvatest_shapes.shx", "morvatest_noshapes.shx"}) {
            auto style = cad::db::TextStyleTableRecord::createObject();
            style->setName(QString::fromLatin1(file).section(u'.', 0, 0));
            // This flag marks a style record that only loads a shape file. Such files are reported
            // apart from the text fonts.
            style->setIsShapeFile(true);
            style->setFileName(QString::fromLatin1(file));
            styles->add(cad::db::ObjectPtr<cad::db::SymbolTableRecord>(style));
        }
    }
    const QString path = testpaths::tempDir() + QStringLiteral("/fonts.dwg");
    cad::dwg::writeDwgFile(db.get(), path);

    window()->view()->historyBox()->clear();
    EXPECT_TRUE(window()->open(path));
    const QStringList lines = window()->view()->historyLines();
    // Exactly two lines, one for fonts and one for shape files. Two is asserted first because both
    // are read by index below.
    ASSERT_EQ(lines.size(), 2) << lines.join(u'|').toStdString();
    // Each font once, with its reason; the font that was read is not named, nor are the
    // shape files, which are no fonts.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("以替代字体显示的字体："))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("morvatest_cut.shx（已损坏（索引不完整））")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("morvatest_none.shx（未找到）")));
    EXPECT_EQ(lines[0].count(QStringLiteral("morvatest_cut.shx")), 1);
    // Compared without regard to case, as one style names this font in capitals and the other in
    // small letters.
    EXPECT_FALSE(lines[0].contains(QStringLiteral("morvatest_lat"), Qt::CaseInsensitive));
    EXPECT_FALSE(lines[0].contains(QStringLiteral("shapes.shx")));
    // The missing shape file has a line of its own; the one read is not named.
    EXPECT_EQ(lines[1], QStringLiteral("缺少形文件，其形未画出：morvatest_noshapes.shx（未找到）"));
}

// The lines about what a save would leave out: each names the objects' count and their
// kinds, most objects first, ten at most.
TEST_F(DrawingFiles, SaveLossLineNamesTheKinds)
{
    // Nothing to leave out gives an empty text, which lets the caller write no line at all.
    EXPECT_TRUE(OpenReport::saveLossLine({}).isEmpty());
    EXPECT_EQ(OpenReport::saveLossLine({{QStringLiteral("IMAGE"), 1}, {QStringLiteral("AEC_WALL"), 12}}),
              QStringLiteral("保存时将略去此图的 13 个对象：AEC_WALL (12), IMAGE (1)"));
    std::map<QString, int> many;
    // The counts run from 1 to 12 and add up to 78. The map sorts by name and so starts with
    // KIND00; a line that starts with KIND11 must have been sorted by count.
    for (int i = 0; i < 12; ++i)
        many[QStringLiteral("KIND%1").arg(i, 2, 10, QLatin1Char('0'))] = i + 1;
    const QString line = OpenReport::saveLossLine(many);
    EXPECT_TRUE(line.startsWith(QStringLiteral("保存时将略去此图的 78 个对象：KIND11 (12), KIND10 (11), ")))
        << line.toStdString();
    // Ten kinds are named, KIND11 down to KIND02. KIND01 and KIND00 remain and are only counted,
    // as two more.
    EXPECT_TRUE(line.endsWith(QStringLiteral("KIND02 (3)，另有 2 种"))) << line.toStdString();
}

// Opening a drawing says once what a save would not keep, as the writer plans it.
TEST_F(DrawingFiles, OpeningSaysWhatASaveWouldLeaveOut)
{
    openSample();
    const QString shared = QFileInfo(testpaths::samplesDir()).dir().path();
    for (const QString& relative :
         {QStringLiteral("dwg-third/AecObjects.dwg"), QStringLiteral("dwg-samples/2018/Line.dwg")}) {
        SCOPED_TRACE(relative.toStdString());
        const QString path = testpaths::tempDir() + QStringLiteral("/") + QFileInfo(relative).fileName();
        // Opened from a copy, so that the shared sample folder is not written to.
        ASSERT_TRUE(QFile::copy(shared + QLatin1Char('/') + relative, path));
        window()->view()->historyBox()->clear();
        ASSERT_TRUE(window()->open(path));
        // The expected line is worked out from the opened drawing with the writer's own plan, so
        // the test holds whether or not a save loses something. An empty line means that the
        // history must not mention it.
        const QString expected = OpenReport::saveLossLine(cad::dwg::kindsASaveLeavesOut(database().get()));
        const QStringList lines = window()->view()->historyLines().filter(QStringLiteral("保存时将略去"));
        if (expected.isEmpty())
            EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_EQ(lines, QStringList{expected});
    }
}

// A read long enough to see shows its progress; the dialog is gone once the drawing is on
// screen and its messages are in the history.
TEST_F(DrawingFiles, OpeningShowsProgressUntilTheDrawingIsOnScreen)
{
    openSample();
    const QString shared = QFileInfo(testpaths::samplesDir()).dir().path();
    const QString path = testpaths::tempDir() + QStringLiteral("/sample_AC1027.dwg");
    ASSERT_TRUE(QFile::copy(shared + QStringLiteral("/dwg-third/sample_AC1027.dwg"), path));
    QStringList labels;
    {
        // Watches only while the file is being opened, and its labels are copied out before it
        // goes.
        boothtools::ProgressWatch watch;
        // Its poll is due when the read first lets events through.
        QThread::msleep(5);
        ASSERT_TRUE(window()->open(path));
        labels = watch.labels;
    }
    EXPECT_EQ(labels, QStringList{QStringLiteral("正在打开图纸…")});
    // Looks through the top-level windows of the application, since a progress dialog left behind
    // would be one of them.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(w) && w->isVisible());
    EXPECT_EQ(window()->view()->database(), database().get());
}

TEST_F(DrawingFiles, OpenAsksForTheFileAndACancelledDialogChangesNothing)
{
    const QString first = openSample();
    const QString second = copySample(QStringLiteral("examples/example_2013.dwg"), QStringLiteral("second.dwg"));
    DialogAnswers answers;
    // An empty path stands for a file dialog that was cancelled. The answers are used in order, so
    // the first open() gets this one and the second gets the file.
    answers.file(QString());
    answers.file(second);
    EXPECT_FALSE(window()->open());
    EXPECT_EQ(database()->getFilename(), first);
    EXPECT_TRUE(window()->open());
    EXPECT_EQ(answers.fileDialogs(), 2);
    EXPECT_EQ(answers.lastFileCaption(), QStringLiteral("打开DWG图纸"));
    EXPECT_EQ(database()->getFilename(), second);
}

TEST_F(DrawingFiles, NewDrawingFromTheTemplateIsUnnamedAndNotRecorded)
{
    openSample();
    // Emptied first, so that any entry found at the end must have been added by the new drawing.
    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("[]"));
    QSignalSpy opened(window(), &morva::onOpenDb);
    ASSERT_TRUE(window()->newDb());
    // The signal is sent once for a new drawing too, so whatever listens to it is told of a new
    // drawing just as after an opening.
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(title(), morva::titlePrefix() + kNoName);
    EXPECT_FALSE(window()->isNamedFile());
    EXPECT_FALSE(window()->isModified());
    EXPECT_EQ(window()->view()->database(), database().get());
    EXPECT_TRUE(recentFiles().isEmpty());
    // Also with the template's path written with back slashes the drawing has no name.
    database()->setFilename(
        QString(supportFilePath(QStringLiteral("template.dwg"))).replace(QLatin1Char('/'), QLatin1Char('\\')));
    // The drawing counts as unnamed because its file is the template, and that comparison must not
    // depend on the kind of slash in the path.
    EXPECT_FALSE(window()->isNamedFile());
}

TEST_F(DrawingFiles, NewWithoutTemplateKeepsThePreviousDrawing)
{
    const QString path = openSample();
    const cad::db::DatabasePtr before = database();
    // Taking the template away makes newDb fail. The open drawing must then still be there in
    // full: the same database, the same view and the same title.
    QFile::remove(supportFilePath(QStringLiteral("template.dwg")));
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    EXPECT_FALSE(window()->newDb());
    ASSERT_EQ(answers.boxes().size(), 1);
    EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("创建图纸失败！"));
    EXPECT_EQ(database(), before);
    EXPECT_EQ(window()->view()->database(), before.get());
    EXPECT_EQ(title(), morva::titlePrefix() + path);
}

TEST_F(DrawingFiles, ModifiedMarkerComesAndGoesWithTheChanges)
{
    const QString path = openSample();
    // The title changes only when the check runs, so each step calls it before the title is
    // compared.
    checkModify();
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    changeDrawing();
    checkModify();
    EXPECT_EQ(title(), morva::titlePrefix() + path + QLatin1Char('*'));
    // Run twice on a changed drawing, to show that the star is not appended a second time.
    checkModify();
    EXPECT_EQ(title().count(QLatin1Char('*')), 1);
    // Undoing the change makes the drawing what it was when opened.
    database()->undo();
    checkModify();
    EXPECT_EQ(title(), morva::titlePrefix() + path);
}

TEST_F(DrawingFiles, SaveWritesTheNamedDrawingInPlace)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    const QString path = openSample();
    const cad::db::ObjectId line = changeDrawing(12345);
    // The handle is what the file stores. An object id belongs to the open database and would mean
    // nothing in the one read back below.
    const cad::db::Handle handle = line.getHandle();
    ASSERT_TRUE(window()->save());
    EXPECT_EQ(spy->saves, 1);
    checkModify();
    EXPECT_EQ(title(), morva::titlePrefix() + path);
    EXPECT_TRUE(closeAccepted()); // no question
    // The file holds the change.
    const cad::db::DatabasePtr reread = document()->readDatabase(path);
    ASSERT_TRUE(reread);
    // Looked up with false so that a missing handle gives a null id and is not created by the
    // question itself.
    EXPECT_FALSE(reread->getObjectId(handle, false).isNull());
}

TEST_F(DrawingFiles, SaveOfAnUnnamedDrawingAsksForAName)
{
    ASSERT_TRUE(window()->newDb());
    changeDrawing();
    const QString target = testpaths::tempDir() + QStringLiteral("/named");
    DialogAnswers answers;
    // Cancelling the dialog makes the save fail without a box: nothing is written and the drawing
    // stays modified.
    answers.file(QString());
    EXPECT_FALSE(window()->save());
    EXPECT_EQ(answers.fileDialogs(), 1);
    EXPECT_EQ(answers.lastFileCaption(), QStringLiteral("请选择保存路径"));
    EXPECT_EQ(spy->saves, 0);
    EXPECT_TRUE(window()->isModified());
    // Naming and cancelling can be checked without a writer; the rest needs the file to be
    // written.
    if (!dwgWriterAvailable())
        return;
    answers.file(target);
    ASSERT_TRUE(window()->save());
    // A name without a suffix gets ".dwg".
    EXPECT_EQ(database()->getFilename(), target + QStringLiteral(".dwg"));
    EXPECT_TRUE(QFile::exists(target + QStringLiteral(".dwg")));
    EXPECT_EQ(title(), morva::titlePrefix() + target + QStringLiteral(".dwg"));
    EXPECT_TRUE(window()->isNamedFile());
    EXPECT_FALSE(window()->isModified());
    // Save as neither records the file nor tells the window's parts of a new drawing.
    EXPECT_TRUE(recentFiles().isEmpty() || !recentFiles().contains(target + QStringLiteral(".dwg")));
}

TEST_F(DrawingFiles, FailedSaveReportsAndKeepsTheDrawingModified)
{
    const QString path = openSample();
    changeDrawing();
    // The folder does not exist, so the write fails before any file is made.
    const QString unreachable = QStringLiteral("/nonexistent-folder/plan.dwg");
    DialogAnswers answers;
    answers.button(QStringLiteral("OK"));
    answers.button(QStringLiteral("OK"));
    EXPECT_FALSE(window()->saveAs(unreachable));
    // The name is set directly on the database, which sends the plain save down the same failing
    // path without a dialog.
    database()->setFilename(unreachable);
    EXPECT_FALSE(window()->save());
    ASSERT_EQ(answers.boxes().size(), 2);
    for (const BoxSeen& box : answers.boxes()) {
        EXPECT_EQ(box.title, QStringLiteral("错误！"));
        EXPECT_EQ(box.text, QStringLiteral("保存文件失败！"));
    }
    EXPECT_TRUE(window()->isModified());
    checkModify();
    // The title still shows the path that was opened, not the unreachable name now set on the
    // database: the check only adds the star to the title already there.
    EXPECT_EQ(title(), morva::titlePrefix() + path + QLatin1Char('*'));
}

TEST_F(DrawingFiles, CloseQuestionAnswers)
{
    openSample();
    // Not modified: no question.
    {
        DialogAnswers answers;
        EXPECT_TRUE(closeAccepted());
        EXPECT_TRUE(answers.boxes().isEmpty());
    }
    changeDrawing();
    {
        DialogAnswers answers;
        // Cancel keeps the window open and writes nothing.
        answers.button(QStringLiteral("取消"));
        EXPECT_FALSE(closeAccepted());
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].title, QStringLiteral("保存"));
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("图纸已被修改，是否保存？"));
        EXPECT_EQ(spy->saves, 0);
    }
    {
        DialogAnswers answers;
        // No lets the window close without saving. The drawing stays modified, which the cases
        // below rely on to be asked again.
        answers.button(QStringLiteral("否"));
        EXPECT_TRUE(closeAccepted());
        EXPECT_EQ(spy->saves, 0);
        EXPECT_TRUE(window()->isModified());
    }
    // Yes whose save fails keeps the window open.
    database()->setFilename(QStringLiteral("/nonexistent-folder/plan.dwg"));
    {
        DialogAnswers answers;
        // Two replies are needed: Yes to the question, then OK to the box that reports the failed
        // save. allUsed() confirms that both came up.
        answers.button(QStringLiteral("是"));
        answers.button(QStringLiteral("OK"));
        EXPECT_FALSE(closeAccepted());
        EXPECT_EQ(spy->saves, 0); // refused before the drawing is prepared for writing
        EXPECT_TRUE(answers.allUsed());
    }
    // Yes whose save-as dialog is cancelled keeps it open too.
    database()->setFilename(supportFilePath(QStringLiteral("template.dwg")));
    {
        DialogAnswers answers;
        // The template's name makes the drawing unnamed, so Yes leads to the file dialog, and the
        // empty path cancels it. No error box follows.
        answers.button(QStringLiteral("是"));
        answers.file(QString());
        EXPECT_FALSE(closeAccepted());
        EXPECT_TRUE(answers.allUsed());
    }
}

TEST_F(DrawingFiles, CloseQuestionYesSavesAndCloses)
{
    if (!dwgWriterAvailable())
        GTEST_SKIP() << "DWG writing is not available yet";
    openSample();
    changeDrawing();
    DialogAnswers answers;
    answers.button(QStringLiteral("是"));
    // The close is accepted only because the save went through, and the counter shows that it ran
    // once.
    EXPECT_TRUE(closeAccepted());
    EXPECT_EQ(spy->saves, 1);
    EXPECT_FALSE(window()->isModified());
}

TEST_F(DrawingFiles, OpenAndNewAskBeforeDroppingAChangedDrawing)
{
    const QString first = openSample();
    const QString second = copySample(QStringLiteral("examples/example_2013.dwg"), QStringLiteral("second.dwg"));
    changeDrawing();
    {
        DialogAnswers answers;
        // One Cancel for open and one for newDb: both ask before dropping the changes, and both
        // leave the first drawing in place.
        answers.button(QStringLiteral("取消"));
        answers.button(QStringLiteral("取消"));
        EXPECT_FALSE(window()->open(second));
        EXPECT_FALSE(window()->newDb());
        EXPECT_EQ(database()->getFilename(), first);
    }
    {
        DialogAnswers answers;
        // No drops the changes and goes on. A single box shows that the question is not repeated
        // while the second file is loaded.
        answers.button(QStringLiteral("否"));
        EXPECT_TRUE(window()->open(second));
        EXPECT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(database()->getFilename(), second);
    }
}

TEST_F(DrawingFiles, RecentFilesNewestFirstWithoutRepeatsAtMostEleven)
{
    QStringList opened;
    // Thirteen copies under different names, so that the first two, f0 and f1, must fall off a
    // list of eleven.
    for (int i = 0; i < 13; ++i)
        opened << copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("f%1.dwg").arg(i));
    for (const QString& p : opened)
        ASSERT_TRUE(window()->open(p));
    QStringList expected;
    // From f12 down to f2, which makes eleven entries with the newest first.
    for (int i = 12; i >= 2; --i)
        expected << opened[i];
    EXPECT_EQ(recentFiles(), expected);
    const QList<QAction*> entries = recentMenu();
    ASSERT_EQ(entries.size(), 11);
    // The number before each path is its position in the menu, starting at 1.
    EXPECT_EQ(entries[0]->text(), QStringLiteral("1 ") + opened[12]);
    EXPECT_EQ(entries[10]->text(), QStringLiteral("11 ") + opened[2]);

    // Opening an older one again moves it to the head, ahead of the ten newest others.
    ASSERT_TRUE(window()->open(opened[5]));
    expected = QStringList{opened[5]};
    // The expected list is f5 followed by f12 down to f3 without f5: ten entries in all, with f2
    // gone as well.
    for (int i = 12; i >= 3; --i)
        if (i != 5)
            expected << opened[i];
    EXPECT_EQ(recentFiles(), expected);

    // Choosing an entry opens its drawing; showing the menu again rebuilds it.
    const QList<QAction*> again = recentMenu();
    ASSERT_EQ(again.size(), expected.size());
    // The fourth entry, after f5, f12 and f11, is f10. Opening it moves it to the head and leaves
    // the length as it was.
    again[3]->trigger();
    EXPECT_EQ(database()->getFilename(), expected[3]);
    EXPECT_EQ(recentMenu().size(), expected.size());
}

TEST_F(DrawingFiles, RecentFilesMenuWithoutListOrWithMissingFiles)
{
    setSysConfig(QStringLiteral("lastOpen"), QString());
    QList<QAction*> entries = recentMenu();
    // An empty setting shows a single placeholder entry, and choosing it must do nothing.
    ASSERT_EQ(texts(entries), QStringList{QStringLiteral("1 无")});
    const cad::db::DatabasePtr before = database();
    entries[0]->trigger();
    EXPECT_EQ(database(), before);

    setSysConfig(QStringLiteral("lastOpen"), QStringLiteral("not json"));
    // A value that is not JSON gives an empty menu, without the placeholder.
    EXPECT_TRUE(recentMenu().isEmpty());

    // A file that has gone is reported when chosen and stays in the list.
    const QString missing = testpaths::tempDir() + QStringLiteral("/gone.dwg");
    const QString present = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("CAPS.DWG"));
    // Built as JSON values and not pasted into a string, so that any character in the paths is
    // escaped properly.
    jsx::jsonVar list;
    list.append(jsx::jsonVar(missing));
    list.append(jsx::jsonVar(present));
    list.append(jsx::jsonVar(present + QStringLiteral(".txt")));
    setSysConfig(QStringLiteral("lastOpen"), QString::fromStdString(list.toJson()));
    entries = recentMenu();
    ASSERT_EQ(entries.size(), 3);
    {
        DialogAnswers answers;
        answers.button(QStringLiteral("OK"));
        entries[0]->trigger();
        ASSERT_EQ(answers.boxes().size(), 1);
        EXPECT_EQ(answers.boxes()[0].text, QStringLiteral("打开文件失败！") + missing + QStringLiteral("\n文件不存在"));
    }
    EXPECT_EQ(database(), before);
    // A suffix in capitals opens; a further suffix does not.
    entries[2]->trigger();
    // No reply is queued at this point: the entry with the further suffix is passed over without a
    // box.
    EXPECT_EQ(database(), before);
    entries[1]->trigger();
    EXPECT_EQ(database()->getFilename(), present);
    // The opened file moves to the head. The missing file and the one with the wrong suffix keep
    // their places after it, since a failed choice removes nothing.
    EXPECT_EQ(recentFiles(), (QStringList{present, missing, present + QStringLiteral(".txt")}));
}

// A damaged settings file, or one nested too deep, costs none of the settings that can be
// read: the open records its drawing, keeps the others, keeps the file aside and says so.
TEST_F(DrawingFiles, DamagedSettingsKeepWhatCanBeReadAndSaySo)
{
    // Two thousand arrays inside each other, correctly closed, so that only the depth is the
    // trouble and not the syntax.
    const std::string deep = std::string(2000, '[') + std::string(2000, ']');
    const struct {
        const char* name;
        std::string settings;
        bool damaged;
        int menu; // entries of the recent-file menu before the open ("无" without a list)
    } cases[] = {
        {"a stray character", R"({"autosave":"0","savetime":"7","webToken":"t","lastOpen":"[]"}x)", true, 0},
        {"nested too deep", R"({"autosave":"0","savetime":"7","webToken":"t","x":)" + deep + "}", true, 1},
        {"a recent-file list nested too deep",
         R"({"autosave":"0","savetime":"7","webToken":"t","lastOpen":")" + deep + "\"}", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeSettings(c.settings.c_str());
        // Removed before each case, so that the check below tells whether this case set the file
        // aside.
        QFile::remove(sysConfigPath() + QStringLiteral(".bad"));
        EXPECT_EQ(recentMenu().size(), c.menu);
        window()->view()->historyBox()->clear();
        const QString path = openSample();
        // The old list was empty, absent or unreadable, so the drawing just opened is its only
        // entry.
        EXPECT_EQ(recentFiles(), QStringList{path});
        EXPECT_EQ(getSysConfig(QStringLiteral("autosave"), QString()), QStringLiteral("0"));
        EXPECT_EQ(getSysConfig(QStringLiteral("savetime"), QString()), QStringLiteral("7"));
        EXPECT_EQ(getSysConfig(QStringLiteral("webToken"), QString()), QStringLiteral("t"));
        EXPECT_EQ(QFileInfo::exists(sysConfigPath() + QStringLiteral(".bad")), c.damaged);
        const QString said = QStringLiteral("设置文件 %1 已损坏：能读出的设置已保留，损坏的原文件另存为 %2。")
                                 .arg(QDir::toNativeSeparators(sysConfigPath()),
                                      QDir::toNativeSeparators(sysConfigPath() + QStringLiteral(".bad")));
        // The notice has to appear exactly when the file was set aside, and it names both paths in
        // the platform's own form.
        EXPECT_EQ(window()->view()->historyLines().contains(said), c.damaged)
            << window()->view()->historyLines().join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(DrawingFiles, DropsOfDrawingsOpenThem)
{
    const QString lower = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("dropped.dwg"));
    const QString upper = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("DROPPED2.DWG"));
    const QString other = copySample(QStringLiteral("2018/Line.dwg"), QStringLiteral("dropped.dwg.txt"));
    ASSERT_TRUE(window()->newDb());
    // A drag that carries no URLs is refused.
    EXPECT_FALSE(dragAndDrop({}, false));
    // Here the drop is sent after the refused drag as well, and the check two lines down shows
    // that it did not open the file.
    EXPECT_FALSE(dragAndDrop({QUrl::fromLocalFile(other)}, true));
    // The path ends in .dwg, but the URL is not a local file, so the drag is refused.
    EXPECT_FALSE(dragAndDrop({QUrl(QStringLiteral("http://example.com/a.dwg"))}, false));
    EXPECT_NE(database()->getFilename(), other);
    // With two drawings dropped at once the first is the one that opens.
    EXPECT_TRUE(dragAndDrop({QUrl::fromLocalFile(lower), QUrl::fromLocalFile(upper)}, true));
    EXPECT_EQ(database()->getFilename(), lower);
    // The suffix in capitals is accepted by the drag and by the drop alike.
    EXPECT_TRUE(dragAndDrop({QUrl::fromLocalFile(upper)}, true));
    EXPECT_EQ(database()->getFilename(), upper);
}
