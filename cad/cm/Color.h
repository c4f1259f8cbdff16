#pragma once

#include <QString>
#include <cstdint>

namespace cad::cm {

// How a colour is given.
enum class ColorMethod : uint8_t {
    ByLayer = 0xC0,
    ByBlock = 0xC1,
    ByColor = 0xC2, // true colour (RGB)
    ByACI = 0xC3,   // colour index 1..255
    Foreground = 0xC5,
    None = 0xC8,
};

// Entity colour: ByLayer, ByBlock, a colour index (1..255) or a true colour,
// optionally with a colour-book name.
class Color {
public:
    Color() = default; // ByLayer
    explicit Color(ColorMethod m) : m_method(m) {}

    static Color byLayer() { return Color(ColorMethod::ByLayer); }
    static Color byBlock() { return Color(ColorMethod::ByBlock); }
    static Color fromIndex(int index);
    static Color fromRgb(uint8_t r, uint8_t g, uint8_t b);

    ColorMethod colorMethod() const { return m_method; }
    void setColorMethod(ColorMethod m) { m_method = m; }
    bool isByLayer() const { return m_method == ColorMethod::ByLayer; }
    bool isByBlock() const { return m_method == ColorMethod::ByBlock; }
    bool isByColor() const { return m_method == ColorMethod::ByColor; }
    bool isByACI() const { return m_method == ColorMethod::ByACI; }
    bool isNone() const { return m_method == ColorMethod::None; }

    // Colour index: 256 ByLayer, 0 ByBlock, 1..255 ACI; for a true colour the nearest index.
    int colorIndex() const;
    void setColorIndex(int index);
    void setRGB(uint8_t r, uint8_t g, uint8_t b);
    uint8_t red() const;
    uint8_t green() const;
    uint8_t blue() const;
    // 0x00RRGGBB of the colour (index colours through the standard palette; ByLayer/ByBlock: white).
    uint32_t rgb() const;

    const QString& colorName() const { return m_colorName; }
    const QString& bookName() const { return m_bookName; }
    void setNames(const QString& colorName, const QString& bookName = QString());

    // Packed form as stored in drawings: method in the high byte, then RGB or the index.
    uint32_t packed() const;
    static Color fromPacked(uint32_t value);

    bool operator==(const Color& o) const;
    bool operator!=(const Color& o) const { return !(*this == o); }

    QString toString() const;

private:
    ColorMethod m_method = ColorMethod::ByLayer;
    uint32_t m_value = 0; // ACI index or 0xRRGGBB
    QString m_colorName;
    QString m_bookName;
};

// The standard 256-entry colour-index palette (index 0 and 256 are placeholders).
uint32_t aciToRgb(int index);
// Nearest colour index (1..255) of an RGB colour.
int rgbToAci(uint8_t r, uint8_t g, uint8_t b);

} // namespace cad::cm
