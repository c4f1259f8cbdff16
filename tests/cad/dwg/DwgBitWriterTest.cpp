/*
 * Checks the DWG bit writer against literal bit patterns, by reading back a long mixed stream, and
 * by copying and patching bits already written. The stream carries no marks of its own, so the
 * read-back test holds only while its reading loops repeat the writing loops call for call, with
 * the same pads and default values.
 */
#include "cad/dwg/DwgBitWriter.h"
#include "cad/dwg/DwgBitReader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace cad;
using namespace cad::dwg;

namespace dwg_bit_writer_test {

// Stops at pos(), so the unused bits of the last byte stay out of the text. Bits count from the
// top of a byte: i = 10 is byte 1 shifted right by 5.
std::string bitString(const BitWriter& w)
{
    std::string s;
    for (uint64_t i = 0; i < w.pos(); ++i)
        s += (w.data()[i >> 3] >> (7 - (i & 7))) & 1 ? '1' : '0';
    return s;
}

// Comparing patterns tells -0.0 from 0.0, which == on doubles takes as equal.
uint64_t bitsOf(double d)
{
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return v;
}

TEST(DwgBitWriter, ShortestForms)
{
    struct Case {
        void (*write)(BitWriter&);
        // H(3, 0x1F2) packs code 3 and a count of 2 into one byte, then 01 F2 with the high byte
        // first, whereas BS(0x1234) puts 34 before 12. In MC(-5) the byte 0x45 is 5 with 0x40 as
        // the sign.
        const char* bits;
    } cases[] = {
        {[](BitWriter& w) { w.BS(0); }, "10"},
        {[](BitWriter& w) { w.BS(256); }, "11"},
        {[](BitWriter& w) { w.BS(255); }, "0111111111"},
        {[](BitWriter& w) { w.BS(0x1234); }, "00"
                                             "00110100"
                                             "00010010"},
        {[](BitWriter& w) { w.BL(0); }, "10"},
        {[](BitWriter& w) { w.BL(7); }, "0100000111"},
        {[](BitWriter& w) { w.BD(0.0); }, "10"},
        {[](BitWriter& w) { w.BD(1.0); }, "01"},
        {[](BitWriter& w) { w.BT(0.0); }, "1"},
        {[](BitWriter& w) { w.BE(ge::Vector3d(0, 0, 1)); }, "1"},
        {[](BitWriter& w) { w.DD(5.0, 5.0); }, "00"},
        {[](BitWriter& w) { w.H(5, 0); }, "01010000"},
        {[](BitWriter& w) { w.H(3, 0x1F2); }, "00110010"
                                              "00000001"
                                              "11110010"},
        {[](BitWriter& w) { w.MC(-5); }, "01000101"},
        {[](BitWriter& w) { w.UMC(0x80); }, "10000000"
                                            "00000001"},
        {[](BitWriter& w) { w.B3(6); }, "110"},
    };
    for (const Case& c : cases) {
        BitWriter w;
        w.B(true); // unaligned start
        c.write(w);
        EXPECT_EQ(bitString(w), std::string("1") + c.bits);
    }
}

TEST(DwgBitWriter, EveryCodeReadsBack)
{
    const double doubles[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e300, std::numeric_limits<double>::denorm_min(), M_PI};
    const uint32_t longs[] = {0, 1, 255, 256, 0xFFFFFFFF, 0x12345678};
    // 63 and 64 lie on either side of a length step: the sign takes a bit of the last byte and
    // leaves six for the value, so 64 needs a second byte.
    const int64_t mods[] = {0, 1, -1, 63, 64, -64, 0x7FFF, -0x12345678, INT64_C(0x123456789ABC)};
    BitWriter w;
    for (int pad = 0; pad < 8; ++pad) {
        w.bits(0x55, unsigned(pad));
        for (double d : doubles) {
            w.BD(d);
            w.RD(d);
            w.DD(d, 1.0);
            w.DD(d, d * 2);
            w.DD(d, std::nextafter(d, 1e308));
            w.BT(d);
        }
        for (uint32_t v : longs) {
            w.BL(v);
            w.BS(uint16_t(v));
            w.RL(v);
            w.RS(uint16_t(v));
            w.RC(uint8_t(v));
            w.BLL(uint64_t(v) << 20);
            w.H(unsigned(v & 0xF), v);
        }
        for (int64_t m : mods) {
            w.MC(m);
            w.UMC(uint64_t(m < 0 ? -m : m));
            w.MS(uint64_t(m < 0 ? -m : m));
        }
        w.BE(ge::Vector3d(0, 0, 1));
        w.BE(ge::Vector3d(0, 0, -1));
        for (unsigned v : {0u, 2u, 6u, 7u})
            w.B3(v);
    }
    BitReader r(w.data(), w.sizeBytes());
    for (int pad = 0; pad < 8; ++pad) {
        r.skip(unsigned(pad));
        for (double d : doubles) {
            EXPECT_EQ(bitsOf(r.BD()), bitsOf(d));
            EXPECT_EQ(bitsOf(r.RD()), bitsOf(d));
            // DD is stored relative to a default, so each read must pass the very default its
            // write was given.
            EXPECT_EQ(bitsOf(r.DD(1.0)), bitsOf(d));
            EXPECT_EQ(bitsOf(r.DD(d * 2)), bitsOf(d));
            EXPECT_EQ(bitsOf(r.DD(std::nextafter(d, 1e308))), bitsOf(d));
            EXPECT_EQ(bitsOf(r.BT(FileVersion::R2007)), bitsOf(d));
        }
        for (uint32_t v : longs) {
            EXPECT_EQ(r.BL(), v);
            EXPECT_EQ(r.BS(), uint16_t(v));
            EXPECT_EQ(r.RL(), v);
            EXPECT_EQ(r.RS(), uint16_t(v));
            EXPECT_EQ(r.RC(), uint8_t(v));
            EXPECT_EQ(r.BLL(), uint64_t(v) << 20);
            const HandleRef h = r.H();
            EXPECT_EQ(h.code, v & 0xF);
            EXPECT_EQ(h.value, v);
        }
        for (int64_t m : mods) {
            EXPECT_EQ(r.MC(), m);
            EXPECT_EQ(r.UMC(), uint64_t(m < 0 ? -m : m));
            EXPECT_EQ(r.MS(), uint64_t(m < 0 ? -m : m));
        }
        EXPECT_EQ(r.BE(FileVersion::R2007), ge::Vector3d(0, 0, 1));
        EXPECT_EQ(r.BE(FileVersion::R2007), ge::Vector3d(0, 0, -1));
        for (unsigned v : {0u, 2u, 6u, 7u})
            EXPECT_EQ(r.B3(), v);
    }
    // Less than a byte may be left, the filler after the last bit; more would mean the two sets of
    // loops had drifted apart.
    EXPECT_LT(r.remaining(), 8u);
}

TEST(DwgBitWriter, CopiesAndPatchesBits)
{
    BitWriter src;
    for (int i = 0; i < 300; ++i)
        src.bits(uint64_t(i * 7919), 13);
    for (unsigned offset : {0u, 3u, 8u, 11u}) {
        BitWriter w;
        w.bits(1, offset);
        // The source starts at bit 5 of a byte and the targets at bit 0 or 3, so the copy has to
        // shift the bits in every round.
        w.copyBits(src.data(), 5, src.pos() - 5);
        EXPECT_EQ(bitString(w).substr(offset), bitString(src).substr(5));
    }
    BitWriter w;
    w.RC(0xFF);
    w.RL(0);
    w.RC(0xFF);
    // The position counts bits: 8 is just past the first RC. The 0xFF on either side shows up a
    // patch that spills over.
    w.overwriteRL(8, 0xA1B2C3D4);
    BitReader r(w.data(), w.sizeBytes());
    EXPECT_EQ(r.RC(), 0xFF);
    EXPECT_EQ(r.RL(), 0xA1B2C3D4u);
    EXPECT_EQ(r.RC(), 0xFF);
}

} // namespace dwg_bit_writer_test
