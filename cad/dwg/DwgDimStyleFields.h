#pragma once

// The fields of a DIMSTYLE record, for the reader and the writer: one row a field, with its
// group code and its forms in the two layouts. A record of 2000 or later holds, in the
// order of the rows, the fields whose first version is not after its own; a record of R13
// or R14 holds its fields in another order, given by each row's place there. The handles
// (form H) follow the record's own handles, in the order of the rows.

#include "cad/dwg/DwgSections.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace cad::dwg {

enum class DimForm : uint8_t { None, B, RC, BS, BD, T, CMC, H };

struct DimStyleField {
    const char* name;
    int16_t code;
    DimForm form;      // in the records of 2000 and later (None: not there)
    FileVersion since; // the first version whose records hold it in that form
    int8_t r14Place;   // its place in the records of R13 and R14 (-1: not there)
    DimForm r14Form;
};

namespace dimstyle_detail {
using enum DimForm;
using enum FileVersion;

inline constexpr DimStyleField kFields[] = {
    // clang-format off
    {"DIMPOST",         3,   T,    R2000, 46, T},
    {"DIMAPOST",        4,   T,    R2000, 47, T},
    {"DIMSCALE",        40,  BD,   R2000, 29, BD},
    {"DIMASZ",          41,  BD,   R2000, 30, BD},
    {"DIMEXO",          42,  BD,   R2000, 31, BD},
    {"DIMDLI",          43,  BD,   R2000, 32, BD},
    {"DIMEXE",          44,  BD,   R2000, 33, BD},
    {"DIMRND",          45,  BD,   R2000, 34, BD},
    {"DIMDLE",          46,  BD,   R2000, 35, BD},
    {"DIMTP",           47,  BD,   R2000, 36, BD},
    {"DIMTM",           48,  BD,   R2000, 37, BD},
    {"DIMFXL",          49,  BD,   R2007, -1, None},
    {"DIMJOGANG",       50,  BD,   R2007, -1, None},
    {"DIMTFILL",        69,  BS,   R2007, -1, None},
    {"DIMTFILLCLR",     70,  CMC,  R2007, -1, None},
    {"DIMTOL",          71,  B,    R2000, 0,  B},
    {"DIMLIM",          72,  B,    R2000, 1,  B},
    {"DIMTIH",          73,  B,    R2000, 2,  B},
    {"DIMTOH",          74,  B,    R2000, 3,  B},
    {"DIMSE1",          75,  B,    R2000, 4,  B},
    {"DIMSE2",          76,  B,    R2000, 5,  B},
    {"DIMTAD",          77,  BS,   R2000, 22, RC},
    {"DIMZIN",          78,  BS,   R2000, 12, RC},
    {"DIMAZIN",         79,  BS,   R2000, -1, None},
    {"DIMARCSYM",       90,  BS,   R2007, -1, None},
    {"DIMTXT",          140, BD,   R2000, 38, BD},
    {"DIMCEN",          141, BD,   R2000, 39, BD},
    {"DIMTSZ",          142, BD,   R2000, 40, BD},
    {"DIMALTF",         143, BD,   R2000, 41, BD},
    {"DIMLFAC",         144, BD,   R2000, 42, BD},
    {"DIMTVP",          145, BD,   R2000, 43, BD},
    {"DIMTFAC",         146, BD,   R2000, 44, BD},
    {"DIMGAP",          147, BD,   R2000, 45, BD},
    {"DIMALTRND",       148, BD,   R2000, -1, None},
    {"DIMALT",          170, B,    R2000, 6,  B},
    {"DIMALTD",         171, BS,   R2000, 11, RC},
    {"DIMTOFL",         172, B,    R2000, 7,  B},
    {"DIMSAH",          173, B,    R2000, 8,  B},
    {"DIMTIX",          174, B,    R2000, 9,  B},
    {"DIMSOXD",         175, B,    R2000, 10, B},
    {"DIMCLRD",         176, CMC,  R2000, 51, CMC},
    {"DIMCLRE",         177, CMC,  R2000, 52, CMC},
    {"DIMCLRT",         178, CMC,  R2000, 53, CMC},
    {"DIMADEC",         179, BS,   R2000, -1, None},
    {"DIMDEC",          271, BS,   R2000, 25, BS},
    {"DIMTDEC",         272, BS,   R2000, 26, BS},
    {"DIMALTU",         273, BS,   R2000, 27, BS},
    {"DIMALTTD",        274, BS,   R2000, 28, BS},
    {"DIMAUNIT",        275, BS,   R2000, 24, BS},
    {"DIMFRAC",         276, BS,   R2000, -1, None},
    {"DIMLUNIT",        277, BS,   R2000, -1, None},
    {"DIMDSEP",         278, BS,   R2000, -1, None},
    {"DIMTMOVE",        279, BS,   R2000, -1, None},
    {"DIMJUST",         280, BS,   R2000, 16, RC},
    {"DIMSD1",          281, B,    R2000, 13, B},
    {"DIMSD2",          282, B,    R2000, 14, B},
    {"DIMTOLJ",         283, BS,   R2000, 15, RC},
    {"DIMTZIN",         284, BS,   R2000, 19, RC},
    {"DIMALTZ",         285, BS,   R2000, 20, RC},
    {"DIMALTTZ",        286, BS,   R2000, 21, RC},
    {"DIMUPT",          288, B,    R2000, 18, B},
    {"DIMATFIT",        289, BS,   R2000, -1, None},
    {"DIMFXLON",        290, B,    R2007, -1, None},
    {"DIMTXTDIRECTION", 295, B,    R2010, -1, None},
    {"DIMALTMZF",       0,   BD,   R2010, -1, None},
    {"DIMALTMZS",       0,   T,    R2010, -1, None},
    {"DIMMZF",          0,   BD,   R2010, -1, None},
    {"DIMMZS",          0,   T,    R2010, -1, None},
    {"DIMLWD",          371, BS,   R2000, -1, None},
    {"DIMLWE",          372, BS,   R2000, -1, None},
    // R13 and R14 only; 2000 replaced them (the blocks by handles, the unit and fit by
    // DIMLUNIT, DIMFRAC, DIMATFIT and DIMTMOVE).
    {"DIMBLK",          5,   None, R2000, 48, T},
    {"DIMBLK1",         6,   None, R2000, 49, T},
    {"DIMBLK2",         7,   None, R2000, 50, T},
    {"DIMFIT",          287, None, R2000, 17, RC},
    {"DIMUNIT",         270, None, R2000, 23, BS},
    // Handles; the text style's in every version.
    {"DIMTXSTY",        340, H,    R13,   -1, None},
    {"DIMLDRBLK",       341, H,    R2000, -1, None},
    {"DIMBLK",          342, H,    R2000, -1, None},
    {"DIMBLK1",         343, H,    R2000, -1, None},
    {"DIMBLK2",         344, H,    R2000, -1, None},
    {"DIMLTYPE",        345, H,    R2007, -1, None},
    {"DIMLTEX1",        346, H,    R2007, -1, None},
    {"DIMLTEX2",        347, H,    R2007, -1, None},
    // clang-format on
};

} // namespace dimstyle_detail

