#include "cad/dwg/DwgChecksum.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/DwgReedSolomon.h"
#include "cad/dwg/DwgUtil.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

using namespace cad::dwg;

namespace dwg_codec_test {

std::vector<uint8_t> bytesOf(std::initializer_list<int> v)
{
    std::vector<uint8_t> out;
    for (int b : v)
        out.push_back(uint8_t(b));
    return out;
}

// Text-like data with repeats, as in drawing sections.
std::vector<uint8_t> sampleData(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = (i > 40 && rng() % 3 == 0) ? out[i - 1 - rng() % 40] : uint8_t(rng());
    return out;
}

bool decode2004(const std::vector<uint8_t>& src, std::vector<uint8_t>& dst, size_t capacity)
{
    dst.assign(capacity, 0xEE);
    size_t written = 0;
    const bool ok = decompressR2004(src.data(), src.size(), dst.data(), dst.size(), written);
    dst.resize(written);
    return ok;
}


TEST(DwgChecksum, KnownValues)
{
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32(0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(crc32(crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);
    EXPECT_EQ(pageChecksum(0, nullptr, 0), 0u);
    // sums of 1..9: 45, and of the running sums: 165
    const uint8_t small[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(pageChecksum(0, small, 9), (165u << 16) | 45u);
    // a long run stays reduced modulo 0xFFF1 and can be computed in pieces
    const std::vector<uint8_t> big(100000, 0xFF);
    const uint32_t whole = pageChecksum(0, big.data(), big.size());
    EXPECT_LT(whole & 0xFFFF, 0xFFF1u);
    EXPECT_LT(whole >> 16, 0xFFF1u);
    EXPECT_EQ(pageChecksum(pageChecksum(0, big.data(), 0x15B0 * 3), big.data() + 0x15B0 * 3, big.size() - 0x15B0 * 3),
              whole);
}

// The checksum as its definition reads: one byte at a time.
uint32_t bytewisePageChecksum(uint32_t seed, const uint8_t* data, size_t size)
{
    uint64_t sum1 = seed & 0xFFFF, sum2 = seed >> 16;
    for (size_t i = 0; i < size; ++i) {
        sum1 = (sum1 + data[i]) % 0xFFF1;
        sum2 = (sum2 + sum1) % 0xFFF1;
    }
    return uint32_t(sum2 << 16 | sum1);
}

TEST(DwgChecksum, PageChecksumMatchesBytewiseSums)
{
    std::vector<uint8_t> noise(3 * 0x15B0 + 77);
    uint32_t x = 0x2545F491u;
    for (uint8_t& b : noise) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x);
    }
    const std::vector<uint8_t> ones(noise.size(), 0xFF);
    const std::vector<uint8_t> ramp = [&] {
        std::vector<uint8_t> r(noise.size());
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = uint8_t(i);
        return r;
    }();
    // every start offset within a word, short runs of every length, runs across chunk ends
    const size_t sizes[] = {0,
                            1,
                            7,
                            8,
                            9,
                            15,
                            16,
                            17,
                            31,
                            32,
                            33,
                            63,
                            64,
                            65,
                            100,
                            257,
                            0x15AF,
                            0x15B0,
                            0x15B1,
                            0x15B0 * 2 + 5,
                            3 * 0x15B0 + 70};
    const uint32_t seeds[] = {0, 1, 0xFFF0FFF0u, 0x12345678u};
    for (const std::vector<uint8_t>* data : std::initializer_list<const std::vector<uint8_t>*>{&noise, &ones, &ramp})
        for (size_t start = 0; start < 8; ++start)
            for (size_t size : sizes)
                for (uint32_t seed : seeds) {
                    const size_t n = std::min(size, data->size() - start);
                    EXPECT_EQ(pageChecksum(seed, data->data() + start, n),
                              bytewisePageChecksum(seed, data->data() + start, n))
                        << "start " << start << " size " << n << " seed " << seed;
                }
}

// The 2007 page checksum as its definition reads: one byte at a time, the bytes of each
// block of eight in the order 6 7 4 5 2 3 0 1, a shorter tail in its own order.
uint32_t bytewisePageChecksum2007(uint64_t seed, const uint8_t* data, size_t size)
{
    static const uint8_t order[9][8] = {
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
    const uint64_t s = (seed + size) * 0x343FD + 0x269EC3;
    uint64_t sum1 = s & 0xFFFF, sum2 = (s >> 16) & 0xFFFF;
    for (size_t at = 0; at < size; at += 8) {
        const size_t n = std::min<size_t>(8, size - at);
        for (size_t i = 0; i < n; ++i) {
            sum1 = (sum1 + data[at + order[n][i]]) % 0xFFF1;
            sum2 = (sum2 + sum1) % 0xFFF1;
        }
    }
    return uint32_t(sum2 << 16 | sum1);
}

TEST(DwgChecksum, PageChecksum2007MatchesBytewiseSums)
{
    std::vector<uint8_t> noise(3 * 0x15B0 + 77);
    std::mt19937 rng(11);
    for (uint8_t& b : noise)
        b = uint8_t(rng());
    const std::vector<uint8_t> ones(noise.size(), 0xFF);
    const size_t sizes[] = {0, 1, 5, 7, 8, 9, 15, 16, 17, 0x15AF, 0x15B0, 0x15B1, 0x15B0 * 2 + 5, 3 * 0x15B0 + 70};
    for (const std::vector<uint8_t>* data : std::initializer_list<const std::vector<uint8_t>*>{&noise, &ones})
        for (size_t start = 0; start < 8; ++start)
            for (size_t size : sizes)
                for (uint64_t seed : {uint64_t(0), uint64_t(7), uint64_t(0x123456789ull)}) {
                    const size_t n = std::min(size, data->size() - start);
                    EXPECT_EQ(pageChecksum2007(seed, data->data() + start, n),
                              bytewisePageChecksum2007(seed, data->data() + start, n))
                        << "start " << start << " size " << n << " seed " << seed;
                }
}

TEST(DwgCompression, R2004Opcodes)
{
    std::vector<uint8_t> out;
    // literal run of 4 ("abcd"), back reference of 3 at distance 4 ("abc"), end
    ASSERT_TRUE(decode2004(bytesOf({0x01, 'a', 'b', 'c', 'd', 0x4C, 0x00, 0x11}), out, 64));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabc");
    // overlapping reference repeats the last byte: 'x' then 0x20-form of length 10 at distance 1
    ASSERT_TRUE(decode2004(bytesOf({0x01, 'x', 'y', 'z', 'x', 0x28, 0x00, 0x00, 0x11}), out, 64));
    EXPECT_EQ(std::string(out.begin(), out.end()), "xyzx" + std::string(10, 'x'));
    // extended literal length: 0x00, then 0x00 (+0xFF), then 0x02: 0x0F + 0xFF + 2 + 3
    std::vector<uint8_t> lit = bytesOf({0x00, 0x00, 0x02});
    lit.insert(lit.end(), 0x0F + 0xFF + 2 + 3, 'q');
    lit.push_back(0x11);
    ASSERT_TRUE(decode2004(lit, out, 1000));
    EXPECT_EQ(out.size(), size_t(0x0F + 0xFF + 2 + 3));
    // the literal count in the low bits of a reference: 2 more literals after it
    ASSERT_TRUE(decode2004(bytesOf({0x01, 'a', 'b', 'c', 'd', 0x4E, 0x00, 'e', 'f', 0x11}), out, 64));
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdabcef");
}

// A back reference nearer than its length repeats the bytes it starts at, whatever the
// distance and the length: as copying them one at a time gives.
TEST(DwgCompression, OverlappingReferencesOfEveryDistance)
{
    std::mt19937 rng(3);
    for (size_t dist = 1; dist <= 16; ++dist)
        for (const size_t len : {size_t(3), size_t(5), size_t(16), size_t(17), size_t(33), size_t(34), size_t(100),
                                 size_t(300), size_t(1000)}) {
            SCOPED_TRACE(testing::Message() << "distance " << dist << " length " << len);
            // sixteen literals, then the 0x20 form of the reference (its length extended past
            // 33), then the end
            std::vector<uint8_t> packed = {13};
            std::vector<uint8_t> expected;
            for (int i = 0; i < 16; ++i)
                expected.push_back(uint8_t(rng()));
            packed.insert(packed.end(), expected.begin(), expected.end());
            if (len <= 33) {
                packed.push_back(uint8_t(0x20 | (len - 2)));
            } else {
                packed.push_back(0x20);
                size_t rest = len - 2 - 0x1F;
                for (; rest > 0xFF; rest -= 0xFF)
                    packed.push_back(0);
                packed.push_back(uint8_t(rest));
            }
            packed.push_back(uint8_t(((dist - 1) & 0x3F) << 2));
            packed.push_back(uint8_t((dist - 1) >> 6));
            packed.push_back(0x11);
            for (size_t i = 0; i < len; ++i)
                expected.push_back(expected[expected.size() - dist]);
            std::vector<uint8_t> out;
            ASSERT_TRUE(decode2004(packed, out, 2000));
            EXPECT_EQ(out, expected);
        }
}

TEST(DwgCompression, R2004RejectsMalformedInput)
{
    std::vector<uint8_t> out;
    const std::vector<uint8_t> cases[] = {
        bytesOf({0x01, 'a', 'b'}),                       // literal run longer than the input
        bytesOf({0x01, 'a', 'b', 'c', 'd', 0x40, 0x05}), // reference before the start
        bytesOf({0x01, 'a', 'b', 'c', 'd', 0x05, 0x00}), // 0x00..0x0F after a reference slot
        bytesOf({0x01, 'a', 'b', 'c', 'd', 0x20, 0x00}), // input ends inside a length
        bytesOf({0x01, 'a', 'b', 'c', 'd', 0x2F, 0x00}), // input ends inside an offset
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decode2004(c, out, 64));
    // output larger than the room given
    EXPECT_FALSE(decode2004(bytesOf({0x01, 'a', 'b', 'c', 'd', 0x4C, 0x00, 0x11}), out, 6));
    // an endless stream of zero length bytes ends at the input
    std::vector<uint8_t> zeros(100000, 0);
    EXPECT_FALSE(decode2004(zeros, out, 64));
}

TEST(DwgCompression, R2007RoundTrip)
{
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(22), size_t(23), size_t(24), size_t(31),
                     size_t(32), size_t(63), size_t(277), size_t(278), size_t(279), size_t(0xFFFF + 300),
                     size_t(0x1FFFE + 278), size_t(200000)}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> data = sampleData(n, unsigned(n));
        std::vector<uint8_t> packed;
        compressR2007(data.data(), data.size(), packed);
        std::vector<uint8_t> back(n + 16, 0xEE);
        size_t written = 0;
        ASSERT_TRUE(decompressR2007(packed.data(), packed.size(), back.data(), back.size(), written));
        back.resize(written);
        EXPECT_EQ(back, data);
    }
    // every form of back reference: long runs, far and near repeats
    std::vector<std::vector<uint8_t>> inputs;
    inputs.emplace_back(200000, 0);
    std::vector<uint8_t> mixed;
    std::mt19937 rng(1);
    for (int block = 0; block < 400; ++block) {
        const size_t len = 1 + rng() % 300;
        const size_t dist = 1 + rng() % 70000;
        for (size_t k = 0; k < len; ++k)
            mixed.push_back(mixed.size() >= dist && block % 3 != 0 ? mixed[mixed.size() - dist] : uint8_t(rng()));
    }
    inputs.push_back(mixed);
    for (const auto& data : inputs) {
        std::vector<uint8_t> packed;
        compressR2007(data.data(), data.size(), packed);
        std::vector<uint8_t> back(data.size());
        size_t written = 0;
        ASSERT_TRUE(decompressR2007(packed.data(), packed.size(), back.data(), back.size(), written));
        back.resize(written);
        EXPECT_EQ(back, data);
        EXPECT_LT(packed.size(), data.size());
    }
}

TEST(DwgCompression, R2007RejectsMalformedInput)
{
    std::mt19937 rng(5);
    std::vector<uint8_t> out(4096);
    int rejected = 0;
    for (int i = 0; i < 2000; ++i) {
        std::vector<uint8_t> junk(1 + rng() % 200);
        for (auto& b : junk)
            b = uint8_t(rng());
        size_t written = 0;
        if (!decompressR2007(junk.data(), junk.size(), out.data(), out.size(), written))
            ++rejected;
        EXPECT_LE(written, out.size());
    }
    EXPECT_GT(rejected, 1000);
}

TEST(DwgReedSolomon, EncodeCheckCorrect)
{
    for (const ReedSolomon* code : {&ReedSolomon::systemCode(), &ReedSolomon::dataCode()}) {
        SCOPED_TRACE(code->k());
        std::mt19937 rng(unsigned(code->k()));
        for (int round = 0; round < 50; ++round) {
            uint8_t word[255];
            for (int i = 0; i < code->k(); ++i)
                word[i] = uint8_t(rng());
            code->encode(word);
            ASSERT_TRUE(code->check(word));
            // the parity is that of the code: every syndrome of the word is zero
            uint8_t copy[255];
            std::memcpy(copy, word, 255);
            EXPECT_EQ(code->correct(copy, 0), 0);
            uint8_t damaged[255];
            std::memcpy(damaged, word, 255);
            const int errors = 1 + int(rng() % unsigned(code->parityCount() / 2));
            for (int e = 0; e < errors; ++e)
                damaged[rng() % 255] ^= uint8_t(1 + rng() % 255);
            EXPECT_FALSE(code->check(damaged) && std::memcmp(damaged, word, 255) != 0);
            EXPECT_GE(code->correct(damaged, code->parityCount() / 2), 0);
            EXPECT_EQ(std::memcmp(damaged, word, 255), 0);
        }
    }
}

TEST(DwgReedSolomon, InterleavedWords)
{
    const ReedSolomon& code = ReedSolomon::dataCode();
    const size_t n = 20;
    const std::vector<uint8_t> data = sampleData(n * 251, 9);
    std::vector<uint8_t> encoded(n * 255);
    code.encodeInterleaved(data.data(), n, encoded.data());
    // byte j of word i sits at j * n + i
    EXPECT_EQ(encoded[3 * n + 2], data[2 * 251 + 3]);
    std::vector<uint8_t> back(n * 251);
    ASSERT_TRUE(code.decodeInterleaved(encoded.data(), n, back.data()));
    EXPECT_EQ(back, data);
    // one bad byte in every word is corrected, many are not
    for (size_t i = 0; i < n; ++i)
        encoded[(i * 37 % 255) * n + i] ^= 0x11;
    ASSERT_TRUE(code.decodeInterleaved(encoded.data(), n, back.data()));
    EXPECT_EQ(back, data);
    for (size_t k = 0; k < 40 * n; ++k)
        encoded[k] ^= 0x5A;
    EXPECT_FALSE(code.decodeInterleaved(encoded.data(), n, back.data()));
}

// A changed byte anywhere in a word, parity included, fails the check.
TEST(DwgReedSolomon, CheckSeesEveryChangedByte)
{
    for (const ReedSolomon* code : {&ReedSolomon::systemCode(), &ReedSolomon::dataCode()}) {
        SCOPED_TRACE(code->k());
        const std::vector<uint8_t> data = sampleData(255, unsigned(code->k()));
        uint8_t word[255];
        std::memcpy(word, data.data(), 255);
        code->encode(word);
        ASSERT_TRUE(code->check(word));
        for (int pos = 0; pos < 255; ++pos)
            for (const uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
                word[pos] ^= change;
                EXPECT_FALSE(code->check(word)) << pos;
                word[pos] ^= change;
            }
    }
}

// Pages of many words: every word is checked and corrected where it can be, whatever its
// place among the others.
TEST(DwgReedSolomon, InterleavedPagesOfManyWords)
{
    for (const ReedSolomon* code : {&ReedSolomon::systemCode(), &ReedSolomon::dataCode()})
        for (const size_t n : {size_t(1), size_t(3), size_t(31), size_t(32), size_t(45), size_t(100)}) {
            SCOPED_TRACE(testing::Message() << "k " << code->k() << " words " << n);
            const size_t k = size_t(code->k());
            const std::vector<uint8_t> data = sampleData(n * k, unsigned(n));
            std::vector<uint8_t> encoded(n * 255);
            code->encodeInterleaved(data.data(), n, encoded.data());
            std::vector<uint8_t> back(n * k);
            ASSERT_TRUE(code->decodeInterleaved(encoded.data(), n, back.data()));
            EXPECT_EQ(back, data);
            // as many bad bytes as the page decoding corrects, in every word
            std::vector<uint8_t> damaged = encoded;
            for (size_t i = 0; i < n; ++i)
                for (int e = 0; e < code->pageCorrection(); ++e)
                    damaged[((i * 37 + size_t(e) * 101) % 255) * n + i] ^= uint8_t(0x11 + e);
            ASSERT_TRUE(code->decodeInterleaved(damaged.data(), n, back.data()));
            EXPECT_EQ(back, data);
            // one more in a single word, the last one, which fails alone
            damaged[((n * 53) % 255) * n + (n - 1)] ^= 0x5A;
            damaged[((n * 53 + 7) % 255) * n + (n - 1)] ^= 0xA5;
            EXPECT_FALSE(code->decodeInterleaved(damaged.data(), n, back.data()));
            for (size_t i = 0; i + 1 < n; ++i)
                EXPECT_EQ(std::memcmp(back.data() + i * k, data.data() + i * k, k), 0) << i;
        }
}

} // namespace dwg_codec_test

// A line weight stored as its value is taken only when it is one: a damaged value (a
// table style's -7426) reads as the fallback, never as a value the enum does not hold.
TEST(DwgValues, LineWeightsStoredAsValues)
{
    for (int index = 0; index < 32; ++index) {
        const int v = cad::dwg::lineWeightFromIndex(index);
        EXPECT_EQ(int(cad::dwg::lineWeightOfValue(v, cad::db::kLnWtByBlock)), v) << index;
    }
    for (const int damaged : {-7426, -4, 1, 6, 212, 1000, 32767})
        EXPECT_EQ(cad::dwg::lineWeightOfValue(damaged, cad::db::kLnWtByBlock), cad::db::kLnWtByBlock) << damaged;
}
