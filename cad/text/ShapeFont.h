#pragma once

// Compiled shape files (".shx"): text fonts — regular shape fonts (shape numbers are
// single-byte character codes), Unicode shape fonts (shape numbers are code points) and big
// fonts (double-byte codes whose lead byte falls in one of the font's escape ranges) — and
// shape files without a font header, whose shapes SHAPE entities and linetypes draw.
// Glyphs are decoded into strokes on first use.
//
// Threads: a font may be used from any thread at once.

#include "cad/gi/WorldDraw.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace cad::text {

class ShapeFont {
public:
    enum class Form { Shapes, Unicode, Big };

    // Reads a compiled font; null with the reason in *error when the data is not a font
    // or is damaged.
    static std::shared_ptr<const ShapeFont> read(const QByteArray& data, QString* error);
    static std::shared_ptr<const ShapeFont> load(const QString& path, QString* error);

    ~ShapeFont();
    ShapeFont(const ShapeFont&) = delete;
    ShapeFont& operator=(const ShapeFont&) = delete;

    Form form() const { return m_form; }
    // False for a shape file without a font header: its shapes are in their own units
    // (unitsPerHeight 1), and it draws no text.
    bool isFont() const { return m_isFont; }
    const QString& name() const { return m_name; }
    // Font units per text height (the height of capitals; big fonts: of the cell).
    double unitsPerHeight() const { return m_height; }
    // Below the baseline, in text heights.
    double descent() const { return m_below / m_height; }
    // Big fonts: the byte starts a double-byte code.
    bool isLeadByte(uint8_t byte) const;
    bool hasShape(uint32_t number) const;
    // The strokes of a shape in text heights; null when the font has no such shape. A
    // damaged shape gives the strokes decoded before the damage.
    const gi::StrokeGlyph* glyph(uint32_t number) const;
    // The number of shapes.
    size_t shapeCount() const { return m_index.size(); }

private:
    struct Entry {
        uint32_t number = 0;
        uint32_t offset = 0; // spec bytes, after the name
        uint32_t size = 0;
    };
    ShapeFont() = default;
    const Entry* find(uint32_t number) const;
    void decode(const Entry& e, gi::StrokeGlyph& out) const;
    friend struct ShapeDecoder;

    Form m_form = Form::Shapes;
    QString m_name;
    QByteArray m_data;
    std::vector<Entry> m_index;                          // sorted by number
    std::vector<std::pair<uint16_t, uint16_t>> m_ranges; // escape ranges of big fonts
    double m_height = 1.0;
    double m_below = 0.0;
    double m_widthUnits = 0.0; // big fonts: the cell's width
    uint8_t m_modes = 0;
    bool m_isFont = true;

    // Decoded glyphs by their index entry, published with release stores.
    mutable std::unique_ptr<std::atomic<gi::StrokeGlyph*>[]> m_glyphs;
    mutable std::mutex m_decodeMutex;
};

} // namespace cad::text
