#include "cad/gs/detail/CachedGeometry.h"

#include "cad/gs/detail/DrawTables.h"
#include "cad/gs/detail/Triangulate.h"

#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace cad::gs::detail {

const std::vector<uint32_t>& EntityGeometry::fillTriangles(size_t primIndex) const
{
    if (triangles.size() < prims.size())
        triangles.resize(prims.size());
    std::vector<uint32_t>& tris = triangles[primIndex];
    const Prim& p = prims[primIndex];
    if (!tris.empty() || p.kind != PrimKind::Fill)
        return tris;
    std::vector<int> sizes(loopSizes.begin() + long(p.loops), loopSizes.begin() + long(p.loops + p.count));
    size_t total = 0;
    for (int s : sizes)
        total += size_t(s);
    // Project on the plane of the loops: drop the axis the Newell normal points along.
    double nx = 0, ny = 0, nz = 0;
    size_t offset = p.first;
    for (int s : sizes) {
        for (int i = 0; i < s; ++i) {
            const ge::Point3d& a = points[offset + size_t(i)];
            const ge::Point3d& b = points[offset + size_t((i + 1) % s)];
            nx += (a.y - b.y) * (a.z + b.z);
            ny += (a.z - b.z) * (a.x + b.x);
            nz += (a.x - b.x) * (a.y + b.y);
        }
        offset += size_t(s);
    }
    int drop = 2;
    if (std::fabs(nx) > std::fabs(ny) && std::fabs(nx) > std::fabs(nz))
        drop = 0;
    else if (std::fabs(ny) > std::fabs(nz))
        drop = 1;
    std::vector<Point2> flat(total);
    for (size_t i = 0; i < total; ++i) {
        const ge::Point3d& q = points[p.first + i];
        flat[i] = drop == 0 ? Point2{q.y, q.z} : (drop == 1 ? Point2{q.z, q.x} : Point2{q.x, q.y});
    }
    std::vector<uint32_t> local;
    triangulateLoops(flat, sizes, local);
    tris.reserve(local.size());
    for (uint32_t i : local)
        tris.push_back(p.first + i);
    if (tris.empty())
        tris.push_back(UINT32_MAX); // nothing to fill; remember that it was tried
    return tris;
}

const QList<QGlyphRun>& EntityGeometry::glyphRuns(const TextData& text, const DrawTables& tables) const
{
    if (!text.glyphs) {
        QTextLayout layout(text.text, tables.font(text.font).font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setUseDesignMetrics(true);
        layout.setTextOption(option);
        layout.setCacheEnabled(false);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        if (line.isValid())
            line.setPosition(QPointF(0.0, 0.0));
        layout.endLayout();
        auto runs = std::make_shared<QList<QGlyphRun>>();
        if (line.isValid()) {
            // Glyph positions are relative to the line's top; move them onto the baseline,
            // and the run's box with them (it is kept, not found from the positions).
            double ascent = line.ascent();
            for (QGlyphRun run : layout.glyphRuns()) {
                QList<QPointF> pos = run.positions();
                for (QPointF& q : pos)
                    q.ry() -= ascent;
                run.setPositions(pos);
                run.setBoundingRect(run.boundingRect().translated(0.0, -ascent));
                runs->append(run);
            }
        }
        text.glyphs = std::move(runs);
    }
    return *text.glyphs;
}

} // namespace cad::gs::detail
