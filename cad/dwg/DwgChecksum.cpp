#include "cad/dwg/DwgChecksum.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace cad::dwg {

namespace {
constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t kLaneSum = 0x0001000100010001ull;
// Lane weights for the sums of later bytes: bytes 0, 2, 4, 6 weigh 8, 6, 4, 2 and bytes
// 1, 3, 5, 7 weigh 7, 5, 3, 1 (the top lane of the product collects them; no lane carries,
// as every lane stays below 2^16).
constexpr uint64_t kEvenWeights = 2ull | 4ull << 16 | 6ull << 32 | 8ull << 48;
constexpr uint64_t kOddWeights = 1ull | 3ull << 16 | 5ull << 32 | 7ull << 48;

uint64_t loadLe64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}
#if defined(__x86_64__)
// The sums over `blocks` blocks of 32 bytes: sum1 grows by their sum, sum2 by 32 times
// sum1 for each block before it and each byte weighted by how many running sums it enters.
__attribute__((target("avx2"))) void pageSumsAvx2(uint32_t& sum1, uint32_t& sum2, const uint8_t* data, size_t blocks)
{
    const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14,
                                             13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i zero = _mm256_setzero_si256();
    __m256i bytes = zero;    // four lanes of byte sums
    __m256i earlier = zero;  // the byte sums before each block, added up
    __m256i weighted = zero; // eight lanes of weighted sums
    for (size_t k = 0; k < blocks; ++k, data += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
        earlier = _mm256_add_epi64(earlier, bytes);
        bytes = _mm256_add_epi64(bytes, _mm256_sad_epu8(v, zero));
        weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
    }
    alignas(32) uint64_t b[4], e[4];
    alignas(32) uint32_t w[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(b), bytes);
    _mm256_store_si256(reinterpret_cast<__m256i*>(e), earlier);
    _mm256_store_si256(reinterpret_cast<__m256i*>(w), weighted);
    const uint64_t byteSum = b[0] + b[1] + b[2] + b[3];
    const uint64_t earlierSum = e[0] + e[1] + e[2] + e[3];
    uint64_t weightedSum = 0;
    for (uint32_t x : w)
        weightedSum += x;
    // The chunk bound keeps the true sums below 2^32.
    sum2 = uint32_t(sum2 + uint64_t(blocks) * 32 * sum1 + 32 * earlierSum + weightedSum);
    sum1 = uint32_t(sum1 + byteSum);
}
#endif
} // namespace

uint32_t pageChecksum(uint32_t seed, const uint8_t* data, size_t size)
{
    uint32_t sum1 = seed & 0xFFFF;
    uint32_t sum2 = seed >> 16;
    while (size != 0) {
        // 0x15B0 bytes keep both sums below 2^32 before the reduction.
        const size_t chunk = std::min<size_t>(0x15B0, size);
        size -= chunk;
        const uint8_t* end = data + chunk;
#if defined(__x86_64__)
        static const bool avx2 = __builtin_cpu_supports("avx2");
        if (avx2 && chunk >= 32) {
            pageSumsAvx2(sum1, sum2, data, chunk / 32);
            data += chunk / 32 * 32;
        }
#endif
        // Eight bytes at a time: sum1 grows by their sum, sum2 by eight times sum1 and the
        // bytes weighted by how many running sums each one enters.
        for (; end - data >= 8; data += 8) {
            const uint64_t v = loadLe64(data);
            const uint64_t even = v & kEvenBytes;
            const uint64_t odd = (v >> 8) & kEvenBytes;
            const uint32_t bytes = uint32_t(((even + odd) * kLaneSum) >> 48);
            const uint32_t weighted = uint32_t((even * kEvenWeights) >> 48) + uint32_t((odd * kOddWeights) >> 48);
            sum2 += 8 * sum1 + weighted;
            sum1 += bytes;
        }
        while (data != end) {
            sum1 += *data++;
            sum2 += sum1;
        }
        sum1 %= 0xFFF1;
        sum2 %= 0xFFF1;
    }
    return (sum2 << 16) | (sum1 & 0xFFFF);
}

namespace {
struct DwgCrc32Table {
    std::array<uint32_t, 256> t{};
    DwgCrc32Table()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
    }
};
} // namespace

