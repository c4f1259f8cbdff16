#include "cad/db/Spline.h"

#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>
#include <cmath>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Spline, Curve, "AcDbSpline", "SPLINE")

void Spline::setNurbsData(int degree, bool rational, bool closed, bool periodic, const ge::Point3dArray& ctrl,
                          const std::vector<double>& knots, const std::vector<double>& weights, double ctrlTol,
                          double knotTol)
{
    if (degree < 1 || degree > 25)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("spline degree %1").arg(degree));
    if (!ctrl.empty() && knots.size() != ctrl.size() + size_t(degree) + 1)
        throw Error(ErrorCode::InvalidInput,
                    QStringLiteral("spline needs %1 knots, got %2").arg(ctrl.size() + degree + 1).arg(knots.size()));
    if (rational && weights.size() != ctrl.size())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("spline weights do not match the control points"));
    for (size_t i = 1; i < knots.size(); ++i)
        if (knots[i] < knots[i - 1])
            throw Error(ErrorCode::InvalidInput, QStringLiteral("spline knots must not decrease"));
    assertWriteEnabled();
    m_ctrlFromFit = false;
    m_degree = degree;
    m_rational = rational;
    m_closed = closed;
    m_periodic = periodic;
    m_ctrl = ctrl;
    m_knots = knots;
    m_weights = rational ? weights : std::vector<double>();
    m_ctrlTol = ctrlTol;
    m_knotTol = knotTol;
}

void Spline::setControlPointAt(int index, const ge::Point3d& p)
{
    if (index < 0 || size_t(index) >= m_ctrl.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("spline control point %1").arg(index));
    assertWriteEnabled();
    m_ctrl[index] = p;
    m_ctrlFromFit = false;
}

void Spline::setFitData(const ge::Point3dArray& fitPoints, int degree, double fitTol, const ge::Vector3d& startTangent,
                        const ge::Vector3d& endTangent)
{
    assertWriteEnabled();
    m_fit = fitPoints;
    if ((m_ctrl.empty() || m_ctrlFromFit) && degree >= 1)
        m_degree = degree;
    m_fitTol = fitTol;
    m_startTangent = startTangent;
    m_endTangent = endTangent;
    if (m_ctrl.empty() || m_ctrlFromFit)
        fitNurbs();
}

void Spline::purgeFitData()
{
    assertWriteEnabled();
    m_fit.clear();
    m_startTangent = m_endTangent = ge::Vector3d();
    m_fitTol = 0.0;
    m_ctrlFromFit = false;
}

CAD_DB_SETTER(Spline, setSplineFlags, int, m_splineFlags)

void Spline::setKnotParameterization(int k)
{
    assertWriteEnabled();
    m_knotParam = k;
    if (m_ctrlFromFit || (m_ctrl.empty() && !m_fit.empty()))
        fitNurbs();
}

namespace {

// Value of the B-spline basis function i of degree p at u (or its first or second
// derivative); at the last knot the last span counts as closed.
double basis(const std::vector<double>& U, int i, int p, double u, int derivative)
{
    if (derivative == 0 && p == 0) {
        if (U[i] <= u && u < U[i + 1])
            return 1.0;
        return u == U.back() && U[i] < U[i + 1] && U[i + 1] == U.back() ? 1.0 : 0.0;
    }
    if (p == 0)
        return 0.0;
    const double d1 = U[i + p] - U[i], d2 = U[i + p + 1] - U[i + 1];
    if (derivative == 0) {
        const double a = d1 > 0.0 ? (u - U[i]) / d1 * basis(U, i, p - 1, u, 0) : 0.0;
        const double b = d2 > 0.0 ? (U[i + p + 1] - u) / d2 * basis(U, i + 1, p - 1, u, 0) : 0.0;
        return a + b;
    }
    const double a = d1 > 0.0 ? p / d1 * basis(U, i, p - 1, u, derivative - 1) : 0.0;
    const double b = d2 > 0.0 ? p / d2 * basis(U, i + 1, p - 1, u, derivative - 1) : 0.0;
    return a - b;
}

// Solves the banded system rows * x = rhs (each row non-zero only within `band` columns
// of its own index) by elimination with partial pivoting; false when it is singular.
bool solveBanded(std::vector<std::vector<double>>& rows, std::vector<ge::Vector3d>& rhs, int band)
{
    const int n = int(rows.size());
    auto at = [&](int r, int c) -> double& { return rows[r][size_t(c - r + 2 * band)]; };
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r <= std::min(n - 1, c + band); ++r)
            if (std::abs(at(r, c)) > std::abs(at(pivot, c)))
                pivot = r;
        if (std::abs(at(pivot, c)) < 1e-300)
            return false;
        if (pivot != c) {
            // Swapped rows keep their columns: copy them by column.
            for (int k = std::max(0, c - 2 * band); k <= std::min(n - 1, c + 2 * band); ++k) {
                const bool inC = k - c >= -2 * band && k - c <= 2 * band,
                           inP = k - pivot >= -2 * band && k - pivot <= 2 * band;
                const double a = inC ? at(c, k) : 0.0, b = inP ? at(pivot, k) : 0.0;
                if (inC)
                    at(c, k) = b;
                if (inP)
                    at(pivot, k) = a;
            }
            std::swap(rhs[c], rhs[pivot]);
        }
        for (int r = c + 1; r <= std::min(n - 1, c + band); ++r) {
            const double f = at(r, c) / at(c, c);
            if (f == 0.0)
                continue;
            for (int k = c; k <= std::min(n - 1, c + 2 * band); ++k)
                at(r, k) -= f * at(c, k);
            rhs[r] -= rhs[c] * f;
        }
    }
    for (int r = n - 1; r >= 0; --r) {
        ge::Vector3d v = rhs[r];
        for (int k = r + 1; k <= std::min(n - 1, r + 2 * band); ++k)
            v -= rhs[k] * at(r, k);
        rhs[r] = v / at(r, r);
    }
    return true;
}

} // namespace

