// The objects written on several threads: the same sections as on one, and the same errors.

#include "cad/Error.h"
#include "cad/FileWrite.h"
#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/ResBuf.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/MeterLog.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace cad;
using namespace cad::db;

namespace dwg_writer_threads_test {

// Booths as the program makes them (block, outline, fill, texts, XData on the reference),
// with objects between them that a worker must leave to the main thread: polylines whose
// vertices get new handles, references whose attributes lack a sequence end, a wipeout of a class no earlier object has, erased objects.
// With overlong, two texts too long for a file at a quarter and three quarters of the booths.
DatabasePtr boothDrawing(int booths, bool overlong = false, HostAppServices* services = nullptr)
{
    DatabasePtr db = Database::create(true, kMetric, services);
    // Fixed times: otherwise each save takes the time of day.
    db->setSysVar(QStringLiteral("TDCREATE"), ResBuf(40, 2461300.25));
    db->setSysVar(QStringLiteral("TDUPDATE"), ResBuf(40, 2461390.5));
    auto bt = db->getBlockTableId().open<BlockTable>(kForWrite);
    auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
    for (int i = 0; i < booths; ++i) {
        const double x = (i % 20) * 4000.0, y = (i / 20) * 4000.0;
        auto block = BlockTableRecord::createObject();
        block->setName(QStringLiteral("BOOTH_%1").arg(i));
        const ObjectId blockId = bt->add(ObjectPtr<SymbolTableRecord>(block));
        auto outline = Polyline::createObject();
        for (const ge::Point2d& p :
             {ge::Point2d(0, 0), ge::Point2d(3000, 0), ge::Point2d(3000, 3000), ge::Point2d(0, 3000)})
            outline->addVertexAt(outline->numVerts(), p);
        outline->setClosed(true);
        block->appendEntity(EntityPtr(outline));
        auto fill = Hatch::createObject();
        fill->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
        fill->appendLoop(Hatch::kPolyline, {{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}, {0, 0, 0, 0});
        block->appendEntity(EntityPtr(fill));
        for (const QString& s : {QStringLiteral("A-%1").arg(i), QStringLiteral("展商 %1").arg(i),
                                 QStringLiteral("{\\fArial|b1;Exhibitor} \\P%1 m²").arg(9 + i % 7)}) {
            auto t = MText::createObject();
            t->setContents(s);
            t->setTextHeight(250);
            t->setWidth(2800);
            t->setLocation(ge::Point3d(100, 2900, 0));
            block->appendEntity(EntityPtr(t));
        }
        block.reset();
        auto ref = BlockReference::createObject();
        ref->setBlockTableRecord(blockId);
        ref->setPosition(ge::Point3d(x, y, 0));
        ref->setXDataApps({{QStringLiteral("EXPO_BOOTH"),
                            {ResBuf(kDxfXdAsciiString, QStringLiteral("B%1").arg(i)), ResBuf(1040, 9.0 + i),
                             ResBuf(kDxfXdLayerName, QStringLiteral("0"))}}});
        ms->appendEntity(EntityPtr(ref));
        if (i % 6 == 2) {
            // An attribute without its sequence end: that gets a new handle.
            auto att = Attribute::createObject();
            att->setTag(QStringLiteral("NO"));
            att->setTextString(QStringLiteral("B%1").arg(i));
            ref->appendAttribute(EntityPtr(att));
        }
        if (i % 7 == 3) {
            auto p2 = Polyline2d::createObject();
            for (int k = 0; k < 3; ++k) {
                Vertex2dData v;
                v.position = ge::Point3d(x + k * 100.0, y - 500.0, 0);
                p2->appendVertexData(v);
            }
            ms->appendEntity(EntityPtr(p2));
        }
        if (i % 5 == 1) {
            auto gone = Line::createObject();
            gone->setStartPoint(ge::Point3d(x, y, 0));
            gone->setEndPoint(ge::Point3d(x + 1, y, 0));
            ms->appendEntity(EntityPtr(gone));
            gone->erase();
        }
        if (i == booths * 3 / 4) {
            auto wipe = Wipeout::createObject();
            wipe->setFromOutline({ge::Point3d(x, y, 0), ge::Point3d(x + 500, y, 0), ge::Point3d(x, y + 500, 0)});
            ms->appendEntity(EntityPtr(wipe));
        }
        if (overlong && i == booths / 4) {
            auto t = MText::createObject();
            t->setContents(QString(70001, QLatin1Char('m')));
            ms->appendEntity(EntityPtr(t));
        }
        if (overlong && i == booths * 3 / 4 + 1) {
            auto t = Text::createObject();
            t->setTextString(QString(70002, QLatin1Char('t')));
            ms->appendEntity(EntityPtr(t));
        }
    }
    return db;
}

struct Saved {
    dwg::DwgSections sections;
    std::map<QString, int> dropped;
};

Saved save(Database* db, int threads)
{
    dwg::DwgWriter w(db);
    w.setMaxThreads(threads);
    Saved s;
    s.sections = w.write();
    s.dropped = w.droppedKinds();
    return s;
}

// The sections of the file equal those written on one thread. The header differs in its
// save-time identifiers; its handle seed is compared through the file read back.
void expectSameFile(Database* db, const QString& what)
{
    const Saved one = save(db, 1);
    const Handle seed = dwg::readDwgData(dwg::writeContainer(one.sections))->handseed();
    for (int threads : {2, 3, 4, 7}) {
        SCOPED_TRACE(QStringLiteral("%1, %2 threads").arg(what).arg(threads).toStdString());
        const Saved many = save(db, threads);
        ASSERT_EQ(many.sections.sections.size(), one.sections.sections.size());
        for (const auto& [name, data] : one.sections.sections) {
            if (name == QLatin1String("AcDb:Header"))
                continue;
            const QByteArray* other = many.sections.section(name);
            ASSERT_TRUE(other) << name.toStdString();
            EXPECT_TRUE(*other == data) << name.toStdString() << ": " << other->size() << " bytes, not " << data.size();
        }
        EXPECT_EQ(many.dropped, one.dropped);
        EXPECT_EQ(dwg::readDwgData(dwg::writeContainer(many.sections))->handseed().value(), seed.value());
    }
}

} // namespace dwg_writer_threads_test

using namespace dwg_writer_threads_test;

TEST(DwgWriterThreads, SameFileForAnyNumberOfThreads)
{
    DatabasePtr db = boothDrawing(60);
    expectSameFile(db.get(), QStringLiteral("booths"));
}

// Drawings of other versions: kept records converted or left out, proxies, markers kept.
TEST(DwgWriterThreads, SameFileForAnyNumberOfThreadsFromOtherVersions)
{
    const QString dir = testpaths::samplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no samples";
    int read = 0;
    for (const char* name : {"example_2000.dwg", "example_r13.dwg", "example_2013.dwg", "example_2007.dwg"}) {
        QString path;
        for (const QFileInfo& f : QDir(dir).entryInfoList({QLatin1String(name)}, QDir::Files))
            path = f.filePath();
        if (path.isEmpty())
            for (const QString& sub : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                if (QFileInfo::exists(dir + QLatin1Char('/') + sub + QLatin1Char('/') + QLatin1String(name)))
                    path = dir + QLatin1Char('/') + sub + QLatin1Char('/') + QLatin1String(name);
        if (path.isEmpty())
            continue;
        ++read;
        DatabasePtr db = dwg::readDwgFile(path, nullptr);
        expectSameFile(db.get(), QLatin1String(name));
    }
    EXPECT_GT(read, 0);
}

// A failing object stops the save with its own error; of two, the first in handle order.
TEST(DwgWriterThreads, FirstFailingObjectInHandleOrderIsReported)
{
    DatabasePtr db = boothDrawing(40, true);
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        try {
            save(db.get(), threads);
            ADD_FAILURE() << "written";
        } catch (const Error& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String("70001"))) << e.what();
        }
    }
}

