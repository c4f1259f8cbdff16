/*
 * Reduces entities to pieces (segments, rays, unbounded lines, arcs) and answers intersection,
 * object snap, closest point and extents queries on those pieces. entityPieces does the reduction;
 * intersectEntities runs it on both entities and passes every pair of pieces to intersectPieces,
 * which picks a solver by kind. The solvers find candidates on the unbounded line or full circle
 * first and only then test them against the piece's real range. Tolerances are mostly 1e-9 times
 * the size of the coordinates involved. Nothing is kept between calls: results are appended to the
 * caller's arrays.
 */
#include "cad/db/detail/CurveGeom.h"

#include "cad/Error.h"
#include "cad/db/Arc.h"
#include "cad/db/Circle.h"
#include "cad/db/Ellipse.h"
#include "cad/db/Line.h"
#include "cad/db/Polyline.h"
#include "cad/db/Polyline2d.h"
#include "cad/db/RayXline.h"
#include "cad/db/Region.h"
#include "cad/db/Spline.h"

#include <algorithm>
#include <cmath>

namespace cad::db::detail {

namespace {

// Magnitude that scales the tolerances, never below 1 so that tiny geometry near the origin keeps
// a usable one. A segment of length 10 starting at (5000, 0) gives 5000, hence a tolerance of
// 5e-6.
double curveGeomSize(const GeomPiece& p)
{
    switch (p.kind) {
    case GeomPiece::Arc:
        return std::max({1.0, p.arc.radius(), std::fabs(p.arc.center().x), std::fabs(p.arc.center().y)});
    default: return std::max({1.0, p.a.distanceTo(p.b), std::fabs(p.a.x), std::fabs(p.a.y)});
    }
}

// Equal neighbours are skipped so that no zero-length segment gets in; fewer than two points add
// nothing.
void appendSamples(const ge::Point3dArray& pts, GeomPieces& out)
{
    for (size_t i = 1; i < pts.size(); ++i)
        if (!pts[i - 1].isEqualTo(pts[i]))
            out.push_back(GeomPiece::segment(pts[i - 1], pts[i]));
}

// Parameter range of a linear piece: segments [0,1], rays [0,inf), lines everything.
bool curveGeomLinearAccepts(const GeomPiece& p, bool extend, double t, double tol)
{
    if (extend || p.kind == GeomPiece::XLine)
        return true;
    if (p.kind == GeomPiece::Ray)
        return t >= -tol;
    // tol is in parameter units here, so callers divide their distance tolerance by the length of
    // the piece's direction.
    return t >= -tol && t <= 1.0 + tol;
}

// Tests only where q lies along the arc; the caller has already established that q is on the
// circle.
bool curveGeomArcAccepts(const GeomPiece& p, bool extend, const ge::Point3d& q)
{
    if (extend || p.arc.isClosed())
        return true;
    double a = p.arc.angleOf(q);
    if (p.arc.isAngleInside(a))
        return true;
    // Ends within a small distance.
    double tol = 1e-9 * std::max(1.0, p.arc.radius());
    // Rounding can put the angle of an exact end point just outside the range, which would lose
    // intersections where an arc touches its neighbour.
    return q.distanceTo(p.arc.startPoint()) <= tol || q.distanceTo(p.arc.endPoint()) <= tol;
}

// The first of several close points wins. The scan covers what the caller already had in the array
// too, so existing points are not added twice.
void curveGeomAddUnique(ge::Point3dArray& out, const ge::Point3d& q, double tol)
{
    for (const ge::Point3d& p : out)
        if (p.distanceTo(q) <= tol)
            return;
    out.push_back(q);
}

void intersectLinearLinear(const GeomPiece& a, const GeomPiece& b, bool extA, bool extB, ge::Point3dArray& out)
{
    ge::Vector3d da = a.b - a.a, db = b.b - b.a;
    ge::Vector3d n = da.crossProduct(db);
    double nn = n.lengthSqrd();
    // nn is |da|² |db|² sin², so this rejects angles with a sine up to 1e-12. Zero-length pieces
    // also end here (0 <= 0), which keeps the divisions by nn valid. Overlapping collinear pieces
    // therefore give no points.
    if (nn <= 1e-24 * da.lengthSqrd() * db.lengthSqrd())
        return; // parallel
    double size = std::max(curveGeomSize(a), curveGeomSize(b));
    ge::Vector3d w = b.a - a.a;
    // Skew lines do not meet.
    if (std::fabs(w.dotProduct(n)) / std::sqrt(nn) > 1e-9 * size)
        return;
    // Crossing a.a + da·ta = b.a + db·tb with db removes tb, and crossing it with da removes ta.
    // For (0,0)-(4,0) and (1,-1)-(1,1), n is 8 along z, so ta = 2·8/64 = 0.25 and tb = 4·8/64 =
    // 0.5, meeting at (1,0).
    double ta = w.crossProduct(db).dotProduct(n) / nn;
    double tb = w.crossProduct(da).dotProduct(n) / nn;
    double tolA = 1e-9 * size / std::max(da.length(), 1e-300);
    double tolB = 1e-9 * size / std::max(db.length(), 1e-300);
    if (!curveGeomLinearAccepts(a, extA, ta, tolA) || !curveGeomLinearAccepts(b, extB, tb, tolB))
        return;
    curveGeomAddUnique(out, a.a + da * ta, 1e-9 * size);
}

// A line in the arc's plane is solved as a quadratic with up to two roots; a line that crosses the
// plane can meet the circle only at its single piercing point.
void intersectLinearArc(const GeomPiece& l, const GeomPiece& c, bool extL, bool extC, ge::Point3dArray& out)
{
    const ge::CircArc3d& arc = c.arc;
    ge::Vector3d n = arc.normal();
    ge::Vector3d d = l.b - l.a;
    double len = d.length();
    if (len <= 0.0)
        return;
    double size = std::max(curveGeomSize(l), curveGeomSize(c));
    double tol = 1e-9 * size;
    std::vector<double> ts;
    double dn = d.dotProduct(n);
    double hn = (l.a - arc.center()).dotProduct(n);
    if (std::fabs(dn) <= 1e-12 * len) {
        // Parallel to the arc's plane: must lie in it.
        if (std::fabs(hn) > tol)
            return;
        ge::Vector3d f = l.a - arc.center();
        // Coefficients of |f + d·t|² = r². For radius 5 about the origin and a line from (-10,3)
        // to (10,3): A = 400, B = -400, C = 84, disc = 25600, so t = 0.3 and 0.7, the points
        // (-4,3) and (4,3).
        double A = d.lengthSqrd(), B = 2.0 * f.dotProduct(d), C = f.lengthSqrd() - arc.radius() * arc.radius();
        double disc = B * B - 4.0 * A * C;
        // disc equals 4A(r² - h²) with h the distance of the line from the center, so this is the
        // change in disc when the line sits tol away from tangency.
        double discTol = 4.0 * A * 2.0 * arc.radius() * tol;
        if (disc < -discTol)
            return;
        // Within the tolerance the line counts as tangent and gives one point, not two nearly
        // equal ones; this also keeps a slightly negative disc out of the square root.
        if (disc <= discTol) {
            ts.push_back(-B / (2.0 * A));
        } else {
            double s = std::sqrt(disc);
            ts.push_back((-B - s) / (2.0 * A));
            ts.push_back((-B + s) / (2.0 * A));
        }
    } else {
        // The height above the plane is hn + dn·t, which is zero at this t; the point counts only
        // if it is also at radius distance from the center.
        double t = -hn / dn;
        ge::Point3d q = l.a + d * t;
        if (std::fabs(q.distanceTo(arc.center()) - arc.radius()) <= tol)
            ts.push_back(t);
    }
    for (double t : ts) {
        if (!curveGeomLinearAccepts(l, extL, t, tol / len))
            continue;
        ge::Point3d q = l.a + d * t;
        if (curveGeomArcAccepts(c, extC, q))
            curveGeomAddUnique(out, q, tol);
    }
}

// Handles circles in one plane: finds the foot of their common chord on the line of centers, then
// steps half a chord to either side.
void intersectArcArc(const GeomPiece& p, const GeomPiece& q, bool extP, bool extQ, ge::Point3dArray& out)
{
    const ge::CircArc3d& a = p.arc;
    const ge::CircArc3d& b = q.arc;
    double size = std::max(curveGeomSize(p), curveGeomSize(q));
    double tol = 1e-9 * size;
    if (!a.normal().isParallelTo(b.normal(), ge::Tol(1e-9, 1e-9)))
        return; // circles in different planes: not handled
    ge::Vector3d cc = b.center() - a.center();
    if (std::fabs(cc.dotProduct(a.normal())) > tol)
        return;
    double d = cc.length();
    // Also guards the divisions by d below; coinciding circles give no points.
    if (d <= tol)
        return; // concentric
    double r1 = a.radius(), r2 = b.radius();
    // Too far apart to touch, or one circle inside the other.
    if (d > r1 + r2 + tol || d < std::fabs(r1 - r2) - tol)
        return;
    // Distance from a's center to the common chord. Two circles of radius 5 with centers 8 apart
    // give x = 64/16 = 4 and h = 3.
    double x = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
    double h2 = r1 * r1 - x * x;
    // For touching circles rounding can make h2 slightly negative; h is then 0 and a single
    // candidate remains.
    double h = h2 > 0.0 ? std::sqrt(h2) : 0.0;
    ge::Vector3d u = cc / d;
    ge::Vector3d v = a.normal().crossProduct(u);
    ge::Point3d base = a.center() + u * x;
    std::vector<ge::Point3d> cand;
    cand.push_back(base + v * h);
    if (h > tol)
        cand.push_back(base - v * h);
    for (const ge::Point3d& c : cand)
        if (curveGeomArcAccepts(p, extP, c) && curveGeomArcAccepts(q, extQ, c))
            curveGeomAddUnique(out, c, tol);
}

} // namespace

Ocs::Ocs(const ge::Vector3d& normal)
{
    // The usual case, the world's own axes, without building the matrix.
    if (normal.x == 0.0 && normal.y == 0.0 && normal.z == 1.0) {
        x = ge::Vector3d(1.0, 0.0, 0.0);
        y = ge::Vector3d(0.0, 1.0, 0.0);
        z = ge::Vector3d(0.0, 0.0, 1.0);
        return;
    }
    // Only the axes are kept. The origin is required by the call and then dropped, as toWorld and
    // toOcs measure from the world origin.
    ge::Point3d o;
    ge::Matrix3d::planeToWorld(normal).getCoordSystem(o, x, y, z);
}

double Ocs::angleOf(const ge::Vector3d& v) const
{
    // v need not be a unit vector, and its part along z has no effect.
    return ge::normalizeAngle(std::atan2(v.dotProduct(y), v.dotProduct(x)));
}

ge::Vector3d transformNormal(const ge::Matrix3d& x, const ge::Vector3d& n)
{
    // The plane's image is spanned by the images of two in-plane axes; the normal keeps
    // its side for proper transformations and is reflected with improper ones, so a
    // mirror in a plane that holds the normal keeps it.
    Ocs ocs(n);
    ge::Vector3d t = (x * ocs.x).crossProduct(x * ocs.y);
    // The transformation flattens the plane to a line or a point, so there is no new normal to
    // compute.
    if (t.isZeroLength(ge::Tol(1e-300, 1e-300)))
        return n;
    t = t.normal();
    // Mirroring x with n along z: the axis images (-1,0,0) and (0,1,0) cross to -z, and the
    // negative determinant turns that back to +z.
    return x.det() < 0.0 ? -t : t;
}

void requireUniform(const ge::Matrix3d& x, const char* kind)
{
    if (!x.isUniScaledOrtho(ge::Tol(1e-9, 1e-9)))
        throw Error(ErrorCode::NotApplicable, QStringLiteral("%1 takes only uniform scaling").arg(QLatin1String(kind)));
}

// Measures the x axis only, so the result stands for all directions only after requireUniform has
// passed. A mirror still gives a positive factor.
double uniformScale(const ge::Matrix3d& x) { return (x * ge::Vector3d(1.0, 0.0, 0.0)).length(); }

// The bulge is the tangent of a quarter of the sweep. It must not be 0 and the points must differ,
// as both the bulge and the chord length are divisors.
ge::CircArc3d bulgeArc(const ge::Point2d& a, const ge::Point2d& b, double bulge, const Ocs& ocs, double elevation)
{
    ge::Vector2d chord = b - a;
    double c = chord.length();
    double sweep = 4.0 * std::atan(bulge);
    double r = c / (2.0 * std::fabs(std::sin(sweep / 2.0)));
    // Signed offset of the center from the chord's middle; it changes sign when |bulge| passes 1,
    // a half turn. With chord 2, bulge 0.5 gives 0.75 and radius 1.25, while bulge 1 gives 0 and
    // radius 1.
    double dist = 0.5 * c * (1.0 - bulge * bulge) / (2.0 * bulge);
    ge::Vector2d u = chord / c;
    ge::Point2d center = ge::Point2d(0.5 * (a.x + b.x), 0.5 * (a.y + b.y)) + u.perpVector() * dist;
    ge::Point3d cw = ocs.toWorld(center, elevation);
    ge::Point3d aw = ocs.toWorld(a, elevation);
    // From the first point to the second: about the normal for positive bulges, about
    // the reversed normal for negative ones.
    ge::Vector3d n = bulge > 0.0 ? ocs.z : -ocs.z;
    // The reference vector points at a, so the arc starts at angle 0 and ends at the size of the
    // sweep.
    return ge::CircArc3d(cw, n, (aw - cw).normal(), r, 0.0, std::fabs(sweep));
}

bool entityPieces(const Entity* e, GeomPieces& out)
{
    if (!e)
        return false;
    if (auto l = dynamic_cast<const Line*>(e)) {
        out.push_back(GeomPiece::segment(l->startPoint(), l->endPoint()));
        return true;
    }
    if (auto c = dynamic_cast<const Circle*>(e)) {
        out.push_back(GeomPiece::circArc(ge::CircArc3d(c->center(), c->normal(), c->radius())));
        return true;
    }
    if (auto a = dynamic_cast<const Arc*>(e)) {
        out.push_back(GeomPiece::circArc(a->getGeCurve()));
        return true;
    }
    if (auto p = dynamic_cast<const Polyline*>(e)) {
        p->getPieces(out);
        return true;
    }
    if (auto p = dynamic_cast<const Polyline2d*>(e)) {
        p->getPieces(out);
        return true;
    }
    if (auto r = dynamic_cast<const Ray*>(e)) {
        GeomPiece g;
        g.kind = GeomPiece::Ray;
        g.a = r->basePoint();
        // The second point lies one unitDir from the base, so parameters on the piece count in
        // steps of that vector.
        g.b = r->basePoint() + r->unitDir();
        out.push_back(g);
        return true;
    }
    if (auto x = dynamic_cast<const Xline*>(e)) {
        GeomPiece g;
        g.kind = GeomPiece::XLine;
        g.a = x->basePoint();
        g.b = x->basePoint() + x->unitDir();
        out.push_back(g);
        return true;
    }
    if (auto r = dynamic_cast<const Region*>(e)) {
        r->getPieces(out);
        // Looks at the whole array, so the answer is about this region only if out was empty on
        // entry.
        return !out.empty();
    }
    // Comes after the specific kinds, so that those keep their exact pieces and are not sampled.
    if (auto c = dynamic_cast<const Curve*>(e)) {
        // Ellipses, splines, 3-D polylines: fine samples.
        double dev = 1e-4;
        ge::Extents3d ext;
        // The deviation follows the entity's size: a diagonal of 200 gives 0.002. The fixed 1e-4
        // remains when no valid extents are available.
        if (c->getGeomExtents(ext) && ext.isValidExtents())
            dev = std::max(1e-9, ext.diagonal().length() * 1e-5);
        appendSamples(c->samplePoints(dev), out);
        return true;
    }
    return false;
}

// The mixed solver expects the linear piece first, so for an arc and a line both the pieces and
// their extend flags are swapped.
void intersectPieces(const GeomPiece& a, const GeomPiece& b, bool extA, bool extB, ge::Point3dArray& out)
{
    bool arcA = a.kind == GeomPiece::Arc, arcB = b.kind == GeomPiece::Arc;
    if (!arcA && !arcB)
        intersectLinearLinear(a, b, extA, extB, out);
    else if (!arcA && arcB)
        intersectLinearArc(a, b, extA, extB, out);
    else if (arcA && !arcB)
        intersectLinearArc(b, a, extB, extA, out);
    else
        intersectArcArc(a, b, extA, extB, out);
}

void intersectEntities(const Entity* a, const Entity* b, Intersect type, ge::Point3dArray& out)
{
    GeomPieces pa, pb;
    if (!entityPieces(a, pa) || !entityPieces(b, pb))
        return;
    // Only single-piece outlines (lines, arcs) are extended.
    bool extA = (type == kExtendThis || type == kExtendBoth) && pa.size() == 1;
    bool extB = (type == kExtendArg || type == kExtendBoth) && pb.size() == 1;
    ge::Point3dArray found;
    for (const GeomPiece& x : pa)
        for (const GeomPiece& y : pb)
            intersectPieces(x, y, extA, extB, found);
    // Points are collected first because the merging tolerance depends on the largest coordinate
    // among them. The second pass also merges them with points already in out.
    double size = 1.0;
    for (const ge::Point3d& p : found)
        size = std::max({size, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    for (const ge::Point3d& p : found)
        curveGeomAddUnique(out, p, 1e-9 * size);
}

// Appends the snap points of one piece. pick matters only for the nearest point, last only for
// perpendicular and tangent; ends = false suppresses end points.
void pieceOsnap(const GeomPiece& p, OsnapMode mode, const ge::Point3d& pick, const ge::Point3d& last,
                ge::Point3dArray& pts, bool ends)
{
    if (p.kind == GeomPiece::Arc) {
        const ge::CircArc3d& a = p.arc;
        switch (mode) {
        case kOsModeEnd:
            if (ends && !a.isClosed()) {
                pts.push_back(a.startPoint());
                pts.push_back(a.endPoint());
            }
            break;
        case kOsModeMid:
            if (!a.isClosed())
                pts.push_back(a.midPoint());
            break;
        case kOsModeCen: pts.push_back(a.center()); break;
        case kOsModeQuad: {
            ge::Vector3d y = a.normal().crossProduct(a.refVec());
            // Quadrants along the OCS axes of the arc's plane.
            Ocs ocs(a.normal());
            // Angle of the OCS x axis in the arc's own frame (refVec and y). Without this offset
            // the quadrants would turn with the reference vector.
            double off = std::atan2(ocs.x.dotProduct(y), ocs.x.dotProduct(a.refVec()));
            for (int i = 0; i < 4; ++i) {
                double ang = ge::normalizeAngle(off + i * ge::kHalfPi);
                if (a.isClosed() || a.isAngleInside(ang))
                    pts.push_back(a.evalPoint(ang));
            }
            break;
        }
        case kOsModeNear: pts.push_back(a.closestPointTo(pick)); break;
        case kOsModePerp: {
            ge::Vector3d v = last - a.center();
            v -= a.normal() * v.dotProduct(a.normal());
            // The last point is on the arc's axis, where every direction is equally perpendicular,
            // so no foot is offered.
            if (v.isZeroLength())
                break;
            // The line through the center meets the circle on the near and the far side; each foot
            // counts if the arc covers it.
            for (double s : {1.0, -1.0}) {
                ge::Point3d q = a.center() + v.normal() * (a.radius() * s);
                if (a.isClosed() || a.isAngleInside(a.angleOf(q)))
                    pts.push_back(q);
            }
            break;
        }
        case kOsModeTan: {
            ge::Point3d lp = last - a.normal() * (last - a.center()).dotProduct(a.normal());
            double dist = lp.distanceTo(a.center());
            // No tangent with a distinct touching point exists from inside the circle or from the
            // circle itself.
            if (dist <= a.radius())
                break;
            // The center, the touching point and lp form a right triangle with the right angle at
            // the touching point. Radius 5 and distance 10 give 60 degrees to either side of the
            // direction to lp.
            double ang = std::acos(a.radius() / dist);
            double base = a.angleOf(lp);
            for (double t : {base + ang, base - ang}) {
                t = ge::normalizeAngle(t);
                if (a.isClosed() || a.isAngleInside(t))
                    pts.push_back(a.evalPoint(t));
            }
            break;
        }
        default: break;
        }
        return;
    }
    ge::Vector3d d = p.b - p.a;
    double l2 = d.lengthSqrd();
    // Foot of q on the piece's line; a zero-length piece gives its start. Clamping holds the foot
    // within a segment or in front of a ray's base.
    auto project = [&](const ge::Point3d& q, bool clamp) {
        double t = l2 == 0.0 ? 0.0 : (q - p.a).dotProduct(d) / l2;
        if (clamp) {
            if (p.kind == GeomPiece::Segment)
                t = std::clamp(t, 0.0, 1.0);
            else if (p.kind == GeomPiece::Ray)
                t = std::max(t, 0.0);
        }
        return p.a + d * t;
    };
    switch (mode) {
    case kOsModeEnd:
        if (ends && p.kind != GeomPiece::XLine)
            pts.push_back(p.a);
        if (ends && p.kind == GeomPiece::Segment)
            pts.push_back(p.b);
        break;
    // An unbounded line offers its base point as the middle; a ray has none.
    case kOsModeMid:
        if (p.kind == GeomPiece::Segment)
            pts.push_back(ge::midPoint(p.a, p.b));
        else if (p.kind == GeomPiece::XLine)
            pts.push_back(p.a);
        break;
    case kOsModeNear: pts.push_back(project(pick, true)); break;
    case kOsModePerp: {
        // Projected without clamping, so that a foot beyond the piece can be recognised and
        // dropped; a clamped one would appear as a false perpendicular at the end point.
        ge::Point3d q = project(last, false);
        double t = l2 == 0.0 ? 0.0 : (q - p.a).dotProduct(d) / l2;
        bool inside =
            p.kind == GeomPiece::XLine || (p.kind == GeomPiece::Ray ? t >= -1e-12 : (t >= -1e-12 && t <= 1.0 + 1e-12));
        if (inside)
            pts.push_back(q);
        break;
    }
    default: break;
    }
}

// Compares the nearest point of each piece; on a tie the earlier piece wins. best is left
// untouched when the result is false.
bool closestOnPieces(const GeomPieces& pieces, const ge::Point3d& p, ge::Point3d& best)
{
    bool found = false;
    double bestD = 0.0;
    for (const GeomPiece& g : pieces) {
        ge::Point3dArray q;
        pieceOsnap(g, kOsModeNear, p, p, q);
        for (const ge::Point3d& c : q) {
            double d = c.distanceTo(p);
            if (!found || d < bestD) {
                found = true;
                bestD = d;
                best = c;
            }
        }
    }
    return found;
}

// Rays and unbounded lines have no finite extents and are left out, so pieces of those kinds alone
// return the extents as constructed.
ge::Extents3d piecesExtents(const GeomPieces& pieces)
{
    ge::Extents3d ext;
    for (const GeomPiece& g : pieces) {
        if (g.kind == GeomPiece::Arc)
            ext.addExt(g.arc.boundBlock());
        else if (g.kind == GeomPiece::Segment) {
            ext.addPoint(g.a);
            ext.addPoint(g.b);
        }
    }
    return ext;
}

} // namespace cad::db::detail
