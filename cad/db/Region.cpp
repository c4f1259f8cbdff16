#include "cad/db/Region.h"

#include "cad/db/Arc.h"
#include "cad/db/Circle.h"
#include "cad/db/Line.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Region, ModelerGeometry, "AcDbRegion", "REGION")

namespace {

ge::Point3d regionPieceStart(const detail::GeomPiece& g)
{
    return g.kind == detail::GeomPiece::Arc ? g.arc.startPoint() : g.a;
}
ge::Point3d regionPieceEnd(const detail::GeomPiece& g)
{
    return g.kind == detail::GeomPiece::Arc ? g.arc.endPoint() : g.b;
}

detail::GeomPiece regionReverse(const detail::GeomPiece& g)
{
    if (g.kind != detail::GeomPiece::Arc)
        return detail::GeomPiece::segment(g.b, g.a);
    const ge::CircArc3d& a = g.arc;
    ge::Point3d e = a.endPoint();
    return detail::GeomPiece::circArc(
        ge::CircArc3d(a.center(), -a.normal(), (e - a.center()).normal(), a.radius(), 0.0, a.sweep()));
}

// Twice the signed area contribution of a directed piece, seen against the normal.
double regionPieceArea2(const detail::GeomPiece& g, const ge::Vector3d& n)
{
    ge::Point3d s = regionPieceStart(g), e = regionPieceEnd(g);
    double v = s.asVector().crossProduct(e.asVector()).dotProduct(n);
    if (g.kind == detail::GeomPiece::Arc) {
        double sw = g.arc.sweep();
        double r = g.arc.radius();
        double seg = r * r * (sw - std::sin(sw)); // twice the circular segment
        if (g.arc.isClosed())
            v = 0.0;
        v += g.arc.normal().dotProduct(n) >= 0.0 ? seg : -seg;
    }
    return v;
}

ge::Vector3d regionLoopNormal(const Region::Loop& loop)
{
    for (const detail::GeomPiece& g : loop)
        if (g.kind == detail::GeomPiece::Arc)
            return g.arc.normal().z < 0.0 ? -g.arc.normal() : g.arc.normal();
    // Newell's method over the points.
    ge::Vector3d n;
    for (const detail::GeomPiece& g : loop) {
        ge::Point3d a = regionPieceStart(g), b = regionPieceEnd(g);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    if (n.isZeroLength())
        return ge::Vector3d::kZAxis();
    n = n.normal();
    return n.z < 0.0 ? -n : n;
}

bool regionClosedLoop(const Entity* e, Region::Loop& loop)
{
    if (auto c = dynamic_cast<const Circle*>(e)) {
        loop.push_back(detail::GeomPiece::circArc(ge::CircArc3d(c->center(), c->normal(), c->radius())));
        return true;
    }
    auto curve = dynamic_cast<const Curve*>(e);
    if (!curve || dynamic_cast<const Line*>(e) || dynamic_cast<const Arc*>(e))
        return false;
    ge::Point3d s = curve->getStartPoint(), en = curve->getEndPoint();
    double size = 1.0;
    ge::Extents3d ext;
    if (curve->getGeomExtents(ext) && ext.isValidExtents())
        size = std::max(1.0, ext.diagonal().length());
    if (!curve->isClosed() && !s.isEqualTo(en, ge::Tol(1e-9 * size, 1e-9)))
        return false;
    detail::GeomPieces pieces;
    if (!detail::entityPieces(e, pieces) || pieces.empty())
        return false;
    loop = pieces;
    return true;
}

} // namespace

void Region::createFromCurves(const EntityPtrArray& curves, std::vector<ObjectPtr<Region>>& regions)
{
    std::vector<Loop> loops;
    std::vector<detail::GeomPiece> open;
    double size = 1.0;
    for (const EntityPtr& e : curves) {
        if (!e)
            continue;
        ge::Extents3d ext;
        if (e->getGeomExtents(ext) && ext.isValidExtents())
            size = std::max({size, ext.diagonal().length(), std::fabs(ext.maxPoint().x), std::fabs(ext.maxPoint().y)});
        Loop loop;
        if (regionClosedLoop(e.get(), loop)) {
            loops.push_back(loop);
            continue;
        }
        detail::GeomPieces pieces;
        if (dynamic_cast<const Curve*>(e.get()) && detail::entityPieces(e.get(), pieces))
            open.insert(open.end(), pieces.begin(), pieces.end());
    }
    // Chains of open pieces that meet end to end.
    double tol = 1e-7 * size;
    std::vector<bool> used(open.size(), false);
    for (size_t first = 0; first < open.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        Loop chain{open[first]};
        bool closed = false;
        for (;;) {
            ge::Point3d end = regionPieceEnd(chain.back());
            if (chain.size() > 1 && end.isEqualTo(regionPieceStart(chain.front()), ge::Tol(tol, 1e-9))) {
                closed = true;
                break;
            }
            bool found = false;
            for (size_t k = 0; k < open.size() && !found; ++k) {
                if (used[k])
                    continue;
                if (regionPieceStart(open[k]).isEqualTo(end, ge::Tol(tol, 1e-9))) {
                    chain.push_back(open[k]);
                    found = true;
                } else if (regionPieceEnd(open[k]).isEqualTo(end, ge::Tol(tol, 1e-9))) {
                    chain.push_back(regionReverse(open[k]));
                    found = true;
                }
                if (found)
                    used[k] = true;
            }
            if (!found)
                break;
        }
        if (closed)
            loops.push_back(chain);
    }
    for (const Loop& loop : loops) {
        auto r = Region::createObject();
        const Entity* src = curves.empty() ? nullptr : curves.front().get();
        if (src) {
            r->setDatabaseDefaults(src->database());
            r->setPropertiesFrom(src);
        }
        r->setLoops({loop}, regionLoopNormal(loop));
        regions.push_back(r);
    }
}

void Region::setLoops(const std::vector<Loop>& loops, const ge::Vector3d& normal)
{
    assertWriteEnabled();
    m_loops = loops;
    m_normal = normal.isZeroLength() ? ge::Vector3d::kZAxis() : normal.normal();
}

void Region::getPieces(std::vector<detail::GeomPiece>& out) const
{
    for (const Loop& l : m_loops)
        out.insert(out.end(), l.begin(), l.end());
}

double Region::getArea() const
{
    double area = 0.0;
    for (size_t i = 0; i < m_loops.size(); ++i) {
        double a2 = 0.0;
        for (const detail::GeomPiece& g : m_loops[i])
            a2 += regionPieceArea2(g, m_normal);
        double a = std::fabs(0.5 * a2);
        area += i == 0 ? a : -a;
    }
    return std::max(0.0, area);
}

double Region::getPerimeter() const
{
    double p = 0.0;
    for (const Loop& l : m_loops)
        for (const detail::GeomPiece& g : l)
            p += g.kind == detail::GeomPiece::Arc ? g.arc.length() : g.a.distanceTo(g.b);
    return p;
}

bool Region::getGeomExtents(ge::Extents3d& extents) const
{
    if (!m_loops.empty()) {
        std::vector<detail::GeomPiece> pieces;
        getPieces(pieces);
        extents = detail::piecesExtents(pieces);
        return extents.isValidExtents();
    }
    return ModelerGeometry::getGeomExtents(extents);
}

void Region::transformBy(const ge::Matrix3d& x)
{
    detail::requireUniform(x, "a region");
    assertWriteEnabled();
    for (Loop& l : m_loops)
        for (detail::GeomPiece& g : l) {
            if (g.kind == detail::GeomPiece::Arc)
                g.arc.transformBy(x);
            else {
                g.a = x * g.a;
                g.b = x * g.b;
            }
        }
    m_normal = detail::transformNormal(x, m_normal);
    ModelerGeometry::transformBy(x);
}

void Region::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                            const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    std::vector<detail::GeomPiece> pieces;
    getPieces(pieces);
    if (mode == kOsModeNear) {
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
        return;
    }
    for (const detail::GeomPiece& g : pieces)
        detail::pieceOsnap(g, mode, pick, last, pts, true);
}

