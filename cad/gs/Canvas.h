#pragma once

#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QTransform>
#include <cstdint>
#include <vector>

namespace cad::gs {

// Where a view draws its primitives, in device pixels (y grows downwards). The QPainter
// and the OpenGL back ends implement it.
class Canvas {
public:
    virtual ~Canvas() = default;
    // 0xAARRGGBB
    virtual void setColor(uint32_t argb) = 0;
    // Width of lines in pixels (at least one pixel is drawn).
    virtual void setLineWidth(double pixels) = 0;
    // Highlighted geometry: dashed lines and patterned fills.
    virtual void setHighlight(bool on) = 0;
    virtual void drawPolyline(const QPointF* points, int n, bool closed) = 0;
    virtual void drawPoint(const QPointF& point) = 0;
    // Fills loops with the even-odd rule. triangles, when given, are index triples into the
    // geometry's points; indexBase is the index of points[0] among them.
    virtual void fillLoops(const QPointF* points, const int* loopSizes, int nLoops,
                           const std::vector<uint32_t>* triangles, uint32_t indexBase) = 0;
    // True when fillLoops needs the triangles of the fill.
    virtual bool wantsTriangles() const { return false; }
    // Glyphs laid out in font pixels (y down), placed by fontToDevice. runId, when not 0,
    // names the run for caches of its drawn image (the same id: the same glyphs).
    virtual void drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId = 0) = 0;
    // Draws a picture of the drawing: its pixel corner (x, y) (y down) lands at
    // imageToDevice.map(x, y); only within the loops (even-odd), at an opacity from 0 to 1.
    virtual void drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops,
                             const int* loopSizes, int nLoops, double opacity)
    {
    }
    // True when the canvas draws images and keeps images of whole entities between frames.
    virtual bool cachesImages() const { return false; }
    // Draws a premultiplied image with its top left at a pixel.
    virtual void drawImage(const QPoint& at, const QImage& image) {}
    // Canvases that keep what entities drew between frames (the OpenGL one). A scene is
    // drawn between beginKeptScene and endKeptScene; key names the matrix's linear part, its
    // sub-pixel offset and the style, (tx, ty) is the matrix's translation in pixels: what
    // was kept under the same key is drawn again shifted by the change of translation.
    virtual bool keepsEntities() const { return false; }
    virtual void beginKeptScene(uint64_t key, double tx, double ty) {}
    virtual void endKeptScene() {}
    // Draws what was kept for an entity; false when nothing was.
    virtual bool drawKept(uint64_t entity) { return false; }
    // What is drawn between beginKeep (when it answers true) and endKeep is kept for the entity.
    virtual bool beginKeep(uint64_t entity) { return false; }
    virtual void endKeep() {}
    // Limits drawing to a rectangle (null: no limit).
    virtual void setClipRect(const QRect* rect) = 0;
    // Fills a rectangle with a colour (0x00RRGGBB), ignoring the highlight.
    virtual void clearRect(const QRect& rect, uint32_t rgb) = 0;
    // Canvases that put a clear off until the next drawing: opaque fills announced before
    // then (the points fillLoops will get) spare the clear of the pixels they paint.
    virtual bool defersClears() const { return false; }
    virtual void announceOpaqueFill(const QPointF* points, const int* loopSizes, int nLoops) {}
};

} // namespace cad::gs
