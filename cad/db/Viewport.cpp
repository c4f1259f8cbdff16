#include "cad/db/Viewport.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Viewport, Entity, "AcDbViewport", "VIEWPORT")

CAD_DB_SETTER(Viewport, setCenterPoint, const ge::Point3d&, m_center)
CAD_DB_SETTER(Viewport, setNumber, int, m_number)
CAD_DB_SETTER(Viewport, setViewTarget, const ge::Point3d&, m_target)
CAD_DB_SETTER(Viewport, setViewCenter, const ge::Point2d&, m_viewCenter)
CAD_DB_SETTER(Viewport, setTwistAngle, double, m_twist)
CAD_DB_SETTER(Viewport, setLensLength, double, m_lens)
CAD_DB_SETTER(Viewport, setStatusFlags, uint32_t, m_status)
CAD_DB_SETTER(Viewport, setOn, bool, m_on)
CAD_DB_SETTER(Viewport, setRenderMode, int, m_renderMode)
CAD_DB_SETTER(Viewport, setElevation, double, m_elevation)
CAD_DB_SETTER(Viewport, setFrozenLayers, const ObjectIdArray&, m_frozenLayers)
CAD_DB_SETTER(Viewport, setNonRectClipEntityId, const ObjectId&, m_clipEntity)
CAD_DB_SETTER(Viewport, setVisualStyleId, const ObjectId&, m_visualStyle)
CAD_DB_SETTER(Viewport, setPlotStyleSheet, const QString&, m_styleSheet)

void Viewport::setWidth(double w)
{
    if (!(w >= 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("negative viewport width"));
    assertWriteEnabled();
    m_width = w;
}

void Viewport::setHeight(double h)
{
    if (!(h >= 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("negative viewport height"));
    assertWriteEnabled();
    m_height = h;
}

void Viewport::setViewDirection(const ge::Vector3d& d)
{
    if (d.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero view direction"));
    assertWriteEnabled();
    m_direction = d;
}

void Viewport::setViewHeight(double h)
{
    if (!(h > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("view height must be positive"));
    assertWriteEnabled();
    m_viewHeight = h;
}

void Viewport::setClipDistances(double front, double back)
{
    assertWriteEnabled();
    m_front = front;
    m_back = back;
}

void Viewport::setUcs(const ge::Point3d& origin, const ge::Vector3d& x, const ge::Vector3d& y)
{
    assertWriteEnabled();
    m_ucsOrigin = origin;
    m_ucsX = x;
    m_ucsY = y;
}

void Viewport::setSnapAndGrid(const ge::Point2d& base, const ge::Vector2d& snap, const ge::Vector2d& grid, double angle)
{
    assertWriteEnabled();
    m_snapBase = base;
    m_snapIncrement = snap;
    m_gridIncrement = grid;
    m_snapAngle = angle;
}

void Viewport::setUcsIds(const ObjectId& named, const ObjectId& base)
{
    assertWriteEnabled();
    m_namedUcs = named;
    m_baseUcs = base;
}

ge::Point3dArray Viewport::border() const
{
    double w = 0.5 * m_width, h = 0.5 * m_height;
    return {m_center + ge::Vector3d(-w, -h, 0), m_center + ge::Vector3d(w, -h, 0), m_center + ge::Vector3d(w, h, 0),
            m_center + ge::Vector3d(-w, h, 0)};
}

bool Viewport::getGeomExtents(ge::Extents3d& extents) const
{
    extents = ge::Extents3d();
    extents.addPoints(border());
    return true;
}

void Viewport::transformBy(const ge::Matrix3d& x)
{
    detail::requireUniform(x, "a viewport");
    ge::Vector3d xa = x * ge::Vector3d(1, 0, 0);
    if (!xa.isCodirectionalTo(ge::Vector3d(1, 0, 0), ge::Tol(1e-9, 1e-9))
        && !xa.isCodirectionalTo(ge::Vector3d(-1, 0, 0), ge::Tol(1e-9, 1e-9)))
        throw Error(ErrorCode::NotApplicable, QStringLiteral("a viewport cannot be rotated"));
    double s = detail::uniformScale(x);
    assertWriteEnabled();
    m_center = x * m_center;
    m_width *= s;
    m_height *= s;
}

void Viewport::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                              const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    ge::Point3dArray b = border();
    if (mode == kOsModeEnd) {
        pts.insert(pts.end(), b.begin(), b.end());
        return;
    }
    for (size_t i = 0; i < 4; ++i)
        detail::pieceOsnap(detail::GeomPiece::segment(b[i], b[(i + 1) % 4]), mode, pick, last, pts, false);
}

void Viewport::getGripPoints(ge::Point3dArray& g) const
{
    ge::Point3dArray b = border();
    g.insert(g.end(), b.begin(), b.end());
}

void Viewport::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    // A corner moves with its two sides; the opposite corner stays.
    ge::Point3dArray b = border();
    for (int i : indices)
        if (i >= 0 && i < 4) {
            ge::Point3d moved = b[i] + offset;
            ge::Point3d opposite = b[(i + 2) % 4];
            assertWriteEnabled();
            m_center = ge::midPoint(moved, opposite);
            m_width = std::fabs(moved.x - opposite.x);
            m_height = std::fabs(moved.y - opposite.y);
            return;
        }
}

bool Viewport::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray b = border();
    b.push_back(b.front());
    wd->geometry().polyline(int(b.size()), b.data());
    return true;
}

void Viewport::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    for (ObjectId& id : m_frozenLayers)
        v.visit(id, ReferenceKind::SoftPointer);
    v.visit(m_clipEntity, ReferenceKind::HardPointer);
    v.visit(m_namedUcs, ReferenceKind::HardPointer);
    v.visit(m_baseUcs, ReferenceKind::HardPointer);
    v.visit(m_visualStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
