/*
 * Draws polylines, fills, text and pictures through a QPainter, with plain pixel fills for thin or
 * filled upright shapes and cached images for text on raster targets. The setters for colour,
 * width and highlight only record state, and the pen is rebuilt when a line or point next needs
 * it. A clear can be held back: clearRect records its rectangle, announceOpaqueFill records the
 * parts that coming fills will cover, and the next drawing call paints what remains before its own
 * output. Both sprite caches are shared by all canvases and take no lock, so only one thread at a
 * time may draw text through them.
 */
#include "cad/gs/PainterCanvas.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <optional>

namespace cad::gs {

namespace paintercanvas_impl {

// Glyph images by font, glyph, pixel size and colour, shared by all canvases.
class GlyphSprites {
public:
    struct Sprite {
        QImage image;  // premultiplied, empty for blank glyphs
        QPoint offset; // from the glyph's origin to the image's top left
    };
    static GlyphSprites& instance()
    {
        static GlyphSprites s;
        return s;
    }
    // The returned reference points into the hash, so it holds only until the next call, which may
    // insert or clear. Blank glyphs are stored too, with a null image, so their outline is not
    // asked for again.
    const Sprite& sprite(const QRawFont& font, quint32 glyph, int quarterPixels, QRgb color)
    {
        const void* engineKey = fontKey(font);
        Key key{engineKey, glyph, quarterPixels, color};
        auto it = m_sprites.constFind(key);
        if (it != m_sprites.constEnd())
            return it.value();
        // The table is emptied as a whole, with no record of use. The font keys stay, because a
        // key address must keep meaning the same font.
        if (m_sprites.size() > 40000)
            m_sprites.clear();
        QRawFont sized = font;
        sized.setPixelSize(quarterPixels / 4.0);
        Sprite s;
        QPainterPath path = sized.pathForGlyph(glyph);
        QRectF box = path.boundingRect();
        if (!path.isEmpty() && box.width() > 0 && box.height() > 0) {
            // The box is rounded outward and given a pixel on each side for antialiased edges. A
            // box from (0.6, -8.7) to (5.2, 0.1) aligns to (0, -9)..(6, 1), which makes an 8 by 12
            // image with the offset (-1, -10).
            QRect r = box.toAlignedRect().adjusted(-1, -1, 1, 1);
            s.offset = r.topLeft();
            s.image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
            s.image.fill(0);
            QPainter p(&s.image);
            p.setRenderHint(QPainter::Antialiasing);
            // Moves the glyph's origin so that the top left of r falls on pixel (0, 0) of the
            // image; the stored offset undoes this when the image is drawn.
            p.translate(-r.left(), -r.top());
            p.fillPath(path, QColor::fromRgb(color));
        }
        return m_sprites.insert(key, s).value();
    }

private:
    struct Key {
        const void* font;
        quint32 glyph;
        int size;
        QRgb color;
        bool operator==(const Key& o) const
        {
            return font == o.font && glyph == o.glyph && size == o.size && color == o.color;
        }
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHash(quintptr(k.font), seed) ^ qHash(k.glyph) ^ (size_t(k.size) << 20)
               ^ (size_t(k.color) * 2654435761u);
    }
    // Fonts by family, style and weight; a small table of their names to stable keys.
    const void* fontKey(const QRawFont& font)
    {
        QString name = font.familyName() + QLatin1Char('|') + font.styleName() + QLatin1Char('|')
                       + QString::number(int(font.weight())) + QLatin1Char('|') + QString::number(int(font.style()));
        auto it = m_fontKeys.find(name);
        if (it == m_fontKeys.end())
            it = m_fontKeys.insert(name, std::make_shared<int>(0));
        return it.value().get();
    }
    QHash<Key, Sprite> m_sprites;
    QHash<QString, std::shared_ptr<int>> m_fontKeys;
};

// Where the glyphs' ink falls under a linear transformation (a run's own bounding rect may
// be its line's box, which the glyphs leave).
QRectF inkBox(const QList<QGlyphRun>& runs, const QTransform& linear)
{
    // Each glyph's box is moved to its position before it is mapped, so rotation and mirroring act
    // on the whole run. Blank glyphs add nothing, and a run of blanks leaves the box null.
    QRectF box;
    for (const QGlyphRun& run : runs) {
        QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            QRectF g = font.boundingRect(glyphs[i]);
            if (!g.isEmpty())
                box |= linear.mapRect(g.translated(positions[i]));
        }
    }
    return box;
}

// Images of whole text runs drawn under a linear transformation (size, rotation, width,
// mirror) and in a colour; the least recently used go beyond 64 MB.
class RunSprites {
public:
    struct Sprite {
        QImage image;
        QPoint offset; // from the run's origin (rounded) to the image's top left
    };
    static RunSprites& instance()
    {
        static RunSprites s;
        return s;
    }
    // A null result means that no image can be had and the caller must draw the text another way;
    // a sprite with a null image means that there is no ink to draw. The glyph runs are not part
    // of the key, so a runId must stand for the same runs for as long as it is used. The pointer
    // holds until the next call, which may evict the sprite.
    const Sprite* sprite(uint64_t runId, const QList<QGlyphRun>& runs, const QTransform& t, QRgb color)
    {
        // The matrix is compared in steps of 1/65536, so tiny rounding differences find the same
        // image. The translation is left out: a text that only moves keeps its image.
        auto q = [](double v) { return qint64(std::llround(v * 65536.0)); };
        Key key{runId, q(t.m11()), q(t.m12()), q(t.m21()), q(t.m22()), color};
        if (Sprite* s = m_cache.object(key))
            return s;
        // Built from the rounded key and not from t, so the image does not depend on which of
        // several nearly equal matrices came first.
        QTransform linear(double(key.m11) / 65536.0, double(key.m12) / 65536.0, double(key.m21) / 65536.0,
                          double(key.m22) / 65536.0, 0.0, 0.0);
        QRectF box = inkBox(runs, linear);
        auto s = std::make_unique<Sprite>();
        if (box.isValid() && !box.isEmpty() && box.width() < 4096 && box.height() < 4096) {
            QRect r = box.toAlignedRect().adjusted(-2, -2, 2, 2);
            s->offset = r.topLeft();
            s->image = QImage(r.size(), QImage::Format_ARGB32_Premultiplied);
            s->image.fill(0);
            QPainter p(&s->image);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(QColor::fromRgb(color));
            // The left factor acts first in Qt: the glyphs are scaled and turned, then shifted so
            // that the corner of r lands on pixel (0, 0).
            p.setTransform(linear * QTransform::fromTranslate(-r.left(), -r.top()));
            for (const QGlyphRun& run : runs)
                p.drawGlyphRun(QPointF(0, 0), run);
        } else if (box.width() >= 4096 || box.height() >= 4096) {
            return nullptr; // too large for an image: drawn as outlines
        }
        // The cost is the image's size in bytes, and at least 1 so that blank runs count against
        // the limit too.
        int cost = std::max(1, int(s->image.sizeInBytes()));
        const Sprite* out = s.get();
        // QCache deletes an object that costs more than the whole cache and answers false, so out
        // must not be used then. This can happen just under the 4096 limit: with its margins an
        // image of 4100 by 4100 takes 67,240,000 bytes, and the cache holds 67,108,864.
        if (!m_cache.insert(key, s.release(), cost))
            return nullptr;
        return out;
    }

private:
    RunSprites() : m_cache(64 * 1024 * 1024) {}
    struct Key {
        uint64_t id;
        qint64 m11, m12, m21, m22;
        QRgb color;
        bool operator==(const Key& o) const
        {
            return id == o.id && m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && color == o.color;
        }
    };
    friend size_t qHash(const Key& k, size_t seed)
    {
        return qHashMulti(seed, k.id, k.m11, k.m12, k.m21, k.m22, k.color);
    }
    QCache<Key, Sprite> m_cache;
};

// The sides of four corners that make an upright rectangle (edges along rows and columns,
// in either turning order).
struct UprightBox {
    double x0, x1, y0, y1;
};

// Reads exactly four points. The comparisons are exact, so a rectangle that is even slightly
// turned is refused and takes the general path. The first case starts with a horizontal side, the
// second with a vertical one; opposite corners then give the sides in sorted order.
std::optional<UprightBox> uprightBox(const QPointF* p)
{
    const bool upright =
        (p[0].y() == p[1].y() && p[1].x() == p[2].x() && p[2].y() == p[3].y() && p[3].x() == p[0].x())
        || (p[0].x() == p[1].x() && p[1].y() == p[2].y() && p[2].x() == p[3].x() && p[3].y() == p[0].y());
    if (!upright)
        return std::nullopt;
    return UprightBox{std::min(p[0].x(), p[2].x()), std::max(p[0].x(), p[2].x()), std::min(p[0].y(), p[2].y()),
                      std::max(p[0].y(), p[2].y())};
}

} // namespace paintercanvas_impl

