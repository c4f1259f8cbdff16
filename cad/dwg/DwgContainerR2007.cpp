/*
 * Unpacks a 2007-family container held in memory into named sections. The fixed header yields the
 * place and sizes of the page map, the page map turns page ids into file positions, and the
 * section map lists each section's pages by id, so the three steps run strictly in that order.
 * Pages are error-corrected, decompressed where needed and placed at their offsets in the section
 * buffer. Running totals of declared sizes and work done bound what a damaged file can cost.
 * Damage raises cad::Error, which is turned into a warning where the section, or the page, may be
 * lost.
 */
#include "cad/Error.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/DwgReedSolomon.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <vector>

namespace cad::dwg::detail {

namespace {

// Pages are addressed relative to the end of the file header.
constexpr uint64_t kR2007PageBase = 0x480;

// The page map stores no positions: offset is the sum of the sizes of the entries before this one.
struct R2007Page {
    uint64_t offset = 0; // relative to kR2007PageBase
    uint64_t size = 0;
};

// Fields of the decoded file header (0x110 bytes of 64-bit values).
struct R2007Header {
    // The two correction fields count the copies that systemPage expects; sectionsMapId is a page
    // id to look up in m_pages, not an offset.
    uint64_t pagesMapCorrection = 0;
    uint64_t pagesMapOffset = 0;
    uint64_t pagesMapSizeCompressed = 0;
    uint64_t pagesMapSizeUncompressed = 0;
    uint64_t sectionsMapSizeCompressed = 0;
    uint64_t sectionsMapId = 0;
    uint64_t sectionsMapSizeUncompressed = 0;
    uint64_t sectionsMapCorrection = 0;
};

// Meant for one read() per object, since the budget, the work counters and the page table are not
// reset. It keeps a pointer into the file's bytes and references to the output and the callback,
// so all three must outlive it.
class R2007Reader {
public:
    R2007Reader(const QByteArray& file, DwgSections& out, const std::function<void(uint64_t, uint64_t)>& pagesRead)
        : m_file(reinterpret_cast<const uint8_t*>(file.constData())), m_size(size_t(file.size())), m_out(out),
          m_pagesRead(pagesRead)
    {
        // One allowance for the declared sizes of all sections together; readSection draws it
        // down.
        m_budget = sectionBudget(uint64_t(m_size));
    }

    void read()
    {
        readFileHeader();
        readPageMap();
        readSectionMap();
    }

private:
    void readFileHeader()
    {
        const QString what = QStringLiteral("file header");
        // This one check covers the fixed reads below: the three code words end at 0x80 + 3 * 255
        // = 0x37D, inside 0x480.
        if (m_size < kR2007PageBase)
            throwCorrupt(what + QStringLiteral(" (truncated)"));
        m_out.maintenanceVersion = m_file[0x0B];
        m_out.codepage = le16(m_file + 0x13);

        // 0x3D8 bytes at 0x80: three interleaved code words of the system code.
        const ReedSolomon& rs = ReedSolomon::systemCode();
        // Each 255-byte system code word carries 239 bytes of data.
        uint8_t decoded[3 * 239];
        if (!rs.decodeInterleaved(m_file + 0x80, 3, decoded) && kVerifyChecks)
            throwCorrupt(what + QStringLiteral(" (error correction)"));
        // The sign selects the form: a negative length means the header is stored plain, so -0x110
        // copies 0x110 bytes, while a positive one is the compressed length.
        const int32_t comprLen = int32_t(le32(decoded + 24));
        uint8_t h[0x110] = {};
        const size_t room = sizeof decoded - 32;
        if (comprLen < 0) {
            // Widened before negating, because the lowest 32-bit value has no positive counterpart
            // in 32 bits.
            const size_t n = size_t(-int64_t(comprLen));
            if (n > room)
                throwCorrupt(what + QStringLiteral(" (size)"));
            // A shorter header leaves the rest of h at zero; a correction count left at zero is
            // then refused by systemPage.
            std::memcpy(h, decoded + 32, std::min(n, sizeof h));
        } else {
            size_t written = 0;
            if (size_t(comprLen) > room || !decompressR2007(decoded + 32, size_t(comprLen), h, sizeof h, written))
                throwCorrupt(what + QStringLiteral(" (compressed data)"));
        }
        m_header.pagesMapCorrection = le64(h + 0x18);
        m_header.pagesMapOffset = le64(h + 0x38);
        m_header.pagesMapSizeCompressed = le64(h + 0x50);
        m_header.pagesMapSizeUncompressed = le64(h + 0x58);
        m_header.sectionsMapSizeCompressed = le64(h + 0xB0);
        m_header.sectionsMapId = le64(h + 0xC0);
        m_header.sectionsMapSizeUncompressed = le64(h + 0xC8);
        m_header.sectionsMapCorrection = le64(h + 0xD8);
    }

