#include "cad/gs/detail/Render.h"

#include <algorithm>
#include <cmath>

namespace cad::gs::detail {

namespace render_impl {

inline double planeLength(double x, double y) { return std::sqrt(x * x + y * y); }

// True when no point lies within pad of the rectangle.
bool pointsOutside(const QPointF* pts, size_t n, const QRectF& r, double pad)
{
    // Without points there is no extent to compare, so nothing is reported as outside and the
    // caller goes on to draw.
    if (n == 0)
        return false;
    double xmin = pts[0].x(), xmax = xmin, ymin = pts[0].y(), ymax = ymin;
    for (size_t i = 1; i < n; ++i) {
        xmin = std::min(xmin, pts[i].x());
        xmax = std::max(xmax, pts[i].x());
        ymin = std::min(ymin, pts[i].y());
        ymax = std::max(ymax, pts[i].y());
    }
    // Compares the bounding box of the points, not the points one by one. A line from (-10, 50) to
    // (110, 50) has both ends outside a 0 to 100 square but crosses it, and its box overlaps the
    // square, so it is kept. The test may keep something that is out of sight, but does not drop a
    // segment that passes through.
    return xmax < r.left() - pad || xmin > r.right() + pad || ymax < r.top() - pad || ymin > r.bottom() + pad;
}

bool segmentHitsRect(const QPointF& a, const QPointF& b, const SelectionShape& r)
{
    // Liang-Barsky clipping of the segment against the rectangle.
    double t0 = 0.0, t1 = 1.0;
    // The part of the segment still inside is t0 to t1, as fractions of the way from a to b. For a
    // = (-10, 5), b = (10, 5) and a rectangle of x 0 to 4, y 0 to 10, the left edge raises t0 to
    // 10/20 = 0.5 and the right edge lowers t1 to 14/20 = 0.7, so it hits.
    double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.xmin, r.xmax - a.x(), a.y() - r.ymin, r.ymax - a.y()};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so dividing is impossible: it is either wholly
        // beyond the edge or not limited by it. A segment of zero length takes this branch for all
        // four edges and becomes a point-in-rectangle test.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        double t = q[i] / p[i];
        // A negative p means the segment is entering across this edge, a positive one that it is
        // leaving. Touching an edge or corner leaves t0 equal to t1 and counts as a hit.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    return true;
}

bool pointInRect(const QPointF& p, const SelectionShape& r)
{
    return p.x() >= r.xmin && p.x() <= r.xmax && p.y() >= r.ymin && p.y() <= r.ymax;
}

bool pointInLoops(const QPointF& q, const QPointF* pts, const int* sizes, int nLoops)
{
    // Even-odd rule over all loops together: each edge crossed to the right of q flips the answer,
    // so a point within a hole is crossed twice and ends up outside.
    bool inside = false;
    size_t offset = 0;
    for (int l = 0; l < nLoops; ++l) {
        int n = sizes[l];
        for (int i = 0, j = n - 1; i < n; j = i++) {
            const QPointF& a = pts[offset + size_t(i)];
            const QPointF& b = pts[offset + size_t(j)];
            // Comparing with > on both ends counts a vertex shared by two edges for the right one
            // only, and lets no horizontal edge through, which keeps the division below from
            // having a zero divisor.
            if ((a.y() > q.y()) != (b.y() > q.y())
                && q.x() < (b.x() - a.x()) * (q.y() - a.y()) / (b.y() - a.y()) + a.x())
                inside = !inside;
        }
        offset += size_t(n);
    }
    return inside;
}

// Which primitives a hit test looks at.
struct HitPoints {
    std::vector<QPointF> pts;
    std::vector<int> loops;
};

} // namespace render_impl

using namespace render_impl;

