// The container of R13, R14 and R2000 files: a file header with section locators; the
// sections are plain bytes at absolute positions, objects are addressed by file offset.

#include "cad/Error.h"
#include "cad/dwg/DwgCrc.h"
#include "cad/dwg/DwgSections.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <algorithm>
#include <cstring>

namespace cad::dwg {

namespace {
const uint8_t kR13FileHeaderEnd[16] = {0x95, 0xA0, 0x4E, 0x28, 0x99, 0x82, 0x1A, 0xE5,
                                       0x5E, 0x41, 0xE0, 0x5F, 0x9D, 0x3A, 0x4D, 0x00};
const uint8_t kR13PreviewStart[16] = {0x1F, 0x25, 0x6D, 0x07, 0xD4, 0x36, 0x28, 0x28,
                                      0x9D, 0x57, 0xCA, 0x3F, 0x9D, 0x44, 0x10, 0x2B};

// Assembles the value byte by byte, so it needs no alignment and does not depend on the byte order
// of the host: 00 01 00 00 gives 256. The caller must have checked that four bytes are there.
uint32_t r13Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t r13Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

[[noreturn]] void r13Corrupt(const QString& what)
{
    throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt file header: %1").arg(what));
}
} // namespace

// Checks the file header first (length, version, record count, CRC, end mark), then copies out the
// sections that the locators name. A damaged locator is fatal, skipped with a warning or taken as
// a cut file, depending on its section. The preview and the object data have no locator here and
// are added at the end.
DwgSections readR13Container(const QByteArray& file)
{
    const auto* d = reinterpret_cast<const uint8_t*>(file.constData());
    const size_t size = size_t(file.size());
    // The fixed part ends with the record count at 0x15, four bytes long, so 25 bytes must exist
    // before any field is read.
    if (size < 25)
        r13Corrupt(QStringLiteral("file too short"));
    DwgSections s;
    s.versionText = file.left(6);
    s.version = fileVersionOf(s.versionText);
    if (s.version > FileVersion::R2000)
        throw Error(ErrorCode::UnsupportedVersion, QStringLiteral("not an R13-R2000 file"));
    s.maintenanceVersion = d[11];
    s.codepage = r13Le16(d + 0x13);
    const uint32_t numRecords = r13Le32(d + 0x15);
    // Each locator takes nine bytes, followed by a two-byte CRC and a 16-byte mark. Six records
    // need 25 + 54 + 18 = 97 bytes. The limit of 16 also keeps the later pointer steps small.
    if (numRecords > 16 || 25 + size_t(numRecords) * 9 + 18 > size)
        r13Corrupt(QStringLiteral("bad number of sections"));
    const size_t recEnd = 25 + size_t(numRecords) * 9;
    // CRC of the header, mixed with a constant that depends on the number of records.
    uint16_t crc = dwgCrc16(d, recEnd, 0);
    // Other counts get no constant, so their stored CRC must equal the plain one.
    switch (numRecords) {
    case 3: crc ^= 0xA598; break;
    case 4: crc ^= 0x8101; break;
    case 5: crc ^= 0x3CC4; break;
    case 6: crc ^= 0x8461; break;
    default: break;
    }
    if (crc != r13Le16(d + recEnd))
        r13Corrupt(QStringLiteral("CRC mismatch"));
    if (std::memcmp(d + recEnd + 2, kR13FileHeaderEnd, 16) != 0)
        r13Corrupt(QStringLiteral("sentinel missing"));

    static const char* const names[] = {"AcDb:Header",       "AcDb:Classes",  "AcDb:Handles",
                                        "AcDb:ObjFreeSpace", "AcDb:Template", "AcDb:AuxHeader"};
    for (uint32_t i = 0; i < numRecords; ++i) {
        const uint8_t* r = d + 25 + i * 9;
        const unsigned number = r[0];
        const uint32_t seeker = r13Le32(r + 1);
        const uint32_t len = r13Le32(r + 5);
        // Numbers from 6 up have no name in the table above, and an empty section counts as
        // absent.
        if (number >= 6 || len == 0)
            continue;
        // The sum is taken in 64 bits: a 32-bit sum of a large offset and length could wrap round
        // and pass the check.
        if (uint64_t(seeker) + len > size) {
            const QString name = QLatin1String(names[number]);
            if (number == 2 && seeker > 0x100) {
                // The object map follows the objects: a file cut in them keeps those before
                // the cut, found by walking them.
                s.truncated = true;
                s.warnings << QStringLiteral("corrupt section locator 2: the object map at 0x%1 lies beyond the end "
                                             "of the file (0x%2)")
                                  .arg(seeker, 0, 16)
                                  .arg(size, 0, 16);
                continue;
            }
            if (!detail::isOptionalSection(name) && !detail::isRecoverableSection(name))
                throw Error(ErrorCode::CorruptFile, QStringLiteral("corrupt section locator %1").arg(number));
            s.skippedSections << name;
            s.warnings << QStringLiteral("corrupt section locator %1 (%2)").arg(number).arg(name);
            continue;
        }
        s.sections[QLatin1String(names[number])] = file.mid(qsizetype(seeker), qsizetype(len));
    }
    // The header and the classes come first: a cut that takes them takes the objects too.
    if (s.truncated && (!s.section(QStringLiteral("AcDb:Header")) || !s.section(QStringLiteral("AcDb:Classes"))))
        r13Corrupt(QStringLiteral("file cut before its objects"));
    if ((!s.section(QStringLiteral("AcDb:Header")) && !s.lost(QStringLiteral("AcDb:Header")))
        || (!s.section(QStringLiteral("AcDb:Handles")) && !s.lost(QStringLiteral("AcDb:Handles"))))
        r13Corrupt(QStringLiteral("header or object map missing"));
    // objects follow the header and the classes
    s.objectsStart = 0;
    // Takes the larger end of sections 0 and 1, since either may come last. Ends past the file are
    // left out, and with neither usable the start stays 0.
    for (uint32_t i = 0; i < numRecords; ++i) {
        const uint8_t* r = d + 25 + i * 9;
        const uint64_t sectionEnd = uint64_t(r13Le32(r + 1)) + r13Le32(r + 5);
        if (r[0] < 2 && sectionEnd <= size)
            s.objectsStart = std::max<uint64_t>(s.objectsStart, sectionEnd);
    }

    // Preview: sentinel, RL size, data, end sentinel.
    const uint32_t preview = r13Le32(d + 0x0D);
    // The 20 bytes are the mark and the size field. A preview that fails a check is left out
    // without an error.
    if (preview > 0 && uint64_t(preview) + 20 <= size && std::memcmp(d + preview, kR13PreviewStart, 16) == 0) {
        const uint32_t len = r13Le32(d + preview + 16);
        if (uint64_t(preview) + 20 + len <= size)
            s.sections[QStringLiteral("AcDb:Preview")] = file.mid(qsizetype(preview), qsizetype(20 + len));
    }
    // The whole file stands in for the object section, with base 0, so an offset from the object
    // map can be used as it is.
    s.sections[QStringLiteral("AcDb:AcDbObjects")] = file;
    s.objectsBase = 0;
    return s;
}

} // namespace cad::dwg
