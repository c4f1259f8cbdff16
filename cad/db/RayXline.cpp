/*
 * Implements lines without an end, running one way or both ways from a base point, with one flag
 * choosing between the two. The direction is kept at unit length, so the point one unit from the
 * base serves as second grip, as snap geometry and as the second point for drawing.
 */
#include "cad/db/RayXline.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Ray, Curve, "AcDbRay", "RAY")
CAD_DB_DEFINE_MEMBERS(Xline, Curve, "AcDbXline", "XLINE")

CAD_DB_SETTER(UnboundedLine, setBasePoint, const ge::Point3d&, m_base)

void UnboundedLine::setUnitDir(const ge::Vector3d& d)
{
    if (d.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero direction"));
    assertWriteEnabled();
    m_dir = d.normal();
}

// The direction has unit length, so the dot product is a distance along the line. For base (0, 0,
// 0), direction (1, 0, 0) and point (-3, 2, 0) it is -3: a ray clamps this to its base, while a
// two-way line or extend gives (-3, 0, 0).
ge::Point3d UnboundedLine::getClosestPointTo(const ge::Point3d& p, bool extend) const
{
    const double t = (p - m_base).dotProduct(m_dir);
    return m_base + m_dir * (extend || m_bothWays ? t : std::max(0.0, t));
}

// An endless line has no finite box.
bool UnboundedLine::getGeomExtents(ge::Extents3d&) const { return false; }

void UnboundedLine::transformBy(const ge::Matrix3d& x)
{
    ge::Point3d b = x * m_base;
    ge::Vector3d d = x * m_dir;
    // Checked before anything is assigned, so a failed transformation leaves the line unchanged.
    if (d.isZeroLength())
        throw Error(ErrorCode::NotApplicable, QStringLiteral("degenerate transformation"));
    assertWriteEnabled();
    m_base = b;
    m_dir = d.normal();
}

void UnboundedLine::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                                   const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    detail::GeomPiece piece;
    piece.kind = m_bothWays ? detail::GeomPiece::XLine : detail::GeomPiece::Ray;
    piece.a = m_base;
    piece.b = m_base + m_dir;
    detail::pieceOsnap(piece, mode, pick, last, pts);
}

void UnboundedLine::getGripPoints(ge::Point3dArray& g) const
{
    g.push_back(m_base);
    g.push_back(m_base + m_dir);
}

void UnboundedLine::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    assertWriteEnabled();
    const bool b = std::find(indices.begin(), indices.end(), 0) != indices.end();
    const bool d = std::find(indices.begin(), indices.end(), 1) != indices.end();
    if (b && d) {
        m_base += offset;
    } else if (b) {
        // Moving the base alone turns the line about the old second point. If the base lands on
        // that point, the old direction stays, as a zero vector cannot be normalised.
        const ge::Point3d through = m_base + m_dir;
        m_base += offset;
        if (!through.isEqualTo(m_base))
            m_dir = (through - m_base).normal();
    } else if (d) {
        const ge::Point3d through = m_base + m_dir + offset;
        if (!through.isEqualTo(m_base))
            m_dir = (through - m_base).normal();
    }
}

void UnboundedLine::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool UnboundedLine::worldDraw(gi::WorldDraw* wd) const
{
    if (m_bothWays)
        wd->geometry().xline(m_base, m_base + m_dir);
    else
        wd->geometry().ray(m_base, m_base + m_dir);
    return true;
}

} // namespace cad::db
