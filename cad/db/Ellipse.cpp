#include "cad/db/Ellipse.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Ellipse, Curve, "AcDbEllipse", "ELLIPSE")

void Ellipse::set(const ge::Point3d& center, const ge::Vector3d& normal, const ge::Vector3d& majorAxis, double ratio,
                  double startParam, double endParam)
{
    if (majorAxis.isZeroLength() || normal.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("ellipse with a zero axis"));
    if (!(ratio > 0.0) || ratio > 1.0 + 1e-9)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("ellipse radius ratio must be in (0, 1]"));
    if (!normal.isPerpendicularTo(majorAxis, ge::Tol(1e-6, 1e-6)))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("ellipse normal must be perpendicular to the major axis"));
    assertWriteEnabled();
    m_center = center;
    m_normal = normal.normal();
    m_major = majorAxis - m_normal * majorAxis.dotProduct(m_normal);
    m_ratio = std::min(ratio, 1.0);
    bool full = std::fabs(endParam - startParam) >= ge::k2Pi - 1e-12;
    m_startParam = ge::normalizeAngle(startParam);
    m_endParam = full ? m_startParam + ge::k2Pi : ge::normalizeAngle(endParam);
    if (full && m_startParam == 0.0)
        m_endParam = ge::k2Pi;
}

CAD_DB_SETTER(Ellipse, setCenter, const ge::Point3d&, m_center)

void Ellipse::setRadiusRatio(double r)
{
    if (!(r > 0.0) || r > 1.0 + 1e-9)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("ellipse radius ratio must be in (0, 1]"));
    assertWriteEnabled();
    m_ratio = std::min(r, 1.0);
}

void Ellipse::setStartParam(double t)
{
    assertWriteEnabled();
    m_startParam = ge::normalizeAngle(t);
}

void Ellipse::setEndParam(double t)
{
    assertWriteEnabled();
    m_endParam = ge::normalizeAngle(t);
    if (m_endParam == 0.0 && t != 0.0)
        m_endParam = ge::k2Pi;
}

double Ellipse::paramToAngle(double t) const
{
    return ge::normalizeAngle(std::atan2(m_ratio * std::sin(t), std::cos(t)));
}

double Ellipse::angleToParam(double a) const
{
    return ge::normalizeAngle(std::atan2(std::sin(a), m_ratio * std::cos(a)));
}

double Ellipse::sweepParam() const
{
    double s = m_endParam - m_startParam;
    if (s > ge::k2Pi - 1e-12)
        return ge::k2Pi;
    if (s <= 1e-15)
        s += ge::k2Pi;
    return s;
}

bool Ellipse::isClosed() const { return sweepParam() >= ge::k2Pi - 1e-12; }

ge::Point3d Ellipse::getPointAtParam(double t) const
{
    return m_center + m_major * std::cos(t) + minorAxis() * std::sin(t);
}

double Ellipse::getParamAtPoint(const ge::Point3d& p) const
{
    ge::Vector3d v = p - m_center;
    double a = m_major.length();
    double x = v.dotProduct(m_major) / a;
    double y = v.dotProduct(m_normal.crossProduct(m_major)) / a;
    double t = ge::normalizeAngle(std::atan2(y / m_ratio, x));
    double rel = ge::normalizeAngle(t - m_startParam);
    return m_startParam + rel;
}

ge::Vector3d Ellipse::getFirstDeriv(double t) const { return m_major * -std::sin(t) + minorAxis() * std::cos(t); }

double Ellipse::getDistAtParam(double param) const
{
    // Simpson's rule over the speed.
    double s = m_startParam;
    int n = 256;
    double h = (param - s) / n;
    if (h == 0.0)
        return 0.0;
    double sum = getFirstDeriv(s).length() + getFirstDeriv(param).length();
    for (int i = 1; i < n; ++i)
        sum += getFirstDeriv(s + i * h).length() * (i % 2 ? 4.0 : 2.0);
    return std::fabs(sum * h / 3.0);
}

double Ellipse::getArea() const
{
    double a = m_major.length(), b = a * m_ratio;
    if (isClosed())
        return ge::kPi * a * b;
    // Sector minus the triangle to the chord.
    double t0 = m_startParam, t1 = m_startParam + sweepParam();
    double sector = 0.5 * a * b * (t1 - t0);
    double tri = 0.5 * a * b * std::sin(t1 - t0);
    return std::fabs(sector - tri);
}

ge::Point3d Ellipse::getClosestPointTo(const ge::Point3d& p, bool) const
{
    ge::Point3dArray pts;
    getOsnapPoints(kOsModeNear, 0, p, p, ge::Matrix3d(), pts);
    return pts.empty() ? getStartPoint() : pts.front();
}

ge::Point3dArray Ellipse::samplePoints(double deviation) const
{
    double a = m_major.length();
    int n = 8;
    if (deviation > 0.0 && deviation < a)
        n = int(std::ceil(sweepParam() / (2.0 * std::acos(1.0 - deviation / a))));
    n = std::clamp(n, 8, 4096);
    ge::Point3dArray pts;
    double sw = sweepParam();
    for (int i = 0; i <= n; ++i)
        pts.push_back(getPointAtParam(m_startParam + sw * i / n));
    return pts;
}

bool Ellipse::getGeomExtents(ge::Extents3d& extents) const
{
    ge::Extents3d e;
    e.addPoint(getStartPoint());
    e.addPoint(getEndPoint());
    ge::Vector3d b = minorAxis();
    for (int axis = 0; axis < 3; ++axis) {
        double ca = m_major[axis], cb = b[axis];
        if (std::hypot(ca, cb) <= 1e-300)
            continue;
        double t0 = std::atan2(cb, ca);
        for (double t : {t0, t0 + ge::kPi}) {
            double rel = ge::normalizeAngle(t - m_startParam);
            if (isClosed() || rel <= sweepParam())
                e.addPoint(getPointAtParam(t));
        }
    }
    extents = e;
    return true;
}

