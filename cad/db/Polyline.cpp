#include "cad/db/Polyline.h"

#include "cad/db/Arc.h"
#include "cad/db/Line.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Polyline, Curve, "AcDbPolyline", "LWPOLYLINE")

namespace {
constexpr double kPolylineBulgeTol = 1e-12;
}

void Polyline::checkIndex(unsigned index) const
{
    if (index >= m_vertices.size())
        throw Error(ErrorCode::OutOfRange,
                    QStringLiteral("polyline vertex %1 of %2").arg(index).arg(m_vertices.size()));
}

void Polyline::addVertexAt(unsigned index, const ge::Point2d& point, double bulge, double startWidth, double endWidth,
                           int32_t vertexIdentifier)
{
    assertWriteEnabled();
    Vertex v{point, bulge, startWidth, endWidth, vertexIdentifier};
    if (index >= m_vertices.size())
        m_vertices.push_back(v);
    else
        m_vertices.insert(m_vertices.begin() + index, v);
}

void Polyline::removeVertexAt(unsigned index)
{
    checkIndex(index);
    assertWriteEnabled();
    m_vertices.erase(m_vertices.begin() + index);
}

void Polyline::reset(bool reuse, unsigned n)
{
    assertWriteEnabled();
    if (!reuse)
        m_vertices.clear();
    else if (n < m_vertices.size())
        m_vertices.resize(n);
}

void Polyline::setPointAt(unsigned index, const ge::Point2d& point)
{
    checkIndex(index);
    assertWriteEnabled();
    m_vertices[index].point = point;
}

void Polyline::setBulgeAt(unsigned index, double bulge)
{
    checkIndex(index);
    assertWriteEnabled();
    m_vertices[index].bulge = bulge;
}

void Polyline::setWidthsAt(unsigned index, double startWidth, double endWidth)
{
    checkIndex(index);
    assertWriteEnabled();
    m_vertices[index].startWidth = startWidth;
    m_vertices[index].endWidth = endWidth;
}

void Polyline::setVertexIdentifierAt(unsigned index, int32_t id)
{
    checkIndex(index);
    assertWriteEnabled();
    m_vertices[index].identifier = id;
}

ge::Point3d Polyline::getPointAt(unsigned index) const
{
    checkIndex(index);
    return detail::Ocs(m_normal).toWorld(m_vertices[index].point, m_elevation);
}

ge::Point2d Polyline::getPoint2dAt(unsigned index) const
{
    checkIndex(index);
    return m_vertices[index].point;
}

double Polyline::getBulgeAt(unsigned index) const
{
    checkIndex(index);
    return m_vertices[index].bulge;
}

void Polyline::getWidthsAt(unsigned index, double& startWidth, double& endWidth) const
{
    checkIndex(index);
    startWidth = m_vertices[index].startWidth;
    endWidth = m_vertices[index].endWidth;
}

int32_t Polyline::getVertexIdentifierAt(unsigned index) const
{
    checkIndex(index);
    return m_vertices[index].identifier;
}

void Polyline::setVertices(const std::vector<Vertex>& v)
{
    assertWriteEnabled();
    m_vertices = v;
}

CAD_DB_SETTER(Polyline, setClosed, bool, m_closed)
CAD_DB_SETTER(Polyline, setPlinegen, bool, m_plinegen)
CAD_DB_SETTER(Polyline, setConstantWidth, double, m_constantWidth)
CAD_DB_SETTER(Polyline, setElevation, double, m_elevation)
CAD_DB_SETTER(Polyline, setThickness, double, m_thickness)

void Polyline::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
}

bool Polyline::hasBulges() const
{
    return std::any_of(m_vertices.begin(), m_vertices.end(),
                       [](const Vertex& v) { return std::fabs(v.bulge) > kPolylineBulgeTol; });
}

bool Polyline::hasWidth() const
{
    if (m_constantWidth > 0.0)
        return true;
    return std::any_of(m_vertices.begin(), m_vertices.end(),
                       [](const Vertex& v) { return v.startWidth > 0.0 || v.endWidth > 0.0; });
}

unsigned Polyline::numSegments() const
{
    size_t n = m_vertices.size();
    if (n < 2)
        return 0;
    return unsigned(m_closed ? n : n - 1);
}

Polyline::SegType Polyline::segType(unsigned index) const
{
    size_t n = m_vertices.size();
    if (n == 0)
        return kEmpty;
    if (n == 1)
        return kPoint;
    if (index >= numSegments())
        return kEmpty;
    const Vertex& a = m_vertices[index];
    const Vertex& b = m_vertices[(index + 1) % n];
    if (a.point.isEqualTo(b.point))
        return kCoincident;
    return std::fabs(a.bulge) > kPolylineBulgeTol ? kArc : kLine;
}

