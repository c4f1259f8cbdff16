#include "cad/dwg/DwgBitWriter.h"

namespace cad::dwg {

void BitWriter::copyBits(const uint8_t* src, uint64_t from, uint64_t n)
{
    if (n == 0)
        return;
    grow(n);
    if ((from & 7) == 0 && (m_bits & 7) == 0) {
        const size_t whole = size_t(n >> 3);
        std::memcpy(m_buf.data() + (m_bits >> 3), src + (from >> 3), whole);
        m_bits += uint64_t(whole) * 8;
        from += uint64_t(whole) * 8;
        n -= uint64_t(whole) * 8;
        if (n)
            bits(uint64_t(src[from >> 3]) >> (8 - n), unsigned(n));
        return;
    }
    // 56 bits at a time from an unaligned source, never reading past its last byte.
    const size_t srcBytes = size_t((from + n + 7) >> 3);
    while (n > 0) {
        const unsigned take = unsigned(std::min<uint64_t>(n, 56));
        const size_t byte = size_t(from >> 3);
        const unsigned shift = unsigned(from & 7);
        uint64_t word = 0;
        if (byte + 8 <= srcBytes) {
            std::memcpy(&word, src + byte, 8);
            word = __builtin_bswap64(word);
        } else {
            for (size_t i = 0; i < 8; ++i)
                word = (word << 8) | (byte + i < srcBytes ? src[byte + i] : 0);
        }
        bits((word << shift) >> (64 - take), take);
        from += take;
        n -= take;
    }
}

void BitWriter::overwrite(uint64_t at, uint64_t v, unsigned n)
{
    if (n == 0)
        return;
    if (n <= 57 && size_t(at >> 3) + 8 <= m_buf.size()) {
        const size_t byte = size_t(at >> 3);
        const unsigned shift = 64 - unsigned(at & 7) - n;
        const uint64_t mask = ((uint64_t(1) << n) - 1) << shift;
        uint64_t w;
        std::memcpy(&w, m_buf.data() + byte, 8);
        w = __builtin_bswap64(w);
        w = (w & ~mask) | ((v << shift) & mask);
        w = __builtin_bswap64(w);
        std::memcpy(m_buf.data() + byte, &w, 8);
        return;
    }
    for (unsigned i = 0; i < n; ++i) {
        const uint64_t bit = at + i;
        const uint8_t mask = uint8_t(0x80 >> (bit & 7));
        if ((v >> (n - 1 - i)) & 1)
            m_buf[size_t(bit >> 3)] |= mask;
        else
            m_buf[size_t(bit >> 3)] &= uint8_t(~mask);
    }
}

} // namespace cad::dwg
