// Visual styles, materials and the sun of real drawings: read from every version as the program's
// DXF export has them, and kept by a save with their handles and the references to them.

#include "DwgOracle.h"
#include "DxfTestReader.h"

#include "cad/db/Database.h"
#include "cad/db/Dictionary.h"
#include "cad/db/Material.h"
#include "cad/db/ResBuf.h"
#include "cad/db/Sun.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/Viewport.h"
#include "cad/db/VisualStyle.h"
#include "cad/dwg/DwgIo.h"
#include "support/TestPaths.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace cad;
using namespace cad::db;

namespace dwg_visual_style_test {

// Gives paths such as <samples>/examples/example_2007.dxf. Without a samples folder the result is
// a null string; both tests that use it check samplesDir() first and skip.
QString examplePath(const char* version, const char* ext)
{
    const QString dir = testpaths::samplesDir();
    return dir.isEmpty()
               ? QString()
               : dir + QStringLiteral("/examples/example_%1.%2").arg(QLatin1String(version), QLatin1String(ext));
}

// Collects every value stored under one group code, or an empty vector when there is none. Callers
// index the result by position, so they depend on equal codes staying in the order of the file.
std::vector<QString> values(const dxftest::Entity& o, int code)
{
    std::vector<QString> out;
    auto [b, e] = o.groups.equal_range(code);
    for (auto it = b; it != e; ++it)
        out.push_back(it->second);
    return out;
}

QString first(const dxftest::Entity& o, int code)
{
    auto it = o.groups.find(code);
    return it == o.groups.end() ? QString() : it->second;
}

// A colour as the DXF export writes its index: 0 ByBlock, 256 ByLayer, 257 none.
int dxfIndex(const cm::Color& c)
{
    // The special colours are asked for before the ACI and RGB values, because they have no index
    // or components of their own that could be compared.
    if (c.isByBlock())
        return 0;
    if (c.isByLayer())
        return 256;
    if (c.isNone())
        return 257;
    // A true colour is brought down to an index, since the groups compared through this function
    // hold nothing finer. Two different RGB values that map to the same index count as equal here.
    return c.isByACI() ? c.colorIndex() : cm::rgbToAci(c.red(), c.green(), c.blue());
}

// Properties of the fixed DXF layout (up to 2010) by group code.
const std::pair<int, int> kFixedCodes[] = {{71, VisualStyle::kFaceLightingModel},
                                           {72, VisualStyle::kFaceLightingQuality},
                                           {73, VisualStyle::kFaceColorMode},
                                           {90, VisualStyle::kFaceModifier},
                                           {74, VisualStyle::kEdgeModel},
                                           {91, VisualStyle::kEdgeStyle},
                                           {75, VisualStyle::kEdgeObscuredLinePattern},
                                           {175, VisualStyle::kEdgeIntersectionLinePattern},
                                           {92, VisualStyle::kEdgeModifier},
                                           {76, VisualStyle::kEdgeWidth},
                                           {77, VisualStyle::kEdgeOverhang},
                                           {78, VisualStyle::kEdgeJitterAmount},
                                           {79, VisualStyle::kEdgeSilhouetteWidth},
                                           {170, VisualStyle::kEdgeHaloGap},
                                           {171, VisualStyle::kEdgeIsolines},
                                           {290, VisualStyle::kEdgeHidePrecision},
                                           {93, VisualStyle::kDisplayStyle},
                                           {173, VisualStyle::kDisplayShadowType}};
// Compared as doubles. The first two, 40 and 41, are compared by magnitude because their sign can
// carry the on or off state of the modifier.
const std::pair<int, int> kFixedReals[] = {{40, VisualStyle::kFaceOpacity},
                                           {41, VisualStyle::kFaceSpecular},
                                           {42, VisualStyle::kEdgeCreaseAngle},
                                           {43, VisualStyle::kEdgeOpacity},
                                           {44, VisualStyle::kDisplayBrightness}};
// These groups hold colour indexes, so the colours read from the drawing go through dxfIndex()
// before they are compared.
const std::pair<int, int> kFixedColors[] = {{64, VisualStyle::kEdgeIntersectionColor},
                                            {65, VisualStyle::kEdgeObscuredColor},
                                            {66, VisualStyle::kEdgeColor},
                                            {67, VisualStyle::kEdgeSilhouetteColor}};

// The 2004, 2007 and 2018 exports give the "Realistic" style per-pixel lighting (3) where
// their drawings hold per-vertex lighting (2); the 2000, 2010 and 2013 ones agree with theirs.
bool realisticLighting(const dxftest::Entity& o, int p, int read, int exported)
{
    // All four conditions must hold, so the exception works in one direction only: 2 read against
    // 3 exported is accepted, while 3 read against 2 exported still fails, as does the same
    // difference in another style or property.
    return o.handle == QLatin1String("28B") && p == VisualStyle::kFaceLightingQuality && read == 2 && exported == 3;
}

// Picks the layout from the export itself, not from a version number: one group 70 means the fixed
// layout, two mean the property list. The assertions on the property count leave only this
// function, so the caller goes on with its next object.
void expectLikeDxf(const VisualStyle* vs, const dxftest::Entity& o)
{
    EXPECT_EQ(vs->description(), first(o, 2));
    EXPECT_EQ(vs->styleType(), first(o, 70).toInt());
    EXPECT_EQ(vs->isInternalUseOnly(), first(o, 291).toInt() != 0);
    // The first group 70 is the style type in both layouts. A second one is the number of
    // properties that follow, so the values {type, count} mark the list form.
    if (values(o, 70).size() == 2) {
        // The property list of 2013 on: the values of each kind in property order, then
        // the operations. (Its lighting group 177 is not the drawing's value.)
        ASSERT_EQ(vs->propertyCount(), values(o, 70)[1].toInt());
        // The list below holds this colour as an index only; the full RGB value is compared here
        // through group 420.
        EXPECT_EQ(vs->colorProperty(VisualStyle::kFaceMonoColor).rgb(), first(o, 420).toUInt());
        std::map<int, std::vector<QString>> byCode;
        // One list for each kind of value (int, double, bool, colour, string) and 176 for the
        // operations. The property number is not used as an index into them, as each kind has its
        // own sequence.
        for (int code : {90, 40, 290, 62, 1, 176})
            byCode[code] = values(o, code);
        // A cursor for each code, starting at 0 through the map's default value. If the first
        // three properties were int, colour and int, they would use 90[0], 62[0] and 90[1], with
        // the operations 176[0], 176[1] and 176[2].
        std::map<int, size_t> next;
        auto take = [&](int code) {
            // A list that runs out gives "?", which cannot equal the text of a number, so a
            // missing integer, flag, colour index or operation shows up as a mismatch instead of a
            // read past the end.
            return next[code] < byCode[code].size() ? byCode[code][next[code]++] : QStringLiteral("?");
        };
        // The loop must visit the properties in ascending order and take exactly one value for
        // each: one skipped or doubled take would shift all later properties of that kind.
        for (int p = 0; p < vs->propertyCount(); ++p) {
            SCOPED_TRACE(p);
            const VisualStyle::Value v = vs->property(p);
            switch (VisualStyle::valueKind(p)) {
            case VisualStyle::kIntValue: {
                // Taken before the lighting exception is tested, so the cursor moves on even when
                // the difference is accepted.
                const QString exported = take(90);
                if (!realisticLighting(o, p, v.intValue, exported.toInt())) {
                    EXPECT_EQ(QString::number(v.intValue), exported);
                }
                break;
            }
            // Doubles are parsed and compared as numbers, because the same value can be written
            // with different digits; the other kinds are compared as text.
            case VisualStyle::kDoubleValue: EXPECT_DOUBLE_EQ(v.doubleValue, take(40).toDouble()); break;
            case VisualStyle::kBoolValue: EXPECT_EQ(QString::number(v.intValue), take(290)); break;
            case VisualStyle::kColorValue: EXPECT_EQ(QString::number(dxfIndex(v.color)), take(62)); break;
            case VisualStyle::kStringValue: EXPECT_EQ(v.text, take(1)); break;
            }
            // Each property has one operation whatever its kind, so this take stands outside the
            // switch.
            EXPECT_EQ(QString::number(v.operation), take(176));
        }
        // The fixed codes below have other meanings in the list form, 177 for one, so the two
        // comparisons must not both run.
        return;
    }
    // The fixed layout has a set number of properties and no count of its own. This also bounds
    // the index into the operations further down.
    ASSERT_EQ(vs->propertyCount(), int(VisualStyle::kBasicPropertyCount));
    // Exports before 2004 hold the mono colour as an index only.
    if (o.groups.count(421))
        EXPECT_EQ(vs->colorProperty(VisualStyle::kFaceMonoColor).rgb(), first(o, 421).toUInt());
    else
        EXPECT_EQ(dxfIndex(vs->colorProperty(VisualStyle::kFaceMonoColor)), first(o, 63).toInt());
    // A group that is missing counts as 0 here. The lighting exception is needed in this branch
    // too, since the 2004 and 2007 exports use the fixed layout.
    for (const auto& [code, p] : kFixedCodes)
        if (!realisticLighting(o, p, vs->intProperty(p), first(o, code).toInt())) {
            EXPECT_EQ(vs->intProperty(p), first(o, code).toInt()) << code;
        }
    // Levels of modifiers that are off have a negative sign in exports before 2010.
    for (const auto& [code, p] : kFixedReals)
        EXPECT_DOUBLE_EQ(code == 40 || code == 41 ? std::abs(first(o, code).toDouble()) : first(o, code).toDouble(),
                         vs->doubleProperty(p))
            << code;
    // Index comparison only: a true colour passes when its converted index matches.
    for (const auto& [code, p] : kFixedColors)
        EXPECT_EQ(dxfIndex(vs->colorProperty(p)), first(o, code).toInt()) << code;
    // Operations are optional in the fixed layout. When they are there, 177 is the style's own
    // extended lighting model, unlike in the property list, where it is ignored.
    if (o.groups.count(176)) {
        EXPECT_EQ(vs->extLightingModel(), first(o, 177).toInt());
        const std::vector<QString> ops = values(o, 176);
        // Must stop the function on a mismatch, because the loop indexes ops by property number.
        ASSERT_EQ(ops.size(), size_t(VisualStyle::kBasicPropertyCount));
        for (int p = 0; p < vs->propertyCount(); ++p)
            EXPECT_EQ(vs->property(p).operation, ops[size_t(p)].toInt()) << p;
    }
}

// The overload for suns. No group is treated as optional: one that the export lacks is compared as
// 0 or false.
void expectLikeDxf(const Sun* sun, const dxftest::Entity& o)
{
    EXPECT_EQ(sun->classVersion(), first(o, 90).toInt());
    EXPECT_EQ(sun->isOn(), first(o, 290).toInt() != 0);
    // The true colour group is used, so the comparison is exact and does not pass through a colour
    // index.
    EXPECT_EQ(sun->sunColor().rgb(), first(o, 421).toUInt());
    EXPECT_DOUBLE_EQ(sun->intensity(), first(o, 40).toDouble());
    EXPECT_EQ(sun->castsShadows(), first(o, 291).toInt() != 0);
    EXPECT_EQ(sun->julianDay(), first(o, 91).toInt());
    EXPECT_EQ(sun->timeMs(), first(o, 92).toInt());
    EXPECT_EQ(sun->isDaylightSaving(), first(o, 292).toInt() != 0);
    EXPECT_EQ(sun->shadowType(), first(o, 70).toInt());
    EXPECT_EQ(sun->shadowMapSize(), first(o, 71).toInt());
    EXPECT_EQ(sun->shadowSoftness(), first(o, 280).toInt());
}

// Groups of a material's maps in the DXF export: blend factor, source, file, projection,
// tiling, automatic transform, matrix.
struct MapCodes {
    // The group codes of one map, with the getter that returns the map they describe. The codes
    // follow no common offset from map to map, so each is listed.
    int blend, source, file, projection, tiling, autoTransform, matrix;
    Material::MapValue (Material::*map)() const;
};
// For the diffuse map the blend factor is in group 42, the source in 72, the file in 3 and the
// sixteen matrix elements all in 43. The member pointer in the last column lets a single loop
// compare all the maps.
const MapCodes kMapCodes[] = {{42, 72, 3, 73, 74, 75, 43, &Material::diffuseMap},
                              {46, 77, 4, 78, 79, 170, 47, &Material::specularMap},
                              {48, 171, 6, 172, 173, 174, 49, &Material::reflectionMap},
                              {141, 175, 7, 176, 177, 178, 142, &Material::opacityMap},
                              {143, 179, 8, 270, 271, 272, 144, &Material::bumpMap},
                              {146, 273, 9, 274, 275, 276, 147, &Material::refractionMap}};

// The export leaves out values at their defaults: only the groups it has are compared.
void expectLikeDxf(const Material* m, const dxftest::Entity& o)
{
    // The name is compared without a check for its group, so a material without group 1 has to
    // have an empty name.
    EXPECT_EQ(m->name(), first(o, 1));
    if (o.groups.count(2)) {
        EXPECT_EQ(m->description(), first(o, 2));
    }
    const std::pair<int, Material::ColorValue (Material::*)() const> colors[] = {
        {70, &Material::ambient}, {71, &Material::diffuse}, {76, &Material::specular}};
    for (const auto& [code, get] : colors) {
        const Material::ColorValue c = (m->*get)();
        if (o.groups.count(code)) {
            EXPECT_EQ(c.method, first(o, code).toInt()) << code;
        }
        if (o.groups.count(code - 30)) {
            EXPECT_DOUBLE_EQ(c.factor, first(o, code - 30).toDouble()) << code;
        }
        if (o.groups.count(code + 20)) {
            // A packed colour with its top bit set is negative as a signed 32-bit number. The text
            // is parsed with toInt(), so the stored value is cast to the same signed form.
            EXPECT_EQ(int32_t(c.rgb), first(o, code + 20).toInt()) << code;
        }
    }
    const std::pair<int, double (Material::*)() const> reals[] = {
        {44, &Material::glossFactor},   {140, &Material::opacity},          {145, &Material::refractionIndex},
        {148, &Material::translucence}, {149, &Material::selfIllumination}, {468, &Material::reflectivity}};
    for (const auto& [code, get] : reals)
        if (o.groups.count(code)) {
            EXPECT_DOUBLE_EQ((m->*get)(), first(o, code).toDouble()) << code;
        }
    if (o.groups.count(93)) {
        EXPECT_EQ(m->illuminationModel(), first(o, 93).toInt());
    }
    if (o.groups.count(94)) {
        EXPECT_EQ(m->channelFlags(), first(o, 94).toInt());
    }
    for (const MapCodes& c : kMapCodes) {
        // The matrix code differs for each map, so it serves as the label that tells which map a
        // failure belongs to.
        SCOPED_TRACE(c.matrix);
        const Material::MapValue map = (m->*c.map)();
        if (o.groups.count(c.blend)) {
            EXPECT_DOUBLE_EQ(map.blendFactor, first(o, c.blend).toDouble());
        }
        if (o.groups.count(c.source)) {
            EXPECT_EQ(map.source, first(o, c.source).toInt());
        }
        if (o.groups.count(c.file)) {
            EXPECT_EQ(map.fileName, first(o, c.file));
        }
        if (o.groups.count(c.projection)) {
            EXPECT_EQ(map.projection, first(o, c.projection).toInt());
        }
        if (o.groups.count(c.tiling)) {
            EXPECT_EQ(map.tiling, first(o, c.tiling).toInt());
        }
        if (o.groups.count(c.autoTransform)) {
            EXPECT_EQ(map.autoTransform, first(o, c.autoTransform).toInt());
        }
        // All the elements share one group code and are told apart only by their order.
        const std::vector<QString> matrix = values(o, c.matrix);
        if (matrix.empty())
            continue;
        // Stops before the loop indexes sixteen elements. A matrix is either left out as a whole,
        // which is skipped above, or complete.
        ASSERT_EQ(matrix.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(map.transform[i], matrix[i].toDouble(), 1e-12) << i;
    }
}

// Every visual style, material and sun of the DXF export is read from the drawing of each
// version with its data. The R13 and R14 exports hold no styles; their drawings are compared
// with the 2000 export of the same drawing (and drawings before 2007 with the 2007 export's
// sun).
TEST(DwgVisualStyle, ReadAsTheDxfExportHasThem)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    // Each pair is the drawing to read and the export its styles come from. Materials are taken
    // from the export of the drawing's own version in every case, including R13 and R14.
    const std::pair<const char*, const char*> cases[] = {{"r13", "2000"},  {"r14", "2000"},  {"2000", "2000"},
                                                         {"2004", "2004"}, {"2007", "2007"}, {"2010", "2010"},
                                                         {"2013", "2013"}, {"2018", "2018"}};
    // Read once and kept outside the loop: the list of wanted objects can point into it, and the
    // owner check uses its address range to recognise such borrowed entries.
    const dxftest::File sunExport = dxftest::readDxf(examplePath("2007", "dxf"));
    std::map<QString, int> checked;
    for (const auto& [dwgVersion, styleVersion] : cases) {
        SCOPED_TRACE(dwgVersion);
        const dxftest::File own = dxftest::readDxf(examplePath(dwgVersion, "dxf"));
        const dxftest::File other = dxftest::readDxf(examplePath(styleVersion, "dxf"));
        // Holds pointers into own, other and sunExport, so those must stay alive and unchanged
        // until the loop over the list ends. When own and other are the same export nothing is
        // listed twice, because materials come from the first and styles and suns from the second.
        std::vector<const dxftest::Entity*> wanted;
        for (const dxftest::Entity& o : own.objects)
            if (o.type == QLatin1String("MATERIAL"))
                wanted.push_back(&o);
        for (const dxftest::Entity& o : other.objects)
            if (o.type == QLatin1String("VISUALSTYLE") || o.type == QLatin1String("SUN"))
                wanted.push_back(&o);
        // Exports before 2007 hold no sun: their drawings' sun is the 2007 export's.
        if (std::none_of(wanted.begin(), wanted.end(),
                         [](const dxftest::Entity* e) { return e->type == QLatin1String("SUN"); }))
            for (const dxftest::Entity& o : sunExport.objects)
                if (o.type == QLatin1String("SUN"))
                    wanted.push_back(&o);
        DatabasePtr db = dwg::readDwgFile(examplePath(dwgVersion, "dwg"), nullptr);
        for (const dxftest::Entity* entry : wanted) {
            const dxftest::Entity& o = *entry;
            SCOPED_TRACE(o.handle.toStdString());
            // Export handles are hexadecimal text: "28B" becomes 651. The lookup by handle is what
            // ties an exported entry to the object read from the drawing.
            const ObjectId id = db->getObjectId(Handle(o.handle.toULongLong(nullptr, 16)), false);
            ObjectPtr<Object> obj = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
            // An object that is missing ends the whole test, as nothing is left to compare it
            // with.
            ASSERT_TRUE(obj);
            if (auto vs = ObjectPtr<VisualStyle>::cast(obj)) {
                expectLikeDxf(vs.get(), o);
            } else if (auto m = ObjectPtr<Material>::cast(obj)) {
                expectLikeDxf(m.get(), o);
            } else {
                // Only the three classes can be wanted, so what is neither style nor material has
                // to be a sun; otherwise the failure prints the class that was found.
                auto sun = ObjectPtr<Sun>::cast(obj);
                ASSERT_TRUE(sun) << obj->isA().name;
                expectLikeDxf(sun.get(), o);
            }
            // (The sun's owner of older drawings has another handle.)
            if (&o < sunExport.objects.data() || &o >= sunExport.objects.data() + sunExport.objects.size()) {
                // Entries outside the array of sunExport came from the paired exports and have a
                // comparable owner. The 2007 case is checked too: its sun is in other, a separate
                // read of the same file at other addresses. The text is upper-cased to match the
                // form of ascii().
                EXPECT_EQ(obj->ownerId().getHandle().ascii(), first(o, 330).toUpper());
            }
            ++checked[o.type];
        }
    }
    // The totals guard against a pass without comparisons, which an export read as empty would
    // give. Eight cases with 24 styles make 192, with one sun 8 and with four materials 32.
    EXPECT_EQ(checked["VISUALSTYLE"], 8 * 24);
    EXPECT_EQ(checked["SUN"], 8);
    EXPECT_EQ(checked["MATERIAL"], 8 * 4);
}

// A snapshot of the references in one database, made to be compared with that of another. It holds
// handle values instead of ids, since handles are what a save has to keep.
struct StyleRefs {
    std::map<QString, uint64_t> header;
    std::vector<std::pair<uint64_t, uint64_t>> viewports; // viewport or record -> style
    std::vector<std::pair<uint64_t, uint64_t>> materials; // layer or entity -> material
};

// A null reference becomes 0, so a lost reference and one that was never set can be compared like
// any other value.
uint64_t handleOf(const ObjectId& id) { return id.isNull() ? 0 : id.getHandle().value(); }

// Collects the references in a single walk over the database and leaves it unchanged. The result
// depends on the contents alone, not on the order of the walk.
StyleRefs styleRefs(Database* db)
{
    StyleRefs r;
    for (const char* name : {"INTERFEREOBJVS", "INTERFEREVPVS", "DRAGVS", "CMATERIAL"}) {
        const ResBuf rb = db->getSysVar(QString::fromLatin1(name));
        r.header[QString::fromLatin1(name)] = handleOf(rb.getObjectId());
    }
    // The view part and the material part are separate chains, so an object that belongs in both
    // lists is entered in both.
    db->forEachObject([&](Object* o) {
        if (auto* vp = dynamic_cast<Viewport*>(o))
            r.viewports.emplace_back(o->getHandle().value(), handleOf(vp->visualStyleId()));
        else if (auto* rec = dynamic_cast<ViewportTableRecord*>(o))
            r.viewports.emplace_back(o->getHandle().value(), handleOf(rec->view().visualStyleId));
        // Layers are listed even without a material, with 0, while entities are listed only when
        // they have one. An entity that loses its material in a save therefore shows as a missing
        // pair, a layer as a changed one.
        if (auto* layer = dynamic_cast<LayerTableRecord*>(o))
            r.materials.emplace_back(o->getHandle().value(), handleOf(layer->materialId()));
        else if (auto* e = dynamic_cast<Entity*>(o); e && !e->materialId().isNull())
            r.materials.emplace_back(o->getHandle().value(), handleOf(e->materialId()));
    });
    // Sorted by handle, so that two databases that visit their objects in different orders still
    // give equal vectors.
    std::sort(r.viewports.begin(), r.viewports.end());
    std::sort(r.materials.begin(), r.materials.end());
    return r;
}

// A save from any version keeps the styles, materials and the sun under their handles, and
// the header variables, viewports, viewport records, layers and entities that point at styles
// or materials still point at them.
TEST(DwgVisualStyle, SaveKeepsStylesAndTheirReferences)
{
    if (testpaths::samplesDir().isEmpty())
        GTEST_SKIP() << "no samples";
    for (const char* v : {"r13", "r14", "2000", "2004", "2007", "2010", "2013", "2018"}) {
        SCOPED_TRACE(v);
        DatabasePtr a = dwg::readDwgFile(examplePath(v, "dwg"), nullptr);
        // The round trip stays in memory: the bytes written from a are read straight into a second
        // database, and a remains available for the comparison.
        DatabasePtr b = dwg::readDwgData(dwg::writeDwgData(a.get()));
        int styles = 0, suns = 0, materials = 0;
        a->forEachObject([&](Object* o) {
            const bool isStyle = dynamic_cast<VisualStyle*>(o) != nullptr;
            const bool isSun = dynamic_cast<Sun*>(o) != nullptr;
            const bool isMaterial = dynamic_cast<Material*>(o) != nullptr;
            // Other objects are passed over before anything is counted or looked up.
            if (!isStyle && !isSun && !isMaterial)
                return;
            styles += isStyle;
            suns += isSun;
            materials += isMaterial;
            // Looked up by the original handle, so an object that was saved under a new one counts
            // as lost.
            const ObjectId id = b->getObjectId(o->getHandle(), false);
            ObjectPtr<Object> other = id.isNull() ? ObjectPtr<Object>() : id.openObject(kForRead);
            // An assertion inside a lambda returns from the lambda only: the check of this object
            // ends, and the counts and references below are still compared.
            ASSERT_TRUE(other) << qPrintable(o->getHandle().ascii());
            // Compares the addresses of the class descriptors, so the object must have the very
            // same class and not just a related one.
            EXPECT_EQ(&other->isA(), &o->isA());
            EXPECT_EQ(handleOf(other->ownerId()), handleOf(o->ownerId()));
        });
        // These count the objects of the database read first. That they are also in the saved one
        // is shown by the lookups in the walk.
        EXPECT_EQ(styles, 24);
        EXPECT_EQ(suns, 1);
        EXPECT_EQ(materials, 4);
        const StyleRefs before = styleRefs(a.get());
        const StyleRefs after = styleRefs(b.get());
        EXPECT_EQ(after.header, before.header);
        EXPECT_EQ(after.viewports, before.viewports);
        EXPECT_EQ(after.materials, before.materials);
        // As text, "2000" and "2004" sort before "2007", but "r13" and "r14" sort after it, since
        // letters follow digits; they need the test of their first letter.
        if (QLatin1String(v) < QLatin1String("2007") || QLatin1String(v).startsWith(QLatin1Char('r')))
            continue; // no references before 2007
        // Two snapshots full of zeros would be equal as well. At least one reference that is set
        // proves that the comparisons above had something to compare.
        int pointing = 0;
        for (const auto& [vp, style] : before.viewports)
            pointing += style != 0;
        for (const auto& [name, h] : before.header)
            pointing += h != 0;
        for (const auto& [owner, m] : before.materials)
            pointing += m != 0;
        EXPECT_GT(pointing, 0);
    }
}

// Styles, materials and a sun the program makes are saved and read back with their data;
// both independent readers read the file.
TEST(DwgVisualStyle, ObjectsOfTheProgramRoundTrip)
{
    DatabasePtr db = Database::create(true, kMetric);
    // The handles outlive the block below, whose end releases the pointers opened for writing
    // before the file is saved. They then find the same objects in the database that is read back.
    Handle styleHandle, materialHandle, sunHandle;
    {
        auto nod = db->getNamedObjectsDictionaryId().open<Dictionary>(kForWrite);
        auto styles = Dictionary::createObject();
        nod->setAt(QStringLiteral("ACAD_VISUALSTYLE"), styles);
        auto vs = VisualStyle::createObject();
        vs->setDescription(QStringLiteral("展位 着色"));
        vs->setStyleType(25);
        // All properties are set up here, but the file's fixed layout holds the basic ones only,
        // which is the count expected after reading.
        vs->setPropertyCount(VisualStyle::kPropertyCount);
        VisualStyle::Value v;
        // Only the opacity modifier is on. This decides the stored signs: opacity 0.4 stays
        // positive, while the specular value is negated in the file.
        v.intValue = VisualStyle::kFaceOpacityFlag;
        vs->setProperty(VisualStyle::kFaceModifier, v);
        // The value is reset whenever the next property uses another member, so that nothing of
        // the previous kind is passed along. Between doubles only the number changes.
        v = {};
        v.doubleValue = 0.4;
        vs->setProperty(VisualStyle::kFaceOpacity, v);
        v.doubleValue = 20.0; // specular is off: stored negative
        vs->setProperty(VisualStyle::kFaceSpecular, v);
        // A negative value in its own right: the sign must survive here, whereas the one given to
        // the specular value must be removed on reading.
        v.doubleValue = -12.0;
        vs->setProperty(VisualStyle::kDisplayBrightness, v);
        v = {};
        v.color = cm::Color::fromRgb(10, 20, 30);
        vs->setProperty(VisualStyle::kEdgeColor, v);
        v = {};
        v.intValue = 300; // the 2007 layout holds up to 255
        vs->setProperty(VisualStyle::kEdgeHaloGap, v);
        v = {};
        v.intValue = 7;
        vs->setProperty(VisualStyle::kEdgeIntersectionLinePattern, v);
        v = {};
        v.text = QStringLiteral("ink.tif");
        vs->setProperty(VisualStyle::kEdgeTexturePath, v);
        styles->setAt(QStringLiteral("Booths"), vs);
        // Read after the style has been put into a dictionary that is itself in the named objects
        // dictionary; the material and the sun follow the same order.
        styleHandle = vs->getHandle();

        auto materials = Dictionary::createObject();
        nod->setAt(QStringLiteral("ACAD_MATERIAL"), materials);
        auto m = Material::createObject();
        m->setName(QStringLiteral("展台木纹"));
        m->setDescription(QStringLiteral("Oak veneer"));
        m->setAmbient({Material::ColorValue::kOverride, 0.5, cm::Color::fromRgb(200, 150, 100).packed()});
        Material::MapValue map;
        map.source = Material::MapValue::kFile;
        map.fileName = QStringLiteral("textures/木纹.jpg");
        map.projection = Material::MapValue::kPlanar;
        map.tiling = Material::MapValue::kCrop;
        map.blendFactor = 0.75;
        // Elements 0 and 5 lie on the diagonal of the four-by-four matrix and element 3 off it, so
        // a transposed or shifted matrix would not pass the checks after reading.
        map.transform[0] = map.transform[5] = 0.001;
        map.transform[3] = 250.0;
        m->setDiffuseMap(map);
        m->setOpacity(0.8);
        m->setRefractionIndex(1.5);
        m->setReflectivity(0.25);
        m->setChannelFlags(Material::kUseDiffuse | Material::kUseOpacity);
        materials->setAt(m->name(), m);
        materialHandle = m->getHandle();

        auto sun = Sun::createObject();
        sun->setSunColor(cm::Color::fromRgb(255, 240, 210));
        sun->setIntensity(0.7);
        sun->setJulianDay(2461390);
        // Nine o'clock as milliseconds of the day: 9 * 3600 * 1000 = 32,400,000, which fits an
        // int.
        sun->setTimeMs(9 * 3600 * 1000);
        sun->setShadowType(Sun::kShadowMaps);
        sun->setShadowMapSize(1024);
        nod->setAt(QStringLiteral("HALL_SUN"), sun);
        sunHandle = sun->getHandle();
    }
    const QString path = testpaths::tempDir() + QStringLiteral("/styles.dwg");
    // Written to a real file, not to memory, because the independent readers are given a path.
    dwg::writeDwgFile(db.get(), path);
    DatabasePtr back = dwg::readDwgFile(path, nullptr);

    auto vs = back->getObjectId(styleHandle, false).open<VisualStyle>(kForRead);
    EXPECT_EQ(vs->description(), QStringLiteral("展位 着色"));
    EXPECT_EQ(vs->styleType(), 25);
    EXPECT_EQ(vs->propertyCount(), int(VisualStyle::kBasicPropertyCount));
    EXPECT_DOUBLE_EQ(vs->doubleProperty(VisualStyle::kFaceOpacity), 0.4);
    // Positive again: the sign that marked the modifier as off is not part of the value.
    EXPECT_DOUBLE_EQ(vs->doubleProperty(VisualStyle::kFaceSpecular), 20.0);
    EXPECT_DOUBLE_EQ(vs->doubleProperty(VisualStyle::kDisplayBrightness), -12.0);
    EXPECT_EQ(vs->colorProperty(VisualStyle::kEdgeColor), cm::Color::fromRgb(10, 20, 30));
    // The 300 is limited to the largest value of the layout. Cutting it to its low byte would have
    // given 44.
    EXPECT_EQ(vs->intProperty(VisualStyle::kEdgeHaloGap), 255);
    EXPECT_EQ(vs->intProperty(VisualStyle::kEdgeIntersectionLinePattern), 7);
    EXPECT_EQ(vs->intProperty(VisualStyle::kFaceModifier), int(VisualStyle::kFaceOpacityFlag));

    auto m = back->getObjectId(materialHandle, false).open<Material>(kForRead);
    EXPECT_EQ(m->name(), QStringLiteral("展台木纹"));
    EXPECT_EQ(m->description(), QStringLiteral("Oak veneer"));
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // the macro's arguments.
    EXPECT_EQ(m->ambient(),
              (Material::ColorValue{Material::ColorValue::kOverride, 0.5, cm::Color::fromRgb(200, 150, 100).packed()}));
    // Never set, so it has to come back as the default; this shows that the ambient override did
    // not spread to its neighbour.
    EXPECT_EQ(m->diffuse(), Material::ColorValue{});
    const Material::MapValue map = m->diffuseMap();
    EXPECT_EQ(map.source, int(Material::MapValue::kFile));
    EXPECT_EQ(map.fileName, QStringLiteral("textures/木纹.jpg"));
    EXPECT_EQ(map.projection, int(Material::MapValue::kPlanar));
    EXPECT_EQ(map.tiling, int(Material::MapValue::kCrop));
    EXPECT_DOUBLE_EQ(map.blendFactor, 0.75);
    EXPECT_DOUBLE_EQ(map.transform[0], 0.001);
    EXPECT_DOUBLE_EQ(map.transform[3], 250.0);
    // Likewise untouched: the file, matrix and blend factor of the diffuse map must not turn up in
    // the map next to it.
    EXPECT_EQ(m->specularMap(), Material::MapValue{});
    EXPECT_DOUBLE_EQ(m->opacity(), 0.8);
    EXPECT_DOUBLE_EQ(m->refractionIndex(), 1.5);
    EXPECT_DOUBLE_EQ(m->reflectivity(), 0.25);
    EXPECT_EQ(m->channelFlags(), Material::kUseDiffuse | Material::kUseOpacity);

    auto sun = back->getObjectId(sunHandle, false).open<Sun>(kForRead);
    EXPECT_EQ(sun->sunColor(), cm::Color::fromRgb(255, 240, 210));
    EXPECT_DOUBLE_EQ(sun->intensity(), 0.7);
    EXPECT_EQ(sun->julianDay(), 2461390);
    EXPECT_EQ(sun->timeMs(), 9 * 3600 * 1000);
    EXPECT_EQ(sun->shadowType(), int(Sun::kShadowMaps));
    EXPECT_EQ(sun->shadowMapSize(), 1024);
    // Shadows were never switched on explicitly above, so this checks that the default of a new
    // sun survives the save.
    EXPECT_TRUE(sun->castsShadows());

    // Everything above has been checked by now, and a failure there still counts. Only the outside
    // readers are left out, although the test is then reported as skipped.
    if (dwgoracle::installDir().isEmpty())
        GTEST_SKIP() << "the independent readers could not be installed";
    for (const char* reader : {"libredwg", "libdxfrw"}) {
        const QJsonObject info = dwgoracle::read(path, QLatin1String(reader));
        // An empty answer ends the test at once, while a reader that answers without "ok" is
        // recorded as a failure and the next reader still runs.
        ASSERT_FALSE(info.isEmpty()) << reader;
        EXPECT_TRUE(info[QLatin1String("ok")].toBool()) << reader;
    }
}

} // namespace dwg_visual_style_test
