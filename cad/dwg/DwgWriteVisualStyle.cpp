// Visual styles, materials and the sun, in the layout of 2007.

#include "cad/db/Material.h"
#include "cad/db/Sun.h"
#include "cad/db/VisualStyle.h"
#include "cad/dwg/DwgWriterImpl.h"

#include <algorithm>
#include <cmath>

namespace cad::dwg {

namespace {

// Writes the data of a visual style as a fixed sequence of properties, without handles;
// writeVisualStyle adds those afterwards. The property numbers are not written, so position alone
// identifies a value.
void writeVisualStyleFixed(DwgWriter::Impl& w, const db::VisualStyle* vs)
{
    using V = db::VisualStyle;
    // A reference to the record's own data stream, so writes through d and through w go into the
    // same record in the order of the calls.
    BitWriter& d = w.dat;
    auto i = [&](int p) { return vs->intProperty(p); };
    auto bl = [&](int p) { d.BL(uint32_t(i(p))); };
    auto bs = [&](int p) { d.BS(uint16_t(i(p))); };
    // A level whose modifier is off is stored negative.
    auto level = [&](int p, int flag) {
        // The sign comes from the modifier bit alone, whatever sign the property has: 0.6 with the
        // bit off is written as -0.6, and -0.6 with the bit on as 0.6.
        const double v = std::abs(vs->doubleProperty(p));
        d.BD(i(V::kFaceModifier) & flag ? v : -v);
    };
    w.T(vs->description());
    d.BL(uint32_t(vs->styleType()));
    bl(V::kFaceLightingModel);
    bl(V::kFaceLightingQuality);
    bl(V::kFaceColorMode);
    level(V::kFaceOpacity, V::kFaceOpacityFlag);
    level(V::kFaceSpecular, V::kFaceSpecularFlag);
    w.CMC(vs->colorProperty(V::kFaceMonoColor));
    bl(V::kFaceModifier);
    bs(V::kEdgeModel);
    bl(V::kEdgeStyle);
    w.CMC(vs->colorProperty(V::kEdgeIntersectionColor));
    w.CMC(vs->colorProperty(V::kEdgeObscuredColor));
    bl(V::kEdgeObscuredLinePattern);
    d.BD(vs->doubleProperty(V::kEdgeCreaseAngle));
    bl(V::kEdgeModifier);
    w.CMC(vs->colorProperty(V::kEdgeColor));
    d.BD(vs->doubleProperty(V::kEdgeOpacity));
    bl(V::kEdgeWidth);
    bl(V::kEdgeOverhang);
    bl(V::kEdgeJitterAmount);
    w.CMC(vs->colorProperty(V::kEdgeSilhouetteColor));
    bl(V::kEdgeSilhouetteWidth);
    // The field is one byte, so the gap is limited first: 300 becomes 255, where a bare cast would
    // give 44.
    d.RC(uint8_t(std::clamp(i(V::kEdgeHaloGap), 0, 255)));
    bs(V::kEdgeIsolines);
    d.B(i(V::kEdgeHidePrecision) != 0);
    d.BS(uint16_t(vs->edgeStyleApply()));
    bl(V::kEdgeIntersectionLinePattern);
    bl(V::kDisplayStyle);
    // Brightness is stored as a whole number, halves rounded away from zero. The step through
    // int32_t keeps negative values in two's complement: -2.5 becomes -3.
    d.BL(uint32_t(int32_t(std::lround(vs->doubleProperty(V::kDisplayBrightness)))));
    bs(V::kDisplayShadowType);
    d.BD(vs->reserved2007());
    d.B(vs->isInternalUseOnly());
}

// The factor is always written, but the RGB value only for an overriding colour, as announced by
// the leading 1.
void writeMaterialColor(BitWriter& d, const db::Material::ColorValue& c)
{
    const bool own = c.method == db::Material::ColorValue::kOverride;
    d.RC(uint8_t(own ? 1 : 0));
    d.BD(c.factor);
    if (own)
        d.BL(c.rgb);
}

void writeMaterialMap(DwgWriter::Impl& w, const db::Material::MapValue& m)
{
    BitWriter& d = w.dat;
    d.BD(m.blendFactor);
    d.RC(uint8_t(m.projection));
    d.RC(uint8_t(m.tiling));
    d.RC(uint8_t(m.autoTransform));
    for (double v : m.transform)
        d.BD(v);
    // Procedural maps are not held: such a map is written as the scene's.
    const bool file = m.source == db::Material::MapValue::kFile;
    // The source byte tells whether a file name follows, so every source other than a file has to
    // be written as kScene, with no name.
    d.RC(uint8_t(file ? db::Material::MapValue::kFile : db::Material::MapValue::kScene));
    if (file)
        w.T(m.fileName);
}

// Colours, maps and factors alternate in a fixed order, and each map is written in full even when
// it names no file, as the fields after it are found by position.
void writeMaterial(DwgWriter::Impl& w, const db::Material* m)
{
    BitWriter& d = w.dat;
    w.T(m->name());
    w.T(m->description());
    writeMaterialColor(d, m->ambient());
    writeMaterialColor(d, m->diffuse());
    writeMaterialMap(w, m->diffuseMap());
    writeMaterialColor(d, m->specular());
    writeMaterialMap(w, m->specularMap());
    d.BD(m->glossFactor());
    writeMaterialMap(w, m->reflectionMap());
    d.BD(m->opacity());
    writeMaterialMap(w, m->opacityMap());
    writeMaterialMap(w, m->bumpMap());
    d.BD(m->refractionIndex());
    writeMaterialMap(w, m->refractionMap());
    d.BD(m->translucence());
    d.BD(m->selfIllumination());
    d.BD(m->reflectivity());
    d.BL(uint32_t(m->illuminationModel()));
    d.BL(uint32_t(m->channelFlags()));
    // Other modes carry procedural data the core does not hold.
    d.BL(0);
}

} // namespace

void DwgWriter::Impl::writeVisualStyle(const db::VisualStyle* vs)
{
    writeVisualStyleFixed(*this, vs);
    commonObjectHandles(vs);
}

void DwgWriter::Impl::writeMaterialObject(const db::Material* m)
{
    writeMaterial(*this, m);
    commonObjectHandles(m);
}

// The shadow map size goes out in 16 bits and the softness in 8, so they have to stay within 65535
// and 255 to be kept whole.
void DwgWriter::Impl::writeSun(const db::Sun* sun)
{
    dat.BL(uint32_t(sun->classVersion()));
    dat.B(sun->isOn());
    CMC(sun->sunColor());
    dat.BD(sun->intensity());
    dat.B(sun->castsShadows());
    dat.BL(uint32_t(sun->julianDay()));
    dat.BL(uint32_t(sun->timeMs()));
    dat.B(sun->isDaylightSaving());
    dat.BL(uint32_t(sun->shadowType()));
    dat.BS(uint16_t(sun->shadowMapSize()));
    dat.RC(uint8_t(sun->shadowSoftness()));
    commonObjectHandles(sun);
}

} // namespace cad::dwg
