#include "cad/Error.h"
#include "cad/dwg/DwgChecksum.h"
#include "cad/dwg/DwgCompression.h"
#include "cad/dwg/detail/DwgContainer.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace cad::dwg::detail {

namespace {

constexpr uint32_t kR2004PageMapType = 0x41630E3B;
constexpr uint32_t kR2004SectionMapType = 0x4163003B;
constexpr uint32_t kR2004DataPageType = 0x4163043B;
constexpr uint32_t kR2004DataPageMask = 0x4164536B;
constexpr size_t kR2004MaxPageSize = size_t(1) << 20;

struct R2004Page {
    uint64_t address = 0;
    uint64_t size = 0;
};

class R2004Reader {
public:
    R2004Reader(const QByteArray& file, DwgSections& out)
        : m_file(reinterpret_cast<const uint8_t*>(file.constData())), m_size(size_t(file.size())), m_out(out)
    {
        // Decoded sizes stay proportional to the file: drawings compress by a factor of ten
        // or so, and pages of zeros are rare.
        m_budget = sectionBudget(uint64_t(m_size));
    }

    void read()
    {
        readFileHeader();
        try {
            readPageMap();
            readSectionMap();
        } catch (const Error& e) {
            // Without its page map or section map (a file cut short, where both are at the
            // end) the sections are found by walking the pages.
            if (e.code() != ErrorCode::CorruptFile || m_mapsRead || m_overworked)
                throw;
            recoverByWalking(e.description());
        }
    }

private:
    void readFileHeader()
    {
        if (m_size < 0x100)
            throwCorrupt(QStringLiteral("file header (truncated)"));
        m_out.maintenanceVersion = m_file[0x0B];
        m_out.codepage = le16(m_file + 0x13);

        uint8_t h[0x6C];
        std::memcpy(h, m_file + 0x80, sizeof h);
        uint32_t seed = 1;
        for (uint8_t& b : h) {
            seed = seed * 0x343FD + 0x269EC3;
            b ^= uint8_t(seed >> 16);
        }
        if (std::memcmp(h, "AcFssFcAJMB", 12) != 0)
            throwCorrupt(QStringLiteral("file header (signature)"));
        const uint32_t crc = le32(h + 0x68);
        putLe32(h + 0x68, 0);
        if (kVerifyChecks && crc32(0, h, sizeof h) != crc)
            throwCorrupt(QStringLiteral("file header (checksum)"));
        m_pageMapAddress = le64(h + 0x54) + 0x100;
        m_sectionMapId = le32(h + 0x5C);
        m_pageCountHint = le32(h + 0x40);
    }

    // A system page: 20-byte header, then compressed data.
    std::vector<uint8_t> systemPage(uint64_t address, uint32_t type, const QString& what)
    {
        if (address > m_size || m_size - address < 20)
            throwCorrupt(what + QStringLiteral(" (outside the file)"));
        const uint8_t* p = m_file + address;
        if (le32(p) != type)
            throwCorrupt(what + QStringLiteral(" (page type)"));
        const uint32_t decompSize = le32(p + 4);
        const uint32_t compSize = le32(p + 8);
        const uint32_t compType = le32(p + 12);
        const uint32_t checksum = le32(p + 16);
        if (compSize > m_size - address - 20)
            throwCorrupt(what + QStringLiteral(" (truncated)"));
        if (decompSize > (uint64_t(compSize) + 16) * 256 || decompSize > (64u << 20))
            throwCorrupt(what + QStringLiteral(" (size)"));
        uint8_t head[20];
        std::memcpy(head, p, 20);
        putLe32(head + 16, 0);
        if (kVerifyChecks && pageChecksum(pageChecksum(0, head, 20), p + 20, compSize) != checksum)
            throwCorrupt(what + QStringLiteral(" (checksum)"));
        std::vector<uint8_t> data(decompSize);
        if (decompSize == 0)
            return data;
        if (compType == 2) {
            size_t written = 0;
            if (!decompressR2004(p + 20, compSize, data.data(), data.size(), written) || written != decompSize)
                throwCorrupt(what + QStringLiteral(" (compressed data)"));
        } else {
            if (compSize != decompSize)
                throwCorrupt(what + QStringLiteral(" (compression)"));
            std::memcpy(data.data(), p + 20, compSize);
        }
        return data;
    }

