#include "view/KXisDrawable.h"

#include "cad/ge/Matrix3d.h"
#include "cad/gi/WorldDraw.h"
#include "cad/gs/View.h"

using cad::ge::Point3d;
using cad::ge::Vector3d;

Vector3d KXisDrawable::pixelVector(const cad::gs::View* view, double u, double v)
{
    if (!view)
        return Vector3d(u, -v, 0.0);
    cad::ge::Matrix3d toEye;
    if (!(view->screenMatrix() * view->projectionMatrix()).inverse(toEye))
        return Vector3d();
    return view->eyeToWorldMatrix() * (toEye * Vector3d(u, v, 0.0));
}

uint32_t KXisDrawable::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableIsAnEntity; }

bool KXisDrawable::worldDraw(cad::gi::WorldDraw* wd) const
{
    if (wd->regenType() == cad::gi::kForExtents)
        return true;
    const double lx = pixelVector(m_view, 100.0, 0.0).length();
    const double ly = pixelVector(m_view, 0.0, 100.0).length();
    const Vector3d a = pixelVector(m_view, -20.0, 20.0);
    const Vector3d b = pixelVector(m_view, -20.0, -20.0);
    const Point3d origin;
    const Point3d x(lx, 0.0, 0.0);
    const Point3d y(0.0, ly, 0.0);
    cad::gi::Geometry& g = wd->geometry();
    const Point3d xAxis[2] = {origin, x};
    const Point3d yAxis[2] = {origin, y};
    g.polyline(2, xAxis);
    g.polyline(2, yAxis);
    // Pixel rows grow downwards: both heads point away from the origin.
    const Point3d xHead[3] = {x + a, x, x + b};
    const Point3d yHead[3] = {y + a, y, y - b};
    g.polyline(3, xHead);
    g.polyline(3, yHead);
    return true;
}

KXisDrawablePtr createAxisDrawable(cad::gs::View* view)
{
    KXisDrawablePtr axis(new KXisDrawable(view));
    if (view)
        view->add(axis.get());
    return axis;
}
