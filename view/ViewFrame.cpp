#include "view/ViewFrame.h"

#include "cad/Error.h"
#include "cad/gs/LayoutHelper.h"
#include "cad/gs/Model.h"
#include "cad/gs/PainterDevice.h"
#include "cad/gs/View.h"
#include "cad/gs/qt/GLDevice.h"
#include "view/CDwgViewCtrl.h"

#include <QByteArray>
#include <QDebug>
#include <QElapsedTimer>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace viewframe_impl {

int scaledZoomAfterMs = 16;

ViewFrame::Renderer& chosenRenderer()
{
    static ViewFrame::Renderer r = ViewFrame::kAuto;
    return r;
}

// True when OpenGL draws on hardware (asked once: a context of its own, off screen).
bool hardwareOpenGL()
{
    static const bool hardware = []() {
        QOpenGLContext context;
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface))
            return false;
        const QByteArray name =
            QByteArray(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER))).toLower();
        context.doneCurrent();
        for (const char* software : {"llvmpipe", "softpipe", "software", "swrast", "swr"})
            if (name.contains(software))
                return false;
        return !name.isEmpty();
    }();
    return hardware;
}

} // namespace viewframe_impl

using viewframe_impl::chosenRenderer;

namespace viewframe_impl {

// The frame drawn left entities to complete: another follows.
bool sceneUnfinished(CDwgViewCtrl* control)
{
    const cad::gs::View* view = control->isReady() ? control->activeView() : nullptr;
    if (!view)
        return false;
    const std::vector<cad::gs::Model*> models = view->models();
    return std::any_of(models.begin(), models.end(), [](const cad::gs::Model* m) { return m->frameUnfinished(); });
}

} // namespace viewframe_impl

using viewframe_impl::sceneUnfinished;

// The OpenGL frame: a child widget over the whole view, passing the mouse to it.
class ViewFrame::GLSurface : public QOpenGLWidget {
public:
    GLSurface(QWidget* parent, CDwgViewCtrl* control) : QOpenGLWidget(parent), m_control(control)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    bool painting = false;

protected:
    void resizeGL(int w, int h) override { m_control->onSize(QRect(0, 0, w, h)); }
    void paintGL() override
    {
        const QScopedValueRollback<bool> guard(painting, true);
        if (!m_control->isReady()) {
            QPainter painter(this);
            painter.fillRect(rect(), Qt::black);
            return;
        }
        m_control->onPaint();
        if (sceneUnfinished(m_control))
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (cad::gs::View* view = m_control->isReady() ? m_control->activeView() : nullptr)
                        view->invalidate();
                    update();
                },
                Qt::QueuedConnection);
    }

private:
    CDwgViewCtrl* m_control;
};

void ViewFrame::setRenderer(Renderer renderer) { chosenRenderer() = renderer; }

void ViewFrame::setScaledZoomAfter(int ms) { viewframe_impl::scaledZoomAfterMs = ms; }

ViewFrame::Renderer ViewFrame::renderer()
{
    if (chosenRenderer() != kAuto)
        return chosenRenderer();
    const QByteArray asked = qgetenv("MORVA_RENDERER").toLower();
    if (asked == "opengl")
        return kOpenGL;
    if (asked == "painter")
        return kPainter;
    return viewframe_impl::hardwareOpenGL() ? kOpenGL : kPainter;
}

ViewFrame::ViewFrame(QWidget* widget, CDwgViewCtrl* control) : m_widget(widget), m_control(control)
{
    // A timer of its own, not a posted call: frames are sent from the event loops that
    // prompts run inside posted calls too.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(0);
    QObject::connect(&m_frameTimer, &QTimer::timeout, widget, [this]() { sendFrame(); });
    m_wheelRest.setSingleShot(true);
    m_wheelRest.setInterval(kWheelRestMs);
    QObject::connect(&m_wheelRest, &QTimer::timeout, widget, [this]() { endZoomHold(); });
    if (renderer() == kOpenGL) {
        m_gl = new GLSurface(widget, control);
        m_gl->setGeometry(widget->rect());
    } else {
        widget->setAttribute(Qt::WA_OpaquePaintEvent);
        widget->setAttribute(Qt::WA_NoSystemBackground);
    }
}

ViewFrame::~ViewFrame() = default;

cad::RefPtr<cad::gs::Device> ViewFrame::createDevice()
{
    cad::RefPtr<cad::gs::Device> device;
    if (m_gl)
        device = cad::gs::GLDevice::create(m_gl);
    else
        device = cad::gs::PainterDevice::create();
    device->setRedrawRequest([this] { m_control->redraw(); });
    device->setSceneHeld(m_sceneHeld);
    return device;
}

bool ViewFrame::makeCurrent()
{
    if (!m_gl || !m_gl->context())
        return false;
    m_gl->makeCurrent();
    return true;
}

void ViewFrame::doneCurrent()
{
    if (m_gl)
        m_gl->doneCurrent();
}

cad::gs::Device* ViewFrame::shownDevice() const
{
    cad::gs::LayoutHelper* helper = m_control->isReady() ? m_control->device() : nullptr;
    return helper ? helper->underlyingDevice() : nullptr;
}

cad::gs::PainterDevice* ViewFrame::painterDevice() const
{
    return dynamic_cast<cad::gs::PainterDevice*>(shownDevice());
}

void ViewFrame::requestFrame()
{
    if (m_gl) {
        if (!m_gl->painting)
            m_gl->update();
        return;
    }
    // The requests of one event are answered once, after it.
    if (!m_painting && !m_frameTimer.isActive())
        m_frameTimer.start();
}