    void readPageMap()
    {
        const QString what = QStringLiteral("section page map");
        const std::vector<uint8_t> map = systemPage(m_pageMapAddress, kR2004PageMapType, what);
        uint64_t address = 0x100;
        size_t i = 0;
        while (i + 8 <= map.size()) {
            const int32_t number = int32_t(le32(map.data() + i));
            const uint32_t size = le32(map.data() + i + 4);
            i += 8;
            if (number >= 0) {
                if (!m_pages.emplace(number, R2004Page{address, size}).second)
                    throwCorrupt(what + QStringLiteral(" (duplicate page)"));
            } else {
                // a gap: parent, left, right, zero
                if (i + 16 > map.size())
                    throwCorrupt(what);
                i += 16;
            }
            address += size;
            if (address > m_size + 0x100000)
                throwCorrupt(what + QStringLiteral(" (page beyond the end of the file)"));
        }
    }

    const R2004Page& page(int32_t number, const QString& what) const
    {
        auto it = m_pages.find(number);
        if (it == m_pages.end())
            throwCorrupt(what + QStringLiteral(" (missing page %1)").arg(number));
        return it->second;
    }

    void readSectionMap()
    {
        const QString what = QStringLiteral("section map");
        const R2004Page& mapPage = page(int32_t(m_sectionMapId), what);
        const std::vector<uint8_t> map = systemPage(mapPage.address, kR2004SectionMapType, what);
        if (map.size() < 20)
            throwCorrupt(what);
        const uint32_t count = le32(map.data());
        m_mapsRead = true;
        size_t i = 20;
        for (uint32_t n = 0; n < count; ++n) {
            if (map.size() - i < 0x60)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            const uint8_t* d = map.data() + i;
            const uint64_t size = le64(d);
            const uint32_t pageCount = le32(d + 8);
            const uint32_t maxSize = le32(d + 12);
            const uint32_t compressed = le32(d + 20);
            const uint32_t sectionId = le32(d + 24);
            const uint32_t encrypted = le32(d + 28);
            const char* nameBytes = reinterpret_cast<const char*>(d + 32);
            const QString name = QString::fromLatin1(nameBytes, qsizetype(strnlen(nameBytes, 64)));
            i += 0x60;
            if (pageCount > (map.size() - i) / 16)
                throwCorrupt(what + QStringLiteral(" (truncated)"));
            const uint8_t* pageList = map.data() + i;
            i += size_t(pageCount) * 16;
            if (name.isEmpty())
                continue;
            try {
                readSection(name, size, pageCount, maxSize, compressed, sectionId, encrypted, pageList);
            } catch (const Error& e) {
                if (e.code() != ErrorCode::CorruptFile || !(isOptionalSection(name) || isRecoverableSection(name)))
                    throw;
                m_out.sections.erase(name);
                m_out.skippedSections << name;
                m_out.warnings << e.description();
            }
        }
    }

