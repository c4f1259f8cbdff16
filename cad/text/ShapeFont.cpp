/*
 * Loads shape fonts and turns their shapes into stroke glyphs on demand. read() picks one of three
 * file layouts by signature and fills m_index with entries that point into the kept bytes in
 * m_data. glyph() finds an entry there; on the first request decode() runs a ShapeDecoder over its
 * bytes, and the result is kept in the m_glyphs slot at the same position. find() needs the index
 * sorted by number, and the index must not change once the slots exist. A load failure gives null
 * and a reason, while damage met during decoding ends that glyph and keeps the strokes drawn so
 * far.
 */
#include "cad/text/ShapeFont.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace cad::text {

namespace shapefont {

constexpr int kMaxDepth = 8;          // nesting of subshapes
constexpr int kMaxStack = 16;         // saved locations
constexpr size_t kMaxPoints = 200000; // stroke points of one glyph
// Bounds the scale both ways: it must stay below 1e6 and above 1e-6, or the glyph counts as
// damaged.
constexpr double kMaxScale = 1e6;
constexpr size_t kMaxCommands = 100000; // commands run for one glyph, subshapes included

struct Reader {
    const QByteArray& d;
    size_t pos = 0;
    // Stays false after the first failed read, and has() then fails too. Callers can therefore
    // read several fields and test ok once afterwards.
    bool ok = true;
    bool has(size_t n) const { return ok && pos + n <= size_t(d.size()); }
    uint16_t u16()
    {
        if (!has(2)) {
            ok = false;
            return 0;
        }
        const auto* p = reinterpret_cast<const uint8_t*>(d.constData()) + pos;
        pos += 2;
        // Low byte first: the bytes 34 12 (hex) give 0x1234.
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t u32()
    {
        // The low word comes first, so it has to be read in a statement of its own before the high
        // one: 78 56 34 12 (hex) gives 0x12345678.
        const uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
};

QString tr(const char* s) { return QCoreApplication::translate("ShapeFont", s); }

// Direction of the vector codes: sixteen directions, the diagonals stretched to the
// nearest axis's length.
constexpr double kDirX[16] = {1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5, 0, 0.5, 1, 1};
// Read together with kDirX at the same index, counter-clockwise from the positive x axis: index 2
// is (1, 1), index 5 is (-0.5, 1), index 12 is (0, -1).
constexpr double kDirY[16] = {0, 0.5, 1, 1, 1, 1, 1, 0.5, 0, -0.5, -1, -1, -1, -1, -1, -0.5};

} // namespace shapefont

// Runs the spec bytes of shapes: position, pen, scale and the strokes drawn.
struct ShapeDecoder {
    ShapeDecoder(const ShapeFont& f, gi::StrokeGlyph& o) : font(f), out(o) {}
    const ShapeFont& font;
    gi::StrokeGlyph& out;
    // Current location in font units; decode() converts to text heights only after the run.
    double x = 0.0, y = 0.0;
    double scale = 1.0;
    double sx = 1.0, sy = 1.0; // frame of an extended big-font subshape
    bool pen = true;
    bool open = false; // the last stroke ends at the current location
    // Locations saved by code 5 and taken back by code 6, last in first out. Subshapes use the
    // same stack as the shape that calls them.
    std::vector<std::pair<double, double>> stack;
    // Ends the command loops at every nesting depth. What is already in out stays there.
    bool damaged = false;
    size_t commands = 0;

