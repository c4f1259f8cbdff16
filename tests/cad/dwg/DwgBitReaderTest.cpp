#include "cad/dwg/DwgBitReader.h"
#include "cad/Error.h"
#include "cad/dwg/DwgCodePage.h"
#include "cad/dwg/DwgCrc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cad;
using namespace cad::dwg;

namespace {

// Builds bit strings for the cases: "0110 1..." (spaces ignored) into bytes.
std::vector<uint8_t> bitsOf(const std::string& s)
{
    std::vector<uint8_t> out;
    int n = 0;
    for (char c : s) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= uint8_t(0x80 >> (n % 8));
        ++n;
    }
    return out;
}

} // namespace

TEST(DwgBitReader, BitShortCodes)
{
    struct Case {
        const char* bits;
        unsigned value;
        uint64_t consumed;
    } cases[] = {
        {"00 00110100 00010010", 0x1234, 18}, // RS, little-endian
        {"01 11111111", 255, 10},             // RC
        {"10", 0, 2},
        {"11", 256, 2},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> d = bitsOf(c.bits);
        BitReader r(d.data(), d.size());
        EXPECT_EQ(r.BS(), c.value) << c.bits;
        EXPECT_EQ(r.pos(), c.consumed) << c.bits;
    }
}

TEST(DwgBitReader, BitLongAndDouble)
{
    std::vector<uint8_t> d = bitsOf("00 01111000 01010110 00110100 00010010  01 00000111  10  01  10  00"
                                    "00000000 00000000 00000000 00000000 00000000 00000000 00000000 01000000");
    // RL 0x12345678, RC 7, 0, then BD 1.0, BD 0.0, BD raw 2.0
    BitReader r(d.data(), d.size());
    EXPECT_EQ(r.BL(), 0x12345678u);
    EXPECT_EQ(r.BL(), 7u);
    EXPECT_EQ(r.BL(), 0u);
    EXPECT_EQ(r.BD(), 1.0);
    EXPECT_EQ(r.BD(), 0.0);
    EXPECT_EQ(r.BD(), 2.0);
}

TEST(DwgBitReader, DefaultDoubleReplacesLowBytes)
{
    // 01: four new low bytes; 10: bytes 4,5 then the four low bytes; 00: the default.
    const double dflt = 1.5; // 0x3FF8000000000000
    std::vector<uint8_t> d = bitsOf("00  01 00000001 00000000 00000000 00000000"
                                    "  10 00001000 00000000 00000000 00000000 00000000 00000000");
    BitReader r(d.data(), d.size());
    EXPECT_EQ(r.DD(dflt), dflt);
    const double a = r.DD(dflt);
    uint64_t ua;
    std::memcpy(&ua, &a, 8);
    EXPECT_EQ(ua, 0x3FF8000000000001ull);
    const double b = r.DD(dflt);
    uint64_t ub;
    std::memcpy(&ub, &b, 8);
    EXPECT_EQ(ub, 0x3FF8000800000000ull);
}

TEST(DwgBitReader, ModularNumbers)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int64_t mc;
    } cases[] = {
        {{0x05}, 5},
        {{0x45}, -5},
        {{0x82, 0x24}, 0x1202}, // 0x02 | 0x24 << 7 (0x24 has no sign bit)
        {{0xE9, 0x97, 0xE6, 0x00}, int64_t(0x69 | (0x17 << 7) | (0x66 << 14))},
    };
    for (const Case& c : cases) {
        BitReader r(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(r.MC(), c.mc);
    }
    const uint8_t ms[] = {0x31, 0xF4, 0x8D, 0x00}; // 0x7431 | 0x8D << 15
    BitReader r(ms, sizeof ms);
    EXPECT_EQ(r.MS(), uint64_t(0x7431) | (uint64_t(0x8D) << 15));
}

TEST(DwgBitReader, HandleReferences)
{
    const uint8_t data[] = {0x52, 0x01, 0x2C, 0x60, 0x80, 0xC1, 0x03, 0x40};
    BitReader r(data, sizeof data);
    HandleRef a = r.H();
    EXPECT_EQ(a.code, 5);
    EXPECT_EQ(a.value, 0x012Cu);
    EXPECT_EQ(a.absolute(0x99), 0x012Cu);
    HandleRef b = r.H(); // code 6: next handle
    EXPECT_EQ(b.absolute(0x99), 0x9Au);
    HandleRef c = r.H(); // code 8: previous handle
    EXPECT_EQ(c.absolute(0x99), 0x98u);
    HandleRef d = r.H(); // code C: minus offset
    EXPECT_EQ(d.absolute(0x99), 0x96u);
    HandleRef e = r.H(); // code 4, empty: the null handle
    EXPECT_EQ(e.value, 0u);
}

