// Dimension associations of real drawings: read from every version as the DXF export has
// them, kept by a save, and made by the program.

#include "DxfTestReader.h"

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/DimAssoc.h"
#include "cad/db/Dimension.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Line.h"
#include "cad/db/ProxyEntity.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <map>

namespace dwg_assoc_test {

using namespace cad;
using namespace cad::db;

// Checks the records that tie a dimension to points on other geometry, in real drawings, in a
// drawing built here and on their own. Samples from 2000 on are compared with their DXF exports,
// and r13 and r14 with the 2018 drawing. The fixture builds one line, one dimension and one
// association, which the tests save to memory and read back, or clone. Handles join the sides
// wherever a file or a second database is involved, with hexOf and dimAssocAt converting between
// ids and handle text. The last test uses the point slots of an association without a database.
QString examplePath(const char* version, const char* ext)
{
    const QString dir = testpaths::samplesDir();
    return dir.isEmpty()
               ? QString()
               : dir + QStringLiteral("/examples/example_%1.%2").arg(QLatin1String(version), QLatin1String(ext));
}

// Collects the values of a repeated code. The callers rely on equal codes keeping their file
// order, since the position in the list says which point reference a value belongs to.
std::vector<QString> all(const dxftest::Entity& o, int code)
{
    std::vector<QString> out;
    auto [b, e] = o.groups.equal_range(code);
    for (auto it = b; it != e; ++it)
        out.push_back(it->second);
    return out;
}

// A null id becomes "0", the way DXF writes a null handle, so it can be compared as text like the
// others.
QString hexOf(const ObjectId& id) { return id.isNull() ? QStringLiteral("0") : id.getHandle().ascii(); }

// Takes the handle as hexadecimal text, the form hexOf returns. The result is null when the
// database has no object with that handle, so callers assert it first.
ObjectPtr<DimAssoc> dimAssocAt(Database* db, const QString& handle)
{
    const ObjectId id = db->getObjectId(Handle(handle.toULongLong(nullptr, 16)), false);
    return id.isNull() ? ObjectPtr<DimAssoc>() : ObjectPtr<DimAssoc>::cast(id.openObject(kForRead));
}

// Every DIMASSOC of the DXF exports (2000..2018) is read with its dimension, flags and
// point references (snap mode, geometry, subentity, marker, parameter, point).
TEST(DwgAssoc, DimAssocReadAsTheDxfExportHasIt)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    int checked = 0;
    for (const char* v : {"2000", "2004", "2007", "2010", "2013", "2018"}) {
        SCOPED_TRACE(v);
        const dxftest::File dxf = dxftest::readDxf(examplePath(v, "dxf"));
        DatabasePtr db = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        int here = 0;
        for (const dxftest::Entity& o : dxf.objects) {
            if (o.type != QLatin1String("DIMASSOC"))
                continue;
            SCOPED_TRACE(o.handle.toStdString());
            ObjectPtr<DimAssoc> a = dimAssocAt(db.get(), o.handle);
            ASSERT_TRUE(a);
            // 330: reactor, owner, dimension.
            const std::vector<QString> soft = all(o, 330);
            // The owner and the dimension are told apart only by position, so the count has to be
            // right before they are indexed.
            ASSERT_EQ(soft.size(), 3u);
            EXPECT_EQ(hexOf(a->ownerId()), soft[1].toUpper());
            EXPECT_EQ(hexOf(a->dimensionId()), soft[2].toUpper());
            // The handle may match and still lead to an object of another kind; opening it as a
            // Dimension rules that out.
            EXPECT_TRUE(a->dimensionId().tryOpen<Dimension>());
            EXPECT_EQ(a->associativity(), all(o, 90).at(0).toInt());
            EXPECT_EQ(a->transSpace(), all(o, 70).at(0).toInt() != 0);
            EXPECT_EQ(a->rotatedType(), all(o, 71).at(0).toInt());
            // These lists run in parallel with one entry per point reference. geom does not: a
            // reference can name several objects, so the ids are gathered into one list and
            // compared after the loop.
            const auto snap = all(o, 72), sub = all(o, 73), gs = all(o, 91), par = all(o, 40), x = all(o, 10),
                       y = all(o, 20), z = all(o, 30), geom = all(o, 331);
            // i is the slot in the association and k the position in the export, which lists used
            // slots only. With slots 0 and 2 in use, slot 2 is compared with entry 1.
            size_t k = 0;
            std::vector<QString> ids;
            for (int i = 0; i < DimAssoc::kMaxPoints; ++i) {
                if (!a->hasPointRef(i))
                    continue;
                ASSERT_LT(k, snap.size());
                const OsnapPointRef& p = a->pointRef(i);
                EXPECT_EQ(p.osnapType, snap[k].toInt());
                EXPECT_EQ(p.mainSubentType, sub[k].toInt());
                EXPECT_EQ(p.mainGsMarker, gs[k].toInt());
                EXPECT_DOUBLE_EQ(p.geomParameter, par[k].toDouble());
                EXPECT_DOUBLE_EQ(p.point.x, x[k].toDouble());
                EXPECT_DOUBLE_EQ(p.point.y, y[k].toDouble());
                EXPECT_DOUBLE_EQ(p.point.z, z[k].toDouble());
                for (const ObjectId& id : p.mainIds) {
                    ids.push_back(hexOf(id));
                    EXPECT_TRUE(id.tryOpen<Entity>());
                }
                ++k;
            }
            // As many references as the export has must have been met, so none was dropped in
            // reading.
            EXPECT_EQ(k, snap.size());
            std::vector<QString> want;
            for (const QString& h : geom)
                want.push_back(h.toUpper());
            EXPECT_EQ(ids, want);
            ++here;
        }
        // Guards against an export in which no DIMASSOC was found, where the loop would check
        // nothing.
        EXPECT_EQ(here, 8);
        checked += here;
    }
    EXPECT_EQ(checked, 6 * 8);
}