using namespace paintercanvas_impl;

// The painter must already be active and must outlive the canvas, whose destructor may still
// paint. The device's bounds are taken once, in the coordinates of the painter's transformation at
// this moment.
PainterCanvas::PainterCanvas(QPainter& painter) : m_painter(painter)
{
    m_painter.setBrush(Qt::NoBrush);
    m_rasterTarget = painter.device() && painter.device()->devType() == QInternal::Image;
    if (QPaintDevice* d = painter.device())
        m_deviceBounds = painter.transform().inverted().mapRect(QRectF(0, 0, d->width(), d->height()));
    m_bounds = m_deviceBounds;
}

// A clear still held back when nothing was drawn after it is painted here; otherwise it would be
// lost.
PainterCanvas::~PainterCanvas() { flushClear(); }

void PainterCanvas::setColor(uint32_t argb)
{
    if (argb != m_argb) {
        m_argb = argb;
        m_color = QColor::fromRgba(argb);
        m_penDirty = true;
    }
}

void PainterCanvas::setLineWidth(double pixels)
{
    if (pixels != m_width) {
        m_width = pixels;
        m_penDirty = true;
    }
}

void PainterCanvas::setHighlight(bool on)
{
    if (on != m_highlight) {
        m_highlight = on;
        m_penDirty = true;
    }
}

