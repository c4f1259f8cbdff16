// Kept records of the fixed types (records the reader could not read): the versions whose
// own data is laid out as in 2007, and the walkers of those laid out otherwise. Checked
// against the reader of each kind: before 2007 the texts lie inside the data and colours
// take another form; fields 2007 has that a version lacks are written with the values the
// reader gives an object of that version, fields it has no place for are left out.

#include "cad/Error.h"
#include "cad/db/Dimension.h"
#include "cad/db/Spline.h"
#include "cad/db/SymbolTables.h"
#include "cad/dwg/DwgBitWriter.h"
#include "cad/dwg/DwgDimStyleFields.h"
#include "cad/dwg/DwgKeptKinds.h"
#include "cad/dwg/DwgObjectTypes.h"
#include "cad/dwg/DwgUtil.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace cad::dwg {

namespace dwg_kept_fixed {

using Field = KeptConversion::Field;
using V = FileVersion;

constexpr unsigned kNullHard = 5; // a hard pointer, the code 2007 gives the handles it adds

// Bits written in place of [begin, end).
template <class Write>
Field rewritten(uint64_t begin, uint64_t end, Write&& write)
{
    BitWriter w;
    write(w);
    Field f;
    f.begin = begin;
    f.end = end;
    f.put = QByteArray(reinterpret_cast<const char*>(w.data()), qsizetype(w.sizeBytes()));
    f.putBits = w.pos();
    if (f.putBits == 0)
        f.drop = true;
    return f;
}

template <class Write>
Field inserted(uint64_t at, Write&& write)
{
    return rewritten(at, at, std::forward<Write>(write));
}

Field dropped(uint64_t begin, uint64_t end)
{
    Field f;
    f.begin = begin;
    f.end = end;
    f.drop = true;
    return f;
}

// A text: inside the data before 2007, in the text stream after.
bool text(BitReader& r, V v, KeptFields& f) { return v >= V::R2007 || keptInlineText(r, f); }

// A colour: an index before 2004 (the true-colour form in 2007); then the true-colour form,
// whose names lie inside the data before 2007.
bool color(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2004) {
        Field c;
        c.begin = r.pos();
        c.colorIndex = r.BS();
        c.end = r.pos();
        if (c.colorIndex > 257)
            return false;
        f.push_back(c);
        return true;
    }
    r.BS();
    r.BL();
    const unsigned flags = r.RC();
    if (v >= V::R2007)
        return true;
    return (!(flags & 1) || keptInlineText(r, f)) && (!(flags & 2) || keptInlineText(r, f));
}

// The start of a table record: its name, whether it is referenced and whether it depends on
// an external reference, with the reference's index (before 2007 that index comes first and
// always; the record is written referenced, as the writer writes them).
bool tableEntry(BitReader& r, V v, KeptFields& f)
{
    if (!text(r, v, f))
        return false;
    if (v >= V::R2007) {
        r.B();
        if (r.B())
            r.BS();
        return true;
    }
    const uint64_t from = r.pos();
    r.B();
    const unsigned index = r.BS();
    const bool dependent = r.B();
    f.push_back(rewritten(from, r.pos(), [&](BitWriter& w) {
        w.B(true);
        w.B(dependent);
        if (dependent)
            w.BS(uint16_t(index));
    }));
    return true;
}

bool appid(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!tableEntry(r, v, f))
        return false;
    r.RC();
    return r.remaining() == 0;
}

bool textStyle(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!tableEntry(r, v, f))
        return false;
    r.B();
    r.B();
    r.BD();
    r.BD();
    r.BD();
    r.RC();
    r.BD();
    return text(r, v, f) && text(r, v, f) && r.remaining() == 0;
}

// A UCS: the name, then origin, axes, elevation and two types (as 2007 has them from 2000 on).
bool ucs(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!tableEntry(r, v, f))
        return false;
    r.BD3();
    r.BD3v();
    r.BD3v();
    r.BD();
    r.BS();
    r.BS();
    return r.remaining() == 0;
}

// A layer: flags (whose "off" an older file keeps as a negative colour index) and colour;
// 2007 adds a material handle before the linetype (and 2000 a plot style handle).
bool layer(BitReader& r, KeptConversion& out)
{
    const auto v = V(out.dataVersion);
    if (v >= V::R2007)
        return true;
    KeptFields& f = out.fields;
    const size_t nameField = f.size();
    if (!tableEntry(r, v, f))
        return false;
    const uint64_t flagsAt = r.pos();
    unsigned flags;
    if (v < V::R2000) {
        // Four bits (frozen, on, frozen in new viewports, locked); weight by default, plotted
        // unless it is Defpoints.
        const bool frozen = r.B();
        r.B();
        const bool vpdflt = r.B();
        const bool locked = r.B();
        const bool defpoints =
            f.size() > nameField && f[nameField].text.compare(QLatin1String("Defpoints"), Qt::CaseInsensitive) == 0;
        flags = (frozen ? 1u : 0u) | (vpdflt ? 4u : 0u) | (locked ? 8u : 0u) | (defpoints ? 0u : 16u)
                | unsigned(lineWeightToIndex(-3)) << 5;
    } else {
        flags = r.BS();
    }
    const uint64_t colorAt = r.pos();
    if (v < V::R2004) {
        const int index = r.BSs();
        if (index < -256 || index > 257)
            return false;
        if (index < 0)
            flags |= 2;
        if (v < V::R2000 || index < 0)
            f.push_back(rewritten(flagsAt, colorAt, [&](BitWriter& w) { w.BS(uint16_t(flags)); }));
        Field c;
        c.begin = colorAt;
        c.end = r.pos();
        c.colorIndex = std::abs(index);
        f.push_back(c);
    } else if (!color(r, v, f)) {
        return false;
    }
    if (v < V::R2000)
        out.handleInserts.push_back({1, kNullHard}); // the plot style
    out.handleInserts.push_back({v < V::R2000 ? 1u : 2u, kNullHard});
    return r.remaining() == 0;
}

