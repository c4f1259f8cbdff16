#pragma once

// Bit-level reading of DWG data: the bit codes of the format (B, BB, 3B, BS, BL, BLL, BD, DD,
// RC, RS, RL, RD, MC, MS, H, ...). Everything is inline and checked: reading past the end of
// the range raises cad::Error, never touches memory outside the data.

#include "cad/Error.h"
#include "cad/dwg/DwgSections.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"
#include "cad/ge/Vector3d.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace cad::dwg {

// A handle reference as stored: its code (2..5 absolute owner/pointer kinds, 6/8/A/C
// relative) and the value bytes.
struct HandleRef {
    uint8_t code = 0;
    uint64_t value = 0;

    // The absolute handle; relative codes count from the handle of the object that holds them.
    uint64_t absolute(uint64_t ownHandle) const
    {
        switch (code) {
        case 0x6: return ownHandle + 1;
        case 0x8: return ownHandle - 1;
        case 0xA: return ownHandle + value;
        case 0xC: return ownHandle - value;
        default: return value;
        }
    }
};

[[noreturn]] void throwCorrupt(const char* what);

class BitReader {
public:
    BitReader() = default;
    BitReader(const uint8_t* data, size_t sizeBytes) : m_data(data), m_size(sizeBytes), m_end(uint64_t(sizeBytes) * 8)
    {
    }

    const uint8_t* data() const { return m_data; }
    size_t sizeBytes() const { return m_size; }
    uint64_t pos() const { return m_pos; }
    uint64_t end() const { return m_end; }
    uint64_t remaining() const { return m_pos < m_end ? m_end - m_pos : 0; }
    // Moves to a bit position inside the data.
    void setPos(uint64_t bit)
    {
        if (bit > m_end)
            throwCorrupt("position outside the data");
        m_pos = bit;
    }
    // Limits reading to [.., endBit).
    void setEnd(uint64_t endBit)
    {
        if (endBit > uint64_t(m_size) * 8)
            throwCorrupt("range outside the data");
        m_end = endBit;
    }
    void skip(uint64_t bits)
    {
        need(bits);
        m_pos += bits;
    }
    void alignByte()
    {
        m_pos = (m_pos + 7) & ~uint64_t(7);
        if (m_pos > m_end)
            m_pos = m_end;
    }

