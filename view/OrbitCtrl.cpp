/*
 * Draws the orbit circle and its knobs, sized from the field the viewport shows. worldDraw draws
 * nothing, because that size is known only in viewportDraw, which works in eye coordinates so that
 * the figure lies flat to the screen from any view direction.
 */
#include "view/OrbitCtrl.h"

#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"
#include "cad/gi/WorldDraw.h"

#include <algorithm>

using cad::ge::Point3d;
using cad::ge::Vector3d;

// Seven ninths of the smaller side is the diameter, hence the halving: a field of 1800 by 900
// gives 900 / 9 * 7 / 2 = 350.
double OrbitCtrl::radiusFor(double w, double h) { return std::min(w, h) / 9.0 * 7.0 / 2.0; }

uint32_t OrbitCtrl::setAttributes(cad::gi::DrawableTraits*) const { return kDrawableIsAnEntity | kDrawableRegenDraw; }

bool OrbitCtrl::worldDraw(cad::gi::WorldDraw*) const { return false; }

void OrbitCtrl::viewportDraw(cad::gi::ViewportDraw* vd) const
{
    cad::gi::SubEntityTraits& traits = vd->subEntityTraits();
    traits.setColor(3);
    traits.setFillType(cad::gi::kFillNever);
    traits.setDrawFlags(cad::gi::kDrawNoPlotstyle);
    cad::gi::Viewport& vp = vd->viewport();
    cad::gi::Geometry& g = vd->geometry();
    // Drawn in eye coordinates: the rectangle the viewport shows.
    g.pushModelTransform(vp.getEyeToModelTransform());
    cad::ge::Point2d ll, ur;
    vp.getViewportDcCorners(ll, ur);
    const double r = radiusFor(ur.x - ll.x, ur.y - ll.y);
    const Point3d c((ll.x + ur.x) / 2.0, (ll.y + ur.y) / 2.0, 0.0);
    const Vector3d n = Vector3d::kZAxis();
    g.circle(c, r, n);
    const double knob = r / 20.0;
    g.circle(c + Vector3d(0, r, 0), knob, n);
    g.circle(c - Vector3d(0, r, 0), knob, n);
    g.circle(c + Vector3d(r, 0, 0), knob, n);
    g.circle(c - Vector3d(r, 0, 0), knob, n);
    // Balances the push above; the eye transform must not stay on for geometry drawn later.
    g.popModelTransform();
}