    // The next line drawn then starts a new polyline at the location current at that time.
    void lift() { open = false; }
    void moveBy(double dx, double dy)
    {
        // The scale and the frame apply to the step, not to the location, so a change of scale
        // leaves earlier points where they are.
        const double nx = x + dx * scale * sx, ny = y + dy * scale * sy;
        if (pen)
            lineTo(nx, ny);
        x = nx;
        y = ny;
    }
    void lineTo(double nx, double ny)
    {
        if (out.points.size() >= shapefont::kMaxPoints) {
            damaged = true;
            return;
        }
        // A new stroke needs its start point first, taken from x and y. Callers must therefore
        // draw before they move the location. polylines holds the point count of each stroke: 1
        // for the start, then one more per line.
        if (!open) {
            out.points.push_back(ge::Point2d(x, y));
            out.polylines.push_back(1);
            open = true;
        }
        out.points.push_back(ge::Point2d(nx, ny));
        ++out.polylines.back();
    }
    // An arc from the current location: centre at angle a0 + pi from it, sweep signed.
    void arc(double radius, double a0, double sweep)
    {
        const double r = radius * scale;
        // With sx and sy unequal the circle becomes an ellipse, stretched in the same way as
        // straight moves.
        const double cx = x - r * std::cos(a0) * sx, cy = y - r * std::sin(a0) * sy;
        // Steps of at most pi/16, and at least two of them: a half circle takes 16 lines, one
        // octant takes 4.
        const int n = std::max(2, int(std::ceil(std::fabs(sweep) / (std::numbers::pi / 16.0))));
        double ex = x, ey = y;
        for (int i = 1; i <= n; ++i) {
            const double a = a0 + sweep * i / n;
            ex = cx + r * std::cos(a) * sx;
            ey = cy + r * std::sin(a) * sy;
            if (pen)
                lineTo(ex, ey);
        }
        // x and y change only after the loop, because lineTo() takes the stroke's start from them.
        // With the pen up the arc draws nothing but still moves the location to its end.
        x = ex;
        y = ey;
    }
    void bulge(int dx, int dy, int b)
    {
        // A flat segment has no finite radius, and a zero chord has no direction, so both go
        // through moveBy().
        if (b == 0 || (dx == 0 && dy == 0)) {
            moveBy(dx, dy);
            return;
        }
        // Chord from here to (dx, dy); the bulge is 127 times twice the height over the chord.
        const double k = std::clamp(b / 127.0, -1.0, 1.0);
        // The included angle is four times the arctangent of the bulge: 127 gives k = 1 and a half
        // circle, positive being counter-clockwise. A byte of -128 is clamped to -1.
        const double sweep = 4.0 * std::atan(k);
        const double chord = std::hypot(double(dx), double(dy));
        const double radius = chord / (2.0 * std::sin(std::fabs(sweep) / 2.0));
        // Angle from the centre to the start: the chord's direction turned back by
        // (pi - sweep) / 2 on the arc's side.
        const double dir = std::atan2(double(dy), double(dx));
        // Example: dx = 10, dy = 0, b = 127 gives sweep = pi, radius = 5 and a0 = -pi. The centre
        // is then 5 to the right of the start, and the arc passes below the chord to end at angle
        // 0, which is 10 to the right.
        const double a0 = dir - (sweep > 0 ? 1.0 : -1.0) * std::numbers::pi / 2.0 - sweep / 2.0;
        arc(radius, a0, sweep);
    }