// The R13 and R14 drawings (their exports hold no objects) give the same associations as the
// 2018 drawing they were saved from.
TEST(DwgAssoc, DimAssocOfOldVersionsMatchesTheNewest)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    // Turns the associations of a database into text keyed by handle, so that two databases
    // compare with a single ==. Seventeen significant digits identify a double exactly, so equal
    // text means equal values.
    auto describe = [](Database* db) {
        std::map<QString, QString> out;
        db->forEachObject([&](Object* o) {
            auto* a = dynamic_cast<DimAssoc*>(o);
            if (!a)
                return;
            // The associativity number also tells which slots are in use, which the bracketed
            // parts do not show.
            QString s = hexOf(a->dimensionId()) + QLatin1Char(' ') + QString::number(a->associativity());
            for (int i = 0; i < DimAssoc::kMaxPoints; ++i) {
                if (!a->hasPointRef(i))
                    continue;
                const OsnapPointRef& p = a->pointRef(i);
                s += QStringLiteral(" [%1 %2 %3 %4 %5,%6,%7")
                         .arg(p.osnapType)
                         .arg(p.mainSubentType)
                         .arg(p.mainGsMarker)
                         .arg(p.geomParameter, 0, 'g', 17)
                         .arg(p.point.x, 0, 'g', 17)
                         .arg(p.point.y, 0, 'g', 17)
                         .arg(p.point.z, 0, 'g', 17);
                for (const ObjectId& id : p.mainIds)
                    s += QLatin1Char(' ') + hexOf(id);
                s += QLatin1Char(']');
            }
            out[o->getHandle().ascii()] = s;
        });
        return out;
    };
    DatabasePtr newest = dwg::readDwgFile(examplePath("2018", "dwg"), nullptr);
    const auto want = describe(newest.get());
    // Without this count, two empty maps would compare as equal.
    EXPECT_EQ(want.size(), 8u);
    for (const char* v : {"r13", "r14"}) {
        DatabasePtr db = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        EXPECT_EQ(describe(db.get()), want) << v;
    }
}

