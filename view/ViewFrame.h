#pragma once

#include "cad/RefPtr.h"
#include "cad/ge/Matrix3d.h"

#include <QImage>
#include <QTimer>
#include <functional>

class CDwgViewCtrl;
class QElapsedTimer;
class QPaintEvent;
class QWidget;

namespace cad::gs {
class Device;
class PainterDevice;
} // namespace cad::gs

// How the drawing view puts its frames on the screen. With OpenGL (where the renderer is
// hardware) a child OpenGL widget covers the view and draws each frame whole. On a
// software renderer a frame of the window costs several passes over all its pixels, so
// the view paints with QPainter instead: the scene is kept in an image, and a change of
// the overlays alone (the cursor, a rubber band, a preview) repaints only the pixels the
// overlays painted before and paint now.
class ViewFrame {
public:
    enum Renderer { kAuto = 0, kOpenGL = 1, kPainter = 2 };
    // The renderer of views made from now on (kAuto: OpenGL on hardware; MORVA_RENDERER,
    // "opengl" or "painter", chooses too).
    static void setRenderer(Renderer renderer);
    static Renderer renderer();

    ViewFrame(QWidget* widget, CDwgViewCtrl* control);
    ~ViewFrame();

    bool isOpenGL() const { return m_gl != nullptr; }
    cad::RefPtr<cad::gs::Device> createDevice();
    // The device is released with the OpenGL context current.
    template <class F>
    void release(F&& releaseDevice)
    {
        const bool current = makeCurrent();
        releaseDevice();
        if (current)
            doneCurrent();
    }
    // Something the view shows changed: the frame is repainted where it changed.
    void requestFrame();
    // The widget's paint event (QPainter) and resize.
    void paint(QPaintEvent* event);
    void resize(int width, int height);
    // Paints the frame at once, the scene drawn with what changed (not while held).
    void paintNow();
    // The frame as shown.
    QImage grab();
    // Held, the frame shows the scene it has (see Device::setSceneHeld); let go, the scene
    // is drawn with what changed meanwhile, at once (or, drawNow false, at its next paint).
    void holdScene(bool held, bool drawNow = true);
    bool sceneHeld() const { return m_sceneHeld; }
    // A wheel notch's zoom. Where the scene took long to draw last (QPainter frames), the
    // frame shows the scene it has scaled to the new view while the notches come, and the
    // exact scene once the wheel rests for kWheelRestMs.
    void zoomStep(const std::function<void()>& zoom);
    bool showsScaledScene() const { return m_zoomHeld; }
    static constexpr int kWheelRestMs = 150;
    // A scene that took at least this long to draw is shown scaled during notches.
    static void setScaledZoomAfter(int ms);

private:
    class GLSurface;
    bool makeCurrent();
    void doneCurrent();
    void sendFrame();
    // The scene drawn left entities to complete: the next frame draws it again.
    void followUnfinishedScene();
    cad::gs::Device* shownDevice() const;
    cad::gs::PainterDevice* painterDevice() const;
    // A scene was drawn, in the time the clock tells.
    void sceneDrawn(const QElapsedTimer& clock);
    // Ends the scaled scene of a burst of notches: the exact scene is drawn next.
    void endZoomHold();

    QWidget* m_widget;
    CDwgViewCtrl* m_control;
    GLSurface* m_gl = nullptr;
    QTimer m_frameTimer;
    bool m_painting = false;
    bool m_sceneHeld = false;
    bool m_zoomHeld = false;
    cad::ge::Matrix3d m_zoomFrom; // world to device of the scene shown scaled
    QTimer m_wheelRest;
    double m_lastSceneMs = 0.0; // the last scene drawn, in ms
};