    void readSection(const QString& name, uint64_t size, uint32_t pageCount, uint32_t maxSize, uint32_t compressed,
                     uint32_t sectionId, uint32_t encrypted, const uint8_t* pageList)
    {
        const QString what = QStringLiteral("section ") + name;
        if (encrypted == 1)
            throw Error(ErrorCode::NotApplicable, QStringLiteral("the drawing is encrypted (section %1)").arg(name));
        // Pages hold up to 1 MiB, except a section of one page (a large preview).
        if (size > kMaxSectionSize || size > m_budget
            || (maxSize > kR2004MaxPageSize && (pageCount > 1 || maxSize > size + kR2004MaxPageSize))
            || (compressed != 1 && compressed != 2))
            throwCorrupt(what + QStringLiteral(" (size)"));
        m_budget -= size;
        QByteArray bytes(qsizetype(size), Qt::Initialization::Uninitialized);
        uint8_t* dst = reinterpret_cast<uint8_t*>(bytes.data());
        uint64_t filled = 0; // bytes before this point are written or zero
        uint64_t outputWork = 0;
        bool checksumFailed = false;
        const bool mayLose = mayLosePages(name);
        for (uint32_t n = 0; n < pageCount; ++n) {
            const uint8_t* e = pageList + size_t(n) * 16;
            const int32_t number = int32_t(le32(e));
            const uint32_t dataSize = le32(e + 4);
            const uint64_t offset = le64(e + 8);
            try {
                readPage(what, number, dataSize, offset, size, maxSize, compressed, sectionId, dst, filled, outputWork,
                         checksumFailed);
            } catch (const Error& err) {
                if (!mayLose || err.code() != ErrorCode::CorruptFile || offset > size || m_overworked) {
                    if (err.code() != ErrorCode::CorruptFile || m_overworked)
                        throw;
                    // the refusal says where: the page, its place in the file and what it held
                    auto at = m_pages.find(number);
                    throw Error(err.code(), QStringLiteral("%1, page %2 at file offset 0x%3 holding its bytes from %4")
                                                .arg(err.description())
                                                .arg(number)
                                                .arg(at == m_pages.end() ? 0 : at->second.address, 0, 16)
                                                .arg(offset));
                }
                // Left out: zero, so that nothing of it is taken for an object.
                const uint64_t end = offset + std::min<uint64_t>(maxSize, size - offset);
                if (offset > filled)
                    std::memset(dst + filled, 0, size_t(offset - filled));
                std::memset(dst + offset, 0, size_t(end - offset));
                filled = std::max(filled, end);
                auto it = m_pages.find(number);
                notePageLost(m_out, name, number, it == m_pages.end() ? 0 : it->second.address, offset, end,
                             err.description());
            }
        }
        std::memset(dst + filled, 0, size_t(size - filled));
        m_out.sections[name] = std::move(bytes);
    }

    // One data page of a section into dst at its offset; raises cad::Error when it cannot be read.
    void readPage(const QString& what, int32_t number, uint32_t dataSize, uint64_t offset, uint64_t size,
                  uint32_t maxSize, uint32_t compressed, uint32_t sectionId, uint8_t* dst, uint64_t& filled,
                  uint64_t& outputWork, bool& checksumFailed)
    {
        const R2004Page& pg = page(number, what);
        if (pg.size < 32 || pg.address > m_size || m_size - pg.address < pg.size)
            throwCorrupt(what + QStringLiteral(" (page outside the file)"));
        const uint8_t* p = m_file + pg.address;
        uint32_t h[8];
        const uint32_t mask = kR2004DataPageMask ^ uint32_t(pg.address);
        for (int k = 0; k < 8; ++k)
            h[k] = le32(p + 4 * k) ^ mask;
        // type, section, compressed size, page size, start offset (64 bits), header
        // checksum, data checksum
        const uint32_t compSize = h[2];
        const uint64_t startOffset = h[4] | (uint64_t(h[5]) << 32);
        if (h[0] != kR2004DataPageType || h[1] != sectionId || startOffset != offset)
            throwCorrupt(what + QStringLiteral(" (page header)"));
        if (offset > size)
            throwCorrupt(what + QStringLiteral(" (page offset)"));
        const uint64_t pageSize = std::min<uint64_t>(maxSize, size - offset);
        if (compSize != dataSize || compSize > pg.size - 32)
            throwCorrupt(what + QStringLiteral(" (page size)"));
        const uint8_t* data = p + 32;
        // a page may be listed more than once; the work stays bounded all the same
        // (a compressed page always decodes to its full size): refused, not left out
        m_inputWork += compSize;
        outputWork += compressed == 2 ? maxSize : pageSize;
        if (m_inputWork > uint64_t(m_size) * 4 + (1u << 20) || outputWork > size * 2 + uint64_t(maxSize) * 2) {
            m_overworked = true;
            throwCorrupt(what + QStringLiteral(" (pages listed again and again)"));
        }
        const uint32_t dataSum = pageChecksum(0, data, compSize);
        uint8_t head[32];
        for (int k = 0; k < 8; ++k)
            putLe32(head + 4 * k, k == 6 ? 0 : h[k]);
        // A page whose checksum fails is read all the same: what it holds is checked as
        // it is decoded.
        if (kVerifyChecks && (dataSum != h[7] || pageChecksum(dataSum, head, 32) != h[6]) && !checksumFailed) {
            checksumFailed = true;
            m_out.warnings << QStringLiteral("checksum of %1 does not match (page %2 at file offset 0x%3)")
                                  .arg(what)
                                  .arg(number)
                                  .arg(pg.address, 0, 16);
        }
        // pages of zeros are left out of the file; pages may come in any order
        if (offset > filled)
            std::memset(dst + filled, 0, size_t(offset - filled));
        if (compressed == 2) {
            // a page decodes to its full size even where the section ends before it
            size_t written = 0;
            if (pageSize == maxSize) {
                if (!decompressR2004(data, compSize, dst + offset, size_t(pageSize), written))
                    throwCorrupt(what + QStringLiteral(" (compressed data)"));
            } else {
                m_scratch.resize(maxSize);
                if (!decompressR2004(data, compSize, m_scratch.data(), maxSize, written))
                    throwCorrupt(what + QStringLiteral(" (compressed data)"));
                written = std::min<size_t>(written, size_t(pageSize));
                if (written > 0)
                    std::memcpy(dst + offset, m_scratch.data(), written);
            }
            std::memset(dst + offset + written, 0, size_t(pageSize - written));
        } else {
            // stored pages may be padded beyond the end of the section
            const size_t n = size_t(std::min<uint64_t>(compSize, pageSize));
            std::memcpy(dst + offset, data, n);
            std::memset(dst + offset + n, 0, size_t(pageSize - n));
        }
        filled = std::max<uint64_t>(filled, offset + pageSize);
    }

