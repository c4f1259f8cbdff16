// The objects read on several threads: the same database as read on one, the same damage,
// and the host's meter stepped on the calling thread.

#include "cad/Error.h"
#include "cad/db/Database.h"
#include "cad/db/ResBuf.h"
#include "cad/dwg/DwgHeaderVars.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgDamage.h"
#include "support/DwgSamples.h"
#include "support/MeterLog.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace cad;

namespace dwg_read_threads_test {

// What a read gave: every object with its kind and owner, the damage noted, and the
// sections our writer makes of it (or the writer's error).
struct ReadResult {
    QString error; // the read's own
    QStringList objects;
    db::Database::ReadDamage damage;
    std::map<QString, QByteArray> written;
    QString writeError;
    std::vector<std::pair<const char*, db::ResBuf>> headerVars;
    qsizetype meterSteps = 0, meterLimit = 0;
    bool meterOffCaller = false;
};

ReadResult readWith(const dwg::DwgSections& sections, int threads)
{
    ReadResult r;
    MeterLog meter;
    RefPtr<db::Database> d;
    try {
        dwg::DwgReader reader(sections, &meter);
        reader.setMaxThreads(threads);
        d = reader.read();
    } catch (const Error& e) {
        r.error = e.description();
        return r;
    }
    if (!meter.stepsAtStop.empty())
        std::tie(r.meterSteps, r.meterLimit) = meter.stepsAtStop.back();
    r.meterOffCaller = meter.offCaller;
    r.damage = d->readDamage();
    d->forEachObject([&](db::Object* o) {
        r.objects << QStringLiteral("%1 %2 owner %3 reactors %4 xdict %5")
                         .arg(o->objectId().getHandle().ascii(), dwgsamples::kindOf(o),
                              o->ownerId().getHandle().ascii())
                         .arg(o->getPersistentReactors().size())
                         .arg(o->extensionDictionary().getHandle().ascii());
    });
    for (const dwg::DwgHeaderVar& v : dwg::headerVars())
        if (v.name) {
            db::ResBuf rb = d->getSysVar(QLatin1String(v.name));
            // ids of two databases compare by their handles
            if (const auto* id = std::get_if<db::ObjectId>(&rb.value()))
                rb = db::ResBuf(rb.restype(), id->getHandle());
            r.headerVars.emplace_back(v.name, rb);
        }
    // Fixed times: a drawing without them would take the time of day in each write.
    d->setSysVar(QStringLiteral("TDCREATE"), db::ResBuf(40, 2461300.25));
    d->setSysVar(QStringLiteral("TDUPDATE"), db::ResBuf(40, 2461390.5));
    try {
        dwg::DwgWriter writer(d.get());
        writer.setMaxThreads(1);
        r.written = writer.write().sections;
    } catch (const Error& e) {
        r.writeError = e.description();
    }
    return r;
}

void expectSameRead(const ReadResult& one, const ReadResult& many)
{
    EXPECT_EQ(many.error.toStdString(), one.error.toStdString());
    ASSERT_EQ(many.objects.size(), one.objects.size());
    for (qsizetype i = 0; i < one.objects.size(); ++i)
        if (many.objects[i] != one.objects[i]) {
            ADD_FAILURE() << "object " << i << ": " << many.objects[i].toStdString() << " vs "
                          << one.objects[i].toStdString();
            break;
        }
    EXPECT_EQ(many.damage.unreadableObjects, one.damage.unreadableObjects);
    EXPECT_EQ(many.damage.unreadableHandles, one.damage.unreadableHandles);
    EXPECT_EQ(many.damage.skippedObjects, one.damage.skippedObjects);
    EXPECT_EQ(many.damage.partlyRead, one.damage.partlyRead);
    EXPECT_EQ(many.damage.warnings, one.damage.warnings);
    EXPECT_EQ(many.damage.warningCount, one.damage.warningCount);
    EXPECT_EQ(many.damage.repairs, one.damage.repairs);
    EXPECT_EQ(many.writeError, one.writeError);
    ASSERT_EQ(many.headerVars.size(), one.headerVars.size());
    for (size_t i = 0; i < one.headerVars.size(); ++i)
        EXPECT_TRUE(many.headerVars[i].second == one.headerVars[i].second) << one.headerVars[i].first;
    // The header as written takes more than the drawing (two writes of one read of an
    // R13-R2000 drawing differ in it): its variables are compared above.
    ASSERT_EQ(many.written.size(), one.written.size());
    for (const auto& [name, data] : one.written) {
        if (name == QLatin1String("AcDb:Header"))
            continue;
        const auto other = many.written.find(name);
        ASSERT_NE(other, many.written.end()) << name.toStdString();
        qsizetype at = 0;
        while (at < data.size() && at < other->second.size() && data[at] == other->second[at])
            ++at;
        EXPECT_TRUE(other->second == data)
            << "section " << name.toStdString() << " differs at " << at << " of " << data.size();
    }
    EXPECT_EQ(many.meterSteps, one.meterSteps);
    EXPECT_EQ(many.meterLimit, one.meterLimit);
    EXPECT_FALSE(many.meterOffCaller);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A hall of booths as the hall tool makes them (blocks, outlines, texts, XData).
QString makeHall(int booths)
{
    static std::map<int, QString> made;
    if (auto it = made.find(booths); it != made.end())
        return it->second;
    const QString path = testpaths::tempDir() + QStringLiteral("/hall-%1.dwg").arg(booths);
    QProcess tool;
    tool.start(testpaths::binDir() + QStringLiteral("/makehall"), {path, QString::number(booths)});
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
        return QString();
    made[booths] = path;
    return path;
}

// Every shared drawing reads the same on two and on five threads as on one (small drawings
// are cut into many chunks when the threads are forced, so chunk edges fall everywhere).
TEST(DwgReadThreads, EverySharedDrawingReadsAsOnOneThread)
{
    QStringList files;
    for (const QString& dir : {testpaths::samplesDir(), testpaths::moreSamplesDir(), testpaths::thirdSamplesDir()})
        files << dwgsamples::dwgFilesUnder(dir);
    if (files.isEmpty())
        GTEST_SKIP() << "no shared drawings";
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        dwg::DwgSections sections;
        try {
            sections = dwg::readContainer(fileBytes(f));
        } catch (const Error&) {
            continue; // not a drawing the container reads: no objects to compare
        }
        const ReadResult one = readWith(sections, 1);
        for (const int threads : {2, 5}) {
            SCOPED_TRACE(threads);
            expectSameRead(one, readWith(sections, threads));
        }
    }
}

// A hall, whole and with damaged records among its booths: the same objects, the same
// damage counted for the same objects, on any number of threads.
TEST(DwgReadThreads, AHallAndItsDamagedRecordsReadAsOnOneThread)
{
    const QString hall = makeHall(400);
    ASSERT_FALSE(hall.isEmpty()) << "makehall failed";
    const dwg::DwgSections whole = dwg::readContainer(fileBytes(hall));
    dwg::DwgSections damaged = whole;
    const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(damaged);
    int n = 0;
    for (const auto& [handle, offset] : offsets) {
        if (handle < 0x100)
            continue; // the tables and dictionaries: a damaged hall still has them
        if (++n % 97 == 0)
            dwgdamage::shortenRecord(damaged, offset, 3);
        else if (n % 211 == 0)
            dwgdamage::breakOwnHandle(damaged, offset);
    }
    struct Case {
        const char* name;
        const dwg::DwgSections* sections;
    };
    for (const Case& c : {Case{"whole", &whole}, Case{"damaged", &damaged}}) {
        SCOPED_TRACE(c.name);
        const ReadResult one = readWith(*c.sections, 1);
        ASSERT_TRUE(one.error.isEmpty()) << one.error.toStdString();
        EXPECT_GT(one.objects.size(), 400 * 10);
        if (c.sections == &damaged) {
            // The damage is real: records left out and kept unread
            EXPECT_GT(one.damage.skippedObjects, 0);
            EXPECT_GT(one.damage.unreadableObjects + one.damage.partlyRead, 0);
        } else {
            EXPECT_TRUE(one.damage.isEmpty());
        }
        for (const int threads : {2, 4, 16}) {
            SCOPED_TRACE(threads);
            expectSameRead(one, readWith(*c.sections, threads));
        }
    }
}

// A map that lists a booth's record twice: the second is left out and counted, on any number
// of threads, and the read goes on.
TEST(DwgReadThreads, ARecordListedTwiceIsLeftOutOnceAsOnOneThread)
{
    const QString hall = makeHall(400);
    ASSERT_FALSE(hall.isEmpty()) << "makehall failed";
    dwg::DwgSections sections = dwg::readContainer(fileBytes(hall));
    const ReadResult whole = readWith(sections, 1);
    const std::map<uint64_t, int64_t> offsets = dwgdamage::objectOffsets(sections);
    std::vector<std::pair<uint64_t, int64_t>> map(offsets.begin(), offsets.end());
    ASSERT_GT(map.size(), 2000u);
    map.insert(map.begin() + 1500, map[1500]);
    sections.sections[QStringLiteral("AcDb:Handles")] = dwgdamage::objectMapSection(map);
    const ReadResult one = readWith(sections, 1);
    ASSERT_TRUE(one.error.isEmpty()) << one.error.toStdString();
    EXPECT_EQ(one.damage.skippedObjects, 1);
    EXPECT_EQ(one.objects.size(), whole.objects.size());
    for (const int threads : {2, 4}) {
        SCOPED_TRACE(threads);
        expectSameRead(one, readWith(sections, threads));
    }
}

} // namespace dwg_read_threads_test
