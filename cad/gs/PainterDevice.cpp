#include "cad/gs/PainterDevice.h"

#include "cad/gs/PainterCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <cstring>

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
    updateScene();
    // Without overlays the kept scene is the image: no copy to detach at the next frame.
    m_overlaid = hasOverlays();
    m_image = m_overlaid ? m_scene : QImage();
    if (m_overlaid) {
        QPainter painter(&m_image);
        drawOverlays(painter);
    }
}

const std::vector<QRect>& PainterDevice::updateScene()
{
    QSize size(width(), height());
    if (size.isEmpty()) {
        m_scene = QImage();
        m_image = QImage();
        m_overlaid = false;
        m_lastRects.clear();
        return m_lastRects;
    }
    if (m_scene.size() != size) {
        m_scene = QImage(size, QImage::Format_RGB32);
        invalidate();
    }
    QPainter painter(&m_scene);
    painter.translate(-double(outputRect().left()), -double(outputRect().top()));
    PainterCanvas canvas(painter);
    canvas.setImageCache(true);
    canvas.setDeferredClears(true);
    m_lastRects = renderViews(&canvas, nullptr, false);
    return m_lastRects;
}

void PainterDevice::paintOverlays(QPainter& painter)
{
    drawOverlays(painter);
    RegionCanvas marks;
    renderViews(nullptr, &marks, false);
    m_paintedOverlays = marks.marks();
}

void PainterDevice::drawOverlays(QPainter& painter)
{
    painter.save();
    painter.translate(-double(outputRect().left()), -double(outputRect().top()));
    {
        PainterCanvas canvas(painter);
        renderViews(nullptr, &canvas, false);
    }
    painter.restore();
}

QRegion PainterDevice::overlayChanges()
{
    RegionCanvas marks;
    renderViews(nullptr, &marks, false);
    return RegionCanvas::changes(m_paintedOverlays, marks.marks());
}

bool PainterDevice::scrollScene(const QRect& area, const QPoint& shift)
{
    if (m_target || m_scene.isNull())
        return false;
    const QRect image(QPoint(int(outputRect().left()), int(outputRect().top())), m_scene.size());
    const QRect from = area.intersected(image);
    const QRect to = from.translated(shift).intersected(from);
    if (to.isEmpty())
        return true;
    const QRect src = to.translated(-shift).translated(-image.topLeft());
    const QRect dst = to.translated(-image.topLeft());
    // Rows in the order that reads each before it is overwritten.
    const int bpl = int(m_scene.bytesPerLine());
    const size_t rowBytes = size_t(dst.width()) * 4;
    uchar* bits = m_scene.bits();
    auto row = [&](int i) {
        std::memmove(bits + size_t(dst.top() + i) * bpl + size_t(dst.left()) * 4,
                     bits + size_t(src.top() + i) * bpl + size_t(src.left()) * 4, rowBytes);
    };
    if (shift.y() > 0)
        for (int i = dst.height() - 1; i >= 0; --i)
            row(i);
    else
        for (int i = 0; i < dst.height(); ++i)
            row(i);
    return true;
}

} // namespace cad::gs
