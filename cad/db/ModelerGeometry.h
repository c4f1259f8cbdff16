#pragma once

#include "cad/db/Entity.h"

#include <QByteArray>
#include <QString>

namespace cad::db {

// One wire of the display data a file keeps beside a body.
struct ModelerWire {
    int type = 0;
    int32_t selectionMarker = 0;
    uint32_t color = 0;
    int32_t acisIndex = 0;
    ge::Point3dArray points;
    bool hasTransform = false;
    ge::Vector3d axisX, axisY, axisZ, translation;
    ge::Vector3d scale;
    bool hasRotation = false, hasReflection = false, hasShear = false;
    bool operator==(const ModelerWire&) const = default;
};

struct ModelerSilhouette {
    uint32_t viewportId = 0;
    ge::Point3d target;
    ge::Vector3d direction, up;
    bool perspective = false;
    bool hasWires = false;
    std::vector<ModelerWire> wires;
    bool operator==(const ModelerSilhouette&) const = default;
};

// Display data derived from the body (isoline count, wires, silhouettes), kept as read so
// that a save gives it back.
struct ModelerWireframe {
    bool present = false;
    ge::Point3d point;
    uint32_t isolines = 0;
    bool hasSilhouettes = false;
    std::vector<ModelerWire> wires;
    std::vector<ModelerSilhouette> silhouettes;
    bool operator==(const ModelerWireframe&) const = default;
};

// What a body reduces to for drawing: its vertices and its edges (lines, arcs, sampled
// curves), in the body's own coordinates.
struct ModelerSketch {
    ge::Point3dArray points;
    std::vector<ge::Point3dArray> edges; // polylines
    ge::Extents3d extents() const;
};

// Base of the entities that hold a modeler body (regions, solids, bodies). The body is kept
// as stored (SAT text or SAB binary); no modeling is done on it. Drawing and extents come
// from the vertices and edges the body lists.
class ModelerGeometry : public Entity {
    CAD_DB_DECLARE_ABSTRACT(ModelerGeometry)
public:
    // Body as stored: version 1 is SAT text (already decoded from the file's encoding),
    // version 2 SAB binary.
    const QByteArray& modelerData() const { return m_data; }
    bool isBinaryModelerData() const { return m_binary; }
    int modelerVersion() const { return m_version; }
    bool hasModelerData() const { return !m_data.isEmpty(); }
    void setModelerData(const QByteArray& data, bool binary, int version = 1);
    // Transformation applied since the body was set; the stored body does not include it.
    const ge::Matrix3d& modelerTransform() const { return m_modelerXform; }

    const ModelerWireframe& wireframe() const { return m_wireframe; }
    void setWireframe(const ModelerWireframe& w);
    // Identifier of the body's revision (files from 2013 on link bodies by it).
    const QString& revisionGuid() const { return m_guid; }
    void setRevisionGuid(const QString& guid);
    // A file held data next to the body that is not kept (e.g. material mappings); such
    // an entity cannot be saved truthfully in another layout.
    bool hasUnkeptData() const { return m_unkept; }
    void setHasUnkeptData(bool unkept);
    ObjectId historyId() const { return m_history; }
    void setHistoryId(const ObjectId& id);

    // Vertices and edges of the body in world coordinates (empty for an unreadable body).
    ModelerSketch sketch() const;

    bool getGeomExtents(ge::Extents3d& extents) const override;
    void transformBy(const ge::Matrix3d& xform) override;
    bool worldDraw(gi::WorldDraw* wd) const override;
    void visitReferences(ReferenceVisitor& v) override;

protected:
    ModelerGeometry() = default;

private:
    QByteArray m_data;
    bool m_binary = false;
    int m_version = 1;
    ge::Matrix3d m_modelerXform;
    ModelerWireframe m_wireframe;
    QString m_guid;
    bool m_unkept = false;
    ObjectId m_history;
};

// A 3-D solid.
class Solid3d : public ModelerGeometry {
    CAD_DB_DECLARE_MEMBERS(Solid3d)
public:
    Solid3d() = default;
};

// A modeler body that is neither a solid nor a region.
class Body : public ModelerGeometry {
    CAD_DB_DECLARE_MEMBERS(Body)
public:
    Body() = default;
};

} // namespace cad::db
