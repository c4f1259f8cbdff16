/*
 * Encodes, checks and repairs interleaved 255-byte Reed-Solomon code words with arithmetic tables
 * that are built once per code and only read afterwards. Encoding runs the data through a
 * table-driven shift register and appends what is left in it. Decoding first copies the data bytes
 * out, then tests each word cheaply, by syndromes or by recomputed parity, and gathers only the
 * words that fail for the full error search. The encoder, the quick tests and the correction must
 * agree on one byte order and one set of roots, so a change to the tables affects them all.
 */
#include "cad/dwg/DwgReedSolomon.h"

#include <algorithm>
#include <bit>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <cstring>
#include <vector>

namespace cad::dwg {

// Words are read and written through integers of the machine's byte order.
static_assert(std::endian::native == std::endian::little);

ReedSolomon::ReedSolomon(unsigned poly, int k, int pageCorrection) : m_k(k), m_pageCorrection(pageCorrection)
{
    // Walks the powers of alpha: when doubling sets bit 8, XOR with poly brings x back to a byte.
    // With poly 0x169, 0x80 doubles to 0x100 and becomes 0x69.
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        m_exp[i] = uint8_t(x);
        m_log[x] = uint8_t(i);
        x <<= 1;
        if (x & 0x100)
            x ^= poly;
    }
    // The second copy lets a sum of two logarithms (at most 254 + 254 = 508) index m_exp without a
    // modulus. The loop must ascend, since entry 510 reads entry 255, which it has just filled.
    for (int i = 255; i < 512; ++i)
        m_exp[i] = m_exp[i - 255];
    // Zero has no logarithm. This entry is only a filler, so code that looks up a logarithm has to
    // rule out zero first, as mul does.
    m_log[0] = 0;

    // The reversed word (highest degree first) vanishes at alpha^-1 .. alpha^-nsym.
    const int nsym = 255 - k;
    std::memset(m_gen, 0, sizeof m_gen);
    m_gen[0] = 1;
    // Each round multiplies the generator by (x + root). j runs downwards so that m_gen[j - 1]
    // still holds the coefficient from before this round.
    for (int i = 1; i <= nsym; ++i) {
        const uint8_t root = m_exp[255 - i];
        for (int j = i; j >= 1; --j)
            m_gen[j] ^= mul(m_gen[j - 1], root);
    }
    for (int i = 0; i < 16; ++i)
        for (int y = 0; y < 256; ++y) {
            m_mulRoot[i][y] = mul(uint8_t(y), m_exp[i + 1]);
            m_mulGen[i][y] = i < nsym ? mul(uint8_t(y), m_gen[i + 1]) : 0;
        }
    for (int y = 0; y < 256; ++y)
        m_mulGen4[0][y] = uint32_t(m_mulGen[0][y]) | (uint32_t(m_mulGen[1][y]) << 8) | (uint32_t(m_mulGen[2][y]) << 16)
                          | (uint32_t(m_mulGen[3][y]) << 24);
    // Feeding one more zero byte shifts the register down a byte and folds the byte that fell out
    // back in through table 0. Table t is therefore table t - 1 advanced by one such step.
    for (int t = 1; t < 8; ++t)
        for (int y = 0; y < 256; ++y) {
            const uint32_t r = m_mulGen4[t - 1][y];
            m_mulGen4[t][y] = (r >> 8) ^ m_mulGen4[0][r & 0xFF];
        }
    for (int y = 0; y < 256; ++y) {
        m_mulGen16[0][y][0] = m_mulGen16[0][y][1] = 0;
        for (int j = 0; j < 8; ++j) {
            m_mulGen16[0][y][0] |= uint64_t(m_mulGen[j][y]) << (8 * j);
            m_mulGen16[0][y][1] |= uint64_t(m_mulGen[j + 8][y]) << (8 * j);
        }
    }
    // The same step on a register of two words: r[1] << 56 carries byte 8 down into byte 7 before
    // the byte shifted out is folded in.
    for (int t = 1; t < 8; ++t)
        for (int y = 0; y < 256; ++y) {
            const uint64_t* r = m_mulGen16[t - 1][y];
            const uint64_t* g = m_mulGen16[0][r[0] & 0xFF];
            m_mulGen16[t][y][0] = ((r[0] >> 8) | (r[1] << 56)) ^ g[0];
            m_mulGen16[t][y][1] = (r[1] >> 8) ^ g[1];
        }
    // Multiplication distributes over XOR, so a product can be split by nibbles: for y = 0xA7 it
    // is the product of 0xA0 XOR that of 0x07. Each half needs just 16 entries, which is what one
    // byte shuffle can look up.
    for (int i = 0; i < 16; ++i)
        for (int y = 0; y < 16; ++y) {
            m_nibble[i][0][y] = m_mulRoot[i][y];
            m_nibble[i][1][y] = m_mulRoot[i][y << 4];
        }
}

