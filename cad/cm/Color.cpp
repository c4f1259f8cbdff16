/*
 * Converts colours between a method with a value, a plain index, RGB and a packed 32-bit number.
 * The method decides how the value is read: an index for ByACI, 0xRRGGBB for ByColor, and not at
 * all for the others. Index colours get their RGB from the palette, and true colours find an index
 * by searching it.
 */
#include "cad/cm/Color.h"

#include <climits>

namespace cad::cm {

namespace {
const uint32_t kPalette[256] = {
#include "cad/cm/Palette.inc"
};
} // namespace

uint32_t aciToRgb(int index)
{
    if (index < 0 || index > 255)
        return kPalette[7];
    return kPalette[index];
}

int rgbToAci(uint8_t r, uint8_t g, uint8_t b)
{
    int best = 7;
    long bestDist = LONG_MAX;
    // Entry 0 is skipped because index 0 means ByBlock. The strict comparison below keeps the
    // lowest index among equally near entries.
    for (int i = 1; i < 256; ++i) {
        uint32_t c = kPalette[i];
        long dr = long((c >> 16) & 0xFF) - r, dg = long((c >> 8) & 0xFF) - g, db = long(c & 0xFF) - b;
        long d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return best;
}

Color Color::fromIndex(int index)
{
    Color c;
    c.setColorIndex(index);
    return c;
}

Color Color::fromRgb(uint8_t r, uint8_t g, uint8_t b)
{
    Color c;
    c.setRGB(r, g, b);
    return c;
}

int Color::colorIndex() const
{
    switch (m_method) {
    case ColorMethod::ByLayer: return 256;
    case ColorMethod::ByBlock: return 0;
    case ColorMethod::ByACI: return int(m_value);
    case ColorMethod::ByColor: return rgbToAci(red(), green(), blue());
    case ColorMethod::Foreground: return 7;
    case ColorMethod::None: return 257;
    }
    return 256;
}

void Color::setColorIndex(int index)
{
    m_colorName.clear();
    m_bookName.clear();
    if (index == 256) {
        m_method = ColorMethod::ByLayer;
        m_value = 0;
    } else if (index == 0) {
        m_method = ColorMethod::ByBlock;
        m_value = 0;
    } else if (index == 257) {
        m_method = ColorMethod::None;
        m_value = 0;
    } else {
        m_method = ColorMethod::ByACI;
        // Numbers outside 0..257 become 7: -3 and 300 both end up there.
        m_value = uint32_t(index < 1 || index > 255 ? 7 : index);
    }
}

void Color::setRGB(uint8_t r, uint8_t g, uint8_t b)
{
    m_method = ColorMethod::ByColor;
    m_value = (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

uint32_t Color::rgb() const
{
    switch (m_method) {
    case ColorMethod::ByColor: return m_value & 0xFFFFFF;
    case ColorMethod::ByACI: return aciToRgb(int(m_value));
    // Foreground and None come out white as well.
    default: return 0xFFFFFF;
    }
}

uint8_t Color::red() const { return uint8_t((rgb() >> 16) & 0xFF); }
uint8_t Color::green() const { return uint8_t((rgb() >> 8) & 0xFF); }
uint8_t Color::blue() const { return uint8_t(rgb() & 0xFF); }

void Color::setNames(const QString& colorName, const QString& bookName)
{
    m_colorName = colorName;
    m_bookName = bookName;
}

uint32_t Color::packed() const
{
    // The value is left out for methods that have none: fromRgb(255, 128, 0) packs to 0xC2FF8000,
    // ByLayer to 0xC0000000. The names are not packed.
    uint32_t v = (m_method == ColorMethod::ByColor || m_method == ColorMethod::ByACI) ? (m_value & 0xFFFFFF) : 0;
    return (uint32_t(m_method) << 24) | v;
}

Color Color::fromPacked(uint32_t value)
{
    Color c;
    auto m = ColorMethod((value >> 24) & 0xFF);
    switch (m) {
    case ColorMethod::ByLayer:
    case ColorMethod::ByBlock:
    case ColorMethod::Foreground:
    case ColorMethod::None: c.m_method = m; break;
    case ColorMethod::ByColor:
        c.m_method = m;
        c.m_value = value & 0xFFFFFF;
        break;
    // Going through setColorIndex turns a low byte of 0 into ByBlock instead of a ByACI colour
    // with index 0.
    case ColorMethod::ByACI: c.setColorIndex(int(value & 0xFF)); break;
    // With an unknown method byte the low 16 bits are taken as a plain index: 0x00000100 is 256
    // and gives ByLayer, 0x0000012C is 300 and gives 7.
    default: c.setColorIndex(int(value & 0xFFFF) > 257 ? 7 : int(value & 0xFFFF)); break;
    }
    return c;
}

bool Color::operator==(const Color& o) const
{
    // Compares how the colour is given, not how it looks: an index colour never equals a true
    // colour of the same RGB.
    return m_method == o.m_method && m_value == o.m_value && m_colorName == o.m_colorName && m_bookName == o.m_bookName;
}

QString Color::toString() const
{
    switch (m_method) {
    case ColorMethod::ByLayer: return QStringLiteral("ByLayer");
    case ColorMethod::ByBlock: return QStringLiteral("ByBlock");
    case ColorMethod::ByACI: return QString::number(m_value);
    case ColorMethod::ByColor: return QStringLiteral("%1,%2,%3").arg(red()).arg(green()).arg(blue());
    case ColorMethod::Foreground: return QStringLiteral("Foreground");
    case ColorMethod::None: return QStringLiteral("None");
    }
    return QString();
}

} // namespace cad::cm
