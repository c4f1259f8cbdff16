#include "cad/db/Light.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Light, Entity, "AcDbLight", "LIGHT")

CAD_DB_SETTER(Light, setClassVersion, int, m_classVersion)
CAD_DB_SETTER(Light, setName, const QString&, m_name)
CAD_DB_SETTER(Light, setLightType, LightType, m_type)
CAD_DB_SETTER(Light, setOn, bool, m_on)
CAD_DB_SETTER(Light, setLightColor, const cm::Color&, m_lightColor)
CAD_DB_SETTER(Light, setPlottable, bool, m_plotGlyph)
CAD_DB_SETTER(Light, setIntensity, double, m_intensity)
CAD_DB_SETTER(Light, setPosition, const ge::Point3d&, m_position)
CAD_DB_SETTER(Light, setTargetLocation, const ge::Point3d&, m_target)
CAD_DB_SETTER(Light, setAttenuationType, AttenuationType, m_attenType)
CAD_DB_SETTER(Light, setUseAttenuationLimits, bool, m_useLimits)
CAD_DB_SETTER(Light, setAttenuationStartLimit, double, m_attenStart)
CAD_DB_SETTER(Light, setAttenuationEndLimit, double, m_attenEnd)
CAD_DB_SETTER(Light, setHotspotAngle, double, m_hotspot)
CAD_DB_SETTER(Light, setFalloffAngle, double, m_falloff)
CAD_DB_SETTER(Light, setCastShadows, bool, m_castShadows)
CAD_DB_SETTER(Light, setShadowType, int, m_shadowType)
CAD_DB_SETTER(Light, setShadowMapSize, int, m_shadowMapSize)
CAD_DB_SETTER(Light, setShadowMapSoftness, int, m_shadowSoftness)

bool Light::getGeomExtents(ge::Extents3d&) const { return false; }

void Light::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    m_position = x * m_position;
    m_target = x * m_target;
}

void Light::getGripPoints(ge::Point3dArray& grips) const
{
    grips.push_back(m_position);
    if (m_type != kPointLight)
        grips.push_back(m_target);
}

void Light::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    assertWriteEnabled();
    for (int i : indices) {
        if (i == 0)
            m_position += offset;
        else if (i == 1 && m_type != kPointLight)
            m_target += offset;
    }
}

bool Light::worldDraw(gi::WorldDraw*) const { return true; }

} // namespace cad::db
