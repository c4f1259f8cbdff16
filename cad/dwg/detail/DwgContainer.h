#pragma once

#include "cad/dwg/DwgSections.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace cad::dwg::detail {

// The paged containers; each fills `out` (version fields already set).
// 2004, 2010, 2013, 2018: system pages, section map and compressed data pages.
void readContainerR2004(const QByteArray& file, DwgSections& out);
// 2007: Reed-Solomon coded pages with the 2007 compression; pagesRead, when given, is told
// before each data page how many bytes of the file's pages are read.
void readContainerR2007(const QByteArray& file, DwgSections& out,
                        const std::function<void(uint64_t done, uint64_t total)>& pagesRead = {});
// The file of an AC1021 drawing around its sections; pagesPacked, when given, is told on the
// calling thread how many of the pages are packed.
QByteArray writeContainerR2007(const DwgSections& sections,
                               const std::function<void(size_t done, size_t total)>& pagesPacked = {});

// A 2004-family file (the version of sections.versionText) around the sections, its data in
// literal runs: for tests and fuzzing seeds, not a format the program saves in.
struct R2004WriteOptions {
    uint32_t maxPageSize = 0x7400; // decoded bytes per page
    bool skipZeroPages = true;     // leave out pages of zeros
    bool reversePageList = false;  // list a section's pages last to first
    int repeatPages = 0;           // list a section's first page again this many times
    // Sections of one page of their own size (e.g. a preview of more than 1 MiB).
    QStringList onePageSections;
};
QByteArray writeContainerR2004(const DwgSections& sections, const R2004WriteOptions& options = {});

// Whether a file of fileSize bytes whose sections decode to these sizes is read back: no
// section over kMaxSectionSize, all of them within sectionBudget(fileSize).
bool sectionsReadable(const std::vector<uint64_t>& sizes, uint64_t fileSize);

// Whether the file opens without this section (preview, summary, app info...): a damaged
// one is left out with a warning instead of refusing the file.
bool isOptionalSection(const QString& name);

// Whether the file opens without this section although the drawing needs it (the header,
// the classes, the object map): a damaged one is left out with a warning and the drawing
// is read without it (settings at their defaults, no classes, the objects walked).
bool isRecoverableSection(const QString& name);

// Whether a damaged page of this section is left out (zero-filled, noted in lostBytes)
// rather than refusing the section: the objects, each read on its own.
bool mayLosePages(const QString& name);

// Notes a page of `section` left out: its bytes [begin, end) of the section are zero and
// counted lost; the warning names the page, its file offset and why.
void notePageLost(DwgSections& out, const QString& section, int64_t page, uint64_t fileOffset, uint64_t begin,
                  uint64_t end, const QString& why);

// Raises cad::Error(CorruptFile) with "corrupt <what>", e.g. "corrupt section AcDb:Header".
[[noreturn]] void throwCorrupt(const QString& what);

// Fuzzing builds read past wrong checksums and uncorrectable code words, so that the
// fuzzer reaches the code behind them.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kVerifyChecks = false;
#else
constexpr bool kVerifyChecks = true;
#endif

// Largest decoded size of one section and of all sections together; a file claiming more
// is treated as corrupt, and the writer refuses a drawing whose sections hold more.
constexpr uint64_t kMaxSectionSize = uint64_t(4) << 30;
constexpr uint64_t kMaxTotalSize = uint64_t(8) << 30;

// The decoded bytes all sections of a file of fileSize bytes may hold.
inline uint64_t sectionBudget(uint64_t fileSize)
{
    return fileSize > (kMaxTotalSize >> 7) ? kMaxTotalSize
                                           : std::min(kMaxTotalSize, fileSize * 128 + (uint64_t(4) << 20));
}

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline uint64_t le64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
inline void putLe16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void putLe64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

} // namespace cad::dwg::detail
