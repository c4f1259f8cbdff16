#pragma once

#include "cad/db/ModelerGeometry.h"

namespace cad::db::detail {

// Vertices and edges of a modeler body (SAT text or SAB binary). Straight edges become
// two-point polylines, edges on circles and ellipses sampled arcs; records that cannot be
// read are skipped, a body that cannot be read at all gives an empty sketch.
ModelerSketch acisSketch(const QByteArray& data, bool binary);

} // namespace cad::db::detail
