#pragma once

#include "cad/RefPtr.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/Drawable.h"

namespace cad::gs {
class View;
}

// The cursor the view draws over the drawing: a cross-hair 200 pixels wide and high at the
// mouse position, or a pick box 10 pixels wide while a selection prompt waits.
class CursorDrawable : public cad::RefCounted, public cad::gi::Drawable {
public:
    explicit CursorDrawable(cad::gs::View* view = nullptr) : m_view(view) {}

    cad::gs::View* view() const { return m_view; }
    void setView(cad::gs::View* view) { m_view = view; }

    // The cursor stands at the window pixel (x, y): its world point follows every change of
    // the view (a zoom leaves it under the mouse).
    void setPosition(double x, double y);
    // The world point of that pixel, z 0.
    cad::ge::Point3d position() const;
    // Not drawn while the pointer is outside the view.
    void setShown(bool shown) { m_shown = shown; }
    bool isShown() const { return m_shown; }

    void setPickBox(bool on) { m_pickBox = on; }
    bool isPickBox() const { return m_pickBox; }

    static constexpr double kCrossHalfPixels = 100.0;
    static constexpr double kPickBoxHalfPixels = 5.0;

    uint32_t setAttributes(cad::gi::DrawableTraits* traits) const override;
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override {}

    // World point of a window pixel of a view, on its eye plane.
    static cad::ge::Point3d pixelToEyePlane(const cad::gs::View* view, double x, double y);
    // The same with z set to 0.
    static cad::ge::Point3d pixelToWorld(const cad::gs::View* view, double x, double y);

private:
    cad::gs::View* m_view;
    double m_x = 0.0, m_y = 0.0;
    bool m_pickBox = false;
    bool m_shown = true;
};

using CursorDrawablePtr = cad::RefPtr<CursorDrawable>;

// Creates the cursor and adds it to the view, over the scene.
CursorDrawablePtr createCursorDrawable(cad::gs::View* view);
