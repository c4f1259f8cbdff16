#pragma once

#include "cad/ge/Point2d.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace cad::db::hatchgradient {

// A gradient fill as bands of one colour each: together the bands cover the polygons
// (even-odd), each band the part of them where the gradient has about one colour.
struct Band {
    std::vector<std::vector<ge::Point2d>> loops;
    uint32_t rgb = 0; // 0xRRGGBB
};

// The gradient kinds of drawings: LINEAR, CYLINDER, SPHERICAL, HEMISPHERICAL, CURVED and
// their INV... forms (the two colours swapped). Colour 1 is at the start of a linear or
// curved gradient and at the rim of the others, colour 2 at the end and the middle.
// angle turns the gradient (radians, counter-clockwise from the x axis); shift (0..1)
// moves its middle along that direction by a share of the half extent. Unknown names
// are drawn as LINEAR.
std::vector<Band> bands(const std::vector<std::vector<ge::Point2d>>& polygons, const QString& name, double angle,
                        double shift, uint32_t color1, uint32_t color2, int steps = 48);

// The colour of a one-colour gradient's second end: the colour darkened towards black
// (tint below 0.5) or lightened towards white (above).
uint32_t oneColorPartner(uint32_t rgb, double tint);

} // namespace cad::db::hatchgradient
