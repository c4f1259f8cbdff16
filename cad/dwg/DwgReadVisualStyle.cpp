// Visual styles, materials and the sun. A record that does not parse to its exact end is
// kept as a proxy.

#include "cad/db/Material.h"
#include "cad/db/Sun.h"
#include "cad/db/VisualStyle.h"
#include "cad/dwg/DwgReaderImpl.h"

#include <cmath>

namespace cad::dwg {

namespace {

using VsValue = db::VisualStyle::Value;

// The fixed layout of drawings up to 2007.
void readVisualStyleFixed(DwgStreams& s, db::VisualStyle* vs)
{
    BitReader& r = s.dat;
    // Each setter stores a fresh value with just one member filled, so the operation keeps its
    // default: this layout has no operation per property. The calls below follow the order of the
    // record, and a swapped pair would misread what comes after it.
    auto setInt = [&](int p, int v) {
        VsValue val;
        val.intValue = v;
        vs->setProperty(p, val);
    };
    auto setDouble = [&](int p, double v) {
        VsValue val;
        val.doubleValue = v;
        vs->setProperty(p, val);
    };
    auto setColor = [&](int p, const cm::Color& c) {
        VsValue val;
        val.color = c;
        vs->setProperty(p, val);
    };
    using V = db::VisualStyle;
    vs->setDescription(s.T());
    vs->setStyleType(int(r.BL()));
    setInt(V::kFaceLightingModel, int(r.BL()));
    setInt(V::kFaceLightingQuality, int(r.BL()));
    setInt(V::kFaceColorMode, int(r.BL()));
    // Levels of modifiers that are off are stored negative.
    setDouble(V::kFaceOpacity, std::abs(r.BD()));
    // The sign is dropped: a stored -30.0 and a stored 30.0 both give 30.0.
    setDouble(V::kFaceSpecular, std::abs(r.BD()));
    setColor(V::kFaceMonoColor, s.CMC());
    setInt(V::kFaceModifier, int(r.BL()));
    setInt(V::kEdgeModel, r.BS());
    setInt(V::kEdgeStyle, int(r.BL()));
    setColor(V::kEdgeIntersectionColor, s.CMC());
    setColor(V::kEdgeObscuredColor, s.CMC());
    setInt(V::kEdgeObscuredLinePattern, int(r.BL()));
    setDouble(V::kEdgeCreaseAngle, r.BD());
    setInt(V::kEdgeModifier, int(r.BL()));
    setColor(V::kEdgeColor, s.CMC());
    setDouble(V::kEdgeOpacity, r.BD());
    setInt(V::kEdgeWidth, int(r.BL()));
    setInt(V::kEdgeOverhang, int(r.BL()));
    setInt(V::kEdgeJitterAmount, int(r.BL()));
    setColor(V::kEdgeSilhouetteColor, s.CMC());
    setInt(V::kEdgeSilhouetteWidth, int(r.BL()));
    setInt(V::kEdgeHaloGap, r.RC());
    setInt(V::kEdgeIsolines, r.BS());
    setInt(V::kEdgeHidePrecision, r.B());
    vs->setEdgeStyleApply(r.BS());
    setInt(V::kEdgeIntersectionLinePattern, int(r.BL()));
    setInt(V::kDisplayStyle, int(r.BL()));
    // The cast through int32_t keeps a negative brightness: the bits 0xFFFFFFCE become -50.0,
    // where an unsigned reading would give 4294967246.0.
    setDouble(V::kDisplayBrightness, double(int32_t(r.BL())));
    setInt(V::kDisplayShadowType, r.BS());
    // Versions from 2010 on take the property list instead, so this value is read for the 2007
    // format alone.
    if (s.r2007())
        vs->setReserved2007(r.BD());
    vs->setInternalUseOnly(r.B());
}

// The property list of 2010 on: every property with its operation.
void readVisualStyleProperties(DwgStreams& s, db::VisualStyle* vs)
{
    BitReader& r = s.dat;
    vs->setDescription(s.T());
    vs->setStyleType(int(r.BL()));
    vs->setExtLightingModel(r.BS());
    vs->setInternalUseOnly(r.B());
    // The count is not stored in the record but follows from the version. A wrong one would shift
    // the reads that follow, and the caller's check of the end position is there to catch that.
    const int count = s.r2013() ? int(db::VisualStyle::kPropertyCount) : int(db::VisualStyle::kBasicPropertyCount);
    std::vector<VsValue> props(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p) {
        VsValue& v = props[size_t(p)];
        // The kind of a property decides how many bits its value takes, so valueKind() must agree
        // with the file for each index. Booleans share intValue with the integers.
        switch (db::VisualStyle::valueKind(p)) {
        case db::VisualStyle::kIntValue: v.intValue = int(r.BL()); break;
        case db::VisualStyle::kDoubleValue: v.doubleValue = r.BD(); break;
        case db::VisualStyle::kBoolValue: v.intValue = r.B(); break;
        case db::VisualStyle::kColorValue: v.color = s.CMC(); break;
        case db::VisualStyle::kStringValue: v.text = s.T(); break;
        }
        // The operation follows its value directly, whatever the kind.
        v.operation = r.BS();
    }
    vs->setProperties(std::move(props));
}

db::Material::ColorValue readMaterialColor(BitReader& r)
{
    db::Material::ColorValue c;
    c.method = r.RC();
    c.factor = r.BD();
    // The colour is stored for an override only; otherwise no bits are taken and rgb keeps its
    // default.
    if (c.method == db::Material::ColorValue::kOverride)
        c.rgb = r.BL();
    return c;
}

db::Material::MapValue readMaterialMap(DwgStreams& s)
{
    BitReader& r = s.dat;
    db::Material::MapValue m;
    m.blendFactor = r.BD();
    m.projection = r.RC();
    m.tiling = r.RC();
    m.autoTransform = r.RC();
    for (double& d : m.transform)
        d = r.BD();
    m.source = r.RC();
    // A file map is followed by its name and a scene map by nothing. Other sources carry data this
    // function cannot step over, so it throws rather than let the next field start at a wrong bit.
    if (m.source == db::Material::MapValue::kFile)
        m.fileName = s.T();
    else if (m.source != db::Material::MapValue::kScene)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("procedural material map"));
    return m;
}

void readMaterial(DwgStreams& s, db::Material* m)
{
    BitReader& r = s.dat;
    m->setName(s.T());
    m->setDescription(s.T());
    m->setAmbient(readMaterialColor(r));
    m->setDiffuse(readMaterialColor(r));
    m->setDiffuseMap(readMaterialMap(s));
    m->setSpecular(readMaterialColor(r));
    m->setSpecularMap(readMaterialMap(s));
    m->setGlossFactor(r.BD());
    m->setReflectionMap(readMaterialMap(s));
    m->setOpacity(r.BD());
    m->setOpacityMap(readMaterialMap(s));
    m->setBumpMap(readMaterialMap(s));
    m->setRefractionIndex(r.BD());
    m->setRefractionMap(readMaterialMap(s));
    // Before 2007 the record ends here, and the remaining properties keep their defaults.
    if (!s.r2007())
        return;
    m->setTranslucence(r.BD());
    m->setSelfIllumination(r.BD());
    m->setReflectivity(r.BD());
    m->setIlluminationModel(int(r.BL()));
    m->setChannelFlags(int(r.BL()));
    m->setMode(int(r.BL()));
}

} // namespace

