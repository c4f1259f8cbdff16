#include "cad/dwg/DwgReedSolomon.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace cad::dwg {

ReedSolomon::ReedSolomon(unsigned poly, int k, int pageCorrection)
    : m_k(k)
    , m_pageCorrection(pageCorrection)
{
    unsigned x = 1;
    for (int i = 0; i < 255; ++i) {
        m_exp[i] = uint8_t(x);
        m_log[x] = uint8_t(i);
        x <<= 1;
        if (x & 0x100)
            x ^= poly;
    }
    for (int i = 255; i < 512; ++i)
        m_exp[i] = m_exp[i - 255];
    m_log[0] = 0;

    // The reversed word (highest degree first) vanishes at alpha^-1 .. alpha^-nsym.
    const int nsym = 255 - k;
    std::memset(m_gen, 0, sizeof m_gen);
    m_gen[0] = 1;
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
        m_mulGen4[y] = uint32_t(m_mulGen[0][y]) | (uint32_t(m_mulGen[1][y]) << 8) | (uint32_t(m_mulGen[2][y]) << 16)
                       | (uint32_t(m_mulGen[3][y]) << 24);
}

const ReedSolomon& ReedSolomon::systemCode()
{
    static const ReedSolomon code(0x169, 239, 8);
    return code;
}

const ReedSolomon& ReedSolomon::dataCode()
{
    static const ReedSolomon code(0x11D, 251, 1);
    return code;
}

namespace {
// Division by the generator with a shift register of Nsym bytes.
template <int Nsym>
void rsEncodeWord(const uint8_t (*mulGen)[256], int k, uint8_t* word)
{
    uint8_t rem[Nsym] = {};
    for (int i = 0; i < k; ++i) {
        const uint8_t fb = word[i] ^ rem[0];
        for (int j = 0; j < Nsym - 1; ++j)
            rem[j] = rem[j + 1] ^ mulGen[j][fb];
        rem[Nsym - 1] = mulGen[Nsym - 1][fb];
    }
    std::memcpy(word + k, rem, Nsym);
}

// Four parity bytes: the shift register in one word, byte 0 lowest.
void rsEncodeWord4(const uint32_t* mulGen4, int k, uint8_t* word)
{
    uint32_t rem = 0;
    for (int i = 0; i < k; ++i)
        rem = (rem >> 8) ^ mulGen4[uint8_t(word[i] ^ rem)];
    for (int j = 0; j < 4; ++j)
        word[k + j] = uint8_t(rem >> (8 * j));
}
} // namespace

void ReedSolomon::encode(uint8_t* word) const
{
    if (255 - m_k == 4)
        rsEncodeWord4(m_mulGen4, m_k, word);
    else
        rsEncodeWord<16>(m_mulGen, m_k, word);
}

void ReedSolomon::syndromes(const uint8_t* word, uint8_t* s) const
{
    const int nsym = 255 - m_k;
    for (int i = 0; i < nsym; ++i) {
        const uint8_t* t = m_mulRoot[i];
        uint8_t y = 0;
        for (int j = 254; j >= 0; --j)
            y = t[y] ^ word[j];
        s[i] = y;
    }
}

bool ReedSolomon::check(const uint8_t* word) const
{
    uint8_t s[16];
    syndromes(word, s);
    for (int i = 0; i < 255 - m_k; ++i)
        if (s[i] != 0)
            return false;
    return true;
}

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
    uint8_t prev[17] = {1};
    int len = 0;
    int shift = 1;
    uint8_t lastD = 1;
    for (int n = 0; n < nsym; ++n) {
        uint8_t d = s[n];
        for (int i = 1; i <= len; ++i)
            d ^= mul(lambda[i], s[n - i]);
        if (d == 0) {
            ++shift;
            continue;
        }
        const uint8_t coef = mul(d, m_exp[255 - m_log[lastD]]);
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
        values[found] = mul(num, m_exp[255 - m_log[den]]);
        ++found;
    }
    if (found != len)
        return -1;
    for (int i = 0; i < found; ++i)
        word[positions[i]] ^= values[i];
    return check(word) ? found : -1;
}

namespace {
template <int Nsym>
void rsRowSyndromes(const uint8_t (*mulRoot)[256], const uint8_t* src, size_t n, uint8_t* syn)
{
    for (int j = 254; j >= 0; --j) {
        const uint8_t* row = src + size_t(j) * n;
        uint8_t* sw = syn;
        for (size_t i = 0; i < n; ++i, sw += Nsym) {
            const uint8_t b = row[i];
            for (int s = 0; s < Nsym; ++s)
                sw[s] = mulRoot[s][sw[s]] ^ b;
        }
    }
}
} // namespace

bool ReedSolomon::decodeInterleaved(const uint8_t* src, size_t n, uint8_t* dst) const
{
    // Syndromes of all words in one pass over the rows (row j holds byte j of every word).
    const int nsym = 255 - m_k;
    std::vector<uint8_t> syn(n * size_t(nsym), 0);
    if (nsym == 4)
        rsRowSyndromes<4>(m_mulRoot, src, n, syn.data());
    else
        rsRowSyndromes<16>(m_mulRoot, src, n, syn.data());
    bool ok = true;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* d = dst + i * size_t(m_k);
        const uint8_t* p = src + i;
        for (int j = 0; j < m_k; ++j, p += n)
            d[j] = *p;
        const uint8_t* sw = syn.data() + i * size_t(nsym);
        bool clean = true;
        for (int s = 0; s < nsym; ++s)
            clean = clean && sw[s] == 0;
        if (clean)
            continue;
        uint8_t word[255];
        p = src + i;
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
    for (size_t i = 0; i < n; ++i) {
        std::memcpy(word, src + i * size_t(m_k), size_t(m_k));
        encode(word);
        uint8_t* p = dst + i;
        for (int j = 0; j < 255; ++j, p += n)
            *p = word[j];
    }
}

} // namespace cad::dwg