uint32_t GeometryRenderer::argbOf(const PrimTraits& t) const
{
    // A true colour gives its low 24 bits, any other value is a palette index in its low byte, and
    // without a palette the result is white. Alpha is or-ed into the top byte, so palette entries
    // are expected to leave that byte zero.
    uint32_t rgb =
        CacheColor::isTrue(t.color) ? (t.color & 0xFFFFFF) : (m_p.palette ? (*m_p.palette)[t.color & 0xFF] : 0xFFFFFF);
    return (uint32_t(t.alpha) << 24) | rgb;
}

GeometryRenderer::GeometryRenderer(const RenderParams& params) : m_p(params)
{
    // The largest singular value of the matrix's linear part onto the device plane.
    const auto& m = params.worldToDevice.entry;
    // a, b and c form the symmetric 2x2 product of the two device rows with themselves; its larger
    // eigenvalue is the square of the scale wanted. Rows (3, 0, 0) and (0, 4, 0) give a = 9, b =
    // 0, c = 16, half = -3.5, and the root of 12.5 + 3.5 is 4. The max with 0 guards the root
    // against rounding.
    const double a = m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2];
    const double b = m[0][0] * m[1][0] + m[0][1] * m[1][1] + m[0][2] * m[1][2];
    const double c = m[1][0] * m[1][0] + m[1][1] * m[1][1] + m[1][2] * m[1][2];
    const double half = (a - c) * 0.5;
    m_maxScale = std::sqrt(std::max(0.0, (a + c) * 0.5 + std::sqrt(half * half + b * b)));
}

bool GeometryRenderer::drawAsBox(const EntityGeometry& g, Canvas& canvas)
{
    // The limits start inverted, so the first point added replaces them. Texts, pictures,
    // construction lines and rays do not add to the box.
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    const PrimTraits* outline = nullptr;
    const PrimTraits* fill = nullptr;
    auto add = [&](const QPointF& d) {
        xmin = std::min(xmin, d.x());
        xmax = std::max(xmax, d.x());
        ymin = std::min(ymin, d.y());
        ymax = std::max(ymax, d.y());
    };
    for (const Prim& p : g.prims) {
        const PrimTraits& t = g.traits[p.traits];
        if (!layerVisible(t.layer))
            continue;
        switch (p.kind) {
        case PrimKind::Polyline:
        case PrimKind::Point:
            for (uint32_t k = 0; k < p.count; ++k)
                add(toDevice(g.points[p.first + k]));
            if (!outline)
                outline = &t;
            break;
        case PrimKind::Fill: {
            uint32_t n = 0;
            for (uint32_t l = 0; l < p.count; ++l)
                n += uint32_t(g.loopSizes[p.loops + l]);
            for (uint32_t k = 0; k < n; ++k)
                add(toDevice(g.points[p.first + k]));
            // A translucent fill still widens the box but gives it no colour. Geometry with
            // translucent fills alone therefore ends with neither outline nor fill and is left to
            // the normal drawing.
            if (!fill && t.alpha == 255)
                fill = &t;
            break;
        }
        case PrimKind::Arc: {
            const ArcData& a = g.arcs[p.first];
            const QPointF c = toDevice(a.center), x = toDeviceVector(a.xAxis), y = toDeviceVector(a.yAxis);
            // The x coordinate along the arc is x.x cos t + y.x sin t, which swings by the length
            // of (x.x, y.x); y goes likewise. Axes (3, 3) and (-4, 4) reach 5 both ways. This
            // covers the full ellipse, so a short arc gets a box larger than itself.
            const QPointF reach(planeLength(x.x(), y.x()), planeLength(x.y(), y.y()));
            add(c - reach);
            add(c + reach);
            if (!outline)
                outline = &t;
            break;
        }
        default: break;
        }
    }
    // Decided before the canvas is touched, so on false the caller can carry on with the ordinary
    // drawing.
    if (!outline && !fill)
        return false;
    canvas.setHighlight(false);
    canvas.setLineWidth(1.0);
    // The corners go round the rectangle in order. The closed polyline and the two triangles,
    // which share the diagonal from corner 0 to corner 2, both depend on it.
    const QPointF corners[4] = {{xmin, ymin}, {xmax, ymin}, {xmax, ymax}, {xmin, ymax}};
    if (fill) {
        static const std::vector<uint32_t> kTriangles{0, 1, 2, 0, 2, 3};
        const int four = 4;
        canvas.setColor(argbOf(*fill));
        canvas.fillLoops(corners, &four, 1, &kTriangles, 0);
    }
    if (outline) {
        canvas.setColor(argbOf(*outline));
        canvas.drawPolyline(corners, 4, true);
    }
    return true;
}

