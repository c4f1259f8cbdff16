// Fuzz target: the two LZ77 decoders on raw input, and the 2007 encoder round trip.
// The first byte chooses the decoder and the room given for the output.
#include "cad/dwg/DwgCompression.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* src = data + 1;
    const size_t n = size - 1;
    const size_t capacity = size_t(mode >> 2) * 1024 + 64;
    std::vector<uint8_t> out(capacity);
    size_t written = 0;
    switch (mode & 3) {
    case 0: cad::dwg::decompressR2004(src, n, out.data(), out.size(), written); break;
    case 1: cad::dwg::decompressR2007(src, n, out.data(), out.size(), written); break;
    default: {
        std::vector<uint8_t> packed;
        cad::dwg::compressR2007(src, n, packed);
        std::vector<uint8_t> back(n + 1);
        if (!cad::dwg::decompressR2007(packed.data(), packed.size(), back.data(), back.size(), written) || written != n
            || std::memcmp(back.data(), src, n) != 0)
            std::abort();
        break;
    }
    }
    if (written > capacity && (mode & 3) < 2)
        std::abort();
    return 0;
}
