// Fuzz target: the reader of compiled shape fonts, and the decoding of every glyph of a
// font it accepts (subshapes, arcs, the location stack, scales).
#include "cad/text/ShapeFont.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QString error;
    auto font = cad::text::ShapeFont::read(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), &error);
    if (!font) {
        if (error.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    size_t found = 0;
    for (uint32_t n = 1; n <= 0xFFFF && found < font->shapeCount(); ++n) {
        const cad::gi::StrokeGlyph* g = font->glyph(n);
        if (!g)
            continue;
        ++found;
        size_t points = 0;
        for (uint32_t k : g->polylines)
            points += k;
        if (points != g->points.size() || !std::isfinite(g->advance))
            std::abort();
    }
    return 0;
}