void Region::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

void Region::explode(EntityPtrArray& entities) const
{
    for (const Loop& l : m_loops)
        for (const detail::GeomPiece& g : l) {
            if (g.kind == detail::GeomPiece::Arc) {
                if (g.arc.isClosed()) {
                    auto c = Circle::createObject();
                    c->setDatabaseDefaults(database());
                    c->setPropertiesFrom(this);
                    c->setCenter(g.arc.center());
                    c->setRadius(g.arc.radius());
                    c->setNormal(g.arc.normal());
                    entities.push_back(c);
                } else {
                    auto a = Arc::createObject();
                    a->setDatabaseDefaults(database());
                    a->setPropertiesFrom(this);
                    a->setFromGeCurve(g.arc, &m_normal);
                    entities.push_back(a);
                }
            } else {
                auto ln = Line::createObject();
                ln->setDatabaseDefaults(database());
                ln->setPropertiesFrom(this);
                ln->setStartPoint(g.a);
                ln->setEndPoint(g.b);
                entities.push_back(ln);
            }
        }
}

bool Region::worldDraw(gi::WorldDraw* wd) const
{
    if (m_loops.empty())
        return ModelerGeometry::worldDraw(wd);
    for (const Loop& l : m_loops)
        for (const detail::GeomPiece& g : l) {
            if (g.kind == detail::GeomPiece::Arc) {
                const ge::CircArc3d& a = g.arc;
                ge::Vector3d start = (a.startPoint() - a.center()).normal();
                wd->geometry().circularArc(a.center(), a.radius(), a.normal(), start, a.sweep());
            } else {
                ge::Point3d p[2] = {g.a, g.b};
                wd->geometry().polyline(2, p);
            }
        }
    return true;
}

} // namespace cad::db