const ReedSolomon& ReedSolomon::systemCode()
{
    // Built on the first call and shared from then on; the language makes this initialisation safe
    // between threads. 255 - 239 = 16 parity bytes allow the full 8 corrections per word.
    static const ReedSolomon code(0x169, 239, 8);
    return code;
}

const ReedSolomon& ReedSolomon::dataCode()
{
    // Four parity bytes could locate two errors, but the last argument holds page decoding to one.
    static const ReedSolomon code(0x11D, 251, 1);
    return code;
}

namespace {
uint32_t le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v; // the machine is little-endian
}
} // namespace

// The shift register in one word, byte 0 lowest, eight bytes a step as CRCs are sliced.
uint32_t ReedSolomon::parity4(const uint8_t* data) const
{
    const uint32_t(*t)[256] = m_mulGen4;
    uint32_t rem = 0;
    int i = 0;
    // All four register bytes are used up within an eight-byte step, so rem enters only through a.
    // The first byte has seven more behind it and takes table 7, the last takes table 0. For k =
    // 251 this covers 248 bytes and leaves three for the loop below.
    for (; i + 8 <= m_k; i += 8) {
        const uint32_t a = rem ^ le32(data + i);
        const uint32_t b = le32(data + i + 4);
        rem = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^ t[3][b & 0xFF]
              ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; i < m_k; ++i)
        rem = (rem >> 8) ^ t[0][uint8_t(data[i] ^ rem)];
    return rem;
}

// The same with a register of sixteen bytes (lo: bytes 0-7, hi: 8-15).
void ReedSolomon::parity16(const uint8_t* data, uint8_t* out) const
{
    const uint64_t(*t)[256][2] = m_mulGen16;
    uint64_t lo = 0, hi = 0;
    int i = 0;
    for (; i + 8 <= m_k; i += 8) {
        uint64_t x;
        std::memcpy(&x, data + i, 8);
        // Eight bytes of input push out only the lower half of the register: lo is mixed with the
        // data, hi moves down to take its place, and the tables then add their share to both
        // halves.
        x ^= lo;
        lo = hi;
        hi = 0;
        for (int b = 0; b < 8; ++b) {
            const uint64_t* g = t[7 - b][(x >> (8 * b)) & 0xFF];
            lo ^= g[0];
            hi ^= g[1];
        }
    }
    for (; i < m_k; ++i) {
        const uint64_t* g = t[0][uint8_t(data[i] ^ lo)];
        lo = ((lo >> 8) | (hi << 56)) ^ g[0];
        hi = (hi >> 8) ^ g[1];
    }
    std::memcpy(out, &lo, 8);
    std::memcpy(out + 8, &hi, 8);
}

// Reads the k data bytes and overwrites only the parity behind them. Register byte 0 lands at
// word[k], which relies on the little-endian assertion above.
void ReedSolomon::encode(uint8_t* word) const
{
    if (255 - m_k == 4) {
        const uint32_t rem = parity4(word);
        std::memcpy(word + m_k, &rem, 4);
    } else {
        parity16(word, word + m_k);
    }
}

bool ReedSolomon::parityMatches(const uint8_t* data, const uint8_t* src, size_t n, size_t i) const
{
    uint8_t parity[16];
    if (255 - m_k == 4) {
        const uint32_t rem = parity4(data);
        std::memcpy(parity, &rem, 4);
    } else {
        parity16(data, parity);
    }
    // The parity bytes are still interleaved, one row of n bytes apart. With k = 251, n = 100 and
    // i = 3 they lie at 25103, 25203, 25303 and 25403.
    const uint8_t* p = src + size_t(m_k) * n + i;
    for (int j = 0; j < 255 - m_k; ++j, p += n)
        if (*p != parity[j])
            return false;
    return true;
}

