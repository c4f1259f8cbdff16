/*
 * Registers the Sun class under its names and generates its setters by macro, each line tying one
 * setter to its argument type and the member behind it.
 */
#include "cad/db/Sun.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

// Object is the direct base, the same one the class declaration gives.
CAD_DB_DEFINE_MEMBERS(Sun, Object, "AcDbSun", "SUN")

CAD_DB_SETTER(Sun, setClassVersion, int, m_classVersion)
CAD_DB_SETTER(Sun, setOn, bool, m_on)
CAD_DB_SETTER(Sun, setSunColor, const cm::Color&, m_color)
CAD_DB_SETTER(Sun, setIntensity, double, m_intensity)
CAD_DB_SETTER(Sun, setCastsShadows, bool, m_shadows)
CAD_DB_SETTER(Sun, setJulianDay, int, m_julianDay)
CAD_DB_SETTER(Sun, setTimeMs, int, m_timeMs)
CAD_DB_SETTER(Sun, setDaylightSaving, bool, m_daylightSaving)
CAD_DB_SETTER(Sun, setShadowType, int, m_shadowType)
CAD_DB_SETTER(Sun, setShadowMapSize, int, m_shadowMapSize)
CAD_DB_SETTER(Sun, setShadowSoftness, int, m_shadowSoftness)

} // namespace cad::db
