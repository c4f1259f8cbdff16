#pragma once

#include "cad/cm/Color.h"
#include "cad/db/Object.h"

#include <QString>

#include <vector>

namespace cad::db {

// A named set of face, edge and display settings a viewport shows its drawing with (the
// "ACAD_VISUALSTYLE" dictionary). The settings are properties by number; drawings of
// 2013 on keep all of them, older ones the face, edge and display settings up to
// kDisplayShadowType.
class VisualStyle : public Object {
    CAD_DB_DECLARE_MEMBERS(VisualStyle)
public:
    enum Property {
        kFaceLightingModel = 0,
        kFaceLightingQuality,
        kFaceColorMode,
        kFaceModifier,
        kFaceOpacity,
        kFaceSpecular,
        kFaceMonoColor,
        kEdgeModel,
        kEdgeStyle,
        kEdgeIntersectionColor,
        kEdgeObscuredColor,
        kEdgeObscuredLinePattern,
        kEdgeIntersectionLinePattern,
        kEdgeCreaseAngle,
        kEdgeModifier,
        kEdgeColor,
        kEdgeOpacity,
        kEdgeWidth,
        kEdgeOverhang,
        kEdgeJitterAmount,
        kEdgeSilhouetteColor,
        kEdgeSilhouetteWidth,
        kEdgeHaloGap,
        kEdgeIsolines,
        kEdgeHidePrecision,
        kDisplayStyle,
        kDisplayBrightness,
        kDisplayShadowType,
        kUseDrawOrder,
        kViewportTransparency,
        kLightingEnabled,
        kPosterizeEffect,
        kMonoEffect,
        kBlurEffect,
        kPencilEffect,
        kBloomEffect,
        kPastelEffect,
        kBlurAmount,
        kPencilAngle,
        kPencilScale,
        kPencilPattern,
        kPencilColor,
        kBloomThreshold,
        kBloomRadius,
        kTintColor,
        kFaceAdjustment,
        kPostContrast,
        kPostBrightness,
        kPostPower,
        kTintEffect,
        kBloomIntensity,
        kColor,
        kTransparency,
        kEdgeWiggleAmount,
        kEdgeTexturePath,
        kDepthOfField,
        kFocusDistance,
        kFocusWidth,
        kPropertyCount
    };
    // Properties up to here are the ones every version holds.
    static constexpr int kBasicPropertyCount = kDisplayShadowType + 1;

    enum ValueKind { kIntValue, kDoubleValue, kBoolValue, kColorValue, kStringValue };
    static ValueKind valueKind(int property);

    // Face modifier bits.
    enum { kFaceOpacityFlag = 1, kFaceSpecularFlag = 2 };

    // A property value: the member of its kind (booleans in intValue) and how it applies
    // (1: set in this style; 0: inherited; 2: the property's own operation).
    struct Value {
        int intValue = 0;
        double doubleValue = 0.0;
        cm::Color color;
        QString text;
        int operation = 1;
        bool operator==(const Value&) const = default;
    };

    VisualStyle();

    const QString& description() const { return m_description; }
    void setDescription(const QString& d);
    // Kind of style (0 flat, 1 flat with edges, 2 Gouraud ... 25 custom ...).
    int styleType() const { return m_type; }
    void setStyleType(int t);
    bool isInternalUseOnly() const { return m_internal; }
    void setInternalUseOnly(bool on);
    int extLightingModel() const { return m_extLighting; }
    void setExtLightingModel(int m);
    // Edge style application of 2007 drawings.
    int edgeStyleApply() const { return m_edgeStyleApply; }
    void setEdgeStyleApply(int v);
    // A value of the 2007 layout without a known use, kept for saves.
    double reserved2007() const { return m_reserved2007; }
    void setReserved2007(double v);

    // Number of properties held (kBasicPropertyCount or kPropertyCount).
    int propertyCount() const { return int(m_props.size()); }
    // The value of a property; a default value for one not held.
    Value property(int p) const;
    void setProperty(int p, const Value& v);
    int intProperty(int p) const { return property(p).intValue; }
    double doubleProperty(int p) const { return property(p).doubleValue; }
    cm::Color colorProperty(int p) const { return property(p).color; }
    QString stringProperty(int p) const { return property(p).text; }
    // Drops the properties from count on (not below kBasicPropertyCount).
    void setPropertyCount(int count);
    // Holds these properties, as many as setPropertyCount allows.
    void setProperties(std::vector<Value>&& props);

private:
    QString m_description;
    int m_type = 0;
    bool m_internal = false;
    int m_extLighting = 0;
    int m_edgeStyleApply = 0;
    double m_reserved2007 = 0.0;
    std::vector<Value> m_props;
};

} // namespace cad::db
