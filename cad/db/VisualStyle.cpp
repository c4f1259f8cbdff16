#include "cad/db/VisualStyle.h"

#include "cad/db/detail/Setters.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(VisualStyle, Object, "AcDbVisualStyle", "VISUALSTYLE")

CAD_DB_SETTER(VisualStyle, setDescription, const QString&, m_description)
CAD_DB_SETTER(VisualStyle, setStyleType, int, m_type)
CAD_DB_SETTER(VisualStyle, setInternalUseOnly, bool, m_internal)
CAD_DB_SETTER(VisualStyle, setExtLightingModel, int, m_extLighting)
CAD_DB_SETTER(VisualStyle, setEdgeStyleApply, int, m_edgeStyleApply)
CAD_DB_SETTER(VisualStyle, setReserved2007, double, m_reserved2007)

VisualStyle::ValueKind VisualStyle::valueKind(int p)
{
    switch (p) {
    case kFaceOpacity:
    case kFaceSpecular:
    case kEdgeCreaseAngle:
    case kEdgeOpacity:
    case kDisplayBrightness:
    case kPencilAngle:
    case kPencilScale:
    case kTransparency:
    case kFocusDistance:
    case kFocusWidth: return kDoubleValue;
    case kFaceMonoColor:
    case kEdgeIntersectionColor:
    case kEdgeObscuredColor:
    case kEdgeColor:
    case kEdgeSilhouetteColor:
    case kPencilColor:
    case kTintColor:
    case kColor: return kColorValue;
    case kEdgeHidePrecision:
    case kUseDrawOrder:
    case kViewportTransparency:
    case kLightingEnabled:
    case kPosterizeEffect:
    case kMonoEffect:
    case kBlurEffect:
    case kPencilEffect:
    case kBloomEffect:
    case kPastelEffect:
    case kFaceAdjustment:
    case kTintEffect:
    case kDepthOfField: return kBoolValue;
    case kEdgeTexturePath: return kStringValue;
    default: return kIntValue;
    }
}

VisualStyle::VisualStyle() : m_props(kBasicPropertyCount) {}

VisualStyle::Value VisualStyle::property(int p) const
{
    if (p < 0 || p >= int(m_props.size()))
        return Value{};
    return m_props[size_t(p)];
}

void VisualStyle::setProperty(int p, const Value& v)
{
    if (p < 0 || p >= kPropertyCount)
        return;
    assertWriteEnabled();
    if (p >= int(m_props.size()))
        m_props.resize(size_t(p) + 1);
    m_props[size_t(p)] = v;
}

void VisualStyle::setPropertyCount(int count)
{
    assertWriteEnabled();
    m_props.resize(size_t(std::clamp(count, int(kBasicPropertyCount), int(kPropertyCount))));
}

void VisualStyle::setProperties(std::vector<Value>&& props)
{
    assertWriteEnabled();
    m_props = std::move(props);
    m_props.resize(std::clamp(m_props.size(), size_t(kBasicPropertyCount), size_t(kPropertyCount)));
}

} // namespace cad::db