// A block record of 2004 (earlier ones name their first and last entity instead of listing
// them): 2007 adds the insert units, whether it explodes and its scaling.
bool blockRecord(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!tableEntry(r, v, f))
        return false;
    for (int i = 0; i < 5; ++i)
        r.B();
    r.BL();
    r.BD3();
    if (!text(r, v, f))
        return false;
    while (r.RC() != 0) {
    }
    if (!text(r, v, f))
        return false;
    const uint32_t preview = r.BL();
    if (uint64_t(preview) * 8 > r.remaining())
        return false;
    r.skip(uint64_t(preview) * 8);
    f.push_back(inserted(r.pos(), [](BitWriter& w) {
        w.BS(0);
        w.B(true);
        w.RC(0);
    }));
    return r.remaining() == 0;
}

// A linetype: before 2007 a 256-byte area of 8-bit texts follows the dashes, in 2007 a
// 512-byte area of 16-bit texts only when a dash has one. Only texts of plain ASCII are
// taken; each text dash then names its text by its place in the new area.
bool linetype(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!tableEntry(r, v, f) || !text(r, v, f))
        return false;
    r.BD();
    r.RC();
    const unsigned dashes = r.RC();
    struct Dash {
        uint64_t numberAt, numberEnd;
        int number;
        bool text;
    };
    std::vector<Dash> list;
    for (unsigned i = 0; i < dashes; ++i) {
        r.BD();
        Dash d;
        d.numberAt = r.pos();
        d.number = r.BS();
        d.numberEnd = r.pos();
        r.RD();
        r.RD();
        r.BD();
        r.BD();
        d.text = r.BS() & 2;
        list.push_back(d);
    }
    const uint64_t areaAt = r.pos();
    QByteArray area;
    if (r.remaining() >= 256 * 8) {
        area.resize(256);
        r.bytes(reinterpret_cast<uint8_t*>(area.data()), 256);
    }
    if (r.remaining() != 0)
        return false;
    QByteArray wide;
    for (const Dash& d : list) {
        if (!d.text)
            continue;
        if (d.number < 0 || d.number >= area.size())
            return false;
        const int place = int(wide.size());
        for (int k = d.number; k < area.size() && area[k]; ++k) {
            if (uint8_t(area[k]) >= 0x80)
                return false;
            wide.append(area[k]);
            wide.append('\0');
        }
        wide.append(2, '\0');
        f.push_back(rewritten(d.numberAt, d.numberEnd, [&](BitWriter& w) { w.BS(uint16_t(place)); }));
    }
    if (wide.size() > 512)
        return false;
    if (wide.isEmpty()) {
        if (!area.isEmpty())
            f.push_back(dropped(areaAt, r.pos()));
        return true;
    }
    wide.resize(512, '\0');
    f.push_back(rewritten(areaAt, r.pos(), [&](BitWriter& w) { w.bytes(wide.constData(), 512); }));
    return true;
}

// A dictionary: before 2000 without its cloning flag (R13 also without the hard-owner flag),
// its names inside the data before 2007.
bool dictionary(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    const uint32_t names = r.BL();
    const uint64_t at = r.pos();
    if (v <= V::R14) {
        const unsigned hard = v == V::R14 ? r.RC() : 0;
        f.push_back(rewritten(at, r.pos(), [&](BitWriter& w) {
            w.BS(1);
            w.RC(uint8_t(hard));
        }));
    } else {
        r.BS();
        r.RC();
    }
    if (names > r.remaining() / 16)
        return false;
    for (uint32_t i = 0; i < names; ++i)
        if (!keptInlineText(r, f))
            return false;
    return r.remaining() == 0;
}

bool group(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!text(r, v, f))
        return false;
    r.BS();
    r.BS();
    r.BL();
    return r.remaining() == 0;
}

bool dictionaryVar(BitReader& r, V v, KeptFields& f)
{
    r.RC();
    return text(r, v, f) && r.remaining() == 0;
}

bool scale(BitReader& r, V v, KeptFields& f)
{
    r.BS();
    if (!text(r, v, f))
        return false;
    r.BD();
    r.BD();
    r.B();
    return r.remaining() == 0;
}

// A multi-line style: name, description, flags, fill colour, angles and its elements
// (offset, colour, linetype index); 2018 names the linetypes by handle.
bool mlineStyle(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (!text(r, v, f) || !text(r, v, f))
        return false;
    r.BS();
    if (!color(r, v, f))
        return false;
    r.BD();
    r.BD();
    const unsigned lines = r.RC();
    for (unsigned i = 0; i < lines; ++i) {
        r.BD();
        if (!color(r, v, f))
            return false;
        r.BS();
    }
    return r.remaining() == 0;
}