void PainterCanvas::applyPen()
{
    if (!m_penDirty)
        return;
    m_penDirty = false;
    // Thin lines are cosmetic one-pixel lines; wide ones have round ends.
    QPen pen(m_color, m_width <= 1.0 ? 0.0 : m_width, Qt::SolidLine, m_width <= 1.0 ? Qt::SquareCap : Qt::RoundCap,
             Qt::RoundJoin);
    if (m_highlight) {
        pen.setStyle(Qt::CustomDashLine);
        double unit = std::max(1.0, m_width);
        // Qt counts dashes in pen widths, so dividing by the width keeps the pattern the same in
        // pixels: at width 2 the values are 2 and 1.5, which are again 4 on and 3 off.
        pen.setDashPattern({4.0 / unit, 3.0 / unit});
        if (m_width <= 1.0)
            pen.setWidthF(1.0);
    }
    m_painter.setPen(pen);
}

void PainterCanvas::drawPolyline(const QPointF* points, int n, bool closed)
{
    if (n <= 0)
        return;
    // The held-back clear has to reach the device first, or it would later wipe out this line. The
    // other drawing methods begin the same way.
    flushClear();
    applyPen();
    if (n == 1 || (n == 2 && points[0] == points[1])) {
        m_painter.drawPoint(points[0]);
        return;
    }
    // Thin lines along a row or a column (greeked text, grid lines, walls) and thin upright
    // rectangles (outlines of booths and cells) as the rows and columns of pixels the
    // cosmetic pen gives them: from the pixel of the lower end to that of the upper one.
    if (m_width <= 1.0 && !m_highlight && (n == 2 || n == 4 || n == 5) && drawThinUpright(points, n, closed))
        return;
    if (closed) {
        m_buf.assign(points, points + n);
        m_buf.push_back(points[0]);
        m_painter.drawPolyline(m_buf.data(), int(m_buf.size()));
    } else {
        m_painter.drawPolyline(points, n);
    }
}