void ViewFrame::sendFrame()
{
    cad::gs::PainterDevice* device = painterDevice();
    if (!device || !device->isValid()) {
        m_widget->update();
        return;
    }
    QRegion changed;
    try {
        // Changes of the drawing (an undo, a command under a dialog) wait in the scene until
        // it is drawn: drawn now, their rectangles are repainted with the overlays' changes.
        {
            const QScopedValueRollback<bool> guard(m_painting, true);
            QElapsedTimer clock;
            clock.start();
            for (const QRect& r : device->updateScene())
                changed += r;
            if (!changed.isEmpty())
                sceneDrawn(clock);
        }
        changed += device->overlayChanges();
    } catch (const cad::Error& e) {
        qDebug() << e.description();
        m_widget->update();
        return;
    }
    // Many small pieces cost more to repaint one by one than their box.
    if (changed.rectCount() > 32)
        changed = changed.boundingRect();
    if (!changed.isEmpty())
        m_widget->update(changed);
    followUnfinishedScene();
}

void ViewFrame::followUnfinishedScene()
{
    if (!sceneUnfinished(m_control))
        return;
    m_control->activeView()->invalidate();
    m_frameTimer.start();
}

void ViewFrame::paint(QPaintEvent* event)
{
    if (m_gl)
        return;
    QPainter painter(m_widget);
    cad::gs::PainterDevice* device = painterDevice();
    if (!device) {
        painter.fillRect(m_widget->rect(), Qt::black);
        return;
    }
    const QScopedValueRollback<bool> guard(m_painting, true);
    try {
        // Scene changes outside what Qt repaints now are repainted next.
        QRegion later;
        QElapsedTimer clock;
        clock.start();
        const std::vector<QRect>& drawn = device->updateScene();
        if (!drawn.empty())
            sceneDrawn(clock);
        for (const QRect& r : drawn)
            later += QRegion(r).subtracted(event->region());
        const QImage& scene = device->sceneImage();
        cad::gs::View* view = m_zoomHeld ? m_control->activeView() : nullptr;
        if (view) {
            // The kept scene scaled from the view it was drawn at to the view now.
            const cad::ge::Matrix3d toNow = view->worldToDeviceMatrix() * m_zoomFrom.inverse();
            const auto& m = toNow.entry;
            painter.fillRect(event->rect(), QColor::fromRgb(QRgb(0xFF000000u | device->getBackgroundColor())));
            painter.setTransform(QTransform(m[0][0], m[1][0], m[0][1], m[1][1], m[0][3], m[1][3]));
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QPoint(0, 0), scene);
            painter.resetTransform();
        } else {
            for (const QRect& r : event->region())
                painter.drawImage(r.topLeft(), scene, r);
        }
        device->paintOverlays(painter);
        if (!later.isEmpty())
            m_widget->update(later);
        followUnfinishedScene();
        m_control->editor().frameShown();
    } catch (const cad::Error& e) {
        qDebug() << e.description();
    }
}

void ViewFrame::sceneDrawn(const QElapsedTimer& clock)
{
    m_lastSceneMs = double(clock.nsecsElapsed()) * 1e-6;
    // Drawn anew while scaled (the whole device was lost): scaled from the new one.
    if (m_zoomHeld && m_control->activeView())
        m_control->activeView()->drawnMatrix(m_zoomFrom);
}

void ViewFrame::zoomStep(const std::function<void()>& zoom)
{
    cad::gs::PainterDevice* device = m_gl ? nullptr : painterDevice();
    cad::gs::View* view = device && device->isValid() ? m_control->activeView() : nullptr;
    if (!m_zoomHeld && view && m_lastSceneMs >= viewframe_impl::scaledZoomAfterMs && !m_sceneHeld
        && view->drawnMatrix(m_zoomFrom) && std::fabs(m_zoomFrom.det()) > 0.0) {
        m_zoomHeld = true;
        device->setSceneHeld(true);
    }
    zoom();
    if (!m_zoomHeld)
        return;
    m_wheelRest.start();
    m_widget->update();
}

void ViewFrame::endZoomHold()
{
    m_wheelRest.stop();
    if (!m_zoomHeld)
        return;
    m_zoomHeld = false;
    cad::gs::Device* device = shownDevice();
    if (!device)
        return;
    device->setSceneHeld(m_sceneHeld);
    m_widget->update();
}

void ViewFrame::resize(int width, int height)
{
    endZoomHold();
    if (m_gl)
        m_gl->setGeometry(0, 0, width, height);
    else
        m_control->onSize(QRect(0, 0, width, height));
}

void ViewFrame::holdScene(bool held, bool drawNow)
{
    endZoomHold();
    if (held == m_sceneHeld)
        return;
    m_sceneHeld = held;
    cad::gs::Device* device = shownDevice();
    if (!device)
        return;
    device->setSceneHeld(held);
    if (held)
        return;
    if (!drawNow) {
        requestFrame();
        return;
    }
    // Drawn now, while what held it (a progress dialog) may still be up.
    paintNow();
}

void ViewFrame::paintNow()
{
    if (m_gl)
        m_gl->repaint();
    else
        m_widget->repaint();
}

QImage ViewFrame::grab()
{
    if (m_gl)
        return m_gl->grabFramebuffer();
    cad::gs::PainterDevice* device = painterDevice();
    if (!device) {
        QImage black(m_widget->size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    const QScopedValueRollback<bool> guard(m_painting, true);
    device->update();
    return device->image();
}
