/*
 * Implements polylines that own their vertices as separate entities: a shared template base, a
 * planar kind with bulges and widths, and a spatial kind made of straight segments. The base keeps
 * two parallel arrays, vertex ids and a cached copy of the vertex data, and the geometry works
 * from the cache. Edits to existing vertices change the cache first, then syncVertexObjects copies
 * them into the vertex objects, while setVertexIds loads the cache the other way. displayed()
 * picks the vertices that shape the curve, and grips, end parameter and points build on it. The
 * planar kind turns them into line and arc pieces, the spatial kind into a point list.
 */
#include "cad/db/Polyline2d.h"

#include "cad/db/Arc.h"
#include "cad/db/Database.h"
#include "cad/db/Line.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(SequenceEnd, Entity, "AcDbSequenceEnd", "SEQEND")
CAD_DB_DEFINE_MEMBERS(Vertex2d, Entity, "AcDb2dVertex", "VERTEX")
CAD_DB_DEFINE_MEMBERS(Vertex3d, Entity, "AcDb3dPolylineVertex", "VERTEX")
CAD_DB_DEFINE_MEMBERS(Polyline2d, Curve, "AcDb2dPolyline", "POLYLINE")
CAD_DB_DEFINE_MEMBERS(Polyline3d, Curve, "AcDb3dPolyline", "POLYLINE")

CAD_DB_SETTER(Vertex2d, setData, const Vertex2dData&, m_data)
CAD_DB_SETTER(Vertex2d, setPosition, const ge::Point3d&, m_data.position)
CAD_DB_SETTER(Vertex2d, setBulge, double, m_data.bulge)
CAD_DB_SETTER(Vertex3d, setData, const Vertex3dData&, m_data)
CAD_DB_SETTER(Vertex3d, setPosition, const ge::Point3d&, m_data.position)

// ---- both kinds ----------------------------------------------------------------------

template <class V, class D>
ObjectId HeavyPolyline<V, D>::appendVertex(const ObjectPtr<V>& vertex)
{
    assertWriteEnabled();
    if (!vertex)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("null vertex"));
    ObjectId id;
    // Outside a database there is no owner id to give the vertex, so the id stays null and just
    // the copied data is kept.
    if (Database* db = isDatabaseResident() ? database() : nullptr) {
        id = db->addObject(vertex, objectId());
        vertex->setPropertiesFrom(this);
    }
    // Both arrays grow together, because entry i of one must describe the same vertex as entry i
    // of the other. The data is a copy, so later changes to the vertex object do not reach this
    // polyline by themselves.
    m_vertexIds.push_back(id);
    m_vertices.push_back(vertex->data());
    return id;
}

template <class V, class D>
void HeavyPolyline<V, D>::appendVertexData(const D& d)
{
    assertWriteEnabled();
    m_vertices.push_back(d);
    // A null id fills the slot of a vertex that has no object, so that later ids still line up
    // with their data.
    m_vertexIds.push_back(ObjectId());
}

template <class V, class D>
void HeavyPolyline<V, D>::setVertexData(unsigned index, const D& d)
{
    // The index is checked ahead of any change, so a failed call leaves both the cache and the
    // vertex objects as they were.
    if (index >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("vertex %1").arg(index));
    assertWriteEnabled();
    m_vertices[index] = d;
    syncVertexObjects();
}

template <class V, class D>
void HeavyPolyline<V, D>::setVertexIds(const ObjectIdArray& ids)
{
    assertWriteEnabled();
    m_vertexIds = ids;
    m_vertices.clear();
    for (const ObjectId& id : ids) {
        ObjectPtr<V> v = id.template tryOpen<V>(kForRead, true);
        // An id that cannot be opened as this vertex type still gets default data. Skipping it
        // would shift every later vertex against its id.
        m_vertices.push_back(v ? v->data() : D());
    }
}

template <class V, class D>
void HeavyPolyline<V, D>::setSeqendId(const ObjectId& id)
{
    assertWriteEnabled();
    m_seqend = id;
}

template <class V, class D>
void HeavyPolyline<V, D>::setPolyFlags(int f)
{
    assertWriteEnabled();
    // Replaces the whole flag word, including the closed bit that setClosed controls.
    m_flags = f;
}

template <class V, class D>
void HeavyPolyline<V, D>::setClosed(bool closed)
{
    assertWriteEnabled();
    // Bit 1 marks the polyline as closed; the other flag bits keep their values.
    m_flags = closed ? (m_flags | 1) : (m_flags & ~1);
}