    // The data pages in file order from the first one on, each checked by its header and
    // checksum; the sections they make up are told apart by what they begin with. Only the
    // sections a drawing needs are kept; what follows the cut is missing.
    void recoverByWalking(const QString& why)
    {
        m_out.sections.clear();
        m_out.lostBytes.clear();
        struct Walked {
            uint64_t address;
            uint32_t compSize;
            uint64_t offset;
            bool damaged; // its header reads but its data fails the checksum
        };
        std::map<uint32_t, std::vector<Walked>> bySection;
        uint64_t address = 0x100;
        uint64_t end = address; // end of the last page found
        while (address + 32 <= m_size) {
            const uint8_t* p = m_file + address;
            uint32_t h[8];
            const uint32_t mask = kR2004DataPageMask ^ uint32_t(address);
            for (int k = 0; k < 8; ++k)
                h[k] = le32(p + 4 * k) ^ mask;
            const uint32_t compSize = h[2];
            const bool header = h[0] == kR2004DataPageType && compSize > 0 && h[3] >= compSize + 32
                                && h[3] - compSize - 32 < 0x20 && h[5] == 0;
            if (!header || compSize > m_size - address - 32) {
                address += 0x20; // pages start at multiples of 0x20
                continue;
            }
            const bool damaged = kVerifyChecks && pageChecksum(0, p + 32, compSize) != h[7];
            bySection[h[1]].push_back({address, compSize, h[4], damaged});
            address += h[3];
            end = address;
        }
        // The maps are written last: a file that still reaches its page map is whole, and only
        // its maps are damaged.
        m_out.truncated = !(m_pageMapAddress >= 0x100 && m_pageMapAddress < m_size);
        m_out.recovered = true;
        if (!m_out.truncated)
            m_out.skippedSections << QStringLiteral("section map");
        m_out.warnings << QStringLiteral("%1: the sections were found by walking the pages; the last one found ends at "
                                         "file offset 0x%2 of 0x%3")
                              .arg(why)
                              .arg(end, 0, 16)
                              .arg(m_size, 0, 16);
        std::vector<uint8_t> page(kR2004MaxPageSize);
        QStringList unknown;
        QByteArray handlesCandidate;
        for (auto& [sectionId, pages] : bySection) {
            std::sort(pages.begin(), pages.end(), [](const Walked& a, const Walked& b) { return a.offset < b.offset; });
            QByteArray bytes;
            std::vector<DwgSections::ByteRange> lost;
            uint64_t last = UINT64_MAX;
            for (const Walked& w : pages) {
                size_t written = 0;
                if (w.damaged) {
                    // Its bytes are left out: the gap to the next page counts them lost.
                    m_out.warnings << QStringLiteral("page at file offset 0x%1 (section %2, bytes from %3) fails its "
                                                     "checksum: left out")
                                          .arg(w.address, 0, 16)
                                          .arg(sectionId)
                                          .arg(w.offset);
                    continue;
                }
                if (w.offset > kMaxSectionSize || w.offset == last
                    || !decompressR2004(m_file + w.address + 32, w.compSize, page.data(), page.size(), written))
                    continue;
                last = w.offset;
                if (w.offset > uint64_t(bytes.size()))
                    lost.push_back({uint64_t(bytes.size()), w.offset});
                if (m_budget < w.offset + written)
                    break;
                bytes.resize(qsizetype(w.offset), '\0');
                bytes.append(reinterpret_cast<const char*>(page.data()), qsizetype(written));
            }
            const QString name = walkedSectionName(bytes);
            if (name.isEmpty()) {
                if (handlesCandidate.isEmpty() && looksLikeObjectMap(bytes))
                    handlesCandidate = bytes;
                else
                    unknown << QString::number(sectionId);
                continue;
            }
            if (m_out.sections.count(name))
                continue;
            m_budget -= uint64_t(bytes.size());
            if (!lost.empty())
                m_out.lostBytes[name] = lost;
            m_out.sections[name] = bytes;
        }
        if (!m_out.sections.count(QStringLiteral("AcDb:AcDbObjects")))
            throwCorrupt(why.mid(8)
                         + QStringLiteral(", and no objects pages are found before file offset 0x%1").arg(end, 0, 16));
        if (!handlesCandidate.isEmpty())
            m_out.sections[QStringLiteral("AcDb:Handles")] = handlesCandidate;
        if (!unknown.isEmpty())
            m_out.warnings
                << QStringLiteral("sections %1 of an unknown kind left out").arg(unknown.join(QStringLiteral(", ")));
    }

