#include "cad/db/Leader.h"

#include "cad/db/Database.h"
#include "cad/db/Spline.h"
#include "cad/db/SymbolTables.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Leader, Curve, "AcDbLeader", "LEADER")

ge::Point3d Leader::vertexAt(int i) const
{
    if (i < 0 || size_t(i) >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("leader vertex %1").arg(i));
    return m_vertices[i];
}

void Leader::setVertexAt(int i, const ge::Point3d& p)
{
    vertexAt(i);
    assertWriteEnabled();
    m_vertices[i] = p;
}

void Leader::appendVertex(const ge::Point3d& p)
{
    assertWriteEnabled();
    m_vertices.push_back(p);
}

void Leader::removeLastVertex()
{
    if (m_vertices.empty())
        return;
    assertWriteEnabled();
    m_vertices.pop_back();
}

CAD_DB_SETTER(Leader, setVertices, const ge::Point3dArray&, m_vertices)
CAD_DB_SETTER(Leader, enableArrowHead, bool, m_arrow)
CAD_DB_SETTER(Leader, setHasHookLine, bool, m_hook)
CAD_DB_SETTER(Leader, setHookLineOnXDir, bool, m_hookOnXDir)
CAD_DB_SETTER(Leader, setSplined, bool, m_splined)
CAD_DB_SETTER(Leader, setAnnotationOffset, const ge::Vector3d&, m_annoOffset)
CAD_DB_SETTER(Leader, setBlockOffset, const ge::Vector3d&, m_blockOffset)
CAD_DB_SETTER(Leader, setDimensionStyle, const ObjectId&, m_dimStyle)
CAD_DB_SETTER(Leader, setArrowSize, double, m_arrowSize)
CAD_DB_SETTER(Leader, setDimGap, double, m_dimgap)

void Leader::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

void Leader::setHorizontalDirection(const ge::Vector3d& d)
{
    if (d.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero direction"));
    assertWriteEnabled();
    m_xdir = d.normal();
}

void Leader::attachAnnotation(const ObjectId& id, AnnoType type)
{
    assertWriteEnabled();
    m_annotation = id;
    m_annoType = id.isNull() ? kNoAnno : type;
}

void Leader::detachAnnotation() { attachAnnotation(ObjectId(), kNoAnno); }

void Leader::setAnnoSize(double width, double height)
{
    assertWriteEnabled();
    m_annoWidth = width;
    m_annoHeight = height;
}

double Leader::arrowSize() const
{
    if (m_arrowSize > 0.0)
        return m_arrowSize;
    ObjectId style = m_dimStyle;
    Database* db = database();
    if (style.isNull() && db)
        style = db->getDIMSTYLE();
    if (ObjectPtr<DimStyleTableRecord> ds = style.tryOpen<DimStyleTableRecord>(kForRead)) {
        double scale = ds->dimscale() > 0.0 ? ds->dimscale() : 1.0;
        if (ds->dimasz() > 0.0)
            return ds->dimasz() * scale;
    }
    return 0.18;
}

ge::Point3d Leader::getPointAtParam(double param) const
{
    if (m_vertices.empty())
        return ge::Point3d();
    if (m_vertices.size() == 1)
        return m_vertices[0];
    param = std::clamp(param, 0.0, double(m_vertices.size() - 1));
    size_t i = std::min(size_t(param), m_vertices.size() - 2);
    return m_vertices[i] + (m_vertices[i + 1] - m_vertices[i]) * (param - double(i));
}

ge::Point3dArray Leader::samplePoints(double deviation) const
{
    if (!m_splined || m_vertices.size() < 3)
        return m_vertices;
    auto sp = Spline::createObject();
    sp->setFitData(m_vertices, 3, 0.0, ge::Vector3d(), ge::Vector3d());
    return sp->samplePoints(deviation);
}

ge::Point3dArray Leader::arrowHead() const
{
    if (!m_arrow || m_vertices.size() < 2)
        return {};
    ge::Point3d tip = m_vertices[0];
    ge::Vector3d dir = m_vertices[1] - tip;
    double len = dir.length();
    double size = arrowSize();
    // No arrowhead on a first segment shorter than two arrowheads.
    if (len < 2.0 * size || size <= 0.0)
        return {};
    dir = dir / len;
    ge::Vector3d side = m_normal.crossProduct(dir).normal();
    ge::Point3d back = tip + dir * size;
    return {tip, back + side * (size / 6.0), back - side * (size / 6.0)};
}

bool Leader::getGeomExtents(ge::Extents3d& extents) const
{
    if (m_vertices.empty())
        return false;
    extents = ge::Extents3d();
    extents.addPoints(samplePoints(0.0));
    extents.addPoints(arrowHead());
    return true;
}

void Leader::transformBy(const ge::Matrix3d& x)
{
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    ge::Vector3d xd = x * m_xdir;
    double s = x.isUniScaledOrtho(ge::Tol(1e-9, 1e-9)) ? detail::uniformScale(x) : 1.0;
    assertWriteEnabled();
    for (ge::Point3d& p : m_vertices)
        p = x * p;
    m_normal = n;
    if (!xd.isZeroLength())
        m_xdir = xd.normal();
    m_annoOffset = x * m_annoOffset;
    m_blockOffset = x * m_blockOffset;
    if (m_arrowSize > 0.0)
        m_arrowSize *= s;
    m_annoWidth *= s;
    m_annoHeight *= s;
}

void Leader::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                            const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    if (mode == kOsModeEnd) {
        pts.insert(pts.end(), m_vertices.begin(), m_vertices.end());
        return;
    }
    ge::Point3dArray p = samplePoints(1e-3);
    detail::GeomPieces pieces;
    for (size_t i = 1; i < p.size(); ++i)
        pieces.push_back(detail::GeomPiece::segment(p[i - 1], p[i]));
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    if (m_splined)
        return;
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, false);
}

void Leader::getGripPoints(ge::Point3dArray& g) const { g.insert(g.end(), m_vertices.begin(), m_vertices.end()); }

void Leader::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    assertWriteEnabled();
    std::vector<bool> done(m_vertices.size(), false);
    for (int i : indices)
        if (i >= 0 && size_t(i) < m_vertices.size() && !done[i]) {
            done[i] = true;
            m_vertices[i] += offset;
        }
}

void Leader::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Leader::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray p = samplePoints(wd->deviation(getStartPoint()));
    ge::Point3dArray head = arrowHead();
    if (!head.empty() && p.size() >= 2 && !m_splined) {
        // The line starts at the back of the arrowhead.
        p[0] = ge::midPoint(head[1], head[2]);
    }
    if (p.size() >= 2)
        wd->geometry().polyline(int(p.size()), p.data(), &m_normal);
    if (!head.empty()) {
        gi::FillType saved = wd->subEntityTraits().fillType();
        wd->subEntityTraits().setFillType(gi::kFillAlways);
        wd->geometry().polygon(3, head.data());
        wd->subEntityTraits().setFillType(saved);
    }
    return true;
}

void Leader::visitReferences(ReferenceVisitor& v)
{
    Curve::visitReferences(v);
    v.visit(m_annotation, ReferenceKind::HardPointer);
    v.visit(m_dimStyle, ReferenceKind::HardPointer);
}

} // namespace cad::db
