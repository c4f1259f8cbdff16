// Drawings made by the program, not read from a file, saved and read by both independent
// readers: small drawings of one kind each, the template, and the writer test's drawing.

#include "DwgOracle.h"
#include "DwgReadersAgree.h"
#include "DwgTestMeshes.h"

#include "booth/ExhEntity.h"
#include "booth/ExhStyleMan.h"
#include "common/AppContext.h"
#include "common/AppPaths.h"
#include "db/DbDocument.h"

#include "cad/db/Attribute.h"
#include "cad/db/BlockReference.h"
#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Dimension.h"
#include "cad/db/Hatch.h"
#include "cad/db/Line.h"
#include "cad/db/MText.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Text.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace cad;
using namespace cad::db;

namespace dwg_readers_of_our_drawings_test {

ObjectPtr<BlockTableRecord> modelSpace(Database* db) { return db->getModelSpaceId().open<BlockTableRecord>(kForWrite); }

DatabasePtr newDrawing() { return Database::create(true, kMetric); }

DatabasePtr template_()
{
    return dwg::readDwgFile(testpaths::binDir() + QStringLiteral("/support/template.dwg"), nullptr);
}

void addLine(Database* db)
{
    auto line = Line::createObject();
    line->setStartPoint(ge::Point3d(0, 0, 0));
    line->setEndPoint(ge::Point3d(3000, 2000, 0));
    modelSpace(db)->appendEntity(line);
}

DatabasePtr oneLine()
{
    DatabasePtr db = newDrawing();
    addLine(db.get());
    return db;
}

DatabasePtr templateWithALine()
{
    DatabasePtr db = template_();
    addLine(db.get());
    return db;
}

// Polylines and meshes from vertex data only, and a 2-D polyline of vertex objects.
DatabasePtr polylines()
{
    DatabasePtr db = newDrawing();
    auto ms = modelSpace(db.get());
    auto lw = Polyline::createObject();
    lw->setVertices({{ge::Point2d(0, 0)}, {ge::Point2d(1000, 0), 0.5}, {ge::Point2d(1000, 1000)}});
    ms->appendEntity(lw);
    auto p2 = Polyline2d::createObject();
    for (int i = 0; i < 4; ++i) {
        Vertex2dData v;
        v.position = ge::Point3d(i * 100.0, (i % 2) * 50.0, 0);
        p2->appendVertexData(v);
    }
    p2->setClosed(true);
    ms->appendEntity(p2);
    auto p2objects = Polyline2d::createObject();
    const ObjectId p2id = ms->appendEntity(p2objects);
    for (int i = 0; i < 3; ++i) {
        auto v = Vertex2d::createObject();
        v->setPosition(ge::Point3d(i * 200.0, 500, 0));
        p2id.open<Polyline2d>(kForWrite)->appendVertex(v);
    }
    auto p3 = Polyline3d::createObject();
    for (int i = 0; i < 5; ++i)
        p3->appendVertexData({ge::Point3d(i * 10.0, i * 20.0, i * 30.0)});
    ms->appendEntity(p3);
    ms->appendEntity(dwgtestmeshes::gridMesh(2, 3));
    ms->appendEntity(dwgtestmeshes::twoTriangleMesh());
    return db;
}

// Texts, a hatch, a block with an attribute definition and a reference with its attribute, a
// dimension.
DatabasePtr annotations()
{
    DatabasePtr db = newDrawing();
    auto block = BlockTableRecord::createObject();
    block->setName(QStringLiteral("booth B-12"));
    const ObjectId blockId = db->getBlockTableId().open<BlockTable>(kForWrite)->add(block);
    {
        auto b = blockId.open<BlockTableRecord>(kForWrite);
        auto frame = Polyline::createObject();
        frame->setVertices(
            {{ge::Point2d(0, 0)}, {ge::Point2d(3000, 0)}, {ge::Point2d(3000, 3000)}, {ge::Point2d(0, 3000)}});
        frame->setClosed(true);
        b->appendEntity(frame);
        auto def = AttributeDefinition::createObject();
        def->setTag(QStringLiteral("NO"));
        def->setTextString(QStringLiteral("?"));
        def->setHeight(250);
        b->appendEntity(def);
    }
    auto ms = modelSpace(db.get());
    auto ref = BlockReference::createObject();
    ref->setBlockTableRecord(blockId);
    ref->setPosition(ge::Point3d(5000, 6000, 0));
    const ObjectId refId = ms->appendEntity(ref);
    auto att = Attribute::createObject();
    att->setTag(QStringLiteral("NO"));
    att->setTextString(QStringLiteral("B-12"));
    att->setHeight(250);
    refId.open<BlockReference>(kForWrite)->appendAttribute(att);
    auto text = Text::createObject();
    text->setTextString(QStringLiteral("Hall 3 — 展厅"));
    text->setHeight(500);
    text->setPosition(ge::Point3d(0, -1000, 0));
    ms->appendEntity(text);
    auto mtext = MText::createObject();
    mtext->setContents(QStringLiteral("{\\fArial|b1;Entrance}\\PNorth"));
    mtext->setTextHeight(300);
    mtext->setLocation(ge::Point3d(0, -2000, 0));
    ms->appendEntity(mtext);
    auto hatch = Hatch::createObject();
    hatch->setPattern(Hatch::kPreDefined, QStringLiteral("SOLID"));
    hatch->appendLoop(2, std::vector<ge::Point2d>{{0, 0}, {3000, 0}, {3000, 3000}, {0, 3000}}, {});
    ms->appendEntity(hatch);
    auto dim = RotatedDimension::createObject();
    dim->setXLine1Point(ge::Point3d(0, 0, 0));
    dim->setXLine2Point(ge::Point3d(3000, 0, 0));
    dim->setDimLinePoint(ge::Point3d(0, -500, 0));
    dim->setDimensionStyle(db->getDIMSTYLE());
    ms->appendEntity(dim);
    return db;
}

// Texts longer than a 16-bit count in an Xrecord; XData longer than one block of it.
DatabasePtr longTexts()
{
    DatabasePtr db = newDrawing();
    auto rec = Xrecord::createObject();
    rec->setFromRbChain({ResBuf(1, QString(70000, QChar(u'展'))), ResBuf(300, QString(40000, QLatin1Char('x'))),
                         ResBuf(1, QStringLiteral("next")), ResBuf(70, 7)});
    db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite)->setAt(QStringLiteral("morva_settings"), rec);
    auto line = Line::createObject();
    line->setEndPoint(ge::Point3d(100, 100, 0));
    line->setXDataApps({{QStringLiteral("EXH_DATA"),
                         {ResBuf(kDxfXdAsciiString, QString(12000, QChar(u'位'))),
                          ResBuf(kDxfXdAsciiString, QString(12000, QLatin1Char('w'))),
                          ResBuf(kDxfXdAsciiString, QStringLiteral("end"))}}});
    modelSpace(db.get())->appendEntity(line);
    return db;
}

