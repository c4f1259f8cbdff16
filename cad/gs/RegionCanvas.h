#pragma once

#include "cad/gs/Canvas.h"

#include <QRegion>
#include <vector>

namespace cad::gs {

// A canvas that paints nothing: it notes, for each primitive drawn on it, the device
// rectangle the primitive's pixels lie in and a fingerprint of what it paints there
// (shape, colour, width). Two such records of one overlay tell which pixels changed
// between two frames: the rectangles of the primitives found in only one of them.
class RegionCanvas final : public Canvas {
public:
    struct Mark {
        QRect rect;
        uint64_t print = 0;
        bool operator==(const Mark& o) const { return rect == o.rect && print == o.print; }
    };

    void setColor(uint32_t argb) override { m_argb = argb; }
    void setLineWidth(double pixels) override { m_width = pixels; }
    void setHighlight(bool on) override { m_highlight = on; }
    void drawPolyline(const QPointF* points, int n, bool closed) override;
    void drawPoint(const QPointF& point) override;
    void fillLoops(const QPointF* points, const int* loopSizes, int nLoops, const std::vector<uint32_t>* triangles,
                   uint32_t indexBase) override;
    void drawGlyphs(const QList<QGlyphRun>& runs, const QTransform& fontToDevice, uint64_t runId = 0) override;
    void drawImage(const QPoint& at, const QImage& image) override;
    void drawPicture(const QImage& picture, const QTransform& imageToDevice, const QPointF* loops, const int* loopSizes,
                     int nLoops, double opacity) override;
    void setClipRect(const QRect* rect) override;
    void clearRect(const QRect& rect, uint32_t rgb) override;

    const std::vector<Mark>& marks() const { return m_marks; }
    // The pixels that differ between two records: the rectangles of the marks of each that
    // the other lacks.
    static QRegion changes(const std::vector<Mark>& before, const std::vector<Mark>& after);

private:
    void add(const QRectF& box, uint64_t shape, double margin);
    uint64_t style() const;

    std::vector<Mark> m_marks;
    uint32_t m_argb = 0xFFFFFFFF;
    double m_width = 1.0;
    bool m_highlight = false;
    bool m_clipped = false;
    QRect m_clip;
};

} // namespace cad::gs