ge::LineSeg3d Polyline::getLineSegAt(unsigned index) const
{
    if (index >= numSegments())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("polyline segment %1").arg(index));
    return ge::LineSeg3d(getPointAt(index), getPointAt((index + 1) % numVerts()));
}

ge::CircArc3d Polyline::getArcSegAt(unsigned index) const
{
    if (segType(index) != kArc)
        throw Error(ErrorCode::NotApplicable, QStringLiteral("polyline segment %1 is not an arc").arg(index));
    const Vertex& a = m_vertices[index];
    const Vertex& b = m_vertices[(index + 1) % m_vertices.size()];
    return detail::bulgeArc(a.point, b.point, a.bulge, detail::Ocs(m_normal), m_elevation);
}

void Polyline::getPieces(std::vector<detail::GeomPiece>& out) const
{
    unsigned n = numSegments();
    for (unsigned i = 0; i < n; ++i) {
        switch (segType(i)) {
        case kLine: {
            ge::LineSeg3d s = getLineSegAt(i);
            out.push_back(detail::GeomPiece::segment(s.startPoint(), s.endPoint()));
            break;
        }
        case kArc: out.push_back(detail::GeomPiece::circArc(getArcSegAt(i))); break;
        default: break;
        }
    }
    if (m_vertices.size() == 1)
        out.push_back(detail::GeomPiece::segment(getPointAt(0), getPointAt(0)));
}

ge::Point3d Polyline::getStartPoint() const { return m_vertices.empty() ? ge::Point3d() : getPointAt(0); }

ge::Point3d Polyline::getEndPoint() const
{
    if (m_vertices.empty())
        return ge::Point3d();
    return m_closed ? getPointAt(0) : getPointAt(numVerts() - 1);
}

ge::Point3d Polyline::getPointAtParam(double param) const
{
    unsigned n = numSegments();
    if (n == 0)
        return getStartPoint();
    param = std::clamp(param, 0.0, double(n));
    unsigned i = std::min(unsigned(std::floor(param)), n - 1);
    double f = param - i;
    switch (segType(i)) {
    case kArc: {
        ge::CircArc3d a = getArcSegAt(i);
        return a.evalPoint(a.startAng() + a.sweep() * f);
    }
    case kLine: {
        ge::LineSeg3d s = getLineSegAt(i);
        return s.startPoint() + s.direction() * f;
    }
    default: return getPointAt(i);
    }
}

double Polyline::getParamAtPoint(const ge::Point3d& p) const
{
    unsigned n = numSegments();
    double best = 0.0, bestD = 1e300;
    for (unsigned i = 0; i < n; ++i) {
        double f = 0.0;
        ge::Point3d q;
        switch (segType(i)) {
        case kArc: {
            ge::CircArc3d a = getArcSegAt(i);
            q = a.closestPointTo(p);
            f = ge::normalizeAngle(a.angleOf(q) - a.startAng()) / a.sweep();
            if (f > 1.0)
                f = 1.0;
            break;
        }
        case kLine: {
            ge::LineSeg3d s = getLineSegAt(i);
            f = std::clamp(s.paramOf(p), 0.0, 1.0);
            q = s.startPoint() + s.direction() * f;
            break;
        }
        default: q = getPointAt(i); break;
        }
        double d = q.distanceTo(p);
        if (d < bestD - 1e-12) {
            bestD = d;
            best = i + f;
        }
    }
    return best;
}

double Polyline::segLength(unsigned i) const
{
    switch (segType(i)) {
    case kArc: return getArcSegAt(i).length();
    case kLine: return getLineSegAt(i).length();
    default: return 0.0;
    }
}

double Polyline::getDistAtParam(double param) const
{
    unsigned n = numSegments();
    param = std::clamp(param, 0.0, double(n));
    double d = 0.0;
    unsigned i = 0;
    for (; i < n && i + 1 <= param; ++i)
        d += segLength(i);
    if (i < n)
        d += segLength(i) * (param - i);
    return d;
}

double Polyline::getParamAtDist(double dist) const
{
    unsigned n = numSegments();
    double d = 0.0;
    for (unsigned i = 0; i < n; ++i) {
        double l = segLength(i);
        if (d + l >= dist)
            return l > 0.0 ? i + (dist - d) / l : double(i);
        d += l;
    }
    return double(n);
}

