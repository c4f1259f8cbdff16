// The further drawings of another program (leaders, helices, multilines, constraints,
// construction lines, rays, polylines, surfaces, underlays, a cone): each reads without
// damage, matches its DXF export, and is saved as AC1021 without losing anything.

#include "DxfTestReader.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Leader.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "cad/ge/Extents3d.h"
#include "support/DwgSamples.h"
#include "support/TestPaths.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace dwg_more_samples_test {

using namespace cad;

QStringList moreSamples() { return dwgsamples::dwgFilesUnder(testpaths::moreSamplesDir()); }

using dwgsamples::kindOf;

std::map<std::string, int> modelSpaceCounts(db::Database* d)
{
    std::map<std::string, int> counts;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds())
        ++counts[kindOf(id.safeOpenObject(db::kForRead).get()).toStdString()];
    return counts;
}

TEST(DwgMoreSamples, EveryDrawingReadsWithoutDamage)
{
    const QStringList files = moreSamples();
    if (files.isEmpty())
        GTEST_SKIP() << "no further samples";
    EXPECT_EQ(files.size(), 38);
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        try {
            RefPtr<db::Database> d = dwg::readDwgFile(f, nullptr);
            EXPECT_TRUE(d->readDamage().isEmpty()) << d->readDamage().warnings.join(QLatin1Char('\n')).toStdString();
        } catch (const Error& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(DwgMoreSamples, ModelSpaceMatchesTheDxfExport)
{
    int compared = 0;
    for (const QString& f : moreSamples()) {
        const QString dxf = f.left(f.size() - 4) + QStringLiteral(".dxf");
        if (!QFile::exists(dxf))
            continue;
        SCOPED_TRACE(f.toStdString());
        RefPtr<db::Database> d = dwg::readDwgFile(f, nullptr);
        std::map<std::string, int> theirs;
        for (const auto& [k, v] : dxftest::readDxf(dxf).modelSpaceCounts())
            theirs[k.toStdString()] = v;
        EXPECT_EQ(modelSpaceCounts(d.get()), theirs);
        ++compared;
    }
    if (compared == 0)
        GTEST_SKIP() << "no further samples";
    EXPECT_GE(compared, 12);
}

// Leaders of 2004 and of 2010 (whose records leave out the annotation's box) against the
// groups of their DXF exports.
TEST(DwgMoreSamples, LeadersMatchTheDxfExport)
{
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no further samples";
    for (const char* version : {"2004", "2010"}) {
        SCOPED_TRACE(version);
        const QString base = dir + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/Leader");
        RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
        const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
        int leaders = 0;
        for (const dxftest::Entity& e : x.entities) {
            if (e.type != QLatin1String("LEADER"))
                continue;
            SCOPED_TRACE(e.handle.toStdString());
            auto l = d->getObjectId(db::Handle::fromAscii(e.handle)).open<db::Leader>();
            ASSERT_TRUE(l);
            auto num = [&](int code, int nth = 0) {
                auto [it, end] = e.groups.equal_range(code);
                for (int i = 0; i < nth && it != end; ++i)
                    ++it;
                return it == end ? 0.0 : it->second.toDouble();
            };
            // The export adds the start of the hook line as a vertex before the last.
            const bool hook = num(75) != 0;
            const int count = int(num(76)) - (hook ? 1 : 0);
            ASSERT_EQ(l->numVertices(), count);
            for (int i = 0; i < count; ++i) {
                const int at = hook && i == count - 1 ? i + 1 : i;
                EXPECT_NEAR(l->vertexAt(i).x, num(10, at), 1e-9);
                EXPECT_NEAR(l->vertexAt(i).y, num(20, at), 1e-9);
                EXPECT_NEAR(l->vertexAt(i).z, num(30, at), 1e-9);
            }
            EXPECT_EQ(l->hasArrowHead(), e.groups.count(71) ? num(71) != 0 : true);
            EXPECT_EQ(l->isSplined(), num(72) != 0);
            EXPECT_NEAR(l->normal().z, e.groups.count(230) ? num(230) : 1.0, 1e-9);
            EXPECT_NEAR(l->horizontalDirection().x, e.groups.count(211) ? num(211) : 1.0, 1e-9);
            EXPECT_NEAR(l->horizontalDirection().y, num(221), 1e-9);
            EXPECT_NEAR(l->annotationOffset().x, num(213), 1e-9);
            EXPECT_NEAR(l->annotationOffset().y, num(223), 1e-9);
            if (e.groups.count(340)) {
                EXPECT_EQ(l->annotationObjId().getHandle().ascii(), e.groups.find(340)->second.toUpper());
            }
            if (QLatin1String(version) == QLatin1String("2004")) {
                EXPECT_NEAR(l->annoHeight(), num(40), 1e-9);
                EXPECT_NEAR(l->annoWidth(), num(41), 1e-9);
            }
            ++leaders;
        }
        EXPECT_GE(leaders, 1);
    }
}

// Raster images draw as the picture their file keeps of them, which lies in their frame, or
// else as their frame; the picture is saved with them.
TEST(DwgMoreSamples, ImagesDrawInsideTheirFrame)
{
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no further samples";
    for (const char* version : {"2004", "2010"}) {
        SCOPED_TRACE(version);
        const QString base = dir + QLatin1Char('/') + QLatin1String(version) + QStringLiteral("/Leader");
        RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
        RefPtr<db::Database> saved = dwg::readDwgData(dwg::writeDwgData(d.get()));
        int images = 0;
        for (const dxftest::Entity& e : dxftest::readDxf(base + QStringLiteral(".dxf")).entities) {
            if (e.type != QLatin1String("IMAGE"))
                continue;
            auto num = [&](int code) { return e.groups.count(code) ? e.groups.find(code)->second.toDouble() : 0.0; };
            const ge::Point3d corner(num(10), num(20), num(30));
            const ge::Vector3d u(num(11), num(21), num(31)), v(num(12), num(22), num(32));
            ge::Extents3d frame;
            for (const ge::Point3d& p :
                 {corner, corner + u * num(13), corner + v * num(23), corner + u * num(13) + v * num(23)})
                frame.addPoint(p);
            ge::Extents3d first;
            for (db::Database* db : {d.get(), saved.get()}) {
                auto image = db->getObjectId(db::Handle::fromAscii(e.handle)).open<db::ProxyEntity>();
                ASSERT_TRUE(image);
                EXPECT_FALSE(image->proxyData().graphics.isEmpty());
                ge::Extents3d got;
                ASSERT_TRUE(image->getGeomExtents(got));
                EXPECT_TRUE(frame.contains(got.minPoint()) && frame.contains(got.maxPoint()));
                if (db == d.get())
                    first = got;
                else
                    EXPECT_EQ(got.minPoint().distanceTo(first.minPoint()) + got.maxPoint().distanceTo(first.maxPoint()),
                              0.0);
            }
            ++images;
        }
        EXPECT_EQ(images, 5);
    }
}

// An image without a picture of its own draws as its frame.
TEST(DwgMoreSamples, AnImageWithoutItsPictureDrawsItsFrame)
{
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no further samples";
    RefPtr<db::Database> d = dwg::readDwgFile(dir + QStringLiteral("/2010/Leader.dwg"), nullptr);
    auto image = d->getObjectId(db::Handle::fromAscii(QStringLiteral("81B"))).open<db::ProxyEntity>(db::kForWrite);
    ASSERT_TRUE(image);
    db::ProxyData pd = image->proxyData();
    pd.graphics.clear();
    image->setProxyData(pd);
    ge::Extents3d got;
    ASSERT_TRUE(image->getGeomExtents(got));
    // 300 x 168 pixels of 0.0276177517580896 from the corner (17.4423, 0.9130), as exported.
    const double px = 0.0276177517580896;
    EXPECT_NEAR(got.minPoint().x, 17.44230410946713, 1e-9);
    EXPECT_NEAR(got.minPoint().y, 0.9130308043261461, 1e-9);
    EXPECT_NEAR(got.maxPoint().x, 17.44230410946713 + 300 * px, 1e-9);
    EXPECT_NEAR(got.maxPoint().y, 0.9130308043261461 + 168 * px, 1e-9);
}

// Objects the save still leaves out (README): what the 2007 form has no place for, and kept
// objects of other versions whose layout is not known.
const std::set<QString> kLeftOut = {
    QStringLiteral("VX_CONTROL"),
    QStringLiteral("VX_TABLE_RECORD"),
    QStringLiteral("LAYOUTPRINTCONFIG"),
};

bool leftOutOnPurpose(const QString& kind) { return kLeftOut.count(kind); }

TEST(DwgMoreSamples, SavedAs2007NoEntityIsLost)
{
    const QStringList files = moreSamples();
    if (files.isEmpty())
        GTEST_SKIP() << "no further samples";
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        RefPtr<db::Database> d = dwg::readDwgFile(f, nullptr);
        dwg::DwgWriter writer(d.get());
        const QByteArray saved = dwg::writeContainer(writer.write());
        for (const auto& [kind, count] : writer.droppedKinds())
            EXPECT_TRUE(leftOutOnPurpose(kind)) << kind.toStdString() << " " << count;
        RefPtr<db::Database> back = dwg::readDwgData(saved);
        EXPECT_TRUE(back->readDamage().isEmpty());
        EXPECT_EQ(modelSpaceCounts(back.get()), modelSpaceCounts(d.get()));
        // Saved again, it stays the same.
        RefPtr<db::Database> twice = dwg::readDwgData(dwg::writeDwgData(back.get()));
        EXPECT_EQ(modelSpaceCounts(twice.get()), modelSpaceCounts(d.get()));
    }
}

// The own data, texts and handles of a kept entity, as bits.
std::tuple<std::string, std::string, std::string> ownBits(const db::ProxyData& pd)
{
    dwg::KeptRecordLayout l;
    if (!dwg::keptEntityLayout(pd, l))
        return {};
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(pd.record.constData()), size_t(pd.record.size()));
    auto take = [&](uint64_t from, uint64_t to) {
        std::string bits;
        r.setPos(from);
        while (r.pos() < to)
            bits += r.B() ? '1' : '0';
        return bits;
    };
    return {take(l.dataBegin, l.dataEnd), take(l.textsBegin, l.textsEnd), take(l.handlesBegin, l.handlesEnd)};
}

