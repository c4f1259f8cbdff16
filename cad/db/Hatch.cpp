#include "cad/db/Hatch.h"

#include "cad/db/Database.h"
#include "cad/db/HatchGradient.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/Polyline.h"
#include "cad/db/Spline.h"
#include "cad/db/detail/CurveGeom.h"
#include "cad/db/detail/Setters.h"
#include "cad/gi/WorldDraw.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

namespace cad::db {

CAD_DB_DEFINE_MEMBERS(Hatch, Entity, "AcDbHatch", "HATCH")

namespace {

constexpr size_t kHatchMaxSegments = 200000;

ge::Vector2d hatchRotate(const ge::Vector2d& v, double a) { return v.rotateBy(a); }

double hatchSweep(double from, double to, bool ccw)
{
    double s = ccw ? ge::normalizeAngle(to - from) : ge::normalizeAngle(from - to);
    return s <= 1e-15 ? ge::k2Pi : s;
}

int hatchArcSteps(double radius, double sweep, double deviation)
{
    int n = 8;
    if (radius > 0.0 && deviation > 0.0 && deviation < radius)
        n = int(std::ceil(sweep / (2.0 * std::acos(1.0 - deviation / radius))));
    return std::clamp(n, 4, 1024);
}

// Bulge arc points from a to b (end included, start left out).
void hatchBulgePoints(const ge::Point2d& a, const ge::Point2d& b, double bulge, double deviation,
                      std::vector<ge::Point2d>& out)
{
    if (std::fabs(bulge) <= 1e-12 || a.isEqualTo(b)) {
        out.push_back(b);
        return;
    }
    detail::Ocs ocs(ge::Vector3d::kZAxis());
    ge::CircArc3d arc = detail::bulgeArc(a, b, bulge, ocs, 0.0);
    ge::Point3dArray pts = arc.samplePoints(deviation);
    for (size_t i = 1; i < pts.size(); ++i)
        out.push_back(pts[i].convert2d());
}

double hatchDeviationFor(const std::vector<ge::Point2d>& pts)
{
    ge::Extents2d e;
    for (const ge::Point2d& p : pts)
        e.addPoint(p);
    if (!e.isValidExtents())
        return 1e-3;
    double d = (e.maxPoint() - e.minPoint()).length();
    return std::max(d * 1e-4, 1e-9);
}

struct HatchPatCache {
    QString path;
    qint64 stamp = 0;
    std::vector<HatchPatternFile::Pattern> patterns;
};

} // namespace

// ---- edges and loops -----------------------------------------------------------------

HatchEdge HatchEdge::line(const ge::Point2d& a, const ge::Point2d& b)
{
    HatchEdge e;
    e.type = kLine;
    e.start = a;
    e.end = b;
    return e;
}

HatchEdge HatchEdge::arc(const ge::Point2d& c, double r, double start, double end, bool ccw)
{
    HatchEdge e;
    e.type = kCirArc;
    e.center = c;
    e.radius = r;
    e.startAngle = start;
    e.endAngle = end;
    e.ccw = ccw;
    return e;
}

std::vector<ge::Point2d> HatchEdge::sample(double deviation) const
{
    std::vector<ge::Point2d> pts;
    switch (type) {
    case kLine: pts = {start, end}; break;
    case kCirArc: {
        double sw = hatchSweep(startAngle, endAngle, ccw);
        int n = hatchArcSteps(radius, sw, deviation);
        for (int i = 0; i <= n; ++i) {
            double a = startAngle + (ccw ? sw : -sw) * i / n;
            pts.push_back(center + ge::Vector2d(std::cos(a), std::sin(a)) * radius);
        }
        break;
    }
    case kEllArc: {
        double sw = hatchSweep(startAngle, endAngle, ccw);
        int n = hatchArcSteps(majorAxis.length(), sw, deviation);
        ge::Vector2d minor = majorAxis.perpVector() * minorRatio;
        for (int i = 0; i <= n; ++i) {
            double t = startAngle + (ccw ? sw : -sw) * i / n;
            pts.push_back(center + majorAxis * std::cos(t) + minor * std::sin(t));
        }
        break;
    }
    case kSpline: {
        auto sp = Spline::createObject();
        ge::Point3dArray ctrl;
        for (const ge::Point2d& p : controlPoints)
            ctrl.push_back(ge::Point3d(p));
        try {
            if (!ctrl.empty())
                sp->setNurbsData(degree, rational, false, periodic, ctrl, knots, weights);
            ge::Point3dArray fit;
            for (const ge::Point2d& p : fitPoints)
                fit.push_back(ge::Point3d(p));
            if (ctrl.empty())
                sp->setFitData(fit, degree, 0.0, ge::Vector3d(startTangent.x, startTangent.y, 0),
                               ge::Vector3d(endTangent.x, endTangent.y, 0));
            for (const ge::Point3d& p : sp->samplePoints(deviation))
                pts.push_back(p.convert2d());
        } catch (const Error&) {
            for (const ge::Point2d& p : controlPoints)
                pts.push_back(p);
        }
        break;
    }
    }
    return pts;
}

bool HatchLoop::isPolyline() const { return (type & Hatch::kPolyline) != 0; }

std::vector<ge::Point2d> HatchLoop::sample(double deviation) const
{
    std::vector<ge::Point2d> pts;
    if (isPolyline()) {
        size_t n = vertices.size();
        if (n == 0)
            return pts;
        pts.push_back(vertices[0]);
        size_t segs = closed ? n : n - 1;
        for (size_t i = 0; i < segs; ++i) {
            double b = i < bulges.size() ? bulges[i] : 0.0;
            hatchBulgePoints(vertices[i], vertices[(i + 1) % n], b, deviation, pts);
        }
    } else {
        for (const HatchEdge& e : edges) {
            std::vector<ge::Point2d> s = e.sample(deviation);
            if (!pts.empty() && !s.empty() && pts.back().isEqualTo(s.front(), ge::Tol(1e-9, 1e-9)))
                pts.insert(pts.end(), s.begin() + 1, s.end());
            else
                pts.insert(pts.end(), s.begin(), s.end());
        }
    }
    if (pts.size() > 1 && pts.front().isEqualTo(pts.back(), ge::Tol(1e-12, 1e-12)))
        pts.pop_back();
    return pts;
}

// ---- pattern files -------------------------------------------------------------------

std::vector<HatchPatternFile::Pattern> HatchPatternFile::parse(const QString& text)
{
    std::vector<Pattern> out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        int semi = line.indexOf(QLatin1Char(';'));
        if (semi >= 0)
            line.truncate(semi);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('*'))) {
            Pattern p;
            int comma = line.indexOf(QLatin1Char(','));
            p.name = (comma < 0 ? line.mid(1) : line.mid(1, comma - 1)).trimmed().toUpper();
            if (comma >= 0)
                p.description = line.mid(comma + 1).trimmed();
            out.push_back(p);
            continue;
        }
        if (out.empty())
            continue;
        const QStringList f = line.split(QLatin1Char(','));
        if (f.size() < 5)
            continue;
        std::vector<double> v;
        bool ok = true;
        for (const QString& s : f) {
            bool good = false;
            double d = s.trimmed().toDouble(&good);
            if (!good) {
                ok = false;
                break;
            }
            v.push_back(d);
        }
        if (!ok)
            continue;
        HatchPatternLine pl;
        pl.angle = v[0] * ge::kPi / 180.0;
        pl.base = ge::Point2d(v[1], v[2]);
        pl.offset = ge::Vector2d(v[3], v[4]);
        pl.dashes.assign(v.begin() + 5, v.end());
        out.back().lines.push_back(pl);
    }
    return out;
}

