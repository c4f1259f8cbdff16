#pragma once

#include "cad/gs/Device.h"

#include <QOpenGLWidget>
#include <QPointer>
#include <memory>

class QObject;

namespace cad::gs {

namespace glcanvas {
class GlyphAtlas;
class GLCanvas;
} // namespace glcanvas

// A device drawing with OpenGL into a QOpenGLWidget. Call update() from the widget's
// paintGL() and onSize() from its resizeGL(); changes of what the device shows ask the
// widget for a repaint by themselves. The scene is kept in a framebuffer object, so that
// overlays (cursor, grips, rubber bands) and small changes redraw without drawing the
// whole scene again. Runs on Mesa's software renderer.
class GLDevice : public Device {
public:
    static RefPtr<GLDevice> create(QOpenGLWidget* widget);
    ~GLDevice() override;

    QOpenGLWidget* widget() const { return m_widget.data(); }
    void update() override;
    // Frees the OpenGL resources (the widget's context must be current); they are made
    // again at the next update.
    void releaseGL();
    // Rectangles of the scene drawn by the last update.
    const std::vector<QRect>& lastUpdatedRects() const { return m_lastRects; }

protected:
    explicit GLDevice(QOpenGLWidget* widget);
    bool scrollScene(const QRect& area, const QPoint& shift) override;

private:
    struct Resources;
    bool initialize();

    QPointer<QOpenGLWidget> m_widget;
    std::unique_ptr<Resources> m_gl;
    std::unique_ptr<QObject> m_guard;
    std::vector<QRect> m_lastRects;
    glcanvas::GLCanvas* m_sceneCanvas = nullptr; // while the scene is drawn
};

} // namespace cad::gs
