#include "db/PolygonTool.h"

#include <QDebug>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include <geos_c.h>

namespace polygontool_detail {

// Owns one geometry of a context.
class Geom {
public:
    Geom(GEOSContextHandle_t ctx, GEOSGeometry* g) : m_ctx(ctx), m_g(g) {}
    ~Geom()
    {
        if (m_g)
            GEOSGeom_destroy_r(m_ctx, m_g);
    }
    Geom(const Geom&) = delete;
    Geom& operator=(const Geom&) = delete;
    GEOSGeometry* get() const { return m_g; }
    GEOSGeometry* release()
    {
        GEOSGeometry* g = m_g;
        m_g = nullptr;
        return g;
    }
    explicit operator bool() const { return m_g != nullptr; }

private:
    GEOSContextHandle_t m_ctx;
    GEOSGeometry* m_g;
};

// Every coordinate is snapped to this grid (drawing units) before a test or a union, so
// that edges that differ by rounding noise coincide.
constexpr double kGridScale = 1e6;

// Outlines united in one go when the union reports its progress.
constexpr size_t kUniteGroup = 256;

double snapToGrid(double v) { return std::round(v * kGridScale) / kGridScale; }

// Coordinates of different outlines this close count as one (edges shared up to noise
// that rounding to the grid alone would split, such as two values either side of a half
// step).
constexpr double kShareTolerance = 1.0 / kGridScale;

// Vertices of different outlines this close are made one, and an edge passing this close
// to a vertex of another outline is given that vertex: between the shared-coordinate
// tolerance and a gap of two grid steps, so that outlines at any angle touch where their
// axis-parallel twins do.
constexpr double kSnapTolerance = 1.5 / kGridScale;

// Moves the x and the y coordinates of all the outlines that lie within the tolerance of
// each other (in a chain of sorted values) onto the first of their run.
void alignCoordinates(std::vector<cad::ge::Point3dArray>& outlines)
{
    for (const bool useX : {true, false}) {
        std::vector<double> values;
        for (const cad::ge::Point3dArray& o : outlines)
            for (const cad::ge::Point3d& p : o)
                values.push_back(useX ? p.x : p.y);
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        if (values.size() < 2)
            continue;
        std::vector<double> target(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            target[i] = i > 0 && values[i] - values[i - 1] <= kShareTolerance ? target[i - 1] : values[i];
        for (cad::ge::Point3dArray& o : outlines)
            for (cad::ge::Point3d& p : o) {
                double& v = useX ? p.x : p.y;
                const auto it = std::lower_bound(values.begin(), values.end(), v);
                if (it != values.end() && *it == v)
                    v = target[size_t(it - values.begin())];
            }
    }
}

// Twice the signed area of a ring given without its closing point.
double twiceSignedArea(const cad::ge::Point3dArray& ring)
{
    double a = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const cad::ge::Point3d& p = ring[i];
        const cad::ge::Point3d& q = ring[(i + 1) % ring.size()];
        a += (p.x - ring[0].x) * (q.y - ring[0].y) - (q.x - ring[0].x) * (p.y - ring[0].y);
    }
    return a;
}

// b lies on the line through a and c within the snap tolerance (a spike back along the
// line included): edges at an angle keep the rounding of their corners to the grid.
bool isCollinear(const cad::ge::Point3d& a, const cad::ge::Point3d& b, const cad::ge::Point3d& c)
{
    const double dx = c.x - a.x, dy = c.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return true;
    const double cross = (b.x - a.x) * dy - (b.y - a.y) * dx;
    return std::abs(cross) / len <= kSnapTolerance;
}

// The ring's points without the closing point, without duplicates (snapped to the grid
// first when round is set). Fewer than three points when nothing is left.
cad::ge::Point3dArray distinctPoints(const cad::ge::Point3dArray& points, bool round)
{
    cad::ge::Point3dArray ring;
    ring.reserve(points.size());
    for (const cad::ge::Point3d& p : points) {
        const cad::ge::Point3d q =
            round ? cad::ge::Point3d(snapToGrid(p.x), snapToGrid(p.y), 0.0) : cad::ge::Point3d(p.x, p.y, 0.0);
        if (ring.empty() || ring.back().x != q.x || ring.back().y != q.y)
            ring.push_back(q);
    }
    while (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    return ring;
}

// The ring's points without the closing point (snapped to the grid first when round is
// set), with duplicate and collinear vertices dropped. Fewer than three points when
// nothing is left.
cad::ge::Point3dArray cleanRing(const cad::ge::Point3dArray& points, bool round = true)
{
    cad::ge::Point3dArray ring = distinctPoints(points, round);
    for (bool dropped = true; dropped && ring.size() >= 3;) {
        dropped = false;
        for (size_t i = 0; i < ring.size() && ring.size() >= 3; ++i) {
            const size_t n = ring.size();
            if (isCollinear(ring[(i + n - 1) % n], ring[i], ring[(i + 1) % n])) {
                ring.erase(ring.begin() + std::ptrdiff_t(i));
                dropped = true;
                --i;
            }
        }
    }
    return ring;
}

// Square cells of a plane, each listing the vertices (ring, index) that lie in it.
class VertexGrid {
public:
    explicit VertexGrid(double cell) : m_cell(cell) {}
    void add(const cad::ge::Point3d& p, uint32_t ring, uint32_t index)
    {
        m_cells[key(cellOf(p.x), cellOf(p.y))].push_back({ring, index});
    }
    // Calls f(ring, index) for the vertices of the cells the box touches; false when the
    // box covers too many cells to visit.
    template <class F>
    bool visit(double x0, double y0, double x1, double y1, F&& f) const
    {
        const int64_t cx0 = cellOf(x0), cx1 = cellOf(x1), cy0 = cellOf(y0), cy1 = cellOf(y1);
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMostCells)
            return false;
        for (int64_t cx = cx0; cx <= cx1; ++cx)
            for (int64_t cy = cy0; cy <= cy1; ++cy) {
                const auto it = m_cells.find(key(cx, cy));
                if (it != m_cells.end())
                    for (const auto& [ring, index] : it->second)
                        f(ring, index);
            }
        return true;
    }

private:
    static constexpr int64_t kMostCells = 4096;
    int64_t cellOf(double v) const { return int64_t(std::floor(v / m_cell)); }
    static uint64_t key(int64_t x, int64_t y) { return uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y); }
    double m_cell;
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> m_cells;
};