ge::Vector3d Polyline::getFirstDeriv(double param) const
{
    unsigned n = numSegments();
    if (n == 0)
        return ge::Vector3d();
    param = std::clamp(param, 0.0, double(n));
    unsigned i = std::min(unsigned(std::floor(param)), n - 1);
    if (segType(i) == kArc) {
        ge::CircArc3d a = getArcSegAt(i);
        double t = a.startAng() + a.sweep() * (param - i);
        ge::Vector3d r = a.evalPoint(t) - a.center();
        return a.normal().crossProduct(r) * a.sweep();
    }
    if (segType(i) == kLine)
        return getLineSegAt(i).direction();
    return ge::Vector3d();
}

ge::Point3d Polyline::getClosestPointTo(const ge::Point3d& p, bool) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    ge::Point3d best = getStartPoint();
    detail::closestOnPieces(pieces, p, best);
    return best;
}

double Polyline::getArea() const
{
    size_t n = m_vertices.size();
    if (n < 2)
        return 0.0;
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const Vertex& a = m_vertices[i];
        const Vertex& b = m_vertices[(i + 1) % n];
        area += a.point.x * b.point.y - b.point.x * a.point.y;
    }
    area *= 0.5;
    // Circular segments between chord and arc; the closing segment of an open polyline is straight.
    size_t segs = m_closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
        const Vertex& a = m_vertices[i];
        const Vertex& b = m_vertices[(i + 1) % n];
        if (std::fabs(a.bulge) <= kPolylineBulgeTol)
            continue;
        double c = a.point.distanceTo(b.point);
        double theta = 4.0 * std::atan(std::fabs(a.bulge));
        double r = c / (2.0 * std::sin(theta / 2.0));
        double seg = 0.5 * r * r * (theta - std::sin(theta));
        area += a.bulge > 0.0 ? seg : -seg;
    }
    return std::fabs(area);
}

ge::Point3dArray Polyline::samplePoints(double deviation) const
{
    ge::Point3dArray pts;
    unsigned n = numSegments();
    if (n == 0) {
        if (!m_vertices.empty())
            pts.push_back(getPointAt(0));
        return pts;
    }
    pts.push_back(getPointAt(0));
    for (unsigned i = 0; i < n; ++i) {
        if (segType(i) == kArc) {
            ge::Point3dArray a = getArcSegAt(i).samplePoints(deviation);
            pts.insert(pts.end(), a.begin() + 1, a.end());
        } else {
            pts.push_back(getPointAt((i + 1) % numVerts()));
        }
    }
    return pts;
}

bool Polyline::getGeomExtents(ge::Extents3d& extents) const
{
    if (m_vertices.empty())
        return false;
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    ge::Extents3d e = detail::piecesExtents(pieces);
    e.addPoint(getPointAt(0));
    if (m_thickness != 0.0) {
        ge::Extents3d top = e;
        top.expandBy(m_normal * m_thickness);
        e.addExt(top);
    }
    extents = e;
    return true;
}

void Polyline::transformBy(const ge::Matrix3d& x)
{
    bool uniform = x.isUniScaledOrtho(ge::Tol(1e-9, 1e-9));
    if (!uniform && hasBulges())
        throw Error(ErrorCode::NotApplicable, QStringLiteral("a polyline with arcs takes only uniform scaling"));
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    detail::Ocs newOcs(n);
    std::vector<ge::Point3d> world;
    world.reserve(m_vertices.size());
    for (unsigned i = 0; i < m_vertices.size(); ++i)
        world.push_back(x * getPointAt(i));
    ge::Point3d origin = x * detail::Ocs(m_normal).toWorld(ge::Point2d(), m_elevation);
    double s = uniform ? detail::uniformScale(x) : 1.0;
    double thick = (x * (m_normal * m_thickness)).dotProduct(n);
    assertWriteEnabled();
    m_normal = n;
    m_elevation = world.empty() ? newOcs.toOcs(origin).z : newOcs.toOcs(world[0]).z;
    bool mirror = x.isMirror();
    for (size_t i = 0; i < m_vertices.size(); ++i) {
        ge::Point3d o = newOcs.toOcs(world[i]);
        Vertex& v = m_vertices[i];
        v.point = ge::Point2d(o.x, o.y);
        if (mirror)
            v.bulge = -v.bulge;
        if (v.startWidth > 0.0)
            v.startWidth *= s;
        if (v.endWidth > 0.0)
            v.endWidth *= s;
    }
    m_constantWidth *= s;
    m_thickness = thick;
}