// Booths of the booth model: a rectangle and a merged L, each a block of its own with
// outline, hatch, label texts, edge marks and the reference's XData.
DatabasePtr booths()
{
    DatabasePtr db = newDrawing();
    AppContext::instance()->currentDocument()->setDatabase(db);
    ExhStyleMan::styleSheet()->loadFile(supportFilePath(QStringLiteral("config/style.xml")));
    ExhEntity a(AppContext::instance()->currentDocument());
    a.setSize(3000, 3000);
    a.numLabel().text = QStringLiteral("A-01");
    a.cnLabel().text = QStringLiteral("展商");
    a.createEntity(ge::Point3d(0, 0, 0), true);
    ExhEntity b(AppContext::instance()->currentDocument());
    b.setSize(6000, 3000);
    b.numLabel().text = QStringLiteral("A-02");
    b.edge().points = {ge::Point3d(0, 0, 0),       ge::Point3d(6000, 0, 0),    ge::Point3d(6000, 3000, 0),
                       ge::Point3d(3000, 3000, 0), ge::Point3d(3000, 6000, 0), ge::Point3d(0, 6000, 0),
                       ge::Point3d(0, 0, 0)};
    b.setHasMeger(true);
    b.createEntity(ge::Point3d(3000, 0, 0), true);
    AppContext::instance()->currentDocument()->setDatabase(DatabasePtr());
    return db;
}