void Spline::fitNurbs()
{
    // Control points of an earlier fit do not outlive a fit that fails.
    if (m_ctrlFromFit) {
        m_ctrl.clear();
        m_knots.clear();
    }
    m_ctrlFromFit = false;
    if (m_fit.size() < 2)
        return;
    // Parameters of the fit points.
    const int n = int(m_fit.size()) - 1;
    std::vector<double> u(size_t(n) + 1, 0.0);
    for (int k = 1; k <= n; ++k) {
        const double chord = m_fit[k].distanceTo(m_fit[k - 1]);
        u[k] = u[k - 1] + (m_knotParam == 1 ? std::sqrt(chord) : m_knotParam == 2 ? 1.0 : chord);
    }
    if (!(u[n] > 0.0))
        return;
    for (int k = 1; k <= n; ++k)
        if (!(u[k] > u[k - 1]))
            return; // repeated fit points: no cubic through them
    std::vector<double> knots(4, 0.0);
    knots.insert(knots.end(), u.begin() + 1, u.end() - 1);
    knots.insert(knots.end(), 4, u[n]);
    // Rows: the start point, its tangent (or no curvature), the inner fit points, the end
    // tangent (or no curvature), the end point.
    const int m = n + 3;
    const int band = 2;
    std::vector<std::vector<double>> rows(size_t(m), std::vector<double>(size_t(4 * band + 1), 0.0));
    std::vector<ge::Vector3d> rhs(static_cast<size_t>(m));
    auto setRow = [&](int r, double at, int derivative, const ge::Vector3d& value) {
        for (int i = std::max(0, r - band); i <= std::min(m - 1, r + band); ++i)
            rows[r][size_t(i - r + 2 * band)] = basis(knots, i, 3, at, derivative);
        rhs[r] = value;
    };
    setRow(0, 0.0, 0, m_fit[0].asVector());
    if (m_startTangent.isZeroLength())
        setRow(1, 0.0, 2, ge::Vector3d());
    else
        setRow(1, 0.0, 1, m_startTangent);
    for (int k = 1; k < n; ++k)
        setRow(k + 1, u[k], 0, m_fit[k].asVector());
    if (m_endTangent.isZeroLength())
        setRow(n + 1, u[n], 2, ge::Vector3d());
    else
        setRow(n + 1, u[n], 1, m_endTangent);
    setRow(n + 2, u[n], 0, m_fit[n].asVector());
    if (!solveBanded(rows, rhs, band))
        return;
    m_degree = 3;
    m_rational = m_closed = m_periodic = false;
    m_weights.clear();
    m_ctrl.clear();
    for (const ge::Vector3d& v : rhs)
        m_ctrl.push_back(ge::Point3d() + v);
    m_knots = std::move(knots);
    m_ctrlFromFit = true;
}
CAD_DB_SETTER(Spline, setNormal, const ge::Vector3d&, m_normal)

bool Spline::hasNurbs() const { return !m_ctrl.empty() && m_knots.size() == m_ctrl.size() + size_t(m_degree) + 1; }

double Spline::getStartParam() const { return hasNurbs() ? m_knots[m_degree] : 0.0; }

double Spline::getEndParam() const
{
    if (hasNurbs())
        return m_knots[m_ctrl.size()];
    return m_fit.size() > 1 ? double(m_fit.size() - 1) : 0.0;
}

bool Spline::isClosed() const
{
    if (m_closed || m_periodic)
        return true;
    ge::Point3d s = getStartPoint(), e = getEndPoint();
    return (hasNurbs() || m_fit.size() > 2) && s.isEqualTo(e, ge::Tol(1e-9, 1e-9));
}