// Runs of bytes read at every bit offset give the bits that follow, one byte of eight bits
// after the other, up to the last bit of the data.
TEST(DwgBitReader, BytesAtEveryBitOffset)
{
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    for (unsigned offset = 0; offset < 8; ++offset) {
        for (size_t n : {size_t(1), size_t(7), size_t(8), size_t(9), size_t(16), size_t(23), data.size() - 1}) {
            BitReader r(data.data(), data.size());
            r.skip(offset);
            BitReader each(data.data(), data.size());
            each.skip(offset);
            std::vector<uint8_t> got(n);
            r.bytes(got.data(), n);
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(got[i], each.bits(8)) << "offset " << offset << " length " << n << " byte " << i;
            EXPECT_EQ(r.pos(), offset + n * 8);
        }
    }
    // the last bit of the data is the last bit of the run
    BitReader r(data.data(), data.size());
    r.skip(3);
    std::vector<uint8_t> got(data.size());
    EXPECT_THROW(r.bytes(got.data(), got.size()), Error);
}

TEST(DwgBitReader, ReadingPastTheEndRaises)
{
    const uint8_t data[] = {0x00, 0x00};
    BitReader r(data, sizeof data);
    EXPECT_THROW(r.RL(), Error);
    BitReader t(data, sizeof data);
    t.setEnd(10);
    EXPECT_THROW(t.RS(), Error);         // the range ends inside the data
    const uint8_t longHandle[] = {0x4F}; // 15 bytes announced
    BitReader h(longHandle, 1);
    EXPECT_THROW(h.H(), Error);
    const uint8_t endless[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    BitReader m(endless, sizeof endless);
    EXPECT_THROW(m.MC(), Error);
}

TEST(DwgCodePage, NamesAndDecoding)
{
    EXPECT_EQ(codePageName(30), QStringLiteral("ANSI_1252"));
    EXPECT_EQ(codePageName(39), QStringLiteral("ANSI_936"));
    EXPECT_EQ(codePageIndex(QStringLiteral("ansi_936")), 39);
    DwgTextDecoder gbk(39);
    const char chinese[] = "\xD5\xB9\xCC\xA8"; // "展台" in GBK
    EXPECT_EQ(gbk.decode(chinese, 4), QString::fromUtf8("展台"));
    DwgTextDecoder latin(30);
    EXPECT_EQ(latin.decode("caf\xE9", 4), QString::fromUtf8("café"));
    EXPECT_EQ(latin.decode("A\\U+5C55B", 9), QString::fromUtf8("A展B"));
    EXPECT_EQ(unescapeDwgUnicode(QStringLiteral("\\U+00")), QStringLiteral("\\U+00")); // too short: kept
}

TEST(DwgCrc, Crc16MatchesBitwiseDefinition)
{
    // The check value of this CRC (reflected 0x8005, no final xor).
    EXPECT_EQ(dwgCrc16(reinterpret_cast<const uint8_t*>("123456789"), 9, 0), 0xBB3D);
    std::vector<uint8_t> data(1000);
    uint32_t x = 12345;
    for (uint8_t& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    auto bitwise = [](const uint8_t* d, size_t n, uint16_t crc) {
        for (size_t i = 0; i < n; ++i) {
            crc ^= d[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
        return crc;
    };
    // Every length around the 8-byte steps, from several seeds, and a run split in two.
    for (size_t n :
         {size_t(0), size_t(1), size_t(7), size_t(8), size_t(9), size_t(15), size_t(16), size_t(17), size_t(1000)})
        for (uint16_t seed : {uint16_t(0), uint16_t(0xC0C1), uint16_t(0xFFFF)})
            EXPECT_EQ(dwgCrc16(data.data(), n, seed), bitwise(data.data(), n, seed)) << n << " " << seed;
    EXPECT_EQ(dwgCrc16(data.data() + 13, 987, dwgCrc16(data.data(), 13, 0xC0C1)), bitwise(data.data(), 1000, 0xC0C1));
}