// Each of these reads to the end of its data, or is kept as a proxy (its row says so).

void DwgReader::Impl::readVisualStyle(DwgRecordRead& rec, db::VisualStyle& vs)
{
    DwgStreams& s = rec.s;
    // Taken before the style's own text is read: from 2007 on, the end is the current position of
    // the string stream, which reading text moves. Without strings it is one bit before the
    // handles, so handles at bit 800 put the end at 799; before 2007 it would be 800.
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    // Handles have their own stream, so reading them first does not move the data position, and
    // the final check can also tell whether they were overrun.
    readHandles(rec);
    if (s.r2010())
        readVisualStyleProperties(s, &vs);
    else
        readVisualStyleFixed(s, &vs);
    // The data must stop exactly at dataEnd, as a bit too few or too many means the layout was
    // misjudged. The style is already filled by then, so after the throw its contents must not be
    // used.
    if (!readToDataEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("data left over"));
}

// Reads a material between the same end computation and end check as a visual style. A procedural
// map throws earlier, from inside readMaterial, and leaves the material partly filled.
void DwgReader::Impl::readMaterialObject(DwgRecordRead& rec, db::Material& m)
{
    DwgStreams& s = rec.s;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readHandles(rec);
    readMaterial(s, &m);
    if (!readToDataEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("data left over"));
}

// Reads the sun in one layout for all versions. The class version is stored but selects nothing,
// so a record laid out differently shows up only through the end check or a failing read.
void DwgReader::Impl::readSun(DwgRecordRead& rec, db::Sun& sun)
{
    DwgStreams& s = rec.s;
    BitReader& r = s.dat;
    const uint64_t dataEnd = objectDataEnd(s, objHandleBit);
    readHandles(rec);
    sun.setClassVersion(int(r.BL()));
    sun.setOn(r.B());
    sun.setSunColor(s.CMC());
    sun.setIntensity(r.BD());
    sun.setCastsShadows(r.B());
    sun.setJulianDay(int(r.BL()));
    sun.setTimeMs(int(r.BL()));
    sun.setDaylightSaving(r.B());
    sun.setShadowType(int(r.BL()));
    sun.setShadowMapSize(r.BS());
    sun.setShadowSoftness(r.RC());
    if (!readToDataEnd(s, dataEnd))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("data left over"));
}

} // namespace cad::dwg