    static QString walkedSectionName(const QByteArray& bytes)
    {
        static const uint8_t headerSentinel[16] = {0xCF, 0x7B, 0x1F, 0x23, 0xFD, 0xDE, 0x38, 0xA9,
                                                   0x5F, 0x7C, 0x68, 0xB8, 0x4E, 0x6D, 0x33, 0x5F};
        static const uint8_t classesSentinel[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                                    0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        if (bytes.size() >= 16 && std::memcmp(p, headerSentinel, 16) == 0)
            return QStringLiteral("AcDb:Header");
        if (bytes.size() >= 16 && std::memcmp(p, classesSentinel, 16) == 0)
            return QStringLiteral("AcDb:Classes");
        if (bytes.size() >= 8 && le32(p) == 0x0DCA)
            return QStringLiteral("AcDb:AcDbObjects");
        return QString();
    }

    // Chunks of at most 2032 bytes (sizes big-endian), the last one empty.
    static bool looksLikeObjectMap(const QByteArray& bytes)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t n = size_t(bytes.size());
        size_t pos = 0;
        int chunks = 0;
        while (pos + 2 <= n) {
            const size_t size = size_t(p[pos]) << 8 | p[pos + 1];
            if (size == 2)
                return chunks > 0;
            if (size < 2 || size > 2040 || pos + size + 2 > n)
                return false;
            pos += size + 2;
            ++chunks;
        }
        return false;
    }

    const uint8_t* m_file;
    size_t m_size;
    DwgSections& m_out;
    uint64_t m_budget = 0;
    uint64_t m_inputWork = 0;
    bool m_overworked = false;
    bool m_mapsRead = false;
    uint64_t m_pageMapAddress = 0;
    uint32_t m_sectionMapId = 0;
    uint32_t m_pageCountHint = 0;
    std::unordered_map<int32_t, R2004Page> m_pages;
    std::vector<uint8_t> m_scratch;
};

} // namespace

void readContainerR2004(const QByteArray& file, DwgSections& out)
{
    R2004Reader(file, out).read();
    out.objectsBase = 0;
}

} // namespace cad::dwg::detail
