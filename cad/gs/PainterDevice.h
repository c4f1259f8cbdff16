#pragma once

#include "cad/gs/Device.h"

#include "cad/gs/RegionCanvas.h"

#include <QImage>
#include <QRegion>

class QPaintDevice;
class QPainter;

namespace cad::gs {

// A device that draws with QPainter: into a paint device of the caller (a QPrinter, a
// QPdfWriter, a QImage), drawn whole at every update; or, without one, into an image of
// its own (image()) whose scene it keeps between updates, so that changes redraw only
// their rectangle and overlays draw over the kept scene.
class PainterDevice : public Device {
public:
    static RefPtr<PainterDevice> create();

    void setPaintDevice(QPaintDevice* device) { m_target = device; }
    QPaintDevice* paintDevice() const { return m_target; }
    // The image drawn by the last update (own image mode).
    const QImage& image() const { return m_overlaid ? m_image : m_scene; }

    void update() override;
    // Draws everything onto an active painter (a printed page, say), the output
    // rectangle being the painter's device coordinates.
    void paint(QPainter& painter);
    // Rectangles of the scene drawn by the last update (own image mode).
    const std::vector<QRect>& lastUpdatedRects() const { return m_lastRects; }

    // For a window that shows the kept scene itself and draws the overlays over it
    // (own image mode): updateScene() draws what is invalid of the scene only, and answers
    // the rectangles drawn; paintOverlays() draws the overlays with the window's painter
    // (device pixels, clipped to what the window repaints) and notes what they painted;
    // overlayChanges() answers the pixels where the overlays as they are now differ from
    // those painted last, so that a cursor's move repaints the cursor's pixels only.
    const std::vector<QRect>& updateScene();
    const QImage& sceneImage() const { return m_scene; }
    void paintOverlays(QPainter& painter);
    QRegion overlayChanges();

protected:
    PainterDevice() = default;
    bool scrollScene(const QRect& area, const QPoint& shift) override;

private:
    void drawOverlays(QPainter& painter);

    QPaintDevice* m_target = nullptr;
    QImage m_scene;
    QImage m_image; // the scene with the overlays over it
    bool m_overlaid = false;
    std::vector<QRect> m_lastRects;
    std::vector<RegionCanvas::Mark> m_paintedOverlays;
};

} // namespace cad::gs