QRectF GeometryRenderer::deviceBox(const EntityGeometry& g) const
{
    // Geometry without valid extents gives a null rectangle, with width and height 0.
    if (!g.box.isValidExtents())
        return QRectF();
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    // All corners are projected because a turned view can make any of them the outermost one on
    // the device.
    for (int i = 0; i < 8; ++i) {
        QPointF d = toDevice(g.box.corner(i));
        xmin = std::min(xmin, d.x());
        xmax = std::max(xmax, d.x());
        ymin = std::min(ymin, d.y());
        ymax = std::max(ymax, d.y());
        if (g.box.minPoint().z == g.box.maxPoint().z && (i & 4) == 0 && i == 3)
            break; // flat geometry: four corners are enough
    }
    return QRectF(QPointF(xmin, ymin), QPointF(xmax, ymax));
}

void GeometryRenderer::arcPoints(const ArcData& a, std::vector<QPointF>& out) const
{
    QPointF c = toDevice(a.center);
    QPointF x = toDeviceVector(a.xAxis);
    QPointF y = toDeviceVector(a.yAxis);
    // The longer device axis stands for the radius, so an ellipse seen at a slant gets enough
    // chords for its widest part.
    double r = std::max(render_impl::planeLength(x.x(), x.y()), render_impl::planeLength(y.x(), y.y()));
    int n;
    if (r < 0.5) {
        n = 1;
    } else {
        // A chord spanning the angle s bulges r * (1 - cos(s / 2)) away from the arc; setting that
        // to 0.25 gives this step. With r = 100 the step is about 0.141, so a full circle takes 45
        // chords. The limit of 2048 below holds memory down for huge radii, at the price of a
        // larger error.
        double step = r <= 0.25 ? 1.0 : 2.0 * std::acos(std::max(-1.0, 1.0 - 0.25 / r));
        n = int(std::ceil(a.sweep / std::max(step, 1e-3)));
        n = std::clamp(n, 2, 2048);
    }
    out.resize(size_t(n) + 1);
    // Sine and cosine are computed once for the step; the loop then turns (ct, st) by that angle
    // with the addition formulas. nc is needed because st must still be computed from the old ct.
    double cs = std::cos(a.sweep / n), sn = std::sin(a.sweep / n);
    double ct = 1.0, st = 0.0;
    for (int i = 0; i <= n; ++i) {
        out[size_t(i)] = QPointF(c.x() + x.x() * ct + y.x() * st, c.y() + x.y() * ct + y.y() * st);
        double nc = ct * cs - st * sn;
        st = st * cs + ct * sn;
        ct = nc;
    }
}

void GeometryRenderer::infinitePoints(const EntityGeometry& g, const Prim& p, QPointF& a, QPointF& b) const
{
    QPointF p0 = toDevice(g.points[p.first]);
    QPointF p1 = toDevice(g.points[p.first + 1]);
    QPointF d = p1 - p0;
    double len = render_impl::planeLength(d.x(), d.y());
    // The two defining points fall together on the device, as when the line runs along the view
    // direction. There is no direction to extend, so both ends become that point.
    if (len <= 0.0) {
        a = b = p0;
        return;
    }
    d /= len;
    QPointF c = m_p.deviceRect.center();
    // No point of the rectangle is farther from p0 than the distance to its centre plus half its
    // diagonal, so going this far either way is sure to cross it. A p0 100 pixels from the centre
    // of a 300 by 400 rectangle gives 100 + 500 + 10 = 610.
    double reach = render_impl::planeLength(p0.x() - c.x(), p0.y() - c.y())
                   + render_impl::planeLength(m_p.deviceRect.width(), m_p.deviceRect.height()) + 10.0;
    a = p.kind == PrimKind::Ray ? p0 : p0 - d * reach;
    b = p0 + d * reach;
}