struct OurDrawing {
    const char* name;
    std::function<DatabasePtr()> make;
};

const OurDrawing kDrawings[] = {
    {"new_drawing_one_line", oneLine},
    {"template", template_},
    {"template_one_line", templateWithALine},
    {"polylines_and_meshes", polylines},
    {"annotations", annotations},
    {"long_texts", longTexts},
    {"writer_test_drawing", [] { return dwg_writer_test::makeDrawing(); }},
    {"booths", booths},
};

// Vertex counts of the polylines and meshes our reader reads, in any block, by handle.
std::map<QString, int> ourVertexCounts(const QString& file)
{
    std::map<QString, int> out;
    DatabasePtr db = dwg::readDwgFile(file, nullptr);
    for (const ObjectId& block : db->getBlockTableId().open<BlockTable>()->recordIds()) {
        for (const ObjectId& id : block.open<BlockTableRecord>()->entityIds()) {
            const QString h = id.getHandle().ascii();
            if (auto p = id.tryOpen<Polyline>())
                out[h] = int(p->numVerts());
            else if (auto p2 = id.tryOpen<Polyline2d>())
                out[h] = int(p2->vertexData().size());
            else if (auto p3 = id.tryOpen<Polyline3d>())
                out[h] = int(p3->vertexData().size());
            else if (auto g = id.tryOpen<PolygonMesh>())
                out[h] = int(g->numVertices());
            else if (auto m = id.tryOpen<PolyFaceMesh>())
                out[h] = int(m->numVertices());
        }
    }
    return out;
}

// The texts of the Xrecords in the named-objects dictionary, by key: code and text of each
// string item. A file holds a text of more than 32767 characters as items of 32767 and the
// rest (an empty one after a text of whole items); those are joined.
std::map<QString, QJsonArray> xrecordTexts(const QJsonObject& nod)
{
    std::map<QString, QJsonArray> out;
    const QJsonObject entries = nod[QLatin1String("entries")].toObject();
    for (const QString& key : entries.keys()) {
        const QJsonObject e = entries[key].toObject();
        if (e[QLatin1String("type")].toString() != QLatin1String("XRECORD"))
            continue;
        QJsonArray texts;
        bool continued = false;
        for (const QJsonValue& item : e[QLatin1String("data")].toArray()) {
            const int code = item[0].toInt();
            if (!item[1].isString() || (code >= 310 && code <= 319) || code == 1004)
                continue;
            const QString text = item[1].toString();
            if (continued && texts.last()[0].toInt() == code) {
                QJsonArray last = texts.last().toArray();
                last[1] = last[1].toString() + text;
                texts[texts.size() - 1] = last;
            } else {
                texts.append(QJsonArray{code, text});
            }
            continued = text.size() == 0x7FFF;
        }
        out[key] = texts;
    }
    return out;
}