// Copies the cache into the vertex objects after an edit. Outside a database there is nothing to
// update, and the loop ends at the shorter of the two arrays.
template <class V, class D>
void HeavyPolyline<V, D>::syncVertexObjects()
{
    if (!isDatabaseResident())
        return;
    for (size_t i = 0; i < m_vertexIds.size() && i < m_vertices.size(); ++i) {
        ObjectPtr<V> v = m_vertexIds[i].template tryOpen<V>(kForWrite, true);
        // Comparing first spares vertices that did not change a needless setData call.
        if (v && !(v->data() == m_vertices[i]))
            v->setData(m_vertices[i]);
    }
}

// Returns indices into m_vertices of the vertices that shape the visible curve. Spline frame
// vertices are left out, and once one vertex is marked as spline fit, those without that mark are
// left out too. With marks frame, fit, fit, none the result is 1, 2.
template <class V, class D>
std::vector<unsigned> HeavyPolyline<V, D>::displayed() const
{
    const bool splined =
        std::any_of(m_vertices.begin(), m_vertices.end(), [](const D& v) { return v.flags & kVertexSplineFit; });
    std::vector<unsigned> out;
    for (unsigned i = 0; i < m_vertices.size(); ++i) {
        const int f = m_vertices[i].flags;
        if ((f & kVertexSplineFrame) || (splined && !(f & kVertexSplineFit)))
            continue;
        out.push_back(i);
    }
    return out;
}

// Translates grip numbers, which count displayed vertices, into a mark for each stored vertex. If
// vertices 1 and 2 are the displayed ones, grip 1 marks vertex 2. Numbers out of range are
// ignored, and a repeated number sets the same mark, so that vertex still moves once.
template <class V, class D>
std::vector<bool> HeavyPolyline<V, D>::movedByGrips(const std::vector<int>& indices) const
{
    const std::vector<unsigned> shown = displayed();
    std::vector<bool> moved(m_vertices.size(), false);
    for (int i : indices)
        if (i >= 0 && size_t(i) < shown.size())
            moved[shown[i]] = true;
    return moved;
}

template <class V, class D>
double HeavyPolyline<V, D>::getEndParam() const
{
    const size_t n = displayed().size();
    // One vertex spans no segment. From two on, a closed outline has one more segment than an open
    // one: three vertices give 3 closed and 2 open.
    if (n < 2)
        return 0.0;
    return double(isClosed() ? n : n - 1);
}

template <class V, class D>
ge::Point3d HeavyPolyline<V, D>::getStartPoint() const
{
    const ge::Point3dArray p = displayPoints();
    return p.empty() ? ge::Point3d() : p.front();
}

template <class V, class D>
ge::Point3d HeavyPolyline<V, D>::getEndPoint() const
{
    const ge::Point3dArray p = displayPoints();
    if (p.empty())
        return ge::Point3d();
    return isClosed() ? p.front() : p.back();
}

template <class V, class D>
void HeavyPolyline<V, D>::getGripPoints(ge::Point3dArray& g) const
{
    const ge::Point3dArray p = displayPoints();
    // Points are appended in displayed order, which movedByGrips relies on to map a grip back to
    // its vertex.
    g.insert(g.end(), p.begin(), p.end());
}

template <class V, class D>
void HeavyPolyline<V, D>::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

template <class V, class D>
void HeavyPolyline<V, D>::visitReferences(ReferenceVisitor& v)
{
    Curve::visitReferences(v);
    for (ObjectId& id : m_vertexIds)
        v.visit(id, ReferenceKind::HardOwner);
    v.visit(m_seqend, ReferenceKind::HardOwner);
}

template <class V, class D>
void HeavyPolyline<V, D>::subErase(bool erasing)
{
    // Serves both erasing and restoring. An object already in the wanted state is skipped, and so
    // is one owned by something else, since its lifetime is not this polyline's to decide.
    auto eraseOne = [&](const ObjectId& id) {
        ObjectPtr<Object> o = id.openObject(kForWrite, true);
        if (o && o->isErased() != erasing && o->ownerId() == objectId())
            o->erase(erasing);
    };
    for (const ObjectId& id : m_vertexIds)
        eraseOne(id);
    eraseOne(m_seqend);
}

// The template bodies are defined in this source file, so both variants must be instantiated here
// for other translation units to link against them.
template class HeavyPolyline<Vertex2d, Vertex2dData>;
template class HeavyPolyline<Vertex3d, Vertex3dData>;

// ---- 2-D polyline --------------------------------------------------------------------

