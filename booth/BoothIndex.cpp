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
// Boxes spanning this many cells or more in a direction are kept out of the grid.
constexpr double kMaxSpan = 4.0;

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
    std::vector<double> sizes;
    sizes.reserve(size_t(booths.size()));
    for (const ExhEntity& b : booths) {
        const Point3dArray& pts = b.edge().worldPoints;
        const Extents3d box = pts.empty() ? Extents3d() : DbModify::pointsExtents(pts);
        m_boxes.push_back(box);
        m_isRect.push_back(box.isValidExtents() && isUprightRect(pts, box) ? 1 : 0);
        if (box.isValidExtents()) {
            if (sizes.empty()) {
                m_originX = box.minPoint().x;
                m_originY = box.minPoint().y;
            }
            const double size = std::max(box.maxPoint().x - box.minPoint().x, box.maxPoint().y - box.minPoint().y);
            if (std::isfinite(size))
                sizes.push_back(size);
        }
    }
    // The median, so that a few huge boxes do not make the cells coarse.
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + std::ptrdiff_t(sizes.size() / 2), sizes.end());
        m_cell = std::max(sizes[sizes.size() / 2], 1.0);
    }
    for (int i = 0; i < int(m_boxes.size()); ++i) {
        const Extents3d& b = m_boxes[size_t(i)];
        if (!b.isValidExtents())
            continue;
        const double sx = (b.maxPoint().x - b.minPoint().x) / m_cell;
        const double sy = (b.maxPoint().y - b.minPoint().y) / m_cell;
        if (!(sx < kMaxSpan && sy < kMaxSpan) || !std::isfinite(b.minPoint().x - m_originX) ||
            !std::isfinite(b.minPoint().y - m_originY) ||
            std::abs(b.minPoint().x - m_originX) / m_cell > 1e12 || std::abs(b.minPoint().y - m_originY) / m_cell > 1e12) {
            m_large.push_back(i);
            continue;
        }
        const long long x0 = (long long)std::floor((b.minPoint().x - m_originX) / m_cell);
        const long long x1 = (long long)std::floor((b.maxPoint().x - m_originX) / m_cell);
        const long long y0 = (long long)std::floor((b.minPoint().y - m_originY) / m_cell);
        const long long y1 = (long long)std::floor((b.maxPoint().y - m_originY) / m_cell);
        for (long long cx = x0; cx <= x1; ++cx)
            for (long long cy = y0; cy <= y1; ++cy)
                m_grid[cellKey(cx, cy)].push_back(i);
    }
}

size_t BoothIndex::entryCount() const
{
    size_t n = m_large.size();
    for (const auto& cell : m_grid)
        n += cell.second.size();
    return n;
}

void BoothIndex::candidates(const Extents3d& box, std::vector<int>& out) const
{
    out.clear();
    if (!box.isValidExtents())
        return;
    const double pad = kNear;
    const double fx0 = std::floor((box.minPoint().x - pad - m_originX) / m_cell);
    const double fx1 = std::floor((box.maxPoint().x + pad - m_originX) / m_cell);
    const double fy0 = std::floor((box.minPoint().y - pad - m_originY) / m_cell);
    const double fy1 = std::floor((box.maxPoint().y + pad - m_originY) / m_cell);
    const double cells = (fx1 - fx0 + 1) * (fy1 - fy0 + 1);
    // A huge box (far beyond the hall) walks every booth instead of every cell.
    if (!(cells <= double(m_boxes.size()) + 16) || std::abs(fx0) > 1e12 || std::abs(fy0) > 1e12) {
        for (int i = 0; i < int(m_boxes.size()); ++i)
            if (m_boxes[size_t(i)].isValidExtents())
                out.push_back(i);
    } else {
        const long long x0 = (long long)fx0, x1 = (long long)fx1, y0 = (long long)fy0, y1 = (long long)fy1;
        for (long long cx = x0; cx <= x1; ++cx)
            for (long long cy = y0; cy <= y1; ++cy) {
                auto it = m_grid.find(cellKey(cx, cy));
                if (it != m_grid.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
            }
        out.insert(out.end(), m_large.begin(), m_large.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    // Keep the boxes that meet, with the tolerance.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](int i) {
                                 const Extents3d& b = m_boxes[size_t(i)];
                                 return b.minPoint().x > box.maxPoint().x + pad ||
                                        b.maxPoint().x < box.minPoint().x - pad ||
                                        b.minPoint().y > box.maxPoint().y + pad ||
                                        b.maxPoint().y < box.minPoint().y - pad;
                             }),
              out.end());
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