ge::Point3d Spline::getPointAtParam(double u) const
{
    if (hasNurbs()) {
        // De Boor's algorithm on homogeneous points.
        int p = m_degree;
        int n = int(m_ctrl.size());
        u = std::clamp(u, m_knots[p], m_knots[n]);
        int k = p;
        while (k < n - 1 && u >= m_knots[k + 1])
            ++k;
        std::vector<double> w(p + 1);
        std::vector<ge::Vector3d> d(p + 1);
        for (int j = 0; j <= p; ++j) {
            int idx = j + k - p;
            double wt = m_rational ? m_weights[idx] : 1.0;
            w[j] = wt;
            d[j] = m_ctrl[idx].asVector() * wt;
        }
        for (int r = 1; r <= p; ++r)
            for (int j = p; j >= r; --j) {
                int i = j + k - p;
                double den = m_knots[i + p - r + 1] - m_knots[i];
                double a = den == 0.0 ? 0.0 : (u - m_knots[i]) / den;
                d[j] = d[j - 1] * (1.0 - a) + d[j] * a;
                w[j] = w[j - 1] * (1.0 - a) + w[j] * a;
            }
        ge::Vector3d v = w[p] == 0.0 ? d[p] : d[p] / w[p];
        return ge::Point3d() + v;
    }
    if (m_fit.empty())
        return ge::Point3d();
    if (m_fit.size() == 1)
        return m_fit[0];
    // Cubic Hermite through the fit points (Catmull-Rom tangents, given end tangents).
    int n = int(m_fit.size());
    u = std::clamp(u, 0.0, double(n - 1));
    int i = std::min(int(std::floor(u)), n - 2);
    double t = u - i;
    auto tangent = [&](int k) {
        ge::Vector3d chordLen = m_fit[std::min(k + 1, n - 1)] - m_fit[std::max(k - 1, 0)];
        if (k == 0 && !m_startTangent.isZeroLength())
            return m_startTangent.normal() * (m_fit[1] - m_fit[0]).length();
        if (k == n - 1 && !m_endTangent.isZeroLength())
            return m_endTangent.normal() * (m_fit[n - 1] - m_fit[n - 2]).length();
        return (k == 0 || k == n - 1) ? chordLen : chordLen * 0.5;
    };
    ge::Vector3d p0 = m_fit[i].asVector(), p1 = m_fit[i + 1].asVector();
    ge::Vector3d m0 = tangent(i), m1 = tangent(i + 1);
    double t2 = t * t, t3 = t2 * t;
    ge::Vector3d v = p0 * (2 * t3 - 3 * t2 + 1) + m0 * (t3 - 2 * t2 + t) + p1 * (-2 * t3 + 3 * t2) + m1 * (t3 - t2);
    return ge::Point3d() + v;
}

ge::Point3d Spline::getStartPoint() const { return getPointAtParam(getStartParam()); }
ge::Point3d Spline::getEndPoint() const { return getPointAtParam(getEndParam()); }

ge::Point3dArray Spline::samplePoints(double deviation) const
{
    double s = getStartParam(), e = getEndParam();
    int segments = std::max<int>(1, int(std::max(m_ctrl.size(), m_fit.size())));
    int n = std::clamp(segments * 16, 32, 4096);
    if (deviation > 0.0) {
        // Refine by the chord length of a first sampling.
        double len = 0.0;
        ge::Point3d prev = getPointAtParam(s);
        for (int i = 1; i <= 64; ++i) {
            ge::Point3d q = getPointAtParam(s + (e - s) * i / 64);
            len += q.distanceTo(prev);
            prev = q;
        }
        n = std::clamp(int(len / std::sqrt(8.0 * deviation * std::max(len / 64.0, deviation))) + 1, n, 4096);
    }
    ge::Point3dArray pts;
    pts.reserve(n + 1);
    for (int i = 0; i <= n; ++i)
        pts.push_back(getPointAtParam(s + (e - s) * i / n));
    return pts;
}

double Spline::getParamAtPoint(const ge::Point3d& p) const
{
    double s = getStartParam(), e = getEndParam();
    int n = 512;
    double best = s, bd = 1e300;
    for (int i = 0; i <= n; ++i) {
        double u = s + (e - s) * i / n;
        double d = getPointAtParam(u).distanceTo(p);
        if (d < bd) {
            bd = d;
            best = u;
        }
    }
    double lo = std::max(s, best - (e - s) / n), hi = std::min(e, best + (e - s) / n);
    for (int k = 0; k < 60; ++k) {
        double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
        if (getPointAtParam(m1).distanceTo(p) < getPointAtParam(m2).distanceTo(p))
            hi = m2;
        else
            lo = m1;
    }
    return 0.5 * (lo + hi);
}

