#pragma once

// Objects and entities of classes the core does not model, kept as read so that a writer
// can write them back: the class they belong to and their data as stored in the file.

#include "cad/db/Entity.h"
#include "cad/ge/Point2d.h"

#include <QByteArray>

#include <memory>
#include <optional>
#include <vector>

namespace cad::db {

// A raster image kept as a record of a class the core does not model: where it lies, how
// it is shown and clipped, and the definition that names its file. The file reader decodes
// it from the record when it reads one.
struct KeptImage {
    enum Display : uint16_t { kShow = 1, kShowUnaligned = 2, kUseClip = 4, kTransparent = 8 };
    ge::Point3d origin;               // lower left corner of the picture
    ge::Vector3d u, v;                // one pixel to the right and one pixel up
    double width = 0.0, height = 0.0; // size in pixels
    uint16_t display = 0;
    bool clipping = false;
    uint8_t brightness = 50, contrast = 50, fade = 0;
    bool clipInverted = false; // shown outside the boundary (2010 and later)
    // Clip boundary in pixels: (-0.5, -0.5) is the top left corner of the picture, y grows
    // downwards; a rectangle comes as its four corners. Empty when none was read.
    std::vector<ge::Point2d> boundary;
    uint64_t definition = 0; // handle of the image definition (0: none)

    // A point given in pixels as the boundary is, in drawing coordinates.
    ge::Point3d pixelToWorld(const ge::Point2d& p) const { return origin + u * (p.x + 0.5) + v * (height - 0.5 - p.y); }
    bool operator==(const KeptImage&) const = default;
};

// A SHAPE entity kept as its record: where it lies and which shape of which shape file
// (the text style record that names the file) it draws. Decoded by the file reader.
struct KeptShape {
    ge::Point3d position;
    double size = 1.0;
    double rotation = 0.0; // radians
    double widthFactor = 1.0;
    double oblique = 0.0; // radians
    double thickness = 0.0;
    ge::Vector3d normal = ge::Vector3d::kZAxis();
    int number = 0;     // the shape's number in its file
    uint64_t style = 0; // handle of the text style of the shape file (0: none)
    bool operator==(const KeptShape&) const = default;
};

// The stored form of an object of an unmodelled class.
struct ProxyData {
    QString dxfName;      // class DXF name, e.g. "WIPEOUT"
    QString className;    // class name, e.g. "AcDbWipeout"
    QString appName;      // application that defined the class
    int proxyFlags = 0;   // proxy capability flags of the class
    int fileVersion = -1; // cad::dwg::FileVersion the data was read from (-1: none)
    int maintenanceVersion = 0;
    int objectType = 0;      // type number in that file
    QByteArray record;       // the whole object record as stored (after its size field)
    uint64_t recordBits = 0; // bits of the record that are data (before the handle stream)
    QByteArray graphics;     // proxy graphics, when the file had them
    // Entities: bits of the record where the class's own data and own handles begin, after
    // the common entity data and handles (0: not known).
    uint64_t ownDataBit = 0, ownHandlesBit = 0;
    // Decoded from the record when read: the image of an IMAGE record whose placement
    // parses, the file an IMAGEDEF record names when it parses.
    std::optional<KeptImage> image;
    std::optional<QString> imageFile;
    std::optional<KeptShape> shape; // of a SHAPE record whose placement parses
    // A DBCOLOR record: the colour-book colour it holds, when it parses. An entity: the
    // colour-book colour it names by such a record (its colour holds the RGB only).
    std::optional<cm::Color> bookColor;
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
    // The strokes of a kept SHAPE in world coordinates, from its shape file found as text
    // fonts are; none when the file or the shape is not found. Kept until the shape, its
    // style's file, the drawing or the fonts change.
    struct ShapeStrokes;
    std::shared_ptr<const ShapeStrokes> shapeStrokes() const;
    // The picture of a raster image whose file is found; false when none is drawn.
    bool drawImagePicture(gi::WorldDraw* wd) const;

    ProxyData m_data;
    mutable std::shared_ptr<const ShapeStrokes> m_shapeStrokes;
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
