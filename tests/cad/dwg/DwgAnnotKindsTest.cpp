// Multilines and their styles, tolerance frames, wipeouts with their variables and lights
// read from every version match the DXF exports of the same drawings.

#include "cad/db/BlockTable.h"
#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Fcf.h"
#include "cad/db/Light.h"
#include "cad/db/Mline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Wipeout.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace cad;

namespace dwg_annot_test {

// One object of a DXF file: its groups in order.
struct DxfObject {
    // Value of the code 0 group that opened the object, such as MLINE; empty until one has been
    // read.
    QString type;
    // A list and not a map, because codes repeat: the third 11 belongs with the third 21 and the
    // third 31.
    std::vector<std::pair<int, QString>> groups;
    // Values keep their file order, so an index into the result is the index of the vertex,
    // element or point it describes.
    std::vector<QString> all(int code) const
    {
        std::vector<QString> out;
        for (const auto& [c, v] : groups)
            if (c == code)
                out.push_back(v);
        return out;
    }
    // An absent code gives an empty string, which the test uses to recognise groups that an export
    // leaves out.
    QString first(int code) const
    {
        for (const auto& [c, v] : groups)
            if (c == code)
                return v;
        return QString();
    }
    // An absent code gives NaN and not 0, so a near comparison against a missing group fails
    // instead of passing by chance.
    double num(int code) const
    {
        const QString v = first(code);
        return v.isEmpty() ? std::nan("") : v.toDouble();
    }
    std::vector<double> nums(int code) const
    {
        std::vector<double> out;
        for (const QString& v : all(code))
            out.push_back(v.toDouble());
        return out;
    }
};

// Objects and entities of any section by handle (upper-case hex).
std::map<QString, DxfObject> dxfObjects(const QString& path)
{
    std::map<QString, DxfObject> out;
    QFile f(path);
    // An unreadable file gives an empty map, which the test turns into a failure right after the
    // call.
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    DxfObject cur;
    // Stores the object collected so far and starts a new one. Anything without a code 5 group,
    // such as a section marker, is dropped because it has no key; a repeated handle keeps the
    // later object.
    auto flush = [&] {
        const QString h = cur.first(5).toUpper();
        if (!cur.type.isEmpty() && !h.isEmpty())
            out[h] = cur;
        cur = DxfObject();
    };
    // A DXF file alternates a line with the group code and a line with its value. The bound drops
    // an unpaired last line, such as the empty string that split leaves after the final line
    // break.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        // Trimming also removes the carriage return that stays when lines end in CR LF.
        const QString value = lines[i + 1].trimmed();
        if (code == 0) {
            flush();
            cur.type = value;
        } else {
            cur.groups.emplace_back(code, value);
        }
    }
    // No code 0 group follows the last object, so it has to be stored here.
    flush();
    return out;
}

// The exports hold angles in degrees, the database objects in radians.
const double kDeg = M_PI / 180.0;