    // A system page: `correction` copies of the compressed data (padded to 8 bytes), coded
    // with the system code in interleaved words.
    std::vector<uint8_t> systemPage(uint64_t offset, uint64_t compSize, uint64_t size, uint64_t correction,
                                    const QString& what)
    {
        // Besides bounding the allocations, these limits keep the products below far from
        // overflowing. The last test refuses an expansion of more than about 256 times.
        if (compSize > (16u << 20) || size > (64u << 20) || correction == 0 || correction > 64
            || size > (compSize + 16) * 256)
            throwCorrupt(what + QStringLiteral(" (size)"));
        const uint64_t aligned = (compSize + 7) & ~uint64_t(7);
        const uint64_t total = aligned * correction;
        // Rounded up to whole code words: 100 compressed bytes with correction 3 give 104 aligned,
        // 312 in total, 2 words and 510 bytes in the file.
        const uint64_t words = (total + 238) / 239;
        const uint64_t encoded = words * 255;
        // Written as subtractions, each guarded by the test before it, so that a huge offset
        // cannot wrap round and pass.
        if (offset > m_size || m_size - offset < kR2007PageBase || m_size - offset - kR2007PageBase < encoded)
            throwCorrupt(what + QStringLiteral(" (outside the file)"));
        std::vector<uint8_t> data(size_t(words) * 239);
        if (!ReedSolomon::systemCode().decodeInterleaved(m_file + kR2007PageBase + offset, size_t(words), data.data())
            && kVerifyChecks)
            throwCorrupt(what + QStringLiteral(" (error correction)"));
        std::vector<uint8_t> out(static_cast<size_t>(size));
        if (size == 0)
            return out;
        // Equal or larger compSize means the data is stored plain. Only the first of the repeated
        // copies is used, and unlike a section page, a system page must decompress to exactly its
        // declared size.
        if (compSize < size) {
            size_t written = 0;
            if (!decompressR2007(data.data(), size_t(compSize), out.data(), out.size(), written) || written != size)
                throwCorrupt(what + QStringLiteral(" (compressed data)"));
        } else {
            std::memcpy(out.data(), data.data(), size_t(size));
        }
        return out;
    }

    void readPageMap()
    {
        const QString what = QStringLiteral("page map");
        const std::vector<uint8_t> map =
            systemPage(m_header.pagesMapOffset, m_header.pagesMapSizeCompressed, m_header.pagesMapSizeUncompressed,
                       m_header.pagesMapCorrection, what);
        // Free pages take up room too, so they still advance the offset: sizes 0x400 (id 1), 0x200
        // (id -5) and 0x400 (id 2) put page 2 at 0x600.
        uint64_t offset = 0;
        for (size_t i = 0; i + 16 <= map.size(); i += 16) {
            const int64_t size = int64_t(le64(map.data() + i));
            const int64_t id = int64_t(le64(map.data() + i + 8));
            // Checked before the addition, so the running offset cannot wrap. It also rejects
            // sizes that turn negative when read as signed.
            if (size < 0 || uint64_t(size) > m_size)
                throwCorrupt(what + QStringLiteral(" (page size)"));
            // If an id is repeated, the last entry wins.
            if (id > 0)
                m_pages[id] = R2007Page{offset, uint64_t(size)};
            // negative ids are free pages
            offset += uint64_t(size);
            if (offset > m_size)
                throwCorrupt(what + QStringLiteral(" (page beyond the end of the file)"));
        }
    }