// A save steps the host's meter from start to limit, on the calling thread only, whether the
// objects are written there or on workers (a window repaints from those steps).
TEST(DwgWriterThreads, ASaveStepsTheMeterOnTheCallingThread)
{
    for (const int booths : {40, 2000}) {
        SCOPED_TRACE(booths);
        MeterLog log;
        DatabasePtr db = boothDrawing(booths, false, &log);
        const QByteArray file = dwg::writeDwgData(db.get());
        EXPECT_EQ(log.starts, 1);
        EXPECT_EQ(log.stops, 1);
        EXPECT_GT(log.limit, 0);
        EXPECT_EQ(log.steps, log.limit);
        EXPECT_FALSE(log.offCaller);
        EXPECT_FALSE(log.stepOutsideStart);
        EXPECT_NO_THROW(dwg::readDwgData(file));
    }
}

// A save to a file steps the meter on through the file's write, its flush and its read back:
// when the first block of the file is written, steps are still to come.
TEST(DwgWriterThreads, ASaveToAFileStepsTheMeterThroughTheFilesWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("hall.dwg"));
    MeterLog log;
    DatabasePtr db = boothDrawing(2000, false, &log);
    qsizetype atFirstBlock = -1;
    FileWriteTesting::setAfterBlockWritten([&] {
        if (atFirstBlock < 0)
            atFirstBlock = log.steps;
    });
    dwg::writeDwgFile(db.get(), path);
    FileWriteTesting::setAfterBlockWritten({});
    EXPECT_EQ(log.starts, 1);
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.steps, log.limit);
    EXPECT_GT(atFirstBlock, 0);
    EXPECT_LT(atFirstBlock, log.limit);
    EXPECT_FALSE(log.stepOutsideStart);
    EXPECT_NO_THROW(dwg::readDwgFile(path, nullptr));
}

// The plan of what a save leaves out (made at every open) tells how far it is, on the
// calling thread, through the gathering and the scan of the objects, up to its end; what
// it finds is the same as without anyone told.
TEST(DwgWriterThreads, TheSavesPlanTellsItsProgressOnTheCallingThread)
{
    DatabasePtr db = boothDrawing(1200);
    const dwg::SaveLoss quiet = dwg::whatASaveLeavesOut(db.get());
    std::vector<std::pair<size_t, size_t>> told;
    bool offCaller = false;
    const std::thread::id caller = std::this_thread::get_id();
    const dwg::SaveLoss loss = dwg::whatASaveLeavesOut(db.get(), [&](size_t done, size_t total) {
        offCaller = offCaller || std::this_thread::get_id() != caller;
        told.emplace_back(done, total);
    });
    EXPECT_EQ(loss.kinds, quiet.kinds);
    EXPECT_EQ(loss.unreadable, quiet.unreadable);
    EXPECT_FALSE(offCaller);
    ASSERT_FALSE(told.empty());
    const size_t total = told.back().second;
    EXPECT_GE(total, size_t(db->numObjects()));
    EXPECT_EQ(told.back().first, total);
    size_t before = 0, moves = 0, upToHalf = 0;
    for (const auto& [done, all] : told) {
        EXPECT_EQ(all, total);
        EXPECT_GE(done, before) << "never goes back";
        moves += done > before ? 1 : 0;
        upToHalf += done <= total / 2 ? 1 : 0;
        before = done;
    }
    // Both the gathering and the scan step, and not only at their ends.
    EXPECT_GE(upToHalf, 3u);
    EXPECT_GE(moves, 6u);
}
