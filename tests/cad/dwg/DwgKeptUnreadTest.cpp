// Records the reader keeps unread (their data could not be read) go into the save as they
// were read, from every version: read back, each is the object the reader makes of the
// original record. What a save cannot keep is named before it saves, and no more.

#include "cad/db/Database.h"
#include "cad/db/ProxyEntity.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgIo.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgReader.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/DwgWriter.h"
#include "support/DwgDamage.h"
#include "support/DwgSamples.h"
#include "support/ProxyRecords.h"
#include "support/ShapeCompiler.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace dwg_kept_unread_test {

using namespace cad;
using namespace cad::db;

using proxyrecords::proxyDataOf;

// The kind of a record as the file names it (fixed types share DXF names).
QString kindOf(int type, const QString& dxfName)
{
    if (type >= 500)
        return dxfName;
    switch (type) {
    case dwg::kTypeMinsert: return QStringLiteral("MINSERT");
    case dwg::kTypeVertex2d: return QStringLiteral("VERTEX_2D");
    case dwg::kTypeVertex3d: return QStringLiteral("VERTEX_3D");
    case dwg::kTypeVertexMesh: return QStringLiteral("VERTEX_MESH");
    case dwg::kTypeVertexPface: return QStringLiteral("VERTEX_PFACE");
    case dwg::kTypeVertexPfaceFace: return QStringLiteral("VERTEX_PFACE_FACE");
    case dwg::kTypePolyline2d: return QStringLiteral("POLYLINE_2D");
    case dwg::kTypePolyline3d: return QStringLiteral("POLYLINE_3D");
    case dwg::kTypePolylinePface: return QStringLiteral("POLYLINE_PFACE");
    case dwg::kTypePolylineMesh: return QStringLiteral("POLYLINE_MESH");
    default: break;
    }
    if (type >= dwg::kTypeDimOrdinate && type <= dwg::kTypeDimDiameter)
        return QStringLiteral("DIMENSION");
    const dwg::FixedTypeName* t = dwg::fixedType(type);
    return t ? QLatin1String(t->dxf) : QStringLiteral("type %1").arg(type);
}

struct Written {
    std::string bits; // the record after its type (class numbers differ between files)
    int type = 0;
};

// What the writer makes of each object of the database: its record as saved.
std::map<uint64_t, Written> writtenRecords(Database* db)
{
    const dwg::DwgSections s = dwg::readContainer(dwg::writeDwgData(db));
    const QByteArray& objects = *s.section(QStringLiteral("AcDb:AcDbObjects"));
    std::map<uint64_t, Written> out;
    for (const auto& [handle, offset] : dwgdamage::objectOffsets(s)) {
        dwg::BitReader r(reinterpret_cast<const uint8_t*>(objects.constData()), size_t(objects.size()));
        r.setPos(uint64_t(offset) * 8);
        const uint64_t size = r.MS();
        const uint64_t end = r.pos() + size * 8;
        Written w;
        w.type = r.OT(s.version);
        while (r.pos() < end)
            w.bits += r.B() ? '1' : '0';
        out[handle] = std::move(w);
    }
    return out;
}

// Records whose reading others need to read the rest (the tables, the spaces, the named
// objects, application names, the names of blocks) are read; all others are kept unread.
std::vector<uint64_t> recordsToKeepUnread(Database* db)
{
    std::set<uint64_t> read;
    auto h = [](const ObjectId& id) { return id.isNull() ? uint64_t(0) : id.getHandle().value(); };
    read.insert(h(db->getModelSpaceId()));
    read.insert(h(db->getPaperSpaceId()));
    read.insert(h(db->getNamedObjectsDictionaryId()));
    for (const ObjectId& id :
         {db->getLinetypeByLayerId(), db->getLinetypeByBlockId(), db->getLinetypeContinuousId(), db->getLayerZeroId()})
        read.insert(h(id));
    std::vector<uint64_t> out;
    db->forEachObject([&](Object* o) {
        const uint64_t handle = o->getHandle().value();
        // Records of kinds the reader reads (others are kept as they are anyway).
        if (read.count(handle) || o->isKindOf<SymbolTable>() || o->isKindOf<RegAppTableRecord>() || proxyDataOf(o))
            return;
        out.push_back(handle);
    });
    return out;
}

struct Outcome {
    std::map<QString, int> converted, proxies, leftOut; // by kind
    std::vector<std::string> differences;
};