    // The reference stays valid because m_pages is not changed once readPageMap has returned.
    const R2007Page& page(int64_t id, const QString& what) const
    {
        auto it = m_pages.find(id);
        if (it == m_pages.end())
            throwCorrupt(what + QStringLiteral(" (missing page %1)").arg(id));
        return it->second;
    }

    void readSectionMap()
    {
        const QString what = QStringLiteral("section map");
        const R2007Page& mapPage = page(int64_t(m_header.sectionsMapId), what);
        const std::vector<uint8_t> map =
            systemPage(mapPage.offset, m_header.sectionsMapSizeCompressed, m_header.sectionsMapSizeUncompressed,
                       m_header.sectionsMapCorrection, what);
        size_t i = 0;
        // An entry is 64 fixed bytes, the name, then 56 bytes for each page: a 26-byte name and 2
        // pages take 64 + 26 + 112 = 202 bytes. As i only advances by amounts already checked, the
        // subtraction cannot go below zero.
        while (map.size() - i >= 64) {
            const uint8_t* d = map.data() + i;
            const uint64_t dataSize = le64(d);
            const uint64_t maxSize = le64(d + 8);
            const uint64_t nameLength = le64(d + 0x20);
            const uint64_t encoding = le64(d + 0x30);
            const uint64_t pageCount = le64(d + 0x38);
            i += 64;
            if (nameLength > 512 || nameLength > map.size() - i)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            // nameLength counts bytes, two for each UTF-16 unit. The name is then cut at its first
            // null so that it compares equal to the plain section names.
            QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(map.data() + i), qsizetype(nameLength / 2));
            const qsizetype nul = name.indexOf(QChar(0));
            if (nul >= 0)
                name.truncate(nul);
            i += size_t(nameLength);
            // Dividing the room left, rather than multiplying pageCount by 56, keeps a huge count
            // from overflowing.
            if (pageCount > (map.size() - i) / 56)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            const uint8_t* pageList = map.data() + i;
            i += size_t(pageCount) * 56;
            // Skipped only after i has passed the page list, so the next entry is still read from
            // the right place.
            if (name.isEmpty())
                continue;
            try {
                readSection(name, dataSize, maxSize, encoding, pageCount, pageList);
            } catch (const Error& e) {
                // Only damage to a section that can be done without is absorbed; other errors, and
                // damage to the remaining sections, end the read.
                if (e.code() != ErrorCode::CorruptFile || !(isOptionalSection(name) || isRecoverableSection(name)))
                    throw;
                // readSection stores its bytes as its last step, so this can only remove a section
                // of the same name read earlier.
                m_out.sections.erase(name);
                m_out.skippedSections << name;
                m_out.warnings << e.description();
            }
        }
    }

