#pragma once

// Where the object's own data and handles lie in the record a reader kept of an object it
// does not model, and which kinds can be carried into another file version with them.

#include "cad/db/ProxyEntity.h"

#include <cstdint>
#include <vector>

namespace cad::dwg {

struct KeptRecordLayout {
    uint64_t dataBegin = 0, dataEnd = 0;       // bits of the record after the common data
    uint64_t textsBegin = 0, textsEnd = 0;     // the texts of 2007 and later (empty: none)
    uint64_t handlesBegin = 0, handlesEnd = 0; // the whole handles after owner, reactors and extension dictionary
};

// The layout of a kept non-graphical record; false when the record does not parse or is of
// another object.
bool keptRecordLayout(const db::ProxyData& pd, uint64_t handle, KeptRecordLayout& out);

// Whether the kept record of an object of another version may be written into a 2007 file
// with its own data and handles as they are: kinds whose data is laid out alike in that
// version and in 2007.
bool keptRecordConvertible(const db::ProxyData& pd, uint64_t handle);

// The objects the object's own handles refer to (absolute handles, nulls left out).
std::vector<uint64_t> keptRecordReferences(const db::ProxyData& pd, uint64_t handle);

} // namespace cad::dwg