// Answers false, with nothing painted, when the shape is not one it can reproduce; drawPolyline
// then uses the pen.
bool PainterCanvas::drawThinUpright(const QPointF* p, int n, bool closed)
{
    // Far beyond any device: the pixels there stay the same.
    const double far = 1e8;
    auto pixel = [far](double v) { return int(std::floor(std::clamp(v, -far, far))); };
    if (n == 2 && !closed) {
        const bool row = p[0].y() == p[1].y(), column = p[0].x() == p[1].x();
        // Shorter than a pixel, the pen's own rule differs.
        if (row && std::fabs(p[1].x() - p[0].x()) >= 1.0) {
            // Both end pixels belong to the line: from x 2.3 to 5.7 gives l = 2 and r = 5, a fill
            // 4 pixels wide. The clamp in pixel keeps the conversion to int and the width within
            // range.
            int l = pixel(std::min(p[0].x(), p[1].x())), r = pixel(std::max(p[0].x(), p[1].x()));
            m_painter.fillRect(QRect(l, pixel(p[0].y()), r - l + 1, 1), m_color);
            return true;
        }
        if (column && std::fabs(p[1].y() - p[0].y()) >= 1.0) {
            int t = pixel(std::min(p[0].y(), p[1].y())), b = pixel(std::max(p[0].y(), p[1].y()));
            m_painter.fillRect(QRect(pixel(p[0].x()), t, 1, b - t + 1), m_color);
            return true;
        }
        return false;
    }
    if (!((closed && n == 4) || (!closed && n == 5 && p[4] == p[0])))
        return false;
    const std::optional<UprightBox> box = uprightBox(p);
    if (!box)
        return false;
    const auto [x0, x1, y0, y1] = *box;
    // Sides under a pixel, or a corner at or beyond the edge of the clip (where the pen's
    // clipped segments end otherwise): drawn by the pen.
    const QRectF& c = m_bounds;
    if (!(x1 - x0 >= 1.0 && y1 - y0 >= 1.0)
        || !(x0 >= c.left() + 1.0 && x1 < c.right() - 1.0 && y0 >= c.top() + 1.0 && y1 < c.bottom() - 1.0))
        return false;
    int l = pixel(x0), r = pixel(x1), t = pixel(y0), b = pixel(y1);
    // The rows take the corners and the columns only what lies between them, so no pixel is
    // painted twice, which would show with a translucent colour. For y from 1.2 to 4.8 the rows
    // are 1 and 4, and the columns cover 2 and 3.
    m_painter.fillRect(QRect(l, t, r - l + 1, 1), m_color);
    m_painter.fillRect(QRect(l, b, r - l + 1, 1), m_color);
    if (b - t > 1) {
        m_painter.fillRect(QRect(l, t + 1, 1, b - t - 1), m_color);
        m_painter.fillRect(QRect(r, t + 1, 1, b - t - 1), m_color);
    }
    return true;
}

void PainterCanvas::drawPoint(const QPointF& point)
{
    flushClear();
    applyPen();
    m_painter.drawPoint(point);
}

// The loops' points follow one another in one array, and loopSizes tells how many belong to each.
// Filling is odd-even, so a loop inside another cuts a hole.
void PainterCanvas::fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>*,
                              uint32_t)
{
    if (nLoops <= 0)
        return;
    flushClear();
    // An upright rectangle (booths, cells): a plain fill.
    QRect pixels;
    // True with an empty rectangle means that the shape covers no pixel centre, so nothing is
    // painted. This way leaves the painter's pen and brush alone and need not mark the pen dirty.
    if (nLoops == 1 && loopSizes[0] == 4 && !m_highlight && uprightFillPixels(points, pixels)) {
        if (!pixels.isEmpty())
            m_painter.fillRect(pixels, m_color);
        return;
    }
    QBrush brush(m_color, m_highlight ? Qt::Dense4Pattern : Qt::SolidPattern);
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(brush);
    if (nLoops == 1) {
        m_painter.drawPolygon(points, loopSizes[0], Qt::OddEvenFill);
    } else {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        size_t offset = 0;
        for (int l = 0; l < nLoops; ++l) {
            int n = loopSizes[l];
            if (n > 0) {
                path.moveTo(points[offset]);
                for (int i = 1; i < n; ++i)
                    path.lineTo(points[offset + size_t(i)]);
                path.closeSubpath();
            }
            offset += size_t(n);
        }
        m_painter.drawPath(path);
    }
    m_painter.setBrush(Qt::NoBrush);
    // The painter now holds NoPen, so the next line has to set its pen again even if colour and
    // width have not changed.
    m_penDirty = true;
}

