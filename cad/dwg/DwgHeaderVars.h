#pragma once

// The header section as one table: each variable with its coding, the versions that hold
// it and the value a save writes when the drawing has none. The reader and the writer walk
// the same rows (DwgReadHeader.cpp, DwgWriteHeader.cpp).

#include "cad/db/Database.h"
#include "cad/dwg/DwgSections.h"

#include <cstdint>
#include <span>

namespace cad::dwg {

enum class HeaderType : uint8_t {
    B,
    BS,
    BSs, // a signed short
    BL,
    BLL,
    BD,
    RC,
    RCs, // an RC kept as a short (R13/R14 dimension settings)
    T,
    P3,
    P2, // two raw doubles, kept as a point at z 0
    CMC,
    TIME,       // Julian days and milliseconds
    H,          // a variable naming an object
    Object,     // an object every database has (db::WellKnown)
    Dictionary, // an entry of the named-objects dictionary, by its key
    Special,    // a field of its own (HeaderSpecial)
};

// Where a save takes a value the drawing does not have.
enum class HeaderDefault : uint8_t {
    Value,    // `value`
    Metric,   // `value`, or `metricValue` in a metric drawing
    DimStyle, // the dimension style's default
    Now,
    NewGuid,
    Text, // `text`
    Origin,
    XAxis,
    YAxis,
    ExtMin, // empty extents
    ExtMax,
    LimMax, // the sheet's corner
};

enum class HeaderSpecial : uint8_t {
    None,
    HandSeed,
    R14DimVars, // the R13/R14 dimension settings turned into those of 2000
    Flags,      // line weight, end caps, joins and six switches in one BL
    PlotStyle,  // CEPSNTYPE, and CPSNID when it names a style
    Trailer,    // shorts after the last variable, written as 0, not read
};

struct DwgHeaderVar {
    const char* name = nullptr; // the variable; none for a field without one
    HeaderType type = HeaderType::B;
    FileVersion from = FileVersion::R13, to = FileVersion::R2018;
    HeaderDefault dflt = HeaderDefault::Value;
    double value = 0.0, metricValue = 0.0;
    const char* text = "";
    db::WellKnown object = db::WellKnown::Count;
    HeaderSpecial special = HeaderSpecial::None;

    constexpr bool in(FileVersion v) const { return v >= from && v <= to; }
};

// The fields of the header section in file order.
std::span<const DwgHeaderVar> headerVars();

} // namespace cad::dwg