// A centred text whose file leaves its alignment point out has (0,0) there: we write the
// point unless it is (0,0), and both we and an independent reader read back what was saved.
TEST(DwgReadersOfOurDrawings, CentredTextsKeepTheirAlignmentPoints)
{
    const struct {
        ge::Point3d position, alignment;
    } cases[] = {
        {{5, 5, 0}, {5, 5, 0}}, // the point at the insertion point is not the one left out
        {{5, 5, 0}, {0, 0, 0}},
        {{5, 5, 0}, {7, 3, 0}},
    };
    DatabasePtr db = newDrawing();
    std::vector<QString> handles;
    for (const auto& c : cases) {
        auto t = Text::createObject();
        t->setTextString(QStringLiteral("centred"));
        t->setHeight(2.5);
        t->setHorizontalMode(kTextCenter);
        t->setPosition(c.position);
        t->setAlignmentPoint(c.alignment);
        modelSpace(db.get())->appendEntity(t);
        handles.push_back(t->getHandle().ascii());
    }
    const QString file = testpaths::tempDir() + QStringLiteral("/centred-texts.dwg");
    dwg::writeDwgFile(db.get(), file);
    DatabasePtr back = dwg::readDwgFile(file, nullptr);
    const QJsonObject theirs = dwgoracle::read(file, QStringLiteral("libredwg"));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(handles[i].toStdString());
        auto t = back->getObjectId(Handle(handles[i].toULongLong(nullptr, 16)), false).tryOpen<Text>();
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->alignmentPoint().isEqualTo(cases[i].alignment))
            << t->alignmentPoint().x << " " << t->alignmentPoint().y;
        if (theirs.isEmpty())
            continue; // the independent readers could not be installed
        bool found = false;
        for (const QJsonValue& v : theirs[QLatin1String("texts")].toArray()) {
            if (v[QLatin1String("handle")].toString() != handles[i])
                continue;
            found = true;
            const QJsonArray a = v[QLatin1String("alignmentPoint")].toArray();
            ASSERT_GE(a.size(), 2);
            EXPECT_NEAR(a[0].toDouble(), cases[i].alignment.x, 1e-6);
            EXPECT_NEAR(a[1].toDouble(), cases[i].alignment.y, 1e-6);
        }
        EXPECT_TRUE(found);
    }
}

class DwgReadersOfOurDrawings : public ::testing::TestWithParam<OurDrawing> {};

TEST_P(DwgReadersOfOurDrawings, ReadAsWeReadThem)
{
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed (no Node, npm or network)";
    const QString file = testpaths::tempDir() + QStringLiteral("/%1.dwg").arg(QLatin1String(GetParam().name));
    DatabasePtr db = GetParam().make();
    dwg::writeDwgFile(db.get(), file);
    dwg_independent_readers_test::expectReadersAgree(file, true);

    // The Xrecords' texts, whole, as LibreDWG reads them (the other reader reads none).
    {
        QProcess dump;
        dump.start(testpaths::binDir() + QStringLiteral("/dwgdump"), {file});
        ASSERT_TRUE(dump.waitForFinished(120000));
        const QJsonObject ourDump = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
        const auto ourTexts = xrecordTexts(ourDump[QLatin1String("namedObjects")].toObject());
        const auto theirTexts =
            xrecordTexts(dwgoracle::read(file, QStringLiteral("libredwg"))[QLatin1String("namedObjects")].toObject());
        EXPECT_TRUE(ourTexts == theirTexts) << "Xrecords differ";
    }

    const std::map<QString, int> ours = ourVertexCounts(file);
    for (const char* reader : {"libredwg", "libdxfrw"}) {
        SCOPED_TRACE(reader);
        const QJsonObject theirs = dwgoracle::read(file, QLatin1String(reader));
        // Every reader reads every layer of ours: 0 is there.
        bool layerZero = false;
        for (const QJsonValue& l : theirs[QLatin1String("layers")].toArray())
            layerZero = layerZero || l[QLatin1String("name")].toString() == QLatin1String("0");
        EXPECT_TRUE(layerZero);
        // libdxfrw finds the vertices of some 2-D polylines and not of others depending on
        // unrelated entities of the drawing (also in files of another program), none of 3-D
        // polylines, and counts something else for polyface meshes: its counts say nothing.
        if (QLatin1String(reader) != QLatin1String("libredwg"))
            continue;
        for (const QJsonValue& v : theirs[QLatin1String("polylines")].toArray()) {
            const QString h = v[QLatin1String("handle")].toString();
            ASSERT_TRUE(ours.count(h)) << "polyline " << h.toStdString() << " is not ours";
            EXPECT_EQ(v[QLatin1String("vertexCount")].toInt(), ours.at(h)) << "polyline " << h.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Drawings, DwgReadersOfOurDrawings, ::testing::ValuesIn(kDrawings),
                         [](const ::testing::TestParamInfo<OurDrawing>& info) { return std::string(info.param.name); });

} // namespace dwg_readers_of_our_drawings_test