    void readSection(const QString& name, uint64_t size, uint64_t maxSize, uint64_t encoding, uint64_t pageCount,
                     const uint8_t* pageList)
    {
        const QString what = QStringLiteral("section ") + name;
        // Tested before the allocation, as size comes straight from the file. Encodings 1 and 4
        // are the two that readPage tells apart.
        if (size > kMaxSectionSize || size > m_budget || (encoding != 1 && encoding != 4))
            throwCorrupt(what + QStringLiteral(" (size)"));
        // Spent before any page is read and not given back if the section fails.
        m_budget -= size;
        // The buffer starts uninitialised, so each byte must be written or zeroed before it is
        // stored. filled marks the end of the part already dealt with: everything below it is set,
        // and gaps are zeroed whenever a page starts beyond it.
        QByteArray bytes(qsizetype(size), Qt::Initialization::Uninitialized);
        uint8_t* dst = reinterpret_cast<uint8_t*>(bytes.data());
        uint64_t filled = 0;
        uint64_t outputWork = 0;
        // A page with code words beyond correction is read all the same: what it holds is
        // checked as it is decoded.
        bool checksumFailed = false;
        // Warns once per section, however many code words fail.
        auto uncorrectable = [&] {
            if (!checksumFailed)
                m_out.warnings << QStringLiteral("error correction of %1 failed").arg(what);
            checksumFailed = true;
        };
        const bool mayLose = mayLosePages(name);
        for (uint64_t n = 0; n < pageCount; ++n) {
            const uint8_t* e = pageList + size_t(n) * 56;
            const uint64_t offset = le64(e);
            const int64_t id = int64_t(le64(e + 16));
            const uint64_t pageSize = le64(e + 24);
            // Called outside the try, so an exception from the callback is not taken for a lost
            // page. The first figure can pass the second, since a page listed twice counts twice.
            if (m_pagesRead)
                m_pagesRead(m_inputWork, m_size);
            try {
                readPage(what, e, size, dst, filled, outputWork, uncorrectable, encoding);
            } catch (const Error& err) {
                // A page is given up only if the section allows it and its offset lies inside the
                // buffer. Exceeding the work limit is never treated as a lost page, or the loop
                // would carry on through the repeated entries.
                if (!mayLose || err.code() != ErrorCode::CorruptFile || offset > size || m_overworked) {
                    if (err.code() != ErrorCode::CorruptFile || m_overworked)
                        throw;
                    // the refusal says where: the page, its place in the file and what it held
                    auto at = m_pages.find(id);
                    throw Error(err.code(),
                                QStringLiteral("%1, page %2 at file offset 0x%3 holding its bytes from %4")
                                    .arg(err.description())
                                    .arg(id)
                                    .arg(at == m_pages.end() ? 0 : kR2007PageBase + at->second.offset, 0, 16)
                                    .arg(offset));
                }
                // Left out: zero, so that nothing of it is taken for an object.
                const uint64_t end = offset + std::min({pageSize, maxSize > 0 ? maxSize : pageSize, size - offset});
                // end is clipped to the section: with size 0x1000, offset 0xC00, pageSize 0x800
                // and maxSize 0x600, only 0x400 bytes are zeroed. The failed page may already have
                // written part of its output, hence the clearing of its whole range.
                if (offset > filled)
                    std::memset(dst + filled, 0, size_t(offset - filled));
                std::memset(dst + offset, 0, size_t(end - offset));
                filled = std::max(filled, end);
                auto it = m_pages.find(id);
                notePageLost(m_out, name, id, it == m_pages.end() ? 0 : kR2007PageBase + it->second.offset, offset, end,
                             err.description());
            }
        }
        // Covers trailing pages that were left out, and the whole buffer when no page is listed.
        std::memset(dst + filled, 0, size_t(size - filled));
        m_out.sections[name] = std::move(bytes);
    }