void ReedSolomon::syndromes(const uint8_t* word, uint8_t* s) const
{
    const int nsym = 255 - m_k;
    for (int i = 0; i < nsym; ++i) {
        const uint8_t* t = m_mulRoot[i];
        uint8_t y = 0;
        // Horner's rule from the highest coefficient down: s[i] becomes the word's value at
        // alpha^(i+1), and word[0] is added last, unmultiplied.
        for (int j = 254; j >= 0; --j)
            y = t[y] ^ word[j];
        s[i] = y;
    }
}

bool ReedSolomon::check(const uint8_t* word) const
{
    // A systematic code: the word is a code word exactly when its parity is that of its data.
    if (255 - m_k == 4)
        return parity4(word) == le32(word + m_k);
    uint8_t parity[16];
    parity16(word, parity);
    return std::memcmp(parity, word + m_k, 16) == 0;
}

// Finds the locator polynomial from the syndromes, takes its roots as error positions, computes
// the value to XOR at each, and confirms the result with check. The word is untouched until all
// positions and values are known.
int ReedSolomon::correct(uint8_t* word, int maxErrors) const
{
    const int nsym = 255 - m_k;
    maxErrors = std::min(maxErrors, nsym / 2);
    uint8_t s[16];
    syndromes(word, s);
    bool clean = true;
    for (int i = 0; i < nsym; ++i)
        clean = clean && s[i] == 0;
    if (clean)
        return 0;

    // Berlekamp-Massey: the error locator lambda (lambda[0] = 1).
    uint8_t lambda[17] = {1};
    // prev is the locator from before the last change of length, lastD the discrepancy at that
    // time and shift the number of steps since. lastD starts at 1 and only takes non-zero values,
    // so it can be divided by.
    uint8_t prev[17] = {1};
    int len = 0;
    int shift = 1;
    uint8_t lastD = 1;
    for (int n = 0; n < nsym; ++n) {
        // d is how far the current locator fails to predict s[n]. For a single error at position
        // p, the first step sets lambda[1] to s[0] and the second turns it into s[1] / s[0] =
        // alpha^p.
        uint8_t d = s[n];
        for (int i = 1; i <= len; ++i)
            d ^= mul(lambda[i], s[n - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const uint8_t coef = mul(d, m_exp[255 - m_log[lastD]]);
        // Copied before the update, because prev must receive the old locator if the length grows.
        uint8_t saved[17];
        std::memcpy(saved, lambda, sizeof saved);
        for (int i = 0; i + shift <= nsym; ++i)
            lambda[i + shift] ^= mul(coef, prev[i]);
        if (2 * len <= n) {
            len = n + 1 - len;
            std::memcpy(prev, saved, sizeof prev);
            lastD = d;
            shift = 1;
        } else {
            ++shift;
        }
    }
    // More errors than allowed. As maxErrors is at most 8 here, this also keeps positions and
    // values within their eight entries.
    if (len > maxErrors)
        return -1;

    // omega = s(x) * lambda(x) mod x^nsym
    uint8_t omega[16] = {};
    for (int i = 0; i < nsym; ++i)
        for (int j = 0; j <= len && j <= i; ++j)
            omega[i] ^= mul(s[i - j], lambda[j]);

    int found = 0;
    int positions[8];
    uint8_t values[8];
    // An error at pos makes lambda vanish at alpha^-pos, so trying all 255 powers finds every
    // position. lx stays below 255, which keeps m_log[v] + lx inside the doubled m_exp.
    for (int pos = 0; pos < 255; ++pos) {
        // x = alpha^-pos
        const int lx = (255 - pos) % 255;
        uint8_t v = 0;
        for (int i = len; i >= 0; --i)
            v = (v == 0 ? 0 : m_exp[m_log[v] + lx]) ^ lambda[i];
        if (v != 0)
            continue;
        if (found == len)
            return -1;
        uint8_t num = 0;
        for (int i = nsym - 1; i >= 0; --i)
            num = (num == 0 ? 0 : m_exp[m_log[num] + lx]) ^ omega[i];
        // formal derivative: the odd terms
        uint8_t den = 0;
        // Even powers drop out of a derivative in characteristic 2. len | 1 gives an odd start:
        // for len = 2 it is 3, which is skipped, leaving lambda[1].
        for (int i = len | 1; i >= 1; i -= 2) {
            if (i > len)
                continue;
            // lambda[i] * x^(i-1)
            const uint8_t t = lambda[i] == 0 ? 0 : m_exp[(m_log[lambda[i]] + lx * (i - 1)) % 255];
            den ^= t;
        }
        if (den == 0)
            return -1;
        positions[found] = pos;
        // The error value is omega / lambda' at the root. No further power of x is needed because
        // the syndromes start at alpha^1.
        values[found] = mul(num, m_exp[255 - m_log[den]]);
        ++found;
    }
    // Fewer roots than the locator's length means that no set of len positions explains the
    // syndromes.
    if (found != len)
        return -1;
    for (int i = 0; i < found; ++i)
        word[positions[i]] ^= values[i];
    // The word has been changed by now even if this yields -1. A caller that needs the bytes as
    // read must keep them, as decodeInterleaved does by passing a copy.
    return check(word) ? found : -1;
}

namespace {
#if defined(__x86_64__)
// Syndromes of the words in groups of 32 (syn holds Nsym bytes per word); returns how
// many words it did (a multiple of 32).
template <int Nsym>
__attribute__((target("avx2"))) size_t rsRowSyndromesAvx2(const uint8_t (*nibble)[2][16], const uint8_t* src, size_t n,
                                                          uint8_t* syn)
{
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i lo[Nsym], hi[Nsym];
    for (int s = 0; s < Nsym; ++s) {
        // The shuffle looks up within each 128-bit half separately, so both halves need the same
        // 16-entry table.
        lo[s] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble[s][0])));
        hi[s] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(nibble[s][1])));
    }
    size_t i0 = 0;
    for (; i0 + 32 <= n; i0 += 32) {
        __m256i acc[Nsym];
        for (int s = 0; s < Nsym; ++s)
            acc[s] = _mm256_setzero_si256();
        // The Horner loop of syndromes, run on 32 neighbouring words at once: a row holds the same
        // byte of each word, so one load feeds all of them.
        for (int j = 254; j >= 0; --j) {
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + size_t(j) * n + i0));
            for (int s = 0; s < Nsym; ++s) {
                const __m256i x = acc[s];
                const __m256i l = _mm256_shuffle_epi8(lo[s], _mm256_and_si256(x, low));
                // There is no byte-wise shift, so 16-bit lanes are shifted and the mask removes
                // the bits that came from the neighbouring byte.
                const __m256i h = _mm256_shuffle_epi8(hi[s], _mm256_and_si256(_mm256_srli_epi16(x, 4), low));
                acc[s] = _mm256_xor_si256(_mm256_xor_si256(l, h), b);
            }
        }
        alignas(32) uint8_t out[Nsym][32];
        for (int s = 0; s < Nsym; ++s)
            _mm256_store_si256(reinterpret_cast<__m256i*>(out[s]), acc[s]);
        // Regroups the results from one row per syndrome to Nsym consecutive bytes per word:
        // syndrome 2 of word 33 goes to 33 * 4 + 2 = 134 when Nsym is 4.
        for (int w = 0; w < 32; ++w)
            for (int s = 0; s < Nsym; ++s)
                syn[(i0 + size_t(w)) * Nsym + size_t(s)] = out[s][w];
    }
    return i0;
}
#endif

} // namespace