    // Runs one shape's bytes [p, end).
    void run(const uint8_t* p, const uint8_t* end, int depth)
    {
        // The shape itself runs at depth 0, so eight levels of subshapes may lie below it. A shape
        // that calls itself ends here.
        if (depth > shapefont::kMaxDepth) {
            damaged = true;
            return;
        }
        bool skip = false; // the command after code 14 belongs to vertical text only
        const bool unicode = font.m_form == ShapeFont::Form::Unicode;
        const bool big = font.m_form == ShapeFont::Form::Big;
        // Fetches one operand and refuses to read past the shape's end. On false the shape is
        // marked damaged already, so the caller just returns.
        auto byte = [&](uint8_t& v) {
            if (p >= end) {
                damaged = true;
                return false;
            }
            v = *p++;
            return true;
        };
        auto sbyte = [&](int& v) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            v = int(int8_t(b));
            return true;
        };
        while (p < end && !damaged) {
            const uint8_t code = *p++;
            // The counter belongs to the decoder, not to this call, so subshapes that call others
            // many times over share one limit.
            if (++commands > shapefont::kMaxCommands) {
                damaged = true;
                return;
            }
            // Applies to one command only. A skipped command must still read all its operands, or
            // the next loop turn would take them for codes; that is why the cases below fetch
            // first and test draw afterwards.
            const bool draw = !skip;
            skip = false;
            // The high four bits are the length and the low four the direction: 0x34 is length 3
            // in direction 4, a move by (0, 3). Lengths thus run from 1 to 15, and bytes below
            // 0x10 are left for the special codes.
            if (code >= 0x10) {
                if (draw)
                    moveBy((code >> 4) * shapefont::kDirX[code & 0xF], (code >> 4) * shapefont::kDirY[code & 0xF]);
                continue;
            }
            switch (code) {
            case 0: return;
            case 1:
                if (draw)
                    pen = true;
                break;
            case 2:
                if (draw) {
                    pen = false;
                    // Without this, a line drawn after the pen has moved while up would be joined
                    // to the old stroke.
                    lift();
                }
                break;
            case 3:
            case 4: {
                uint8_t f = 0;
                if (!byte(f))
                    return;
                // A factor of 0 is ignored, which also avoids a division by zero. Factors add up:
                // code 3 with 2 and then code 3 with 4 leaves an eighth of the scale.
                if (draw && f != 0) {
                    scale = code == 3 ? scale / f : scale * f;
                    if (!(scale < shapefont::kMaxScale) || !(scale > 1.0 / shapefont::kMaxScale))
                        damaged = true;
                }
                break;
            }
            case 5:
                if (draw) {
                    if (int(stack.size()) >= shapefont::kMaxStack)
                        damaged = true;
                    else
                        stack.emplace_back(x, y);
                }
                break;
            case 6:
                if (draw) {
                    if (stack.empty()) {
                        damaged = true;
                    } else {
                        x = stack.back().first;
                        y = stack.back().second;
                        stack.pop_back();
                        // The jump back is not drawn; the next line starts a new stroke at the
                        // restored location.
                        lift();
                    }
                }
                break;
            case 7: {
                uint8_t hi = 0, lo = 0;
                uint32_t number = 0;
                bool extended = false;
                int bx = 0, by = 0;
                uint8_t w = 0, h = 0;
                if (!byte(hi))
                    return;
                // The width of the shape number depends on the font's form: two bytes in Unicode
                // fonts, one in shape files. Big fonts use two bytes, unless the first is 0, which
                // announces the extended form.
                if (unicode) {
                    if (!byte(lo))
                        return;
                    number = uint32_t(hi) << 8 | lo;
                } else if (big) {
                    if (hi == 0) {
                        // Extended form: shape number, origin, width and height of its cell.
                        uint8_t b[6];
                        for (uint8_t& v : b)
                            if (!byte(v))
                                return;
                        number = uint32_t(b[0]) << 8 | b[1];
                        bx = int(int8_t(b[2]));
                        by = int(int8_t(b[3]));
                        w = b[4];
                        h = b[5];
                        extended = true;
                    } else {
                        if (!byte(lo))
                            return;
                        number = uint32_t(hi) << 8 | lo;
                    }
                } else {
                    number = hi;
                }
                if (!draw)
                    break;
                const ShapeFont::Entry* e = font.find(number);
                // Number 0 is the entry that describes the font, not something to draw.
                if (!e || number == 0) {
                    damaged = true;
                    break;
                }
                const auto* base = reinterpret_cast<const uint8_t*>(font.m_data.constData());
                if (extended) {
                    // The cell's content must not affect where the caller goes on, so location,
                    // frame and pen are put back after the run.
                    const double saveX = x, saveY = y, saveSx = sx, saveSy = sy;
                    const bool savePen = pen;
                    lift();
                    // The origin is measured in the caller's frame, so it is applied before sx and
                    // sy change.
                    x += bx * scale * sx;
                    y += by * scale * sy;
                    // Fits the subshape, drawn at the font's full height, to its cell: w = 8 in a
                    // font of height 16 halves the x steps. Frames multiply when extended
                    // subshapes nest.
                    sx *= w / font.m_height;
                    sy *= h / font.m_height;
                    run(base + e->offset, base + e->offset + e->size, depth + 1);
                    x = saveX;
                    y = saveY;
                    sx = saveSx;
                    sy = saveSy;
                    pen = savePen;
                    lift();
                } else {
                    // Runs as if the bytes stood here: location, pen and scale carry over into the
                    // subshape and back out of it.
                    run(base + e->offset, base + e->offset + e->size, depth + 1);
                }
                break;
            }
            case 8: {
                int dx = 0, dy = 0;
                if (!sbyte(dx) || !sbyte(dy))
                    return;
                if (draw)
                    moveBy(dx, dy);
                break;
            }
            case 9:
                for (;;) {
                    int dx = 0, dy = 0;
                    if (!sbyte(dx) || !sbyte(dy))
                        return;
                    // The pair (0, 0) ends the list and is not a move.
                    if (dx == 0 && dy == 0)
                        break;
                    if (draw)
                        moveBy(dx, dy);
                }
                break;
            case 10: {
                uint8_t r = 0;
                int sc = 0;
                if (!byte(r) || !sbyte(sc))
                    return;
                if (!draw)
                    break;
                // The low three bits count the octants, with 0 meaning a full circle; the next
                // three are the start octant, and the sign is the direction. So 18 starts at 45
                // degrees and sweeps 90 counter-clockwise, and -18 does the same clockwise.
                const int s = (std::abs(sc) >> 4) & 7;
                int c = std::abs(sc) & 7;
                if (c == 0)
                    c = 8;
                const double dir = sc < 0 ? -1.0 : 1.0;
                arc(r, s * std::numbers::pi / 4.0, dir * c * std::numbers::pi / 4.0);
                break;
            }
            case 11: {
                uint8_t so = 0, eo = 0, rh = 0, rl = 0;
                int sc = 0;
                if (!byte(so) || !byte(eo) || !byte(rh) || !byte(rl) || !sbyte(sc))
                    return;
                if (!draw)
                    break;
                const int s = (std::abs(sc) >> 4) & 7;
                int c = std::abs(sc) & 7;
                if (c == 0)
                    c = 8;
                const double oct = std::numbers::pi / 4.0;
                const double dir = sc < 0 ? -1.0 : 1.0;
                // Offsets in 256ths of an octant; the end offset counts from the last
                // octant boundary the arc crosses.
                const double a0 = s * oct + dir * so * oct / 256.0;
                // Example: start octant 0, c = 2, so = 128, eo = 64 starts at 22.5 degrees and
                // ends at 45 + 11.25 = 56.25. With eo = 0 the arc runs to the full octant
                // boundary, here 90 degrees, so no octant is taken off.
                const double a1 = (s + dir * (c - (eo ? 1 : 0))) * oct + dir * eo * oct / 256.0;
                // The high byte allows radii above 255: rh = 1 and rl = 44 make 300.
                const double radius = rh * 256.0 + rl;
                if (radius > 0.0)
                    arc(radius, a0, a1 - a0);
                break;
            }
            case 12: {
                int dx = 0, dy = 0, b = 0;
                if (!sbyte(dx) || !sbyte(dy) || !sbyte(b))
                    return;
                if (draw)
                    bulge(dx, dy, b);
                break;
            }
            case 13:
                for (;;) {
                    int dx = 0, dy = 0, b = 0;
                    if (!sbyte(dx) || !sbyte(dy))
                        return;
                    if (dx == 0 && dy == 0)
                        break;
                    // Read only after the end test, because the closing (0, 0) pair has no bulge
                    // byte.
                    if (!sbyte(b))
                        return;
                    if (draw)
                        bulge(dx, dy, b);
                }
                break;
            case 14:
                // Horizontal text: the next command is skipped.
                if (draw)
                    skip = true;
                break;
            default:
                // 15 is not a code: ignored.
                break;
            }
        }
    }
};

ShapeFont::~ShapeFont()
{
    // read() creates the slots as its last step, so a font given up on earlier has none. Slots of
    // glyphs that were never requested hold null, which delete accepts.
    if (m_glyphs)
        for (size_t i = 0; i < m_index.size(); ++i)
            delete m_glyphs[i].load(std::memory_order_relaxed);
}

bool ShapeFont::isLeadByte(uint8_t byte) const
{
    // Both ends of a range belong to it. Without ranges no byte is a lead byte.
    for (const auto& r : m_ranges)
        if (byte >= r.first && byte <= r.second)
            return true;
    return false;
}

const ShapeFont::Entry* ShapeFont::find(uint32_t number) const
{
    // A binary search, valid only on an index sorted by number. The result points into m_index.
    auto it = std::lower_bound(m_index.begin(), m_index.end(), number,
                               [](const Entry& e, uint32_t n) { return e.number < n; });
    return it != m_index.end() && it->number == number ? &*it : nullptr;
}

bool ShapeFont::hasShape(uint32_t number) const { return number != 0 && find(number) != nullptr; }

// May be called from several threads at once. The font owns the glyph, so the pointer holds only
// as long as the font does. Number 0 and unknown numbers give null.
const gi::StrokeGlyph* ShapeFont::glyph(uint32_t number) const
{
    const Entry* e = number != 0 ? find(number) : nullptr;
    if (!e)
        return nullptr;
    const size_t i = size_t(e - m_index.data());
    // Pairs with the release store below: a thread that sees the pointer also sees the finished
    // glyph, without taking the lock.
    if (gi::StrokeGlyph* g = m_glyphs[i].load(std::memory_order_acquire))
        return g;
    std::lock_guard<std::mutex> lock(m_decodeMutex);
    // Another thread may have decoded the glyph while this one waited. The mutex already orders
    // the two, so a relaxed load is enough.
    if (gi::StrokeGlyph* g = m_glyphs[i].load(std::memory_order_relaxed))
        return g;
    auto* g = new gi::StrokeGlyph;
    decode(*e, *g);
    // Published only after decode() is done, since readers outside the lock may use it at once.
    m_glyphs[i].store(g, std::memory_order_release);
    return g;
}

void ShapeFont::decode(const Entry& e, gi::StrokeGlyph& out) const
{
    ShapeDecoder dec(*this, out);
    const auto* base = reinterpret_cast<const uint8_t*>(m_data.constData());
    dec.run(base + e.offset, base + e.offset + e.size, 0);
    // Font units to text heights.
    const double k = 1.0 / m_height;
    double top = 0.0, bottom = 0.0;
    bool first = true;
    for (ge::Point2d& p : out.points) {
        p.x *= k;
        p.y *= k;
        // Starts from the first point rather than from 0, so a glyph wholly above the baseline,
        // with y from 3 to 5, gets a bottom of 3. Without points both stay 0.
        top = first ? p.y : std::max(top, p.y);
        bottom = first ? p.y : std::min(bottom, p.y);
        first = false;
    }
    out.top = top;
    out.bottom = bottom;
    // A glyph ends where the pen ends; a big font's glyph that returns to its start fills its cell.
    out.advance = (dec.x > 0.0 || m_form != Form::Big ? dec.x : m_widthUnits) * k;
    if (!std::isfinite(out.advance))
        out.advance = 0.0;
}

std::shared_ptr<const ShapeFont> ShapeFont::load(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = shapefont::tr("cannot be read");
        return nullptr;
    }
    // Fonts are small; a file of more than 64 MB is not one.
    if (f.size() > (qint64(64) << 20)) {
        if (error)
            *error = shapefont::tr("not a shape font");
        return nullptr;
    }
    return read(f.readAll(), error);
}