CAD_DB_SETTER(Polyline2d, setCurveType, CurveType, m_curveType)
CAD_DB_SETTER(Polyline2d, setElevation, double, m_elevation)
CAD_DB_SETTER(Polyline2d, setThickness, double, m_thickness)

void Polyline2d::setDefaultWidths(double s, double e)
{
    assertWriteEnabled();
    m_startWidth = s;
    m_endWidth = e;
}

void Polyline2d::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    // Stored at unit length, because thickness is multiplied by this vector to get the extrusion.
    m_normal = n.normal();
}

ge::Point3dArray Polyline2d::displayPoints() const
{
    detail::Ocs ocs(m_normal);
    ge::Point3dArray pts;
    for (unsigned i : displayed()) {
        const ge::Point3d& p = m_vertices[i].position;
        // The plane's height comes from m_elevation; the z stored in the vertex is not used here.
        pts.push_back(ocs.toWorld(ge::Point2d(p.x, p.y), m_elevation));
    }
    return pts;
}

// Builds the world-space line and arc pieces that sampling, extents, snapping and exploding share.
// Points are worked out in the object plane and lifted to world coordinates with the elevation.
void Polyline2d::getPieces(std::vector<detail::GeomPiece>& out) const
{
    std::vector<unsigned> idx = displayed();
    size_t n = idx.size();
    if (n == 0)
        return;
    detail::Ocs ocs(m_normal);
    size_t segs = isClosed() ? n : n - 1;
    // A lone vertex becomes a zero-length segment, so extents and point queries still have a
    // location. explode drops it again.
    if (n == 1) {
        ge::Point3d p = ocs.toWorld(m_vertices[idx[0]].position.convert2d(), m_elevation);
        out.push_back(detail::GeomPiece::segment(p, p));
        return;
    }
    for (size_t k = 0; k < segs; ++k) {
        const Vertex2dData& a = m_vertices[idx[k]];
        // The modulo leads the last segment of a closed outline back to the first vertex. An open
        // outline has one segment fewer and never wraps.
        const Vertex2dData& b = m_vertices[idx[(k + 1) % n]];
        ge::Point2d pa = a.position.convert2d(), pb = b.position.convert2d();
        // Coincident ends give no chord from which to build an arc or a line, so they yield no
        // piece.
        if (pa.isEqualTo(pb))
            continue;
        // A bulge this small would mean an enormous radius, so the segment is treated as straight.
        if (std::fabs(a.bulge) > 1e-12)
            out.push_back(detail::GeomPiece::circArc(detail::bulgeArc(pa, pb, a.bulge, ocs, m_elevation)));
        else
            out.push_back(detail::GeomPiece::segment(ocs.toWorld(pa, m_elevation), ocs.toWorld(pb, m_elevation)));
    }
}

ge::Point3d Polyline2d::getPointAtParam(double param) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    if (pieces.empty())
        return getStartPoint();
    param = std::clamp(param, 0.0, double(pieces.size()));
    // The whole part of the parameter picks the piece and the rest is the fraction along it, by
    // sweep angle on arcs and by length on lines. Capping the index makes the end reachable: with
    // 2 pieces, 2.0 gives piece 1 and fraction 1.0.
    size_t i = std::min(size_t(param), pieces.size() - 1);
    double f = param - double(i);
    const detail::GeomPiece& g = pieces[i];
    if (g.kind == detail::GeomPiece::Arc)
        return g.arc.evalPoint(g.arc.startAng() + g.arc.sweep() * f);
    return g.a + (g.b - g.a) * f;
}

double Polyline2d::getArea() const
{
    std::vector<unsigned> idx = displayed();
    size_t n = idx.size();
    if (n < 3)
        return 0.0;
    double area = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const ge::Point3d& a = m_vertices[idx[k]].position;
        const ge::Point3d& b = m_vertices[idx[(k + 1) % n]].position;
        // Shoelace sum over the object-plane coordinates, which adds up to twice the signed area,
        // counter-clockwise positive.
        area += a.x * b.y - b.x * a.y;
        double bulge = m_vertices[idx[k]].bulge;
        // The closing side of an open outline counts as straight, so the last vertex's bulge is
        // ignored there.
        if (std::fabs(bulge) > 1e-12 && (isClosed() || k + 1 < n)) {
            double c = a.convert2d().distanceTo(b.convert2d());
            double th = 4.0 * std::atan(std::fabs(bulge));
            double r = c / (2.0 * std::sin(th / 2.0));
            // Adds twice the area between chord and arc, to match the doubled sum, with the sign
            // of the bulge. For bulge 1 and chord 2 the sweep is pi and the radius 1, so pi is
            // added, which the final halving turns into the half disc's pi/2.
            area += (bulge > 0 ? 2.0 : -2.0) * 0.5 * r * r * (th - std::sin(th));
        }
    }
    return std::fabs(area * 0.5);
}

