#pragma once

#include <cstddef>
#include <cstdint>

namespace cad::dwg {

// The Reed-Solomon (255, k) codes of the 2007 container. A code word is 255 bytes: k data
// bytes followed by 255 - k parity bytes; byte j is the coefficient of x^j and the code
// word vanishes at alpha^1 .. alpha^(255-k). Pages hold n code words interleaved: byte j of
// code word i is at j * n + i.
class ReedSolomon {
public:
    // System pages and the file header: k = 239 over GF(2^8) mod x^8+x^6+x^5+x^4+1.
    static const ReedSolomon& systemCode();
    // Data pages: k = 251 over GF(2^8) mod x^8+x^4+x^3+x^2+1.
    static const ReedSolomon& dataCode();

    int k() const { return m_k; }
    int parityCount() const { return 255 - m_k; }

    // Fills word[k..254] from word[0..k-1].
    void encode(uint8_t* word) const;
    // True when every syndrome is zero.
    bool check(const uint8_t* word) const;
    // Corrects up to maxErrors (at most parityCount()/2) wrong bytes in place; the number
    // corrected, or -1 when the word cannot be corrected.
    int correct(uint8_t* word, int maxErrors) const;
    // Errors corrected per word when decoding pages. The data code corrects one: with two,
    // about half of all random words would pass as "corrected".
    int pageCorrection() const { return m_pageCorrection; }

    // De-interleaves n code words from `src` (n * 255 bytes), checks and corrects each, and
    // writes their data bytes one after another to `dst` (n * k bytes). False when a word
    // has more errors than pageCorrection(); its data bytes are then written as read.
    bool decodeInterleaved(const uint8_t* src, size_t n, uint8_t* dst) const;
    // Encodes n * k data bytes into n interleaved code words (n * 255 bytes).
    void encodeInterleaved(const uint8_t* src, size_t n, uint8_t* dst) const;

private:
    ReedSolomon(unsigned poly, int k, int pageCorrection);
    uint8_t mul(uint8_t a, uint8_t b) const { return (a == 0 || b == 0) ? 0 : m_exp[m_log[a] + m_log[b]]; }
    void syndromes(const uint8_t* word, uint8_t* s) const;
    // Of the four-parity code: the parity of k data bytes, byte 0 lowest.
    uint32_t parity4(const uint8_t* data) const;
    // Of the sixteen-parity code: the parity of k data bytes into out[0..15].
    void parity16(const uint8_t* data, uint8_t* out) const;
    // Whether the data bytes of word i of n interleaved words at src (written out at data)
    // have the parity bytes the word holds.
    bool parityMatches(const uint8_t* data, const uint8_t* src, size_t n, size_t i) const;

    int m_k;
    int m_pageCorrection;
    uint8_t m_exp[512];
    uint8_t m_log[256];
    uint8_t m_gen[17];          // generator of the reversed word, gen[0] = 1 (highest degree)
    uint8_t m_mulRoot[16][256]; // m_mulRoot[i][y] = y * alpha^(i+1)
    uint8_t m_mulGen[16][256];  // m_mulGen[j][y] = y * gen[j+1]
    // The four bytes m_mulGen[0..3][y], the first lowest; m_mulGen4[t] the same register
    // after t more zero bytes (eight bytes a step).
    uint32_t m_mulGen4[8][256];
    // The same for the sixteen bytes m_mulGen[0..15][y], as two words (bytes 0-7, 8-15).
    uint64_t m_mulGen16[8][256][2];
    // y * alpha^(i+1) of the low and the high nibble of y: m_nibble[i][0][y & 15] ^
    // m_nibble[i][1][y >> 4] (for byte shuffles).
    uint8_t m_nibble[16][2][16];
};

} // namespace cad::dwg
