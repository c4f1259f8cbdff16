#pragma once

#include "cad/RefPtr.h"
#include "cad/db/ObjectId.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Matrix3d.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"
#include "cad/gs/GsDefs.h"
#include "cad/gs/Model.h"

#include <QRect>
#include <memory>
#include <vector>

namespace cad::gi {
class Drawable;
}

namespace cad::gs {

class Canvas;
class Device;
class SelectionReactor;

namespace detail {
struct ViewInfo;
struct EntityGeometry;
} // namespace detail

// A view of a device: a camera (position, target, up vector, field width and height,
// parallel projection) looking at drawables. The field always has the aspect of the
// view's rectangle on the device: a requested field is widened in one direction so that
// all of it shows.
//
// Coordinates: world; eye (origin at the target, x right, y up, z towards the camera);
// normalised device (-1..1, by the projection matrix); device pixels (by the screen
// matrix, y growing downwards).
class View : public RefCounted {
public:
    enum Projection { kParallel = 0, kPerspective = 1 };
    enum RenderMode {
        k2DOptimized = 0,
        kWireframe = 1,
        kHiddenLine = 2,
        kFlatShaded = 3,
        kGouraudShaded = 4,
        kFlatShadedWithWireframe = 5,
        kGouraudShadedWithWireframe = 6,
    };

    static RefPtr<View> create();
    ~View() override;

    Device* device() const { return m_device; }

    // --- camera ---
    void setView(const ge::Point3d& position, const ge::Point3d& target, const ge::Vector3d& upVector,
                 double fieldWidth, double fieldHeight, Projection projection = kParallel);
    ge::Point3d position() const { return m_position; }
    ge::Point3d target() const { return m_target; }
    ge::Vector3d upVector() const { return m_up; }
    // Field of the view as shown (the requested field widened to the view's aspect).
    double fieldWidth() const;
    double fieldHeight() const;
    bool isPerspective() const { return m_projection == kPerspective; }
    double lensLength() const { return m_lensLength; }
    void setLensLength(double length);
    RenderMode mode() const { return m_mode; }
    void setMode(RenderMode mode);

    // Moves camera and target by a vector in eye coordinates.
    void dolly(const ge::Vector3d& eyeVector);
    void dolly(double x, double y, double z) { dolly(ge::Vector3d(x, y, z)); }
    // Turns the up vector about the viewing direction.
    void roll(double angle);
    // Turns the camera about the target: about the eye x axis, then the eye y axis.
    void orbit(double xAngle, double yAngle);
    // Magnifies by a factor (2: things look twice as large).
    void zoom(double factor);
    // Sets target and field so that the world box shows whole (no margin).
    void zoomExtents(const ge::Point3d& minPt, const ge::Point3d& maxPt);
    // Shows an eye-coordinate box whole, enlarged by a margin factor (1.02: 2 %).
    void zoomToEyeExtents(const ge::Extents3d& eyeExtents, double marginFactor = 1.0);
    // Shows everything the view draws, enlarged by a margin factor. False when the view draws nothing.
    bool zoomToExtents(double marginFactor = 1.02);
    // Extents of what the view draws, in eye coordinates. False when it draws nothing.
    bool viewExtents(ge::Extents3d& eyeExtents) const;
    // Extents of what would be plotted (the cached blocks, without the transient drawables),
    // in eye coordinates. False when there is nothing.
    bool plotExtents(ge::Extents3d& eyeExtents) const;

    // --- place on the device ---
    // Part of the device the view covers, in normalised coordinates (0,0 lower left; 1,1 upper right).
    void setViewport(const ge::Point2d& lowerLeft, const ge::Point2d& upperRight);
    void getViewport(ge::Point2d& lowerLeft, ge::Point2d& upperRight) const;
    // The view's rectangle in device pixels.
    void getViewport(DCRect& screenRect) const;
    QRect deviceRect() const;

    // --- matrices ---
    ge::Matrix3d viewingMatrix() const;    // world to eye
    ge::Matrix3d eyeToWorldMatrix() const; // eye to world
    ge::Matrix3d projectionMatrix() const; // eye to normalised device
    ge::Matrix3d screenMatrix() const;     // normalised device to device pixels
    ge::Matrix3d worldToDeviceMatrix() const;
    // Pixels per drawing unit (x and y) at a point.
    ge::Point2d getNumPixelsInUnitSquare(const ge::Point3d& p = ge::Point3d()) const;
    double pixelsPerUnit() const;
    // World point of a device pixel, on the plane through the target.
    ge::Point3d deviceToWorld(double x, double y) const;
    ge::Point3d worldToDevice(const ge::Point3d& p) const;

