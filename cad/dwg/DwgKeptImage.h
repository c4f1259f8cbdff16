#pragma once

// Raster images kept as records of classes the core does not model: where an image lies,
// how it is shown and clipped, and the file its definition names.

#include "cad/db/ProxyEntity.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"
#include "cad/ge/Vector3d.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace cad::dwg {

struct KeptImage {
    enum Display : uint16_t { kShow = 1, kShowUnaligned = 2, kUseClip = 4, kTransparent = 8 };
    ge::Point3d origin;                 // lower left corner of the picture
    ge::Vector3d u, v;                  // one pixel to the right and one pixel up
    double width = 0.0, height = 0.0;   // size in pixels
    uint16_t display = 0;
    bool clipping = false;
    uint8_t brightness = 50, contrast = 50, fade = 0;
    bool clipInverted = false;          // shown outside the boundary (2010 and later)
    // Clip boundary in pixels: (-0.5, -0.5) is the top left corner of the picture, y grows
    // downwards; a rectangle comes as its four corners. Empty when none was read.
    std::vector<ge::Point2d> boundary;
    uint64_t definition = 0;            // handle of the image definition (0: none)

    // A point given in pixels as the boundary is, in drawing coordinates.
    ge::Point3d pixelToWorld(const ge::Point2d& p) const
    {
        return origin + u * (p.x + 0.5) + v * (height - 0.5 - p.y);
    }
};

// The image of a kept IMAGE record; false when its placement does not
// parse (a boundary or definition that does not parse is left empty).
bool readKeptImage(const db::ProxyData& pd, uint64_t handle, KeptImage& out);

// The file a kept IMAGEDEF record names, its 8-bit text read in the drawing's code page
// (files before 2007); false when the record does not parse.
bool readKeptImageFile(const db::ProxyData& pd, uint64_t handle, int codePage, QString& file);

} // namespace cad::dwg