// A layout of 2004: its plot settings and layout data; 2007 adds a visual style handle
// after the plot view.
bool layout(BitReader& r, KeptConversion& out)
{
    const auto v = V(out.dataVersion);
    if (v >= V::R2007)
        return true;
    KeptFields& f = out.fields;
    if (!text(r, v, f) || !text(r, v, f))
        return false;
    r.BS();
    for (int i = 0; i < 6; ++i)
        r.BD();
    if (!text(r, v, f))
        return false;
    r.BD();
    r.BD();
    r.BS();
    r.BS();
    r.BS();
    for (int i = 0; i < 4; ++i)
        r.BD();
    r.BD();
    r.BD();
    if (!text(r, v, f))
        return false;
    r.BS();
    r.BD();
    r.BD();
    r.BD();
    r.BS();
    r.BS();
    r.BS();
    if (!text(r, v, f))
        return false;
    r.BS();
    r.BS();
    r.BD3();
    r.RD2();
    r.RD2();
    r.BD3();
    r.BD3v();
    r.BD3v();
    r.BD();
    r.BS();
    r.BD3();
    r.BD3();
    r.BL();
    out.handleInserts.push_back({1, kNullHard});
    return r.remaining() == 0;
}

// A field of a dimension style that 2007 has and older files lack, with its value by default.
void writeDimDefault(BitWriter& w, const DimStyleField& d)
{
    const db::ResBuf v = db::DimStyleTableRecord::defaultDimVar(QLatin1String(d.name));
    switch (d.form) {
    case DimForm::B: w.B(v.getInt64() != 0); break;
    case DimForm::BS: w.BS(uint16_t(v.getInt64())); break;
    case DimForm::BD: w.BD(v.getDouble()); break;
    case DimForm::CMC:
        w.BS(0);
        w.BL(colorFromIndex(int(v.getInt64())).packed());
        w.RC(0);
        break;
    default: break;
    }
}

// A dimension style of 2000 or 2004 (its texts inside the data, its colours an index
// before 2004); the fields 2007 adds (the fixed extension lines, the jog angle, the text
// fill, the arc symbol) go in with their values by default, its linetype handles as null.
bool dimStyle2000(BitReader& r, KeptConversion& out)
{
    const auto v = V(out.dataVersion);
    KeptFields& f = out.fields;
    if (!tableEntry(r, v, f))
        return false;
    std::vector<const DimStyleField*> added; // before the next field of the file
    auto putAdded = [&] {
        if (added.empty())
            return;
        f.push_back(inserted(r.pos(), [&](BitWriter& w) {
            for (const DimStyleField* d : added)
                writeDimDefault(w, *d);
        }));
        added.clear();
    };
    for (const DimStyleField& d : kDimStyleFields) {
        if (!dimStyleDataIn(d, V::R2007))
            continue;
        if (!dimStyleDataIn(d, v)) {
            added.push_back(&d);
            continue;
        }
        putAdded();
        switch (d.form) {
        case DimForm::T:
            if (!text(r, v, f))
                return false;
            break;
        case DimForm::CMC:
            if (!color(r, v, f))
                return false;
            break;
        case DimForm::B: r.B(); break;
        case DimForm::BS: r.BS(); break;
        case DimForm::BD: r.BD(); break;
        default: return false;
        }
    }
    putAdded();
    r.B();
    for (const DimStyleField& d : kDimStyleFields)
        if (dimStyleHandleIn(d, V::R2007) && !dimStyleHandleIn(d, v))
            out.handleInserts.push_back({6, kNullHard});
    return r.remaining() == 0;
}

// A text of the text stream of 2007 and later (a length, then UTF-16 units).
void skipStreamText(BitReader& s) { s.skip(uint64_t(s.BS()) * 16); }

// A dimension style of 2010 and later: the fields 2007 has no place for (the text direction,
// the alternate and main sub-unit factors, and their suffixes, the last texts of the
// record) are left out.
bool dimStyle2010(BitReader& r, KeptConversion& out)
{
    const auto v = V(out.dataVersion);
    r.B();
    if (r.B())
        r.BS();
    int ownTexts = 1; // the name
    int laterTexts = 0;
    uint64_t dropFrom = UINT64_MAX;
    for (const DimStyleField& d : kDimStyleFields) {
        if (!dimStyleDataIn(d, v))
            continue;
        const bool in2007 = dimStyleDataIn(d, V::R2007);
        if (!in2007 && dropFrom == UINT64_MAX)
            dropFrom = r.pos();
        if (in2007 && dropFrom != UINT64_MAX) {
            out.fields.push_back(dropped(dropFrom, r.pos()));
            dropFrom = UINT64_MAX;
        }
        switch (d.form) {
        case DimForm::T: ++(in2007 ? ownTexts : laterTexts); break; // in the text stream
        case DimForm::CMC: {
            r.BS();
            r.BL();
            const unsigned flags = r.RC();
            ownTexts += (flags & 1 ? 1 : 0) + (flags & 2 ? 1 : 0);
            break;
        }
        case DimForm::B: r.B(); break;
        case DimForm::BS: r.BS(); break;
        case DimForm::BD: r.BD(); break;
        default: return false;
        }
    }
    if (dropFrom != UINT64_MAX)
        out.fields.push_back(dropped(dropFrom, r.pos()));
    r.B();
    if (r.remaining() != 0 || out.layout.textsEnd <= out.layout.textsBegin)
        return false;
    // The texts 2007 keeps come first: the name, the suffixes of 2000 and the colours' names.
    BitReader s(r.data(), r.sizeBytes());
    s.setEnd(out.layout.textsEnd);
    s.setPos(out.layout.textsBegin);
    for (int i = 0; i < ownTexts; ++i)
        skipStreamText(s);
    out.ownTextsEnd = s.pos();
    for (int i = 0; i < laterTexts; ++i)
        skipStreamText(s);
    return s.remaining() == 0 && out.ownTextsEnd > out.layout.textsBegin;
}