std::shared_ptr<const ShapeFont> ShapeFont::read(const QByteArray& data, QString* error)
{
    using shapefont::tr;
    auto fail = [&](const QString& why) -> std::shared_ptr<const ShapeFont> {
        if (error)
            *error = why;
        return nullptr;
    };
    std::shared_ptr<ShapeFont> font(new ShapeFont);
    // Kept for the font's whole life, because entries hold offsets into it and glyphs are decoded
    // later.
    font->m_data = data;
    const QByteArray& d = font->m_data;
    // The signature ends at a 0x1A byte, which must come within the first 48 bytes. The layout's
    // binary fields start right after it.
    const int eof = d.left(48).indexOf('\x1a');
    const QByteArray signature = d.left(std::max(eof, 0));
    if (eof < 0 || !signature.startsWith("AutoCAD-86 "))
        return fail(tr("not a shape font"));
    if (signature.startsWith("AutoCAD-86 shapes 1."))
        font->m_form = Form::Shapes;
    else if (signature.startsWith("AutoCAD-86 unifont 1."))
        font->m_form = Form::Unicode;
    else if (signature.startsWith("AutoCAD-86 bigfont 1."))
        font->m_form = Form::Big;
    else
        return fail(tr("not a shape font"));
    shapefont::Reader r{d, size_t(eof) + 1};
    const size_t total = size_t(d.size());
    std::vector<Entry>& index = font->m_index;
    QString infoName;
    // An entry's bytes: the shape's name up to a zero, then its spec bytes.
    auto addEntry = [&](uint32_t number, size_t offset, size_t size) {
        // Checked before the bytes are touched, so an entry that passes here can be run later
        // without testing against the file's size.
        if (offset + size > total)
            return false;
        const char* p = d.constData() + offset;
        const void* nul = std::memchr(p, 0, size);
        if (!nul)
            return false;
        // Includes the closing zero. A 10-byte entry named "AB" has its spec bytes at offset + 3,
        // 7 bytes long.
        const size_t nameLen = size_t(static_cast<const char*>(nul) - p) + 1;
        if (number == 0 && infoName.isNull())
            infoName = QString::fromLatin1(p, qsizetype(nameLen - 1)).trimmed();
        index.push_back(Entry{number, uint32_t(offset + nameLen), uint32_t(size - nameLen)});
        return true;
    };
    bool damaged = false;
    if (font->m_form == Form::Shapes) {
        r.u16(); // first number
        r.u16(); // last number
        const uint16_t count = r.u16();
        // Tested before the list is allocated and read, so the count cannot exceed what the file
        // holds.
        if (!r.ok || !r.has(size_t(count) * 4))
            return fail(tr("damaged (its index is cut short)"));
        std::vector<std::pair<uint16_t, uint16_t>> heads(count);
        for (auto& h : heads) {
            h.first = r.u16();
            h.second = r.u16();
        }
        // The shapes lie one after another in the order of the heads, so each offset is the sum of
        // the sizes before it: with sizes 5 and 7 the second shape starts 5 bytes after the first.
        size_t offset = r.pos;
        for (const auto& h : heads) {
            if (!addEntry(h.first, offset, h.second)) {
                damaged = true;
                break;
            }
            offset += h.second;
        }
    } else if (font->m_form == Form::Unicode) {
        const uint32_t count = r.u32();
        const uint16_t infoSize = r.u16();
        // The header entry has no number of its own in this layout; it is filed under 0, where the
        // other forms keep theirs.
        if (!r.ok || !addEntry(0, r.pos, infoSize))
            return fail(tr("damaged (its header is cut short)"));
        r.pos += infoSize;
        // The count holds the header's entry; a last entry beyond it is read too when
        // the file has one.
        for (uint32_t i = 1; i <= count && r.has(4); ++i) {
            const uint16_t number = r.u16();
            const uint16_t size = r.u16();
            if (!addEntry(number, r.pos, size)) {
                // With a count of 3, a bad entry at i = 2 makes the font damaged, while one at i =
                // 3 lies beyond the counted entries and is dropped.
                damaged = i < count;
                break;
            }
            r.pos += size;
        }
    } else {
        r.u16(); // size of the header's fields
        const uint16_t count = r.u16();
        const uint16_t ranges = r.u16();
        // Four bytes per lead byte range and eight per index slot: 2 ranges and 3 slots need 32
        // bytes.
        if (!r.ok || !r.has(size_t(ranges) * 4 + size_t(count) * 8))
            return fail(tr("damaged (its index is cut short)"));
        for (uint16_t i = 0; i < ranges; ++i) {
            const uint16_t lo = r.u16();
            const uint16_t hi = r.u16();
            font->m_ranges.emplace_back(lo, hi);
        }
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t number = r.u16();
            const uint16_t size = r.u16();
            const uint32_t offset = r.u32();
            if (number == 0 && size == 0)
                continue; // an unused slot
            // Here each slot gives its own offset, counted from the start of the file, so shapes
            // may lie in any order.
            if (!addEntry(number, offset, size)) {
                damaged = true;
                break;
            }
        }
    }
    if (damaged)
        return fail(tr("damaged (a shape lies outside the file)"));
    // Stable, so that entries with the same number keep their file order. find(0) then returns the
    // same entry that infoName came from, and the removal of duplicates below keeps the first.
    std::stable_sort(index.begin(), index.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });
    // Shape 0 describes the font: its name, then above, below and modes (Unicode fonts:
    // encoding and embedding follow; big fonts: height, 0, modes, width).
    const Entry* info = font->find(0);
    if (!info && font->m_form != Form::Shapes)
        return fail(tr("holds shapes, not a font"));
    if (!info) {
        // A shape file: shapes in their own units, no font header.
        if (index.empty())
            return fail(tr("not a shape font"));
        font->m_isFont = false;
    } else {
        const auto* ib = reinterpret_cast<const uint8_t*>(d.constData()) + info->offset;
        if (info->size < 2)
            return fail(tr("damaged (its header is cut short)"));
        font->m_height = ib[0];
        font->m_below = ib[1];
        font->m_modes = info->size > 2 ? ib[2] : 0;
        if (font->m_form == Form::Big) {
            font->m_below = 0.0;
            if (info->size > 3 && ib[1] == 0)
                font->m_widthUnits = ib[3];
        }
        // decode() and the extended subshapes divide by the height.
        if (!(font->m_height > 0.0))
            return fail(tr("damaged (its height is 0)"));
        font->m_name = infoName;
    }
    // Duplicate numbers: the first entry counts.
    index.erase(
        std::unique(index.begin(), index.end(), [](const Entry& a, const Entry& b) { return a.number == b.number; }),
        index.end());
    // Sized after the duplicates are gone, since slot i belongs to m_index[i].
    font->m_glyphs.reset(new std::atomic<gi::StrokeGlyph*>[index.size()]);
    for (size_t i = 0; i < index.size(); ++i)
        font->m_glyphs[i].store(nullptr, std::memory_order_relaxed);
    return font;
}

} // namespace cad::text
