#pragma once

// SHAPE entities kept as records: their placement, shape number and shape file decoded from
// the record, for drawing.

#include "cad/db/ProxyEntity.h"

#include <cstdint>

namespace cad::dwg {

// The shape of a kept SHAPE record; false when its placement does not parse or is not
// finite.
bool readKeptShape(const db::ProxyData& pd, uint64_t handle, db::KeptShape& out);

// Sets pd.shape from a kept SHAPE record (its handle as read); other records are left alone.
void decodeKeptShape(db::ProxyData& pd, uint64_t handle);

} // namespace cad::dwg
