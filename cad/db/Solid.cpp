#include "cad/db/Solid.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Solid, Entity, "AcDbSolid", "SOLID")
CAD_DB_DEFINE_MEMBERS(Trace, Solid, "AcDbTrace", "TRACE")
CAD_DB_DEFINE_MEMBERS(Face, Entity, "AcDbFace", "3DFACE")

namespace {
void solidCheckIndex(int i)
{
    if (i < 0 || i > 3)
        throw Error(ErrorCode::OutOfRange, QStringLiteral("corner %1").arg(i));
}
} // namespace

ge::Point3d Solid::getPointAt(int i) const
{
    solidCheckIndex(i);
    return detail::Ocs(m_normal).toWorld(m_pts[i]);
}

void Solid::setPointAt(int i, const ge::Point3d& w)
{
    solidCheckIndex(i);
    assertWriteEnabled();
    m_pts[i] = detail::Ocs(m_normal).toOcs(w);
}

ge::Point3d Solid::ocsPointAt(int i) const
{
    solidCheckIndex(i);
    return m_pts[i];
}

void Solid::setOcsPointAt(int i, const ge::Point3d& p)
{
    solidCheckIndex(i);
    assertWriteEnabled();
    m_pts[i] = p;
}

CAD_DB_SETTER(Solid, setThickness, double, m_thickness)

void Solid::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

ge::Point3dArray Solid::outline() const
{
    ge::Point3dArray p = {getPointAt(0), getPointAt(1), getPointAt(3), getPointAt(2)};
    if (p[2].isEqualTo(p[3]))
        p.pop_back();
    return p;
}

bool Solid::getGeomExtents(ge::Extents3d& extents) const
{
    extents = ge::Extents3d();
    for (int i = 0; i < 4; ++i) {
        extents.addPoint(getPointAt(i));
        if (m_thickness != 0.0)
            extents.addPoint(getPointAt(i) + m_normal * m_thickness);
    }
    return true;
}

void Solid::transformBy(const ge::Matrix3d& x)
{
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    detail::Ocs ocs(n);
    ge::Point3d w[4];
    for (int i = 0; i < 4; ++i)
        w[i] = x * getPointAt(i);
    assertWriteEnabled();
    m_thickness = (x * (m_normal * m_thickness)).dotProduct(n);
    m_normal = n;
    for (int i = 0; i < 4; ++i)
        m_pts[i] = ocs.toOcs(w[i]);
}

void Solid::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                           const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    ge::Point3dArray o = outline();
    if (mode == kOsModeEnd) {
        pts.insert(pts.end(), o.begin(), o.end());
        return;
    }
    detail::GeomPieces pieces;
    for (size_t i = 0; i < o.size(); ++i)
        pieces.push_back(detail::GeomPiece::segment(o[i], o[(i + 1) % o.size()]));
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, false);
}

void Solid::getGripPoints(ge::Point3dArray& g) const
{
    for (int i = 0; i < 4; ++i)
        g.push_back(getPointAt(i));
}

void Solid::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    detail::Ocs ocs(m_normal);
    ge::Point3d d = ocs.toOcs(ge::Point3d() + offset);
    assertWriteEnabled();
    for (int i : indices)
        if (i >= 0 && i < 4) {
            m_pts[i].x += d.x;
            m_pts[i].y += d.y;
        }
}

bool Solid::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray o = outline();
    gi::FillType saved = wd->subEntityTraits().fillType();
    wd->subEntityTraits().setFillType(gi::kFillAlways);
    wd->geometry().polygon(int(o.size()), o.data());
    wd->subEntityTraits().setFillType(saved);
    return true;
}

// ---- face ----------------------------------------------------------------------------

ge::Point3d Face::getVertexAt(int i) const
{
    solidCheckIndex(i);
    return m_pts[i];
}

void Face::setVertexAt(int i, const ge::Point3d& p)
{
    solidCheckIndex(i);
    assertWriteEnabled();
    m_pts[i] = p;
}

void Face::setEdgeVisibleAt(int i, bool visible)
{
    solidCheckIndex(i);
    assertWriteEnabled();
    m_invisible = visible ? (m_invisible & ~(1 << i)) : (m_invisible | (1 << i));
}

CAD_DB_SETTER(Face, setInvisibleEdgeFlags, int, m_invisible)

bool Face::getGeomExtents(ge::Extents3d& extents) const
{
    extents = ge::Extents3d();
    for (const ge::Point3d& p : m_pts)
        extents.addPoint(p);
    return true;
}

void Face::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    for (ge::Point3d& p : m_pts)
        p = x * p;
}

void Face::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                          const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    if (mode == kOsModeEnd) {
        pts.insert(pts.end(), m_pts, m_pts + 4);
        return;
    }
    for (int i = 0; i < 4; ++i)
        if (isEdgeVisibleAt(i))
            detail::pieceOsnap(detail::GeomPiece::segment(m_pts[i], m_pts[(i + 1) % 4]), mode, pick, last, pts, false);
}

void Face::getGripPoints(ge::Point3dArray& g) const { g.insert(g.end(), m_pts, m_pts + 4); }

void Face::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    assertWriteEnabled();
    for (int i : indices)
        if (i >= 0 && i < 4)
            m_pts[i] += offset;
}

bool Face::worldDraw(gi::WorldDraw* wd) const
{
    for (int i = 0; i < 4; ++i) {
        if (!isEdgeVisibleAt(i))
            continue;
        ge::Point3d e[2] = {m_pts[i], m_pts[(i + 1) % 4]};
        if (!e[0].isEqualTo(e[1]))
            wd->geometry().polyline(2, e);
    }
    return true;
}

} // namespace cad::db