const QPointF* GeometryRenderer::fillPointsOnDevice(const EntityGeometry& g, const Prim& p)
{
    // For a fill, count is the number of loops and loops is the index of the first loop size. The
    // points of all loops lie one after another from first, so their sizes add up to the number to
    // project.
    uint32_t n = 0;
    for (uint32_t l = 0; l < p.count; ++l)
        n += uint32_t(g.loopSizes[p.loops + l]);
    m_pts.resize(n);
    for (uint32_t k = 0; k < n; ++k)
        m_pts[k] = toDevice(g.points[p.first + k]);
    return m_pts.data();
}

void setTextRule(RenderParams& params, bool plotting, double dpi)
{
    params.greekPixels = 5.0;
    params.hiddenTextPixels = 1.5;
    // Written as a negation so that a resolution that is not a number also keeps the screen
    // values.
    if (!plotting || !(dpi > 0.0))
        return;
    // Letters of half a millimetre still read on paper; a tenth of one is a dot.
    const double perMm = dpi / 25.4;
    // The plot rule can only lower the thresholds. At 72 dots per inch a millimetre is about 2.83
    // pixels, giving 1.42 and 0.28; at 600 both paper sizes exceed the screen values, so 5.0 and
    // 1.5 stay.
    params.greekPixels = std::min(params.greekPixels, 0.5 * perMm);
    params.hiddenTextPixels = std::min(params.hiddenTextPixels, 0.1 * perMm);
}

void GeometryRenderer::drawPicture(const EntityGeometry& g, const PictureData& pd, const PrimTraits& t, Canvas& canvas)
{
    const QImage& img = *pd.picture;
    if (!pd.showUnaligned) {
        // The view looks along the direction the device's x and y rows both leave out.
        const auto& m = m_p.worldToDevice.entry;
        // Lengths of cross products give the sine of the angle between view and picture normal, so
        // the picture must face the view to about a millionth of a radian. Seen from behind it
        // passes too. A picture or view with no area makes scale 0 and is not drawn.
        const ge::Vector3d view =
            ge::Vector3d(m[0][0], m[0][1], m[0][2]).crossProduct(ge::Vector3d(m[1][0], m[1][1], m[1][2]));
        const ge::Vector3d normal = pd.u.crossProduct(pd.v);
        const double scale = view.length() * normal.length();
        if (!(scale > 0.0) || view.crossProduct(normal).length() > 1e-6 * scale)
            return;
    }
    const QPointF tl = toDevice(pd.origin + pd.v), du = toDeviceVector(pd.u), dv = toDeviceVector(pd.v);
    // Image rows run downwards while v points up, so pixel (0, 0) goes to origin + v and the v
    // terms are negated; the pixel row at the image's height lands back on the origin. Dividing by
    // width and height turns the picture's edge vectors into the step for one pixel.
    const QTransform imageToDevice(du.x() / img.width(), du.y() / img.width(), -dv.x() / img.height(),
                                   -dv.y() / img.height(), tl.x(), tl.y());
    // The frame, the boundary, or the frame with the boundary as a hole.
    m_pts.clear();
    m_loopSizes.clear();
    if (pd.boundarySize == 0 || pd.clipOutside) {
        for (int c = 0; c < 4; ++c)
            m_pts.push_back(toDevice(pd.corner(c)));
        m_loopSizes.push_back(4);
    }
    if (pd.boundarySize > 0) {
        for (uint32_t k = 0; k < pd.boundarySize; ++k)
            m_pts.push_back(toDevice(g.points[pd.boundary + k]));
        m_loopSizes.push_back(int(pd.boundarySize));
    }
    canvas.drawPicture(img, imageToDevice, m_pts.data(), m_loopSizes.data(), int(m_loopSizes.size()), t.alpha / 255.0);
}

