#pragma once

#include "cad/cm/Color.h"
#include "cad/db/Object.h"

namespace cad::db {

// The sun of a viewport's lighting: its colour and intensity, the date and time that
// place it, and how it casts shadows.
class Sun : public Object {
    CAD_DB_DECLARE_MEMBERS(Sun)
public:
    enum ShadowType { kRayTraced = 0, kShadowMaps = 1 };

    Sun() = default;

    int classVersion() const { return m_classVersion; }
    void setClassVersion(int v);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    cm::Color sunColor() const { return m_color; }
    void setSunColor(const cm::Color& c);
    double intensity() const { return m_intensity; }
    void setIntensity(double v);
    bool castsShadows() const { return m_shadows; }
    void setCastsShadows(bool on);
    // Julian day number of the date.
    int julianDay() const { return m_julianDay; }
    void setJulianDay(int day);
    // Time of day in milliseconds after midnight.
    int timeMs() const { return m_timeMs; }
    void setTimeMs(int ms);
    bool isDaylightSaving() const { return m_daylightSaving; }
    void setDaylightSaving(bool on);
    // A ShadowType.
    int shadowType() const { return m_shadowType; }
    void setShadowType(int t);
    int shadowMapSize() const { return m_shadowMapSize; }
    void setShadowMapSize(int size);
    int shadowSoftness() const { return m_shadowSoftness; }
    void setShadowSoftness(int softness);

private:
    int m_classVersion = 1;
    bool m_on = true;
    cm::Color m_color = cm::Color::fromIndex(7);
    double m_intensity = 1.0;
    bool m_shadows = true;
    int m_julianDay = 2454000;
    int m_timeMs = 54000000;
    bool m_daylightSaving = false;
    int m_shadowType = kRayTraced;
    int m_shadowMapSize = 256;
    int m_shadowSoftness = 1;
};

} // namespace cad::db