// ---- entities

bool zeroBits(double d) { return d == 0.0 && !std::signbit(d); }

// The text part before 2000: every field stored, in doubles; written in the form of 2000,
// whose data flags leave out those of the usual value.
bool textPart13(BitReader& r, KeptFields& f)
{
    const uint64_t at = r.pos();
    const double elevation = r.BD();
    const ge::Point2d ins = r.RD2(), align = r.RD2();
    const ge::Vector3d normal = r.BD3v();
    const double thick = r.BD(), oblique = r.BD(), rotation = r.BD(), height = r.BD(), width = r.BD();
    const uint64_t textAt = r.pos();
    KeptFields texts;
    if (!keptInlineText(r, texts))
        return false;
    const uint64_t tailAt = r.pos();
    const int generation = r.BS();
    int horz = r.BS(), vert = r.BS();
    if (horz > 5)
        horz = 0;
    if (vert > 3)
        vert = 0;
    const bool alignDefault = zeroBits(align.x) && zeroBits(align.y); // left out, it reads as (0,0)
    const unsigned df = (zeroBits(elevation) ? 0x01 : 0) | (alignDefault ? 0x02 : 0) | (zeroBits(oblique) ? 0x04 : 0)
                        | (zeroBits(rotation) ? 0x08 : 0) | (width == 1.0 ? 0x10 : 0) | (generation == 0 ? 0x20 : 0)
                        | (horz == 0 ? 0x40 : 0) | (vert == 0 ? 0x80 : 0);
    f.push_back(rewritten(at, textAt, [&](BitWriter& w) {
        w.RC(uint8_t(df));
        if (!(df & 0x01))
            w.RD(elevation);
        w.RD2(ins);
        if (!(df & 0x02))
            w.DD2(align, ins);
        w.BE(normal);
        w.BT(thick);
        if (!(df & 0x04))
            w.RD(oblique);
        if (!(df & 0x08))
            w.RD(rotation);
        w.RD(height);
        if (!(df & 0x10))
            w.RD(width);
    }));
    f.push_back(texts.front());
    f.push_back(rewritten(tailAt, r.pos(), [&](BitWriter& w) {
        if (!(df & 0x20))
            w.BSs(generation);
        if (!(df & 0x40))
            w.BSs(horz);
        if (!(df & 0x80))
            w.BSs(vert);
    }));
    return true;
}

// The text part of a text, attribute or definition before its tag (2000 and later): the
// data flags say which fields are stored.
bool textPart(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2000)
        return textPart13(r, f);
    const unsigned df = r.RC();
    if (!(df & 0x01))
        r.RD();
    const ge::Point2d ins = r.RD2();
    if (!(df & 0x02))
        r.DD2(ins);
    r.BE(v);
    r.BT(v);
    if (!(df & 0x04))
        r.RD();
    if (!(df & 0x08))
        r.RD();
    r.RD();
    if (!(df & 0x10))
        r.RD();
    if (!text(r, v, f))
        return false;
    if (!(df & 0x20))
        r.BS();
    if (!(df & 0x40))
        r.BS();
    if (!(df & 0x80))
        r.BS();
    return true;
}

bool textEntity(BitReader& r, V v, KeptFields& f) { return v >= V::R2007 || textPart(r, v, f); }

// The entity that begins a block: the block's name.
bool blockBegin(BitReader& r, V v, KeptFields& f) { return text(r, v, f) && r.remaining() == 0; }

// Attributes and their definitions: the text part, the tag, field length and flags; 2007
// adds the lock of the position, 2010 class versions (and 2018 the kind, only single-line
// ones being taken), which 2007 has no place for.
bool attribute(BitReader& r, V v, KeptFields& f, bool definition)
{
    if (!textPart(r, v, f))
        return false;
    if (v >= V::R2010) {
        const uint64_t at = r.pos();
        r.RC();
        if (v >= V::R2018 && r.RC() > 1)
            return false;
        f.push_back(dropped(at, r.pos()));
    }
    if (!text(r, v, f))
        return false;
    r.BS();
    r.RC();
    if (v < V::R2007)
        f.push_back(inserted(r.pos(), [](BitWriter& w) { w.B(false); }));
    else
        r.B();
    if (definition) {
        if (v >= V::R2010) {
            const uint64_t at = r.pos();
            r.RC();
            f.push_back(dropped(at, r.pos()));
        }
        if (!text(r, v, f))
            return false;
    }
    return r.remaining() == 0;
}

bool attrib(BitReader& r, V v, KeptFields& f) { return attribute(r, v, f, false); }
bool attdef(BitReader& r, V v, KeptFields& f) { return attribute(r, v, f, true); }

// The common dimension data: from 2010 on a class version first; before 2007 the text
// inside, and without the three flags 2007 has before the block's position; before 2000
// also without the text's attachment, line spacing and the measurement.
bool dimension(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2010) {
        const uint64_t at = r.pos();
        r.RC();
        f.push_back(dropped(at, r.pos()));
        return true;
    }
    if (v >= V::R2007)
        return true;
    r.BD3v();
    r.RD2();
    r.BD();
    r.RC();
    if (!text(r, v, f))
        return false;
    r.BD();
    r.BD();
    r.BD3();
    r.BD();
    if (v < V::R2000) {
        // Attachment, line spacing and measurement, as the reader leaves them.
        const auto d = db::RotatedDimension::createObject();
        f.push_back(inserted(r.pos(), [&](BitWriter& w) {
            w.BSs(d->textAttachment());
            w.BSs(d->textLineSpacingStyle());
            w.BD(d->textLineSpacingFactor());
            w.BD(d->storedMeasurement());
            w.bits(0, 3);
        }));
        return true;
    }
    r.BS();
    r.BS();
    r.BD();
    r.BD();
    f.push_back(inserted(r.pos(), [](BitWriter& w) { w.bits(0, 3); }));
    return true;
}

