// Gradient hatches drawn in their colours: each gradient kind of drawings with one or two
// colours, turned by its angle and moved by its shift, checked at points of the picture
// against the colour the gradient has there.

#include "GsTestSupport.h"

#include "cad/db/Hatch.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

using namespace gstest;

namespace gradienthatchtest {

// Red and blue share no channel, so along a gradient from one to the other the red part falls
// exactly as the blue part rises.
const cm::Color kRed = cm::Color::fromRgb(255, 0, 0);
const cm::Color kBlue = cm::Color::fromRgb(0, 0, 255);

// One hatch and what it must look like. The angle is kept in degrees and becomes radians only at
// setGradient; the two-colour cases leave tint at 0.
struct Case {
    const char* what;
    const char* name;
    double angleDegrees;
    double shift;
    bool oneColor;
    double tint;
    // World points of the square (10,10)-(90,90) and the colours expected there.
    std::vector<std::pair<ge::Point2d, QRgb>> expected;
};

// Expected colour at t, where 0 is red and 1 is blue. For t = 0.025 the channels are 248.6 and
// 6.4, rounded to (249, 0, 6).
QRgb mixed(double t) { return qRgb(int(std::lround(255 * (1 - t))), 0, int(std::lround(255 * t))); }

// How far two colours are apart (the largest channel difference).
int distance(QRgb a, QRgb b)
{
    // The worst channel counts, not the sum: (249, 0, 6) and (255, 0, 0) are 6 apart. Alpha plays
    // no part.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

} // namespace gradienthatchtest

using namespace gradienthatchtest;

TEST(GradientHatch, KindsColoursAngleAndShift)
{
    // About 56.57. A point 20 units from the middle is 20 / r = 0.354 of the way out, so the
    // spherical case expects t = 0.646 there.
    const double r = std::hypot(40.0, 40.0); // from the middle to a corner
    // Linear values are the share of the 80-unit side: x = 12 gives 2 / 80 = 0.025. A shift of 0.5
    // moves the halfway colour from x = 50 to x = 70, so x = 50 is 40 / 60 of the way to it, t =
    // 1/3. The cylinder falls off with the square of the distance from the middle: 38 / 40 = 0.95,
    // so t = 1 - 0.9025.
    const Case cases[] = {
        {"linear along x",
         "LINEAR",
         0,
         0,
         false,
         0,
         {{{12, 50}, mixed(0.025)}, {{50, 50}, mixed(0.5)}, {{88, 50}, mixed(0.975)}}},
        {"linear turned upwards",
         "LINEAR",
         90,
         0,
         false,
         0,
         {{{50, 12}, mixed(0.025)}, {{50, 88}, mixed(0.975)}, {{12, 50}, mixed(0.5)}}},
        {"linear shifted to the right",
         "LINEAR",
         0,
         0.5,
         false,
         0,
         {{{50, 50}, mixed(1.0 / 3.0)}, {{70, 50}, mixed(0.5)}}},
        {"cylinder",
         "CYLINDER",
         0,
         0,
         false,
         0,
         {{{12, 50}, mixed(1 - 0.95 * 0.95)}, {{50, 50}, mixed(1)}, {{88, 50}, mixed(1 - 0.95 * 0.95)}}},
        {"inverted cylinder", "INVCYLINDER", 0, 0, false, 0, {{{12, 50}, mixed(0.95 * 0.95)}, {{50, 50}, mixed(0)}}},
        {"spherical",
         "SPHERICAL",
         0,
         0,
         false,
         0,
         {{{50, 50}, mixed(1)}, {{12, 12}, mixed(1 - std::hypot(38, 38) / r)}, {{70, 50}, mixed(1 - 20 / r)}}},
        {"inverted spherical", "INVSPHERICAL", 0, 0, false, 0, {{{50, 50}, mixed(0)}, {{70, 50}, mixed(20 / r)}}},
        {"hemispherical",
         "HEMISPHERICAL",
         0,
         0,
         false,
         0,
         {{{50, 11}, mixed(1)}, {{50, 50}, mixed(1 - 39 / std::hypot(40.0, 80.0))}}},
        {"curved", "CURVED", 0, 0, false, 0, {{{12, 50}, mixed(1 - 0.975 * 0.975)}, {{50, 50}, mixed(0.75)}}},
        {"inverted curved", "INVCURVED", 0, 0, false, 0, {{{50, 50}, mixed(0.25)}}},
        {"one colour shaded to black",
         "LINEAR",
         0,
         0,
         true,
         0.0,
         {{{12, 50}, qRgb(249, 0, 0)}, {{50, 50}, qRgb(128, 0, 0)}, {{88, 50}, qRgb(6, 0, 0)}}},
        {"one colour tinted to white", "LINEAR", 0, 0, true, 1.0, {{{88, 50}, qRgb(249, 243, 243)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scene for each case, so no earlier hatch lies under the one being checked.
        Scene s;
        auto h = s.make<db::Hatch>();
        h->appendLoop(db::Hatch::kPolyline, {{10, 10}, {90, 10}, {90, 90}, {10, 90}}, {0, 0, 0, 0});
        h->setHatchObjectType(db::Hatch::kGradientObject);
        std::vector<db::Hatch::GradientColor> colors{{0.0, kRed}, {1.0, kBlue}};
        // Only red at position 0 stays; the far end of the gradient then has to come from the
        // tint.
        if (c.oneColor)
            colors.resize(1);
        h->setGradient(QString::fromLatin1(c.name), c.angleDegrees * M_PI / 180.0, c.shift, c.oneColor, c.tint, colors);
        s.add(db::EntityPtr(h));
        const QImage& img = s.frame();
        for (const auto& [at, rgb] : c.expected) {
            const QRgb got = img.pixel(pixelOf(at.x, at.y));
            // 12 levels are about 0.047 in t, or nearly 4 world units of a linear gradient over
            // this square. That absorbs pixel rounding but not a wrong angle or shift.
            EXPECT_LE(distance(got, rgb), 12)
                << "at " << at.x << "," << at.y << ": " << QColor(got).name().toStdString() << " instead of "
                << QColor(rgb).name().toStdString();
        }
        // Nothing outside the boundary.
        EXPECT_EQ(img.pixel(pixelOf(5, 50)), qRgb(0, 0, 0));
    }
}
