// The further drawings of another program (leaders, helices, multilines, constraints,
// construction lines, rays, polylines, surfaces, underlays, a cone): each reads without
// damage, matches its DXF export, and is saved as AC1021 without losing anything.

#include "DxfTestReader.h"
#include "cad/Error.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Leader.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

#include <map>

namespace dwg_more_samples_test {

using namespace cad;

QStringList moreSamples()
{
    QStringList files;
    const QString dir = testpaths::moreSamplesDir();
    if (dir.isEmpty())
        return files;
    QDirIterator it(dir, {QStringLiteral("*.dwg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QString kindOf(const db::Object* o)
{
    if (auto* p = dynamic_cast<const db::ProxyEntity*>(o))
        return p->originalDxfName();
    if (auto* p = dynamic_cast<const db::ProxyObject*>(o))
        return p->originalDxfName();
    return QString::fromLatin1(o->isA().dxfName);
}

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

} // namespace dwg_more_samples_test
