#include "cad/gs/detail/Triangulate.h"

#include <algorithm>
#include <cmath>
#include <deque>

// Ear clipping with hole bridging, after the earcut algorithm (without its z-order hash).

namespace cad::gs::detail {

namespace triangulate_impl {

struct ENode {
    uint32_t i = 0;
    double x = 0.0, y = 0.0;
    ENode* prev = nullptr;
    ENode* next = nullptr;
    bool steiner = false;
};

class Earcut {
public:
    Earcut(const std::vector<Point2>& pts, std::vector<uint32_t>& out) : m_pts(pts), m_out(out) {}

    // ring 0 is the outer boundary, the others holes; each ring is a list of point indices.
    void run(const std::vector<std::vector<uint32_t>>& rings)
    {
        if (rings.empty())
            return;
        ENode* outer = linkedList(rings[0], true);
        if (!outer || outer->next == outer->prev)
            return;
        if (rings.size() > 1)
            outer = eliminateHoles(rings, outer);
        earcutLinked(outer, 0);
    }

private:
    static double area(const ENode* p, const ENode* q, const ENode* r)
    {
        return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
    }
    static bool equals(const ENode* a, const ENode* b) { return a->x == b->x && a->y == b->y; }
    static int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
    static bool onSegment(const ENode* p, const ENode* q, const ENode* r)
    {
        return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y)
               && q->y >= std::min(p->y, r->y);
    }
    static bool intersects(const ENode* p1, const ENode* q1, const ENode* p2, const ENode* q2)
    {
        int o1 = sign(area(p1, q1, p2)), o2 = sign(area(p1, q1, q2));
        int o3 = sign(area(p2, q2, p1)), o4 = sign(area(p2, q2, q1));
        if (o1 != o2 && o3 != o4)
            return true;
        if (o1 == 0 && onSegment(p1, p2, q1))
            return true;
        if (o2 == 0 && onSegment(p1, q2, q1))
            return true;
        if (o3 == 0 && onSegment(p2, p1, q2))
            return true;
        if (o4 == 0 && onSegment(p2, q1, q2))
            return true;
        return false;
    }
    static bool pointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py)
    {
        return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py)
               && (bx - px) * (cy - py) >= (cx - px) * (by - py);
    }
    static bool locallyInside(const ENode* a, const ENode* b)
    {
        return area(a->prev, a, a->next) < 0 ? area(a, b, a->next) >= 0 && area(a, a->prev, b) >= 0
                                             : area(a, b, a->prev) < 0 || area(a, a->next, b) < 0;
    }
    static bool middleInside(const ENode* a, const ENode* b)
    {
        const ENode* p = a;
        bool inside = false;
        double px = (a->x + b->x) / 2, py = (a->y + b->y) / 2;
        do {
            if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y
                && (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
                inside = !inside;
            p = p->next;
        } while (p != a);
        return inside;
    }
    static bool intersectsPolygon(const ENode* a, const ENode* b)
    {
        const ENode* p = a;
        do {
            if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i
                && intersects(p, p->next, a, b))
                return true;
            p = p->next;
        } while (p != a);
        return false;
    }
    static bool isValidDiagonal(const ENode* a, const ENode* b)
    {
        return a->next->i != b->i && a->prev->i != b->i && !intersectsPolygon(a, b)
               && ((locallyInside(a, b) && locallyInside(b, a) && middleInside(a, b)
                    && (area(a->prev, a, b->prev) != 0.0 || area(a, b->prev, b) != 0.0))
                   || (equals(a, b) && area(a->prev, a, a->next) > 0 && area(b->prev, b, b->next) > 0));
    }
    static bool sectorContainsSector(const ENode* m, const ENode* p)
    {
        return area(m->prev, m, p->prev) < 0 && area(p->next, m, m->prev) < 0;
    }
    static void removeNode(ENode* p)
    {
        p->next->prev = p->prev;
        p->prev->next = p->next;
    }

    ENode* newNode(uint32_t i, double x, double y)
    {
        m_nodes.emplace_back();
        ENode* n = &m_nodes.back();
        n->i = i;
        n->x = x;
        n->y = y;
        return n;
    }
    ENode* insertNode(uint32_t i, ENode* last)
    {
        ENode* p = newNode(i, m_pts[i].x, m_pts[i].y);
        if (!last) {
            p->prev = p;
            p->next = p;
        } else {
            p->next = last->next;
            p->prev = last;
            last->next->prev = p;
            last->next = p;
        }
        return p;
    }
    double signedArea(const std::vector<uint32_t>& ring) const
    {
        double sum = 0.0;
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            sum += (m_pts[ring[j]].x - m_pts[ring[i]].x) * (m_pts[ring[i]].y + m_pts[ring[j]].y);
        return sum;
    }
    ENode* linkedList(const std::vector<uint32_t>& ring, bool clockwise)
    {
        if (ring.size() < 1)
            return nullptr;
        ENode* last = nullptr;
        if (clockwise == (signedArea(ring) > 0)) {
            for (uint32_t i : ring)
                last = insertNode(i, last);
        } else {
            for (auto it = ring.rbegin(); it != ring.rend(); ++it)
                last = insertNode(*it, last);
        }
        if (last && equals(last, last->next)) {
            removeNode(last);
            last = last->next;
        }
        return last;
    }
    ENode* filterPoints(ENode* start, ENode* end = nullptr)
    {
        if (!start)
            return start;
        if (!end)
            end = start;
        ENode* p = start;
        bool again;
        do {
            again = false;
            if (!p->steiner && (equals(p, p->next) || area(p->prev, p, p->next) == 0)) {
                removeNode(p);
                p = end = p->prev;
                if (p == p->next)
                    break;
                again = true;
            } else {
                p = p->next;
            }
        } while (again || p != end);
        return end;
    }
    bool isEar(const ENode* ear) const
    {
        const ENode *a = ear->prev, *b = ear, *c = ear->next;
        if (area(a, b, c) >= 0)
            return false;
        double x0 = std::min({a->x, b->x, c->x}), x1 = std::max({a->x, b->x, c->x});
        double y0 = std::min({a->y, b->y, c->y}), y1 = std::max({a->y, b->y, c->y});
        const ENode* p = c->next;
        while (p != a) {
            if (p->x >= x0 && p->x <= x1 && p->y >= y0 && p->y <= y1
                && pointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && area(p->prev, p, p->next) >= 0)
                return false;
            p = p->next;
        }
        return true;
    }
    void addTriangle(const ENode* a, const ENode* b, const ENode* c)
    {
        m_out.push_back(a->i);
        m_out.push_back(b->i);
        m_out.push_back(c->i);
    }
    void earcutLinked(ENode* ear, int pass)
    {
        if (!ear)
            return;
        ENode* stop = ear;
        while (ear->prev != ear->next) {
            ENode* prev = ear->prev;
            ENode* next = ear->next;
            if (isEar(ear)) {
                addTriangle(prev, ear, next);
                removeNode(ear);
                ear = next->next;
                stop = next->next;
                continue;
            }
            ear = next;
            if (ear == stop) {
                if (pass == 0) {
                    earcutLinked(filterPoints(ear), 1);
                } else if (pass == 1) {
                    ear = cureLocalIntersections(filterPoints(ear));
                    earcutLinked(ear, 2);
                } else if (pass == 2) {
                    splitEarcut(ear);
                }
                break;
            }
        }
    }
    ENode* cureLocalIntersections(ENode* start)
    {
        ENode* p = start;
        do {
            ENode* a = p->prev;
            ENode* b = p->next->next;
            if (!equals(a, b) && intersects(a, p, p->next, b) && locallyInside(a, b) && locallyInside(b, a)) {
                addTriangle(a, p, b);
                removeNode(p);
                removeNode(p->next);
                p = start = b;
            }
            p = p->next;
        } while (p != start);
        return filterPoints(p);
    }
    void splitEarcut(ENode* start)
    {
        ENode* a = start;
        do {
            ENode* b = a->next->next;
            while (b != a->prev) {
                if (a->i != b->i && isValidDiagonal(a, b)) {
                    ENode* c = splitPolygon(a, b);
                    a = filterPoints(a, a->next);
                    c = filterPoints(c, c->next);
                    earcutLinked(a, 0);
                    earcutLinked(c, 0);
                    return;
                }
                b = b->next;
            }
            a = a->next;
        } while (a != start);
    }
    ENode* splitPolygon(ENode* a, ENode* b)
    {
        ENode* a2 = newNode(a->i, a->x, a->y);
        ENode* b2 = newNode(b->i, b->x, b->y);
        ENode* an = a->next;
        ENode* bp = b->prev;
        a->next = b;
        b->prev = a;
        a2->next = an;
        an->prev = a2;
        b2->next = a2;
        a2->prev = b2;
        bp->next = b2;
        b2->prev = bp;
        return b2;
    }
    static ENode* getLeftmost(ENode* start)
    {
        ENode *p = start, *left = start;
        do {
            if (p->x < left->x || (p->x == left->x && p->y < left->y))
                left = p;
            p = p->next;
        } while (p != start);
        return left;
    }
    ENode* findHoleBridge(ENode* hole, ENode* outer)
    {
        ENode* p = outer;
        double hx = hole->x, hy = hole->y, qx = -1e300;
        ENode* m = nullptr;
        do {
            if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
                double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
                if (x <= hx && x > qx) {
                    qx = x;
                    m = p->x < p->next->x ? p : p->next;
                    if (x == hx)
                        return m;
                }
            }
            p = p->next;
        } while (p != outer);
        if (!m)
            return nullptr;
        ENode* stop = m;
        double mx = m->x, my = m->y, tanMin = 1e300;
        p = m;
        do {
            if (hx >= p->x && p->x >= mx && hx != p->x
                && pointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
                double tan = std::fabs(hy - p->y) / (hx - p->x);
                if (locallyInside(p, hole)
                    && (tan < tanMin
                        || (tan == tanMin && (p->x > m->x || (p->x == m->x && sectorContainsSector(m, p)))))) {
                    m = p;
                    tanMin = tan;
                }
            }
            p = p->next;
        } while (p != stop);
        return m;
    }
    ENode* eliminateHoles(const std::vector<std::vector<uint32_t>>& rings, ENode* outer)
    {
        std::vector<ENode*> queue;
        for (size_t r = 1; r < rings.size(); ++r) {
            ENode* list = linkedList(rings[r], false);
            if (!list)
                continue;
            if (list == list->next)
                list->steiner = true;
            queue.push_back(getLeftmost(list));
        }
        std::sort(queue.begin(), queue.end(), [](const ENode* a, const ENode* b) { return a->x < b->x; });
        for (ENode* h : queue) {
            ENode* bridge = findHoleBridge(h, outer);
            if (!bridge)
                continue;
            ENode* bridgeReverse = splitPolygon(bridge, h);
            filterPoints(bridgeReverse, bridgeReverse->next);
            outer = filterPoints(bridge, bridge->next);
        }
        return outer;
    }

    const std::vector<Point2>& m_pts;
    std::vector<uint32_t>& m_out;
    std::deque<ENode> m_nodes;
};

