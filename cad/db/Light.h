#pragma once

#include "cad/db/Entity.h"

namespace cad::db {

// Light source of a rendered view: distant, point or spot light. Lights are not drawn in
// the plan (their glyphs stay hidden); they keep their data for renderers and saves.
class Light : public Entity {
    CAD_DB_DECLARE_MEMBERS(Light)
public:
    enum LightType { kDistantLight = 1, kPointLight = 2, kSpotLight = 3 };
    enum AttenuationType { kAttenNone = 0, kAttenInverseLinear = 1, kAttenInverseSquare = 2 };

    Light() = default;

    int classVersion() const { return m_classVersion; }
    void setClassVersion(int v);
    QString name() const { return m_name; }
    void setName(const QString& name);
    LightType lightType() const { return m_type; }
    void setLightType(LightType t);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    cm::Color lightColor() const { return m_lightColor; }
    void setLightColor(const cm::Color& c);
    bool isPlottable() const { return m_plotGlyph; }
    void setPlottable(bool on);
    double intensity() const { return m_intensity; }
    void setIntensity(double v);
    ge::Point3d position() const { return m_position; }
    void setPosition(const ge::Point3d& p);
    ge::Point3d targetLocation() const { return m_target; }
    void setTargetLocation(const ge::Point3d& p);
    AttenuationType attenuationType() const { return m_attenType; }
    void setAttenuationType(AttenuationType t);
    bool useAttenuationLimits() const { return m_useLimits; }
    void setUseAttenuationLimits(bool on);
    double attenuationStartLimit() const { return m_attenStart; }
    void setAttenuationStartLimit(double v);
    double attenuationEndLimit() const { return m_attenEnd; }
    void setAttenuationEndLimit(double v);
    // Cone angles of spot lights (radians).
    double hotspotAngle() const { return m_hotspot; }
    void setHotspotAngle(double a);
    double falloffAngle() const { return m_falloff; }
    void setFalloffAngle(double a);
    bool castShadows() const { return m_castShadows; }
    void setCastShadows(bool on);
    int shadowType() const { return m_shadowType; }
    void setShadowType(int t);
    int shadowMapSize() const { return m_shadowMapSize; }
    void setShadowMapSize(int s);
    int shadowMapSoftness() const { return m_shadowSoftness; }
    void setShadowMapSoftness(int s);

    // No extents: nothing is drawn.
    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    // Grips: the position and, for spot and distant lights, the target.
    void getGripPoints(ge::Point3dArray& gripPoints) const override;
    void moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset) override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    int m_classVersion = 1;
    QString m_name;
    LightType m_type = kPointLight;
    bool m_on = true;
    cm::Color m_lightColor = cm::Color::fromIndex(7);
    bool m_plotGlyph = false;
    double m_intensity = 1.0;
    ge::Point3d m_position;
    ge::Point3d m_target{0.0, 0.0, -1.0};
    AttenuationType m_attenType = kAttenNone;
    bool m_useLimits = false;
    double m_attenStart = 1.0;
    double m_attenEnd = 10.0;
    double m_hotspot = 0.7853981633974483;
    double m_falloff = 0.8726646259971648;
    bool m_castShadows = true;
    int m_shadowType = 0;
    int m_shadowMapSize = 256;
    int m_shadowSoftness = 1;
};

} // namespace cad::db