// Thickness and extrusion: before 2000 plain doubles, after one bit for 0 and for (0,0,1).
void thickness(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2000) {
        r.BT(v);
        return;
    }
    const uint64_t at = r.pos();
    const double t = r.BD();
    f.push_back(rewritten(at, r.pos(), [&](BitWriter& w) { w.BT(t); }));
}

void extrusion(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2000) {
        r.BE(v);
        return;
    }
    const uint64_t at = r.pos();
    const ge::Vector3d n = r.BD3v();
    f.push_back(rewritten(at, r.pos(), [&](BitWriter& w) { w.BE(n); }));
}

// Arcs and circles: centre, radius, thickness, extrusion (and the angles).
bool arc(BitReader& r, V v, KeptFields& f)
{
    r.BD3();
    r.BD();
    thickness(r, v, f);
    extrusion(r, v, f);
    return true;
}

bool point(BitReader& r, V v, KeptFields& f)
{
    r.BD3();
    thickness(r, v, f);
    extrusion(r, v, f);
    return true;
}

// Solids and traces: thickness, elevation, four corners, extrusion.
bool solid(BitReader& r, V v, KeptFields& f)
{
    thickness(r, v, f);
    r.BD();
    for (int i = 0; i < 4; ++i)
        r.RD2();
    extrusion(r, v, f);
    return true;
}

// A line before 2000: two points of three doubles; after, the second as differences to the
// first and the heights only when not zero.
bool line(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2000)
        return true;
    const uint64_t at = r.pos();
    const ge::Point3d a = r.BD3(), b = r.BD3();
    const double t = r.BD();
    const ge::Vector3d n = r.BD3v();
    f.push_back(rewritten(at, r.pos(), [&](BitWriter& w) {
        const bool zZero = zeroBits(a.z) && zeroBits(b.z);
        w.B(zZero);
        w.RD(a.x);
        w.DD(b.x, a.x);
        w.RD(a.y);
        w.DD(b.y, a.y);
        if (!zZero) {
            w.RD(a.z);
            w.DD(b.z, a.z);
        }
        w.BT(t);
        w.BE(n);
    }));
    return r.remaining() == 0;
}

// A 3D face before 2000: four corners of three doubles and the invisible edges; after, the
// corners as differences to the one before and the edges only when there are any.
bool face(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2000)
        return true;
    const uint64_t at = r.pos();
    ge::Point3d c[4];
    for (auto& p : c)
        p = r.BD3();
    const int invisible = r.BSs();
    f.push_back(rewritten(at, r.pos(), [&](BitWriter& w) {
        const bool zZero = zeroBits(c[0].z);
        w.B(invisible == 0);
        w.B(zZero);
        w.RD(c[0].x);
        w.RD(c[0].y);
        if (!zZero)
            w.RD(c[0].z);
        for (int i = 1; i < 4; ++i) {
            w.DD(c[i].x, c[i - 1].x);
            w.DD(c[i].y, c[i - 1].y);
            w.DD(c[i].z, c[i - 1].z);
        }
        if (invisible != 0)
            w.BSs(invisible);
    }));
    return r.remaining() == 0;
}

// A 2D vertex: from 2010 on an identifier after its bulge.
bool vertex2d(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2010)
        return true;
    r.RC();
    r.BD3();
    if (!(r.BD() < 0))
        r.BD();
    r.BD();
    const uint64_t at = r.pos();
    r.BL();
    f.push_back(dropped(at, r.pos()));
    return true;
}

// A light polyline: from 2010 on, with flag 1024, vertex identifiers after the bulges.
bool lwPolyline(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2010)
        return true;
    const uint64_t flagsAt = r.pos();
    const unsigned flags = r.BS();
    if (!(flags & 1024))
        return true;
    f.push_back(rewritten(flagsAt, r.pos(), [&](BitWriter& w) { w.BS(uint16_t(flags & ~1024u)); }));
    if (flags & 4)
        r.BD();
    if (flags & 8)
        r.BD();
    if (flags & 2)
        r.BD();
    if (flags & 1)
        r.BD3v();
    const uint32_t points = r.BL();
    const uint32_t bulges = flags & 16 ? r.BL() : 0;
    const uint64_t idsAt = r.pos();
    const uint32_t ids = r.BL();
    f.push_back(dropped(idsAt, r.pos()));
    if (flags & 32)
        r.BL();
    if ((uint64_t(points) + bulges + ids) * 2 > r.remaining())
        return false;
    ge::Point2d p;
    for (uint32_t i = 0; i < points; ++i)
        p = i == 0 ? r.RD2() : r.DD2(p);
    for (uint32_t i = 0; i < bulges; ++i)
        r.BD();
    const uint64_t from = r.pos();
    for (uint32_t i = 0; i < ids; ++i)
        r.BL();
    f.push_back(dropped(from, r.pos()));
    return true;
}