bool ringContains(const std::vector<Point2>& pts, const std::vector<uint32_t>& ring, const Point2& q)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point2& a = pts[ring[i]];
        const Point2& b = pts[ring[j]];
        if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}

} // namespace triangulate_impl

void triangulateLoops(const std::vector<Point2>& points, const std::vector<int>& loopSizes,
                      std::vector<uint32_t>& triangles)
{
    using namespace triangulate_impl;
    std::vector<std::vector<uint32_t>> rings;
    uint32_t offset = 0;
    for (int n : loopSizes) {
        std::vector<uint32_t> ring;
        ring.reserve(size_t(std::max(n, 0)));
        for (int k = 0; k < n; ++k) {
            uint32_t idx = offset + uint32_t(k);
            if (idx >= points.size())
                break;
            // Closing point equal to the first: drop it.
            if (k == n - 1 && n > 1 && points[idx].x == points[offset].x && points[idx].y == points[offset].y)
                break;
            ring.push_back(idx);
        }
        offset += uint32_t(std::max(n, 0));
        if (ring.size() >= 3)
            rings.push_back(std::move(ring));
    }
    if (rings.empty())
        return;
    if (rings.size() == 1) {
        Earcut(points, triangles).run(rings);
        return;
    }
    // Depth of each ring: how many other rings contain it. Even depths are boundaries,
    // odd ones holes of the innermost boundary around them.
    size_t n = rings.size();
    std::vector<int> depth(n, 0);
    std::vector<int> parent(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const Point2& q = points[rings[i][0]];
        double bestArea = 1e300;
        for (size_t j = 0; j < n; ++j) {
            if (i == j || !ringContains(points, rings[j], q))
                continue;
            ++depth[i];
            double a = 0.0;
            for (size_t k = 0, l = rings[j].size() - 1; k < rings[j].size(); l = k++)
                a += points[rings[j][l]].x * points[rings[j][k]].y - points[rings[j][k]].x * points[rings[j][l]].y;
            a = std::fabs(a);
            if (a < bestArea) {
                bestArea = a;
                parent[i] = int(j);
            }
        }
    }
    for (size_t i = 0; i < n; ++i) {
        if (depth[i] % 2 != 0)
            continue;
        std::vector<std::vector<uint32_t>> group{rings[i]};
        for (size_t j = 0; j < n; ++j)
            if (depth[j] % 2 == 1 && parent[j] == int(i))
                group.push_back(rings[j]);
        Earcut(points, triangles).run(group);
    }
}

} // namespace cad::gs::detail