ge::Point3dArray Polyline2d::samplePoints(double deviation) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    ge::Point3dArray pts;
    for (const detail::GeomPiece& g : pieces) {
        ge::Point3dArray s =
            g.kind == detail::GeomPiece::Arc ? g.arc.samplePoints(deviation) : ge::Point3dArray{g.a, g.b};
        // Each piece starts where the one before it ended, so its first sample is dropped to avoid
        // a repeated point.
        pts.insert(pts.end(), pts.empty() ? s.begin() : s.begin() + 1, s.end());
    }
    return pts;
}

bool Polyline2d::getGeomExtents(ge::Extents3d& extents) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    if (pieces.empty())
        return false;
    extents = detail::piecesExtents(pieces);
    if (m_thickness != 0.0) {
        // Thickness extrudes the outline along the normal, so the box must cover the extruded side
        // as well as the flat outline.
        ge::Extents3d top = extents;
        top.expandBy(m_normal * m_thickness);
        extents.addExt(top);
    }
    return true;
}

void Polyline2d::transformBy(const ge::Matrix3d& x)
{
    bool uniform = x.isUniScaledOrtho(ge::Tol(1e-9, 1e-9));
    bool bulges =
        std::any_of(m_vertices.begin(), m_vertices.end(), [](const Vertex2dData& v) { return v.bulge != 0.0; });
    // Uneven scaling would turn an arc into an ellipse, which a bulge cannot describe. The check
    // comes before any member changes, so a refused call leaves the polyline intact.
    if (!uniform && bulges)
        throw Error(ErrorCode::NotApplicable, QStringLiteral("a polyline with arcs takes only uniform scaling"));
    detail::Ocs oldOcs(m_normal);
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    detail::Ocs ocs(n);
    double s = uniform ? detail::uniformScale(x) : 1.0;
    // Taken while the old normal and elevation still hold; it supplies the new elevation when
    // there are no vertices.
    ge::Point3d origin = x * oldOcs.toWorld(ge::Point2d(), m_elevation);
    assertWriteEnabled();
    // Runs over all stored vertices, not just the displayed ones, so that a spline frame stays
    // with its curve. Each point goes from the old object plane to world, through the matrix, and
    // into the new object plane.
    for (Vertex2dData& v : m_vertices) {
        ge::Point3d w = x * oldOcs.toWorld(v.position.convert2d(), m_elevation);
        ge::Point3d o = ocs.toOcs(w);
        v.position = ge::Point3d(o.x, o.y, o.z);
        // A mirror reverses the direction in which arcs turn, so the sign of the bulge has to
        // follow.
        if (x.isMirror())
            v.bulge = -v.bulge;
        v.startWidth *= s;
        v.endWidth *= s;
    }
    // Transforms the extrusion vector and measures it along the new normal. It needs the old
    // m_normal and so must precede the assignment below. With thickness 2 along z and a uniform
    // scale of 3, the result is 6.
    m_thickness = (x * (m_normal * m_thickness)).dotProduct(n);
    m_normal = n;
    m_elevation = m_vertices.empty() ? ocs.toOcs(origin).z : m_vertices.front().position.z;
    m_startWidth *= s;
    m_endWidth *= s;
    syncVertexObjects();
}

void Polyline2d::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                                const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    if (mode == kOsModeEnd) {
        ge::Point3dArray p = displayPoints();
        pts.insert(pts.end(), p.begin(), p.end());
        return;
    }
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    if (mode == kOsModeNear) {
        ge::Point3d q;
        // Yields one nearest point over all pieces together, rather than one for each piece.
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, false);
}

void Polyline2d::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    const std::vector<bool> moved = movedByGrips(indices);
    detail::Ocs ocs(m_normal);
    // The object system shares the world origin, so converting the offset as a point gives its
    // components along the object axes. The z part is not applied, which keeps the vertices in
    // their plane.
    ge::Point3d d = ocs.toOcs(ge::Point3d() + offset);
    assertWriteEnabled();
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (moved[i]) {
            m_vertices[i].position.x += d.x;
            m_vertices[i].position.y += d.y;
        }
    syncVertexObjects();
}