    // --- what the view draws ---
    // A transient drawable (not owned; erase it before it goes). With a model of render
    // type kDirect or kSprite it is drawn over the scene; without a model it is drawn over
    // everything (cursor, axis).
    bool add(const gi::Drawable* drawable, Model* model = nullptr);
    // The entities of a block (model space, a layout's block), cached in the model.
    bool add(const db::ObjectId& blockId, Model* model);
    bool erase(const gi::Drawable* drawable);
    bool erase(const db::ObjectId& blockId);
    void eraseAll();
    int numRootDrawables() const { return int(m_items.size()); }
    // True when transient drawables are drawn over the scene.
    bool hasOverlays() const;
    // The models the view draws.
    std::vector<Model*> models() const;

    // --- redrawing ---
    void invalidate();
    void invalidate(const DCRect& rect);
    void invalidate(const QRect& deviceRect);
    bool isValid() const { return !m_fullyInvalid && m_dirty.empty(); }
    // The matrix the kept scene was last drawn whole with (false: never drawn).
    bool drawnMatrix(ge::Matrix3d& m) const
    {
        m = m_drawnMatrix;
        return m_drawn;
    }
    // Lineweights drawn as wide lines (plotting, or the drawing's LWDISPLAY).
    void setLineweightDisplay(bool on);
    bool isLineweightDisplayOn() const { return m_lineweights; }
    // Id of the viewport object the view shows (for those who ask which one it is).
    void setViewportObjectId(const db::ObjectId& id) { m_viewportId = id; }
    const db::ObjectId& viewportObjectId() const { return m_viewportId; }

    // --- selection ---
    // Selects visible geometry by device points (two corners of a rectangle for window and
    // crossing; one point picks what lies under that pixel). The reactor is told of every hit.
    void select(const DCPoint* points, int nPoints, SelectionReactor* reactor, SelectionMode mode = kCrossing);

    // --- for devices and models ---
    void setDevice(Device* device);
    void prepareFrame();
    // Draws the scene within clip; cleared says the background is drawn already.
    void renderScene(Canvas& canvas, const QRect& clip, bool cleared = false);
    void renderOverlays(Canvas& canvas);
    // Device rectangles to draw again, and whether the whole view is.
    bool takeInvalid(std::vector<QRect>& rects);
    // When the camera only moved the scene by whole pixels since it was last drawn (nothing
    // else changed), answers true with the move in pixels: the caller moves the kept pixels
    // of the view's rectangle, and the view asks only for what comes into sight.
    bool takeScroll(QPoint& shift);
    void invalidateWorldBox(const ge::Extents3d& box);
    void requestRedraw();
    detail::ViewInfo viewInfo() const;

private:
    View();
    struct Item {
        const gi::Drawable* drawable = nullptr;
        db::ObjectId block;
        RefPtr<Model> model;
        // Geometry of an overlay that keeps it, and the scale it was made at.
        std::shared_ptr<detail::EntityGeometry> kept;
        double keptScale = 0.0;
    };
    void changed();
    void cameraMoved();
    void eyeAxes(ge::Vector3d& x, ge::Vector3d& y, ge::Vector3d& z) const;
    void effectiveField(double& w, double& h) const;
    double aspect() const;

    Device* m_device = nullptr;
    ge::Point3d m_position{0.0, 0.0, 1.0};
    ge::Point3d m_target;
    ge::Vector3d m_up{0.0, 1.0, 0.0};
    double m_fieldWidth = 1.0;
    double m_fieldHeight = 1.0;
    Projection m_projection = kParallel;
    double m_lensLength = 50.0;
    RenderMode m_mode = k2DOptimized;
    ge::Point2d m_vpLowerLeft{0.0, 0.0};
    ge::Point2d m_vpUpperRight{1.0, 1.0};
    std::vector<Item> m_items;
    std::vector<QRect> m_dirty;
    bool m_fullyInvalid = true;
    // Fully invalid only because the camera moved; the matrix and rectangle of the kept scene.
    bool m_cameraOnly = false;
    bool m_drawn = false;
    ge::Matrix3d m_drawnMatrix;
    QRect m_drawnRect;
    bool m_lineweights = false;
    db::ObjectId m_viewportId;
};

} // namespace cad::gs