// Makes the rings (without closing points) meet exactly where they meet within the
// snap tolerance: vertices of different rings close together become the first of them,
// and an edge passing close to another ring's vertex is split there.
void snapTogether(std::vector<cad::ge::Point3dArray>& rings)
{
    const double tol = kSnapTolerance;
    size_t total = 0;
    double length = 0;
    for (const cad::ge::Point3dArray& r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            ++total;
            length += std::hypot(r[(i + 1) % r.size()].x - r[i].x, r[(i + 1) % r.size()].y - r[i].y);
        }
    if (rings.size() < 2 || total == 0)
        return;
    // A few rings (a test of two outlines) are searched whole; many through cells.
    constexpr size_t kFewVertices = 64;
    const bool few = total <= kFewVertices;
    auto visitAll = [&](auto&& f) {
        for (uint32_t rr = 0; rr < rings.size(); ++rr)
            for (uint32_t ii = 0; ii < rings[rr].size(); ++ii)
                f(rr, ii);
    };

    VertexGrid near(4 * tol);
    std::vector<std::vector<char>> kept(rings.size());
    for (uint32_t r = 0; r < rings.size(); ++r)
        kept[r].assign(rings[r].size(), 0);
    for (uint32_t r = 0; r < rings.size(); ++r)
        for (uint32_t i = 0; i < rings[r].size(); ++i) {
            cad::ge::Point3d& p = rings[r][i];
            const cad::ge::Point3d* target = nullptr;
            auto match = [&](uint32_t rr, uint32_t ii) {
                const cad::ge::Point3d& q = rings[rr][ii];
                if (!target && rr != r && kept[rr][ii] && std::hypot(q.x - p.x, q.y - p.y) <= tol)
                    target = &q;
            };
            if (few)
                visitAll(match);
            else
                near.visit(p.x - tol, p.y - tol, p.x + tol, p.y + tol, match);
            if (target) {
                p = *target;
            } else {
                kept[r][i] = 1;
                if (!few)
                    near.add(p, r, i);
            }
        }

    // Edges are split at the vertices of other rings that lie beside them, in order.
    VertexGrid grid(std::max(length / double(total), 16 * tol));
    if (!few)
        for (uint32_t r = 0; r < rings.size(); ++r)
            for (uint32_t i = 0; i < rings[r].size(); ++i)
                grid.add(rings[r][i], r, i);
    std::vector<cad::ge::Point3dArray> split(rings.size());
    std::vector<std::pair<double, cad::ge::Point3d>> splits;
    for (uint32_t r = 0; r < rings.size(); ++r) {
        const cad::ge::Point3dArray& ring = rings[r];
        cad::ge::Point3dArray& out = split[r];
        out.reserve(ring.size());
        for (size_t i = 0; i < ring.size(); ++i) {
            const cad::ge::Point3d& a = ring[i];
            const cad::ge::Point3d& b = ring[(i + 1) % ring.size()];
            out.push_back(a);
            const double dx = b.x - a.x, dy = b.y - a.y;
            const double len2 = dx * dx + dy * dy;
            if (len2 == 0)
                continue;
            splits.clear();
            auto consider = [&](uint32_t rr, uint32_t ii) {
                const cad::ge::Point3d& q = rings[rr][ii];
                if (rr == r || (q.x == a.x && q.y == a.y) || (q.x == b.x && q.y == b.y))
                    return;
                const double t = ((q.x - a.x) * dx + (q.y - a.y) * dy) / len2;
                if (t > 0 && t < 1 && std::abs((q.x - a.x) * dy - (q.y - a.y) * dx) / std::sqrt(len2) <= tol)
                    splits.emplace_back(t, q);
            };
            if (few
                || !grid.visit(std::min(a.x, b.x) - tol, std::min(a.y, b.y) - tol, std::max(a.x, b.x) + tol,
                               std::max(a.y, b.y) + tol, consider))
                visitAll(consider);
            std::sort(splits.begin(), splits.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (const auto& [t, q] : splits)
                if (out.back().x != q.x || out.back().y != q.y)
                    out.push_back(q);
        }
    }
    rings = std::move(split);
}

// The rings of outlines ready to be tested or united together: coordinates shared within
// the tolerance made one, duplicate and collinear vertices dropped, the rings snapped
// together and then to the grid. A ring of fewer than three points is refused.
std::vector<cad::ge::Point3dArray> preparedRings(std::vector<cad::ge::Point3dArray> outlines)
{
    alignCoordinates(outlines);
    for (cad::ge::Point3dArray& o : outlines)
        o = cleanRing(o, false);
    snapTogether(outlines);
    for (cad::ge::Point3dArray& o : outlines)
        o = distinctPoints(o, true);
    return outlines;
}

// The boxes of two rings overlap or touch, or come within margin of each other.
bool boxesMeet(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b, double margin = 0)
{
    auto box = [](const cad::ge::Point3dArray& r) {
        double b[4] = {r[0].x, r[0].y, r[0].x, r[0].y};
        for (const cad::ge::Point3d& p : r) {
            b[0] = std::min(b[0], p.x);
            b[1] = std::min(b[1], p.y);
            b[2] = std::max(b[2], p.x);
            b[3] = std::max(b[3], p.y);
        }
        return std::array<double, 4>{b[0], b[1], b[2], b[3]};
    };
    const auto ba = box(a), bb = box(b);
    return ba[0] <= bb[2] + margin && bb[0] <= ba[2] + margin && ba[1] <= bb[3] + margin && bb[1] <= ba[3] + margin;
}

// The polygon of a cleaned ring (given without its closing point).
GEOSGeometry* makePolygon(GEOSContextHandle_t ctx, const cad::ge::Point3dArray& ring)
{
    const unsigned size = unsigned(ring.size() + 1);
    GEOSCoordSequence* seq = GEOSCoordSeq_create_r(ctx, size, 2);
    if (!seq)
        return nullptr;
    for (unsigned i = 0; i < size; ++i) {
        const cad::ge::Point3d& p = ring[i % ring.size()];
        if (!GEOSCoordSeq_setXY_r(ctx, seq, i, p.x, p.y)) {
            GEOSCoordSeq_destroy_r(ctx, seq);
            return nullptr;
        }
    }
    GEOSGeometry* shell = GEOSGeom_createLinearRing_r(ctx, seq); // takes the sequence
    if (!shell)
        return nullptr;
    GEOSGeometry* poly = GEOSGeom_createPolygon_r(ctx, shell, nullptr, 0); // takes the ring
    if (!poly)
        GEOSGeom_destroy_r(ctx, shell);
    return poly;
}

// The closed, counter-clockwise outline of a result that is exactly one polygon without
// holes, cleaned like the input; empty otherwise.
cad::ge::Point3dArray singleShell(GEOSContextHandle_t ctx, const GEOSGeometry* g)
{
    if (!g)
        return {};
    const GEOSGeometry* poly = g;
    const int type = GEOSGeomTypeId_r(ctx, g);
    if (type == GEOS_MULTIPOLYGON || type == GEOS_GEOMETRYCOLLECTION) {
        if (GEOSGetNumGeometries_r(ctx, g) != 1)
            return {};
        poly = GEOSGetGeometryN_r(ctx, g, 0);
    }
    if (!poly || GEOSGeomTypeId_r(ctx, poly) != GEOS_POLYGON || GEOSisEmpty_r(ctx, poly) != 0
        || GEOSGetNumInteriorRings_r(ctx, poly) != 0)
        return {};
    const GEOSGeometry* shell = GEOSGetExteriorRing_r(ctx, poly);
    const GEOSCoordSequence* seq = shell ? GEOSGeom_getCoordSeq_r(ctx, shell) : nullptr;
    unsigned size = 0;
    if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &size))
        return {};
    cad::ge::Point3dArray points;
    points.reserve(size);
    for (unsigned i = 0; i < size; ++i) {
        double x = 0, y = 0;
        if (!GEOSCoordSeq_getXY_r(ctx, seq, i, &x, &y))
            return {};
        points.emplace_back(x, y, 0.0);
    }
    cad::ge::Point3dArray ring = cleanRing(points);
    if (ring.size() < 3)
        return {};
    if (twiceSignedArea(ring) < 0)
        std::reverse(ring.begin(), ring.end());
    ring.push_back(ring.front());
    return ring;
}

} // namespace polygontool_detail