// A drawing of the program: a dimension tied to two points of a line (first and third
// definition points) keeps its association through a save, and a copy of the dimension
// takes its association along, pointing at the copy.
class DwgAssocDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = Database::create(true, kMetric);
        auto ms = db->getModelSpaceId().open<BlockTableRecord>(kForWrite);
        auto line = Line::createObject();
        line->setStartPoint(ge::Point3d(0, 0, 0));
        line->setEndPoint(ge::Point3d(6000, 0, 0));
        lineId = ms->appendEntity(line);
        auto dim = AlignedDimension::createObject();
        dim->setXLine1Point(ge::Point3d(0, 0, 0));
        dim->setXLine2Point(ge::Point3d(6000, 0, 0));
        dim->setDimLinePoint(ge::Point3d(3000, -800, 0));
        // The dimension is appended first because the association needs its id.
        dimId = ms->appendEntity(dim);
        dim->createExtensionDictionary();
        auto xdic = dim->extensionDictionary().open<Dictionary>(kForWrite);
        auto a = DimAssoc::createObject();
        a->setDimensionId(dimId);
        a->setRotatedType(1);
        OsnapPointRef start;
        start.osnapType = 13;
        start.mainIds = {lineId};
        start.mainSubentType = 2;
        start.point = ge::Point3d(0, 0, 0);
        a->setPointRef(0, start);
        // end starts as a copy, so it keeps the line's id and the subentity type and changes only
        // what is set below.
        OsnapPointRef end = start;
        end.osnapType = 1;
        end.mainGsMarker = 3;
        // Marker, parameter and the z of the point are not zero here, so a field lost in a save
        // shows up in the comparison.
        end.geomParameter = 0.25;
        end.point = ge::Point3d(6000, 0, 1e-3);
        // Slot 1 stays empty, so the used slots are not consecutive and a save has to keep their
        // positions.
        a->setPointRef(2, end);
        // The association is stored in the dimension's extension dictionary, which is how the
        // tests find it from the dimension.
        assocId = xdic->setAt(QStringLiteral("ACAD_DIMASSOC"), a);
        a->addPersistentReactor(dimId);
    }

    DatabasePtr db;
    ObjectId lineId, dimId, assocId;
};

TEST_F(DwgAssocDrawing, SaveKeepsTheAssociation)
{
    // The drawing goes through a byte array in memory; no file is written.
    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    ObjectPtr<DimAssoc> a = dimAssocAt(back.get(), assocId.getHandle().ascii());
    ASSERT_TRUE(a);
    const ObjectPtr<DimAssoc> orig = assocId.open<DimAssoc>();
    EXPECT_EQ(a->dimensionId().getHandle(), dimId.getHandle());
    // Each used slot sets the bit of its index: slots 0 and 2 give 1 + 4 = 5.
    EXPECT_EQ(a->associativity(), 5);
    EXPECT_EQ(a->rotatedType(), 1);
    EXPECT_FALSE(a->hasPointRef(1));
    for (int i : {0, 2}) {
        ASSERT_TRUE(a->hasPointRef(i));
        const OsnapPointRef& p = a->pointRef(i);
        const OsnapPointRef& q = orig->pointRef(i);
        EXPECT_EQ(p.osnapType, q.osnapType);
        EXPECT_EQ(p.mainSubentType, q.mainSubentType);
        EXPECT_EQ(p.mainGsMarker, q.mainGsMarker);
        // The comparison is exact, because the save has to keep the doubles without rounding,
        // including the 1e-3 in the point's z.
        EXPECT_EQ(p.geomParameter, q.geomParameter);
        EXPECT_EQ(p.point, q.point);
        ASSERT_EQ(p.mainIds.size(), 1u);
        // The ids belong to two databases, so the line is recognised by its handle.
        EXPECT_EQ(p.mainIds[0].getHandle(), lineId.getHandle());
    }
    // Reached from the dimension as before.
    auto dim = back->getObjectId(dimId.getHandle(), false).open<Dimension>();
    auto xdic = dim->extensionDictionary().open<Dictionary>();
    EXPECT_EQ(xdic->getAt(QStringLiteral("ACAD_DIMASSOC")).getHandle(), assocId.getHandle());
    EXPECT_TRUE(a->hasPersistentReactor(dim->objectId()));
}