    // One page of a section (its entry e of the page list) into dst; raises cad::Error when it
    // cannot be read.
    template <class Uncorrectable>
    void readPage(const QString& what, const uint8_t* e, uint64_t size, uint8_t* dst, uint64_t& filled,
                  uint64_t& outputWork, Uncorrectable&& uncorrectable, uint64_t encoding)
    {
        // The data code packs 251 data bytes and 4 parity bytes into each 255-byte word.
        const ReedSolomon& rs = ReedSolomon::dataCode();
        std::vector<uint8_t>& scratch = m_scratch;
        const uint64_t offset = le64(e);
        const int64_t id = int64_t(le64(e + 16));
        const uint64_t pageSize = le64(e + 24);
        const uint64_t compSize = le64(e + 32);
        const R2007Page& pg = page(id, what);
        // offset is compared with size first so that size - offset cannot wrap; the later copies
        // into dst rely on these bounds.
        if (offset > size || pageSize > size - offset || compSize > pageSize || compSize > pg.size
            || pg.offset + kR2007PageBase + pg.size > m_size)
            throwCorrupt(what + QStringLiteral(" (page size)"));
        const uint8_t* raw = m_file + kR2007PageBase + pg.offset;
        // a page may be listed more than once; the work stays bounded all the same
        m_inputWork += pg.size;
        outputWork += pageSize;
        // Input work is summed over the whole file, output work over one section. A section of
        // 0x10000 bytes may thus have up to 0x40000 bytes of pages listed.
        if (m_inputWork > uint64_t(m_size) * 4 + (1u << 20) || outputWork > size * 2 + 0x20000) {
            // Tells readSection to rethrow even where pages may be lost.
            m_overworked = true;
            throwCorrupt(what + QStringLiteral(" (pages listed again and again)"));
        }
        const uint8_t* data = raw;
        if (encoding == 4) {
            // For 1000 compressed bytes this gives 4 words, so 1020 bytes must be present in the
            // page.
            const uint64_t words = (((compSize + 7) & ~uint64_t(7)) + 250) / 251;
            if (words * 255 > pg.size)
                throwCorrupt(what + QStringLiteral(" (page size)"));
            scratch.resize(size_t(words) * 251);
            if (!rs.decodeInterleaved(raw, size_t(words), scratch.data()) && kVerifyChecks)
                uncorrectable();
            data = scratch.data();
        } else {
            // the data as it is, then four parity bytes for each whole code word (the
            // last, partial word is padded with bytes not kept in the file)
            const uint64_t aligned = (compSize + 7) & ~uint64_t(7);
            // For 1000 bytes there are 3 whole words covering 753 bytes, with 12 parity bytes
            // starting at raw + 1000. The remaining 247 bytes are taken as they stand.
            const uint64_t whole = aligned / 251;
            if (aligned + whole * 4 > pg.size)
                throwCorrupt(what + QStringLiteral(" (page size)"));
            // Corrections go into a copy, since the file's bytes are read-only.
            scratch.assign(raw, raw + compSize);
            uint8_t word[255];
            for (uint64_t w = 0; w < whole; ++w) {
                // Data and parity lie apart in the page, so each word is put together before it
                // can be checked.
                std::memcpy(word, raw + w * 251, 251);
                std::memcpy(word + 251, raw + aligned + w * 4, 4);
                if (rs.check(word))
                    continue;
                if (rs.correct(word, rs.pageCorrection()) < 0 && kVerifyChecks)
                    uncorrectable();
                // The last whole word can reach into the alignment padding: 250 bytes align to 256
                // and make one word, of which only 250 bytes fit in scratch.
                std::memcpy(scratch.data() + w * 251, word, size_t(std::min<uint64_t>(251, compSize - w * 251)));
            }
            data = scratch.data();
        }
        // pages of zeros are left out of the file; pages may come in any order
        if (offset > filled)
            std::memset(dst + filled, 0, size_t(offset - filled));
        // Equal sizes mean a plain page, as a larger compSize was refused above. A page that
        // decompresses short is padded with zeros.
        if (compSize < pageSize) {
            size_t written = 0;
            if (!decompressR2007(data, size_t(compSize), dst + offset, size_t(pageSize), written))
                throwCorrupt(what + QStringLiteral(" (compressed data)"));
            std::memset(dst + offset + written, 0, size_t(pageSize - written));
        } else if (pageSize > 0) {
            std::memcpy(dst + offset, data, size_t(pageSize));
        }
        // Uses the maximum because a page earlier in the section may arrive after a later one.
        filled = std::max<uint64_t>(filled, offset + pageSize);
    }

    const uint8_t* m_file;
    size_t m_size;
    DwgSections& m_out;
    const std::function<void(uint64_t, uint64_t)>& m_pagesRead;
    uint64_t m_budget = 0;
    // Raw page bytes taken up so far, over all sections.
    uint64_t m_inputWork = 0;
    bool m_overworked = false;
    // Reused from page to page; its contents last only until the next readPage.
    std::vector<uint8_t> m_scratch;
    R2007Header m_header;
    std::unordered_map<int64_t, R2007Page> m_pages;
};

} // namespace

// An empty pagesRead is accepted and simply not called. If reading throws, out may already hold
// some of the sections.
void readContainerR2007(const QByteArray& file, DwgSections& out,
                        const std::function<void(uint64_t done, uint64_t total)>& pagesRead)
{
    R2007Reader(file, out, pagesRead).read();
    out.objectsBase = 0;
}

} // namespace cad::dwg::detail
