/*
 * Defines the write side of a render material: every setter comes from CAD_DB_SETTER, which is
 * given the method, its argument type and the one member it writes. As a single member is named
 * each time, setting a map leaves the channel flags and the matching colour alone, and a caller
 * who wants them in step sets both.
 */
#include "cad/db/Material.h"

#include "cad/db/detail/Setters.h"

namespace cad::db {

// Object is the base class named in the header; the strings are the class name and the DXF name.
CAD_DB_DEFINE_MEMBERS(Material, Object, "AcDbMaterial", "MATERIAL")

CAD_DB_SETTER(Material, setName, const QString&, m_name)
CAD_DB_SETTER(Material, setDescription, const QString&, m_description)
CAD_DB_SETTER(Material, setAmbient, const ColorValue&, m_ambient)
CAD_DB_SETTER(Material, setDiffuse, const ColorValue&, m_diffuse)
CAD_DB_SETTER(Material, setDiffuseMap, const MapValue&, m_diffuseMap)
CAD_DB_SETTER(Material, setSpecular, const ColorValue&, m_specular)
CAD_DB_SETTER(Material, setSpecularMap, const MapValue&, m_specularMap)
CAD_DB_SETTER(Material, setGlossFactor, double, m_gloss)
CAD_DB_SETTER(Material, setReflectionMap, const MapValue&, m_reflectionMap)
CAD_DB_SETTER(Material, setOpacity, double, m_opacity)
CAD_DB_SETTER(Material, setOpacityMap, const MapValue&, m_opacityMap)
CAD_DB_SETTER(Material, setBumpMap, const MapValue&, m_bumpMap)
CAD_DB_SETTER(Material, setRefractionIndex, double, m_refractionIndex)
CAD_DB_SETTER(Material, setRefractionMap, const MapValue&, m_refractionMap)
CAD_DB_SETTER(Material, setTranslucence, double, m_translucence)
CAD_DB_SETTER(Material, setSelfIllumination, double, m_selfIllumination)
CAD_DB_SETTER(Material, setReflectivity, double, m_reflectivity)
CAD_DB_SETTER(Material, setIlluminationModel, int, m_illuminationModel)
CAD_DB_SETTER(Material, setChannelFlags, int, m_channelFlags)
CAD_DB_SETTER(Material, setMode, int, m_mode)

} // namespace cad::db