using namespace polygontool_detail;

PolygonTool::PolygonTool() : m_ctx(GEOS_init_r())
{
    GEOSContext_setErrorMessageHandler_r(
        m_ctx, [](const char* message, void*) { qDebug() << "geometry error:" << message; }, nullptr);
    GEOSContext_setNoticeMessageHandler_r(
        m_ctx, [](const char*, void*) {}, nullptr);
}

PolygonTool::~PolygonTool() { GEOS_finish_r(m_ctx); }

GEOSGeometry* PolygonTool::polygon(const cad::ge::Point3dArray& outline) const
{
    return ringPolygon(cleanRing(outline));
}

GEOSGeometry* PolygonTool::ringPolygon(const cad::ge::Point3dArray& ring) const
{
    if (ring.size() < 3 || std::abs(twiceSignedArea(ring)) <= 1e-9)
        return nullptr;
    GEOSGeometry* g = makePolygon(m_ctx, ring);
    if (g && GEOSisValid_r(m_ctx, g) != 1) {
        GEOSGeom_destroy_r(m_ctx, g);
        return nullptr;
    }
    return g;
}

bool PolygonTool::isUsableOutline(const cad::ge::Point3dArray& outline) const
{
    Geom g(m_ctx, polygon(outline));
    return bool(g);
}