// The parameter is the version part of the sample's file name, as in example_2004.dwg.
class DwgAnnotKindsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DwgAnnotKindsTest, MatchTheDxfExport)
{
    const QString base = testpaths::samplesDir() + QStringLiteral("/examples/example_") + QLatin1String(GetParam());
    if (!QFile::exists(base + QStringLiteral(".dwg")))
        GTEST_SKIP();
    RefPtr<db::Database> d = dwg::readDwgFile(base + QStringLiteral(".dwg"), nullptr);
    const std::map<QString, DxfObject> x = dxfObjects(base + QStringLiteral(".dxf"));
    ASSERT_FALSE(x.empty());
    // Both sides are joined by handle. The result is null when the export has no such object, so
    // each caller has to test it before use.
    auto dxf = [&](const db::Object* o) -> const DxfObject* {
        auto it = x.find(o->getHandle().ascii());
        return it == x.end() ? nullptr : &it->second;
    };
    // Compares with the point at the given index among those stored under a code: x is in code, y
    // in code + 10 and z in code + 20, so code 11 reads 11, 21 and 31. A missing z is not
    // compared. The ASSERT leaves only this lambda, and the test goes on after it.
    auto expectPoint = [](const DxfObject& g, int code, const ge::Point3d& p, size_t index, const char* what) {
        const std::vector<double> xs = g.nums(code), ys = g.nums(code + 10), zs = g.nums(code + 20);
        ASSERT_LT(index, xs.size()) << what;
        EXPECT_NEAR(p.x, xs[index], 1e-6) << what;
        EXPECT_NEAR(p.y, ys[index], 1e-6) << what;
        if (index < zs.size()) {
            EXPECT_NEAR(p.z, zs[index], 1e-6) << what;
        }
    };
    // Counts the objects met per kind; without the totals at the end, a kind that was not read at
    // all would go unnoticed.
    std::map<QString, int> seen;
    for (const db::ObjectId& id : d->getModelSpaceId().open<db::BlockTableRecord>()->entityIds()) {
        auto e = id.open<db::Entity>();
        const DxfObject* g = dxf(e.get());
        if (auto* m = dynamic_cast<db::Mline*>(e.get())) {
            ASSERT_TRUE(g);
            ++seen["MLINE"];
            EXPECT_NEAR(m->scale(), g->num(40), 1e-9);
            EXPECT_EQ(int(m->justification()), int(g->num(70)));
            EXPECT_EQ(m->flags(), int(g->num(71)));
            // The counts are asserted, not just expected, because the loops below use them as
            // bounds.
            ASSERT_EQ(m->numVertices(), int(g->num(72)));
            ASSERT_EQ(m->numElements(), int(g->num(73)));
            EXPECT_EQ(m->style().getHandle().ascii(), g->first(340).toUpper());
            // The export lists the parameters of all elements of all vertices in one run of code
            // 41. k walks through it across the three nested loops, by vertex, then element, then
            // parameter.
            const std::vector<double> segs = g->nums(41);
            size_t k = 0;
            for (int v = 0; v < m->numVertices(); ++v) {
                const db::Mline::Vertex& vx = m->vertexData()[size_t(v)];
                expectPoint(*g, 11, vx.point, size_t(v), "vertex");
                // Adding the vector to the origin turns it into a point, so expectPoint can
                // compare it.
                expectPoint(*g, 12, ge::Point3d() + vx.direction, size_t(v), "direction");
                expectPoint(*g, 13, ge::Point3d() + vx.miter, size_t(v), "miter");
                for (const db::Mline::ElementParams& el : vx.elements)
                    for (double p : el.segParams) {
                        ASSERT_LT(k, segs.size());
                        EXPECT_NEAR(p, segs[k++], 1e-9);
                    }
            }
            // Nothing may be left over in the export, which would mean that parameters were lost
            // in reading.
            EXPECT_EQ(k, segs.size());
            // The stored element offsets agree with a fresh layout from the style.
            auto copy = db::Mline::createObject();
            // The copy receives the placement, the vertices and the closed flag but none of the
            // stored segment parameters, so its element points come from its own layout.
            copy->setNormal(m->normal());
            copy->setJustification(m->justification());
            copy->setScale(m->scale());
            for (int v = 0; v < m->numVertices(); ++v)
                copy->appendSeg(m->vertexAt(v));
            copy->setClosed(m->isClosed());
            for (int v = 0; v < m->numVertices(); ++v)
                for (int el = 0; el < m->numElements(); ++el)
                    EXPECT_LT(copy->elementPoint(el, v).distanceTo(m->elementPoint(el, v)), 1e-6) << v << " " << el;
            auto style = m->style().open<db::MlineStyle>();
            // The style is found in the same map as the entities, because dxfObjects collects from
            // all sections.
            const DxfObject* sg = dxf(style.get());
            ASSERT_TRUE(sg);
            EXPECT_EQ(style->name(), sg->first(2));
            EXPECT_EQ(style->flags(), int(sg->num(70)));
            EXPECT_EQ(style->description(), sg->first(3));
            EXPECT_NEAR(style->startAngle(), sg->num(51) * kDeg, 1e-9);
            EXPECT_NEAR(style->endAngle(), sg->num(52) * kDeg, 1e-9);
            ASSERT_EQ(style->numElements(), int(sg->num(71)));
            const std::vector<double> offsets = sg->nums(49);
            const std::vector<double> colors = sg->nums(62); // fill first, then each element
            const std::vector<QString> linetypes = sg->all(6);
            for (int i = 0; i < style->numElements(); ++i) {
                const db::MlineStyle::Element& el = style->elements()[size_t(i)];
                EXPECT_NEAR(el.offset, offsets[size_t(i)], 1e-12);
                // Index 0 is the fill, so element 0 has its colour at index 1 and element 1 at
                // index 2.
                EXPECT_EQ(el.color.colorIndex(), int(colors[size_t(i) + 1]));
                auto lt = el.linetype.tryOpen<db::LinetypeTableRecord>();
                ASSERT_TRUE(lt);
                // Linetype names are compared without regard to case.
                EXPECT_EQ(lt->getName().toUpper(), linetypes[size_t(i)].toUpper());
            }
            EXPECT_EQ(style->fillColor().colorIndex(), int(colors[0]));
        } else if (auto* t = dynamic_cast<db::Fcf*>(e.get())) {
            ASSERT_TRUE(g);
            ++seen["TOLERANCE"];
            expectPoint(*g, 10, t->location(), 0, "location");
            // The export writes the line break between rows as ^J.
            EXPECT_EQ(t->text(), QString(g->first(1)).replace(QStringLiteral("^J"), QStringLiteral("\n")));
            if (!g->first(11).isEmpty()) {
                expectPoint(*g, 11, ge::Point3d() + t->direction(), 0, "direction");
            } else {
                // An export without code 11 stands for the default direction, the X axis, and the
                // object must hold exactly that.
                EXPECT_TRUE(t->direction() == ge::Vector3d(1.0, 0.0, 0.0));
            }
            auto ds = t->dimensionStyle().open<db::DimStyleTableRecord>();
            EXPECT_EQ(ds->getName(), g->first(3));
        } else if (auto* w = dynamic_cast<db::Wipeout*>(e.get())) {
            ASSERT_TRUE(g);
            ++seen["WIPEOUT"];
            expectPoint(*g, 10, w->origin(), 0, "origin");
            expectPoint(*g, 11, ge::Point3d() + w->uVector(), 0, "u");
            expectPoint(*g, 12, ge::Point3d() + w->vVector(), 0, "v");
            EXPECT_NEAR(w->imageSize().x, g->num(13), 1e-9);
            EXPECT_NEAR(w->imageSize().y, g->num(23), 1e-9);
            EXPECT_EQ(w->displayOptions(), int(g->num(70)));
            EXPECT_EQ(w->isClipped(), g->num(280) != 0);
            EXPECT_EQ(w->brightness(), int(g->num(281)));
            EXPECT_EQ(w->contrast(), int(g->num(282)));
            EXPECT_EQ(w->fade(), int(g->num(283)));
            // Checked only where the export has the group: num gives NaN for a missing one, and
            // NaN != 0 is true, so the flag would seem to be set.
            if (!g->first(290).isEmpty()) {
                EXPECT_EQ(w->isClipInverted(), g->num(290) != 0);
            }
            EXPECT_EQ(int(w->clipBoundaryType()), int(g->num(71)));
            std::vector<double> xs = g->nums(14), ys = g->nums(24);
            // Polygons are stored open; the export repeats the first point at the end.
            if (w->clipBoundaryType() == db::Wipeout::kPoly && xs.size() == w->clipBoundary().size() + 1
                && xs.front() == xs.back() && ys.front() == ys.back()) {
                // A triangle has four points in the export and three in the object. The condition
                // compares the sizes first, so front and back are not reached with an empty list,
                // and a boundary whose counts already agree is left as it is.
                xs.pop_back();
                ys.pop_back();
            }
            // Equal counts are needed before the loop indexes both lists.
            ASSERT_EQ(w->clipBoundary().size(), xs.size());
            for (size_t i = 0; i < xs.size(); ++i) {
                EXPECT_NEAR(w->clipBoundary()[i].x, xs[i], 1e-9);
                EXPECT_NEAR(w->clipBoundary()[i].y, ys[i], 1e-9);
            }
            // A wipeout uses the geometry of an image but refers to no image definition.
            EXPECT_TRUE(w->imageDefId().isNull());
        } else if (auto* l = dynamic_cast<db::Light*>(e.get())) {
            // Counted before the export is consulted, so the light has to be read from R13 and R14
            // too, where its values cannot be compared.
            ++seen["LIGHT"];
            if (!g)
                continue; // R13/R14 exports leave lights out
            EXPECT_EQ(l->classVersion(), int(g->num(90)));
            EXPECT_EQ(l->name(), g->first(1));
            EXPECT_EQ(int(l->lightType()), int(g->num(70)));
            EXPECT_EQ(l->isOn(), g->num(290) != 0);
            // The colour is compared only when the export writes one.
            if (!g->first(63).isEmpty()) {
                EXPECT_EQ(l->lightColor().colorIndex(), int(g->num(63)));
            }
            EXPECT_EQ(l->isPlottable(), g->num(291) != 0);
            EXPECT_NEAR(l->intensity(), g->num(40), 1e-9);
            expectPoint(*g, 10, l->position(), 0, "position");
            expectPoint(*g, 11, l->targetLocation(), 0, "target");
            EXPECT_EQ(int(l->attenuationType()), int(g->num(72)));
            EXPECT_EQ(l->useAttenuationLimits(), g->num(292) != 0);
            EXPECT_NEAR(l->attenuationStartLimit(), g->num(41), 1e-9);
            EXPECT_NEAR(l->attenuationEndLimit(), g->num(42), 1e-9);
            EXPECT_NEAR(l->hotspotAngle(), g->num(50) * kDeg, 1e-9);
            EXPECT_NEAR(l->falloffAngle(), g->num(51) * kDeg, 1e-9);
            EXPECT_EQ(l->castShadows(), g->num(293) != 0);
            EXPECT_EQ(l->shadowType(), int(g->num(73)));
            EXPECT_EQ(l->shadowMapSize(), int(g->num(91)));
            EXPECT_EQ(l->shadowMapSoftness(), int(g->num(280)));
        }
    }
    // Every version has to give the same totals.
    EXPECT_EQ(seen["MLINE"], 1);
    EXPECT_EQ(seen["TOLERANCE"], 1);
    EXPECT_EQ(seen["WIPEOUT"], 2);
    EXPECT_EQ(seen["LIGHT"], 1);

    // The wipeout variables of the named objects.
    auto nod = d->getNamedObjectsDictionaryId().open<db::Dictionary>();
    // The variables are not an entity, so the loop over model space does not meet them; they are
    // reached by name from the named objects dictionary.
    auto vars = nod->getAt(QStringLiteral("ACAD_WIPEOUT_VARS")).open<db::WipeoutVariables>();
    const DxfObject* vg = dxf(vars.get());
    ASSERT_TRUE(vg);
    EXPECT_EQ(vars->displayFrame(), int(vg->num(70)));
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgAnnotKindsTest,
                         ::testing::Values("r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"));

} // namespace dwg_annot_test