    // Up to 32 bits, most significant first.
    uint32_t bits(unsigned n)
    {
        if (n == 0)
            return 0;
        need(n);
        const uint64_t byte = m_pos >> 3;
        const unsigned shift = unsigned(m_pos & 7);
        uint64_t word;
        if (byte + 8 <= m_size) {
            std::memcpy(&word, m_data + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            word = 0;
            for (unsigned i = 0; i < 8; ++i)
                word = (word << 8) | (byte + i < m_size ? m_data[byte + i] : 0);
        }
        m_pos += n;
        return uint32_t((word << shift) >> (64 - n));
    }

    bool B()
    {
        need(1);
        bool v = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1;
        ++m_pos;
        return v;
    }
    uint8_t BB() { return uint8_t(bits(2)); }
    // 1 to 3 bits: 0, 10, 110, 111 give 0, 2, 6, 7.
    uint8_t B3()
    {
        uint8_t v = 0;
        for (int i = 0; i < 3; ++i) {
            v = uint8_t(v << 1);
            if (!B())
                break;
            v |= 1;
        }
        return v;
    }
    uint8_t RC() { return uint8_t(bits(8)); }
    uint16_t RS() { return __builtin_bswap16(uint16_t(bits(16))); }
    int16_t RSs() { return int16_t(RS()); }
    uint32_t RL() { return __builtin_bswap32(bits(32)); }
    uint64_t RLL()
    {
        uint64_t lo = RL();
        uint64_t hi = RL();
        return lo | (hi << 32);
    }
    double RD()
    {
        uint64_t v = RLL();
        double d;
        std::memcpy(&d, &v, 8);
        return d;
    }
    uint16_t BS()
    {
        switch (BB()) {
        case 0: return RS();
        case 1: return RC();
        case 2: return 0;
        default: return 256;
        }
    }
    int16_t BSs() { return int16_t(BS()); }
    uint32_t BL()
    {
        switch (BB()) {
        case 0: return RL();
        case 1: return RC();
        case 2: return 0;
        default: throwCorrupt("bad long code");
        }
    }
    int32_t BLs() { return int32_t(BL()); }
    uint64_t BLL()
    {
        unsigned n = bits(3);
        uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i)
            v |= uint64_t(RC()) << (8 * i);
        return v;
    }
    double BD()
    {
        switch (BB()) {
        case 0: return RD();
        case 1: return 1.0;
        case 2: return 0.0;
        default: throwCorrupt("bad double code");
        }
    }
    double DD(double dflt)
    {
        switch (BB()) {
        case 0: return dflt;
        case 1: {
            uint64_t v;
            std::memcpy(&v, &dflt, 8);
            v = (v & 0xFFFFFFFF00000000ull) | RL();
            std::memcpy(&dflt, &v, 8);
            return dflt;
        }
        case 2: {
            uint64_t v;
            std::memcpy(&v, &dflt, 8);
            uint64_t b4 = RC(), b5 = RC();
            uint64_t low = RL();
            v = (v & 0xFFFF000000000000ull) | (b5 << 40) | (b4 << 32) | low;
            std::memcpy(&dflt, &v, 8);
            return dflt;
        }
        default: return RD();
        }
    }
    // Modular char: 7 bits a byte, high bit continues; the last byte's 0x40 is the sign.
    int64_t MC()
    {
        uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            uint8_t b = RC();
            if (!(b & 0x80)) {
                bool neg = b & 0x40;
                v |= uint64_t(b & 0x3F) << shift;
                return neg ? -int64_t(v) : int64_t(v);
            }
            v |= uint64_t(b & 0x7F) << shift;
        }
        throwCorrupt("modular char too long");
    }
    uint64_t UMC()
    {
        uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 7) {
            uint8_t b = RC();
            v |= uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        throwCorrupt("modular char too long");
    }
    // Modular short: 15 bits a word, high bit continues.
    uint64_t MS()
    {
        uint64_t v = 0;
        for (unsigned shift = 0; shift < 64; shift += 15) {
            uint16_t w = RS();
            v |= uint64_t(w & 0x7FFF) << shift;
            if (!(w & 0x8000))
                return v;
        }
        throwCorrupt("modular short too long");
    }
    HandleRef H()
    {
        HandleRef h;
        uint8_t b = RC();
        h.code = b >> 4;
        unsigned n = b & 0xF;
        if (n > 8)
            throwCorrupt("bad handle length");
        for (unsigned i = 0; i < n; ++i)
            h.value = (h.value << 8) | RC();
        return h;
    }
    ge::Point2d RD2()
    {
        double x = RD();
        double y = RD();
        return {x, y};
    }
    ge::Point3d RD3()
    {
        double x = RD();
        double y = RD();
        double z = RD();
        return {x, y, z};
    }
    ge::Point2d BD2()
    {
        double x = BD();
        double y = BD();
        return {x, y};
    }
    ge::Point3d BD3()
    {
        double x = BD();
        double y = BD();
        double z = BD();
        return {x, y, z};
    }
    ge::Vector3d BD3v()
    {
        double x = BD();
        double y = BD();
        double z = BD();
        return {x, y, z};
    }
    ge::Point2d DD2(const ge::Point2d& d)
    {
        double x = DD(d.x);
        double y = DD(d.y);
        return {x, y};
    }

    // Extrusion: R2000+ one bit for (0,0,1), else three doubles.
    ge::Vector3d BE(FileVersion v)
    {
        if (v >= FileVersion::R2000 && B())
            return {0.0, 0.0, 1.0};
        return BD3v();
    }
    // Thickness: R2000+ one bit for 0.
    double BT(FileVersion v)
    {
        if (v >= FileVersion::R2000 && B())
            return 0.0;
        return BD();
    }
    // Object type: R2010+ the compact form, before a BS.
    uint16_t OT(FileVersion v)
    {
        if (v < FileVersion::R2010)
            return BS();
        switch (BB()) {
        case 0: return RC();
        case 1: return uint16_t(RC() + 0x1F0);
        default: return RS();
        }
    }

    // Copies whole bytes (bit aligned) into out, which must hold n bytes.
    void bytes(uint8_t* out, size_t n)
    {
        need(uint64_t(n) * 8);
        if ((m_pos & 7) == 0) {
            std::memcpy(out, m_data + (m_pos >> 3), n);
            m_pos += uint64_t(n) * 8;
            return;
        }
        const uint8_t* p = m_data + (m_pos >> 3);
        const unsigned shift = unsigned(m_pos & 7);
        // n + 1 bytes hold the bits; need() saw that they are inside the data. Eight bytes
        // at a time: the first eight shifted as one big-endian word, the ninth's high bits
        // below them.
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            if constexpr (std::endian::native == std::endian::little)
                w = __builtin_bswap64(w);
            w = (w << shift) | (p[i + 8] >> (8 - shift));
            if constexpr (std::endian::native == std::endian::little)
                w = __builtin_bswap64(w);
            std::memcpy(out + i, &w, 8);
        }
        for (; i < n; ++i)
            out[i] = uint8_t((p[i] << shift) | (p[i + 1] >> (8 - shift)));
        m_pos += uint64_t(n) * 8;
    }

    // The next n whole bytes in place when the position is on a byte boundary (and moves
    // past them), else null (nothing read).
    const uint8_t* alignedBytes(size_t n)
    {
        need(uint64_t(n) * 8);
        if (m_pos & 7)
            return nullptr;
        const uint8_t* p = m_data + (m_pos >> 3);
        m_pos += uint64_t(n) * 8;
        return p;
    }

    void need(uint64_t n) const
    {
        if (n > m_end - m_pos || m_pos > m_end)
            throwCorrupt("data ends early");
    }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    uint64_t m_pos = 0;
    uint64_t m_end = 0;
};

} // namespace cad::dwg