namespace {
// Bytes 0..7 of eight rows (x[r] byte c) become bytes 0..7 of eight columns (x[c] byte r).
void transpose8x8(uint64_t* x)
{
    // Swaps across the diagonal in growing units: bytes, then pairs, then halves. Row 1 byte 6
    // moves to row 0 byte 7, then to row 2 byte 5, and ends at row 6 byte 1.
    for (int r = 0; r < 8; r += 2) {
        const uint64_t t = ((x[r] >> 8) ^ x[r + 1]) & 0x00FF00FF00FF00FFull;
        x[r + 1] ^= t;
        x[r] ^= t << 8;
    }
    for (int r : {0, 1, 4, 5}) {
        const uint64_t t = ((x[r] >> 16) ^ x[r + 2]) & 0x0000FFFF0000FFFFull;
        x[r + 2] ^= t;
        x[r] ^= t << 16;
    }
    for (int r = 0; r < 4; ++r) {
        const uint64_t t = ((x[r] >> 32) ^ x[r + 4]) & 0x00000000FFFFFFFFull;
        x[r + 4] ^= t;
        x[r] ^= t << 32;
    }
}

// The first k bytes of n interleaved words (byte j of word i at j * n + i), one word after
// the other: blocks of 8 x 8 bytes at a time, the edges byte by byte.
void deinterleave(const uint8_t* src, size_t n, size_t k, uint8_t* dst)
{
    // For n = 100 and k = 251 the blocks cover 96 words and 248 bytes of each; the last three
    // bytes of those words and the last four words are copied singly.
    const size_t n8 = n / 8 * 8, k8 = k / 8 * 8;
    for (size_t i = 0; i < n8; i += 8) {
        for (size_t j = 0; j < k8; j += 8) {
            uint64_t x[8];
            for (size_t r = 0; r < 8; ++r)
                std::memcpy(&x[r], src + (j + r) * n + i, 8);
            transpose8x8(x); // the machine is little-endian: byte c of x[r] is word i + c
            for (size_t c = 0; c < 8; ++c)
                std::memcpy(dst + (i + c) * k + j, &x[c], 8);
        }
        for (size_t j = k8; j < k; ++j)
            for (size_t c = 0; c < 8; ++c)
                dst[(i + c) * k + j] = src[j * n + i + c];
    }
    for (size_t i = n8; i < n; ++i)
        for (size_t j = 0; j < k; ++j)
            dst[i * k + j] = src[j * n + i];
}
} // namespace

