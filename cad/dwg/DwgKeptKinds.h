#pragma once

// The kinds whose kept records go into a 2007 file in their own form, by the versions whose
// layout is that of 2007 apart from the fields a walker rewrites. Internal to the writer.

#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgKeptRecord.h"
#include "cad/dwg/DwgSections.h"

#include <span>
#include <vector>

namespace cad::dwg {

using KeptFields = std::vector<KeptConversion::Field>;
// Reads the own data of one kind of a version other than 2007, notes where the fields that
// 2007 lays out otherwise lie and fails on a layout it does not know.
using KeptFieldWalker = bool (*)(BitReader& r, FileVersion v, KeptFields& fields);
// The same with the whole conversion at hand (the record's texts, handles 2007 adds).
using KeptRecordWalker = bool (*)(BitReader& r, KeptConversion& out);

struct KeptKind {
    const char* dxfName;
    FileVersion from, to;                    // data versions laid out as in 2007
    KeptFieldWalker walker = nullptr;        // for data laid out otherwise (or to check the layout)
    KeptRecordWalker recordWalker = nullptr; // the same, with the record's texts and handles
    int type = 0;                            // a fixed type, told by its number (several share a DXF name)
};

// The kinds of the fixed types (DwgWriteKeptFixed.cpp): objects and entities.
std::span<const KeptKind> keptFixedObjectKinds();
std::span<const KeptKind> keptFixedEntityKinds();

// A text inside the data of a file before 2007 (a length, the bytes, a closing zero) as a
// field whose bytes are decoded in the drawing's code page when written.
bool keptInlineText(BitReader& r, KeptFields& fields);
// The spline data of 2013 and later: its kind follows from two more fields, which 2007 holds
// as the kind alone.
bool keptSplineKind(BitReader& r, FileVersion v, KeptFields& fields);

} // namespace cad::dwg