void GeometryRenderer::announceOpaqueFills(const EntityGeometry& g, Canvas& canvas)
{
    // The same test for geometry under a pixel as in draw, which then paints a dot and none of the
    // fills.
    if (!g.unbounded) {
        QRectF box = deviceBox(g);
        if (box.width() < 1.0 && box.height() < 1.0)
            return; // drawn as a dot
    }
    for (const Prim& p : g.prims) {
        if (p.kind != PrimKind::Fill)
            continue;
        const PrimTraits& t = g.traits[p.traits];
        // A translucent fill lets what is below show through, so it cannot stand in for a clear.
        if (t.alpha != 255 || !layerVisible(t.layer))
            continue;
        // The points sit in the shared buffer, which the next fill overwrites, so the canvas has
        // to use them during this call.
        canvas.announceOpaqueFill(fillPointsOnDevice(g, p), &g.loopSizes[p.loops], int(p.count));
    }
}

void GeometryRenderer::draw(const EntityGeometry& g, Canvas& canvas, const HighlightSet* highlight)
{
    if (g.prims.empty())
        return;
    // With a highlight the dot and box shortcuts are skipped, since both draw in one unhighlighted
    // state and would hide which paths are lit.
    bool anyHighlight = highlight && highlight->any();
    if (!g.unbounded && !anyHighlight) {
        QRectF box = deviceBox(g);
        if (box.width() < 1.0 && box.height() < 1.0) {
            // The dot takes the colour of the first primitive on a visible layer. When all layers
            // are hidden nothing is drawn, and the method still ends here.
            for (const Prim& p : g.prims) {
                const PrimTraits& t = g.traits[p.traits];
                if (!layerVisible(t.layer))
                    continue;
                canvas.setHighlight(false);
                canvas.setColor(argbOf(t));
                canvas.setLineWidth(1.0);
                canvas.drawPoint(box.center());
                break;
            }
            return;
        }
        // Texts do not show at this size: the lines and fills make the box.
        if (g.paths.size() > 1 && box.width() < kBoxPixels && box.height() < kBoxPixels && drawAsBox(g, canvas))
            return;
    }
    // No traits index equals -1, so the first primitive drawn always sets colour and width.
    int last = -1;
    bool hl = false;
    canvas.setHighlight(false);
    // What a canvas keeps may be shown later where the rest would be in sight.
    const bool cull = !m_p.cullRect.isEmpty() && !canvas.keepsEntities();
    for (size_t i = 0; i < g.prims.size(); ++i) {
        const Prim& p = g.prims[i];
        const PrimTraits& t = g.traits[p.traits];
        if (!layerVisible(t.layer))
            continue;
        // Letters under the hidden height are not drawn: told with one multiply.
        if (p.kind == PrimKind::Text && g.texts[p.first].letter >= 0.0
            && g.texts[p.first].letter * m_maxScale < m_p.hiddenTextPixels)
            continue;
        if (cull) {
            // Half the line's width lies on either side of its points, so it has to be added
            // before calling a line outside, with two pixels to spare. A line weight of 100 at
            // 96/2540 pixels per unit is 3.78 wide and gives a pad of 3.89.
            const double w = m_p.lineweights ? std::max(1.0, t.lineWeight * m_p.pixelsPerLineweight) : 1.0;
            const double wpad = w * 0.5 + 2.0;
            bool outside = false;
            // Construction lines and rays have no case here and are never culled. Polylines and
            // fills leave their device points in m_pts for the drawing switch below, so nothing
            // between the two switches may touch that buffer.
            switch (p.kind) {
            case PrimKind::Polyline:
                m_pts.resize(p.count);
                for (uint32_t k = 0; k < p.count; ++k)
                    m_pts[k] = toDevice(g.points[p.first + k]);
                outside = pointsOutside(m_pts.data(), p.count, m_p.cullRect, wpad);
                break;
            case PrimKind::Point: {
                QPointF q = toDevice(g.points[p.first]);
                outside = pointsOutside(&q, 1, m_p.cullRect, wpad);
                break;
            }
            case PrimKind::Fill:
                outside = pointsOutside(fillPointsOnDevice(g, p), m_pts.size(), m_p.cullRect, 2.0);
                break;
            case PrimKind::Arc: {
                const ArcData& a = g.arcs[p.first];
                QPointF c = toDevice(a.center), x = toDeviceVector(a.xAxis), y = toDeviceVector(a.yAxis);
                // Each coordinate of centre + cos t * x + sin t * y stays within this of the centre's.
                QPointF reach(planeLength(x.x(), y.x()), planeLength(x.y(), y.y()));
                QPointF box[2] = {c - reach, c + reach};
                outside = pointsOutside(box, 2, m_p.cullRect, wpad);
                break;
            }
            case PrimKind::Text: {
                const TextData& td = g.texts[p.first];
                QPointF box[4];
                for (int c = 0; c < 4; ++c)
                    box[c] = toDevice(td.corner(c));
                // Glyphs may reach out of the text's box (overhangs, marks): a letter's height around it.
                QPointF up = toDeviceVector(td.yAxis) * (td.ascent + td.descent);
                outside = pointsOutside(box, 4, m_p.cullRect, 2.0 + planeLength(up.x(), up.y()));
                break;
            }
            case PrimKind::Picture: {
                QPointF box[4];
                for (int c = 0; c < 4; ++c)
                    box[c] = toDevice(g.pictures[p.first].corner(c));
                outside = pointsOutside(box, 4, m_p.cullRect, 1.0);
                break;
            }
            default: break;
            }
            if (outside)
                continue;
        }
        // State is sent only when the traits index changes, and after culling, so primitives left
        // out cost no canvas calls. Highlight has its own check because different traits may share
        // the same highlight state.
        if (int(p.traits) != last) {
            last = int(p.traits);
            canvas.setColor(argbOf(t));
            double w = m_p.lineweights ? std::max(1.0, t.lineWeight * m_p.pixelsPerLineweight) : 1.0;
            canvas.setLineWidth(w);
            bool h = anyHighlight && highlight->has(t.path);
            if (h != hl) {
                hl = h;
                canvas.setHighlight(h);
            }
        }
        switch (p.kind) {
        case PrimKind::Polyline: {
            // When culling is on, m_pts already holds these points from the test above.
            if (!cull) {
                m_pts.resize(p.count);
                for (uint32_t k = 0; k < p.count; ++k)
                    m_pts[k] = toDevice(g.points[p.first + k]);
            }
            canvas.drawPolyline(m_pts.data(), int(p.count), p.closed != 0);
            break;
        }
        case PrimKind::Point: canvas.drawPoint(toDevice(g.points[p.first])); break;
        case PrimKind::Fill: {
            canvas.fillLoops(cull ? m_pts.data() : fillPointsOnDevice(g, p), &g.loopSizes[p.loops], int(p.count),
                             canvas.wantsTriangles() ? &g.fillTriangles(i) : nullptr, p.first);
            break;
        }
        case PrimKind::Arc:
            arcPoints(g.arcs[p.first], m_pts);
            if (m_pts.size() < 2)
                canvas.drawPoint(m_pts[0]);
            else
                canvas.drawPolyline(m_pts.data(), int(m_pts.size()), false);
            break;
        case PrimKind::Text: {
            const TextData& td = g.texts[p.first];
            QPointF dx = toDeviceVector(td.xAxis);
            QPointF dy = toDeviceVector(td.yAxis);
            // The exact height for this text's own direction. The earlier test used the largest
            // scale in any direction, so a foreshortened text can pass there and still be too low
            // here.
            double letter = render_impl::planeLength(dy.x(), dy.y()) * td.ascent;
            if (letter < m_p.hiddenTextPixels)
                break;
            QPointF o = toDevice(td.origin);
            if (letter < m_p.greekPixels) {
                // Text too small to read becomes one line along its advance, raised by 35 percent
                // of the ascent so that it runs through the middle of the letters.
                QPointF a = o + dy * (td.ascent * 0.35);
                QPointF line[2] = {a, a + dx * td.advance};
                canvas.drawPolyline(line, 2, false);
                break;
            }
            if (td.strokeFont) {
                // Strokes in text heights, y up: device point o + dx * x + dy * y.
                for (const gi::PlacedGlyph& pg : td.strokes) {
                    const gi::StrokeGlyph& sg = *pg.glyph;
                    size_t at = 0;
                    // Each entry is the point count of one polyline; at moves through the glyph's
                    // common point list from one to the next.
                    for (uint32_t n : sg.polylines) {
                        m_pts.resize(n);
                        for (uint32_t k = 0; k < n; ++k) {
                            const ge::Point2d& q = sg.points[at + k];
                            m_pts[k] = o + dx * (pg.x + q.x) + dy * q.y;
                        }
                        canvas.drawPolyline(m_pts.data(), int(n), false);
                        at += n;
                    }
                }
                break;
            }
            // Font coordinates have y pointing down, so dy, which points up the letters, is
            // negated; the text's origin becomes the translation.
            QTransform fontToDevice(dx.x(), dx.y(), -dy.x(), -dy.y(), o.x(), o.y());
            // Zero marks a text that has no id yet. Ids count up from 1 and are stored with the
            // text, so later draws pass the same one.
            if (td.runId == 0) {
                static uint64_t nextRunId = 0;
                td.runId = ++nextRunId;
            }
            canvas.drawGlyphs(g.glyphRuns(td, *m_p.tables), fontToDevice, td.runId);
            break;
        }
        case PrimKind::XLine:
        case PrimKind::Ray: {
            QPointF line[2];
            infinitePoints(g, p, line[0], line[1]);
            canvas.drawPolyline(line, 2, false);
            break;
        }
        case PrimKind::Picture: drawPicture(g, g.pictures[p.first], t, canvas); break;
        }
    }
    // Leaves the canvas unhighlighted for whatever is drawn next.
    if (hl)
        canvas.setHighlight(false);
}