const HatchPatternFile::Pattern* HatchPatternFile::findPredefined(const QString& name, Database* db)
{
    static HatchPatCache cache;
    HostAppServices* services = db && db->appServices() ? db->appServices() : HostAppServices::defaultServices();
    QString path = services->findFile(QStringLiteral("acad.pat"), db, FindFileHint::PatternFile);
    if (path.isEmpty() && QCoreApplication::instance()) {
        QString local = QCoreApplication::applicationDirPath() + QStringLiteral("/support/acad.pat");
        if (QFileInfo::exists(local))
            path = local;
    }
    if (path.isEmpty())
        return nullptr;
    qint64 stamp = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    if (path != cache.path || stamp != cache.stamp) {
        QFile f(path);
        cache.path = path;
        cache.stamp = stamp;
        cache.patterns.clear();
        if (f.open(QIODevice::ReadOnly))
            cache.patterns = parse(QString::fromUtf8(f.readAll()));
    }
    const QString key = name.trimmed().toUpper();
    for (const Pattern& p : cache.patterns)
        if (p.name == key)
            return &p;
    return nullptr;
}

// ---- hatch ---------------------------------------------------------------------------

void Hatch::setNormal(const ge::Vector3d& n)
{
    if (n.isZeroLength())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("zero normal"));
    assertWriteEnabled();
    m_normal = n.normal();
    m_evaluated = false;
}

void Hatch::setElevation(double e)
{
    assertWriteEnabled();
    m_elevation = e;
}

