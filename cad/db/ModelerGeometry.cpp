/*
 * Keeps a solid or body as its modeler data plus one accumulated transform, and draws it from the
 * edges decoded by acisSketch. sketch() is the common path: it decodes the data on each call and
 * applies the transform, and both extents and drawing build on its result.
 */
#include "cad/db/ModelerGeometry.h"

#include "cad/db/detail/AcisBody.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

namespace cad::db {

CAD_DB_DEFINE_ABSTRACT(ModelerGeometry, Entity, "AcDbModelerGeometry")
CAD_DB_DEFINE_MEMBERS(Solid3d, ModelerGeometry, "AcDb3dSolid", "3DSOLID")
CAD_DB_DEFINE_MEMBERS(Body, ModelerGeometry, "AcDbBody", "BODY")

ge::Extents3d ModelerSketch::extents() const
{
    ge::Extents3d ext;
    for (const ge::Point3d& p : points)
        ext.addPoint(p);
    for (const ge::Point3dArray& e : edges)
        for (const ge::Point3d& p : e)
            ext.addPoint(p);
    return ext;
}

void ModelerGeometry::setModelerData(const QByteArray& data, bool binary, int version)
{
    assertWriteEnabled();
    m_data = data;
    m_binary = binary;
    m_version = version;
    // The old transform belonged to the replaced data, so the new data starts from identity.
    m_modelerXform = ge::Matrix3d();
}

CAD_DB_SETTER(ModelerGeometry, setWireframe, const ModelerWireframe&, m_wireframe)
CAD_DB_SETTER(ModelerGeometry, setRevisionGuid, const QString&, m_guid)
CAD_DB_SETTER(ModelerGeometry, setHasUnkeptData, bool, m_unkept)
CAD_DB_SETTER(ModelerGeometry, setHistoryId, const ObjectId&, m_history)

ModelerSketch ModelerGeometry::sketch() const
{
    ModelerSketch sk;
    if (m_data.isEmpty())
        return sk;
    sk = detail::acisSketch(m_data, m_binary);
    // The zero tolerance lets even a tiny transform through.
    if (!m_modelerXform.isIdentity(ge::Tol(0.0, 0.0))) {
        for (ge::Point3d& p : sk.points)
            p = m_modelerXform * p;
        for (ge::Point3dArray& e : sk.edges)
            for (ge::Point3d& p : e)
                p = m_modelerXform * p;
    }
    return sk;
}

bool ModelerGeometry::getGeomExtents(ge::Extents3d& extents) const
{
    const ge::Extents3d e = sketch().extents();
    // Without any points the caller's extents stay untouched.
    if (!e.isValidExtents())
        return false;
    extents = e;
    return true;
}

void ModelerGeometry::transformBy(const ge::Matrix3d& xform)
{
    assertWriteEnabled();
    // The data itself is not rewritten. The newest transform goes on the left and so acts last: a
    // move by 10 in X, then a scale by 2, takes x = 1 to 22.
    m_modelerXform = xform * m_modelerXform;
}

bool ModelerGeometry::worldDraw(gi::WorldDraw* wd) const
{
    const ModelerSketch sk = sketch();
    for (const ge::Point3dArray& e : sk.edges)
        if (e.size() >= 2)
            wd->geometry().polyline(int(e.size()), e.data());
    // The kept wires do not follow m_modelerXform, so they are used only while it is identity.
    if (!sk.edges.empty() || !m_modelerXform.isIdentity(ge::Tol(0.0, 0.0)))
        return true;
    // A body without readable edges shows the wires the file kept for it.
    for (const ModelerWire& w : m_wireframe.wires)
        if (w.points.size() >= 2 && !w.hasTransform)
            wd->geometry().polyline(int(w.points.size()), w.points.data());
    return true;
}

void ModelerGeometry::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    v.visit(m_history, ReferenceKind::SoftOwner);
}

} // namespace cad::db