// A leader: from 2010 on without the size of its annotation's box, which 2007 has after
// the annotation offset (written as zero, as the writer writes a leader of 2010).
bool leader(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2010)
        return true;
    r.B();
    r.BS();
    r.BS();
    const uint32_t points = r.BL();
    if (uint64_t(points) * 6 > r.remaining())
        return false;
    for (uint32_t i = 0; i < points; ++i)
        r.BD3();
    r.BD3();
    for (int i = 0; i < 4; ++i)
        r.BD3v();
    f.push_back(inserted(r.pos(), [](BitWriter& w) {
        w.BD(0.0);
        w.BD(0.0);
    }));
    return true;
}

// A tolerance: R13 and R14 first hold a height and a gap the reader passes over; the text
// lies inside the data before 2007.
bool tolerance(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    if (v <= V::R14) {
        const uint64_t at = r.pos();
        r.BS();
        r.BD();
        r.BD();
        f.push_back(dropped(at, r.pos()));
    }
    r.BD3();
    r.BD3v();
    r.BD3v();
    return text(r, v, f) && r.remaining() == 0;
}

// The multi-line text: before 2007 without the height of its rectangle and with its text
// inside the data, before 2000 without the line spacing, before 2004 without the
// background fields (written as a text of that version reads); a fill the reader cannot
// take is left out.
bool mtext(BitReader& r, V v, KeptFields& f)
{
    if (v >= V::R2007)
        return true;
    r.BD3();
    r.BD3();
    r.BD3();
    r.BD();
    KeptConversion::Field height;
    height.begin = height.end = r.pos();
    height.zeroDouble = true;
    f.push_back(height);
    r.BD();
    r.BS();
    r.BS();
    r.BD();
    r.BD();
    if (!keptInlineText(r, f))
        return false;
    if (v < V::R2000) {
        f.push_back(inserted(r.pos(), [](BitWriter& w) {
            w.BS(1);
            w.BD(1.0);
            w.B(false);
        }));
    } else {
        r.BS();
        r.BD();
        r.B();
    }
    if (v < V::R2004) {
        f.push_back(inserted(r.pos(), [](BitWriter& w) { w.BL(0); }));
        return r.remaining() == 0;
    }
    const uint64_t bgAt = r.pos();
    const uint32_t bg = r.BL();
    if (!(bg & 1))
        return r.remaining() == 0;
    // A fill that does not parse is left out, as the reader leaves it out; what follows a
    // fill has no place.
    const uint64_t end = r.pos() + r.remaining();
    try {
        KeptFields names;
        r.BD();
        if (color(r, v, names)) {
            r.BL();
            f.insert(f.end(), names.begin(), names.end());
            if (r.remaining() > 0)
                f.push_back(dropped(r.pos(), end));
            return true;
        }
    } catch (const Error&) {
    }
    f.push_back(rewritten(bgAt, end, [&](BitWriter& w) { w.BL(bg & ~1u); }));
    return true;
}

// The gradient of a hatch: 2000 has none (written as no gradient, as the writer writes
// one), 2004 keeps its colours' names and its name inside the data.
bool hatchGradient(BitReader& r, V v, KeptFields& f)
{
    if (v < V::R2004) {
        f.push_back(inserted(r.pos(), [](BitWriter& w) {
            w.BL(0);
            w.BL(0);
            w.BD(0.0);
            w.BD(0.0);
            w.BL(0);
            w.BD(0.0);
            w.BL(0);
        }));
        Field name;
        name.begin = name.end = r.pos();
        f.push_back(name);
        return true;
    }
    r.BL();
    r.BL();
    r.BD();
    r.BD();
    r.BL();
    r.BD();
    const uint32_t colors = r.BL();
    if (uint64_t(colors) * 4 > r.remaining())
        return false;
    for (uint32_t i = 0; i < colors; ++i) {
        r.BD();
        if (!color(r, v, f))
            return false;
    }
    return text(r, v, f);
}

// The boundary paths of a hatch of 2013 and later, whose spline edges end with fit points
// and tangents that 2007 has no place for.
bool hatchPaths(BitReader& r, KeptFields& f)
{
    r.B();
    r.B();
    const uint32_t paths = r.BL();
    if (uint64_t(paths) * 4 > r.remaining())
        return false;
    for (uint32_t p = 0; p < paths; ++p) {
        const uint32_t type = r.BL();
        if (!(type & 2)) {
            const uint32_t edges = r.BL();
            if (uint64_t(edges) * 8 > r.remaining())
                return false;
            for (uint32_t k = 0; k < edges; ++k) {
                switch (r.RC()) {
                case 1:
                    r.RD2();
                    r.RD2();
                    break;
                case 2:
                    r.RD2();
                    r.BD();
                    r.BD();
                    r.BD();
                    r.B();
                    break;
                case 3:
                    r.RD2();
                    r.RD2();
                    r.BD();
                    r.BD();
                    r.BD();
                    r.B();
                    break;
                case 4: {
                    r.BL();
                    const bool rational = r.B();
                    r.B();
                    const uint32_t knots = r.BL();
                    const uint32_t controls = r.BL();
                    if ((uint64_t(knots) + controls) * 2 > r.remaining())
                        return false;
                    for (uint32_t i = 0; i < knots; ++i)
                        r.BD();
                    for (uint32_t i = 0; i < controls; ++i) {
                        r.RD2();
                        if (rational)
                            r.BD();
                    }
                    const uint64_t at = r.pos();
                    const uint32_t fit = r.BL();
                    if (uint64_t(fit) * 128 > r.remaining())
                        return false;
                    for (uint32_t i = 0; i < fit; ++i)
                        r.RD2();
                    if (fit) {
                        r.RD2();
                        r.RD2();
                    }
                    f.push_back(dropped(at, r.pos()));
                    break;
                }
                default: return false;
                }
            }
        } else {
            const bool bulges = r.B();
            r.B();
            const uint32_t n = r.BL();
            if (uint64_t(n) * 128 > r.remaining())
                return false;
            for (uint32_t i = 0; i < n; ++i) {
                r.RD2();
                if (bulges)
                    r.BD();
            }
        }
        r.BL();
    }
    return true;
}