void Hatch::rebuildPattern()
{
    m_pattern.clear();
    if (m_solid)
        return;
    if (m_patternType == kUserDefined) {
        HatchPatternLine l;
        l.angle = m_patternAngle;
        l.offset = hatchRotate(ge::Vector2d(0.0, m_patternSpace), m_patternAngle);
        m_pattern.push_back(l);
        if (m_patternDouble) {
            l.angle = m_patternAngle + ge::kHalfPi;
            l.offset = hatchRotate(ge::Vector2d(0.0, m_patternSpace), l.angle);
            m_pattern.push_back(l);
        }
        return;
    }
    const HatchPatternFile::Pattern* def = HatchPatternFile::findPredefined(m_patternName, database());
    if (!def)
        throw Error(ErrorCode::KeyNotFound, QStringLiteral("No hatch pattern \"%1\"").arg(m_patternName));
    for (const HatchPatternLine& src : def->lines) {
        HatchPatternLine l;
        l.angle = src.angle + m_patternAngle;
        l.base = ge::Point2d() + hatchRotate(src.base.asVector() * m_patternScale, m_patternAngle);
        l.offset = hatchRotate(src.offset * m_patternScale, l.angle);
        for (double d : src.dashes)
            l.dashes.push_back(d * m_patternScale);
        m_pattern.push_back(l);
    }
}

void Hatch::setPattern(HatchPatternType type, const QString& name)
{
    bool solid = name.compare(QStringLiteral("SOLID"), Qt::CaseInsensitive) == 0;
    assertWriteEnabled();
    HatchPatternType oldType = m_patternType;
    QString oldName = m_patternName;
    bool oldSolid = m_solid;
    m_patternType = type;
    m_patternName = solid ? QStringLiteral("SOLID") : name;
    m_solid = solid;
    try {
        rebuildPattern();
    } catch (...) {
        m_patternType = oldType;
        m_patternName = oldName;
        m_solid = oldSolid;
        throw;
    }
    m_evaluated = false;
}

void Hatch::setPatternAngle(double a)
{
    assertWriteEnabled();
    m_patternAngle = a;
    if (m_patternType != kCustomDefined)
        rebuildPattern();
    m_evaluated = false;
}