// Answers false when the text must be drawn by the painter itself. A nonzero runId uses one image
// for the whole text; zero composes it from single glyph images.
bool PainterCanvas::drawCachedGlyphs(const QList<QGlyphRun>& runs, const QTransform& t, uint64_t runId)
{
    const QTransform& base = m_painter.transform();
    // Images are laid down pixel for pixel, so a painter that scales or turns would distort them.
    if (base.type() > QTransform::TxTranslate)
        return false;
    if (runId != 0) {
        // The whole run from one image.
        if (const RunSprites::Sprite* s = RunSprites::instance().sprite(runId, runs, t, m_color.rgba())) {
            if (!s->image.isNull())
                m_painter.drawImage(
                    QPoint(int(std::lround(t.dx())) + s->offset.x(), int(std::lround(t.dy())) + s->offset.y()),
                    s->image);
            return true;
        }
        return false;
    }
    // Upright, unmirrored, as wide as high, under the painter's plain translation.
    if (t.m12() != 0.0 || t.m21() != 0.0 || t.m11() <= 0.0 || t.m22() <= 0.0)
        return false;
    if (std::fabs(t.m11() - t.m22()) > 1e-6 * t.m22())
        return false;
    QRgb color = m_color.rgba();
    for (const QGlyphRun& run : runs) {
        QRawFont font = run.rawFont();
        double px = font.pixelSize() * t.m22();
        // Sizes are rounded to quarter pixels so that near sizes share images: 12.3 pixels gives
        // 49, drawn at 12.25.
        int quarter = std::max(1, int(std::lround(px * 4.0)));
        if (quarter > 4 * 160)
            return false;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const GlyphSprites::Sprite& s = GlyphSprites::instance().sprite(font, glyphs[i], quarter, color);
            if (s.image.isNull())
                continue;
            // Each position is mapped and rounded on its own, so the rounding errors do not add up
            // along the line.
            QPointF at = t.map(positions[i]);
            m_painter.drawImage(
                QPoint(int(std::lround(at.x())) + s.offset.x(), int(std::lround(at.y())) + s.offset.y()), s.image);
        }
    }
    return true;
}

void PainterCanvas::drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId)
{
    if (runs.isEmpty())
        return;
    flushClear();
    if (m_highlight) {
        // Selected text: its glyphs filled with the highlight's pattern, as fills are.
        QPainterPath path;
        for (const QGlyphRun& run : runs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i)
                path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i]));
        }
        m_painter.fillPath(fontToDevice.map(path), QBrush(m_color, Qt::Dense4Pattern));
        return;
    }
    if (m_rasterTarget && drawCachedGlyphs(runs, fontToDevice, runId))
        return;
    QTransform saved = m_painter.transform();
    // Combined with the painter's own transformation: fontToDevice acts first, then what the
    // painter already had.
    m_painter.setTransform(fontToDevice, true);
    m_painter.setPen(m_color);
    for (const QGlyphRun& run : runs)
        m_painter.drawGlyphRun(QPointF(0.0, 0.0), run);
    m_painter.setTransform(saved);
    m_penDirty = true;
}

void PainterCanvas::drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops,
                                const int* loopSizes, int nLoops, double opacity)
{
    if (picture.isNull() || nLoops <= 0 || !imageToDevice.isInvertible())
        return;
    QPainterPath clip;
    clip.setFillRule(Qt::OddEvenFill);
    size_t offset = 0;
    for (int l = 0; l < nLoops; ++l) {
        const int n = loopSizes[l];
        if (n > 0) {
            clip.moveTo(loops[offset]);
            for (int i = 1; i < n; ++i)
                clip.lineTo(loops[offset + size_t(i)]);
            clip.closeSubpath();
        }
        offset += size_t(std::max(0, n));
    }
    // Tested before flushClear, so a picture out of sight does not force out a clear that is held
    // back.
    if (!clip.boundingRect().intersects(m_bounds))
        return;
    flushClear();
    m_painter.save();
    // Set before the transformation changes, because the loops are in the canvas's coordinates and
    // not in the picture's pixels.
    m_painter.setClipPath(clip, m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    m_painter.setOpacity(opacity);
    // Shrunk pictures are smoothed; enlarged ones show their pixels.
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, std::fabs(imageToDevice.determinant()) < 1.0);
    m_painter.setTransform(imageToDevice, true);
    m_painter.drawImage(QPointF(0.0, 0.0), picture);
    m_painter.restore();
    m_penDirty = true;
}

void PainterCanvas::drawImage(const QPoint& at, const QImage& image)
{
    flushClear();
    m_painter.drawImage(at, image);
}