uint32_t crc32(uint32_t crc, const uint8_t* data, size_t size)
{
    static const DwgCrc32Table table;
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = table.t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

namespace {
struct DwgCrc64Tables {
    std::array<uint64_t, 256> normal{};
    std::array<uint64_t, 256> mirrored{};
    DwgCrc64Tables()
    {
        for (uint64_t i = 0; i < 256; ++i) {
            uint64_t c = i << 56;
            for (int k = 0; k < 8; ++k)
                c = (c >> 63) ? ((c << 1) ^ 0x42F0E1EBA9EA3693ull) : (c << 1);
            normal[i] = c;
            uint64_t r = i;
            for (int k = 0; k < 8; ++k)
                r = (r & 1) ? ((r >> 1) ^ 0x95AC9329AC4BC9B5ull) : (r >> 1);
            mirrored[i] = r;
        }
    }
};
const DwgCrc64Tables& dwgCrc64Tables()
{
    static const DwgCrc64Tables t;
    return t;
}

// Order in which the 2007 checks visit the bytes of a block of 1..8 bytes.
const uint8_t kDwgCheckOrder[9][8] = {
    {},
    {0},
    {0, 1},
    {0, 1, 2},
    {2, 3, 0, 1},
    {2, 3, 0, 1, 4},
    {2, 3, 0, 1, 4, 5},
    {2, 3, 0, 1, 4, 5, 6},
    {6, 7, 4, 5, 2, 3, 0, 1},
};

template <bool Mirrored>
uint64_t dwgCrc64(uint64_t crc, const uint8_t* data, size_t size)
{
    const DwgCrc64Tables& t = dwgCrc64Tables();
    auto step = [&](uint8_t b) {
        if constexpr (Mirrored)
            crc = t.mirrored[(crc ^ b) & 0xFF] ^ (crc >> 8);
        else
            crc = t.normal[((crc >> 56) ^ b) & 0xFF] ^ (crc << 8);
    };
    while (size >= 8) {
        for (int i = 0; i < 8; ++i)
            step(data[kDwgCheckOrder[8][i]]);
        data += 8;
        size -= 8;
    }
    for (size_t i = 0; i < size; ++i)
        step(data[kDwgCheckOrder[size][i]]);
    return crc;
}
} // namespace

uint64_t crc64Normal(uint64_t seed, const uint8_t* data, size_t size) { return ~dwgCrc64<false>(seed, data, size); }

uint64_t crc64Mirrored(uint64_t seed, const uint8_t* data, size_t size) { return dwgCrc64<true>(seed, data, size); }

uint64_t crcSeed2007a(uint64_t seed, uint64_t length)
{
    uint64_t s = (seed + length) * 0x343FD + 0x269EC3;
    s |= s * (uint64_t(0x343FD) << 32) + (uint64_t(0x269EC3) << 32);
    return ~s;
}

uint64_t crcSeed2007b(uint64_t seed, uint64_t length)
{
    uint64_t s = (seed + length) * 0x343FD + 0x269EC3;
    s = s * ((uint64_t(1) << 32) + 0x343FD) + (length + 0x269EC3);
    return ~s;
}

uint32_t pageChecksum2007(uint64_t seed, const uint8_t* data, size_t size)
{
    const uint64_t s = (seed + size) * 0x343FD + 0x269EC3;
    uint32_t sum1 = uint32_t(s & 0xFFFF);
    uint32_t sum2 = uint32_t((s >> 16) & 0xFFFF);
    while (size != 0) {
        const size_t chunk = std::min<size_t>(0x15B0, size);
        size -= chunk;
        size_t n = chunk;
        // Eight bytes at a time, visited 6 7 4 5 2 3 0 1: bytes 6, 4, 2, 0 weigh 8, 6, 4, 2
        // and bytes 7, 5, 3, 1 weigh 7, 5, 3, 1.
        constexpr uint64_t kEvenWeights2007 = 8ull | 6ull << 16 | 4ull << 32 | 2ull << 48;
        constexpr uint64_t kOddWeights2007 = 7ull | 5ull << 16 | 3ull << 32 | 1ull << 48;
        for (; n >= 8; data += 8, n -= 8) {
            const uint64_t v = loadLe64(data);
            const uint64_t even = v & kEvenBytes;
            const uint64_t odd = (v >> 8) & kEvenBytes;
            const uint32_t bytes = uint32_t(((even + odd) * kLaneSum) >> 48);
            const uint32_t weighted =
                uint32_t((even * kEvenWeights2007) >> 48) + uint32_t((odd * kOddWeights2007) >> 48);
            sum2 += 8 * sum1 + weighted;
            sum1 += bytes;
        }
        for (size_t i = 0; i < n; ++i) {
            sum1 += data[kDwgCheckOrder[n][i]];
            sum2 += sum1;
        }
        data += n;
        sum1 %= 0xFFF1;
        sum2 %= 0xFFF1;
    }
    return (sum2 << 16) | (sum1 & 0xFFFF);
}

} // namespace cad::dwg