cad::ge::Point3dArray PolygonTool::extentsOutline(const cad::ge::Extents3d& e)
{
    const cad::ge::Point3d& mn = e.minPoint();
    const cad::ge::Point3d& mx = e.maxPoint();
    return {cad::ge::Point3d(mn.x, mn.y, 0), cad::ge::Point3d(mx.x, mn.y, 0), cad::ge::Point3d(mx.x, mx.y, 0),
            cad::ge::Point3d(mn.x, mx.y, 0), cad::ge::Point3d(mn.x, mn.y, 0)};
}

cad::ge::Point3dArray PolygonTool::unite(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b)
{
    return uniteAll({a, b});
}

cad::ge::Point3dArray PolygonTool::uniteAll(const QList<cad::ge::Point3dArray>& outlines,
                                            const std::function<bool(qsizetype)>& united)
{
    std::vector<GEOSGeometry*> polys;
    auto drop = [&] {
        for (GEOSGeometry* g : polys)
            if (g)
                GEOSGeom_destroy_r(m_ctx, g);
        polys.clear();
    };
    std::vector<cad::ge::Point3dArray> aligned;
    for (const cad::ge::Point3dArray& o : outlines)
        if (!o.empty())
            aligned.push_back(o);
    aligned = preparedRings(std::move(aligned));
    if (united) {
        // Neighbours into the same group: rows from the bottom, each from the left.
        auto corner = [](const cad::ge::Point3dArray& o) {
            cad::ge::Point3d low = o.front();
            for (const cad::ge::Point3d& p : o)
                if (p.y < low.y || (p.y == low.y && p.x < low.x))
                    low = p;
            return low;
        };
        std::vector<std::pair<cad::ge::Point3d, size_t>> order;
        order.reserve(aligned.size());
        for (size_t i = 0; i < aligned.size(); ++i)
            order.emplace_back(corner(aligned[i]), i);
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first.y != b.first.y ? a.first.y < b.first.y : a.first.x < b.first.x;
        });
        std::vector<cad::ge::Point3dArray> sorted;
        sorted.reserve(aligned.size());
        for (const auto& [low, i] : order)
            sorted.push_back(std::move(aligned[i]));
        aligned.swap(sorted);
    }
    for (const cad::ge::Point3dArray& o : aligned) {
        GEOSGeometry* g = o.size() < 3 ? nullptr : ringPolygon(o);
        if (!g) {
            drop();
            return {};
        }
        polys.push_back(g);
    }
    if (polys.size() < 2) {
        drop();
        return {};
    }
    // One union of all; told of, groups of outlines united in turn, then the unions of the
    // groups, until one is left.
    const size_t group = united ? kUniteGroup : polys.size();
    qsizetype done = 0;
    bool first = true;
    while (polys.size() > 1) {
        std::vector<GEOSGeometry*> next;
        auto fail = [&] {
            drop();
            polys = std::move(next);
            drop();
            return cad::ge::Point3dArray();
        };
        for (size_t i = 0; i < polys.size(); i += group) {
            const size_t count = std::min(group, polys.size() - i);
            GEOSGeometry* part = polys[i];
            if (count > 1) {
                // The collection takes the polygons.
                Geom all(m_ctx, GEOSGeom_createCollection_r(m_ctx, GEOS_GEOMETRYCOLLECTION, polys.data() + i,
                                                            unsigned(count)));
                if (!all)
                    return fail();
                std::fill(polys.begin() + qsizetype(i), polys.begin() + qsizetype(i + count), nullptr);
                part = GEOSUnaryUnionPrec_r(m_ctx, all.get(), 1.0 / kGridScale);
                if (!part)
                    return fail();
            }
            polys[i] = nullptr;
            next.push_back(part);
            if (first)
                done += qsizetype(count);
            if (united && !united(done))
                return fail();
        }
        polys = std::move(next);
        first = false;
    }
    Geom u(m_ctx, polys.front());
    return singleShell(m_ctx, u.get());
}