ge::Point3d Spline::getClosestPointTo(const ge::Point3d& p, bool) const { return getPointAtParam(getParamAtPoint(p)); }

bool Spline::getGeomExtents(ge::Extents3d& extents) const
{
    if (!hasNurbs() && m_fit.empty())
        return false;
    // Dense samples, each axis extreme refined on the parameter around its sample.
    double s = getStartParam(), e = getEndParam();
    int n = std::clamp(int(std::max(m_ctrl.size(), m_fit.size())) * 32, 64, 4096);
    std::vector<double> us(n + 1);
    ge::Point3dArray pts(n + 1);
    for (int i = 0; i <= n; ++i) {
        us[i] = s + (e - s) * i / n;
        pts[i] = getPointAtParam(us[i]);
    }
    ge::Extents3d ext;
    ext.addPoints(pts);
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0}) {
            int best = 0;
            for (int i = 1; i <= n; ++i)
                if (sign * pts[i][axis] > sign * pts[best][axis])
                    best = i;
            double lo = us[std::max(0, best - 1)], hi = us[std::min(n, best + 1)];
            for (int k = 0; k < 80; ++k) {
                double m1 = lo + (hi - lo) / 3.0, m2 = hi - (hi - lo) / 3.0;
                if (sign * getPointAtParam(m1)[axis] > sign * getPointAtParam(m2)[axis])
                    hi = m2;
                else
                    lo = m1;
            }
            ext.addPoint(getPointAtParam(0.5 * (lo + hi)));
        }
    extents = ext;
    return true;
}

void Spline::transformBy(const ge::Matrix3d& x)
{
    if (x.isSingular())
        throw Error(ErrorCode::NotApplicable, QStringLiteral("degenerate transformation"));
    assertWriteEnabled();
    for (ge::Point3d& p : m_ctrl)
        p = x * p;
    for (ge::Point3d& p : m_fit)
        p = x * p;
    // Unit tangents stay unit (derivatives by the chord length); others scale with the curve.
    auto tangent = [&](const ge::Vector3d& t) {
        const ge::Vector3d v = x * t;
        return std::abs(t.length() - 1.0) < 1e-9 && !v.isZeroLength() ? v.normal() : v;
    };
    m_startTangent = tangent(m_startTangent);
    m_endTangent = tangent(m_endTangent);
    m_normal = detail::transformNormal(x, m_normal);
    if (m_ctrlFromFit)
        fitNurbs();
}

void Spline::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d& last,
                            const ge::Matrix3d&, ge::Point3dArray& pts) const
{
    switch (mode) {
    case kOsModeEnd:
        if (!isClosed()) {
            pts.push_back(getStartPoint());
            pts.push_back(getEndPoint());
        }
        break;
    case kOsModeNear: pts.push_back(getClosestPointTo(pick)); break;
    case kOsModePerp: {
        ge::Point3dArray s = samplePoints(0.0);
        for (size_t i = 1; i < s.size(); ++i)
            detail::pieceOsnap(detail::GeomPiece::segment(s[i - 1], s[i]), kOsModePerp, pick, last, pts);
        break;
    }
    default: break;
    }
}

void Spline::getGripPoints(ge::Point3dArray& g) const
{
    const ge::Point3dArray& src = m_ctrl.empty() || m_ctrlFromFit ? m_fit : m_ctrl;
    g.insert(g.end(), src.begin(), src.end());
}

void Spline::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (indices.empty())
        return;
    assertWriteEnabled();
    ge::Point3dArray& dst = m_ctrl.empty() || m_ctrlFromFit ? m_fit : m_ctrl;
    std::vector<bool> done(dst.size(), false);
    for (int i : indices)
        if (i >= 0 && size_t(i) < dst.size() && !done[i]) {
            done[i] = true;
            dst[i] += offset;
        }
    // Moved control points no longer follow the fit points; moved fit points take theirs.
    if (&dst == &m_ctrl && !m_fit.empty()) {
        m_fit.clear();
        m_startTangent = m_endTangent = ge::Vector3d();
    } else if (m_ctrlFromFit || m_ctrl.empty()) {
        fitNurbs();
    }
}

void Spline::intersectWith(const Entity* other, Intersect type, ge::Point3dArray& points) const
{
    detail::intersectEntities(this, other, type, points);
}

bool Spline::worldDraw(gi::WorldDraw* wd) const
{
    if (!hasNurbs() && m_fit.empty())
        return true;
    ge::Point3dArray pts = samplePoints(wd->deviation(getStartPoint()));
    wd->geometry().polyline(int(pts.size()), pts.data());
    return true;
}

} // namespace cad::db