inline constexpr const auto& kDimStyleFields = dimstyle_detail::kFields;

// Whether the field is in the data of a record of that version, 2000 or later.
constexpr bool dimStyleDataIn(const DimStyleField& f, FileVersion v)
{
    return f.form != DimForm::None && f.form != DimForm::H && v >= f.since;
}

// Whether the field is among the handles of a record of that version (any).
constexpr bool dimStyleHandleIn(const DimStyleField& f, FileVersion v) { return f.form == DimForm::H && v >= f.since; }

namespace dimstyle_detail {

constexpr size_t r14Count()
{
    size_t n = 0;
    for (const DimStyleField& f : kDimStyleFields)
        n += f.r14Place >= 0 ? 1 : 0;
    return n;
}

// The rows in the order of the R13/R14 record; a place given twice or left out leaves
// a row out, which the check below refuses.
constexpr std::array<uint8_t, r14Count()> r14Order()
{
    std::array<uint8_t, r14Count()> order{};
    for (size_t place = 0; place < order.size(); ++place) {
        int found = 0;
        for (size_t i = 0; i < std::size(kDimStyleFields); ++i)
            if (kDimStyleFields[i].r14Place == int(place)) {
                order[place] = uint8_t(i);
                ++found;
            }
        if (found != 1)
            order[place] = 0xFF;
    }
    return order;
}

constexpr bool r14OrderWhole()
{
    for (uint8_t i : r14Order())
        if (i == 0xFF || kDimStyleFields[i].r14Form == DimForm::None || kDimStyleFields[i].r14Form == DimForm::H)
            return false;
    return true;
}

static_assert(r14OrderWhole(), "every place of the R13/R14 record holds one field");

} // namespace dimstyle_detail

// Indexes into kDimStyleFields in the order of an R13/R14 record.
inline constexpr auto kDimStyleR14Order = dimstyle_detail::r14Order();

} // namespace cad::dwg