bool PolygonTool::test(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b, Predicate p)
{
    // Outlines whose boxes do not meet have no answer but false (most pairs of a hall).
    if (a.empty() || b.empty() || !boxesMeet(a, b, 2 * kSnapTolerance))
        return false;
    const std::vector<cad::ge::Point3dArray> rings = preparedRings({a, b});
    const cad::ge::Point3dArray& ra = rings[0];
    const cad::ge::Point3dArray& rb = rings[1];
    if (ra.empty() || rb.empty() || !boxesMeet(ra, rb))
        return false;
    Geom ga(m_ctx, ringPolygon(ra));
    Geom gb(m_ctx, ringPolygon(rb));
    if (!ga || !gb)
        return false;
    switch (p) {
    case Predicate::Contains: return GEOSContains_r(m_ctx, ga.get(), gb.get()) == 1;
    case Predicate::Overlaps:
        // b inside a, or the interiors share an area.
        return GEOSContains_r(m_ctx, ga.get(), gb.get()) == 1
               || GEOSRelatePattern_r(m_ctx, ga.get(), gb.get(), "T********") == 1;
    case Predicate::Meets:
        // The interiors share an area, or the boundaries a stretch of positive length.
        return GEOSRelatePattern_r(m_ctx, ga.get(), gb.get(), "T********") == 1
               || GEOSRelatePattern_r(m_ctx, ga.get(), gb.get(), "****1****") == 1;
    }
    return false;
}

