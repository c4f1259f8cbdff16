#pragma once

// Raster images kept as records of classes the core does not model: where an image lies,
// how it is shown and clipped, and the file its definition names, decoded from the records.

#include "cad/db/ProxyEntity.h"

#include <QString>
#include <cstdint>

namespace cad::dwg {

// The image of a kept IMAGE record; false when its placement does not
// parse (a boundary or definition that does not parse is left empty).
bool readKeptImage(const db::ProxyData& pd, uint64_t handle, db::KeptImage& out);

// The file a kept IMAGEDEF record names, its 8-bit text read in the drawing's code page
// (files before 2007); false when the record does not parse.
bool readKeptImageFile(const db::ProxyData& pd, uint64_t handle, int codePage, QString& file);

// Decodes what a kept record of an image or image definition shows into its data (image,
// imageFile); the record's handle and the drawing's code page index as read.
void decodeKeptImage(db::ProxyData& pd, uint64_t handle, int codePage);

} // namespace cad::dwg