Outcome saveKeptUnread(const QByteArray& file)
{
    Outcome out;
    const dwg::DwgSections sections = dwg::readContainer(file);
    const DatabasePtr plain = dwg::readDwgData(file);
    const std::vector<uint64_t> unread = recordsToKeepUnread(plain.get());
    dwg::DwgReader reader(sections, nullptr);
    reader.keepUnread(unread);
    const DatabasePtr kept = reader.read();
    EXPECT_EQ(kept->readDamage().unreadableObjects + kept->readDamage().skippedObjects, int(unread.size()));

    dwg::DwgWriter writer(kept.get());
    const QByteArray saved = dwg::writeContainer(writer.write());
    const DatabasePtr back = dwg::readDwgData(saved);
    // The drawing as read, without what the save left out.
    plain->forEachObject([&](Object* o) {
        if (writer.dropped(o->getHandle().value()) && !o->isErased()) {
            try {
                o->objectId().openObject(kForWrite)->erase();
            } catch (const Error&) {
            }
        }
    });
    const std::map<uint64_t, Written> want = writtenRecords(plain.get());
    const std::map<uint64_t, Written> got = writtenRecords(back.get());
    for (uint64_t h : unread) {
        const ObjectId id = kept->getObjectId(Handle(h), false);
        ObjectPtr<Object> o = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
        const ProxyData* pd = o ? proxyDataOf(o.get()) : nullptr;
        if (!pd)
            continue; // left out by the read (a record that cannot be framed)
        const QString kind = kindOf(pd->objectType, pd->dxfName);
        if (writer.dropped(h)) {
            // Those left out with their owner are not counted on their own.
            if (o->ownerId().isNull() || !writer.dropped(o->ownerId().getHandle().value()))
                ++out.leftOut[pd->objectType < 500 ? kind : QStringLiteral("(class)")];
            continue;
        }
        const auto g = got.find(h);
        if (g == got.end()) {
            out.differences.push_back(
                QStringLiteral("%1 %2 missing from the save").arg(Handle(h).ascii(), kind).toStdString());
            continue;
        }
        if (g->second.type == dwg::kTypeProxyEntity || g->second.type == dwg::kTypeProxyObject) {
            ++out.proxies[kind];
            continue;
        }
        const auto w = want.find(h);
        if (w == want.end() || w->second.bits != g->second.bits) {
            out.differences.push_back(
                QStringLiteral("%1 %2 reads back otherwise").arg(Handle(h).ascii(), kind).toStdString());
        } else
            ++out.converted[kind];
    }
    // The tables list the records kept, as they list them read (those kept unread last).
    plain->forEachObject([&](Object* o) {
        if (!o->isKindOf<SymbolTable>() || o->isErased())
            return;
        auto records = [&](Database* d, const Object* table) {
            std::set<uint64_t> out;
            ObjectPtr<SymbolTable> t =
                ObjectPtr<SymbolTable>::cast(d->getObjectId(table->getHandle(), false).openObject(kForRead));
            for (const ObjectId& id : t ? t->recordIds() : ObjectIdArray())
                if (!writer.dropped(id.getHandle().value()))
                    out.insert(id.getHandle().value());
            return out;
        };
        if (records(plain.get(), o) != records(back.get(), o))
            out.differences.push_back(
                QStringLiteral("table %1 lists other records").arg(o->getHandle().ascii()).toStdString());
    });
    // The save is what the plan said it would be.
    dwg::DwgWriter planner(kept.get());
    planner.plan();
    EXPECT_EQ(planner.droppedKinds(), writer.droppedKinds());
    return out;
}

// The fixed kinds a save cannot keep when kept unread, by the version they come from: their
// layout differs from that of 2007 in ways the writer does not rewrite (modeler data, owned
// lists instead of first and last, view fields 2007 adds, data items in the code page,
// multi-line forms of 2018). Kinds of classes go as the proxy writer takes them.
const std::set<QString> kBefore2000 = {
    "3DSOLID",     "REGION",         "BODY",          "BLOCK_RECORD", "DIMSTYLE", "INSERT",   "MINSERT", "POLYLINE_2D",
    "POLYLINE_3D", "POLYLINE_PFACE", "POLYLINE_MESH", "LEADER",       "VIEW",     "VIEWPORT", "VPORT",   "XRECORD"};
const std::map<QByteArray, std::set<QString>> kLeftOutKinds = {
    {"AC1012", kBefore2000},
    {"AC1014", kBefore2000},
    {"AC1015",
     {"3DSOLID", "REGION", "BODY", "BLOCK_RECORD", "INSERT", "MINSERT", "POLYLINE_2D", "POLYLINE_3D", "POLYLINE_PFACE",
      "POLYLINE_MESH", "VIEW", "VIEWPORT", "VPORT", "XRECORD"}},
    {"AC1018", {"3DSOLID", "REGION", "BODY", "VIEW", "VIEWPORT", "VPORT", "XRECORD"}},
    {"AC1021", {}},
    {"AC1024", {}},
    {"AC1027", {"3DSOLID", "REGION", "BODY"}},
    {"AC1032", {"3DSOLID", "REGION", "BODY", "MLINESTYLE", "MTEXT", "ATTRIB", "ATTDEF"}},
};

