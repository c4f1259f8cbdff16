#include "cad/gs/RegionCanvas.h"

#include <QGlyphRun>
#include <QRawFont>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace cad::gs {

namespace regioncanvas_impl {

uint64_t mix(uint64_t h, uint64_t v)
{
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

uint64_t mixDouble(uint64_t h, double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return mix(h, bits);
}

uint64_t shapeOf(const QPointF* points, int n, uint64_t seed)
{
    uint64_t h = seed;
    for (int i = 0; i < n; ++i)
        h = mixDouble(mixDouble(h, points[i].x()), points[i].y());
    return h;
}

QRectF boxOf(const QPointF* points, int n)
{
    double x0 = points[0].x(), x1 = x0, y0 = points[0].y(), y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, points[i].x()), x1 = std::max(x1, points[i].x());
        y0 = std::min(y0, points[i].y()), y1 = std::max(y1, points[i].y());
    }
    return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

struct MarkHash {
    size_t operator()(const RegionCanvas::Mark& m) const
    {
        uint64_t h = mix(mix(mix(mix(m.print, uint64_t(m.rect.x())), uint64_t(m.rect.y())), uint64_t(m.rect.width())),
                         uint64_t(m.rect.height()));
        return size_t(h);
    }
};

} // namespace regioncanvas_impl

using namespace regioncanvas_impl;

uint64_t RegionCanvas::style() const { return mixDouble(mix(m_argb, m_highlight ? 1 : 0), m_width); }

void RegionCanvas::add(const QRectF& box, uint64_t shape, double margin)
{
    if (!std::isfinite(box.left()) || !std::isfinite(box.top()) || !std::isfinite(box.right())
        || !std::isfinite(box.bottom()))
        return;
    // Antialiased edges and rounding reach a pixel beyond the exact box.
    QRectF grown = box.adjusted(-margin - 1.0, -margin - 1.0, margin + 1.0, margin + 1.0);
    if (m_clipped)
        grown = grown.intersected(QRectF(m_clip));
    if (grown.isEmpty())
        return;
    m_marks.push_back({grown.toAlignedRect(), mix(shape, style())});
}

void RegionCanvas::drawPolyline(const QPointF* points, int n, bool closed)
{
    if (n <= 0)
        return;
    const double margin = std::max(1.0, m_width) / 2.0;
    // A mark a segment: a cross-hair's lines are thin rows and columns of pixels, not the
    // square around them.
    if (n == 1) {
        add(boxOf(points, 1), shapeOf(points, 1, 1), margin);
        return;
    }
    const int segments = closed ? n : n - 1;
    if (segments > 64) {
        add(boxOf(points, n), shapeOf(points, n, closed ? 3 : 2), margin);
        return;
    }
    for (int i = 0; i < segments; ++i) {
        const QPointF seg[2] = {points[i], points[(i + 1) % n]};
        add(boxOf(seg, 2), shapeOf(seg, 2, 4), margin);
    }
}

void RegionCanvas::drawPoint(const QPointF& point)
{
    add(QRectF(point, point), shapeOf(&point, 1, 5), std::max(1.0, m_width) / 2.0);
}

void RegionCanvas::fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>*,
                             uint32_t)
{
    int n = 0;
    for (int i = 0; i < nLoops; ++i)
        n += std::max(0, loopSizes[i]);
    if (n <= 0)
        return;
    add(boxOf(points, n), mix(shapeOf(points, n, 6), uint64_t(nLoops)), 0.0);
}

void RegionCanvas::drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t)
{
    QRectF box;
    uint64_t h = 7;
    for (const QGlyphRun& run : runs) {
        box |= run.boundingRect();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            h = mix(h, glyphs[i]);
        if (!positions.isEmpty())
            h = shapeOf(positions.constData(), int(positions.size()), h);
        h = mixDouble(h, run.rawFont().pixelSize());
    }
    if (box.isEmpty())
        return;
    for (double v : {fontToDevice.m11(), fontToDevice.m12(), fontToDevice.m21(), fontToDevice.m22(), fontToDevice.dx(),
                     fontToDevice.dy()})
        h = mixDouble(h, v);
    add(fontToDevice.mapRect(box), h, 1.0);
}

void RegionCanvas::drawImage(const QPoint& at, const QImage& image)
{
    add(QRectF(QRect(at, image.size())), mix(uint64_t(image.cacheKey()), 8), 0.0);
}

void RegionCanvas::drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops,
                               const int* loopSizes, int nLoops, double opacity)
{
    int n = 0;
    for (int i = 0; i < nLoops; ++i)
        n += std::max(0, loopSizes[i]);
    if (n <= 0)
        return;
    uint64_t h = mixDouble(mix(shapeOf(loops, n, 10), uint64_t(picture.cacheKey())), opacity);
    for (double v : {imageToDevice.m11(), imageToDevice.m12(), imageToDevice.m21(), imageToDevice.m22(),
                     imageToDevice.dx(), imageToDevice.dy()})
        h = mixDouble(h, v);
    add(boxOf(loops, n), h, 0.0);
}

void RegionCanvas::setClipRect(const QRect* rect)
{
    m_clipped = rect != nullptr;
    if (rect)
        m_clip = *rect;
}

void RegionCanvas::clearRect(const QRect& rect, uint32_t rgb)
{
    QRect r = m_clipped ? rect.intersected(m_clip) : rect;
    if (!r.isEmpty())
        m_marks.push_back({r, mix(rgb, 9)});
}

QRegion RegionCanvas::changes(const std::vector<Mark>& before, const std::vector<Mark>& after)
{
    std::unordered_set<Mark, MarkHash> a(after.begin(), after.end());
    std::unordered_set<Mark, MarkHash> b(before.begin(), before.end());
    QRegion region;
    for (const Mark& m : before)
        if (!a.count(m))
            region += m.rect;
    for (const Mark& m : after)
        if (!b.count(m))
            region += m.rect;
    return region;
}

} // namespace cad::gs