bool ReedSolomon::decodeInterleaved(const uint8_t* src, size_t n, uint8_t* dst) const
{
    const int nsym = 255 - m_k;
    // Writes every data byte as read, so later only repaired words need writing. src is read again
    // afterwards, so the two buffers must not overlap.
    deinterleave(src, n, size_t(m_k), dst);
    // Groups of 32 words of the four-parity code: their syndromes in one pass over the rows
    // (row j holds byte j of every word). Other words: the parity of their data bytes.
    std::vector<uint8_t> syn;
    size_t grouped = 0;
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (nsym == 4 && avx2 && n >= 32) {
        // Sized for the whole groups only: with n = 100 that is 96 words and 384 bytes, and the
        // last four words are tested by parityMatches.
        syn.assign(n / 32 * 32 * 4, 0);
        grouped = rsRowSyndromesAvx2<4>(m_nibble, src, n, syn.data());
    }
#endif
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* d = dst + i * size_t(m_k);
        bool clean = true;
        if (i < grouped) {
            const uint8_t* sw = syn.data() + i * size_t(nsym);
            for (int s = 0; s < nsym; ++s)
                clean = clean && sw[s] == 0;
        } else {
            clean = parityMatches(d, src, n, i);
        }
        if (clean)
            continue;
        // Only a word that failed its test is gathered, parity included, into a contiguous copy.
        // An uncorrectable word clears ok but does not stop the loop, so the words after it are
        // still repaired.
        uint8_t word[255];
        const uint8_t* p = src + i;
        for (int j = 0; j < 255; ++j, p += n)
            word[j] = *p;
        if (correct(word, m_pageCorrection) < 0)
            ok = false; // the data bytes stay as they were read
        else
            std::memcpy(d, word, size_t(m_k));
    }
    return ok;
}

void ReedSolomon::encodeInterleaved(const uint8_t* src, size_t n, uint8_t* dst) const
{
    uint8_t word[255];
    // Each word is completed in a local buffer and then spread with stride n: for n = 3, word 1
    // goes to dst[1], dst[4], dst[7] and so on.
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(word, src + i * size_t(m_k), size_t(m_k));
        encode(word);
        uint8_t* p = dst + i;
        for (int j = 0; j < 255; ++j, p += n)
            *p = word[j];
    }
}

} // namespace cad::dwg