void Hatch::setPatternScale(double s)
{
    if (!(s > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("pattern scale must be positive"));
    assertWriteEnabled();
    m_patternScale = s;
    if (m_patternType != kCustomDefined)
        rebuildPattern();
    m_evaluated = false;
}

void Hatch::setPatternSpace(double s)
{
    if (!(s > 0.0))
        throw Error(ErrorCode::InvalidInput, QStringLiteral("pattern spacing must be positive"));
    assertWriteEnabled();
    m_patternSpace = s;
    if (m_patternType == kUserDefined)
        rebuildPattern();
    m_evaluated = false;
}

void Hatch::setPatternDouble(bool on)
{
    assertWriteEnabled();
    m_patternDouble = on;
    if (m_patternType == kUserDefined)
        rebuildPattern();
    m_evaluated = false;
}

void Hatch::setPatternDefinition(const std::vector<HatchPatternLine>& lines)
{
    assertWriteEnabled();
    m_pattern = lines;
    m_evaluated = false;
}

void Hatch::setPatternAsRead(HatchPatternType type, const QString& name, bool solid, double angle, double scale,
                             bool isDouble, const std::vector<HatchPatternLine>& lines)
{
    assertWriteEnabled();
    m_patternType = type;
    m_patternName = name.isEmpty() && solid ? QStringLiteral("SOLID") : name;
    m_solid = solid;
    m_patternAngle = angle;
    m_patternScale = scale > 0.0 ? scale : 1.0;
    m_patternDouble = isDouble;
    m_pattern = lines;
    if (!m_solid && m_pattern.empty()) {
        try {
            rebuildPattern();
        } catch (const Error&) {
            m_pattern.clear();
        }
    }
    m_evaluated = false;
}

void Hatch::setHatchStyle(HatchStyle s)
{
    assertWriteEnabled();
    m_style = s;
    m_evaluated = false;
}

CAD_DB_SETTER(Hatch, setPixelSize, double, m_pixelSize)
CAD_DB_SETTER(Hatch, setSeedPoints, const std::vector<ge::Point2d>&, m_seeds)
CAD_DB_SETTER(Hatch, setHatchObjectType, HatchObjectType, m_objectType)

void Hatch::setGradient(const QString& name, double angle, double shift, bool oneColor, double tint,
                        const std::vector<GradientColor>& colors)
{
    assertWriteEnabled();
    m_gradientName = name;
    m_gradientAngle = angle;
    m_gradientShift = shift;
    m_gradientOneColor = oneColor;
    m_shadeTint = tint;
    m_gradientColors = colors;
}

const HatchLoop& Hatch::getLoopAt(int index) const
{
    if (index < 0 || size_t(index) >= m_loops.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("hatch loop %1").arg(index));
    return m_loops[index];
}

ge::Point3d Hatch::toWorld(const ge::Point2d& p) const { return detail::Ocs(m_normal).toWorld(p, m_elevation); }

HatchLoop Hatch::loopFromObjects(int type, const ObjectIdArray& ids) const
{
    HatchLoop loop;
    loop.type = type;
    loop.sourceIds = ids;
    detail::Ocs ocs(m_normal);
    auto to2d = [&](const ge::Point3d& w) { return ocs.toOcs(w).convert2d(); };
    if (ids.size() == 1) {
        ObjectPtr<Polyline> pl = ids[0].tryOpen<Polyline>(kForRead);
        if (pl) {
            loop.type |= kPolyline;
            double flip = pl->normal().dotProduct(m_normal) < 0.0 ? -1.0 : 1.0;
            for (unsigned i = 0; i < pl->numVerts(); ++i) {
                loop.vertices.push_back(to2d(pl->getPointAt(i)));
                loop.bulges.push_back(pl->getBulgeAt(i) * flip);
            }
            loop.closed = true;
            return loop;
        }
    }
    loop.type &= ~kPolyline;
    std::vector<HatchEdge> edges;
    for (const ObjectId& id : ids) {
        ObjectPtr<Entity> e = id.open<Entity>(kForRead);
        detail::GeomPieces pieces;
        if (!detail::entityPieces(e.get(), pieces) || pieces.empty())
            throw Error(ErrorCode::InvalidInput,
                        QStringLiteral("%1 makes no hatch boundary").arg(QLatin1String(e->isA().name)));
        for (const detail::GeomPiece& g : pieces) {
            if (g.kind == detail::GeomPiece::Arc) {
                const ge::CircArc3d& a = g.arc;
                bool ccw = a.normal().dotProduct(m_normal) > 0.0;
                ge::Point2d c = to2d(a.center());
                ge::Vector2d s = to2d(a.startPoint()) - c, en = to2d(a.endPoint()) - c;
                double sa = s.angle(), ea = en.angle();
                if (a.isClosed())
                    ea = sa;
                edges.push_back(
                    HatchEdge::arc(c, a.radius(), sa, a.isClosed() ? sa + (ccw ? ge::k2Pi : -ge::k2Pi) : ea, ccw));
            } else if (g.kind == detail::GeomPiece::Segment) {
                edges.push_back(HatchEdge::line(to2d(g.a), to2d(g.b)));
            } else {
                throw Error(ErrorCode::InvalidInput, QStringLiteral("an unbounded line makes no hatch boundary"));
            }
        }
    }
    // Order the edges end to end.
    auto startOf = [](const HatchEdge& e) { return e.type == HatchEdge::kLine ? e.start : e.sample(1e9).front(); };
    auto endOf = [](const HatchEdge& e) { return e.type == HatchEdge::kLine ? e.end : e.sample(1e9).back(); };
    auto reversed = [](HatchEdge e) {
        if (e.type == HatchEdge::kLine)
            std::swap(e.start, e.end);
        else {
            std::swap(e.startAngle, e.endAngle);
            e.ccw = !e.ccw;
        }
        return e;
    };
    std::vector<HatchEdge> ordered;
    std::vector<bool> used(edges.size(), false);
    double size = 1.0;
    for (const HatchEdge& e : edges)
        size = std::max({size, std::fabs(startOf(e).x), std::fabs(startOf(e).y)});
    ge::Tol tol(1e-7 * size, 1e-9);
    for (size_t k = 0; k < edges.size(); ++k) {
        if (ordered.empty()) {
            ordered.push_back(edges[0]);
            used[0] = true;
            continue;
        }
        ge::Point2d end = endOf(ordered.back());
        bool found = false;
        for (size_t j = 0; j < edges.size() && !found; ++j) {
            if (used[j])
                continue;
            if (startOf(edges[j]).isEqualTo(end, tol)) {
                ordered.push_back(edges[j]);
                found = true;
            } else if (endOf(edges[j]).isEqualTo(end, tol)) {
                ordered.push_back(reversed(edges[j]));
                found = true;
            }
            if (found)
                used[j] = true;
        }
        if (!found)
            for (size_t j = 0; j < edges.size(); ++j)
                if (!used[j]) {
                    ordered.push_back(edges[j]);
                    used[j] = true;
                    break;
                }
    }
    loop.edges = ordered;
    return loop;
}

void Hatch::attachReactors()
{
    if (!m_associative || !isDatabaseResident())
        return;
    ObjectId self = objectId();
    for (const HatchLoop& l : m_loops)
        for (const ObjectId& id : l.sourceIds) {
            ObjectPtr<Object> o = id.openObject(kForWrite);
            if (o && !o->hasPersistentReactor(self))
                o->addPersistentReactor(self);
        }
}

void Hatch::appendLoop(int loopType, const ObjectIdArray& ids)
{
    if (ids.empty())
        throw Error(ErrorCode::InvalidInput, QStringLiteral("hatch loop without objects"));
    HatchLoop loop = loopFromObjects(loopType, ids);
    assertWriteEnabled();
    m_loops.push_back(loop);
    m_evaluated = false;
    attachReactors();
}

void Hatch::appendLoop(int loopType, const std::vector<ge::Point2d>& vertices, const std::vector<double>& bulges)
{
    HatchLoop loop;
    loop.type = loopType | kPolyline;
    loop.vertices = vertices;
    loop.bulges = bulges;
    loop.bulges.resize(vertices.size(), 0.0);
    appendLoop(loop);
}

void Hatch::appendLoop(int loopType, const std::vector<HatchEdge>& edges)
{
    HatchLoop loop;
    loop.type = loopType & ~kPolyline;
    loop.edges = edges;
    appendLoop(loop);
}

void Hatch::appendLoop(const HatchLoop& loop)
{
    assertWriteEnabled();
    m_loops.push_back(loop);
    m_evaluated = false;
    attachReactors();
}

void Hatch::insertLoopAt(int index, const HatchLoop& loop)
{
    if (index < 0 || size_t(index) > m_loops.size())
        throw Error(ErrorCode::OutOfRange, QStringLiteral("hatch loop %1").arg(index));
    assertWriteEnabled();
    m_loops.insert(m_loops.begin() + index, loop);
    m_evaluated = false;
    attachReactors();
}

void Hatch::removeLoopAt(int index)
{
    getLoopAt(index);
    assertWriteEnabled();
    m_loops.erase(m_loops.begin() + index);
    m_evaluated = false;
}

ObjectIdArray Hatch::getAssocObjIds() const
{
    ObjectIdArray ids;
    for (const HatchLoop& l : m_loops)
        ids.insert(ids.end(), l.sourceIds.begin(), l.sourceIds.end());
    return ids;
}

void Hatch::removeAssocObjIds()
{
    assertWriteEnabled();
    ObjectId self = objectId();
    for (HatchLoop& l : m_loops) {
        if (!self.isNull())
            for (const ObjectId& id : l.sourceIds)
                if (ObjectPtr<Object> o = id.openObject(kForWrite, true))
                    o->removePersistentReactor(self);
        l.sourceIds.clear();
    }
}

void Hatch::setAssociative(bool on)
{
    assertWriteEnabled();
    m_associative = on;
    attachReactors();
}

std::vector<std::vector<ge::Point2d>> Hatch::polygons() const
{
    std::vector<ge::Point2d> all;
    for (const HatchLoop& l : m_loops) {
        if (l.isPolyline())
            all.insert(all.end(), l.vertices.begin(), l.vertices.end());
        else
            for (const HatchEdge& e : l.edges) {
                all.push_back(e.type == HatchEdge::kLine ? e.start : e.center);
            }
    }
    double dev = hatchDeviationFor(all);
    std::vector<std::vector<ge::Point2d>> out;
    bool anyOuter = std::any_of(m_loops.begin(), m_loops.end(),
                                [](const HatchLoop& l) { return l.type & (kExternal | kOutermost); });
    for (size_t i = 0; i < m_loops.size(); ++i) {
        const HatchLoop& l = m_loops[i];
        if (m_style == kIgnore && (anyOuter ? !(l.type & (kExternal | kOutermost)) : i > 0))
            continue;
        std::vector<ge::Point2d> p = l.sample(dev);
        if (p.size() >= 2)
            out.push_back(p);
    }
    return out;
}

std::vector<std::pair<ge::Point2d, ge::Point2d>> Hatch::computeSegments(
    const std::vector<std::vector<ge::Point2d>>& polys) const
{
    std::vector<std::pair<ge::Point2d, ge::Point2d>> segs;
    if (m_solid || polys.empty())
        return segs;
    for (const HatchPatternLine& pl : m_pattern) {
        ge::Vector2d u(std::cos(pl.angle), std::sin(pl.angle));
        ge::Vector2d v = u.perpVector();
        double spacing = pl.offset.dotProduct(v);
        double shift = pl.offset.dotProduct(u);
        if (std::fabs(spacing) < 1e-12)
            continue;
        double lo = 1e300, hi = -1e300;
        for (const auto& poly : polys)
            for (const ge::Point2d& p : poly) {
                double d = (p - pl.base).dotProduct(v);
                lo = std::min(lo, d);
                hi = std::max(hi, d);
            }
        long kLo = long(std::floor(std::min(lo / spacing, hi / spacing)));
        long kHi = long(std::ceil(std::max(lo / spacing, hi / spacing)));
        if (double(kHi - kLo) > double(kHatchMaxSegments))
            continue; // too dense to draw
        double period = 0.0;
        for (double d : pl.dashes)
            period += std::fabs(d);
        std::vector<double> ts;
        for (long k = kLo; k <= kHi; ++k) {
            ge::Point2d origin = pl.base + pl.offset * double(k);
            ts.clear();
            for (const auto& poly : polys) {
                size_t n = poly.size();
                for (size_t i = 0; i < n; ++i) {
                    const ge::Point2d& a = poly[i];
                    const ge::Point2d& b = poly[(i + 1) % n];
                    double sa = (a - origin).dotProduct(v), sb = (b - origin).dotProduct(v);
                    if ((sa > 0.0) == (sb > 0.0))
                        continue;
                    double f = sa / (sa - sb);
                    ge::Point2d q = a + (b - a) * f;
                    ts.push_back((q - origin).dotProduct(u));
                }
            }
            std::sort(ts.begin(), ts.end());
            for (size_t i = 0; i + 1 < ts.size(); i += 2) {
                double t0 = ts[i], t1 = ts[i + 1];
                if (t1 - t0 <= 1e-12)
                    continue;
                if (pl.dashes.empty() || period <= 1e-12) {
                    segs.emplace_back(origin + u * t0, origin + u * t1);
                } else {
                    // Dashes repeat along the line from its origin.
                    double t = std::floor(t0 / period) * period;
                    size_t guard = 0;
                    while (t < t1 && guard++ < 100000) {
                        for (double d : pl.dashes) {
                            double len = std::fabs(d);
                            if (d >= 0.0) {
                                double a = std::max(t, t0), b = std::min(t + len, t1);
                                if (a <= b && (d > 0.0 ? b > a : (t >= t0 && t <= t1)))
                                    segs.emplace_back(origin + u * a, origin + u * b);
                            }
                            t += len;
                            if (t >= t1)
                                break;
                        }
                    }
                }
                if (segs.size() > kHatchMaxSegments)
                    return segs;
            }
        }
        (void)shift;
    }
    return segs;
}

void Hatch::evaluateHatch(bool)
{
    assertWriteEnabled();
    m_polygons = polygons();
    m_segments = computeSegments(m_polygons);
    m_evaluated = true;
}

double Hatch::getArea() const
{
    // Finer samples than for display.
    std::vector<std::vector<ge::Point2d>> polys;
    {
        std::vector<ge::Point2d> all;
        for (const auto& p : m_evaluated ? m_polygons : polygons())
            all.insert(all.end(), p.begin(), p.end());
        double dev = hatchDeviationFor(all) * 1e-3;
        for (const HatchLoop& l : m_loops) {
            std::vector<ge::Point2d> p = l.sample(dev);
            if (p.size() >= 3)
                polys.push_back(p);
        }
    }
    double total = 0.0;
    for (size_t i = 0; i < polys.size(); ++i) {
        double a = 0.0;
        const auto& p = polys[i];
        for (size_t k = 0; k < p.size(); ++k) {
            const ge::Point2d& q = p[k];
            const ge::Point2d& r = p[(k + 1) % p.size()];
            a += q.x * r.y - r.x * q.y;
        }
        a = std::fabs(0.5 * a);
        // Loops inside the first one are holes.
        total += i == 0 ? a : -a;
    }
    return std::max(0.0, total);
}

bool Hatch::getGeomExtents(ge::Extents3d& extents) const
{
    std::vector<std::vector<ge::Point2d>> polys = m_evaluated ? m_polygons : polygons();
    ge::Extents3d e;
    for (const auto& p : polys)
        for (const ge::Point2d& q : p)
            e.addPoint(toWorld(q));
    if (!e.isValidExtents())
        return false;
    extents = e;
    return true;
}

void Hatch::transformBy(const ge::Matrix3d& x)
{
    detail::requireUniform(x, "a hatch");
    detail::Ocs oldOcs(m_normal);
    ge::Vector3d n = detail::transformNormal(x, m_normal);
    detail::Ocs ocs(n);
    double s = detail::uniformScale(x);
    bool mirror = x.isMirror();
    auto pt = [&](const ge::Point2d& p) { return ocs.toOcs(x * oldOcs.toWorld(p, m_elevation)).convert2d(); };
    auto vec = [&](const ge::Vector2d& v) {
        ge::Vector3d w = x * (oldOcs.x * v.x + oldOcs.y * v.y);
        return ge::Vector2d(w.dotProduct(ocs.x), w.dotProduct(ocs.y));
    };
    auto ang = [&](double a) { return vec(ge::Vector2d(std::cos(a), std::sin(a))).angle(); };
    ge::Point3d origin = x * oldOcs.toWorld(ge::Point2d(), m_elevation);
    assertWriteEnabled();
    for (HatchLoop& l : m_loops) {
        for (ge::Point2d& p : l.vertices)
            p = pt(p);
        if (mirror)
            for (double& b : l.bulges)
                b = -b;
        for (HatchEdge& e : l.edges) {
            e.start = pt(e.start);
            e.end = pt(e.end);
            e.center = pt(e.center);
            e.radius *= s;
            if (e.type == HatchEdge::kCirArc) {
                double sw = hatchSweep(e.startAngle, e.endAngle, e.ccw);
                e.startAngle = ang(e.startAngle);
                e.ccw = mirror ? !e.ccw : e.ccw;
                e.endAngle = e.startAngle + (e.ccw ? sw : -sw);
            } else if (e.type == HatchEdge::kEllArc) {
                e.majorAxis = vec(e.majorAxis);
                if (mirror)
                    e.ccw = !e.ccw, e.startAngle = -e.startAngle, e.endAngle = -e.endAngle;
            }
            for (ge::Point2d& p : e.controlPoints)
                p = pt(p);
            for (ge::Point2d& p : e.fitPoints)
                p = pt(p);
            e.startTangent = vec(e.startTangent);
            e.endTangent = vec(e.endTangent);
        }
    }
    for (HatchPatternLine& pl : m_pattern) {
        pl.base = pt(pl.base);
        pl.offset = vec(pl.offset);
        pl.angle = ang(pl.angle);
        for (double& d : pl.dashes)
            d *= s;
    }
    for (ge::Point2d& p : m_seeds)
        p = pt(p);
    double xAngle = ang(0.0);
    m_patternAngle = ge::normalizeAngle(mirror ? xAngle - m_patternAngle : xAngle + m_patternAngle);
    m_patternScale *= s;
    m_patternSpace *= s;
    m_normal = n;
    m_elevation = ocs.toOcs(origin).z;
    m_polygons = polygons();
    m_segments = computeSegments(m_polygons);
    m_evaluated = true;
}

void Hatch::getOsnapPoints(OsnapMode mode, int64_t, const ge::Point3d& pick, const ge::Point3d&, const ge::Matrix3d&,
                           ge::Point3dArray& pts) const
{
    if (mode == kOsModeEnd) {
        for (const HatchLoop& l : m_loops)
            if (l.isPolyline())
                for (const ge::Point2d& p : l.vertices)
                    pts.push_back(toWorld(p));
    } else if (mode == kOsModeNear) {
        std::vector<std::vector<ge::Point2d>> computed;
        if (!m_evaluated)
            computed = polygons();
        const std::vector<std::vector<ge::Point2d>>& polys = m_evaluated ? m_polygons : computed;
        detail::GeomPieces pieces;
        for (const auto& p : polys)
            for (size_t i = 0; i < p.size(); ++i)
                pieces.push_back(detail::GeomPiece::segment(toWorld(p[i]), toWorld(p[(i + 1) % p.size()])));
        ge::Point3d q;
        if (detail::closestOnPieces(pieces, pick, q))
            pts.push_back(q);
    }
}

void Hatch::getGripPoints(ge::Point3dArray& g) const
{
    ge::Extents3d e;
    if (getGeomExtents(e))
        g.push_back(e.center());
}

void Hatch::moveGripPointsAt(const std::vector<int>& indices, const ge::Vector3d& offset)
{
    if (std::find(indices.begin(), indices.end(), 0) != indices.end())
        transformBy(ge::Matrix3d::translation(offset));
}

bool Hatch::worldDraw(gi::WorldDraw* wd) const
{
    std::vector<std::vector<ge::Point2d>> polys;
    std::vector<std::pair<ge::Point2d, ge::Point2d>> segs;
    const std::vector<std::vector<ge::Point2d>>* pp = &m_polygons;
    const std::vector<std::pair<ge::Point2d, ge::Point2d>>* sp = &m_segments;
    if (!m_evaluated) {
        polys = polygons();
        segs = computeSegments(polys);
        pp = &polys;
        sp = &segs;
    }
    if (m_objectType == kGradientObject && drawGradient(wd, *pp))
        return true;
    if (m_solid || m_objectType == kGradientObject) {
        std::vector<int> sizes;
        ge::Point3dArray pts;
        for (const auto& p : *pp) {
            sizes.push_back(int(p.size()));
            for (const ge::Point2d& q : p)
                pts.push_back(toWorld(q));
        }
        if (sizes.empty())
            return true;
        gi::FillType saved = wd->subEntityTraits().fillType();
        wd->subEntityTraits().setFillType(gi::kFillAlways);
        wd->geometry().shell(int(sizes.size()), sizes.data(), pts.data());
        wd->subEntityTraits().setFillType(saved);
        return true;
    }
    for (const auto& [a, b] : *sp) {
        ge::Point3d p[2] = {toWorld(a), toWorld(b)};
        wd->geometry().polyline(2, p, &m_normal);
    }
    return true;
}

bool Hatch::drawGradient(gi::WorldDraw* wd, const std::vector<std::vector<ge::Point2d>>& polygons) const
{
    if (m_gradientColors.empty())
        return false;
    const uint32_t first = m_gradientColors.front().color.rgb();
    const uint32_t second = m_gradientOneColor || m_gradientColors.size() < 2
                                ? hatchgradient::oneColorPartner(first, m_shadeTint)
                                : m_gradientColors[1].color.rgb();
    const std::vector<hatchgradient::Band> bands =
        hatchgradient::bands(polygons, m_gradientName, m_gradientAngle, m_gradientShift, first, second);
    if (bands.empty())
        return false;
    gi::SubEntityTraits& traits = wd->subEntityTraits();
    const cm::Color savedColor = traits.trueColor();
    const gi::FillType savedFill = traits.fillType();
    traits.setFillType(gi::kFillAlways);
    for (const hatchgradient::Band& band : bands) {
        std::vector<int> sizes;
        ge::Point3dArray pts;
        for (const auto& loop : band.loops) {
            sizes.push_back(int(loop.size()));
            for (const ge::Point2d& q : loop)
                pts.push_back(toWorld(q));
        }
        traits.setTrueColor(cm::Color::fromRgb(uint8_t(band.rgb >> 16), uint8_t(band.rgb >> 8), uint8_t(band.rgb)));
        wd->geometry().shell(int(sizes.size()), sizes.data(), pts.data());
    }
    traits.setFillType(savedFill);
    traits.setTrueColor(savedColor);
    return true;
}

void Hatch::visitReferences(ReferenceVisitor& v)
{
    Entity::visitReferences(v);
    for (HatchLoop& l : m_loops)
        for (ObjectId& id : l.sourceIds)
            v.visit(id, ReferenceKind::SoftPointer);
}

void Hatch::modifiedNotify(const Object* obj)
{
    if (!m_associative || !obj)
        return;
    ObjectId id = obj->objectId();
    bool hit = false;
    for (const HatchLoop& l : m_loops)
        hit = hit || std::find(l.sourceIds.begin(), l.sourceIds.end(), id) != l.sourceIds.end();
    if (!hit)
        return;
    std::vector<HatchLoop> rebuilt = m_loops;
    for (HatchLoop& l : rebuilt) {
        if (std::find(l.sourceIds.begin(), l.sourceIds.end(), id) == l.sourceIds.end())
            continue;
        try {
            l = loopFromObjects(l.type, l.sourceIds);
        } catch (const Error&) {
            // The boundary no longer makes a loop: the loop stays as it was.
        }
    }
    upgradeOpen();
    assertWriteEnabled();
    m_loops = rebuilt;
    m_polygons = polygons();
    m_segments = computeSegments(m_polygons);
    m_evaluated = true;
}

void Hatch::erasedNotify(const Object* obj, bool erasing)
{
    if (!erasing || !obj)
        return;
    ObjectId id = obj->objectId();
    bool hit = false;
    for (const HatchLoop& l : m_loops)
        hit = hit || std::find(l.sourceIds.begin(), l.sourceIds.end(), id) != l.sourceIds.end();
    if (!hit)
        return;
    upgradeOpen();
    assertWriteEnabled();
    for (HatchLoop& l : m_loops)
        l.sourceIds.erase(std::remove(l.sourceIds.begin(), l.sourceIds.end(), id), l.sourceIds.end());
    // A hatch that lost its boundary objects is no longer associative.
    if (getAssocObjIds().empty())
        m_associative = false;
}

} // namespace cad::db
