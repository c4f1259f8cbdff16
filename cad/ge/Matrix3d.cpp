#include "cad/ge/Matrix3d.h"

#include "cad/Error.h"
#include "cad/ge/Line3d.h"
#include "cad/ge/Plane.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cad::ge {

Matrix3d::Matrix3d() { setToIdentity(); }

Matrix3d& Matrix3d::setToIdentity()
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            entry[i][j] = i == j ? 1.0 : 0.0;
    return *this;
}

bool Matrix3d::isIdentity(const Tol& tol) const { return isEqualTo(Matrix3d(), tol); }

Matrix3d Matrix3d::translation(const Vector3d& v)
{
    Matrix3d m;
    m.entry[0][3] = v.x;
    m.entry[1][3] = v.y;
    m.entry[2][3] = v.z;
    return m;
}

Matrix3d Matrix3d::rotation(double angle, const Vector3d& axisIn, const Point3d& center)
{
    Vector3d a = axisIn.normal();
    if (a.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("rotation about a zero axis"));
    double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    Matrix3d r;
    r.entry[0][0] = t * a.x * a.x + c;
    r.entry[0][1] = t * a.x * a.y - s * a.z;
    r.entry[0][2] = t * a.x * a.z + s * a.y;
    r.entry[1][0] = t * a.x * a.y + s * a.z;
    r.entry[1][1] = t * a.y * a.y + c;
    r.entry[1][2] = t * a.y * a.z - s * a.x;
    r.entry[2][0] = t * a.x * a.z - s * a.y;
    r.entry[2][1] = t * a.y * a.z + s * a.x;
    r.entry[2][2] = t * a.z * a.z + c;
    Vector3d cv = center.asVector();
    return translation(cv) * r * translation(-cv);
}

Matrix3d Matrix3d::scaling(double s, const Point3d& center) { return scaling(Scale3d(s), center); }

Matrix3d Matrix3d::scaling(const Scale3d& s, const Point3d& center)
{
    Matrix3d m;
    m.entry[0][0] = s.sx;
    m.entry[1][1] = s.sy;
    m.entry[2][2] = s.sz;
    m.entry[0][3] = center.x * (1.0 - s.sx);
    m.entry[1][3] = center.y * (1.0 - s.sy);
    m.entry[2][3] = center.z * (1.0 - s.sz);
    return m;
}

Matrix3d Matrix3d::mirroring(const Line3d& line)
{
    // Reflection through a line: p' = 2 * proj(p) - p.
    Vector3d d = line.direction().normal();
    if (d.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("mirror line without direction"));
    Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.entry[i][j] = 2.0 * d[i] * d[j] - (i == j ? 1.0 : 0.0);
    Point3d o = line.pointOnLine();
    Vector3d ov = o.asVector();
    Vector3d mo = m.apply(ov);
    Vector3d t = ov - mo;
    m.entry[0][3] = t.x;
    m.entry[1][3] = t.y;
    m.entry[2][3] = t.z;
    return m;
}

Matrix3d Matrix3d::mirroring(const Plane& plane)
{
    Vector3d n = plane.normal().normal();
    Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.entry[i][j] = (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j];
    Vector3d ov = plane.pointOnPlane().asVector();
    Vector3d t = ov - m.apply(ov);
    m.entry[0][3] = t.x;
    m.entry[1][3] = t.y;
    m.entry[2][3] = t.z;
    return m;
}

Matrix3d Matrix3d::mirroring(const Point3d& p)
{
    Matrix3d m = scaling(-1.0, p);
    return m;
}

Matrix3d Matrix3d::coordSystem(const Point3d& o, const Vector3d& x, const Vector3d& y, const Vector3d& z)
{
    Matrix3d m;
    for (int i = 0; i < 3; ++i) {
        m.entry[i][0] = x[i];
        m.entry[i][1] = y[i];
        m.entry[i][2] = z[i];
        m.entry[i][3] = o[i];
    }
    return m;
}

Matrix3d Matrix3d::alignCoordSys(const Point3d& fo, const Vector3d& fx, const Vector3d& fy, const Vector3d& fz,
                                 const Point3d& to, const Vector3d& tx, const Vector3d& ty, const Vector3d& tz)
{
    return coordSystem(to, tx, ty, tz) * coordSystem(fo, fx, fy, fz).inverse();
}

Matrix3d Matrix3d::planeToWorld(const Vector3d& normalIn)
{
    Vector3d n = normalIn.normal();
    if (n.isZeroLength())
        n = Vector3d::kZAxis();
    Vector3d ax = n.perpVector();
    Vector3d ay = n.crossProduct(ax).normal();
    return coordSystem(Point3d(), ax, ay, n);
}

Matrix3d Matrix3d::worldToPlane(const Vector3d& normal) { return planeToWorld(normal).transpose(); }

Matrix3d Matrix3d::planeToWorld(const Plane& plane)
{
    return coordSystem(plane.origin(), plane.uAxis(), plane.vAxis(), plane.normal());
}

Matrix3d Matrix3d::worldToPlane(const Plane& plane) { return planeToWorld(plane).inverse(); }

