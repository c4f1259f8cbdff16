#include "cad/gs/PainterDevice.h"

#include "cad/gs/PainterCanvas.h"

#include <QPaintDevice>
#include <QPainter>

namespace cad::gs {

RefPtr<PainterDevice> PainterDevice::create() { return RefPtr<PainterDevice>(new PainterDevice()); }

void PainterDevice::paint(QPainter& painter)
{
    PainterCanvas canvas(painter);
    renderViews(&canvas, &canvas, true);
}

void PainterDevice::update()
{
    if (m_target) {
        QPainter painter(m_target);
        paint(painter);
        return;
    }
    QSize size(width(), height());
    if (size.isEmpty()) {
        m_scene = QImage();
        m_image = QImage();
        m_overlaid = false;
        return;
    }
    if (m_scene.size() != size) {
        m_scene = QImage(size, QImage::Format_RGB32);
        invalidate();
    }
    {
        QPainter painter(&m_scene);
        painter.translate(-double(outputRect().left()), -double(outputRect().top()));
        PainterCanvas canvas(painter);
        canvas.setImageCache(true);
        canvas.setDeferredClears(true);
        m_lastRects = renderViews(&canvas, nullptr, false);
    }
    // Without overlays the kept scene is the image: no copy to detach at the next frame.
    m_overlaid = hasOverlays();
    m_image = m_overlaid ? m_scene : QImage();
    if (m_overlaid) {
        QPainter painter(&m_image);
        painter.translate(-double(outputRect().left()), -double(outputRect().top()));
        PainterCanvas canvas(painter);
        renderViews(nullptr, &canvas, false);
    }
}

} // namespace cad::gs