void Polyline::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                              const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    if (m_vertices.empty())
        return;
    if (mode == kOsModeEnd) {
        for (unsigned i = 0; i < numVerts(); ++i)
            pts.push_back(getPointAt(i));
        return;
    }
    // Snapping asks for one mode after the other at every mouse move: the pieces reuse one buffer.
    thread_local std::vector<detail::GeomPiece> pieces;
    pieces.clear();
    getPieces(pieces);
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& p : pieces)
        detail::pieceOsnap(p, mode, pick, last, pts, false);
}

void Polyline::getGripPoints(ge::Point3dArray& g) const
{
    for (unsigned i = 0; i < numVerts(); ++i)
        g.push_back(getPointAt(i));
}

void Polyline::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    detail::Ocs ocs(m_normal);
    ge::Point3d o = ocs.toOcs(ge::Point3d() + offset);
    ge::Vector2d d(o.x, o.y);
    assertWriteEnabled();
    std::vector<bool> done(m_vertices.size(), false);
    for (int i : indices) {
        if (i < 0 || size_t(i) >= m_vertices.size() || done[i])
            continue;
        done[i] = true;
        m_vertices[i].point += d;
    }
}

void Polyline::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

void Polyline::explode(EntityPtrArray& entities) const
{
    unsigned n = numSegments();
    for (unsigned i = 0; i < n; ++i) {
        SegType t = segType(i);
        if (t == kLine) {
            auto l = Line::createObject();
            l->setDatabaseDefaults(database());
            l->setPropertiesFrom(this);
            ge::LineSeg3d s = getLineSegAt(i);
            l->setStartPoint(s.startPoint());
            l->setEndPoint(s.endPoint());
            l->setNormal(m_normal);
            l->setThickness(m_thickness);
            entities.push_back(l);
        } else if (t == kArc) {
            auto a = Arc::createObject();
            a->setDatabaseDefaults(database());
            a->setPropertiesFrom(this);
            a->setFromGeCurve(getArcSegAt(i), &m_normal);
            a->setThickness(m_thickness);
            entities.push_back(a);
        }
    }
}

bool Polyline::worldDraw(gi::WorldDraw* wd) const
{
    if (m_vertices.empty())
        return true;
    double dev = wd->deviation(getStartPoint());
    if (!hasWidth()) {
        ge::Point3dArray pts = samplePoints(dev);
        if (pts.size() == 1)
            pts.push_back(pts[0]);
        wd->geometry().polyline(int(pts.size()), pts.data(), &m_normal);
        return true;
    }
    // Wide segments as filled outlines.
    gi::FillType saved = wd->subEntityTraits().fillType();
    wd->subEntityTraits().setFillType(gi::kFillAlways);
    detail::Ocs ocs(m_normal);
    unsigned n = numSegments();
    for (unsigned i = 0; i < n; ++i) {
        const Vertex& v = m_vertices[i];
        double w0 = v.startWidth >= 0.0 ? v.startWidth : m_constantWidth;
        double w1 = v.endWidth >= 0.0 ? v.endWidth : m_constantWidth;
        if (v.startWidth < 0.0 && v.endWidth >= 0.0)
            w0 = m_constantWidth;
        ge::Point3dArray centre;
        if (segType(i) == kArc)
            centre = getArcSegAt(i).samplePoints(dev);
        else if (segType(i) == kLine)
            centre = {getPointAt(i), getPointAt((i + 1) % numVerts())};
        else
            continue;
        ge::Point3dArray left, right;
        size_t m = centre.size();
        for (size_t k = 0; k < m; ++k) {
            ge::Vector3d dir = k + 1 < m ? centre[k + 1] - centre[k] : centre[k] - centre[k - 1];
            ge::Vector3d side = m_normal.crossProduct(dir).normal();
            double w = w0 + (w1 - w0) * (m > 1 ? double(k) / double(m - 1) : 0.0);
            left.push_back(centre[k] + side * (0.5 * w));
            right.push_back(centre[k] - side * (0.5 * w));
        }
        if (w0 <= 0.0 && w1 <= 0.0) {
            wd->geometry().polyline(int(centre.size()), centre.data(), &m_normal);
            continue;
        }
        ge::Point3dArray poly = left;
        poly.insert(poly.end(), right.rbegin(), right.rend());
        wd->geometry().polygon(int(poly.size()), poly.data());
    }
    wd->subEntityTraits().setFillType(saved);
    return true;
}

} // namespace cad::db
