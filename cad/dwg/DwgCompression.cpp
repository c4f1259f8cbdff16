#include "cad/dwg/DwgCompression.h"

#include <algorithm>
#include <cstring>

namespace cad::dwg {

namespace {

// Copies a back reference of `len` bytes from `off` bytes behind `d`; the ranges overlap
// when off < len, which repeats the last `off` bytes.
inline void dwgCopyMatch(uint8_t* d, size_t off, size_t len)
{
    const uint8_t* s = d - off;
    if (off >= len) {
        std::memcpy(d, s, len);
    } else if (off == 1) {
        std::memset(d, *s, len);
    } else {
        // The bytes repeat every `off`: copy what repeats so far, a multiple of off that
        // doubles each time.
        for (size_t span = off; len != 0;) {
            const size_t n = std::min(span, len);
            std::memcpy(d, s, n);
            d += n;
            len -= n;
            span += n;
        }
    }
}

// Reader of the 2004 opcodes over a bounded input.
struct DwgLz2004 {
    const uint8_t* s;
    const uint8_t* se;
    uint8_t* d0;
    uint8_t* d;
    uint8_t* de;

    bool next(uint32_t& v)
    {
        if (s >= se)
            return false;
        v = *s++;
        return true;
    }
    // A run of zero bytes adds 0xFF each; the first non-zero byte ends the count.
    bool extended(size_t& v)
    {
        size_t n = 0;
        const size_t room = size_t(de - d) + 0x200;
        for (;;) {
            if (s >= se)
                return false;
            const uint8_t b = *s++;
            if (b != 0) {
                v = n + b;
                return true;
            }
            n += 0xFF;
            if (n > room)
                return false;
        }
    }
    // Length of a literal run from an opcode 0x00..0x0F.
    bool literalLength(uint32_t op, size_t& len)
    {
        if ((op & 0x0F) != 0) {
            len = (op & 0x0F) + 3;
            return true;
        }
        size_t e;
        if (!extended(e))
            return false;
        len = e + 0x0F + 3;
        return true;
    }
    bool literal(size_t len)
    {
        if (len > size_t(se - s) || len > size_t(de - d))
            return false;
        std::memcpy(d, s, len);
        s += len;
        d += len;
        return true;
    }
    bool match(size_t len, size_t off)
    {
        if (off > size_t(d - d0) || len > size_t(de - d) || off == 0)
            return false;
        dwgCopyMatch(d, off, len);
        d += len;
        return true;
    }

