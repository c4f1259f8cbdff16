#pragma once

#include "cad/db/Object.h"

#include <QString>

#include <array>
#include <cstdint>

namespace cad::db {

// A render material of the "ACAD_MATERIAL" dictionary: its colours and the maps of its
// channels (diffuse, specular, reflection, opacity, bump, refraction).
class Material : public Object {
    CAD_DB_DECLARE_MEMBERS(Material)
public:
    // A channel colour: the object's own (kUseCurrent) or its own value (kOverride).
    struct ColorValue {
        enum Method { kUseCurrent = 0, kOverride = 1 };
        int method = kUseCurrent;
        double factor = 1.0;
        uint32_t rgb = 0; // packed colour, with kOverride
        bool operator==(const ColorValue&) const = default;
    };
    // A channel map: its image file (source kFile) and how it is placed on faces.
    struct MapValue {
        enum Source { kScene = 0, kFile = 1 };
        enum Projection { kPlanar = 1, kBox = 2, kCylinder = 3, kSphere = 4 };
        enum Tiling { kTile = 1, kCrop = 2, kClamp = 3 };
        double blendFactor = 1.0;
        int projection = kBox;
        int tiling = kTile;
        int autoTransform = 1;
        std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; // rows of a 4x4 matrix
        int source = kScene;
        QString fileName;
        bool operator==(const MapValue&) const = default;
    };
    // Channels the material uses.
    enum ChannelFlags {
        kUseDiffuse = 1,
        kUseSpecular = 2,
        kUseReflection = 4,
        kUseOpacity = 8,
        kUseBump = 16,
        kUseRefraction = 32,
        kUseAll = 127
    };

    Material() = default;

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& description() const { return m_description; }
    void setDescription(const QString& d);

    ColorValue ambient() const { return m_ambient; }
    void setAmbient(const ColorValue& c);
    ColorValue diffuse() const { return m_diffuse; }
    void setDiffuse(const ColorValue& c);
    MapValue diffuseMap() const { return m_diffuseMap; }
    void setDiffuseMap(const MapValue& m);
    ColorValue specular() const { return m_specular; }
    void setSpecular(const ColorValue& c);
    MapValue specularMap() const { return m_specularMap; }
    void setSpecularMap(const MapValue& m);
    double glossFactor() const { return m_gloss; }
    void setGlossFactor(double v);
    MapValue reflectionMap() const { return m_reflectionMap; }
    void setReflectionMap(const MapValue& m);
    double opacity() const { return m_opacity; }
    void setOpacity(double v);
    MapValue opacityMap() const { return m_opacityMap; }
    void setOpacityMap(const MapValue& m);
    MapValue bumpMap() const { return m_bumpMap; }
    void setBumpMap(const MapValue& m);
    double refractionIndex() const { return m_refractionIndex; }
    void setRefractionIndex(double v);
    MapValue refractionMap() const { return m_refractionMap; }
    void setRefractionMap(const MapValue& m);

    // Kept by drawings of 2007 on.
    double translucence() const { return m_translucence; }
    void setTranslucence(double v);
    double selfIllumination() const { return m_selfIllumination; }
    void setSelfIllumination(double v);
    double reflectivity() const { return m_reflectivity; }
    void setReflectivity(double v);
    int illuminationModel() const { return m_illuminationModel; }
    void setIlluminationModel(int m);
    int channelFlags() const { return m_channelFlags; }
    void setChannelFlags(int flags);
    // 0: realistic; other modes carry procedural data the core does not hold.
    int mode() const { return m_mode; }
    void setMode(int m);

private:
    QString m_name;
    QString m_description;
    ColorValue m_ambient;
    ColorValue m_diffuse;
    MapValue m_diffuseMap;
    ColorValue m_specular;
    MapValue m_specularMap;
    double m_gloss = 0.5;
    MapValue m_reflectionMap;
    double m_opacity = 1.0;
    MapValue m_opacityMap;
    MapValue m_bumpMap;
    double m_refractionIndex = 1.0;
    MapValue m_refractionMap;
    double m_translucence = 0.0;
    double m_selfIllumination = 0.0;
    double m_reflectivity = 0.0;
    int m_illuminationModel = 0;
    int m_channelFlags = kUseAll;
    int m_mode = 0;
};

} // namespace cad::db