bool hatch(BitReader& r, V v, KeptFields& f)
{
    if (v == V::R2007 || v == V::R2010)
        return true;
    if (v < V::R2007) {
        if (!hatchGradient(r, v, f))
            return false;
        r.BD();
        r.BD3v();
        return text(r, v, f);
    }
    if (!hatchGradient(r, v, f))
        return false;
    r.BD();
    r.BD3v();
    return hatchPaths(r, f);
}

// Own data laid out as in 2007: the layout is not walked.
constexpr KeptFieldWalker kAsIs = nullptr;

constexpr KeptKind kObjectKinds[] = {
    {"BLOCK_RECORD", V::R2004, V::R2018, blockRecord, nullptr, kTypeBlockHeader},
    {"LAYER", V::R13, V::R2018, nullptr, layer, kTypeLayer},
    {"STYLE", V::R13, V::R2018, textStyle, nullptr, kTypeStyle},
    {"LTYPE", V::R13, V::R2018, linetype, nullptr, kTypeLtype},
    {"VIEW", V::R2010, V::R2018, kAsIs, nullptr, kTypeView},
    {"UCS", V::R2000, V::R2018, ucs, nullptr, kTypeUcs},
    {"VPORT", V::R2010, V::R2018, kAsIs, nullptr, kTypeVport},
    {"APPID", V::R13, V::R2018, appid, nullptr, kTypeAppid},
    {"DIMSTYLE", V::R2000, V::R2004, nullptr, dimStyle2000, kTypeDimstyle},
    {"DIMSTYLE", V::R2010, V::R2018, nullptr, dimStyle2010, kTypeDimstyle},
    {"DICTIONARY", V::R13, V::R2018, dictionary, nullptr, kTypeDictionary},
    {"ACDBDICTIONARYWDFLT", V::R13, V::R2018, dictionary},
    {"XRECORD", V::R2010, V::R2018, kAsIs, nullptr, kTypeXrecord},
    {"GROUP", V::R13, V::R2018, group, nullptr, kTypeGroup},
    {"MLINESTYLE", V::R13, V::R2013, mlineStyle, nullptr, kTypeMlinestyle},
    {"LAYOUT", V::R2004, V::R2018, nullptr, layout},
    {"ACDBPLACEHOLDER", V::R13, V::R2018},
    {"DICTIONARYVAR", V::R13, V::R2018, dictionaryVar},
    {"SCALE", V::R2000, V::R2018, scale},
    {"WIPEOUTVARIABLES", V::R13, V::R2018},
    {"SORTENTSTABLE", V::R13, V::R2018},
};