    bool run()
    {
        uint32_t op;
        if (!next(op))
            return true;
        if (op < 0x10) {
            size_t len;
            if (!literalLength(op, len) || !literal(len))
                return false;
            if (!next(op))
                return true;
        }
        while (op != 0x11) {
            size_t len;
            size_t off;
            uint32_t litCount;
            uint32_t b1;
            uint32_t b2;
            if (op >= 0x40) {
                len = (op >> 4) - 1;
                if (!next(b2))
                    return false;
                off = (((op >> 2) & 3) | (b2 << 2)) + 1;
                litCount = op & 3;
            } else if (op >= 0x20) {
                len = op & 0x1F;
                if (len == 0) {
                    if (!extended(len))
                        return false;
                    len += 0x1F;
                }
                len += 2;
                if (!next(b1) || !next(b2))
                    return false;
                off = ((b1 >> 2) | (b2 << 6)) + 1;
                litCount = b1 & 3;
            } else if (op >= 0x10) {
                len = op & 7;
                if (len == 0) {
                    if (!extended(len))
                        return false;
                    len += 7;
                }
                len += 2;
                if (!next(b1) || !next(b2))
                    return false;
                off = (size_t((op & 8) << 11) | (b1 >> 2) | (b2 << 6)) + 0x4000;
                litCount = b1 & 3;
            } else {
                return false; // 0x00..0x0F never follow a back reference
            }
            if (!match(len, off))
                return false;
            if (litCount == 0) {
                if (!next(op))
                    return true;
                if (op < 0x10) {
                    size_t lit;
                    if (!literalLength(op, lit) || !literal(lit))
                        return false;
                    if (!next(op))
                        return true;
                }
            } else {
                if (!literal(litCount))
                    return false;
                if (!next(op))
                    return true;
            }
        }
        return true;
    }
};

// Literal runs of the 2007 format are stored shuffled: whole blocks of 32 bytes with their
// four 8-byte groups in reverse order, and the last 1..31 bytes in the order of this table
// (source index of each destination byte).
const uint8_t kDwgLiteralOrder[32][31] = {
    {},
    {0},
    {1, 0},
    {2, 1, 0},
    {0, 1, 2, 3},
    {4, 0, 1, 2, 3},
    {5, 1, 2, 3, 4, 0},
    {6, 5, 1, 2, 3, 4, 0},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {10, 9, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {12, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7},
    {13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {14, 13, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {9, 10, 11, 12, 13, 14, 15, 16, 8, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8, 0},
    {18, 17, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {22, 21, 20, 16, 17, 18, 19, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {26, 25, 17, 18, 19, 20, 21, 22, 23, 24, 16, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {29, 28, 24, 25, 26, 27, 16, 17, 18, 19, 20, 21, 22, 23, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7},
    {30, 26, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 10, 11, 12, 13, 14, 15, 16, 17, 2, 3, 4, 5, 6, 7, 8, 9, 1, 0},
};

inline void dwgUnshuffleLiteral(const uint8_t* s, uint8_t* d, size_t n)
{
    while (n >= 32) {
        std::memcpy(d, s + 24, 8);
        std::memcpy(d + 8, s + 16, 8);
        std::memcpy(d + 16, s + 8, 8);
        std::memcpy(d + 24, s, 8);
        s += 32;
        d += 32;
        n -= 32;
    }
    const uint8_t* order = kDwgLiteralOrder[n];
    for (size_t i = 0; i < n; ++i)
        d[i] = s[order[i]];
}

inline void dwgShuffleLiteral(const uint8_t* d, uint8_t* s, size_t n)
{
    while (n >= 32) {
        std::memcpy(s + 24, d, 8);
        std::memcpy(s + 16, d + 8, 8);
        std::memcpy(s + 8, d + 16, 8);
        std::memcpy(s, d + 24, 8);
        s += 32;
        d += 32;
        n -= 32;
    }
    const uint8_t* order = kDwgLiteralOrder[n];
    for (size_t i = 0; i < n; ++i)
        s[order[i]] = d[i];
}

struct DwgLz2007 {
    const uint8_t* s;
    const uint8_t* se;
    uint8_t* d0;
    uint8_t* d;
    uint8_t* de;
    uint32_t op = 0;
    size_t len = 0;
    size_t off = 0;

    bool next(uint32_t& v)
    {
        if (s >= se)
            return false;
        v = *s++;
        return true;
    }

    // Decodes the back reference of opcode `op`; may replace `op` by a following byte
    // whose low three bits give the next literal count.
    bool instruction()
    {
        uint32_t b;
        uint32_t c;
        switch (op >> 4) {
        case 0:
            if (!next(b) || !next(c))
                return false;
            len = (op & 0x0F) + 0x13 + ((c >> 3) & 0x10);
            off = b + ((c & 0x78) << 5) + 1;
            op = c;
            return true;
        case 1:
            if (!next(b) || !next(c))
                return false;
            len = (op & 0x0F) + 3;
            off = b + ((c & 0xF8) << 5) + 1;
            op = c;
            return true;
        case 2:
            if (!next(b) || !next(c))
                return false;
            off = b | (c << 8);
            len = op & 7;
            if ((op & 8) == 0) {
                if (!next(c))
                    return false;
                len += c & 0xF8;
                op = c;
            } else {
                uint32_t e;
                ++off;
                if (!next(e) || !next(c))
                    return false;
                len += (e << 3) + ((c & 0xF8) << 8) + 0x100;
                op = c;
            }
            return true;
        default:
            if (!next(c))
                return false;
            len = op >> 4;
            off = (op & 0x0F) + ((c & 0xF8) << 1) + 1;
            op = c;
            return true;
        }
    }

    bool match()
    {
        if (off > size_t(d - d0) || len > size_t(de - d) || off == 0)
            return false;
        dwgCopyMatch(d, off, len);
        d += len;
        return true;
    }

    bool run()
    {
        if (!next(op))
            return true;
        size_t lit = 0;
        if ((op & 0xF0) == 0x20) {
            if (se - s < 3)
                return false;
            s += 3;
            lit = s[-1] & 7;
        }
        while (s < se) {
            if (lit == 0) {
                lit = op + 8;
                if (lit == 0x17) {
                    uint32_t n;
                    if (!next(n))
                        return false;
                    lit += n;
                    if (n == 0xFF) {
                        do {
                            uint32_t lo;
                            uint32_t hi;
                            if (!next(lo) || !next(hi))
                                return false;
                            n = lo | (hi << 8);
                            lit += n;
                            if (lit > size_t(de - d))
                                return false;
                        } while (n == 0xFFFF);
                    }
                }
            }
            if (lit > size_t(se - s) || lit > size_t(de - d))
                return false;
            dwgUnshuffleLiteral(s, d, lit);
            s += lit;
            d += lit;
            if (s >= se)
                break;
            lit = 0;
            op = *s++;
            if (!instruction())
                return false;
            for (;;) {
                if (!match())
                    return false;
                lit = op & 7;
                if (lit != 0 || s >= se)
                    break;
                op = *s++;
                if ((op >> 4) == 0)
                    break;
                if ((op >> 4) == 15)
                    op &= 15;
                if (!instruction())
                    return false;
            }
        }
        return true;
    }
};

} // namespace

bool decompressR2004(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity, size_t& written)
{
    DwgLz2004 z{src, src + srcSize, dst, dst, dst + dstCapacity};
    const bool ok = z.run();
    written = size_t(z.d - dst);
    return ok;
}

bool decompressR2007(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity, size_t& written)
{
    DwgLz2007 z{src, src + srcSize, dst, dst, dst + dstCapacity};
    const bool ok = z.run();
    written = size_t(z.d - dst);
    return ok;
}

namespace {

// Encoder of the 2007 format: greedy matches found through a hash of three bytes.
class DwgLzEncoder2007 {
public:
    DwgLzEncoder2007(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t maxMatch)
        : m_src(src), m_size(size), m_out(out), m_maxMatch(maxMatch >= 3 && maxMatch < kMaxMatch ? maxMatch : kMaxMatch)
    {
    }

    void run()
    {
        if (m_size == 0)
            return;
        m_out.reserve(m_out.size() + m_size / 2 + 64);
        // a table sized to the input: small sections are many
        m_bits = 8;
        while (m_bits < kHashBits && (size_t(1) << m_bits) < m_size)
            ++m_bits;
        std::vector<uint32_t> head(size_t(1) << m_bits, 0); // position + 1
        size_t litStart = 0;
        size_t i = 0;
        while (i + 3 <= m_size) {
            const uint32_t h = hash(m_src + i);
            const size_t cand = head[h];
            head[h] = uint32_t(i + 1);
            if (cand != 0) {
                const size_t from = cand - 1;
                const size_t dist = i - from;
                if (dist <= 0xFFFF && std::memcmp(m_src + from, m_src + i, 3) == 0) {
                    const size_t maxLen = std::min<size_t>(m_size - i, m_maxMatch);
                    const size_t len = matchLength(m_src + from, m_src + i, maxLen);
                    const int cost = matchCost(len, dist);
                    if (cost > 0 && size_t(cost) < len) {
                        literals(litStart, i);
                        match(len, dist);
                        const size_t end = i + len;
                        for (size_t k = i + 1; k + 3 <= m_size && k < end; ++k)
                            head[hash(m_src + k)] = uint32_t(k + 1);
                        i = end;
                        litStart = i;
                        continue;
                    }
                }
            }
            ++i;
        }
        literals(litStart, m_size);
    }

private:
    static constexpr int kHashBits = 15;
    static constexpr size_t kMaxMatch = 0x100 + 0xFFFF;

    uint32_t hash(const uint8_t* p) const
    {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        return (v * 2654435761u) >> (32 - m_bits);
    }

    // Common length of a and b (at least 3 known), eight bytes at a time.
    static size_t matchLength(const uint8_t* a, const uint8_t* b, size_t maxLen)
    {
        size_t n = 3;
        while (n + 8 <= maxLen) {
            uint64_t x;
            uint64_t y;
            std::memcpy(&x, a + n, 8);
            std::memcpy(&y, b + n, 8);
            if (x != y)
                return n + size_t(__builtin_ctzll(x ^ y) >> 3);
            n += 8;
        }
        while (n < maxLen && a[n] == b[n])
            ++n;
        return n;
    }

    // Bytes of the cheapest form of a back reference, 0 when none fits.
    static int matchCost(size_t len, size_t dist)
    {
        if (len >= 3 && len <= 14 && dist <= 512)
            return 2;
        if (len >= 3 && len <= 18 && dist <= 8192)
            return 3;
        if (len >= 19 && len <= 50 && dist <= 4096)
            return 3;
        if (len <= 255 && dist <= 0xFFFF)
            return 4;
        if (len >= 0x100 && len - 0x100 <= 0xFFFF && dist <= 0x10000)
            return 5;
        return 0;
    }

    void byte(uint32_t v) { m_out.push_back(uint8_t(v)); }

    // A run of `n` literal bytes of the 2007 length code (n >= 8), after its first byte.
    void extendedLength(size_t n)
    {
        if (n < 0x17) {
            byte(uint32_t(n - 8));
            return;
        }
        byte(0x0F);
        size_t rest = n - 0x17;
        if (rest < 0xFF) {
            byte(uint32_t(rest));
            return;
        }
        byte(0xFF);
        rest -= 0xFF;
        while (rest >= 0xFFFF) {
            byte(0xFF);
            byte(0xFF);
            rest -= 0xFFFF;
        }
        byte(uint32_t(rest & 0xFF));
        byte(uint32_t(rest >> 8));
    }

    void literals(size_t from, size_t to)
    {
        const size_t n = to - from;
        if (n == 0) {
            m_afterLiteral = false;
            return;
        }
        if (!m_started) {
            if (n < 8) {
                byte(0x20);
                byte(0);
                byte(0);
                byte(uint32_t(n));
            } else {
                extendedLength(n);
            }
        } else if (n < 8) {
            m_out[m_lastOp] = uint8_t(m_out[m_lastOp] | n);
        } else {
            extendedLength(n);
        }
        m_started = true;
        const size_t at = m_out.size();
        m_out.resize(at + n);
        dwgShuffleLiteral(m_src + from, m_out.data() + at, n);
        m_afterLiteral = true;
    }

    // The low three bits of the last byte of a reference count the literals after it.
    void match(size_t len, size_t dist)
    {
        const size_t d1 = dist - 1;
        if (len >= 3 && len <= 14 && dist <= 512) {
            byte(uint32_t((len << 4) | (d1 & 0x0F)));
            byte(uint32_t((d1 >> 4) << 3));
        } else if (len >= 3 && len <= 18 && dist <= 8192) {
            byte(uint32_t(0x10 | (len - 3)));
            byte(uint32_t(d1 & 0xFF));
            byte(uint32_t((d1 >> 8) << 3));
        } else if (len >= 19 && len <= 50 && dist <= 4096) {
            const size_t t = len - 19;
            // right after literals the opcode is 0x00..0x0F, after a reference 0xF0..0xFF
            byte(uint32_t((m_afterLiteral ? 0x00 : 0xF0) | (t & 0x0F)));
            byte(uint32_t(d1 & 0xFF));
            byte(uint32_t(((d1 >> 8) << 3) | ((t >> 4) << 7)));
        } else if (len <= 255) {
            byte(uint32_t(0x20 | (len & 7)));
            byte(uint32_t(dist & 0xFF));
            byte(uint32_t(dist >> 8));
            byte(uint32_t(len & 0xF8));
        } else {
            const size_t l = len - 0x100;
            byte(uint32_t(0x28 | (l & 7)));
            byte(uint32_t(d1 & 0xFF));
            byte(uint32_t(d1 >> 8));
            byte(uint32_t((l >> 3) & 0xFF));
            byte(uint32_t((l >> 11) << 3));
        }
        m_lastOp = m_out.size() - 1;
        m_afterLiteral = false;
    }

    const uint8_t* m_src;
    size_t m_size;
    std::vector<uint8_t>& m_out;
    size_t m_maxMatch;
    int m_bits = kHashBits;
    bool m_started = false;
    bool m_afterLiteral = false;
    size_t m_lastOp = 0;
};

} // namespace

void compressR2007(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t maxMatch)
{
    DwgLzEncoder2007(src, size, out, maxMatch).run();
}

} // namespace cad::dwg