// A point reference the reader does not model (an intersection) leaves the association as
// stored: a proxy with its XData and reactor, reached from the dimension, through two saves.
TEST_F(DwgAssocDrawing, UnmodelledReferenceKeepsTheRecordAsStored)
{
    {
        // The block releases the write pointer before the drawing is saved.
        auto a = assocId.open<DimAssoc>(kForWrite);
        OsnapPointRef p = a->pointRef(2);
        p.osnapType = 6;
        a->setPointRef(2, p);
        a->setXDataApps({{QStringLiteral("EXH_DATA"), {ResBuf(kDxfXdAsciiString, QStringLiteral("tag"))}}});
    }
    DatabasePtr back = dwg::readDwgData(dwg::writeDwgData(db.get()));
    // The second save starts from the drawing just read, so it writes the proxy and not the
    // original association.
    DatabasePtr again = dwg::readDwgData(dwg::writeDwgData(back.get()));
    QByteArray record;
    for (Database* d : {back.get(), again.get()}) {
        auto p = d->getObjectId(assocId.getHandle(), false).open<ProxyObject>();
        EXPECT_EQ(p->originalDxfName(), QStringLiteral("DIMASSOC"));
        const ResBufChain x = p->xData(QStringLiteral("EXH_DATA"));
        // The chain holds the application name and the one text, which is therefore at index 1.
        ASSERT_EQ(x.size(), 2u);
        EXPECT_EQ(x[1].getString(), QStringLiteral("tag"));
        auto dim = d->getObjectId(dimId.getHandle(), false).open<Dimension>();
        EXPECT_EQ(dim->extensionDictionary().open<Dictionary>()->getAt(QStringLiteral("ACAD_DIMASSOC")), p->objectId());
        EXPECT_EQ(p->ownerId(), dim->extensionDictionary());
        EXPECT_TRUE(p->hasPersistentReactor(dim->objectId()));
        // The first pass remembers the record bytes and the second compares with them, so the
        // second save must not change a single byte.
        if (record.isEmpty())
            record = p->proxyData().record;
        else
            EXPECT_EQ(p->proxyData().record, record);
    }
}

TEST_F(DwgAssocDrawing, CopyOfTheDimensionPointsAtTheCopy)
{
    IdMapping map;
    // Only the dimension is named for cloning; its extension dictionary and the association in it
    // have to come along as its own.
    db->deepCloneObjects({dimId}, db->getModelSpaceId(), map);
    // The mapping leads from the original's id to the id of its copy.
    const ObjectId copy = map.lookup(dimId);
    ASSERT_FALSE(copy.isNull());
    auto xdic = copy.open<Dimension>()->extensionDictionary().open<Dictionary>();
    auto a = xdic->getAt(QStringLiteral("ACAD_DIMASSOC")).open<DimAssoc>();
    // The copy has an association of its own; sharing the original's would leave it pointing at
    // the first dimension.
    EXPECT_NE(a->objectId(), assocId);
    EXPECT_EQ(a->dimensionId(), copy);
    // The geometry was not copied: the copy stays tied to the same line.
    EXPECT_EQ(a->pointRef(2).mainIds, ObjectIdArray{lineId});
}

TEST(DwgAssocModel, PointReferencesByIndex)
{
    auto a = DimAssoc::createObject();
    EXPECT_EQ(a->associativity(), 0);
    // Reading an unused slot throws, so callers ask hasPointRef first, as the loops above do.
    EXPECT_THROW(a->pointRef(0), Error);
    // The slots run from 0 to 3, so 4 is the first index refused.
    EXPECT_THROW(a->setPointRef(4, OsnapPointRef{}), Error);
    // Unlike the accessors, hasPointRef answers false for an index out of range.
    EXPECT_FALSE(a->hasPointRef(-1));
    OsnapPointRef p;
    p.osnapType = 2;
    a->setPointRef(3, p);
    // Slot 3 sets bit 3, which is 8.
    EXPECT_EQ(a->associativity(), 8);
    a->removePointRef(3);
    // Removing the reference clears its bit again, so the number follows the slots in use.
    EXPECT_EQ(a->associativity(), 0);
}

} // namespace dwg_assoc_test