void Ellipse::transformBy(const ge::Matrix3d& x)
{
    detail::requireUniform(x, "an ellipse");
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    ge::Vector3d major = x * m_major;
    bool closed = isClosed();
    double s = m_startParam, e = m_startParam + sweepParam();
    assertWriteEnabled();
    m_center = x * m_center;
    m_normal = n;
    m_major = major;
    // An improper transformation reverses the minor axis against the new normal: the
    // point of parameter t moves to parameter -t.
    if (x.isMirror() && !closed) {
        m_startParam = ge::normalizeAngle(-e);
        m_endParam = ge::normalizeAngle(-s);
    }
}

void Ellipse::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                             const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    switch (mode) {
    case kOsModeEnd:
        if (!isClosed()) {
            pts.push_back(getStartPoint());
            pts.push_back(getEndPoint());
        }
        break;
    case kOsModeMid:
        if (!isClosed())
            pts.push_back(getPointAtParam(m_startParam + 0.5 * sweepParam()));
        break;
    case kOsModeCen: pts.push_back(m_center); break;
    case kOsModeQuad:
        for (int i = 0; i < 4; ++i) {
            double t = i * ge::kHalfPi;
            if (isClosed() || ge::normalizeAngle(t - m_startParam) <= sweepParam())
                pts.push_back(getPointAtParam(t));
        }
        break;
    case kOsModeNear:
    case kOsModePerp:
    case kOsModeTan: {
        // Dense search along the curve, refined by bisection on the parameter.
        const ge::Point3d& ref = mode == kOsModeNear ? pick : last;
        int n = 720;
        double sw = sweepParam();
        auto score = [&](double t) {
            ge::Point3d p = getPointAtParam(t);
            if (mode == kOsModeNear)
                return p.distanceTo(ref);
            ge::Vector3d d = getFirstDeriv(t).normal();
            ge::Vector3d v = (p - ref);
            if (mode == kOsModePerp)
                return std::fabs(v.dotProduct(d));
            return v.isZeroLength() ? 1e300 : v.normal().crossProduct(d).length();
        };
        std::vector<double> best;
        double prev = score(m_startParam), cur = score(m_startParam + sw / n);
        for (int i = 1; i < n; ++i) {
            double next = score(m_startParam + sw * (i + 1) / n);
            if (cur <= prev && cur <= next) {
                double lo = m_startParam + sw * (i - 1) / n, hi = m_startParam + sw * (i + 1) / n;
                for (int k = 0; k < 60; ++k) {
                    double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
                    if (score(m1) < score(m2))
                        hi = m2;
                    else
                        lo = m1;
                }
                best.push_back(0.5 * (lo + hi));
            }
            prev = cur;
            cur = next;
        }
        if (mode == kOsModeNear) {
            double bt = m_startParam, bd = 1e300;
            for (double t : best)
                if (score(t) < bd) {
                    bd = score(t);
                    bt = t;
                }
            if (!isClosed()) {
                for (double t : {m_startParam, m_startParam + sw})
                    if (score(t) < bd) {
                        bd = score(t);
                        bt = t;
                    }
            }
            pts.push_back(getPointAtParam(bt));
        } else {
            double size = m_major.length();
            for (double t : best)
                if (score(t) <= 1e-7 * std::max(1.0, size))
                    pts.push_back(getPointAtParam(t));
        }
        break;
    }
    default: break;
    }
}

void Ellipse::getGripPoints(ge::Point3dArray& g) const
{
    g.push_back(m_center);
    ge::Vector3d b = minorAxis();
    g.push_back(m_center + m_major);
    g.push_back(m_center + b);
    g.push_back(m_center - m_major);
    g.push_back(m_center - b);
}

void Ellipse::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    assertWriteEnabled();
    for (int i : indices) {
        if (i == 0) {
            m_center += offset;
            return;
        }
    }
    for (int i : indices) {
        ge::Vector3d b = minorAxis();
        double a = m_major.length(), bl = b.length();
        if (i == 1 || i == 3) {
            ge::Vector3d dir = m_major / a;
            double na = std::fabs(a + (i == 1 ? 1.0 : -1.0) * offset.dotProduct(dir));
            if (na > 0.0) {
                double nb = bl;
                if (nb > na) {
                    // The minor axis becomes the major one.
                    ge::Vector3d newMajor = b.normal() * nb;
                    m_major = newMajor;
                    m_ratio = na / nb;
                    m_startParam = ge::normalizeAngle(m_startParam - ge::kHalfPi);
                    m_endParam = ge::normalizeAngle(m_endParam - ge::kHalfPi);
                } else {
                    m_major = dir * na;
                    m_ratio = nb / na;
                }
            }
        } else if (i == 2 || i == 4) {
            ge::Vector3d dir = b / bl;
            double nb = std::fabs(bl + (i == 2 ? 1.0 : -1.0) * offset.dotProduct(dir));
            if (nb > 0.0) {
                if (nb > a) {
                    m_major = dir * nb;
                    m_ratio = a / nb;
                    m_startParam = ge::normalizeAngle(m_startParam + ge::kHalfPi * 3.0);
                    m_endParam = ge::normalizeAngle(m_endParam + ge::kHalfPi * 3.0);
                } else {
                    m_ratio = nb / a;
                }
            }
        }
    }
}

void Ellipse::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Ellipse::worldDraw(gi::WorldDraw* wd) const
{
    ge::Point3dArray pts = samplePoints(wd->deviation(m_center));
    wd->geometry().polyline(int(pts.size()), pts.data(), &m_normal);
    return true;
}

} // namespace cad::db