Matrix3d Matrix3d::projection(const Plane& plane, const Vector3d& dirIn)
{
    // p' = p - d * ((p - o) . n) / (d . n)
    Vector3d n = plane.normal();
    Vector3d d = dirIn.isZeroLength() ? n : dirIn.normal();
    double dn = d.dotProduct(n);
    if (std::fabs(dn) <= 1e-12)
        throw Error(ErrorCode::InvalidInput, QStringLiteral("projection direction parallel to the plane"));
    Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.entry[i][j] = (i == j ? 1.0 : 0.0) - d[i] * n[j] / dn;
    double k = plane.origin().asVector().dotProduct(n) / dn;
    for (int i = 0; i < 3; ++i)
        m.entry[i][3] = d[i] * k;
    return m;
}

Matrix3d Matrix3d::operator*(const Matrix3d& b) const
{
    Matrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += entry[i][k] * b.entry[k][j];
            r.entry[i][j] = s;
        }
    return r;
}

bool Matrix3d::operator==(const Matrix3d& m) const { return std::memcmp(entry, m.entry, sizeof(entry)) == 0; }

bool Matrix3d::isEqualTo(const Matrix3d& m, const Tol& tol) const
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (std::fabs(entry[i][j] - m.entry[i][j]) > tol.equalVector)
                return false;
    return true;
}

double Matrix3d::det() const
{
    // Affine matrices: the determinant of the linear 3x3 part (the last row is 0 0 0 1).
    const auto& e = entry;
    return e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) - e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0])
           + e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
}

bool Matrix3d::isSingular(const Tol& tol) const { return std::fabs(det()) <= tol.equalVector; }

bool Matrix3d::inverse(Matrix3d& r, double tol) const
{
    // General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            a[i][j] = entry[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(a[i][c]) > std::fabs(a[piv][c]))
                piv = i;
        if (std::fabs(a[piv][c]) <= tol)
            return false;
        if (piv != c)
            for (int j = 0; j < 8; ++j)
                std::swap(a[c][j], a[piv][j]);
        double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int i = 0; i < 4; ++i) {
            if (i == c)
                continue;
            double f = a[i][c];
            if (f != 0.0)
                for (int j = 0; j < 8; ++j)
                    a[i][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.entry[i][j] = a[i][j + 4];
    return true;
}

Matrix3d Matrix3d::inverse() const
{
    Matrix3d r;
    if (!inverse(r))
        throw Error(ErrorCode::Degenerate, QStringLiteral("singular matrix"));
    return r;
}

Matrix3d Matrix3d::transpose() const
{
    Matrix3d r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.entry[i][j] = entry[j][i];
    return r;
}

Point3d Matrix3d::apply(const Point3d& p) const
{
    const auto& e = entry;
    double x = e[0][0] * p.x + e[0][1] * p.y + e[0][2] * p.z + e[0][3];
    double y = e[1][0] * p.x + e[1][1] * p.y + e[1][2] * p.z + e[1][3];
    double z = e[2][0] * p.x + e[2][1] * p.y + e[2][2] * p.z + e[2][3];
    double w = e[3][0] * p.x + e[3][1] * p.y + e[3][2] * p.z + e[3][3];
    if (w != 1.0 && w != 0.0)
        return {x / w, y / w, z / w};
    return {x, y, z};
}

Vector3d Matrix3d::apply(const Vector3d& v) const
{
    const auto& e = entry;
    return {e[0][0] * v.x + e[0][1] * v.y + e[0][2] * v.z, e[1][0] * v.x + e[1][1] * v.y + e[1][2] * v.z,
            e[2][0] * v.x + e[2][1] * v.y + e[2][2] * v.z};
}

void Matrix3d::getCoordSystem(Point3d& origin, Vector3d& x, Vector3d& y, Vector3d& z) const
{
    origin = Point3d(entry[0][3], entry[1][3], entry[2][3]);
    x = Vector3d(entry[0][0], entry[1][0], entry[2][0]);
    y = Vector3d(entry[0][1], entry[1][1], entry[2][1]);
    z = Vector3d(entry[0][2], entry[1][2], entry[2][2]);
}

double Matrix3d::scale() const
{
    Point3d o;
    Vector3d x, y, z;
    getCoordSystem(o, x, y, z);
    return std::max({x.length(), y.length(), z.length()});
}

bool Matrix3d::isUniScaledOrtho(const Tol& tol) const
{
    Point3d o;
    Vector3d x, y, z;
    getCoordSystem(o, x, y, z);
    double lx = x.length(), ly = y.length(), lz = z.length();
    if (lx <= tol.equalVector)
        return false;
    double rel = 1e-9 * lx;
    if (std::fabs(lx - ly) > rel || std::fabs(lx - lz) > rel)
        return false;
    return std::fabs(x.dotProduct(y)) <= rel * lx && std::fabs(x.dotProduct(z)) <= rel * lx
           && std::fabs(y.dotProduct(z)) <= rel * lx;
}

} // namespace cad::ge
