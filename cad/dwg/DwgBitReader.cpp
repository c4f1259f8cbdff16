#include "cad/dwg/DwgBitReader.h"

#include "cad/dwg/DwgCrc.h"

#include <array>

namespace cad::dwg {

void throwCorrupt(const char* what)
{
    throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt DWG data: %1").arg(QLatin1String(what)));
}

namespace {
// Slicing tables: kDwgCrcTables[k][b] is the CRC of byte b followed by k zero bytes.
constexpr std::array<std::array<uint16_t, 256>, 8> makeCrcTables()
{
    std::array<std::array<uint16_t, 256>, 8> t{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t c = uint16_t(i);
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? uint16_t((c >> 1) ^ 0xA001) : uint16_t(c >> 1);
        t[0][i] = c;
    }
    for (unsigned k = 1; k < 8; ++k)
        for (unsigned i = 0; i < 256; ++i)
            t[k][i] = uint16_t((t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF]);
    return t;
}
constexpr std::array<std::array<uint16_t, 256>, 8> kDwgCrcTables = makeCrcTables();
} // namespace

uint16_t dwgCrc16(const uint8_t* data, size_t n, uint16_t seed)
{
    const auto& t = kDwgCrcTables;
    uint16_t crc = seed;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const uint8_t* d = data + i;
        crc = uint16_t(t[7][(crc ^ d[0]) & 0xFF] ^ t[6][((crc >> 8) ^ d[1]) & 0xFF] ^ t[5][d[2]] ^ t[4][d[3]]
                       ^ t[3][d[4]] ^ t[2][d[5]] ^ t[1][d[6]] ^ t[0][d[7]]);
    }
    for (; i < n; ++i)
        crc = uint16_t((crc >> 8) ^ t[0][(crc ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace cad::dwg