void PainterCanvas::setClipRect(const QRect* rect)
{
    if (rect) {
        m_clip = *rect;
        m_painter.setClipRect(*rect);
        // The bounds follow the clip, since drawThinUpright and drawPicture test against them. A
        // pending clear needs no flush here, as it keeps its own rectangle.
        m_bounds = m_deviceBounds.intersected(QRectF(*rect));
    } else {
        m_clip.reset();
        m_painter.setClipping(false);
        m_bounds = m_deviceBounds;
    }
}

void PainterCanvas::clearRect(const QRect& rect, uint32_t rgb)
{
    // Only one clear can be held back, so an earlier one is painted before it is replaced.
    flushClear();
    if (!m_deferClears) {
        m_painter.fillRect(rect, QColor::fromRgb(QRgb(0xFF000000u | rgb)));
        return;
    }
    // Cut to the clip in force now, because the clip may have changed by the time the clear is
    // painted.
    m_clearRect = m_clip ? rect.intersected(*m_clip) : rect;
    m_clearRgb = rgb;
    m_clearPending = !m_clearRect.isEmpty();
}

void PainterCanvas::setDeferredClears(bool on)
{
    flushClear();
    // Clears are held back only on an image; for other devices the request is ignored and they are
    // painted at once.
    m_deferClears = on && m_rasterTarget;
}

// Shared by fillLoops and announceOpaqueFill, which must agree to the pixel: a pixel left out of
// the clear but missed by the fill would keep its old content.
bool PainterCanvas::uprightFillPixels(const QPointF* p, QRect& out)
{
    const std::optional<UprightBox> box = uprightBox(p);
    if (!box)
        return false;
    // The pixels whose centres lie inside, as the polygon fill takes them.
    auto [x0, x1, y0, y1] = *box;
    if (!(x0 <= x1 && y0 <= y1))
        return false; // not a number
    // Far beyond any device: its pixels there stay the same.
    const double far = 1e8;
    x0 = std::clamp(x0, -far, far), x1 = std::clamp(x1, -far, far);
    y0 = std::clamp(y0, -far, far), y1 = std::clamp(y1, -far, far);
    // A centre on the low side counts as inside and one on the high side as outside, so rectangles
    // sharing a side neither overlap nor leave a gap: from 1.5 to 4.5 the pixels are 1, 2 and 3.
    int l = int(std::ceil(x0 - 0.5)), r = int(std::ceil(x1 - 0.5));
    int t = int(std::ceil(y0 - 0.5)), b = int(std::ceil(y1 - 0.5));
    out = r > l && b > t ? QRect(l, t, r - l, b - t) : QRect();
    return true;
}

// Must be called after clearRect and before anything is drawn, and the caller must then really
// paint the same loops in an opaque colour, under the same clip. Fills that are not recorded, such
// as those past the limit of 64, cost only a double painting.
void PainterCanvas::announceOpaqueFill(const QPointF* points, const int* loopSizes, int nLoops)
{
    // Only upright rectangles, as fillLoops paints them; a few of them.
    if (!m_clearPending || m_highlight || nLoops != 1 || loopSizes[0] != 4 || m_opaque.size() >= 64)
        return;
    QRect pixels;
    if (!uprightFillPixels(points, pixels))
        return;
    pixels &= m_clearRect;
    if (m_clip)
        pixels &= *m_clip;
    if (!pixels.isEmpty())
        m_opaque.push_back(pixels);
}

void PainterCanvas::doFlushClear()
{
    m_clearPending = false;
    QColor color = QColor::fromRgb(QRgb(0xFF000000u | m_clearRgb));
    // The clear goes by the rectangle recorded in clearRect, so the present clip must not cut it;
    // it is put back at the end.
    if (m_clip)
        m_painter.setClipping(false);
    if (m_opaque.empty()) {
        m_painter.fillRect(m_clearRect, color);
    } else {
        // What remains is split into rectangles that do not overlap: a clear of 100 by 100 with an
        // announced fill over its top 40 rows paints just the lower 60.
        QRegion rest(m_clearRect);
        for (const QRect& r : m_opaque)
            rest -= QRegion(r);
        m_opaque.clear();
        for (const QRect& r : rest)
            m_painter.fillRect(r, color);
    }
    if (m_clip)
        m_painter.setClipRect(*m_clip);
}

} // namespace cad::gs