// The helix fields after the spline of a 2007 helix record's own data (as bits), read to
// the last bit; empty when the data does not read so.
std::vector<double> helixOf(const std::string& bits)
{
    QByteArray bytes((qsizetype(bits.size()) + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[qsizetype(i / 8)] = char(bytes[qsizetype(i / 8)] | (0x80 >> (i % 8)));
    dwg::BitReader r(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    r.setEnd(bits.size());
    std::vector<double> out;
    try {
        const uint32_t scenario = r.BL();
        r.BL(); // degree
        if (scenario & 1) {
            r.B();
            r.B();
            r.B();
            r.BD();
            r.BD();
            const uint32_t knots = r.BL(), ctrl = r.BL();
            const bool weighted = r.B();
            for (uint32_t i = 0; i < knots; ++i)
                r.BD();
            for (uint32_t i = 0; i < ctrl; ++i) {
                r.BD3();
                if (weighted)
                    r.BD();
            }
        } else {
            r.BD();
            r.BD3();
            r.BD3();
            const uint32_t fit = r.BL();
            for (uint32_t i = 0; i < fit; ++i)
                r.BD3();
        }
        out.push_back(r.BL());
        out.push_back(r.BL());
        for (int i = 0; i < 3; ++i) {
            const ge::Point3d p = r.BD3();
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        for (int i = 0; i < 3; ++i)
            out.push_back(r.BD());
        out.push_back(r.B());
        out.push_back(r.RC());
        if (r.remaining() != 0)
            return {};
    } catch (const Error&) {
        return {};
    }
    return out;
}

// Kept entities of every kind in a drawing, by handle.
std::map<uint64_t, db::ProxyData> keptEntities(db::Database* d, const QString& kind)
{
    std::map<uint64_t, db::ProxyData> out;
    d->forEachObject([&](db::Object* o) {
        if (auto* p = dynamic_cast<const db::ProxyEntity*>(o))
            if (p->originalDxfName() == kind)
                out[o->getHandle().value()] = p->proxyData();
    });
    return out;
}

// Entities of another version are written with the bits the 2007 drawing of the same
// drawing has: helices of every version (2013 and later hold their spline's kind otherwise),
// images of 2004 and 2010 (2010 adds a clip mode).
TEST(DwgMoreSamples, KeptEntitiesAreSavedAsThe2007DrawingHasThem)
{
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        GTEST_SKIP() << "no further samples";
    auto savedKept = [&](const QString& relative, const QString& kind) {
        RefPtr<db::Database> d = dwg::readDwgFile(dir + QLatin1Char('/') + relative, nullptr);
        RefPtr<db::Database> back = dwg::readDwgData(dwg::writeDwgData(d.get()));
        std::map<uint64_t, std::tuple<std::string, std::string, std::string>> out;
        for (const auto& [h, pd] : keptEntities(back.get(), kind)) {
            EXPECT_EQ(pd.fileVersion, 4); // read back from the 2007 file
            out[h] = ownBits(pd);
        }
        return out;
    };
    RefPtr<db::Database> helix2007 = dwg::readDwgFile(dir + QStringLiteral("/2007/Helix.dwg"), nullptr);
    std::map<uint64_t, std::tuple<std::string, std::string, std::string>> expected;
    for (const auto& [h, pd] : keptEntities(helix2007.get(), QStringLiteral("HELIX")))
        expected[h] = ownBits(pd);
    ASSERT_EQ(expected.size(), 1u);
    EXPECT_FALSE(std::get<0>(expected.begin()->second).empty());
    for (const char* v : {"2000", "2010", "2013"}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(savedKept(QLatin1String(v) + QStringLiteral("/Helix.dwg"), QStringLiteral("HELIX")), expected);
    }
    // The 2018 drawing's spline has other control points: its saved data must read as a
    // 2007 helix to its last bit, with the same helix.
    const auto saved2018 = savedKept(QStringLiteral("2018/Helix.dwg"), QStringLiteral("HELIX"));
    ASSERT_EQ(saved2018.size(), 1u);
    EXPECT_EQ(helixOf(std::get<0>(saved2018.begin()->second)), helixOf(std::get<0>(expected.begin()->second)));
    EXPECT_FALSE(helixOf(std::get<0>(expected.begin()->second)).empty());
    const auto images2004 = savedKept(QStringLiteral("2004/Leader.dwg"), QStringLiteral("IMAGE"));
    EXPECT_EQ(images2004.size(), 5u);
    EXPECT_EQ(savedKept(QStringLiteral("2010/Leader.dwg"), QStringLiteral("IMAGE")), images2004);
}

} // namespace dwg_more_samples_test
