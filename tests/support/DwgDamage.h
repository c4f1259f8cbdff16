#pragma once

// Damage made on purpose in the records of a drawing (of 2007, where not said otherwise), for
// the tests of reading damaged drawings.

#include "cad/dwg/DwgSections.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace dwgdamage {

// Handle -> offset of its record in the objects section, from the object map.
std::map<uint64_t, int64_t> objectOffsets(const cad::dwg::DwgSections& s);
// An object map section listing these (handle, offset) pairs in their order: parts of handle
// and offset steps, each with its size and checksum, then an empty part.
QByteArray objectMapSection(const std::vector<std::pair<uint64_t, int64_t>>& map);
// The record of a LINE made into an ordinate dimension: its data is too short for one, so
// it cannot be read as what it claims to be, but its common data and handles still read.
void retypeAsDimension(cad::dwg::DwgSections& s, int64_t offset);
// The first item of an Xrecord's data gets a code of no kind of value (32767): the record is
// whole, but its data cannot be read. Any version from 2000 on.
void breakXrecordData(cad::dwg::DwgSections& s, int64_t offset);
// The record's own handle no longer matches the object map: nothing of it can be trusted.
void breakOwnHandle(cad::dwg::DwgSections& s, int64_t offset);

// The record ends that many bytes early (its size says so): what it had last is missing
// (from 2010 on, the end of its handles). Records of up to 32767 bytes, of any version.
void shortenRecord(cad::dwg::DwgSections& s, int64_t offset, int bytes);

} // namespace dwgdamage