constexpr KeptKind kEntityKinds[] = {
    {"TEXT", V::R13, V::R2018, textEntity, nullptr, kTypeText},
    {"ATTRIB", V::R13, V::R2018, attrib, nullptr, kTypeAttrib},
    {"ATTDEF", V::R13, V::R2018, attdef, nullptr, kTypeAttdef},
    {"BLOCK", V::R13, V::R2018, blockBegin, nullptr, kTypeBlock},
    {"ENDBLK", V::R13, V::R2018, kAsIs, nullptr, kTypeEndblk},
    {"SEQEND", V::R13, V::R2018, kAsIs, nullptr, kTypeSeqend},
    {"INSERT", V::R2004, V::R2018, kAsIs, nullptr, kTypeInsert},
    {"MINSERT", V::R2004, V::R2018, kAsIs, nullptr, kTypeMinsert},
    {"VERTEX_2D", V::R13, V::R2018, vertex2d, nullptr, kTypeVertex2d},
    {"VERTEX_3D", V::R13, V::R2018, kAsIs, nullptr, kTypeVertex3d},
    {"VERTEX_MESH", V::R13, V::R2018, kAsIs, nullptr, kTypeVertexMesh},
    {"VERTEX_PFACE", V::R13, V::R2018, kAsIs, nullptr, kTypeVertexPface},
    {"VERTEX_PFACE_FACE", V::R13, V::R2018, kAsIs, nullptr, kTypeVertexPfaceFace},
    {"POLYLINE_2D", V::R2004, V::R2018, kAsIs, nullptr, kTypePolyline2d},
    {"POLYLINE_3D", V::R2004, V::R2018, kAsIs, nullptr, kTypePolyline3d},
    {"POLYLINE_PFACE", V::R2004, V::R2018, kAsIs, nullptr, kTypePolylinePface},
    {"POLYLINE_MESH", V::R2004, V::R2018, kAsIs, nullptr, kTypePolylineMesh},
    {"ARC", V::R13, V::R2018, arc, nullptr, kTypeArc},
    {"CIRCLE", V::R13, V::R2018, arc, nullptr, kTypeCircle},
    {"LINE", V::R13, V::R2018, line, nullptr, kTypeLine},
    {"DIMENSION_ORDINATE", V::R13, V::R2018, dimension, nullptr, kTypeDimOrdinate},
    {"DIMENSION_LINEAR", V::R13, V::R2018, dimension, nullptr, kTypeDimLinear},
    {"DIMENSION_ALIGNED", V::R13, V::R2018, dimension, nullptr, kTypeDimAligned},
    {"DIMENSION_ANG_3PT", V::R13, V::R2018, dimension, nullptr, kTypeDimAng3pt},
    {"DIMENSION_ANG_2LN", V::R13, V::R2018, dimension, nullptr, kTypeDimAng2ln},
    {"DIMENSION_RADIUS", V::R13, V::R2018, dimension, nullptr, kTypeDimRadius},
    {"DIMENSION_DIAMETER", V::R13, V::R2018, dimension, nullptr, kTypeDimDiameter},
    {"ARC_DIMENSION", V::R2000, V::R2018, dimension},
    {"POINT", V::R13, V::R2018, point, nullptr, kTypePoint},
    {"3DFACE", V::R13, V::R2018, face, nullptr, kType3dFace},
    {"SOLID", V::R13, V::R2018, solid, nullptr, kTypeSolid},
    {"TRACE", V::R13, V::R2018, solid, nullptr, kTypeTrace},
    {"VIEWPORT", V::R2010, V::R2018, kAsIs, nullptr, kTypeViewport},
    {"ELLIPSE", V::R13, V::R2018, kAsIs, nullptr, kTypeEllipse},
    {"SPLINE", V::R13, V::R2018, keptSplineKind, nullptr, kTypeSpline},
    {"REGION", V::R2010, V::R2010, kAsIs, nullptr, kTypeRegion},
    {"3DSOLID", V::R2010, V::R2010, kAsIs, nullptr, kType3dSolid},
    {"BODY", V::R2010, V::R2010, kAsIs, nullptr, kTypeBody},
    {"RAY", V::R13, V::R2018, kAsIs, nullptr, kTypeRay},
    {"XLINE", V::R13, V::R2018, kAsIs, nullptr, kTypeXline},
    {"MTEXT", V::R13, V::R2013, mtext, nullptr, kTypeMtext},
    {"LEADER", V::R2000, V::R2018, leader, nullptr, kTypeLeader},
    {"TOLERANCE", V::R13, V::R2018, tolerance, nullptr, kTypeTolerance},
    {"MLINE", V::R13, V::R2018, kAsIs, nullptr, kTypeMline},
    {"LWPOLYLINE", V::R2000, V::R2018, lwPolyline},
    {"HATCH", V::R2000, V::R2018, hatch},
};

} // namespace dwg_kept_fixed

std::span<const KeptKind> keptFixedObjectKinds() { return dwg_kept_fixed::kObjectKinds; }
std::span<const KeptKind> keptFixedEntityKinds() { return dwg_kept_fixed::kEntityKinds; }

bool keptInlineText(BitReader& r, KeptFields& fields)
{
    KeptConversion::Field t;
    t.begin = r.pos();
    const unsigned n = r.BS();
    QByteArray bytes(qsizetype(n), Qt::Uninitialized);
    if (n)
        r.bytes(reinterpret_cast<uint8_t*>(bytes.data()), n);
    while (!bytes.isEmpty() && bytes.back() == 0)
        bytes.chop(1);
    if (bytes.contains('\0'))
        return false;
    t.end = r.pos();
    t.text = QString::fromLatin1(bytes);
    t.encoded = bytes.isNull() ? QByteArray("") : bytes;
    fields.push_back(t);
    return true;
}

bool keptSplineKind(BitReader& r, FileVersion v, KeptFields& fields)
{
    if (v < FileVersion::R2013)
        return true;
    KeptConversion::Field f;
    f.begin = r.pos();
    uint32_t scenario = r.BL();
    const uint32_t flags = r.BL();
    const uint32_t knots = r.BL();
    if (flags & 1)
        scenario = 2;
    if (knots == 15)
        scenario = 1;
    f.end = r.pos();
    f.longValue = scenario;
    if (scenario != 2 || (knots != 1 && knots != 2)) {
        fields.push_back(f);
        return true;
    }
    // Fit points with square-root or uniform parameters: 2007 would take them by chord
    // length, so the spline goes as the control points of its curve.
    r.BL(); // degree
    const double fitTol = r.BD();
    const ge::Vector3d t0 = r.BD3v(), t1 = r.BD3v();
    const uint32_t n = r.BL();
    if (uint64_t(n) * 6 > r.remaining())
        return false;
    ge::Point3dArray fit(n);
    for (ge::Point3d& p : fit)
        p = r.BD3();
    auto sp = db::Spline::createObject();
    sp->setKnotParameterization(int(knots));
    sp->setFitData(fit, 3, fitTol, t0, t1);
    if (!sp->controlPointsFromFit())
        return false;
    fields.push_back(dwg_kept_fixed::rewritten(f.begin, r.pos(), [&](BitWriter& w) {
        w.BL(1);
        w.BL(uint32_t(sp->degree()));
        w.B(false);
        w.B(false);
        w.B(false);
        w.BD(sp->knotTolerance());
        w.BD(sp->controlPointTolerance());
        w.BL(uint32_t(sp->knots().size()));
        w.BL(uint32_t(sp->controlPoints().size()));
        w.B(false);
        for (double k : sp->knots())
            w.BD(k);
        for (const ge::Point3d& p : sp->controlPoints())
            w.BD3(p);
    }));
    return true;
}

} // namespace cad::dwg