void Polyline2d::explode(EntityPtrArray& entities) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    for (const detail::GeomPiece& g : pieces) {
        if (g.kind == detail::GeomPiece::Arc) {
            auto a = Arc::createObject();
            a->setDatabaseDefaults(database());
            // Comes after the database defaults so that the polyline's own properties win.
            a->setPropertiesFrom(this);
            a->setFromGeCurve(g.arc, &m_normal);
            entities.push_back(a);
        } else if (!g.a.isEqualTo(g.b)) {
            auto l = Line::createObject();
            l->setDatabaseDefaults(database());
            l->setPropertiesFrom(this);
            l->setStartPoint(g.a);
            l->setEndPoint(g.b);
            entities.push_back(l);
        }
    }
}

bool Polyline2d::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray pts = samplePoints(wd->deviation(getStartPoint()));
    // A lone vertex still samples to two equal points, so the call is skipped just when there are
    // no pieces at all.
    if (pts.size() >= 2)
        wd->geometry().polyline(int(pts.size()), pts.data(), &m_normal);
    return true;
}

// ---- 3-D polyline --------------------------------------------------------------------

CAD_DB_SETTER(Polyline3d, setCurveType, CurveType, m_curveType)

ge::Point3dArray Polyline3d::displayPoints() const
{
    ge::Point3dArray pts;
    for (unsigned i : displayed())
        pts.push_back(m_vertices[i].position);
    return pts;
}

ge::Point3d Polyline3d::getPointAtParam(double param) const
{
    ge::Point3dArray p = samplePoints(0.0);
    if (p.empty())
        return ge::Point3d();
    param = std::clamp(param, 0.0, double(p.size() - 1));
    // The subtraction is unsigned: for one point, 1 - 2 wraps to a huge value, fails the
    // comparison and gives index 0. With 4 points and parameter 3.0 the index is 2 and the
    // fraction 1.0, which is the last point.
    size_t i = std::min(size_t(param), p.size() - 2 < p.size() ? p.size() - 2 : 0);
    // Must return before the interpolation, which reads the point after i.
    if (p.size() == 1)
        return p[0];
    return p[i] + (p[i + 1] - p[i]) * (param - double(i));
}

// All segments are straight, so the deviation has no effect. A closed outline repeats its first
// point at the end, which gives callers the closing segment: three vertices become four points.
ge::Point3dArray Polyline3d::samplePoints(double) const
{
    ge::Point3dArray p = displayPoints();
    if (isClosed() && p.size() > 1)
        p.push_back(p.front());
    return p;
}

bool Polyline3d::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Point3dArray p = displayPoints();
    if (p.empty())
        return false;
    extents = ge::Extents3d();
    // The closing segment lies between two points already included, so it cannot enlarge the box.
    extents.addPoints(p);
    return true;
}

void Polyline3d::transformBy(const ge::Matrix3d& x)
{
    assertWriteEnabled();
    // Any matrix is accepted, since straight segments stay straight under it. Hidden vertices are
    // moved too.
    for (Vertex3dData& v : m_vertices)
        v.position = x * v.position;
    syncVertexObjects();
}

void Polyline3d::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                                const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    ge::Point3dArray p = samplePoints(0.0);
    if (mode == kOsModeEnd) {
        // Uses the display points because the sampled list of a closed outline would report the
        // first vertex twice.
        ge::Point3dArray d = displayPoints();
        pts.insert(pts.end(), d.begin(), d.end());
        return;
    }
    std::vector<detail::GeomPiece> pieces;
    for (size_t i = 1; i < p.size(); ++i)
        pieces.push_back(detail::GeomPiece::segment(p[i - 1], p[i]));
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, false);
}

void Polyline3d::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    const std::vector<bool> moved = movedByGrips(indices);
    assertWriteEnabled();
    for (size_t i = 0; i < m_vertices.size(); ++i)
        if (moved[i])
            m_vertices[i].position += offset;
    syncVertexObjects();
}

void Polyline3d::explode(EntityPtrArray& entities) const
{
    ge::Point3dArray p = samplePoints(0.0);
    for (size_t i = 1; i < p.size(); ++i) {
        // Coincident neighbours would produce a line without length.
        if (p[i - 1].isEqualTo(p[i]))
            continue;
        auto l = Line::createObject();
        l->setDatabaseDefaults(database());
        l->setPropertiesFrom(this);
        l->setStartPoint(p[i - 1]);
        l->setEndPoint(p[i]);
        entities.push_back(l);
    }
}

bool Polyline3d::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray p = samplePoints(0.0);
    // A single vertex is not repeated by samplePoints, even when closed, so nothing is drawn for
    // it.
    if (p.size() >= 2)
        wd->geometry().polyline(int(p.size()), p.data());
    return true;
}

} // namespace cad::db
