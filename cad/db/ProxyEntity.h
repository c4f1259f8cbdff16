#pragma once

// Objects and entities of classes the core does not model, kept as read so that a writer
// can write them back: the class they belong to and their data as stored in the file.

#include "cad/db/Entity.h"

#include <QByteArray>

namespace cad::db {

// The stored form of an object of an unmodelled class.
struct ProxyData {
    QString dxfName;          // class DXF name, e.g. "WIPEOUT"
    QString className;        // class name, e.g. "AcDbWipeout"
    QString appName;          // application that defined the class
    int proxyFlags = 0;       // proxy capability flags of the class
    int fileVersion = -1;     // cad::dwg::FileVersion the data was read from (-1: none)
    int maintenanceVersion = 0;
    int objectType = 0;       // type number in that file
    QByteArray record;        // the whole object record as stored (after its size field)
    uint64_t recordBits = 0;  // bits of the record that are data (before the handle stream)
    QByteArray graphics;      // proxy graphics, when the file had them
    // Entities: bits of the record where the class's own data and own handles begin, after
    // the common entity data and handles (0: not known).
    uint64_t ownDataBit = 0, ownHandlesBit = 0;
    bool operator==(const ProxyData&) const = default;
};

class ProxyEntity : public Entity {
    CAD_DB_DECLARE_MEMBERS(ProxyEntity)
public:
    ProxyEntity() = default;
    const ProxyData& proxyData() const { return m_data; }
    void setProxyData(const ProxyData& d);
    const QString& originalDxfName() const { return m_data.dxfName; }
    const QString& originalClassName() const { return m_data.className; }

    // Extents and display from the proxy graphics (extents record, circles, arcs,
    // polylines and polygons); none without graphics.
    bool getGeomExtents(ge::Extents3d& extents) const override;
    bool worldDraw(gi::WorldDraw* wd) const override;

private:
    // The frame of a raster image kept from a file, closed; false for other kinds.
    bool imageFrame(ge::Point3dArray& frame) const;
    // The picture of a raster image whose file is found; false when none is drawn.
    bool drawImagePicture(gi::WorldDraw* wd) const;

    ProxyData m_data;
};

class ProxyObject : public Object {
    CAD_DB_DECLARE_MEMBERS(ProxyObject)
public:
    ProxyObject() = default;
    const ProxyData& proxyData() const { return m_data; }
    void setProxyData(const ProxyData& d);
    const QString& originalDxfName() const { return m_data.dxfName; }
    const QString& originalClassName() const { return m_data.className; }

private:
    ProxyData m_data;
};

} // namespace cad::db
