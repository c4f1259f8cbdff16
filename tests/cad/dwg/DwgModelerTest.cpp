// Regions and solids of the example drawings against the DXF exports of the same drawings.

#include "DxfTestReader.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/ModelerGeometry.h"
#include "cad/db/Region.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgWriter.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QList>
#include <gtest/gtest.h>
#include <map>

using namespace cad;

namespace {

// The body an export holds in groups 1 and 3 (characters mirrored about 159), as SAT text.
QByteArray modelerDxfBody(const dxftest::Entity& e)
{
    QByteArray sat;
    for (const auto& [code, line] : e.groups)
        if (code == 1 || code == 3) {
            QByteArray bytes = line.toLatin1();
            for (char& c : bytes)
                if (uchar(c) > 32)
                    c = char(159 - uchar(c));
            sat += bytes + '\n';
        }
    return sat;
}

// The records from the body on, up to the end mark.
std::string modelerRecords(const QByteArray& sat)
{
    QByteArray s = sat.simplified();
    s = s.mid(s.indexOf("body $"));
    return s.left(s.lastIndexOf('#') + 1).toStdString();
}

// The bodies of a 2013+ export's data-storage section (ASM_Data items), by entity handle.
std::map<QString, QByteArray> modelerDxfStoredBodies(const QString& path)
{
    QFile f(path);
    std::map<QString, QByteArray> out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray& l : lines)
        l = l.trimmed();
    QString handle;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].toInt();
        const QByteArray& value = lines[i + 1];
        if (code == 0)
            handle.clear();
        else if (code == 320)
            handle = QString::fromLatin1(value).toUpper();
        else if (code == 310 && !handle.isEmpty())
            out[handle] += QByteArray::fromHex(value);
    }
    return out;
}

void expectSameExtents(const ge::Extents3d& a, const ge::Extents3d& b, const std::string& where)
{
    const ge::Tol tol(1e-6, 1e-6);
    EXPECT_TRUE(a.minPoint().isEqualTo(b.minPoint(), tol)) << where;
    EXPECT_TRUE(a.maxPoint().isEqualTo(b.maxPoint(), tol)) << where;
}

} // namespace

class DwgModelerExampleTest : public ::testing::TestWithParam<const char*> {};

