/*
 * Stores the cursor as a window pixel and works out its world point on each draw, so a zoom or pan
 * leaves no stale point behind. The pick box and the cross-hair are both built around that point
 * from pixel lengths turned into world vectors.
 */
#include "view/CursorDrawable.h"

#include "cad/ge/Matrix3d.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/View.h"
#include "view/KXisDrawable.h"

using cad::ge::Point3d;
using cad::ge::Vector3d;

Point3d CursorDrawable::pixelToEyePlane(const cad::gs::View* view, double x, double y)
{
    // Without a view the pixel numbers pass through as world coordinates.
    if (!view)
        return Point3d(x, y, 0.0);
    cad::ge::Matrix3d toEye;
    // Screen times projection takes eye coordinates to pixels, so its inverse leads back; a
    // singular product yields the origin.
    if (!(view->screenMatrix() * view->projectionMatrix()).inverse(toEye))
        return Point3d();
    Point3d eye = toEye * Point3d(x, y, 0.0);
    eye.z = 0.0;
    return view->eyeToWorldMatrix() * eye;
}

Point3d CursorDrawable::pixelToWorld(const cad::gs::View* view, double x, double y)
{
    Point3d world = pixelToEyePlane(view, x, y);
    world.z = 0.0;
    return world;
}

void CursorDrawable::setPosition(double x, double y)
{
    m_x = x;
    m_y = y;
}

Point3d CursorDrawable::position() const { return pixelToWorld(m_view, m_x, m_y); }

uint32_t CursorDrawable::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableIsAnEntity; }

bool CursorDrawable::worldDraw(cad::gi::WorldDraw* wd) const
{
    // The cursor is no part of the drawing's extents.
    if (wd->regenType() == cad::gi::kForExtents || !m_shown)
        return true;
    cad::gi::Geometry& g = wd->geometry();
    const Point3d p = position();
    if (m_pickBox) {
        const Vector3d a = KXisDrawable::pixelVector(m_view, kPickBoxHalfPixels, 0.0);
        const Vector3d b = KXisDrawable::pixelVector(m_view, 0.0, kPickBoxHalfPixels);
        // The first corner is repeated to close the outline: at one unit per pixel around (0, 0)
        // it runs (-5,-5), (-5,5), (5,5), (5,-5), (-5,-5).
        const Point3d box[5] = {p - a - b, p - a + b, p + a + b, p + a - b, p - a - b};
        g.polyline(5, box);
        return true;
    }
    const Vector3d a = KXisDrawable::pixelVector(m_view, kCrossHalfPixels, 0.0);
    const Vector3d b = KXisDrawable::pixelVector(m_view, 0.0, kCrossHalfPixels);
    const Point3d horizontal[2] = {p - a, p + a};
    const Point3d vertical[2] = {p - b, p + b};
    g.polyline(2, horizontal);
    g.polyline(2, vertical);
    return true;
}

CursorDrawablePtr createCursorDrawable(cad::gs::View* view)
{
    CursorDrawablePtr cursor(new CursorDrawable(view));
    if (view)
        view->add(cursor.get());
    return cursor;
}
