#pragma once

// Bit-level writing of DWG data: the bit codes of the format (B, BB, 3B, BS, BL, BLL, BD, DD,
// RC, RS, RL, RD, MC, MS, H, ...), the mirror of BitReader. Values always take the
// shortest form the code allows, the way the reader expects them.

#include "cad/dwg/DwgSections.h"
#include "cad/ge/Point2d.h"
#include "cad/ge/Point3d.h"
#include "cad/ge/Vector3d.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cad::dwg {

class BitWriter {
public:
    BitWriter() = default;

    // Bits written so far.
    uint64_t pos() const { return m_bits; }
    size_t sizeBytes() const { return size_t((m_bits + 7) >> 3); }
    // The bytes written (the last one padded with zero bits).
    const uint8_t* data() const { return m_buf.data(); }
    void clear()
    {
        // An empty buffer has no data pointer to clear.
        if (!m_buf.empty())
            std::memset(m_buf.data(), 0, std::min(m_buf.size(), sizeBytes() + 8));
        m_bits = 0;
    }
    // Back to the first n bytes (n at most sizeBytes()).
    void truncateBytes(size_t n)
    {
        const size_t end = std::min(m_buf.size(), sizeBytes() + 8);
        if (n < end)
            std::memset(m_buf.data() + n, 0, end - n);
        m_bits = uint64_t(n) * 8;
    }
    void reserveBytes(size_t n)
    {
        if (m_buf.size() < n + 16)
            m_buf.resize(n + 16, 0);
    }

    // Up to 57 bits, most significant first.
    void bits(uint64_t v, unsigned n)
    {
        if (n == 0)
            return;
        grow(n);
        const size_t byte = size_t(m_bits >> 3);
        const unsigned off = unsigned(m_bits & 7);
        uint64_t w;
        std::memcpy(&w, m_buf.data() + byte, 8);
        w = __builtin_bswap64(w);
        w |= (v & ((uint64_t(1) << n) - 1)) << (64 - off - n);
        w = __builtin_bswap64(w);
        std::memcpy(m_buf.data() + byte, &w, 8);
        m_bits += n;
    }