TEST(DwgKeptUnread, SavedAsTheReaderReadsThemFromEveryVersion)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    std::map<QByteArray, int> converted; // by version
    int drawings = 0;
    for (const QString& dir : {testpaths::samplesDir(), testpaths::moreSamplesDir(), testpaths::thirdSamplesDir()}) {
        for (const QString& path : dwgsamples::dwgFilesUnder(dir)) {
            SCOPED_TRACE(path.toStdString());
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray file = f.readAll();
            const QByteArray version = file.left(6);
            Outcome o;
            try {
                o = saveKeptUnread(file);
            } catch (const Error& e) {
                ADD_FAILURE() << e.description().toStdString();
                continue;
            }
            ++drawings;
            for (const std::string& d : o.differences)
                ADD_FAILURE() << d;
            const auto allowed = kLeftOutKinds.find(version);
            for (const auto& [kind, n] : o.leftOut) {
                if (kind == QLatin1String("(class)"))
                    continue;
                EXPECT_TRUE(allowed != kLeftOutKinds.end() && allowed->second.count(kind))
                    << n << " kept " << kind.toStdString() << " of " << version.toStdString() << " left out";
            }
            for (const auto& [kind, n] : o.converted)
                converted[version] += n;
        }
    }
    EXPECT_EQ(drawings, 134);
    // Every version's records go back converted (2007 ones as they are).
    for (const char* v : {"AC1012", "AC1014", "AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"})
        EXPECT_GT(converted[v], 100) << v;
}

} // namespace dwg_kept_unread_test

namespace dwg_kept_shapes_test {

using namespace cad;

// The SHAPE of the third-party samples, of every version from R14: placed and numbered as
// LibreDWG reads it (at (15.277, -20.359), size 1, shape 1 of the style naming the file
// test_shape.shx), the same after a save; with a shape file of that name beside the
// drawing (ours: shape 1 the unit box), it spans the box of its shape.
TEST(DwgKeptShapes, PlacedAsReadKeptBySaveAndDrawnFromTheirShapeFile)
{
    if (testpaths::thirdSamplesDir().isEmpty())
        GTEST_SKIP() << "no third-party drawings";
    const QString dir = testpaths::tempDir() + QStringLiteral("/kept-shapes");
    QDir().mkpath(dir);
    ASSERT_TRUE(shapecompiler::writeFont(dir + QStringLiteral("/test_shape.shx"), shapecompiler::shapesSource()));
    int read = 0;
    for (const char* name : {"sample_AC1014.dwg", "sample_AC1015.dwg", "sample_AC1018.dwg", "sample_AC1021.dwg",
                             "sample_AC1024.dwg", "sample_AC1027.dwg"}) {
        SCOPED_TRACE(name);
        const QString copy = dir + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(QDir(testpaths::thirdSamplesDir()).filePath(QLatin1String(name)), copy));
        db::DatabasePtr d = dwg::readDwgFile(copy, nullptr);
        db::DatabasePtr saved = dwg::readDwgData(dwg::writeDwgData(d.get()));
        auto e = d->getObjectId(db::Handle(0x889), false).tryOpen<db::ProxyEntity>();
        ASSERT_TRUE(e);
        ASSERT_TRUE(e->proxyData().shape);
        const db::KeptShape& s = *e->proxyData().shape;
        EXPECT_NEAR(s.position.x, 15.277020166572584, 1e-9);
        EXPECT_NEAR(s.position.y, -20.359471101848612, 1e-9);
        EXPECT_EQ(s.position.z, 0.0);
        EXPECT_EQ(s.size, 1.0);
        EXPECT_EQ(s.rotation, 0.0);
        EXPECT_EQ(s.widthFactor, 1.0);
        EXPECT_EQ(s.number, 1);
        EXPECT_EQ(s.normal, ge::Vector3d::kZAxis());
        auto style = d->getObjectId(db::Handle(s.style), false).tryOpen<db::TextStyleTableRecord>();
        ASSERT_TRUE(style);
        EXPECT_TRUE(style->isShapeFile());
        EXPECT_TRUE(style->fileName().endsWith(QLatin1String("test_shape.shx"))) << style->fileName().toStdString();
        ge::Extents3d ext;
        ASSERT_TRUE(e->getGeomExtents(ext));
        EXPECT_TRUE(ext.minPoint().isEqualTo(s.position, ge::Tol(1e-9, 1e-9)));
        EXPECT_TRUE(ext.maxPoint().isEqualTo(s.position + ge::Vector3d(1, 1, 0), ge::Tol(1e-9, 1e-9)));
        auto back = saved->getObjectId(db::Handle(0x889), false).tryOpen<db::ProxyEntity>();
        ASSERT_TRUE(back);
        ASSERT_TRUE(back->proxyData().shape);
        EXPECT_EQ(*back->proxyData().shape, s);
        ++read;
    }
    EXPECT_EQ(read, 6);
}

} // namespace dwg_kept_shapes_test
