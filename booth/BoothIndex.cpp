#include "booth/BoothIndex.h"

#include "booth/ExhEntity.h"
#include "db/DbModify.h"
#include "db/PolygonTool.h"

#include <algorithm>
#include <cmath>

using cad::ge::Extents3d;
using cad::ge::Point3d;
using cad::ge::Point3dArray;

namespace boothindex_detail {

// Distances within this of a touch are left to PolygonTool.
constexpr double kNear = 1e-5;

// The ring is the upright rectangle of its box (4 corners, closed, axis-parallel edges).
bool isUprightRect(const Point3dArray& pts, const Extents3d& box)
{
    if (pts.size() != 5 || !pts.front().isEqualTo(pts.back()))
        return false;
    for (size_t i = 0; i < 4; ++i) {
        const Point3d& p = pts[i];
        const bool onX = std::abs(p.x - box.minPoint().x) < 1e-9 || std::abs(p.x - box.maxPoint().x) < 1e-9;
        const bool onY = std::abs(p.y - box.minPoint().y) < 1e-9 || std::abs(p.y - box.maxPoint().y) < 1e-9;
        if (!onX || !onY)
            return false;
        const Point3d& q = pts[i + 1];
        if (std::abs(p.x - q.x) > 1e-9 && std::abs(p.y - q.y) > 1e-9)
            return false;
    }
    return box.maxPoint().x - box.minPoint().x > kNear && box.maxPoint().y - box.minPoint().y > kNear;
}

} // namespace boothindex_detail

using namespace boothindex_detail;

BoothIndex::BoothIndex(const QList<ExhEntity>& booths) : m_booths(booths)
{
    m_boxes.reserve(size_t(booths.size()));
    m_isRect.reserve(size_t(booths.size()));
    std::vector<uint32_t> items;
    items.reserve(size_t(booths.size()));
    for (const ExhEntity& b : booths) {
        const Point3dArray& pts = b.edge().worldPoints;
        const Extents3d box = pts.empty() ? Extents3d() : DbModify::pointsExtents(pts);
        items.push_back(uint32_t(m_boxes.size()));
        m_boxes.push_back(box);
        m_isRect.push_back(box.isValidExtents() && isUprightRect(pts, box) ? 1 : 0);
    }
    std::vector<int> handles;
    m_index.build(m_boxes, items, handles);
}

void BoothIndex::candidates(const Extents3d& box, std::vector<int>& out) const
{
    out.clear();
    if (!box.isValidExtents())
        return;
    // Boxes that meet in plan, with the tolerance.
    const double x0 = box.minPoint().x - kNear, x1 = box.maxPoint().x + kNear;
    const double y0 = box.minPoint().y - kNear, y1 = box.maxPoint().y + kNear;
    m_index.visit(
        [&](const Extents3d& b) {
            return !(b.minPoint().x > x1 || b.maxPoint().x < x0 || b.minPoint().y > y1 || b.maxPoint().y < y0);
        },
        [&](uint32_t i) { out.push_back(int(i)); });
    std::sort(out.begin(), out.end());
}

int BoothIndex::boxOverlap(int i, const Extents3d& other, bool otherIsRect) const
{
    const Extents3d& a = m_boxes[size_t(i)];
    if (!a.isValidExtents() || !other.isValidExtents())
        return -1;
    const double w = std::min(a.maxPoint().x, other.maxPoint().x) - std::max(a.minPoint().x, other.minPoint().x);
    const double h = std::min(a.maxPoint().y, other.maxPoint().y) - std::max(a.minPoint().y, other.minPoint().y);
    // Interiors of the boxes apart: the shapes inside them are apart too.
    if (w < -kNear || h < -kNear)
        return 0;
    const bool rects = m_isRect[size_t(i)] && otherIsRect;
    // Exactly touching upright rectangles share only boundary.
    if (rects && (w == 0.0 || h == 0.0) && w >= 0.0 && h >= 0.0)
        return 0;
    if (std::abs(w) <= kNear || std::abs(h) <= kNear)
        return -1;
    return rects ? 1 : -1;
}

bool BoothIndex::overlaps(PolygonTool& tool, int i, int j) const
{
    const int sure = boxOverlap(i, m_boxes[size_t(j)], m_isRect[size_t(j)]);
    if (sure >= 0)
        return sure == 1;
    return tool.overlaps(m_booths[i].edge().worldPoints, m_booths[j].edge().worldPoints);
}

bool BoothIndex::overlapsBox(PolygonTool& tool, int i, const Extents3d& box) const
{
    const int sure = boxOverlap(i, box, true);
    if (sure >= 0)
        return sure == 1;
    return tool.overlapsExtents(m_booths[i].edge().worldPoints, box);
}

bool BoothIndex::meets(PolygonTool& tool, int i, int j) const
{
    const Extents3d& a = m_boxes[size_t(i)];
    const Extents3d& b = m_boxes[size_t(j)];
    if (a.isValidExtents() && b.isValidExtents()) {
        const double w = std::min(a.maxPoint().x, b.maxPoint().x) - std::max(a.minPoint().x, b.minPoint().x);
        const double h = std::min(a.maxPoint().y, b.maxPoint().y) - std::max(a.minPoint().y, b.minPoint().y);
        if (w < -kNear || h < -kNear)
            return false;
        if (m_isRect[size_t(i)] && m_isRect[size_t(j)]) {
            // Upright rectangles meet when they overlap or share a stretch of an edge;
            // a shared corner alone is no contact.
            if (std::min(w, h) > kNear)
                return true;
            if (std::max(w, h) > kNear && std::min(w, h) == 0.0)
                return true;
            if (w == 0.0 && h == 0.0)
                return false;
        }
    }
    return tool.meets(m_booths[i].edge().worldPoints, m_booths[j].edge().worldPoints);
}