bool PolygonTool::contains(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b)
{
    return test(a, b, Predicate::Contains);
}

bool PolygonTool::containsExtents(const cad::ge::Point3dArray& a, const cad::ge::Extents3d& extents)
{
    if (!extents.isValidExtents())
        return false;
    return contains(a, extentsOutline(extents));
}

bool PolygonTool::containsPoint(const cad::ge::Point3dArray& a, double x, double y)
{
    Geom ga(m_ctx, polygon(a));
    Geom pt(m_ctx, GEOSGeom_createPointFromXY_r(m_ctx, snapToGrid(x), snapToGrid(y)));
    if (!ga || !pt)
        return false;
    return GEOSContains_r(m_ctx, ga.get(), pt.get()) == 1;
}

bool PolygonTool::overlaps(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b)
{
    return test(a, b, Predicate::Overlaps);
}

bool PolygonTool::overlapsExtents(const cad::ge::Point3dArray& a, const cad::ge::Extents3d& extents)
{
    if (!extents.isValidExtents())
        return false;
    return overlaps(a, extentsOutline(extents));
}

bool PolygonTool::meets(const cad::ge::Point3dArray& a, const cad::ge::Point3dArray& b)
{
    return test(a, b, Predicate::Meets);
}

bool PolygonTool::outwardSide(const cad::ge::Point3dArray& outline, int i, cad::ge::Point3d& point, int& side,
                              double distance)
{
    if (i < 0 || size_t(i) + 1 >= outline.size())
        return false;
    const cad::ge::Point3d& p0 = outline[size_t(i)];
    const cad::ge::Point3d& p1 = outline[size_t(i) + 1];
    const cad::ge::Point3d m((p0.x + p1.x) / 2, (p0.y + p1.y) / 2, 0.0);
    point = m;
    Geom poly(m_ctx, polygon(outline));
    if (!poly)
        return false;
    struct Probe {
        double dx, dy;
        int side;
        double mx, my;
    };
    const Probe probes[] = {
        {0.5, 0.0, 0, -1.0, 0.0},
        {-0.5, 0.0, 1, 1.0, 0.0},
        {0.0, -0.5, 2, 0.0, 1.0},
        {0.0, 0.5, 3, 0.0, -1.0},
    };
    for (const Probe& pr : probes) {
        Geom pt(m_ctx, GEOSGeom_createPointFromXY_r(m_ctx, m.x + pr.dx, m.y + pr.dy));
        if (!pt)
            return false;
        const char inside = GEOSContains_r(m_ctx, poly.get(), pt.get());
        if (inside == 2)
            return false;
        if (inside == 1) {
            side = pr.side;
            point = cad::ge::Point3d(m.x + pr.mx * distance, m.y + pr.my * distance, 0.0);
            return true;
        }
    }
    return false;
}
