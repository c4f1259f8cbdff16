#pragma once

#include "cad/RefPtr.h"
#include "cad/gi/Drawable.h"

// The orbit control drawn while an orbit step runs, in colour 3 at the middle of the view:
// a circle of 7/9 of the view's smaller side and four knobs of a twentieth of its radius
// at its top, bottom, left and right.
class OrbitCtrl : public cad::RefCounted, public cad::gi::Drawable {
public:
    uint32_t setAttributes(cad::gi::DrawableTraits* traits) const override;
    bool worldDraw(cad::gi::WorldDraw* wd) const override;
    void viewportDraw(cad::gi::ViewportDraw* vd) const override;

    // The circle's radius for a view field of w × h.
    static double radiusFor(double w, double h);
};