// Every REGION and 3DSOLID of the export comes back as its core class with its body; the
// text bodies of R13 to 2000 and the binary bodies of 2004 to 2010 give the same extents as
// the export's text body, and the 2000 body holds the export's records. From 2013 on the
// bodies come from the data-storage section and hold the export's geometry.
TEST_P(DwgModelerExampleTest, BodiesMatchTheDxfExport)
{
    const QString version = QLatin1String(GetParam());
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + version;
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    const bool text = version.startsWith(QLatin1Char('r')) || version == QLatin1String("2000");
    const std::map<QString, QByteArray> stored = modelerDxfStoredBodies(base + QStringLiteral(".dxf"));
    int compared = 0;
    for (const dxftest::Entity& xe : x.entities) {
        if (xe.paperSpace || (xe.type != QLatin1String("REGION") && xe.type != QLatin1String("3DSOLID")))
            continue;
        const std::string where = (version + QLatin1Char(' ') + xe.handle).toStdString();
        const db::ObjectId id = d->getObjectId(db::Handle(xe.handle.toULongLong(nullptr, 16)), false);
        auto e = id.tryOpen<db::ModelerGeometry>();
        ASSERT_TRUE(e) << where;
        EXPECT_EQ(QLatin1String(e->isA().dxfName), xe.type) << where;
        EXPECT_FALSE(e->hasUnkeptData()) << where;
        EXPECT_TRUE(e->wireframe().present) << where;
        EXPECT_EQ(e->wireframe().isolines, 4u) << where;
        ++compared;
        ASSERT_TRUE(e->hasModelerData()) << where;
        ge::Extents3d ours, theirs;
        ASSERT_TRUE(e->getGeomExtents(ours)) << where;
        EXPECT_FALSE(e->sketch().edges.empty()) << where;
        const QByteArray exported = modelerDxfBody(xe);
        if (exported.isEmpty()) {
            auto it = stored.find(xe.handle.toUpper());
            ASSERT_NE(it, stored.end()) << where;
            EXPECT_TRUE(e->isBinaryModelerData()) << where;
            // The export's body: same size and geometry (its header has the export's date and a
            // few records differ in use counters).
            EXPECT_EQ(e->modelerData().size(), it->second.size()) << where;
            auto fromStorage = db::Solid3d::createObject();
            fromStorage->setModelerData(it->second, true, 2);
            const db::ModelerSketch a = e->sketch(), b = fromStorage->sketch();
            EXPECT_EQ(a.points, b.points) << where;
            EXPECT_EQ(a.edges, b.edges) << where;
            continue;
        }
        EXPECT_EQ(e->isBinaryModelerData(), !text) << where;
        if (version == QLatin1String("2000")) {
            EXPECT_EQ(modelerRecords(e->modelerData()), modelerRecords(exported)) << where;
        }
        auto fromExport = db::Solid3d::createObject();
        fromExport->setModelerData(exported, false);
        ASSERT_TRUE(fromExport->getGeomExtents(theirs)) << where;
        expectSameExtents(ours, theirs, where);
    }
    EXPECT_EQ(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgModelerExampleTest,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"));

// A save (the 2007 layout, bodies inside the entities) and a read give back every body
// with its display data, from every version.
TEST_P(DwgModelerExampleTest, BodiesSurviveASave)
{
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam())
                         + QStringLiteral(".dwg");
    if (!QFile::exists(path))
        GTEST_SKIP();
    RefPtr<db::Database> a = dwg::readDwgFile(path, nullptr);
    RefPtr<db::Database> b = dwg::readDwgData(dwg::writeDwgData(a.get()));
    int compared = 0;
    for (const db::ObjectId& id : a->getModelSpaceId().open<db::BlockTableRecord>()->entityIds()) {
        auto e = id.tryOpen<db::ModelerGeometry>();
        if (!e || !e->hasModelerData())
            continue;
        const std::string where = id.getHandle().ascii().toStdString();
        auto back = b->getObjectId(id.getHandle(), false).tryOpen<db::ModelerGeometry>();
        ASSERT_TRUE(back) << where;
        EXPECT_EQ(&back->isA(), &e->isA()) << where;
        EXPECT_FALSE(back->hasUnkeptData()) << where;
        EXPECT_EQ(back->modelerData(), e->modelerData()) << where;
        EXPECT_EQ(back->modelerVersion(), e->modelerVersion()) << where;
        EXPECT_EQ(back->wireframe(), e->wireframe()) << where;
        ++compared;
    }
    EXPECT_EQ(compared, 3);
}

// A body moved since it was read, a region made from curves (no body) and a body with data
// that was not kept cannot be saved truthfully: they are left out and listed; the others
// are saved.
TEST(DwgModelerWriter, BodiesThatCannotBeSavedTruthfullyAreListed)
{
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_2007.dwg");
    if (!QFile::exists(path))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(path, nullptr);
    auto ms = d->getModelSpaceId().open<db::BlockTableRecord>(db::kForWrite);
    d->getObjectId(db::Handle(0x2E1), false)
        .open<db::Solid3d>(db::kForWrite)
        ->transformBy(ge::Matrix3d::translation(ge::Vector3d(10, 0, 0)));
    d->getObjectId(db::Handle(0x176), false).open<db::Region>(db::kForWrite)->setHasUnkeptData(true);
    auto made = db::Region::createObject();
    made->setLoops({{db::detail::GeomPiece::segment(ge::Point3d(0, 0, 0), ge::Point3d(1, 0, 0)),
                     db::detail::GeomPiece::segment(ge::Point3d(1, 0, 0), ge::Point3d(0, 1, 0)),
                     db::detail::GeomPiece::segment(ge::Point3d(0, 1, 0), ge::Point3d(0, 0, 0))}},
                   ge::Vector3d::kZAxis());
    const db::Handle madeHandle = ms->appendEntity(made).getHandle();
    ms.reset();
    dwg::DwgWriter w(d.get());
    const dwg::DwgSections out = w.write();
    EXPECT_EQ(w.droppedKinds().at(QStringLiteral("3DSOLID")), 1);
    EXPECT_EQ(w.droppedKinds().at(QStringLiteral("REGION")), 2);
    RefPtr<db::Database> back = dwg::readDwgData(dwg::writeDwgData(d.get()));
    EXPECT_TRUE(back->getObjectId(db::Handle(0x37D), false).tryOpen<db::Region>());
    for (const db::Handle h : {db::Handle(0x2E1), db::Handle(0x176), madeHandle}) {
        const db::ObjectId id = back->getObjectId(h, false);
        EXPECT_TRUE(id.isNull() || !id.tryOpen<db::ModelerGeometry>()) << h.ascii().toStdString();
    }
}
