#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cad::dwg {

// The LZ77 variants of the paged containers. The decoders never read past `srcSize` nor
// write past `dstCapacity`; they return false on malformed input (an opcode that is not
// defined, a back reference before the start, a run longer than the room left, input
// ending inside an instruction). `written` is the number of bytes produced.

// 2004 family (AC1018, AC1024, AC1027, AC1032): literal runs and back references, ended
// by the opcode 0x11 (or by the end of the input).
bool decompressR2004(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity, size_t& written);

// 2007 (AC1021): its own opcodes and a byte-shuffled copy of literal runs.
bool decompressR2007(const uint8_t* src, size_t srcSize, uint8_t* dst, size_t dstCapacity, size_t& written);

// Encodes `size` bytes in the 2007 format, appending to `out`. With `maxMatch` (at least 3)
// no back reference is longer, which bounds the ratio of the compression.
void compressR2007(const uint8_t* src, size_t size, std::vector<uint8_t>& out, size_t maxMatch = 0);

} // namespace cad::dwg