    void B(bool v) { bits(v ? 1 : 0, 1); }
    void BB(unsigned v) { bits(v & 3, 2); }
    // 1 to 3 bits for 0, 2, 6 and 7 (other values take the next larger one).
    void B3(unsigned v)
    {
        if (v == 0)
            bits(0, 1);
        else if (v <= 2)
            bits(2, 2);
        else if (v <= 6)
            bits(6, 3);
        else
            bits(7, 3);
    }
    void RC(uint8_t v) { bits(v, 8); }
    void RS(uint16_t v) { bits(__builtin_bswap16(v), 16); }
    void RL(uint32_t v) { bits(__builtin_bswap32(v), 32); }
    void RLL(uint64_t v)
    {
        RL(uint32_t(v));
        RL(uint32_t(v >> 32));
    }
    void RD(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        RLL(v);
    }
    void BS(uint16_t v)
    {
        if (v == 0)
            BB(2);
        else if (v == 256)
            BB(3);
        else if (v < 256) {
            BB(1);
            RC(uint8_t(v));
        } else {
            BB(0);
            RS(v);
        }
    }
    void BSs(int v) { BS(uint16_t(int16_t(v))); }
    void BL(uint32_t v)
    {
        if (v == 0)
            BB(2);
        else if (v < 256) {
            BB(1);
            RC(uint8_t(v));
        } else {
            BB(0);
            RL(v);
        }
    }
    void BLs(int32_t v) { BL(uint32_t(v)); }
    void BLL(uint64_t v)
    {
        unsigned n = 0;
        for (uint64_t t = v; t; t >>= 8)
            ++n;
        bits(n, 3);
        for (unsigned i = 0; i < n; ++i)
            RC(uint8_t(v >> (8 * i)));
    }
    void BD(double d)
    {
        uint64_t v;
        std::memcpy(&v, &d, 8);
        if (v == 0)
            BB(2);
        else if (v == 0x3FF0000000000000ull)
            BB(1);
        else {
            BB(0);
            RLL(v);
        }
    }
    // A double given against a default (the previous value of a sequence).
    void DD(double d, double dflt)
    {
        uint64_t v, w;
        std::memcpy(&v, &d, 8);
        std::memcpy(&w, &dflt, 8);
        if (v == w) {
            BB(0);
        } else if ((v >> 32) == (w >> 32)) {
            BB(1);
            RL(uint32_t(v));
        } else if ((v >> 48) == (w >> 48)) {
            BB(2);
            RC(uint8_t(v >> 32));
            RC(uint8_t(v >> 40));
            RL(uint32_t(v));
        } else {
            BB(3);
            RLL(v);
        }
    }
    // Modular char: 7 bits a byte, high bit continues; the last byte's 0x40 is the sign.
    void MC(int64_t value)
    {
        const bool neg = value < 0;
        uint64_t a = neg ? uint64_t(0) - uint64_t(value) : uint64_t(value);
        while (a >= 0x40) {
            RC(uint8_t(0x80 | (a & 0x7F)));
            a >>= 7;
        }
        RC(uint8_t((neg ? 0x40 : 0) | a));
    }
    void UMC(uint64_t a)
    {
        while (a >= 0x80) {
            RC(uint8_t(0x80 | (a & 0x7F)));
            a >>= 7;
        }
        RC(uint8_t(a));
    }
    // Modular short: 15 bits a word, high bit continues.
    void MS(uint64_t a)
    {
        while (a >= 0x8000) {
            RS(uint16_t(0x8000 | (a & 0x7FFF)));
            a >>= 15;
        }
        RS(uint16_t(a));
    }
    // A handle reference: code (2 soft owner, 3 hard owner, 4 soft pointer, 5 hard pointer)
    // and the value in as few bytes as it needs.
    void H(unsigned code, uint64_t value)
    {
        unsigned n = 0;
        for (uint64_t t = value; t; t >>= 8)
            ++n;
        RC(uint8_t((code << 4) | n));
        for (unsigned i = n; i > 0; --i)
            RC(uint8_t(value >> (8 * (i - 1))));
    }
    void RD2(const ge::Point2d& p)
    {
        RD(p.x);
        RD(p.y);
    }
    void RD3(const ge::Point3d& p)
    {
        RD(p.x);
        RD(p.y);
        RD(p.z);
    }
    void BD2(const ge::Point2d& p)
    {
        BD(p.x);
        BD(p.y);
    }
    void BD3(const ge::Point3d& p)
    {
        BD(p.x);
        BD(p.y);
        BD(p.z);
    }
    void BD3(const ge::Vector3d& v)
    {
        BD(v.x);
        BD(v.y);
        BD(v.z);
    }
    void DD2(const ge::Point2d& p, const ge::Point2d& dflt)
    {
        DD(p.x, dflt.x);
        DD(p.y, dflt.y);
    }
    // Extrusion: one bit for (0,0,1), else three doubles.
    void BE(const ge::Vector3d& v)
    {
        if (v.x == 0.0 && v.y == 0.0 && v.z == 1.0 && !std::signbit(v.x) && !std::signbit(v.y)) {
            B(true);
        } else {
            B(false);
            BD3(v);
        }
    }
    // Thickness: one bit for 0.
    void BT(double t)
    {
        uint64_t v;
        std::memcpy(&v, &t, 8);
        if (v == 0) {
            B(true);
        } else {
            B(false);
            BD(t);
        }
    }

    // Whole bytes.
    void bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        if ((m_bits & 7) == 0) {
            grow(uint64_t(n) * 8);
            std::memcpy(m_buf.data() + (m_bits >> 3), p, n);
            m_bits += uint64_t(n) * 8;
            return;
        }
        for (size_t i = 0; i < n; ++i)
            RC(p[i]);
    }
    // Bits [from, from + n) of other data, most significant first.
    void copyBits(const uint8_t* src, uint64_t from, uint64_t n);
    void append(const BitWriter& other) { copyBits(other.data(), 0, other.pos()); }
    // Zero bits up to the next byte boundary.
    void alignByte()
    {
        const unsigned r = unsigned(m_bits & 7);
        if (r)
            bits(0, 8 - r);
    }
    // Overwrites bits already written (a field whose value is known only later).
    void overwrite(uint64_t at, uint64_t v, unsigned n);
    void overwriteRL(uint64_t at, uint32_t v) { overwrite(at, __builtin_bswap32(v), 32); }

private:
    void grow(uint64_t n)
    {
        const size_t need = size_t((m_bits + n + 7) >> 3) + 8;
        if (need > m_buf.size())
            m_buf.resize(std::max(need, m_buf.size() * 2 + 64), 0);
    }

    std::vector<uint8_t> m_buf;
    uint64_t m_bits = 0;
};

} // namespace cad::dwg
