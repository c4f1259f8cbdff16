#pragma once

// Small conversions shared by the DWG reader and writer.

#include "cad/cm/Color.h"
#include "cad/db/LineWeight.h"

#include <cstdint>

namespace cad::dwg {

// Colour of a DWG colour number: 0 ByBlock, 256 ByLayer, 257 none, 1..255 ACI.
inline cm::Color colorFromIndex(int index)
{
    if (index == 0)
        return cm::Color::byBlock();
    if (index == 256 || index < 0)
        return cm::Color::byLayer();
    if (index == 257)
        return cm::Color(cm::ColorMethod::None);
    return cm::Color::fromIndex(index > 255 ? 7 : index);
}

// Colour of a packed DWG colour value (method byte and RGB or index), the index otherwise.
inline cm::Color colorFromPacked(uint32_t packed, int index)
{
    switch (packed >> 24) {
    case 0xC0: return cm::Color::byLayer();
    case 0xC1: return cm::Color::byBlock();
    case 0xC2: return cm::Color::fromRgb(uint8_t(packed >> 16), uint8_t(packed >> 8), uint8_t(packed));
    case 0xC3: return colorFromIndex(int(packed & 0xFF));
    case 0xC5: return cm::Color(cm::ColorMethod::Foreground);
    case 0xC8: return cm::Color(cm::ColorMethod::None);
    default: return colorFromIndex(index);
    }
}

// Line weight (hundredths of a millimetre or -1/-2/-3) of its DWG index.
inline int lineWeightFromIndex(int index)
{
    static const int table[24] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                  53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    if (index >= 0 && index < 24)
        return table[index];
    if (index == 29)
        return -1;
    if (index == 30)
        return -2;
    if (index == 31)
        return -3;
    return -1;
}

inline int lineWeightToIndex(int lw)
{
    static const int table[24] = {0,  5,  9,  13, 15, 18,  20,  25,  30,  35,  40,  50,
                                  53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};
    if (lw == -1)
        return 29;
    if (lw == -2)
        return 30;
    if (lw == -3)
        return 31;
    for (int i = 0; i < 24; ++i)
        if (table[i] >= lw)
            return i;
    return 23;
}

// A line weight stored as its value: one of the line weights, or fallback for any other
// value (a damaged byte).
inline db::LineWeight lineWeightOfValue(int value, db::LineWeight fallback)
{
    return lineWeightFromIndex(lineWeightToIndex(value)) == value ? db::LineWeight(value) : fallback;
}

} // namespace cad::dwg
