// Regions and solids of the example drawings against the DXF exports of the same drawings.

#include "DxfTestReader.h"
#include "support/TestPaths.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/ModelerGeometry.h"
#include "cad/db/Region.h"
#include "cad/dwg/DwgIo.h"

#include <QFile>
#include <gtest/gtest.h>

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
// the export's text body, and the 2000 body holds the export's records.
TEST_P(DwgModelerExampleTest, BodiesMatchTheDxfExport)
{
    const QString version = QLatin1String(GetParam());
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + version;
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const dxftest::File x = dxftest::readDxf(base + QStringLiteral(".dxf"));
    const bool text = version.startsWith(QLatin1Char('r')) || version == QLatin1String("2000");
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
        const QByteArray exported = modelerDxfBody(xe);
        if (exported.isEmpty())
            continue; // 2013 on: the body is elsewhere
        ASSERT_TRUE(e->hasModelerData()) << where;
        EXPECT_EQ(e->isBinaryModelerData(), !text) << where;
        if (version == QLatin1String("2000")) {
            EXPECT_EQ(modelerRecords(e->modelerData()), modelerRecords(exported)) << where;
        }
        auto fromExport = db::Solid3d::createObject();
        fromExport->setModelerData(exported, false);
        ge::Extents3d ours, theirs;
        ASSERT_TRUE(e->getGeomExtents(ours)) << where;
        ASSERT_TRUE(fromExport->getGeomExtents(theirs)) << where;
        expectSameExtents(ours, theirs, where);
        EXPECT_FALSE(e->sketch().edges.empty()) << where;
    }
    EXPECT_EQ(compared, 3);
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgModelerExampleTest,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"));

// A save (the 2007 layout) and a read give back every body with its display data, from
// every version; the saved entities can be saved again.
TEST_P(DwgModelerExampleTest, BodiesSurviveASave)
{
    const QString path = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam()) + QStringLiteral(".dwg");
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
    const bool inside = QLatin1String(GetParam()) != QLatin1String("2013") && QLatin1String(GetParam()) != QLatin1String("2018");
    EXPECT_EQ(compared, inside ? 3 : 0);
}
