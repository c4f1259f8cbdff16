#pragma once

#include "cad/gs/Canvas.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <optional>

class QPainter;

namespace cad::gs {

// Draws through a QPainter (images, printers, PDF). On images, upright text is drawn from
// a cache of glyph images; on other paint devices glyphs stay outlines.
class PainterCanvas final : public Canvas {
public:
    explicit PainterCanvas(QPainter& painter);
    ~PainterCanvas() override;

    void setColor(uint32_t argb) override;
    void setLineWidth(double pixels) override;
    void setHighlight(bool on) override;
    void drawPolyline(const QPointF* points, int n, bool closed) override;
    void drawPoint(const QPointF& point) override;
    void fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>* triangles,
                   uint32_t indexBase) override;
    void drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId = 0) override;
    void drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops, const int* loopSizes,
                     int nLoops, double opacity) override;
    bool cachesImages() const override { return m_imageCache && m_rasterTarget; }
    void drawImage(const QPoint& at, const QImage& image) override;
    // Keeps images of entities between frames (a window's image, not printed pages).
    void setImageCache(bool on) { m_imageCache = on; }
    void setClipRect(const QRect* rect) override;
    void clearRect(const QRect& rect, uint32_t rgb) override;
    // Clears wait for the next drawing (a window's image), leaving the pixels announced
    // opaque fills will paint.
    void setDeferredClears(bool on);
    bool defersClears() const override { return m_deferClears; }
    void announceOpaqueFill(const QPointF* points, const int* loopSizes, int nLoops) override;
    // The pixels a fill of an upright rectangle paints (their centres inside); false when
    // the four points are no upright rectangle.
    static bool uprightFillPixels(const QPointF* p, QRect& out);

private:
    void applyPen();
    void flushClear()
    {
        if (m_clearPending)
            doFlushClear();
    }
    void doFlushClear();
    bool drawThinUpright(const QPointF* points, int n, bool closed);
    bool drawCachedGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId);

    QPainter& m_painter;
    QColor m_color{Qt::white};
    uint32_t m_argb = 0xFFFFFFFF;
    double m_width = 1.0;
    bool m_highlight = false;
    bool m_penDirty = true;
    bool m_rasterTarget = false;
    bool m_imageCache = false;
    std::vector<QPointF> m_buf;
    std::optional<QRect> m_clip;
    QRectF m_deviceBounds; // the paint device, in the painter's coordinates
    QRectF m_bounds;       // and within the clip
    bool m_deferClears = false;
    bool m_clearPending = false;
    QRect m_clearRect;
    uint32_t m_clearRgb = 0;
    std::vector<QRect> m_opaque; // announced, within the pending clear
};

} // namespace cad::gs
