#include "DwgDamage.h"

#include "cad/dwg/DwgBitReader.h"
#include "cad/dwg/DwgBitWriter.h"
#include "cad/dwg/DwgCrc.h"

#include <algorithm>

namespace dwgdamage {

using cad::dwg::BitReader;
using cad::dwg::DwgSections;

QByteArray objectMapSection(const std::vector<std::pair<uint64_t, int64_t>>& map)
{
    QByteArray out;
    auto flush = [&](const cad::dwg::BitWriter& w) {
        QByteArray part;
        const qsizetype size = qsizetype(w.sizeBytes()) + 2;
        part.append(char(size >> 8)).append(char(size));
        part.append(reinterpret_cast<const char*>(w.data()), qsizetype(w.sizeBytes()));
        const uint16_t crc =
            cad::dwg::dwgCrc16(reinterpret_cast<const uint8_t*>(part.constData()), size_t(part.size()), 0xC0C1);
        out.append(part.append(char(crc >> 8)).append(char(crc)));
    };
    for (size_t i = 0; i < map.size();) {
        cad::dwg::BitWriter w;
        uint64_t handle = 0;
        int64_t offset = 0;
        for (; i < map.size() && w.sizeBytes() < 2000; ++i) {
            w.UMC(map[i].first - handle);
            w.MC(map[i].second - offset);
            handle = map[i].first;
            offset = map[i].second;
        }
        flush(w);
    }
    flush(cad::dwg::BitWriter());
    return out;
}

std::map<uint64_t, int64_t> objectOffsets(const DwgSections& s)
{
    std::map<uint64_t, int64_t> out;
    const QByteArray& map = *s.section(QStringLiteral("AcDb:Handles"));
    const auto* p = reinterpret_cast<const uint8_t*>(map.constData());
    size_t pos = 0;
    while (pos + 2 <= size_t(map.size())) {
        const size_t size = size_t(p[pos]) << 8 | p[pos + 1];
        if (size <= 2)
            break;
        BitReader r(p, pos + size);
        r.setPos(uint64_t(pos + 2) * 8);
        uint64_t handle = 0;
        int64_t offset = 0;
        while (r.pos() < uint64_t(pos + size) * 8) {
            handle += r.UMC();
            offset += r.MC();
            out[handle] = offset - s.objectsBase;
        }
        pos += size + 2;
    }
    return out;
}

namespace {

// Bit position (in the objects section) of the first data bit of the record at offset.
uint64_t recordDataBit(const DwgSections& s, int64_t offset)
{
    const QByteArray& objects = *s.section(QStringLiteral("AcDb:AcDbObjects"));
    BitReader r(reinterpret_cast<const uint8_t*>(objects.constData()), size_t(objects.size()));
    r.setPos(uint64_t(offset) * 8);
    r.MS();
    return r.pos();
}

void putBits(QByteArray& bytes, uint64_t bit, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i, ++bit) {
        const char mask = char(0x80 >> (bit % 8));
        char& b = bytes[qsizetype(bit / 8)];
        b = ((value >> (count - 1 - i)) & 1) ? char(b | mask) : char(b & ~mask);
    }
}

} // namespace

void retypeAsDimension(DwgSections& s, int64_t offset)
{
    QByteArray& objects = s.sections[QStringLiteral("AcDb:AcDbObjects")];
    const uint64_t bit = recordDataBit(s, offset);
    putBits(objects, bit, 0x1, 2);      // a BS of one byte
    putBits(objects, bit + 2, 0x14, 8); // DIMENSION_ORDINATE instead of LINE (0x13)
}

void breakXrecordData(DwgSections& s, int64_t offset)
{
    using cad::dwg::FileVersion;
    QByteArray& objects = s.sections[QStringLiteral("AcDb:AcDbObjects")];
    BitReader r(reinterpret_cast<const uint8_t*>(objects.constData()), size_t(objects.size()));
    r.setPos(uint64_t(offset) * 8);
    r.MS();
    if (s.version >= FileVersion::R2010)
        r.UMC();
    r.OT(s.version);
    if (s.version < FileVersion::R2010)
        r.RL(); // bit size
    r.H();
    for (unsigned size = r.BS(); size; size = r.BS()) {
        r.H();
        for (unsigned i = 0; i < size; ++i)
            r.RC();
    }
    r.BL(); // reactors
    if (s.version >= FileVersion::R2004)
        r.B();
    if (s.version >= FileVersion::R2013)
        r.B();
    r.BL(); // data bytes
    // The first item's code, a little-endian short.
    putBits(objects, r.pos(), 0xFF, 8);
    putBits(objects, r.pos() + 8, 0x7F, 8);
}

void breakOwnHandle(DwgSections& s, int64_t offset)
{
    QByteArray& objects = s.sections[QStringLiteral("AcDb:AcDbObjects")];
    const uint64_t bit = recordDataBit(s, offset) + 10 + 32 + 8; // type, bit size, handle code
    putBits(objects, bit, 0xA5, 8);
}

void shortenRecord(DwgSections& s, int64_t offset, int bytes)
{
    QByteArray& objects = s.sections[QStringLiteral("AcDb:AcDbObjects")];
    // The size is a modular short: one little-endian word below 0x8000.
    auto* p = reinterpret_cast<uint8_t*>(objects.data()) + offset;
    const int size = p[0] | (p[1] & 0x7F) << 8;
    const int shorter = std::max(size - bytes, 0);
    p[0] = uint8_t(shorter & 0xFF);
    p[1] = uint8_t((p[1] & 0x80) | (shorter >> 8));
    if (s.version < cad::dwg::FileVersion::R2010)
        return;
    // From 2010 on the handles' size in bits follows (an unsigned modular char): the handles
    // lose those bytes, the data stays whole. Written in as many bytes as before.
    uint8_t* h = p + 2;
    size_t n = 0;
    uint64_t bits = 0;
    for (;; ++n) {
        bits |= uint64_t(h[n] & 0x7F) << (7 * n);
        if (!(h[n] & 0x80))
            break;
    }
    bits -= std::min<uint64_t>(bits, uint64_t(size - shorter) * 8);
    for (size_t i = 0; i <= n; ++i, bits >>= 7)
        h[i] = uint8_t((bits & 0x7F) | (i < n ? 0x80 : 0));
}

} // namespace dwgdamage