void hitTestGeometry(const EntityGeometry& g, GeometryRenderer& r, const SelectionShape& s,
                     const std::function<void(uint16_t, int64_t)>& hit)
{
    std::vector<std::pair<uint16_t, int64_t>> reported;
    auto report = [&](const PrimTraits& t) {
        std::pair<uint16_t, int64_t> key(t.path, t.marker);
        // Several primitives can carry the same path and marker; only the first of them gets
        // through. In window mode the pair is just collected, and the callbacks follow at the end.
        if (std::find(reported.begin(), reported.end(), key) != reported.end())
            return;
        reported.push_back(key);
        if (!s.window)
            hit(t.path, t.marker);
    };
    QPointF centre((s.xmin + s.xmax) * 0.5, (s.ymin + s.ymax) * 0.5);
    std::vector<QPointF> pts;
    // A window selects the geometry whole or not at all: one visible point outside clears this for
    // good. Otherwise each primitive is judged by itself as soon as it is reached.
    bool allInside = true;
    bool anyVisible = false;
    for (size_t i = 0; i < g.prims.size(); ++i) {
        const Prim& p = g.prims[i];
        const PrimTraits& t = g.traits[p.traits];
        if (!r.layerVisible(t.layer))
            continue;
        anyVisible = true;
        pts.clear();
        std::vector<int> loops;
        bool closed = false;
        bool area = false;
        switch (p.kind) {
        case PrimKind::Polyline:
            for (uint32_t k = 0; k < p.count; ++k)
                pts.push_back(r.toDevice(g.points[p.first + k]));
            closed = p.closed != 0;
            break;
        case PrimKind::Point: pts.push_back(r.toDevice(g.points[p.first])); break;
        case PrimKind::Fill: {
            uint32_t n = 0;
            for (uint32_t l = 0; l < p.count; ++l) {
                loops.push_back(g.loopSizes[p.loops + l]);
                n += uint32_t(g.loopSizes[p.loops + l]);
            }
            for (uint32_t k = 0; k < n; ++k)
                pts.push_back(r.toDevice(g.points[p.first + k]));
            area = true;
            break;
        }
        case PrimKind::Arc: r.arcPoints(g.arcs[p.first], pts); break;
        case PrimKind::Text: {
            // The text counts as the filled box of its four corners, at any size, even where draw
            // shows it as a line or leaves it out.
            const TextData& td = g.texts[p.first];
            for (int c = 0; c < 4; ++c)
                pts.push_back(r.toDevice(td.corner(c)));
            loops.push_back(4);
            area = true;
            break;
        }
        case PrimKind::XLine:
        case PrimKind::Ray: {
            QPointF a, b;
            r.infinitePoints(g, p, a, b);
            pts.push_back(a);
            pts.push_back(b);
            // A line without end cannot lie within a window, whatever its clipped ends say.
            allInside = false;
            break;
        }
        case PrimKind::Picture: {
            // Picked by its edges, as a frame is: the clip boundary's, else the picture's.
            const PictureData& pd = g.pictures[p.first];
            if (pd.boundarySize > 0 && !pd.clipOutside)
                for (uint32_t k = 0; k < pd.boundarySize; ++k)
                    pts.push_back(r.toDevice(g.points[pd.boundary + k]));
            else
                for (int c = 0; c < 4; ++c)
                    pts.push_back(r.toDevice(pd.corner(c)));
            closed = true;
            break;
        }
        }
        // A primitive that gave no points can neither be hit nor spoil a window selection.
        if (pts.empty())
            continue;
        if (s.window) {
            if (allInside)
                for (const QPointF& q : pts)
                    if (!pointInRect(q, s)) {
                        allInside = false;
                        break;
                    }
            continue;
        }
        bool hitPrim = false;
        if (area) {
            size_t offset = 0;
            for (int n : loops) {
                // The remainder wraps the last point of a loop to its first, which closes the loop
                // without a repeated point.
                for (int k = 0; k < n && !hitPrim; ++k)
                    hitPrim = segmentHitsRect(pts[offset + size_t(k)], pts[offset + size_t((k + 1) % n)], s);
                offset += size_t(n);
            }
            // No edge meets the rectangle, so it lies wholly inside the area or wholly outside,
            // and testing its centre settles which. Within a hole the even-odd count is even, so
            // that is no hit.
            if (!hitPrim)
                hitPrim = pointInLoops(centre, pts.data(), loops.data(), int(loops.size()));
        } else if (pts.size() == 1) {
            hitPrim = pointInRect(pts[0], s);
        } else {
            for (size_t k = 0; k + 1 < pts.size() && !hitPrim; ++k)
                hitPrim = segmentHitsRect(pts[k], pts[k + 1], s);
            // An open polyline or arc has no edge from its last point back to its first; only
            // closed polylines and picture frames are tested there.
            if (!hitPrim && closed)
                hitPrim = segmentHitsRect(pts.back(), pts.front(), s);
        }
        if (hitPrim)
            report(t);
    }
    if (s.window && allInside && anyVisible) {
        // Goes through the primitives again now that the whole is known to be inside, so the pairs
        // come out in primitive order, without those on hidden layers.
        for (const Prim& p : g.prims) {
            const PrimTraits& t = g.traits[p.traits];
            if (r.layerVisible(t.layer))
                report(t);
        }
        for (const auto& key : reported)
            hit(key.first, key.second);
    }
}

} // namespace cad::gs::detail
